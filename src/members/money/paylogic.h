#pragma once
// How a payment dialog splits the amount due over the payment channels. No window: the dialog
// feeds it what the user typed and shows what it holds.

#include "data/records/records_money.h"
#include "data/text/textutil.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class CDBRemote;

enum PayChannel : int {
    kPayBalance = 0,
    kPayCash,
    kPayAlipay,
    kPayWeChat,
    kPayCredit,
    kPayDebit,
    kPayDebt,
    kPayChannelCount,
};

using CouponList = std::vector<std::unique_ptr<CouponRec>>;

// The company's vouchers that no member has spent yet and that are valid on day, appended to
// list; 0 or the store's code.
[[nodiscard]] int LoadUsableVouchers(CDBRemote& store, int companyId, const QDate& day, CouponList& list);

// An amount typed into a field, read by Money::FromTyped: empty is 0; false when the text is no
// amount (not a number, more decimals than cents, negative, too large): settling says why
// (ReadMoneyField).
bool ParseAmount(const QString& text, Money& out);

class PayLogic {
public:
    PayLogic(Money total, Money balance, bool allowDebt);

    // The vouchers a typed code is matched against.
    void SetVouchers(CouponList list);

    // The opening split: the fraction of the amount due is rounded off.
    void Open();

    // The rounding-off field's text (not a number counts as 0); re-splits the payable amount.
    void SetRounding(const QString& text);
    // A channel's box: ticked, it takes what is still to collect.
    void SetTicked(PayChannel ch, bool ticked);
    // A typed amount of a channel other than the debt; false when a balance part above the
    // member's balance was capped at the balance.
    bool SetAmount(PayChannel ch, Money amount);
    // A typed debt; false when it was above what is still to collect and was capped.
    bool SetDebt(Money amount);
    void SetVoucherTicked(bool ticked);
    // The typed voucher code (spaces dropped): picks the voucher with exactly that serial.
    void SetVoucherCode(const QString& code);

    bool Ticked(PayChannel ch) const { return ticked[ch]; }
    Money Amount(PayChannel ch) const { return amount[ch]; }
    bool VoucherTicked() const { return voucherTicked; }
    unsigned int VoucherValue() const { return voucherTicked ? voucherValue : 0; }
    const CouponRec* ChosenVoucher() const { return chosen; }

    Money Total() const { return total; }
    Money Balance() const { return balance; }
    bool AllowDebt() const { return allowDebt; }
    qint64 RoundingCents() const { return roundingCents; }
    qint64 PayableCents() const { return payableCents; }
    qint64 ToCollectCents() const { return toCollectCents; }
    qint64 ChangeCents() const { return changeCents; }

    // Settling is possible exactly while the split adds up.
    bool OkEnabled() const { return toCollectCents == 0; }
    // Taking no money needs no confirmation.
    bool NeedsConfirmation() const { return total != Money(); }

    bool BoxEnabled(PayChannel ch) const;
    bool VoucherBoxEnabled() const { return voucherTicked || toCollectCents > 0; }
    bool FieldEnabled(PayChannel ch) const { return ticked[ch]; }

    // Writes the settled split into the request; change is paid out of the cash drawer.
    void Fill(PaymentRec& pay) const;

private:
    Money Payable() const { return Money::FromCents(payableCents); }
    void SplitAfterRounding();
    void SplitAfterVoucher();
    void Recalc();
    void Put(PayChannel ch, bool tick, qint64 cents);
    // The channels as a request whose cash is the cash received.
    PaymentRec Working() const;

    Money total;
    Money balance;
    bool allowDebt;
    qint64 roundingCents = 0;
    qint64 payableCents = 0;
    qint64 toCollectCents = 0;
    qint64 changeCents = 0;
    bool ticked[kPayChannelCount] = {};
    Money amount[kPayChannelCount] = {};
    bool voucherTicked = false;
    unsigned int voucherValue = 0;
    const CouponRec* chosen = nullptr;
    CouponList vouchers;
};
