/*
 * Works out what a card renewal costs and adds, and writes it together with its payment.
 * StageCardRenewal puts the dialog's choice into a card, with the new expiry still apart from the
 * old one, while RenewalBasisOf keeps what the page had read. WriteCardRenewal locks the server's
 * row, rebases the staged card on it, posts the payment and then writes the card. Only after that
 * succeeds does CCardRenewalAct::Apply copy the renewed fields and the balance into the cache.
 */
#include "members/cards/cardrenew.h"

#include "data/store/cardstore.h"
#include "shell/session.h"

#include "data/payment.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kMonthlyMode = 0;
constexpr qint64 kSecondsPerDay = 86400;

// Holds a 64-bit result within 0 and the largest int, so neither a negative nor an overflowing
// product gets through.
int ClampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

int RenewalFee(const CardTypeRec& type, int periods)
{
    // Widened before multiplying, as an int product could overflow: 50,000,000 times 50 is
    // 2,500,000,000, which comes back as 2,147,483,647.
    return ClampToInt(static_cast<qint64>(type.mt_uHuifei) * periods);
}

int RenewedUses(int usesLeft, const CardTypeRec& type, int periods)
{
    if (type.mt_uShouFeiMode == kMonthlyMode)
        return usesLeft;
    // With 3 uses left, 10 per period and 2 periods the card has 23.
    return ClampToInt(static_cast<qint64>(usesLeft) + static_cast<qint64>(type.mt_uTimes) * periods);
}

bool RenewalLongExpired(const QString& expDate, const QDateTime& now, int expDays)
{
    QDateTime expiry;
    ParseDateTime(expDate, expiry);
    if (now <= expiry)
        return false;
    // The division drops part days. With expDays 10 and an expiry day of 1 May, the answer turns
    // true at 23:00 on 12 May, when the eleventh whole day is complete.
    return expiry.secsTo(now) / kSecondsPerDay > expDays;
}

RenewalRefusal CardRenewalRefusal(const MemberCardRec& card, const CardTypeRec* type)
{
    const QString failed = QStringLiteral("续期操作失败");
    // Must come first, since the next check reads through the pointer.
    if (!type)
        return {QStringLiteral("数据绑定错误，未知书卡类型"), failed};
    if (type->mt_uShouFeiMode == kGiftCardMode)
        return {QStringLiteral("赠送卡不支持直接续期"), failed};
    if (card.uStatu == kCardClosed)
        return {QStringLiteral("注销用户不能再续费"), QStringLiteral("提示")};
    return {};
}

void StageCardRenewal(MemberCardRec& card, const CardTypeRec& type, int periods, const QDate& expiry, int teacher)
{
    // strExpDate keeps the old day until the write, so an abandoned renewal does not look like a
    // finished one.
    card.EditRare().strNewExpDate = expiry.toString(QStringLiteral("yyyy-MM-dd"));
    card.uStatu = kCardNormal;
    card.uLeftTimes = RenewedUses(card.uLeftTimes, type, periods);
    card.uRenewTeacher = teacher;
}

RenewalBasis RenewalBasisOf(const MemberCardRec& read, const CardTypeRec& type, int periods)
{
    // Take this from the card before StageCardRenewal runs, which changes both the uses and the
    // status recorded here. A validity of 12 over 2 periods gives 24; negative periods count as 0.
    return {read.strExpDate, read.uLeftTimes,
            ClampToInt(static_cast<qint64>(type.mt_uYouXiaoQi) * std::max(periods, 0)), read.uStatu};
}

