#include "library/desk/checkout.h"

#include "data/appcache.h"
#include "data/payment.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/store/bookstore.h"
#include "data/store/circulationstore.h"
#include "data/store/librarystore.h"
#include "data/text/textutil.h"
#include "library/libraryservice.h"
#include "platform/clock.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"

#include <algorithm>

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Whole days from `from` to `now`; 0 when now is not later.
qint64 WholeDaysSince(const QString& from, const QDateTime& now)
{
    QDateTime start;
    ParseDateTime(from, start);
    const qint64 seconds = start.secsTo(now);
    return seconds > 0 ? seconds / kSecondsPerDay : 0;
}

QString AmountText(Money amount) { return amount.Text(); }

QString CopyNumber(const QString& barcode, int copyId)
{
    return barcode.isEmpty() ? QString::asprintf("%08d", copyId) : barcode;
}

// The copy an entry works on, for the failure texts: "《title》(number)".
QString NamedCopy(const CartItem& item)
{
    const CartRowTexts row = CartRow(item, nullptr);
    return QStringLiteral("《%1》(%2)").arg(row.title, row.number);
}

SaleRec SaleOfCartCopy(const LibBookRec& copy, const MemberCardRec& card, const TeacherRec& oper)
{
    SaleRec sale;
    sale.bs_uBkId = copy.lbk_uId;
    sale.bs_uCompId = copy.lbk_uCompId;
    sale.bs_uLibId = copy.lbk_uLibId;
    sale.bs_uPubId = copy.lbk_uPubBkId;
    sale.bs_strTiaoMa = copy.lbk_strTiaoma;
    sale.bs_strBkName = copy.bk_strName;
    sale.bs_strBkJianPin = copy.bk_strJianPin;
    sale.bs_strIsbn = copy.bk_strISBN;
    sale.bs_uMemId = card.uMemId;
    sale.bs_strMemName = card.strMemName;
    sale.bs_strMemCId = card.strMemCId;
    sale.bs_uSaleOper = oper.uTeacherId;
    sale.bs_dSPrice = copy.fSalePrice;
    return sale;
}

struct EntryStep {
    const char* memo;
    const char* failedStep;
};

EntryStep StepOf(int action)
{
    switch (action) {
    case CART_RETURN:
        return {"还书 ", "添加还书记录时失败"};
    case CART_RENEW:
        return {"续借 ", "添加续借记录时失败"};
    case CART_BUY:
        return {"买书 ", "添加买书记录时失败"};
    default:
        return {"借书 ", "添加借书记录时失败"};
    }
}

// The entries whose rows take a number of their branch (readings in the library, sales), in
// cart order. Their numbers are reserved before the checkout's transaction, and their rows are
// its last writes, after the payment.
struct NumberedEntries {
    std::vector<BorrowRec> readings;
    std::vector<SaleRec> sales;
};

bool IsNumbered(const CartItem& item, const CardTypeRec* type)
{
    return item.Action() == CART_BUY || (item.Action() == CART_BORROW && IsInLibraryReading(type));
}

// The rows of the numbered entries among items (card.uBorrowDays set as for a loan).
NumberedEntries GatherNumberedEntries(const std::vector<const CartItem*>& items, MemberCardRec& card,
                                      int memberBranchId, const CardTypeRec* type, const TeacherRec& oper)
{
    NumberedEntries numbered;
    for (const CartItem* item : items) {
        if (!IsNumbered(*item, type))
            continue;
        if (item->Action() == CART_BUY) {
            numbered.sales.push_back(SaleOfCartCopy(*item->Copy(), card, oper));
        } else {
            card.uBorrowDays = type ? type->mt_uChiShuDay : 0;
            numbered.readings.push_back(BorrowRec::FromCartLine(*item->Copy(), card, memberBranchId, oper.uTeacherId));
        }
    }
    return numbered;
}

