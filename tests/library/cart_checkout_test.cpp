// The checkout's fees and its one transaction against the real server.
#include "cart_fixture.h"

#include "data/records/records_money.h"
#include "library/desk/checkout.h"
#include "data/statement_count.h"
#include "support/commit_faults.h"
#include "support/forced_deadlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <iostream>
#include <set>
#include <thread>

namespace {

using namespace carttest;

QDateTime At(const char* text) { return QDateTime::fromString(QString::fromUtf8(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

TEST(CartFees, ReturnFeeCountsWholeDaysAndTheDueTimeIsElevenAtNight)
{
    CardTypeRec type;
    type.mt_dFeiYong = 0.5f;
    type.mt_dChaoQiJs = 1.0f;
    BorrowRec loan;
    loan.bkbor_strBrowDate = QStringLiteral("2024-03-01 10:00:00");
    loan.bkbor_strYHuanDate = QStringLiteral("2024-03-10");
    struct Case {
        const char* now;
        int rentCents, overdueCents;
    };
    const Case cases[] = {
        {"2024-03-01 09:00:00", 0, 0},      // before the borrow time
        {"2024-03-02 09:59:59", 0, 0},
        {"2024-03-02 10:00:00", 50, 0},
        {"2024-03-10 23:00:00", 450, 0},    // the due time itself
        {"2024-03-11 22:59:59", 500, 0},    // up to 23:00 of the day after: no overdue day
        {"2024-03-11 23:00:00", 500, 100},  // from then on one
        {"2024-03-13 23:00:00", 600, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(ToCents(OverdueFee(loan, &type, At(c.now))), c.overdueCents);
        EXPECT_EQ(ToCents(ReturnFee(loan, &type, At(c.now))), c.rentCents + c.overdueCents);
    }
    // Borrowed 3 days and 5 hours ago, due time passed 1 day and 2 hours ago.
    const QDateTime now = At("2024-03-14 10:00:00");
    loan.bkbor_strBrowDate = now.addSecs(-(3 * 86400 + 5 * 3600)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    loan.bkbor_strYHuanDate = QStringLiteral("2024-03-12"); // 23:00 of the 12th is 35 hours ago
    EXPECT_EQ(ToCents(ReturnFee(loan, &type, now)), 150 + 100);
    EXPECT_EQ(ToCents(ReturnFee(loan, nullptr, now)), 0); // no card type: no fee
}

// A fee is the rate's cents times the whole days: a product in floats is off by a cent where it
// passes what a float holds to the cent.
TEST(CartFees, AFeeIsTheRateInCentsTimesTheDays)
{
    const struct {
        float rate;
        int days;
        qint64 feeCents;
    } cases[] = {{33.33f, 3000, 9999000}, {0.07f, 1000, 7000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        CardTypeRec type;
        type.mt_dFeiYong = c.rate;
        BorrowRec loan;
        loan.bkbor_strBrowDate = QStringLiteral("2016-01-01 10:00:00");
        loan.bkbor_strYHuanDate = QStringLiteral("2099-01-01");
        const QDateTime now = At("2016-01-01 10:00:00").addDays(c.days);
        EXPECT_EQ(ToCents(ReturnFee(loan, &type, now)), c.feeCents);
    }
}

TEST(CartFees, TotalRowsAndTheRenewalOfAnOverdueLoan)
{
    CardTypeRec type;
    type.mt_dChaoQiJs = 1.0f;
    type.mt_dFeiYong = 0.5f;
    MemberCardRec card;
    BorrowRec returned;
    returned.bkbor_strBrowDate = QStringLiteral("2024-03-05 10:00:00"); // 9 days: 4.50
    returned.bkbor_strYHuanDate = QStringLiteral("2024-04-05");
    returned.bkbor_strBkName = QStringLiteral("围城");
    returned.bkbor_uBkId = 12;
    card.cartItems.push_back(CartItem::MakeReturn(returned));
    LibBookRec bought;
    bought.bk_strName = QStringLiteral("边城");
    bought.lbk_strTiaoma = QStringLiteral("B1");
    bought.fSalePrice = 20;
    card.cartItems.push_back(CartItem::MakeBuy(bought));
    bought.fSalePrice = 0; // no agreed price: the list price
    bought.bk_dPrice = 15.5f;
    card.cartItems.push_back(CartItem::MakeBuy(bought));
    card.cartItems.push_back(CartItem::MakeBorrow(bought));
    PrepareCartAmounts(card, &type, kNow);
    EXPECT_EQ(CartTotalCents(card), 450 + 2000 + 1550);

    const CartRowTexts ret = CartRow(*card.cartItems[0], &type);
    EXPECT_EQ(ret.number, "00000012");
    EXPECT_EQ(ret.action, "还书");
    EXPECT_EQ(ret.amount, "4.50");
    EXPECT_EQ(CartRow(*card.cartItems[2], &type).amount, "15.50");
    EXPECT_EQ(CartRow(*card.cartItems[3], &type).action, "借书");
    EXPECT_EQ(CartRow(*card.cartItems[3], &type).amount, "0.00") << "every amount as money: \"%.2f\"";
    type.mt_uShouFeiMode = kInLibraryReadingMode;
    EXPECT_EQ(CartRow(*card.cartItems[3], &type).action, "登记");

    // A renewal would move the due date on and forgive the days past it: refused while it owes.
    EXPECT_TRUE(OverdueRenewalRefusal(card, &type, kNow).isEmpty());
    BorrowRec renewed = returned;
    renewed.bkbor_strYHuanDate = QStringLiteral("2024-03-13"); // 23:00 yesterday: 11 hours, nothing owed yet
    card.cartItems.push_back(CartItem::MakeRenew(renewed));
    EXPECT_TRUE(OverdueRenewalRefusal(card, &type, kNow).isEmpty());
    renewed.bkbor_strYHuanDate = QStringLiteral("2024-03-12");
    card.cartItems.push_back(CartItem::MakeRenew(renewed));
    EXPECT_EQ(OverdueRenewalRefusal(card, &type, kNow), "《围城》已超期，续借前请先还书并交纳超期费用");
}

// Renewed from its old due date, an overdue loan would come back due in the past: refused
// whatever the overdue rate, also without a card type; the refusal speaks of a fee only where
// the type charges for overdue days.
TEST(CartFees, AnOverdueLoanIsNotRenewedWhateverTheOverdueRate)
{
    const QDateTime renewedOn = At("2024-06-01 10:00:00");
    const struct {
        const char* due;
        bool refused;
    } loans[] = {{"2024-05-20", true}, {"2024-05-30", true}, {"2024-05-31", false}, {"2024-06-10", false}};
    for (const float rate : {0.0f, 1.0f}) {
        CardTypeRec type;
        type.mt_dChaoQiJs = rate;
        for (const CardTypeRec* t : {static_cast<const CardTypeRec*>(&type), static_cast<const CardTypeRec*>(nullptr)}) {
            for (const auto& l : loans) {
                SCOPED_TRACE(testing::Message() << "rate " << rate << (t ? "" : " no type") << " due " << l.due);
                MemberCardRec card;
                BorrowRec loan;
                loan.bkbor_strBkName = QStringLiteral("围城");
                loan.bkbor_strBrowDate = QStringLiteral("2024-04-20 09:00:00");
                loan.bkbor_strYHuanDate = QString::fromUtf8(l.due);
                card.cartItems.push_back(CartItem::MakeRenew(loan));
                const QString refusal = t && rate > 0 ? QStringLiteral("《围城》已超期，续借前请先还书并交纳超期费用")
                                                      : QStringLiteral("《围城》已超期，续借前请先还书");
                EXPECT_EQ(OverdueRenewalRefusal(card, t, renewedOn), l.refused ? refusal : QString());
            }
        }
    }
}

class CartCheckout : public CartStoreTest {
protected:
    // Cash for the whole amount due, as the payment dialog would hand it over.
    PaymentRec CashFor(MemberRec& payer)
    {
        PaymentRec pay;
        pay.pMember = &payer;
        PrepareCartAmounts(Card(), &Type(), kNow);
        pay.fTotal = Money::FromCents(CartTotalCents(Card()));
        pay.fXianJin = pay.fTotal;
        return pay;
    }
};

TEST_F(CartCheckout, AMixedCartWritesExactlyItsRowsAndOneCashFlowRow)
{
    AddCopy(1, 1); // held for the member by the borrowing desk
    AddCopy(2);
    const BorrowRec returned = AddLoan(4, 3, "2024-03-10 09:00:00", "2024-03-12"); // 2.00 rent + 1.00 overdue
    const BorrowRec renewed = AddLoan(5, 4, "2024-03-10 09:00:00", "2024-04-01");
    AddCopy(5);
    Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(1, 1)));
    Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(2)));
    Card().cartItems.push_back(CartItem::MakeReturn(returned));
    Card().cartItems.push_back(CartItem::MakeRenew(renewed));
    LibBookRec bought = CopyRec(5);
    bought.fSalePrice = 18;
    Card().cartItems.push_back(CartItem::MakeBuy(bought));

    MemberRec payer = Member();
    PaymentRec pay = CashFor(payer);
    EXPECT_EQ(ToCents(pay.fTotal), 300 + 1800);
    CheckoutFailure failure;
    ASSERT_EQ(RunCheckoutTransaction(*store, Card(), &Type(), pay, g_curUser, failure), 0) << failure.text.toStdString();

    EXPECT_EQ(Count("bkbrow"), "4");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', bkbor_uBkId, bkbor_uBkStau, bkbor_uMemId, bkbor_uMemLibId,"
                     " bkbor_uCompId, bkbor_uBrowOper, bkbor_strBkTiaoMa) ORDER BY bkbor_uBkId) FROM bkbrow"
                     " WHERE bkbor_uLsh NOT IN (4, 5)"),
              "1:3:7:1:1:3:T1,2:3:7:1:1:3:T2");
    EXPECT_EQ(Loan(4, "bkbor_uBkStau, bkbor_uRetunOper, bkbor_strRetDate IS NOT NULL"), "0|3|1");
    EXPECT_EQ(Loan(5, "bkbor_uBkStau, bkbor_strYHuanDate, bkbor_uRenewTime, bkbor_strRenewOper"), "3|2024-05-01|1|王老师");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(lbk_uId, ':', lbk_uBkStatu, ':', lbk_uBrowTimes) ORDER BY lbk_uId)"
                     " FROM libBook"),
              "1:3:1,2:3:1,3:0:0,4:3:0,5:5:0");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', COUNT(*), MAX(bs_uBkId), MAX(bs_dSPrice), MAX(bs_uMemId), MAX(bs_strMemCId),"
                     " MAX(bs_uSaleOper), MAX(bs_strBkName)) FROM bkSale"),
              "1|5|18.00|7|C001|3|书5");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', COUNT(*), MAX(ls_fXianJin), MAX(ls_uMemId), MAX(ls_uLibId), MAX(ls_strMemo))"
                     " FROM liushui"),
              "1|21.00|7|1|借书 借书 还书 续借 买书 ");
    EXPECT_EQ(pay.uLiuShuiId, std::stoi(Scalar("SELECT ls_uId FROM liushui")));
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', mem_uReadBkCount, mem_dYuE) FROM member"), "2|100.00");
    EXPECT_EQ(Count("qiankuan"), "0");
    EXPECT_EQ(Card().cartItems.size(), 5u); // the window empties the cart, not the transaction
}

