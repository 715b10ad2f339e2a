// Cash flow, deposits, vouchers, arrears and payment posting against the real server.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/records/records_teacher.h"
#include "data/store/remote_school.h"
#include "data/remote_txn.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "statement_count.h"
#include "test_server.h"
#include "wait.h"
#include "shell/session.h"

#include <gtest/gtest.h>

#include <functional>

#include <barrier>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Checks against a live database how payments, vouchers, deposits, recharges and cash-flow rows
// are stored, and without one how amounts are split, rounded and parsed. The fixture clears the
// money tables and puts the same member in the database and in memory, so a test can compare both
// after a call. PostPayment works inside a transaction its caller has begun: the caller commits on
// success, while a refused or failing step ends the transaction itself. The results are read back
// through Scalar, which does not see the store's uncommitted work. The PaymentSplit tests at the
// end use plain TEST and need no fixture.
class MoneyStore : public testsupport::RemoteStoreTest {
protected:
    // Each test starts with member 7 holding 100.00 both in the row and in the record, and with no
    // journal, arrears, deposit or voucher rows. Changing one of the two balances here without the
    // other breaks the tests that compare them.
    void SetUp() override
    {
        // The base setup has to run first, because the statements below already use the store.
        RemoteStoreTest::SetUp();
        for (const char* table : {"liushui", "qiankuan", "yajin", "coupons", "member"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
        ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                       " mem_strJianPin, mem_dYuE) VALUES (7, 1, 1, 'HY00000007', '王梓涵', 'WZH', 100.00)"),
                  0);
        // Assigned afresh and then filled with the values of the row just inserted. PostPayment
        // writes the new balance into this record, so it has to start equal to the row.
        member = MemberRec();
        member.mem_uId = 7;
        member.mem_uCompId = 1;
        member.mem_uLibId = 1;
        member.mem_strCardId = "HY00000007";
        member.mem_strName = "王梓涵";
        member.mem_strJianPin = "WZH";
        member.mem_dYuE = 100.0f;
        // The card's id 4 and its uAddOper 9 reappear in an arrears row as uYwId and uTeacher, so
        // they differ from the member's id 7 and the operator's id 5.
        card = MemberCardRec();
        card.uId = 4;
        card.uLibId = 1;
        card.uAddOper = 9;
        // Teacher 5 is the user that most tests pass on as Session().User(), and so the operator
        // expected in their journal rows.
        testsupport::LogIn({.user = [](TeacherRec& u) { u.uTeacherId = 5; u.strName = "林晓燕"; }});
    }

    // A voucher of company 1; returns its id.
    int Voucher(const QString& code, int value)
    {
        // AddCoupon assigns co_uId in the record it is given, and that is the id returned. The
        // check is an EXPECT because ASSERT macros need a function that returns void; on failure
        // the caller still gets a value.
        CouponRec c;
        c.co_uCompId = 1;
        c.co_strSN = code;
        c.co_uValue = value;
        EXPECT_EQ(CMoneyStore(*store).AddCoupon(c), 0) << store->GetLastErrorText().toStdString();
        return c.co_uId;
    }

    // The payment points at the fixture's own member and card and does not copy them, so a balance
    // changed by PostPayment can be read from `member` afterwards. The amounts are left for each
    // test to set.
    PaymentRec CardPayment()
    {
        PaymentRec p;
        p.pMember = &member;
        p.pCard = &card;
        p.strMemo = "办理书卡";
        return p;
    }

    // The text is pasted in after FROM, so a caller may append a WHERE clause to the table name.
    // The query runs outside the store's open transaction: a row posted but not yet committed
    // counts as 0.
    std::string Count(const char* table) { return Scalar(std::string("SELECT COUNT(*) FROM ") + table); }

    // Shared by the payments of a test through pMember, so balance changes add up from one payment
    // to the next unless the test resets the record.
    MemberRec member;
    MemberCardRec card;
};

