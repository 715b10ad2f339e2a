/*
 * Checks, stages and writes the card changes for loss, suspension, enabling and replacement under
 * a new number. A status change is staged as a second record beside the card as read, and the
 * store is given both. The two acts run the same path: Check turns a refusal into a message, Write
 * runs one transaction and keeps its failure, and Apply brings the written fields into the cached
 * card. Apply depends on a successful Write, since it shows the staged or written record as fact.
 */
#include "members/cards/cardstatus.h"

#include "data/appcache.h"
#include "data/remote_txn.h"
#include "data/store/cardstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/session.h"

#include <array>

namespace {

// Menu entries not listed here, namely renewal, replacement and cancelling, are no plain status
// changes, and CardStatusChangeOf returns null for them.
const std::array<CardStatusChange, 3> kChanges{{
    {CardMenuEntry::ReportLoss, kCardLost, "挂失"},
    {CardMenuEntry::Suspend, kCardSuspended, "停用"},
    {CardMenuEntry::Enable, kCardNormal, "启用"},
}};

QString NameOf(const CardStatusChange& change)
{
    return QString::fromUtf8(change.name);
}

ActKind StatusChangeKind(const CardStatusChange& change)
{
    switch (change.entry) {
    case CardMenuEntry::Suspend:
        return ActKind::CardSuspend;
    case CardMenuEntry::Enable:
        return ActKind::CardEnable;
    // Of the entries in kChanges only ReportLoss gets here.
    default:
        return ActKind::CardLoss;
    }
}

bool IsCancelled(const MemberCardRec& card)
{
    return card.uStatu == kCardCancelled || card.uStatu == kCardClosed;
}

} // namespace

const CardStatusChange* CardStatusChangeOf(CardMenuEntry entry)
{
    // The pointer returned leads into the constant table and stays valid while the program runs.
    for (const CardStatusChange& change : kChanges)
        if (change.entry == entry)
            return &change;
    return nullptr;
}

CardStatusRefusal StatusChangeRefusal(const MemberCardRec& card, const CardStatusChange& change, const QString& today)
{
    const QString tip = QStringLiteral("提示");
    // Compared as text, which follows the calendar for year-first dates: a card expiring
    // 2025-05-01 still passes that day and is refused on 2025-05-02. An empty expiry is refused
    // too. Tested before the cancelled status, so a card that is both gets this text.
    if (today > card.strExpDate)
        return {QStringLiteral("超期用户只允许续期或者注销操作"), tip};
    // A cancelled card ends for good: it stays listed until the next refresh, but no status
    // change brings it back.
    if (IsCancelled(card))
        return {QStringLiteral("注销用户不能%1").arg(NameOf(change)), tip};
    return {};
}

