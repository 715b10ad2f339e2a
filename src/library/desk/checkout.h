#pragma once
// What the checkout of a member's cart decides and writes: the fees and amounts of the
// entries, the rows the cart window shows, the refusal before the payment, and the one
// transaction that writes every entry and posts the payment.

#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "shell/businessact.h"
#include "shell/carts.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class CDBRemote;
class CartItem;
struct BorrowRec;
struct LibBookRec;
struct MemberCardRec;
struct MemberRec;
struct PaymentRec;
struct TeacherRec;

// Lending mode of a card type (mt_uShouFeiMode) whose loans are readings inside the library.
constexpr int kInLibraryReadingMode = 2;
bool IsInLibraryReading(const CardTypeRec* type);

// The part of a return fee for the days past the due time (23:00 of the due day): whole days
// times the overdue rate; 0 without a card type.
Money OverdueFee(const BorrowRec& loan, const CardTypeRec* type, const QDateTime& now);
// Rent for the whole days since the borrow time plus the overdue part; 0 without a card type.
Money ReturnFee(const BorrowRec& loan, const CardTypeRec* type, const QDateTime& now);

// Brings the amounts of the cart up to now: each return entry's loan gets its fee, and a
// purchase without an agreed price above 0 gets the list price.
void PrepareCartAmounts(MemberCardRec& card, const CardTypeRec* type, const QDateTime& now);
// The amount due: return fees plus agreed prices (as PrepareCartAmounts left them), in cents.
qint64 CartTotalCents(const MemberCardRec& card);

// One row of the cart window.
struct CartRowTexts {
    QString number; // barcode, or "%08d" of the copy id
    QString title;
    QString action; // "借书" / "登记" / "还书" / "续借" / "买书"
    QString amount; // "%.2f", or "0"
    bool inLibrary = false; // a reading: the action word is coloured
};
CartRowTexts CartRow(const CartItem& item, const CardTypeRec* type);
// The title the removal question and the failure texts name.
QString CartItemTitle(const CartItem& item);

// An overdue loan is not renewed, whatever its overdue rate: the renewal counts from the old
// due date and could end in the past, and it would forgive the fee. The first renewal entry
// whose loan is a whole day past due is refused before any money is taken (return it, paying
// the fee, instead). Empty when none.
QString OverdueRenewalRefusal(const MemberCardRec& card, const CardTypeRec* type, const QDateTime& now);

// Where a checkout failed: the entry's position in the cart (from 1; 0 for the connection or
// the payment) and the text to show, naming the copy.
struct CheckoutFailure {
    int position = 0;
    QString text;
};

// One transaction on the store: every entry of the card's cart in cart order (borrow or
// reading, return, renewal, purchase), then the memo of their words and PostPayment of the
// request (pMember set by the caller; the card is set here). Loans and sales are conditional on
// the server: a copy lent, sold or taken meanwhile fails its entry, and the first failure rolls
// everything back. The cart's entries are not changed. 0 on success, else the failing step's code.
[[nodiscard]] int RunCheckoutTransaction(CDBRemote& store, MemberCardRec& card, const CardTypeRec* type, PaymentRec& pay,
                           const TeacherRec& oper, CheckoutFailure& failure);

// After the commit: the member record takes the balance the server holds now (another desk may
// have moved it meanwhile). 0, or the store's code with the record unchanged.
[[nodiscard]] int AdoptServerBalance(CDBRemote& store, MemberRec& member);

// The member record the payment of the non-member card (member id -1) is made for.
MemberRec NonMemberOfCard(const MemberCardRec& card);

// Puts copies that borrow entries held back on the shelf, each only while its holder (or,
// for a copy that names none, memberId) still holds it. Without a server the holds end by
// themselves after 10 minutes.
void ReleaseCopyHolds(const std::vector<const LibBookRec*>& copies, int memberId);

// The checkout of one cart as a business act: the check (the paying member is known, no
// overdue renewal), the payment of the cart's total by a copy of the member, the one
// transaction, then the member's balance from the server, the next parked cart and the
// settled cart emptied (a non-member card freed).
class CCheckoutAct : public CBusinessAct {
public:
    explicit CCheckoutAct(const CartCardKey& card) : CBusinessAct(ActKind::Checkout), m_key(card) {}
    // The cart's card, of a branch of the company (a card of another branch may borrow here).
    void Records(ActRecords& records) const override { records.OfBranch(m_key.branchId); }

    ActMessage Check(const CSession& session) override;
    PaymentRec* Payment() override { return &m_pay; }
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    // Where the write failed (position 0: the connection or the payment).
    const CheckoutFailure& Failure() const { return m_failure; }

private:
    MemberCardRec* Card() const;
    const CardTypeRec* CardType() const;

    CartCardKey m_key;
    // The payment lowers a copy of the member; the cached record takes the server's balance
    // after the commit.
    MemberRec m_payer;
    PaymentRec m_pay;
    CheckoutFailure m_failure;
};

// The member the cart's card pays as: the cached member, or the non-member record for member
// id -1 (filled into out). Null when neither.
const MemberRec* PayingMemberOfCard(const MemberCardRec& card, MemberRec& nonMember);
