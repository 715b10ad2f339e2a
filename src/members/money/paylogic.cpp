/*
 * Splits an amount due over a voucher, the member's balance, cash and further channels, counted in
 * cents. Open or SetRounding fixes the payable amount and makes a first split; the setters then
 * change single parts. Each of these paths ends in Recalc, which clears unticked parts and works
 * out what is still to collect or to give back. Fill finally copies the split into a payment
 * request, which makes sense once OkEnabled() holds.
 */
#include "members/money/paylogic.h"

#include "data/store/moneystore.h"

#include <algorithm>

int LoadUsableVouchers(CDBRemote& store, int companyId, const QDate& day, CouponList& list)
{
    return CMoneyStore(store).ListUsableCoupons(list, companyId, day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool ParseAmount(const QString& text, Money& out)
{
    return Money::FromTyped(text, out) == TypedMoney::Amount;
}

PayLogic::PayLogic(Money total, Money balance, bool allowDebt)
    : total(total), balance(balance), allowDebt(allowDebt)
{
}

void PayLogic::SetVouchers(CouponList list)
{
    // chosen points into the old list, whose records are freed by the assignment below, so it is
    // dropped first.
    chosen = nullptr;
    vouchers = std::move(list);
}

void PayLogic::Open()
{
    const qint64 due = total.Cents();
    // Integer division cuts the cents: 123.45 is 12345, whole becomes 12300 and the rounding 45.
    const qint64 whole = due / 100 * 100;
    roundingCents = due - whole;
    payableCents = whole;
    SplitAfterRounding();
}

void PayLogic::SetRounding(const QString& text)
{
    Money r;
    if (!ParseAmount(text, r))
        r = Money();
    roundingCents = r.Cents();
    payableCents = total.Cents() - roundingCents;
    SplitAfterRounding();
}

void PayLogic::Put(PayChannel ch, bool tick, qint64 cents)
{
    ticked[ch] = tick;
    amount[ch] = Money::FromCents(cents);
}

// Takes the balance first and cash for the remainder; the other channels keep their state. With
// 12300 payable, a voucher of 20 and a balance of 5000 cents, the balance gives 5000 and cash
// 5300. A balance exactly equal to the remainder leaves cash ticked at 0.
void PayLogic::SplitAfterRounding()
{
    const qint64 v = static_cast<qint64>(VoucherValue()) * 100;
    const qint64 b = balance.Cents();
    if (v > payableCents) {
        Put(kPayBalance, false, 0);
        Put(kPayCash, false, 0);
    } else if (b > 0) {
        if (b > payableCents - v) {
            Put(kPayBalance, true, payableCents - v);
            Put(kPayCash, false, 0);
        } else {
            Put(kPayBalance, true, b);
            Put(kPayCash, true, payableCents - (b + v));
        }
    } else {
        Put(kPayBalance, false, 0);
        // Without a balance, cash keeps its tick. If it is unticked, Recalc zeroes the amount put
        // here and the sum shows as still to collect.
        Put(kPayCash, ticked[kPayCash], payableCents - v);
    }
    Recalc();
}

// Splits anew after a voucher code. With 10000 payable, a voucher of 30 and a balance of 2000
// cents, the rest is 7000: the balance gives 2000 and cash 5000. A voucher covering everything
// unticks both.
void PayLogic::SplitAfterVoucher()
{
    const qint64 rest = payableCents - static_cast<qint64>(VoucherValue()) * 100;
    // A balance at or below 0 has nothing to give.
    const qint64 b = std::max<qint64>(balance.Cents(), 0);
    if (rest > 0 && rest > b) {
        Put(kPayBalance, b > 0, b);
        Put(kPayCash, true, rest - b);
    } else if (rest > 0) {
        Put(kPayBalance, true, rest);
        Put(kPayCash, false, 0);
    } else {
        Put(kPayBalance, false, 0);
        Put(kPayCash, false, 0);
    }
    Recalc();
}

PaymentRec PayLogic::Working() const
{
    PaymentRec w;
    // The order must follow the PayChannel enum, as the loop pairs both by index.
    Money* parts[kPayChannelCount] = {&w.fYuE, &w.fXianJin, &w.fZfb, &w.fWx, &w.fXyk, &w.fJjk, &w.fQianKuan};
    for (int ch = 0; ch < kPayChannelCount; ++ch)
        *parts[ch] = ticked[ch] ? amount[ch] : Money();
    w.uCouponValue = VoucherValue();
    return w;
}

void PayLogic::Recalc()
{
    for (int ch = 0; ch < kPayChannelCount; ++ch) {
        if (!ticked[ch])
            amount[ch] = Money();
    }
    if (!voucherTicked)
        voucherValue = 0;
    const PaymentRec w = Working();
    const qint64 rest = w.OutstandingCents(Payable());
    // Change may come only from money other than the voucher. Cash of 12000 for 10000 payable
    // gives 2000 back; a voucher worth 15000 alone leaves -5000 to collect and keeps OkEnabled()
    // false.
    if (rest <= 0 && w.NonVoucherCents() >= -rest) {
        toCollectCents = 0;
        changeCents = -rest;
    } else {
        // Positive: still to collect. Negative: a voucher above the payable amount, which
        // gives no change; the split does not add up.
        toCollectCents = rest;
        changeCents = 0;
    }
}

void PayLogic::SetTicked(PayChannel ch, bool tick)
{
    // The uncollected sum is negative when a voucher exceeds the payable amount, so it is raised
    // to 0 before a channel takes it.
    Put(ch, tick, tick ? std::max<qint64>(toCollectCents, 0) : 0);
    Recalc();
}

bool PayLogic::SetAmount(PayChannel ch, Money value)
{
    // The balance channel cannot give more than the member holds.
    const Money held = std::max(balance, Money());
    const bool fits = ch != kPayBalance || value <= held;
    amount[ch] = fits ? value : held;
    Recalc();
    return fits;
}

bool PayLogic::SetDebt(Money value)
{
    // The current debt is already deducted from what is to collect, so it is added back: with 3000
    // open and a debt of 2000, up to 5000 may be typed.
    const Money limit = Money::FromCents(toCollectCents) + amount[kPayDebt];
    const bool fits = value <= limit;
    amount[kPayDebt] = fits ? value : limit;
    Recalc();
    return fits;
}

// Ticking and unticking both forget the voucher, so a code has to be set after the tick for its
// value to count.
void PayLogic::SetVoucherTicked(bool tick)
{
    voucherTicked = tick;
    voucherValue = 0;
    chosen = nullptr;
    Recalc();
}

void PayLogic::SetVoucherCode(const QString& code)
{
    QString sn = code;
    sn.remove(QLatin1Char(' '));
    chosen = nullptr;
    voucherValue = 0;
    for (const auto& c : vouchers) {
        if (c->co_strSN == sn) {
            chosen = c.get();
            // A negative value would turn into a huge number as unsigned, so it counts as 0.
            voucherValue = static_cast<unsigned int>(std::max(c->co_uValue, 0));
            break;
        }
    }
    SplitAfterVoucher();
}

bool PayLogic::BoxEnabled(PayChannel ch) const
{
    const bool open = ticked[ch] || toCollectCents > 0;
    switch (ch) {
    case kPayBalance:
        return open && balance > Money();
    case kPayCash:
        return open || amount[kPayCash] > Money();
    case kPayDebt:
        return allowDebt && open;
    default:
        return open;
    }
}

void PayLogic::Fill(PaymentRec& pay) const
{
    const PaymentRec w = Working();
    pay.fYuE = w.fYuE;
    // Records the cash kept, not the cash received: 12000 taken with 2000 change is stored as
    // 10000. Change on another channel's overpayment also lowers this figure.
    pay.fXianJin = w.fXianJin - Money::FromCents(changeCents);
    pay.fZfb = w.fZfb;
    pay.fWx = w.fWx;
    pay.fXyk = w.fXyk;
    pay.fJjk = w.fJjk;
    pay.fQianKuan = w.fQianKuan;
    if (chosen) {
        pay.strCouponSN = chosen->co_strSN;
        pay.uCouponValue = static_cast<unsigned int>(std::max(chosen->co_uValue, 0));
        pay.uCouponId = chosen->co_uId;
    } else {
        // Clears voucher data the request may still hold from an earlier split.
        pay.strCouponSN.clear();
        pay.uCouponValue = 0;
        pay.uCouponId = 0;
    }
}