// Gives back the time a card was suspended by moving its expiry on by the span from editDate to
// now. Expiry 2025-06-30, edited 2025-05-01 09:00:00 and enabled 2025-05-11 09:00:00 gives
// 2025-07-10.
QString EnabledCardExpiry(const QString& expDate, const QString& editDate, const QDateTime& now)
{
    // A bare expiry day counts as 23:00 of it, as ParseDateTime reads it, past 2038 too.
    const QDateTime edited = QDateTime::fromString(editDate.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime expiry(DayOfDateText(expDate), QTime(23, 0));
    // Without two readable dates, or with an edit time ahead of the clock, the day stays as it is;
    // enabling therefore never shortens a card.
    if (expDate.isEmpty() || !expiry.isValid() || !edited.isValid() || edited > now)
        return expDate;
    // Counting from 23:00, a suspension of one hour already reaches the next day, while one of 59
    // minutes adds nothing.
    const QString enabled = expiry.addSecs(edited.secsTo(now)).date().toString(kDayFormat);
    // The column ends at 9999-12-31: a card that far out keeps its day.
    return StorableExpiry(enabled) ? enabled : expDate;
}

MemberCardRec StagedStatusChange(const MemberCardRec& card, const CardStatusChange& change, const QDateTime& now)
{
    MemberCardRec staged = card;
    // Only leaving a suspension extends the card; a lost card that is enabled keeps its expiry.
    // The span is right only while strEditDate still holds the time of the suspension.
    if (change.status == kCardNormal && card.uStatu == kCardSuspended)
        staged.strExpDate = EnabledCardExpiry(card.strExpDate, card.strEditDate, now);
    staged.uStatu = static_cast<std::uint8_t>(change.status);
    staged.uEditOper = Session().User().uTeacherId;
    staged.strEditOper = Session().User().strName;
    return staged;
}

QString StatusChangeQuestion(const CardStatusChange& change, const MemberCardRec& card)
{
    return QStringLiteral("是否要%1“%2”的书卡").arg(NameOf(change), card.strMemName);
}

CardStepFailure WriteCardStatus(CDBRemote& store, const MemberCardRec& card, const MemberCardRec& staged,
                                const CardStatusChange& change)
{
    // A transaction of its own carries the act's token: a lost answer does not read as failed.
    if (const int rc = RunTransaction(store, [&] { return CCardStore(store).UpdateCardChanges(card, staged); }); rc != 0)
        return {rc, QStringLiteral("错误"),
                QStringLiteral("%1 失败，原因：%2").arg(NameOf(change), store.GetLastErrorText())};
    return {};
}

CardStatusRefusal ReplacementRefusal(const MemberCardRec* card)
{
    // The null test must precede the status test, which reads the card.
    if (!card)
        return {QStringLiteral("数据绑定错误"), QStringLiteral("补卡失败")};
    if (card->uStatu != kCardLost)
        return {QStringLiteral("挂失卡才能补卡"), QStringLiteral("操作错误")};
    return {};
}

CardStatusRefusal NewCardNumberRefusal(const QString& newNumber, const QString& oldNumber)
{
    const QString tip = QStringLiteral("提示");
    if (newNumber.isEmpty())
        return {QStringLiteral("新卡号不能为空"), tip};
    if (newNumber == oldNumber)
        return {QStringLiteral("新卡号和原始卡号重复"), tip};
    return {};
}

// Gives a lost card a new number and makes it normal again. The number check, the card and its
// deposits share one transaction, so a failure at any step leaves no deposit under a number its
// card does not have.
CardStepFailure WriteCardReplacement(CDBRemote& store, const MemberCardRec& card, const QString& newNumber,
                                     MemberCardRec& written, bool& numberTaken)
{
    const QString failed = QStringLiteral("补卡失败");
    MemberCardRec renumbered;
    bool used = false;
    const int rc = RunTransaction(store, [&] {
        // Rebuilt from the card as read on each run, so a rerun carries nothing over.
        renumbered = card;
        renumbered.strMemCId = newNumber;
        renumbered.uStatu = kCardNormal;
        renumbered.uEditOper = Session().User().uTeacherId;
        renumbered.strEditOper = Session().User().strName;
        int count = 0;
        if (const int r = CCardStore(store).CountCardsWithNumber(card.uLibId, newNumber, card.uId, count); r != 0)
            return r;
        used = count > 0;
        // Any nonzero code ends the transaction; used tells this case apart from a database
        // failure afterwards.
        if (used)
            return 1;
        if (const int r = CCardStore(store).UpdateCardChanges(card, renumbered); r != 0)
            return r;
        // The deposit stays with the card, so that its cancellation still finds it.
        return CMoneyStore(store).RenumberCardDeposits(card.uLibId, card.uMemId, card.strMemCId, newNumber);
    });
    numberTaken = used;
    // Tested before rc, which is nonzero here as well: no query failed, so the store's error text
    // would not explain the refusal.
    if (used)
        return {1, failed, QStringLiteral("卡号“%1”已被本馆其他书卡使用，请换一个新卡号").arg(newNumber)};
    if (rc != 0)
        return {rc, failed, store.GetLastErrorText()};
    // Filled only on success; after a failure the caller's record is unchanged.
    written = renumbered;
    return {};
}

void CacheCardStatus(CSession& session, const MemberCardRec& written, const QDateTime& now)
{
    // Looked up by id and branch, not by card number, so a card that has just been renumbered is
    // still found. One that is not cached needs no update.
    const MemberCardRec* cached = session.Cache().FindCachedCard(written.uId, written.uLibId);
    if (!cached)
        return;
    // Only the fields these acts can change are laid over the cached card; its other values stay
    // as the cache has them.
    MemberCardRec card = *cached;
    card.uStatu = written.uStatu;
    card.strExpDate = written.strExpDate;
    // Differs from the cached number only after a replacement; a status change brings the same
    // number back.
    card.strMemCId = written.strMemCId;
    card.uEditOper = written.uEditOper;
    card.strEditOper = written.strEditOper;
    // About the edit time the server stamped (read on this clock); the next enabling counts from it.
    card.strEditDate = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    session.PutCard(card);
}

namespace {

// No refusal becomes an empty message, which lets CCardReplaceAct::Check go on to its next test.
ActMessage Refusal(const CardStatusRefusal& refusal)
{
    if (!refusal.Any())
        return {};
    return {refusal.text, refusal.caption, MB_OK};
}

int Written(const CardStepFailure& failure, QString& text)
{
    text = failure.text;
    return failure.code;
}

} // namespace

// The change is staged once, at construction, and the same moment later becomes the cached edit
// time. The extended expiry and the start of a next count thus rest on one clock reading.
CCardStatusAct::CCardStatusAct(const MemberCardRec& card, const CardStatusChange& change, const QDateTime& now)
    : CBusinessAct(StatusChangeKind(change)), m_card(card), m_change(change), m_now(now),
      m_staged(StagedStatusChange(card, change, now))
{
}

ActMessage CCardStatusAct::Check(const CSession& /*session*/)
{
    // The day is read when the check runs, not taken from m_now, so an act made before midnight is
    // judged by the new day.
    return Refusal(StatusChangeRefusal(m_card, m_change, CardExpiryToday()));
}

int CCardStatusAct::Write(CDBRemote& store, QString& failure)
{
    m_failure = WriteCardStatus(store, m_card, m_staged, m_change);
    return Written(m_failure, failure);
}

void CCardStatusAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    CacheCardStatus(session, m_staged, m_now);
}

ActMessage CCardReplaceAct::Check(const CSession& /*session*/)
{
    // The card's status is settled first; the number is looked at only for a card that may be
    // replaced.
    if (ActMessage refusal = Refusal(ReplacementRefusal(&m_card)); !refusal.Empty())
        return refusal;
    return Refusal(NewCardNumberRefusal(m_number, m_card.strMemCId));
}

int CCardReplaceAct::Write(CDBRemote& store, QString& failure)
{
    // m_written is set only when this succeeds, and Apply has nothing else to show.
    m_failure = WriteCardReplacement(store, m_card, m_number, m_written, m_numberTaken);
    return Written(m_failure, failure);
}

void CCardReplaceAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // This act keeps no moment of its own, so the edit time is read here, after the write.
    CacheCardStatus(session, m_written, ClockNow());
}