// The writes of the other entries, one statement per kind of row: an entry's rows are its own,
// so the order of the kinds changes nothing. The copies of the sales leave the shelf with the
// loans' copies, in the one statement; their rows come last (WriteNumberedEntries).
int WriteEntries(CDBRemote& store, const std::vector<const CartItem*>& items, MemberCardRec& card,
                 int memberBranchId, const CardTypeRec* type, const TeacherRec& oper, const std::vector<SaleRec>& sales)
{
    const int days = type ? type->mt_uChiShuDay : 0;
    std::vector<BorrowRec> loans, returns, renewals;
    for (const CartItem* item : items) {
        if (IsNumbered(*item, type))
            continue;
        switch (item->Action()) {
        case CART_BORROW:
            card.uBorrowDays = days;
            loans.push_back(BorrowRec::FromCartLine(*item->Copy(), card, memberBranchId, oper.uTeacherId));
            break;
        case CART_RETURN:
            returns.push_back(*item->Loan());
            returns.back().bkbor_uRetunOper = oper.uTeacherId;
            break;
        case CART_RENEW:
            renewals.push_back(*item->Loan());
            renewals.back().uBorrowDays = days;
            renewals.back().bkbor_strRenewOper = oper.strName;
            break;
        default:
            break;
        }
    }
    int rc = CCirculationStore(store).BorrowBooksTakingSold(loans, sales);
    if (rc == 0)
        rc = CCirculationStore(store).ReturnBooks(returns);
    if (rc == 0)
        rc = CCirculationStore(store).RenewBorrows(renewals);
    return rc;
}

// The readings one by one, then the sales' rows in one insert (their copies are taken), each
// with the number it holds when the numbers were reserved. On copies: a failed attempt leaves
// the reserved numbers as they were for the next one.
int WriteNumberedEntries(CDBRemote& store, NumberedEntries numbered, bool reserved)
{
    for (BorrowRec& reading : numbered.readings)
        if (const int rc = CCirculationStore(store).AddInLibraryReading(reading, reserved); rc != 0)
            return rc;
    return CCirculationStore(store).AddSaleRows(numbered.sales, reserved);
}

// The loans of the cart count on the member's row, which the payment then need not lock again.
bool LoansLockMember(const std::vector<const CartItem*>& items, const MemberCardRec& card, const CardTypeRec* type)
{
    if (card.uMemId <= 0 || IsInLibraryReading(type))
        return false;
    return std::any_of(items.begin(), items.end(), [](const CartItem* item) { return item->Action() == CART_BORROW; });
}

// The memo words of the entries, in cart order, and the payment.
int PostCartPayment(CDBRemote& store, MemberCardRec& card, PaymentRec& pay, const TeacherRec& oper,
                    CheckoutFailure& failure)
{
    QString memo;
    for (const auto& item : card.cartItems)
        memo += QString::fromUtf8(StepOf(item->Action()).memo);
    pay.strMemo = memo;
    pay.pCard = &card;
    const int rc = PostPayment(store, pay, oper);
    if (rc != 0)
        failure.text = store.GetLastErrorText();
    return rc;
}

} // namespace

bool IsInLibraryReading(const CardTypeRec* type) { return type && type->mt_uShouFeiMode == kInLibraryReadingMode; }

Money OverdueFee(const BorrowRec& loan, const CardTypeRec* type, const QDateTime& now)
{
    if (!type)
        return Money();
    // A due date without a time reads as 23:00 of that day.
    return Money::FromRecord(type->mt_dChaoQiJs) * WholeDaysSince(loan.bkbor_strYHuanDate, now);
}

Money ReturnFee(const BorrowRec& loan, const CardTypeRec* type, const QDateTime& now)
{
    if (!type)
        return Money();
    const Money rent = Money::FromRecord(type->mt_dFeiYong) * WholeDaysSince(loan.bkbor_strBrowDate, now);
    return rent + OverdueFee(loan, type, now);
}

void PrepareCartAmounts(MemberCardRec& card, const CardTypeRec* type, const QDateTime& now)
{
    for (const auto& item : card.cartItems) {
        if (item->Action() == CART_RETURN)
            item->Loan()->fReturnFee = ReturnFee(*item->Loan(), type, now);
        else if (item->Action() == CART_BUY && ToCents(item->Copy()->fSalePrice) <= 0)
            item->Copy()->fSalePrice = item->Copy()->bk_dPrice;
    }
}

qint64 CartTotalCents(const MemberCardRec& card)
{
    qint64 total = 0;
    for (const auto& item : card.cartItems) {
        if (item->Action() == CART_RETURN)
            total += item->Loan()->fReturnFee.Cents();
        else if (item->Action() == CART_BUY)
            total += ToCents(item->Copy()->fSalePrice);
    }
    return total;
}

