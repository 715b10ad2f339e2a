/*
 * Works out a card's renewal and stores it together with its payment. StageCardRenewal puts the
 * new date, status and uses on a card in memory, WriteCardRenewal hands that staged card to the
 * store, and CacheRenewedCard carries the outcome to the cached copy, so they run in that order.
 */
#include "members/cardrenew.h"

#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records_money.h"
#include "data/remote_txn.h"
#include "data/textutil.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kMonthlyMode = 0;
constexpr int kGiftCardMode = 3;
constexpr qint64 kSecondsPerDay = 86400;

// Takes 64 bits so that callers multiply and add without overflow; negative results become 0.
int ClampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

// Days past the month's end run into the next month: 31 January 2023 plus 1 month is 1 February
// plus 30 days, 3 March.
QDate RenewalExpiry(const QDate& base, int months)
{
    const qint64 m = static_cast<qint64>(months) + base.month();
    qint64 year = base.year() + m / 12;
    qint64 month = m % 12;
    // December leaves remainder 0: November plus 1 gives 12, so the year counted by the division
    // is taken back.
    if (month == 0) {
        month = 12;
        --year;
    }
    return QDate(static_cast<int>(year), static_cast<int>(month), 1).addDays(base.day() - 1);
}

int RenewalFee(const CardTypeRec& type, int periods)
{
    return ClampToInt(static_cast<qint64>(type.mt_uHuifei) * periods);
}

int RenewedUses(int usesLeft, const CardTypeRec& type, int periods)
{
    if (type.mt_uShouFeiMode == kMonthlyMode)
        return usesLeft;
    // With 3 uses left, 10 per period and 2 periods, the card gets 23.
    return ClampToInt(static_cast<qint64>(usesLeft) + static_cast<qint64>(type.mt_uTimes) * periods);
}

bool RenewalLongExpired(const QString& expDate, const QDateTime& now, int expDays)
{
    QDateTime expiry;
    ParseDateTime(expDate, expiry);
    if (now <= expiry)
        return false;
    // Part days are dropped: with expDays 30, the card counts as long expired only from 31 full
    // days.
    return expiry.secsTo(now) / kSecondsPerDay > expDays;
}

RenewalRefusal CardRenewalRefusal(const MemberCardRec& card, const CardTypeRec* type)
{
    const QString failed = QStringLiteral("续期操作失败");
    // Tested first, as the next check reads the type.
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
    card.EditRare().strNewExpDate = expiry.toString(QStringLiteral("yyyy-MM-dd"));
    card.uStatu = kCardNormal;
    // Adds to the current count, so staging the same card twice adds the uses twice.
    card.uLeftTimes = RenewedUses(card.uLeftTimes, type, periods);
    card.uRenewTeacher = teacher;
}

CardStepFailure WriteCardRenewal(CDBRemote& store, MemberCardRec& staged, MemberRec& payer, PaymentRec& pay)
{
    // Working copies: a rollback or a rerun after a deadlock starts from the staged values.
    MemberCardRec card;
    MemberRec member;
    const int rc = RunTransaction(store, [&] {
        card = staged;
        member = payer;
        pay.pMember = &member;
        pay.pCard = &card;
        pay.strMemo = QStringLiteral("书卡续期");
        // A failed payment ends the transaction before the card is renewed.
        if (const int step = PostPayment(store, pay); step != 0)
            return step;
        return store.RenewCard(card);
    });
    if (rc != 0) {
        // These point at locals of this function and would dangle after the return; success
        // repoints them at the caller's records.
        pay.pMember = nullptr;
        pay.pCard = nullptr;
        return {rc, QStringLiteral("提示"), store.GetLastErrorText()};
    }
    TakeServerBalance(store, member);
    card.EditRare().strRenewDate = CardExpiryToday();
    // A date picked in the past reads as expired, as a card loaded from the server would.
    if (CardExpiryToday() > card.strExpDate)
        card.uStatu = kCardExpired;
    staged = card;
    payer = member;
    pay.pMember = &payer;
    pay.pCard = &staged;
    return {};
}

void CacheRenewedCard(MemberCardRec& cached, const MemberCardRec& written)
{
    cached.strExpDate = written.strExpDate;
    // The new date already stands in strExpDate, so no pending one remains.
    cached.EditRare().strNewExpDate.clear();
    cached.uStatu = written.uStatu;
    cached.uLeftTimes = written.uLeftTimes;
    cached.uRenewTeacher = written.uRenewTeacher;
    cached.EditRare().strRenewDate = written.Rare().strRenewDate;
}