// A checkout whose commit meets a killed connection or a cut line lends, sells and books its
// payment once, and the desk is told it succeeded.
TEST_F(CartCheckout, ACheckoutWhoseCommitIsLostOrCutIsDoneOnceAndToldDone)
{
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    auto desk = OpenRemoteStore();
    ASSERT_TRUE(desk);
    // One round each: the member's card lends a few books at most.
    testsupport::RunUnderEachCommitFault(
        *proxy, 1,
        [&](int n) {
            AddCopy(10 + 2 * n);
            AddCopy(11 + 2 * n);
            Card().cartItems.clear();
            Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(10 + 2 * n)));
            LibBookRec bought = CopyRec(11 + 2 * n);
            bought.fSalePrice = 18;
            Card().cartItems.push_back(CartItem::MakeBuy(bought));
        },
        [&](int n) {
            MemberRec payer = Member();
            PaymentRec pay = CashFor(payer);
            CheckoutFailure failure;
            EXPECT_EQ(RunCheckoutTransaction(*desk, Card(), &Type(), pay, g_curUser, failure), 0)
                << failure.text.toStdString();
            EXPECT_EQ(Scalar(StrFormat("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uBkId=%d", 10 + 2 * n)), "1");
            EXPECT_EQ(Scalar(StrFormat("SELECT COUNT(*) FROM bkSale WHERE bs_uBkId=%d", 11 + 2 * n)), "1");
            EXPECT_EQ(Count("liushui"), std::to_string(n + 1));
        });
    EXPECT_EQ(Scalar("SELECT mem_uReadBkCount FROM member"), "4");
    EXPECT_EQ(proxy->Cuts(), 4);
}