// Each desk's rows name the operator it hands over, whoever the process's logged-in user is:
// a payment and its reversal, one desk after the other and two desks at the same time.
TEST_F(MoneyStore, CashFlowRowsNameTheOperatorTheyAreGivenNotTheLoggedInUser)
{
    // Ids 12 and 13 differ from the logged-in user's 5, so a row that took its operator from the
    // session would show.
    TeacherRec a, b;
    a.uTeacherId = 12;
    a.strName = "周晓明";
    b.uTeacherId = 13;
    b.strName = "陈雨桐";
    // Spelled like the rows below, id then name, here "5|林晓燕", so the last check can search the
    // journal for it.
    const std::string loggedIn = StrFormat("%d|%s", Session().User().uTeacherId, WideToUtf8(Session().User().strName).c_str());
    auto operOf = [&](int flowId) {
        return Scalar(StrFormat("SELECT CONCAT(ls_uOperId, '|', ls_strOperName) FROM liushui WHERE ls_uId=%d", flowId));
    };
    // Posts one yuan from the balance in a transaction of its own and returns the journal id that
    // PostPayment leaves in the payment. The operator is an argument and differs from the
    // session's user.
    auto pay = [&](CDBRemote& s, MemberRec& m, const TeacherRec& oper) {
        PaymentRec p;
        p.pMember = &m;
        p.fYuE = Money::FromYuan(1);
        p.fTotal = Money::FromYuan(1);
        EXPECT_EQ(RunTransaction(s, [&] { return PostPayment(s, p, oper); }), 0) << s.GetLastErrorText().toStdString();
        return p.uLiuShuiId;
    };

    const int paid = pay(*store, member, a);
    EXPECT_EQ(operOf(paid), "12|周晓明");
    QString error;
    // The reversal is booked by b although a took the payment, so the new row must carry 13 and
    // not copy the 12 of the row it reverses.
    ASSERT_EQ(RunTransaction(*store, [&] { return ReverseCashFlowEntry(*store, paid, 7, "撤销报班 ", b, error); }), 0)
        << error.toStdString();
    // The journal was empty at the start, so the one row with another id is the reversal. Its
    // balance part is the payment's with the sign turned: 1.00 becomes -1.00.
    EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(ls_uOperId, '|', ls_strOperName, '|', ls_fYuE) FROM liushui"
                               " WHERE ls_uId<>%d", paid)),
              "13|陈雨桐|-1.00");
    EXPECT_EQ(Count("liushui"), "2");

    // Repeated because an operator mixed up between threads would show only under some timings.
    // The balance covers it: 20 rounds of two payments take 40 yuan from about 100.
    constexpr int kRounds = 20;
    auto other = Connect();
    for (int round = 0; round < kRounds; ++round) {
        // Holds both threads until each has made its copy of the member, so that the two payments
        // overlap as far as possible.
        std::barrier start(2);
        int ids[2] = {0, 0};
        auto desk = [&](CDBRemote& s, const TeacherRec& oper, int& id) {
            // Each desk works on its own copy, because PostPayment writes the balance into the
            // record and two threads writing the shared one would be a data race.
            MemberRec m = member;
            start.arrive_and_wait();
            id = pay(s, m, oper);
        };
        // std::thread copies its arguments, so the connection, the operator and the result slot
        // are passed by reference wrappers. Each thread writes its own element of ids, and both
        // are read only after the joins.
        std::thread first(desk, std::ref(*store), std::cref(a), std::ref(ids[0]));
        std::thread second(desk, std::ref(*other), std::cref(b), std::ref(ids[1]));
        first.join();
        second.join();
        ASSERT_EQ(operOf(ids[0]), "12|周晓明") << "round " << round;
        ASSERT_EQ(operOf(ids[1]), "13|陈雨桐") << "round " << round;
    }
    // Uses Count with a WHERE clause: no row of the whole test may carry the session's user.
    EXPECT_EQ(Count(("liushui WHERE CONCAT(ls_uOperId, '|', ls_strOperName)='" + loggedIn + "'").c_str()), "0");
}

TEST_F(MoneyStore, CardPaymentIsBookedInsideTheCallersTransactionAndNeverCommitted)
{
    const int voucher = Voucher("DJQ-1", 20);
    PaymentRec p = CardPayment();
    // The parts add up to the total: 30.00 balance + 50.00 cash + 20.00 fWx + 30.50 owed + 20.00
    // voucher = 150.50.
    p.fTotal = Money::FromCents(15050);
    p.fYuE = Money::FromYuan(30);
    p.fXianJin = Money::FromYuan(50);
    p.fWx = Money::FromYuan(20);
    p.fQianKuan = Money::FromCents(3050);
    p.uCouponId = voucher;
    p.uCouponValue = 20;
    p.strCouponSN = "DJQ-1";

    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0) << store->GetLastErrorText().toStdString();
    // A successful PostPayment leaves the transaction open; ending it is the caller's job.
    EXPECT_TRUE(store->InTransaction());
    // The record in memory already shows 100 - 30 = 70 before the commit, while the row read from
    // outside still shows 100.00 below.
    EXPECT_FLOAT_EQ(member.mem_dYuE, 70.0f);
    EXPECT_NE(p.uLiuShuiId, 0);
    // Nothing is visible to another workstation until the desk commits.
    EXPECT_EQ(Count("liushui"), "0");
    EXPECT_EQ(Count("qiankuan"), "0");
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "100.00");
    ASSERT_EQ(store->Commit(), 0);

    // Spending a voucher writes the member's id and name and an edit date into its row; the value
    // and the code stay as they were.
    EXPECT_EQ(Scalar("SELECT CONCAT(co_uCostMemID, '|', co_strCostMemName, '|', co_uValue, '|', co_strSN,"
                     " '|', co_tmEditDate IS NOT NULL) FROM coupons WHERE co_uId=" + std::to_string(voucher)),
              "7|王梓涵|20|DJQ-1|1");
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "70.00");
    // Member fields come from the member record, the branch from the card and the operator from
    // the argument. The voucher's 20 yuan go into ls_fDaiJinQuan, apart from the 30.00 taken from
    // the balance.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_uCompId, ls_uLibId, ls_uMemId, ls_strMemCId, ls_strMemName,"
                     " ls_strMemJianPin, ls_uAction, ls_fXianJin, ls_fYuE, ls_fDaiJinQuan, ls_fZfb, ls_fWx, ls_fXyk,"
                     " ls_fJjk, ls_uOperId, ls_strOperName, ls_strMemo, ls_strDate IS NOT NULL) FROM liushui WHERE ls_uId=" +
                     std::to_string(p.uLiuShuiId)),
              "1|1|7|HY00000007|王梓涵|WZH|0|50.00|30.00|20.00|0.00|20.00|0.00|0.00|5|林晓燕|办理书卡|1");
    // A card debt is booked as uYwType 2 with the card's id 4 in uYwId. CONCAT_WS drops a NULL
    // together with its separator, so the empty places for the phone and the two dates show that
    // empty strings are stored there, not NULL.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', uCompId, uLibId, uMemId, strMemName, strMemPhone, fQianKuan, uYwType,"
                     " uYwId, strPreDate, strPayDate, uTeacher, uAllowTeacher, uPayTeacher, strRemark,"
                     " strQianDate IS NOT NULL) FROM qiankuan"),
              "1|1|7|王梓涵||30.50|2|4|||9|0|0|王梓涵 办理书卡欠费|1");
    // The arrears make-up finds and settles the row by its id.
    const std::string id = Scalar("SELECT id FROM qiankuan WHERE uYwId=4 AND uMemId=7");
    // The id is pasted into the next statement, so an empty one would leave a broken WHERE clause.
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(store->ExecuteUtf8("update qiankuan set strPayDate=now(),uPayTeacher=5 where id=" + id + ";"), 0);
}