CartRowTexts CartRow(const CartItem& item, const CardTypeRec* type)
{
    CartRowTexts row;
    // Every amount as money is shown: borrowing and renewing cost nothing here.
    row.amount = AmountText(Money());
    if (const LibBookRec* copy = item.Copy()) {
        row.number = CopyNumber(copy->lbk_strTiaoma, copy->lbk_uId);
        row.title = copy->bk_strName;
    } else if (const BorrowRec* loan = item.Loan()) {
        row.number = CopyNumber(loan->bkbor_strBkTiaoMa, loan->bkbor_uBkId);
        row.title = loan->bkbor_strBkName;
    }
    switch (item.Action()) {
    case CART_BORROW:
        row.inLibrary = IsInLibraryReading(type);
        row.action = row.inLibrary ? QStringLiteral("登记") : QStringLiteral("借书");
        break;
    case CART_RETURN:
        row.action = QStringLiteral("还书");
        row.amount = AmountText(item.Loan()->fReturnFee);
        break;
    case CART_RENEW:
        row.action = QStringLiteral("续借");
        break;
    case CART_BUY:
        row.action = QStringLiteral("买书");
        row.amount = AmountText(Money::FromRecord(item.Copy()->fSalePrice));
        break;
    default:
        break;
    }
    return row;
}

QString CartItemTitle(const CartItem& item) { return CartRow(item, nullptr).title; }

QString OverdueRenewalRefusal(const MemberCardRec& card, const CardTypeRec* type, const QDateTime& now)
{
    // Only a type that charges for overdue days has a fee to speak of.
    const bool charged = type && ToCents(type->mt_dChaoQiJs) > 0;
    for (const auto& item : card.cartItems)
        if (item->Action() == CART_RENEW && WholeDaysSince(item->Loan()->bkbor_strYHuanDate, now) > 0)
            return (charged ? QStringLiteral("《%1》已超期，续借前请先还书并交纳超期费用")
                            : QStringLiteral("《%1》已超期，续借前请先还书"))
                .arg(CartItemTitle(*item));
    return QString();
}

int RunCheckoutTransaction(CDBRemote& store, MemberCardRec& card, const CardTypeRec* type, PaymentRec& pay,
                           const TeacherRec& oper, CheckoutFailure& failure)
{
    std::vector<const CartItem*> items;
    for (const auto& item : card.cartItems)
        items.push_back(item.get());
    pay.bMemberLocked = LoansLockMember(items, card, type);
    // The payer's own branch, where its loans are counted: a merged card's member may live in
    // another branch than the card.
    const int memberBranchId = pay.pMember ? pay.pMember->mem_uLibId : card.uLibId;
    // The branches' numbers for the readings and sales first, outside the transaction (the
    // readings' in a statement of their own, the sales' mostly from the block this process
    // holds): the transaction then waits for no other desk's number. A reservation that fails
    // leaves the numbers to the inserts, as inside a caller's transaction.
    NumberedEntries numbered = GatherNumberedEntries(items, card, memberBranchId, type, oper);
    const bool reserved = !store.InTransaction() && CCirculationStore(store).ReserveReadingNumbers(numbered.readings) == 0 &&
                          CCirculationStore(store).ReserveSaleNumbers(numbered.sales, true) == 0;
    // All entries at once; run again whole after a deadlock: everything below is rebuilt.
    bool entriesFailed = false;
    int rc = RunTransaction(store, [&] {
        failure = CheckoutFailure{};
        entriesFailed = false;
        if (const int written = WriteEntries(store, items, card, memberBranchId, type, oper, numbered.sales);
            written != 0) {
            entriesFailed = true;
            return written;
        }
        if (const int paid = PostCartPayment(store, card, pay, oper, failure); paid != 0)
            return paid;
        if (const int written = WriteNumberedEntries(store, numbered, reserved); written != 0) {
            entriesFailed = true;
            return written;
        }
        return 0;
    });
    // An entry refused: nothing is written; the entries once more one by one, in cart order, to
    // name the first that fails (or to succeed, when the other desk's change has gone).
    if (rc != 0 && entriesFailed && !store.InTransaction()) {
        rc = RunTransaction(store, [&] {
            failure = CheckoutFailure{};
            int position = 0;
            size_t readings = 0, sales = 0; // the numbered entries so far, in cart order
            for (const CartItem* item : items) {
                ++position;
                NumberedEntries one;
                if (IsNumbered(*item, type) && item->Action() == CART_BUY)
                    one.sales.push_back(numbered.sales[sales++]);
                else if (IsNumbered(*item, type))
                    one.readings.push_back(numbered.readings[readings++]);
                int written = WriteEntries(store, {item}, card, memberBranchId, type, oper, one.sales);
                if (written == 0)
                    written = WriteNumberedEntries(store, one, reserved);
                if (written != 0) {
                    failure.position = position;
                    failure.text = QStringLiteral("执行第%1条，%2，失败原因：\r\n%3 %4")
                                       .arg(position)
                                       .arg(QString::fromUtf8(StepOf(item->Action()).failedStep), NamedCopy(*item),
                                            store.GetLastErrorText());
                    return written;
                }
            }
            return PostCartPayment(store, card, pay, oper, failure);
        });
    }
    if (rc != 0 && failure.text.isEmpty())
        failure.text = store.GetLastErrorText();
    return rc;
}