// A checkout under a real deadlock forced before each of its statements in turn: told done and
// whole (the return, the sale, the copies, one journal row), or told failed and nothing.
TEST_F(CartCheckout, ACheckoutUnderADeadlockBeforeAnyStatementIsToldDoneAndWholeOrFailedAndNothing)
{
    testsupport::ForcedDeadlock deadlock(db->Settings());
    int flowsBefore = 0;
    auto flows = [&] { return std::stoi(Count("liushui")); };
    testsupport::UnderDeadlockBeforeEachStatement(
        deadlock,
        [&](int n) {
            const BorrowRec loan = AddLoan(60 + n, 200 + 2 * n, "2024-03-10 09:00:00", "2024-03-12");
            AddCopy(201 + 2 * n);
            Card().cartItems.clear();
            Card().cartItems.push_back(CartItem::MakeReturn(loan));
            LibBookRec bought = CopyRec(201 + 2 * n);
            bought.fSalePrice = 18;
            Card().cartItems.push_back(CartItem::MakeBuy(bought));
            flowsBefore = flows();
        },
        [&](int) {
            MemberRec payer = Member();
            PaymentRec pay = CashFor(payer);
            CheckoutFailure failure;
            return RunCheckoutTransaction(*store, Card(), &Type(), pay, g_curUser, failure);
        },
        [&](int n) {
            return Copy(200 + 2 * n, "lbk_uBkStatu") + "|" + Loan(60 + n, "bkbor_uBkStau, bkbor_strRetDate IS NULL") +
                   "|" + Copy(201 + 2 * n, "lbk_uBkStatu") + "|" +
                   Scalar(StrFormat("SELECT COUNT(*) FROM bkSale WHERE bs_uBkId=%d", 201 + 2 * n)) + "|" +
                   std::to_string(flows() - flowsBefore) + "|" + Scalar("SELECT mem_dYuE FROM member");
        });
}