TEST_F(MoneyStore, TheCallersRollbackUndoesEveryStepOfThePayment)
{
    const int voucher = Voucher("DJQ-2", 20);
    PaymentRec p = CardPayment();
    // Balance, arrears and voucher are all set, so that the rollback has a change to undo in each
    // of the four tables. The parts do not add up to 100, and PostPayment still accepts them.
    p.fTotal = Money::FromYuan(100);
    p.fYuE = Money::FromYuan(40);
    p.fQianKuan = Money::FromYuan(10);
    p.uCouponId = voucher;
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(store->Rollback(), 0);
    EXPECT_EQ(Count("liushui"), "0");
    EXPECT_EQ(Count("qiankuan"), "0");
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "100.00");
    // A co_uCostMemID of 0 marks a voucher not yet spent. No WHERE is needed, as this test creates
    // just one.
    EXPECT_EQ(Scalar("SELECT co_uCostMemID FROM coupons"), "0");
}

TEST_F(MoneyStore, OnlyTheStepsWithAnAmountWrite)
{
    // The flags say which tables each combination must touch. The amounts are signed: a positive
    // balance is taken from the member, a negative one is given back.
    struct Case {
        float balance, total, owed;
        bool memberWritten, flowWritten, arrearsWritten;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, false},
        {0, 25, 0, false, true, false},
        {10, 0, 0, true, true, false}, // a balance that moves is always journalled
        {-10, -5, 0, true, true, false}, // money given back is booked too
        {0, 25, -3, false, true, false}, // nothing owing
        {0, 25, 0.01f, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.balance << " " << c.total << " " << c.owed);
        // Vouchers are cleared as well, because each round adds the code DJQ-3 again and a code
        // already in use is refused.
        for (const char* table : {"liushui", "qiankuan", "coupons"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        // The edit date is set to NULL so that a date afterwards proves the member row was
        // updated, even where the balance alone would not tell.
        ASSERT_EQ(Exec("UPDATE member SET mem_dYuE=100, mem_strEditDate=NULL WHERE mem_uId=7"), 0);
        // The record still holds the previous round's result and has to follow the row back to
        // 100.
        member.mem_dYuE = 100;
        const int voucher = Voucher("DJQ-3", 5);
        PaymentRec p = CardPayment();
        p.fYuE = Money::FromRecord(c.balance);
        p.fTotal = Money::FromRecord(c.total);
        p.fQianKuan = Money::FromRecord(c.owed);
        // A marker: when no journal row is written, the payment must keep this value and not get
        // an id or 0.
        p.uLiuShuiId = 77;
        ASSERT_EQ(store->Begin(), 0);
        ASSERT_EQ(PostPayment(*store, p, Session().User()), 0) << store->GetLastErrorText().toStdString();
        ASSERT_EQ(store->Commit(), 0);
        EXPECT_EQ(Scalar("SELECT mem_strEditDate IS NOT NULL FROM member WHERE mem_uId=7"), c.memberWritten ? "1" : "0");
        // With a balance part of 10 the record drops to 90; with -10 it rises to 110.
        EXPECT_FLOAT_EQ(member.mem_dYuE, 100 - c.balance);
        EXPECT_EQ(Count("liushui"), c.flowWritten ? "1" : "0");
        if (!c.flowWritten) {
            EXPECT_EQ(p.uLiuShuiId, 77);
        }
        // One cent owed is enough for an arrears row, while 0 and -3 write none.
        EXPECT_EQ(Count("qiankuan"), c.arrearsWritten ? "1" : "0");
        // No voucher chosen: the company's voucher stays unspent.
        EXPECT_EQ(Scalar("SELECT co_uCostMemID FROM coupons WHERE co_uId=" + std::to_string(voucher)), "0");
    }
}

TEST_F(MoneyStore, ClassPaymentOwesOnTheClassMembershipAndItsBranch)
{
    // The class membership is in branch 2 and the card in branch 1, so the stored branch shows
    // which of the two was used.
    ClassMemberRec cls;
    cls.uId = 12;
    cls.uLibId = 2;
    cls.uAddOper = 3;
    cls.strClsName = "绘本一班";
    // With a card as well, the class membership's branch takes the cash flow.
    PaymentRec both = CardPayment();
    both.pClassMember = &cls;
    both.fTotal = Money::FromYuan(100);
    PaymentRec p;
    p.pMember = &member;
    p.pClassMember = &cls;
    p.fTotal = Money::FromYuan(800);
    p.fXianJin = Money::FromYuan(600);
    p.fQianKuan = Money::FromYuan(200);
    ASSERT_EQ(store->Begin(), 0);
    // Two payments share one transaction, which works because PostPayment neither begins nor
    // commits one.
    ASSERT_EQ(PostPayment(*store, both, Session().User()), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(store->Commit(), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ls_uLibId) FROM liushui"), "2,2");
    // Here the debt has uYwType 1, the class membership's id 12 and its uAddOper 3, and the remark
    // is built from the class name. The first payment owes nothing, so there is just one row.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', uLibId, fQianKuan, uYwType, uYwId, uTeacher, strRemark) FROM qiankuan"),
              "2|200.00|1|12|3|报班 绘本一班 欠费");
}

TEST_F(MoneyStore, AFailingBalanceStatementRollsTheWholePaymentBack)
{
    const int voucher = Voucher("DJQ-4", 20);
    PaymentRec p = CardPayment();
    p.uCouponId = voucher;
    p.fTotal = Money::FromYuan(10);
    // A negative balance part is added to the balance, so this would raise it by 1,000,000,000,000
    // yuan.
    p.fYuE = Money::FromCents(-100000000000000); // a balance beyond the column's range: the update fails under strict mode
    ASSERT_EQ(store->Begin(), 0);
    EXPECT_NE(PostPayment(*store, p, Session().User()), 0);
    // On failure PostPayment has already rolled back, so the caller must not go on writing as if
    // its transaction were still open.
    EXPECT_FALSE(store->InTransaction());
    // The error text has to outlive that rollback, since the desk reads it only after the call
    // returns.
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    EXPECT_EQ(store->Rollback(), 0); // the desk's own rollback does no harm
    // The voucher chosen for this payment is unspent again, so a retry can still use it.
    EXPECT_EQ(Scalar("SELECT co_uCostMemID FROM coupons WHERE co_uId=" + std::to_string(voucher)), "0");
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "100.00");
    EXPECT_EQ(Count("liushui"), "0");
}