int AdoptServerBalance(CDBRemote& store, MemberRec& member)
{
    QString balance;
    const int rc = CLibraryStore(store).ReadMemberBalance(member.mem_uLibId, member.mem_uId, balance);
    if (rc != 0)
        return rc;
    if (balance.isEmpty())
        return 1; // no such member on the server
    member.mem_dYuE = TextToFloatW(balance);
    return 0;
}

MemberRec NonMemberOfCard(const MemberCardRec& card)
{
    MemberRec member;
    member.mem_uId = -1;
    member.mem_strCardId = QStringLiteral("--------");
    member.mem_strName = QStringLiteral("非会员");
    member.mem_uLibId = card.uLibId;
    member.mem_uCompId = card.uCompId;
    // Nobody can be asked later for what a passer-by leaves owing.
    member.bAllowDebt = 0;
    return member;
}

void ReleaseCopyHolds(const std::vector<const LibBookRec*>& copies, int memberId)
{
    CLibraryService().ReleaseCopyHolds(copies, memberId);
}

const MemberRec* PayingMemberOfCard(const MemberCardRec& card, MemberRec& nonMember)
{
    if (card.uMemId == -1) {
        nonMember = NonMemberOfCard(card);
        return &nonMember;
    }
    return Session().HasCache() ? Session().Cache().FindCachedMemberOfCard(card) : nullptr;
}

MemberCardRec* CCheckoutAct::Card() const { return FindCachedCartCard(m_key); }

const CardTypeRec* CCheckoutAct::CardType() const
{
    const MemberCardRec* card = Card();
    return card && Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
}

ActMessage CCheckoutAct::Check(const CSession& /*session*/)
{
    MemberCardRec* card = Card();
    MemberRec nonMember;
    const MemberRec* member = card ? PayingMemberOfCard(*card, nonMember) : nullptr;
    if (!member)
        return {QStringLiteral("未能根据刷卡找到会员信息"), QStringLiteral("错误"), MB_OK | MB_ICONERROR};
    const CardTypeRec* type = CardType();
    const QDateTime now = ClockNow();
    if (QString refusal = OverdueRenewalRefusal(*card, type, now); !refusal.isEmpty())
        return {refusal, QStringLiteral("提示"), MB_OK | MB_ICONWARNING};
    m_payer = *member;
    m_pay = PaymentRec{};
    m_pay.pMember = &m_payer;
    m_pay.pCard = card;
    PrepareCartAmounts(*card, type, now);
    m_pay.fTotal = Money::FromCents(CartTotalCents(*card));
    return {};
}

int CCheckoutAct::Write(CDBRemote& store, QString& failure)
{
    m_failure = CheckoutFailure{};
    MemberCardRec* card = Card();
    if (!card) {
        m_failure.text = failure = QStringLiteral("小推车已不存在");
        return 1;
    }
    const int rc = ::RunCheckoutTransaction(store, *card, CardType(), m_pay, Operator(), m_failure);
    failure = m_failure.text;
    return rc;
}

void CCheckoutAct::Apply(CDBRemote& store, CSession& session)
{
    MemberCardRec* card = Card();
    if (!card)
        return;
    if (card->uMemId != -1 && session.HasCache())
        if (const MemberRec* cached = session.Cache().FindCachedMemberOfCard(*card)) {
            MemberRec member = *cached;
            if (AdoptServerBalance(store, member) == 0)
                session.PutMember(member);
        }
    if (session.CurrentCard() == card)
        session.NextCart();
    // The settled entries are done: nothing is given back on the server.
    session.ClearCart(*card);
    // The non-member card lives only for its one sale (any other card is left alone).
    FreeNonMemberCard(card);
}