TEST_F(CartCheckout, AnEntryWhoseCopyWasTakenLeavesNothingAndNamesTheCopy)
{
    AddCopy(1, 1);
    AddCopy(2, 3); // lent at another desk since it went into the cart
    const BorrowRec returned = AddLoan(4, 3, "2024-03-10 09:00:00", "2024-03-30");
    Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(1, 1)));
    Card().cartItems.push_back(CartItem::MakeReturn(returned));
    Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(2)));
    MemberRec payer = Member();
    PaymentRec pay = CashFor(payer);
    pay.fYuE = pay.fTotal; // from the balance: the record must not be lowered either
    pay.fXianJin = Money::FromYuan(0);
    CheckoutFailure failure;
    EXPECT_NE(RunCheckoutTransaction(*store, Card(), &Type(), pay, g_curUser, failure), 0);
    EXPECT_EQ(failure.position, 3);
    EXPECT_EQ(failure.text.toStdString(), "执行第3条，添加借书记录时失败，失败原因：\r\n《书2》(T2) 图书状态错误");
    EXPECT_EQ(Count("bkbrow"), "1");
    EXPECT_EQ(Loan(4, "bkbor_uBkStau"), "3");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(lbk_uBkStatu ORDER BY lbk_uId) FROM libBook"), "1,3,3");
    EXPECT_EQ(Count("liushui"), "0");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', mem_uReadBkCount, mem_dYuE) FROM member"), "0|100.00");
    EXPECT_EQ(ToCents(payer.mem_dYuE), 10000);
    EXPECT_EQ(Card().cartItems.size(), 3u);

    // A renewal of a loan returned meanwhile elsewhere fails the same way.
    Card().cartItems.clear();
    const BorrowRec closed = AddLoan(6, 8, "2024-03-10 09:00:00", "2024-03-30", kBorrowReturned);
    Card().cartItems.push_back(CartItem::MakeRenew(closed));
    pay = CashFor(payer);
    EXPECT_NE(RunCheckoutTransaction(*store, Card(), &Type(), pay, g_curUser, failure), 0);
    EXPECT_EQ(failure.position, 1);
    EXPECT_EQ(Loan(6, "bkbor_uRenewTime, bkbor_strYHuanDate"), "0|2024-03-30");
}