TEST_F(MoneyStore, AVoucherIsSpentOnceAndItsCodeIsTakenOnce)
{
    const int voucher = Voucher("DJQ-5", 20);
    PaymentRec p = CardPayment();
    p.uCouponId = voucher;
    p.fTotal = Money::FromYuan(20);
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0);
    ASSERT_EQ(store->Commit(), 0);
    // The same voucher chosen again (say on a second desk) is refused.
    PaymentRec again = CardPayment();
    again.uCouponId = voucher;
    again.fTotal = Money::FromYuan(20);
    ASSERT_EQ(store->Begin(), 0);
    // The voucher's row already names a member, so this payment must fail as a whole, even though
    // its total could be booked without the voucher.
    EXPECT_NE(PostPayment(*store, again, Session().User()), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    store->Rollback();
    // The one journal row is from the first payment; the refused one left none.
    EXPECT_EQ(Count("liushui"), "1");

    // A used code: the insert fails and leaves no half-written voucher behind.
    CouponRec twin;
    twin.co_uCompId = 1;
    twin.co_strSN = "DJQ-5";
    // 1062 is MySQL's duplicate-key error, handed back unchanged, so a caller can tell a used code
    // from other failures.
    EXPECT_EQ(CMoneyStore(*store).AddCoupon(twin), 1062);
    EXPECT_FALSE(store->InTransaction());
    EXPECT_EQ(Count("coupons"), "1");
    // Ids are a serial per company; vouchers without a code do not collide.
    CouponRec other;
    other.co_uCompId = 2;
    ASSERT_EQ(CMoneyStore(*store).AddCoupon(other), 0);
    // Company 1 already has a voucher, yet company 2 starts at 1. Both companies can therefore
    // hold the same co_uId, and the id alone does not identify a voucher.
    EXPECT_EQ(other.co_uId, 1);
    CouponRec next;
    next.co_uCompId = 2;
    ASSERT_EQ(CMoneyStore(*store).AddCoupon(next), 0);
    EXPECT_EQ(next.co_uId, 2);
    std::vector<std::unique_ptr<CouponRec>> list;
    // The ORDER BY makes list[0] the voucher with id 1.
    ASSERT_EQ(CMoneyStore(*store).ListCouponsBySql(list, "select * from coupons where co_uCompId=2 order by co_uId"), 0);
    ASSERT_EQ(list.size(), 2u);
    // Qt compares a null QString equal to an empty one, so this holds for either.
    EXPECT_EQ(list[0]->co_strSN, QString());
}