CardStepFailure WriteCardRenewal(CDBRemote& store, MemberCardRec& staged, const RenewalBasis& basis, MemberRec& payer,
                                 PaymentRec& pay, const TeacherRec& oper)
{
    // Working copies: a rollback or a rerun after a deadlock starts from the staged values.
    MemberCardRec card;
    MemberRec member;
    QString refusal;
    const int rc = RunTransaction(store, [&] {
        // A rerun must not report the reason of an earlier attempt.
        refusal.clear();
        card = staged;
        member = payer;
        // The card as it is now: another desk may have cancelled, renewed, reported, suspended or
        // retyped it since the page read it.
        MemberCardRec server;
        if (const int step = CCardStore(store).LockCardAsRead(staged, basis.status, server); step != 0) {
            // Only a closed card gets its own text here; for other failures of this step the
            // caller sees the store's last error.
            if (server.uStatu == kCardClosed)
                refusal = QStringLiteral("注销用户不能再续费");
            return step;
        }
        RebaseRenewal(card, server, basis);
        // Checked after the rebase, because the day to be stored is the one in card now, not the
        // one staged.
        if (!StorableExpiry(card.Rare().strNewExpDate)) {
            refusal = ExpiryOutOfRangeText(basis.months);
            return 1;
        }
        // The payment works on the copies of this run, so the caller's card and member stay
        // untouched if a later step fails.
        pay.pMember = &member;
        pay.pCard = &card;
        pay.strMemo = QStringLiteral("书卡续期");
        if (const int step = PostPayment(store, pay, oper); step != 0)
            return step;
        return CCardStore(store).RenewCard(card);
    });
    if (rc != 0) {
        // The pointers refer to locals of this function and would dangle after the return.
        pay.pMember = nullptr;
        pay.pCard = nullptr;
        return {rc, QStringLiteral("提示"), refusal.isEmpty() ? store.GetLastErrorText() : refusal};
    }
    TakeServerBalance(store, member);
    card.EditRare().strRenewDate = CardExpiryToday();
    // A date picked in the past reads as expired, as a card loaded from the server would.
    if (CardExpiryToday() > card.strExpDate)
        card.uStatu = kCardExpired;
    // The results reach the caller only now, and pay is turned to the caller's objects because the
    // working copies end here.
    staged = card;
    payer = member;
    pay.pMember = &payer;
    pay.pCard = &staged;
    return {};
}

void CacheRenewedCard(CSession& session, const MemberCardRec& written)
{
    const MemberCardRec* cached = session.Cache().FindCachedCard(written.uId, written.uLibId);
    if (!cached)
        return;
    // Starts from the cached card and takes over only the renewal's fields, so other values in the
    // cache are not overwritten by the older staged copy.
    MemberCardRec card = *cached;
    card.strExpDate = written.strExpDate;
    card.EditRare().strNewExpDate.clear();
    card.uStatu = written.uStatu;
    card.uLeftTimes = written.uLeftTimes;
    card.uRenewTeacher = written.uRenewTeacher;
    card.EditRare().strRenewDate = written.Rare().strRenewDate;
    session.PutCard(card);
}

CCardRenewalAct::CCardRenewalAct(const MemberCardRec& staged, const RenewalBasis& basis, const MemberRec& payer,
                                 int amount)
    : CBusinessAct(ActKind::CardRenewal), m_card(staged), m_basis(basis), m_payer(payer)
{
    // The payment points into this very object, so a copied act would pay through the members of
    // the original; hence copying is deleted.
    m_pay.pMember = &m_payer;
    m_pay.pCard = &m_card;
    m_pay.fTotal = Money::FromYuan(amount);
}

int CCardRenewalAct::Write(CDBRemote& store, QString& failure)
{
    // On success this also updates m_card and m_payer, which Apply relies on.
    m_failure = WriteCardRenewal(store, m_card, m_basis, m_payer, m_pay, Operator());
    failure = m_failure.text;
    return m_failure.code;
}

void CCardRenewalAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    CacheRenewedCard(session, m_card);
    // The write read the balance back after its commit.
    if (const MemberRec* cached = session.Cache().FindCachedMember(m_payer.mem_uId)) {
        // Only the balance is taken over: m_payer was copied when the act was made, and its other
        // fields may be older than the cache.
        MemberRec member = *cached;
        member.mem_dYuE = m_payer.mem_dYuE;
        session.PutMember(member);
    }
}