TEST_F(CartCheckout, AnInLibraryReadingIsAReturnedRowOfTodayAndTheCopyIsNotLent)
{
    CardTypeRec reading = Type();
    reading.mt_uShouFeiMode = kInLibraryReadingMode;
    Session().PutCardType(reading);
    AddCopy(1, 1);
    Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(1, 1)));
    MemberRec payer = Member();
    PaymentRec pay = CashFor(payer);
    CheckoutFailure failure;
    ASSERT_EQ(RunCheckoutTransaction(*store, Card(), &Type(), pay, g_curUser, failure), 0) << failure.text.toStdString();
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', bkbor_uBkStau, DATE(bkbor_strBrowDate) = CURDATE(), bkbor_strYHuanDate = CURDATE(),"
                     " bkbor_strRetDate IS NOT NULL, bkbor_uCompId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkId) FROM bkbrow"),
              "0|1|1|1|1|1|7|1");
    EXPECT_EQ(Copy(1, "lbk_uBkStatu, lbk_uLockMemId, lbk_uBrowTimes"), "1|7|0");
    EXPECT_EQ(Scalar("SELECT mem_uReadBkCount FROM member"), "1");
    EXPECT_EQ(Count("liushui"), "0"); // nothing due, nothing journalled
}

// Two desks check out carts of two members holding the same copy at the same moment.
TEST_F(CartCheckout, TwoDesksLendingOneCopyExactlyOneWins)
{
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (8, 1, 1, '韩梅梅')"), 0);
    std::unique_ptr<CDBRemote> desks[2] = {Connect(), Connect()};
    ASSERT_TRUE(desks[0] && desks[1]);
    constexpr int kRounds = 40;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(Exec("DELETE FROM bkbrow"), 0);
        ASSERT_EQ(Exec("DELETE FROM libBook"), 0);
        AddCopy(1);
        MemberCardRec cards[2];
        MemberRec payers[2];
        for (int i = 0; i < 2; ++i) {
            cards[i].uLibId = kBranch;
            cards[i].uMemId = kMember + i;
            cards[i].cartItems.push_back(CartItem::MakeBorrow(CopyRec(1)));
            payers[i].mem_uId = kMember + i;
            payers[i].mem_uCompId = 1;
            payers[i].mem_uLibId = kBranch;
        }
        int rc[2] = {-1, -1};
        std::barrier start(2);
        auto run = [&](int i) {
            PaymentRec pay;
            pay.pMember = &payers[i];
            CheckoutFailure failure;
            start.arrive_and_wait();
            rc[i] = RunCheckoutTransaction(*desks[i], cards[i], &Type(), pay, g_curUser, failure);
        };
        std::thread other(run, 1);
        run(0);
        other.join();
        const bool oneWon = (rc[0] == 0) != (rc[1] == 0);
        const std::string loans = Scalar("SELECT CONCAT(COUNT(*), ':', IFNULL(MAX(bkbor_uBkStau), 0)) FROM bkbrow");
        if (!oneWon || loans != "1:3" || Copy(1, "lbk_uBkStatu, lbk_uBrowTimes") != "3|1")
            ++wrong;
    }
    std::cout << "[race] checkout of one copy: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// A cart of two borrows and a purchase: its three copies leave the shelf in one statement: the