TEST_F(MoneyStore, CashFlowWindowIsExclusiveAndTheSearchMatchesNumberOrName)
{
    struct Entry {
        const char* date;
        const char* number;
        const char* name;
    };
    // The first and last entries lie exactly on the two ends of the window queried below, and the
    // other two lie inside it.
    for (const Entry& e : {Entry{"2026-03-01 00:00:00", "HY00000001", "王梓涵"},
                           Entry{"2026-03-05 10:00:00", "HY00000002", "李子轩"},
                           Entry{"2026-03-06 10:00:00", "HY00000003", "张雨桐"},
                           Entry{"2026-03-10 00:00:00", "HY00000004", "刘浩然"}}) {
        CashFlowRec r;
        r.ls_uCompId = 1;
        r.ls_uLibId = 1;
        r.ls_strDate = e.date;
        r.ls_strMemCId = e.number;
        r.ls_strMemName = e.name;
        // 12.5 has an exact float value, so nothing is lost on the way to the column and back.
        r.ls_fXianJin = 12.5f;
        ASSERT_EQ(CMoneyStore(*store).AddCashFlowEntry(r), 0) << store->GetLastErrorText().toStdString();
    }
    CashFlowRec stamped; // no date: the server's time
    stamped.ls_uLibId = 1;
    ASSERT_EQ(CMoneyStore(*store).AddCashFlowEntry(stamped), 0);
    // Compared on the server, so the test machine's clock and time zone do not matter; up to a
    // minute's difference is allowed.
    EXPECT_EQ(Scalar("SELECT ABS(TIMESTAMPDIFF(SECOND, ls_strDate, NOW())) < 60 FROM liushui WHERE ls_uId=" +
                     std::to_string(stamped.ls_uId)),
              "1");

    struct Query {
        const char* search;
        const char* names;
    };
    // An empty search returns the whole window without its ends. "00003" matches part of a number
    // and "李" part of a name. "王" finds nothing because that entry sits on the lower end, and the
    // lone quote must be taken as text and not break the statement.
    for (const Query& q : {Query{"", "李子轩,张雨桐"}, Query{"00003", "张雨桐"}, Query{"李", "李子轩"},
                           Query{"王", ""}, Query{"'", ""}}) {
        std::vector<std::unique_ptr<CashFlowRec>> list;
        ASSERT_EQ(CMoneyStore(*store).QueryCashFlow(list, 1, "2026-03-01 00:00:00", "2026-03-10 00:00:00", q.search), 0) << q.search;
        QStringList names;
        for (const auto& r : list) {
            names << r->ls_strMemName;
            EXPECT_FLOAT_EQ(r->ls_fXianJin, 12.5f);
        }
        EXPECT_EQ(names.join(',').toStdString(), q.names) << q.search;
    }
    auto one = CMoneyStore(*store).GetCashFlowEntry(stamped.ls_uId);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->ls_uLibId, 1);
    // An id that does not exist gives an empty result, so callers have to test it before use.
    EXPECT_FALSE(CMoneyStore(*store).GetCashFlowEntry(stamped.ls_uId + 100));
}

TEST_F(MoneyStore, DepositsAreASerialPerBranchAndARefundOfNothingStillClosesThem)
{
    DepositRec d;
    d.yj_uLibId = 1;
    d.yj_uMemId = 7;
    d.yj_strMemName = "王梓涵";
    d.yj_uYaJin = 100;
    d.yj_uGetOperId = 5;
    ASSERT_EQ(CMoneyStore(*store).AddDeposit(d), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(d.yj_uId, 1);
    // The copy differs only in its branch, and it gets id 1 as well: a deposit is identified by
    // branch and id together.
    DepositRec other = d;
    other.yj_uLibId = 2;
    ASSERT_EQ(CMoneyStore(*store).AddDeposit(other), 0);
    EXPECT_EQ(other.yj_uId, 1);
    bool found = false;
    // Adds to the deposit the member already holds, 100 + 50 = 150, and sets found to tell that
    // there was one to raise.
    ASSERT_EQ(CMoneyStore(*store).IncreaseMemberDeposit(1, 1, 7, QString(), 50, found), 0);
    EXPECT_TRUE(found);
    auto held = CMoneyStore(*store).GetMemberDeposit(1, 7);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->yj_uYaJin, 150);
    EXPECT_EQ(held->yj_uStatu, 0);
    EXPECT_EQ(held->yj_strPayBkDate, QString());
    // The test sets no date, so the day the deposit was taken is filled in as the server's current
    // date.
    EXPECT_EQ(Scalar("SELECT yj_strGetDate=CURDATE() FROM yajin WHERE yj_uLibId=1 AND yj_uId=1"), "1");

    // Nothing is paid back, yet the refund must still set yj_uStatu from 0 to 1 and store the
    // operator, the memo and the pay-back date.
    held->yj_uPayBack = 0;
    held->yj_uPbkOperId = 6;
    held->yj_strMemo = "押金抵扣";
    ASSERT_EQ(CMoneyStore(*store).RefundDeposit(*held), 0);
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', yj_uStatu, yj_uPayBack, yj_uPbkOperId, yj_strMemo, yj_strPayBkDate IS NOT"
                     " NULL) FROM yajin WHERE yj_uLibId=1 AND yj_uId=1"),
              "1|0|6|押金抵扣|1");
    // The deposit with the same id in the other branch stays open, so a refund has to match the
    // branch too.
    EXPECT_EQ(Scalar("SELECT yj_uStatu FROM yajin WHERE yj_uLibId=2 AND yj_uId=1"), "0");
    // Member 8 holds no deposit in branch 1, so the result is empty.
    EXPECT_FALSE(CMoneyStore(*store).GetMemberDeposit(1, 8));
}