// sale's number, begin, copies, loans, the member's counter, the cash flow, the sale, the token
// and the commit.
TEST_F(CartCheckout, AMixedCartSendsOneStatementForItsCopies)
{
    for (int round = 0; round < 2; ++round) {
        const int first = 10 * round + 1;
        for (int id = first; id < first + 3; ++id)
            AddCopy(id);
        Card().cartItems.clear();
        Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(first)));
        Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(first + 1)));
        Card().cartItems.push_back(CartItem::MakeBuy(CopyRec(first + 2)));
        MemberRec payer = Member();
        PaymentRec pay = CashFor(payer);
        CheckoutFailure failure;
        int rc = -1;
        const int sent = StatementsSent(*store, [&] {
            rc = RunCheckoutTransaction(*store, Card(), &Type(), pay, g_curUser, failure);
        });
        ASSERT_EQ(rc, 0) << failure.text.toStdString();
        EXPECT_EQ(sent, 9);
        EXPECT_EQ(Scalar(StrFormat("SELECT GROUP_CONCAT(CONCAT(lbk_uId, ':', lbk_uBkStatu, ':', lbk_uBrowTimes)"
                                   " ORDER BY lbk_uId) FROM libBook WHERE lbk_uId BETWEEN %d AND %d",
                                   first, first + 2)),
                  StrFormat("%d:3:1,%d:3:1,%d:5:0", first, first + 1, first + 2));
    }
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', COUNT(*), COUNT(DISTINCT bs_uId)) FROM bkSale"), "2|2");
}