TEST_F(MoneyStore, TwoWorkstationsTakingDepositsAtOnceNeverShareAnId)
{
    // As with the cards: the second either waits and takes the next id, or fails on the key.
    for (const char* isolation : {"REPEATABLE READ", "READ COMMITTED"}) {
        // Emptying the table is enough for the ids to begin at 1 again, which both rounds expect.
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM yajin"), 0);
        auto other = Connect();
        ASSERT_TRUE(other);
        // Only the second connection changes its level, and it is a new connection in each round.
        ASSERT_EQ(other->ExecuteUtf8(std::string("SET SESSION TRANSACTION ISOLATION LEVEL ") + isolation), 0);
        // The first deposit stays uncommitted, so its locks are still held when the second one
        // arrives.
        ASSERT_EQ(store->Begin(), 0);
        DepositRec first;
        first.yj_uLibId = 1;
        first.yj_uMemId = 7;
        ASSERT_EQ(CMoneyStore(*store).AddDeposit(first), 0);

        DepositRec second = first;
        // Neither 0 nor 1062, so a result that was never set fails the checks below.
        int secondRc = -1;
        // Fetched before the thread starts, because the thread then has this connection in use.
        const unsigned long otherId = testsupport::ConnectionId(*other);
        std::thread racer([&] { secondRc = CMoneyStore(*other).AddDeposit(second); });
        // Waits until the server reports the second insert as blocked. Committing earlier could
        // let the two run one after the other, and the test would prove nothing.
        EXPECT_TRUE(testsupport::WaitUntilWaitingOnLock(otherId, "insert into serials")) << isolation;
        // The commit has to come before the join: the racer is waiting for locks this thread
        // holds.
        ASSERT_EQ(store->Commit(), 0);
        racer.join();

        EXPECT_EQ(first.yj_uId, 1);
        if (secondRc == 0) {
            // The record was copied from the first with id 1 in it, so a 2 shows that AddDeposit
            // replaced it.
            EXPECT_EQ(second.yj_uId, 2) << isolation;
            EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(yj_uId ORDER BY yj_uId) FROM yajin WHERE yj_uLibId=1"), "1,2");
        } else {
            EXPECT_EQ(secondRc, 1062) << isolation;
            // A failed AddDeposit must not leave its connection inside a transaction, and the
            // first deposit is then the only one stored.
            EXPECT_FALSE(other->InTransaction());
            EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(yj_uId ORDER BY yj_uId) FROM yajin WHERE yj_uLibId=1"), "1");
        }
    }
}

TEST_F(MoneyStore, RechargeWritesTheBalanceAndItsCashFlowTogether)
{
    // Another member with the same number in another branch is not touched.
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_dYuE)"
                   " VALUES (8, 1, 2, 'HY00000007', 5.00)"),
              0);
    member.mem_uEditOper = 5;
    // Company, branch, card number and name are left unset here; RechargeMember fills them from
    // the member, as the journal row below shows.
    CashFlowRec r;
    r.ls_uMemId = 7;
    r.ls_uAction = kCashFlowRecharge;
    r.ls_fXianJin = 50;
    r.ls_strMemo = "会员充值50.00  赠送10.00";
    // The amount added is given apart from the cash: 50 yuan are paid and 60 credited, so 100
    // becomes 160.
    ASSERT_EQ(CMoneyStore(*store).RechargeMember(member, r, Money::FromYuan(60)), 0) << store->GetLastErrorText().toStdString();
    // Unlike PostPayment, this call begins and ends its own transaction, so the caller opens none.
    EXPECT_FALSE(store->InTransaction());
    EXPECT_FLOAT_EQ(member.mem_dYuE, 160.0f);
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', mem_dYuE, mem_uEditOper) FROM member WHERE mem_uId=7"), "160.00|5");
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=8"), "5.00");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_uCompId, ls_uLibId, ls_strMemCId, ls_strMemName, ls_uAction, ls_strMemo)"
                     " FROM liushui"),
              "1|1|HY00000007|王梓涵|1|会员充值50.00  赠送10.00");

    // A failing cash-flow row leaves the balance as it was, on the server and in memory.
    ASSERT_EQ(Exec("ALTER TABLE liushui RENAME TO liushui_away"), 0);
    CashFlowRec lost;
    EXPECT_NE(CMoneyStore(*store).RechargeMember(member, lost, Money::FromYuan(340)), 0);
    // Renamed back before the checks, and the failing call above is tested with an EXPECT, so the
    // test still gets here if that check fails.
    ASSERT_EQ(Exec("ALTER TABLE liushui_away RENAME TO liushui"), 0);
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "160.00");
    EXPECT_FLOAT_EQ(member.mem_dYuE, 160.0f);
}

TEST_F(MoneyStore, BalancesMoveRelativelyInCentsAndOnlyWhileTheyCoverTheDebit)
{
    // Beyond 262,144 a float has no cents left; the server's sum keeps them.
    ASSERT_EQ(Exec("UPDATE member SET mem_dYuE=300000.07 WHERE mem_uId=7"), 0);
    // The nearest float to 300000.07 is 300000.0625, so 300000.02 cannot be reached from the
    // record. The expected value comes out only if the server subtracts 0.05 from its own column.
    member.mem_dYuE = 300000.07f;
    PaymentRec p = CardPayment();
    p.fYuE = Money::FromCents(5);
    p.fTotal = Money::FromCents(5);
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(store->Commit(), 0);
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "300000.02");
    EXPECT_EQ(Scalar("SELECT ls_fYuE FROM liushui"), "0.05");

    // A debit the balance does not cover is refused and writes nothing; the record keeps its balance.
    ASSERT_EQ(Exec("UPDATE member SET mem_dYuE=40 WHERE mem_uId=7"), 0);
    member.mem_dYuE = 100; // a stale cache says there is enough
    PaymentRec big = CardPayment();
    big.fYuE = Money::FromYuan(50);
    big.fTotal = Money::FromYuan(50);
    ASSERT_EQ(store->Begin(), 0);
    // The debit is tested against the row's 40 and not the record's 100. The result 1 comes with a
    // text for the user, and the transaction is already closed.
    EXPECT_EQ(PostPayment(*store, big, Session().User()), 1);
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "会员余额不足");
    EXPECT_FALSE(store->InTransaction());
    // The refused payment leaves even the outdated 100 in the record; it does not load the
    // server's 40.
    EXPECT_FLOAT_EQ(member.mem_dYuE, 100.0f);
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "40.00");
    // The one row is from the five-cent payment above.
    EXPECT_EQ(Count("liushui"), "1");
}

TEST_F(MoneyStore, ARolledBackPaymentPutsTheBalanceBackSoARetryChargesOnce)
{
    PaymentRec p = CardPayment();
    p.fYuE = Money::FromYuan(30);
    p.fTotal = Money::FromYuan(30);
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0);
    EXPECT_FLOAT_EQ(member.mem_dYuE, 70.0f);
    ASSERT_EQ(store->Rollback(), 0); // the desk's later step failed
    // Rolling back the store also restores the record. Without that, the retry would begin at 70
    // and leave 40 in memory, against 70.00 on the server.
    EXPECT_FLOAT_EQ(member.mem_dYuE, 100.0f);
    // The desk runs the whole work again.
    ASSERT_EQ(store->Begin(), 0);
    // The same payment object is posted again with nothing reset by the caller.
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0);
    ASSERT_EQ(store->Commit(), 0);
    EXPECT_FLOAT_EQ(member.mem_dYuE, 70.0f);
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "70.00");
    EXPECT_EQ(Count("liushui"), "1");
}

TEST_F(MoneyStore, ABalancePartIsJournalledEvenWhenNothingIsDue)
{
    // A balance moved with no amount due (a correction booked as a payment of 0).
    PaymentRec p = CardPayment();
    // The two parts cancel out: 12.50 leaves the balance and -12.50 is booked as cash, so the
    // total is 0 although the balance moves.
    p.fYuE = Money::FromCents(1250);
    p.fXianJin = Money::FromCents(-1250);
    p.fTotal = Money::FromYuan(0);
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(PostPayment(*store, p, Session().User()), 0);
    ASSERT_EQ(store->Commit(), 0);
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "87.50");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_fYuE, ls_fXianJin) FROM liushui"), "12.50|-12.50");
    // The payment must get the id of this row even with a total of 0.
    EXPECT_EQ(p.uLiuShuiId, std::stoi(Scalar("SELECT ls_uId FROM liushui")));
}

TEST_F(MoneyStore, APaymentFromTheBalanceIsTwoStatements)
{
    PaymentRec p = CardPayment();
    p.fYuE = Money::FromYuan(10);
    p.fTotal = Money::FromYuan(10);
    ASSERT_EQ(store->Begin(), 0);
    // The balance update and one insert of the whole cash-flow row.
    EXPECT_EQ(StatementsSent(*store, [&] { ASSERT_EQ(PostPayment(*store, p, Session().User()), 0); }), 2);
    ASSERT_EQ(store->Commit(), 0);
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_fYuE, ls_strMemo, ls_strOperName) FROM liushui"), "10.00|办理书卡|林晓燕");
}

} // namespace