// Two desks of one branch check out carts of a borrow and a purchase at the same moment, both
// buying one copy besides their own loan: one sells it, the other's cart leaves nothing, every
// sale has a number of its own and each desk's numbers rise. Once more with the second desk's
// whole checkout inside the first's, after the first took its number and before its
// transaction: neither waits for the other.
TEST_F(CartCheckout, TwoDesksSellingInOneBranchSellACopyOnceUnderNumbersOfTheirOwn)
{
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (8, 1, 1, '韩梅梅')"), 0);
    std::unique_ptr<CDBRemote> desks[2] = {Connect(), Connect()};
    ASSERT_TRUE(desks[0] && desks[1]);
    struct Desk {
        MemberCardRec card;
        MemberRec payer;
        std::vector<int> numbers;
    } desk[2];
    for (int i = 0; i < 2; ++i) {
        desk[i].card.uLibId = kBranch;
        desk[i].card.uCompId = 1;
        desk[i].card.uMemId = kMember + i;
        desk[i].card.strMemCId = QString::asprintf("C%03d", i + 1);
        desk[i].payer.mem_uId = kMember + i;
        desk[i].payer.mem_uCompId = 1;
        desk[i].payer.mem_uLibId = kBranch;
    }
    // Desk i buys a copy for 18.00, besides borrowing another (0: none).
    auto checkout = [&](int i, int boughtCopy, int borrowedCopy) {
        Desk& d = desk[i];
        d.card.cartItems.clear();
        if (borrowedCopy != 0)
            d.card.cartItems.push_back(CartItem::MakeBorrow(CopyRec(borrowedCopy)));
        LibBookRec bought = CopyRec(boughtCopy);
        bought.fSalePrice = 18;
        d.card.cartItems.push_back(CartItem::MakeBuy(bought));
        MemberRec payer = d.payer;
        PaymentRec pay;
        pay.pMember = &payer;
        pay.fTotal = pay.fXianJin = Money::FromYuan(18);
        CheckoutFailure failure;
        return RunCheckoutTransaction(*desks[i], d.card, &Type(), pay, g_curUser, failure) == 0;
    };
    auto numberOf = [&](int copy) {
        return std::stoi(Scalar(StrFormat("SELECT bs_uId FROM bkSale WHERE bs_uLibId=%d AND bs_uBkId=%d", kBranch, copy)));
    };
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round <= kRounds; ++round) {
        for (int id = 3 * round + 1; id <= 3 * round + 3; ++id)
            AddCopy(id);
        bool won[2] = {false, false};
        if (round < kRounds) {
            // Copy 3r+1 is sold to one desk, 3r+2 and 3r+3 are the desks' own loans.
            std::barrier start(2);
            std::thread other([&] {
                start.arrive_and_wait();
                won[1] = checkout(1, 3 * round + 1, 3 * round + 3);
            });
            start.arrive_and_wait();
            won[0] = checkout(0, 3 * round + 1, 3 * round + 2);
            other.join();
        } else {
            // The second desk's checkout, its copy another than the first's, once the first
            // has its number and before the first's transaction begins.
            bool inside = false;
            desks[0]->SetStatementHook([&](const std::string& sql, CDBRemote::StatementPoint point) {
                if (inside || point != CDBRemote::StatementPoint::Before || sql.rfind("begin", 0) != 0)
                    return;
                inside = true;
                AddCopy(3 * round + 4);
                std::thread other([&] { won[1] = checkout(1, 3 * round + 4, 0); });
                other.join();
            });
            won[0] = checkout(0, 3 * round + 1, 3 * round + 2);
            desks[0]->SetStatementHook({});
            EXPECT_TRUE(inside);
            ASSERT_TRUE(won[0] && won[1]);
            desk[0].numbers.push_back(numberOf(3 * round + 1));
            desk[1].numbers.push_back(numberOf(3 * round + 4));
            continue;
        }
        // The winner's loan and sale stand, the other's cart left nothing.
        const int winner = won[0] ? 0 : 1;
        if (won[winner])
            desk[winner].numbers.push_back(numberOf(3 * round + 1));
        const std::string sold = Scalar(StrFormat("SELECT CONCAT(COUNT(*), ':', IFNULL(MAX(bs_uMemId), 0)) FROM bkSale"
                                                  " WHERE bs_uBkId=%d",
                                                  3 * round + 1));
        const std::string copies = Scalar(StrFormat("SELECT GROUP_CONCAT(lbk_uBkStatu ORDER BY lbk_uId) FROM libBook"
                                                    " WHERE lbk_uId BETWEEN %d AND %d",
                                                    3 * round + 1, 3 * round + 3));
        const std::string expectedCopies = winner == 0 ? "5,3,0" : "5,0,3";
        if (won[0] == won[1] || sold != StrFormat("1:%d", kMember + winner) || copies != expectedCopies)
            ++wrong;
    }
    std::cout << "[race] two desks selling one copy: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', COUNT(*), COUNT(DISTINCT bs_uId)) FROM bkSale"),
              StrFormat("%d|%d", kRounds + 2, kRounds + 2));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui"), std::to_string(kRounds + 2));
    for (const Desk& d : desk)
        EXPECT_TRUE(std::is_sorted(d.numbers.begin(), d.numbers.end()));
}

} // namespace