namespace {

TEST(PaymentSplit, SplitsThatAddUpLeaveExactlyNothingInCents)
{
    // The voucher is in whole yuan and the outstanding amount in cents. A negative result means
    // too much was paid: 50.00 due and 60.00 in cash gives -1000.
    struct Case {
        double payable;
        float balance, cash, alipay, debt;
        unsigned voucher;
        long long outstanding;
    };
    // 20.70f + 44.40f is not 65.10f in floats; in cents it is.
    const Case cases[] = {
        {65.10, 20.70f, 44.40f, 0, 0, 0, 0},
        {99.99, 0.33f, 0, 99.66f, 0, 0, 0},
        {35.80, 0, 5.80f, 0, 10.00f, 20, 0},
        {50.00, 0, 60.00f, 0, 0, 0, -1000}, // change to give
        {50.00, 12.34f, 0, 0, 0, 0, 3766},
    };
    for (const Case& c : cases) {
        PaymentRec p;
        p.fYuE = Money::FromRecord(c.balance);
        p.fXianJin = Money::FromRecord(c.cash);
        p.fZfb = Money::FromRecord(c.alipay);
        p.fQianKuan = Money::FromRecord(c.debt);
        p.uCouponValue = c.voucher;
        // What is owed counts as covered, like money paid: 35.80 less 5.80 cash, 10.00 debt and a
        // voucher of 20 leaves 0.
        EXPECT_EQ(p.OutstandingCents(Money::FromRecord(c.payable)), c.outstanding) << c.payable;
        // The voucher is the one difference between the two sums, turned from yuan to cents: 20
        // gives 2000.
        EXPECT_EQ(p.PaidCents() - p.NonVoucherCents(), 100LL * c.voucher);
    }
    EXPECT_NE(20.70f + 44.40f, 65.10f); // the reason for the cents
}

TEST(PaymentSplit, CentsRoundToTheNearestCentBothWays)
{
    // 35.80f lies slightly below 35.80, so cutting off the fraction would give 3579; rounding
    // gives 3580.
    EXPECT_EQ(ToCents(35.80f), 3580);
    EXPECT_EQ(ToCents(-10.00f), -1000);
    EXPECT_EQ(ToCents(0.004), 0);
    EXPECT_EQ(ToCents(0.006), 1);
    // Rounds away from zero on the negative side too; cutting off would give 0.
    EXPECT_EQ(ToCents(-0.006), -1);
    EXPECT_EQ(ToCents(99.99f), 9999);
}

// A typed amount is read as its text to the cent: more decimals, a negative amount and one the
// records' floats cannot hold to the cent are refused, never rounded; the texts of a negative
// amount keep its sign below one yuan, for a window and for a statement.
TEST(PaymentSplit, MoneyRefusesWhatTheRecordsCannotHoldAndSpellsNegativeAmounts)
{
    // The size limits follow from float precision. Above 131072 neighbouring floats are 1/64
    // apart, so 131072.01 would be kept as 131072.015625 and read back as .02. Above 16777216 not
    // every whole yuan has a float, so 16777217 is refused while 16777216 passes.
    const struct {
        const char* typed;
        TypedMoney read;
        qint64 cents;
        // Rows that leave this out refuse negative amounts. "-0" still passes, since its value is
        // zero and not negative.
        bool negativeAllowed = false;
    } cases[] = {
        {"", TypedMoney::Amount, 0},
        {" 12.5 ", TypedMoney::Amount, 1250},
        {"0.05", TypedMoney::Amount, 5},
        {".5", TypedMoney::Amount, 50},
        {"5.", TypedMoney::Amount, 500},
        {"+7", TypedMoney::Amount, 700},
        {"50.010", TypedMoney::Amount, 5001},
        {"50.0200", TypedMoney::Amount, 5002},
        {"131072.00", TypedMoney::Amount, 13107200},
        {"16777216", TypedMoney::Amount, 1677721600},
        {"-0", TypedMoney::Amount, 0},
        {"-0.05", TypedMoney::Amount, -5, true},
        {"-12.34", TypedMoney::Amount, -1234, true},
        {"50.005", TypedMoney::BeyondCents, 0},
        {"50.015", TypedMoney::BeyondCents, 0},
        {"50.025", TypedMoney::BeyondCents, 0},
        {"50.035", TypedMoney::BeyondCents, 0},
        {"50.125", TypedMoney::BeyondCents, 0},
        {"50.994", TypedMoney::BeyondCents, 0},
        {"50.995", TypedMoney::BeyondCents, 0},
        {"0.0001", TypedMoney::BeyondCents, 0},
        {"-12.345", TypedMoney::BeyondCents, 0, true},
        {"-5", TypedMoney::Negative, 0},
        {"-50", TypedMoney::Negative, 0},
        {"-0.01", TypedMoney::Negative, 0},
        {"1234567.89", TypedMoney::TooLarge, 0},
        {"131072.01", TypedMoney::TooLarge, 0},
        {"16777217", TypedMoney::TooLarge, 0},
        {"99999999999999999999", TypedMoney::TooLarge, 0},
        {"-1234567.89", TypedMoney::TooLarge, 0, true},
        {"abc", TypedMoney::NotANumber, 0},
        {"-", TypedMoney::NotANumber, 0},
        {".", TypedMoney::NotANumber, 0},
        {"1.2.3", TypedMoney::NotANumber, 0},
        {"1e3", TypedMoney::NotANumber, 0},
        {"12元", TypedMoney::NotANumber, 0},
        {"nan", TypedMoney::NotANumber, 0},
        {"5 0", TypedMoney::NotANumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts at a value that no row expects, so a refused amount that overwrites it, even with
        // 0, is noticed.
        Money m = Money::FromCents(7);
        ASSERT_EQ(Money::FromTyped(QString::fromUtf8(c.typed), m, c.negativeAllowed), c.read);
        EXPECT_EQ(m.Cents(), c.read == TypedMoney::Amount ? c.cents : 7) << "an amount refused leaves out as it was";
        if (c.read != TypedMoney::Amount)
            continue;
        // An accepted amount must survive both ways it is stored, as text and as a record's float,
        // without losing a cent.
        EXPECT_EQ(Money::FromColumnText(m.Text()), m);
        EXPECT_EQ(Money::FromRecord(m.ToRecord()), m);
    }
    // Minus five cents has zero whole yuan, and zero carries no sign, so the minus has to be
    // written separately: "-0.05", not "0.05".
    for (const auto& [cents, text] : {std::pair{-5, "-0.05"}, std::pair{-1235, "-12.35"}, std::pair{-13107200, "-131072.00"}}) {
        EXPECT_EQ(Money::FromCents(cents).Text(), text);
        EXPECT_EQ(Money::FromCents(cents).StatementText(), text);
    }
    // The desk is told of the field and of the text as typed, never of a rounded amount.
    EXPECT_EQ(TypedMoneyRefusal(TypedMoney::TooLarge, QStringLiteral("本次充值"), QStringLiteral(" 1234567.89")),
              QStringLiteral("本次充值的金额1234567.89超出可记录的范围，不能精确到分"));
    EXPECT_EQ(TypedMoneyRefusal(TypedMoney::BeyondCents, QStringLiteral("现金"), QStringLiteral("50.015")),
              QStringLiteral("现金的金额50.015超过两位小数，金额只能精确到分"));
    EXPECT_EQ(TypedMoneyRefusal(TypedMoney::Negative, QStringLiteral("现金"), QStringLiteral("-5")),
              QStringLiteral("现金的金额-5是负数，不能为负"));
    // An accepted amount has no refusal, so its text is empty.
    EXPECT_TRUE(TypedMoneyRefusal(TypedMoney::Amount, QStringLiteral("本次充值"), QStringLiteral("100")).isEmpty());
}

} // namespace
