// Desks racing over one copy, one sale, one member, one class and one branch, and workstations
// racing for serials: two or more connections on threads, many rounds, started together.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_cards.h"
#include "data/records/records_catalog.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_org.h"
#include "data/records/records_school.h"
#include "data/remote_txn.h"
#include "data/store/cardstore.h"
#include "data/store/catalogstore.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/orgstore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "test_server.h"
#include "shell/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes several database connections act on the same rows at once and judges the result by the
// rows left behind as well as by return codes. SetUp empties the tables and opens two extra
// connections in desks; Race runs one piece of work on each of them at the same moment. The tests
// built on Race use fresh row ids in each round, count the rounds that went wrong, print that
// count through Report and expect zero. The numbering tests either start more connections on their
// own threads, or hold one transaction open while another desk works, and then compare count,
// distinct count, lowest and highest number.
class Races : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the deletes below go through the store it provides.
        RemoteStoreTest::SetUp();
        // Row ids such as copy 1 or member 7 are reused from test to test, and several tests
        // expect numbering to begin at 1, so rows and the counters in serials must both be gone
        // before a test starts.
        for (const char* table : {"bkbrow", "bkSale", "libBook", "member", "liushui", "qiankuan", "t_clsmem",
                                  "t_baobanhis", "librarys", "bkCls", "bkShelf", "variants", "MemType", "memBkCards",
                                  "yajin", "coupons", "t_clsRoom", "t_daka", "serials"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
        // The payment test passes this logged-in user to PostPayment through Session().User().
        testsupport::LogIn({.user = [](TeacherRec& u) { u.uTeacherId = 5; u.strName = "林晓燕"; }});
        for (int i = 0; i < 2; ++i) {
            desks[i] = Connect();
            ASSERT_TRUE(desks[i]);
        }
    }

    // Runs both desks' work at the same moment; the works report 0 on success.
    std::pair<int, int> Race(const std::function<int(CDBRemote&)>& a, const std::function<int(CDBRemote&)>& b)
    {
        // Two parties: the new thread and the calling thread. Neither gets past the barrier until
        // both have arrived, so the time spent creating the thread does not give desk 0 a head
        // start.
        std::barrier start(2);
        // Both codes start as failures, so 0 can only come from the work itself.
        int rcA = -1, rcB = -1;
        std::thread other([&] {
            start.arrive_and_wait();
            rcB = b(*desks[1]);
        });
        // Desk 0 works on the calling thread and desk 1 on the new one, so each connection is used
        // by a single thread during the race.
        start.arrive_and_wait();
        rcA = a(*desks[0]);
        // The join must come before rcB is read. It also lets callers pass lambdas that capture
        // their locals by reference, since no work outlives this call.
        other.join();
        return {rcA, rcB};
    }

    // The figure a race test reports: rounds run and the rounds that went wrong.
    static void Report(const char* race, int rounds, int wrong)
    {
        std::cout << "[race] " << race << ": " << rounds << " rounds, " << wrong << " wrong\n";
    }

    // The id doubles as the barcode, so copy 12 gets 'T12', the same text Loan builds for it. The
    // ASSERT inside ends only this helper; the calling test carries on after a failure.
    void AddCopy(int id, int status = 0, int holder = 0)
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                                 " lbk_uBkStatu, lbk_uLockMemId, bk_strName) VALUES (%d, 1, 1, 'T%d', 40, %d, %d, '书')",
                                 id, id, status, holder)),
                  0);
    }

    // The balance is text placed unquoted in the SQL, so "100.00" reaches the server as an exact
    // decimal instead of passing through a float.
    void AddMember(int id, const char* balance = "0")
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                                 " mem_dYuE) VALUES (%d, 1, 1, 'HY%08d', '会员', %s)",
                                 id, id, balance)),
                  0);
    }

    // Branch, title 40 and barcode must agree with what AddCopy stores, and the member's branch
    // with AddMember. Tests that work in another branch overwrite the branch fields afterwards.
    static BorrowRec Loan(int copy, int member)
    {
        BorrowRec r;
        r.bkbor_uCompId = 1;
        r.bkbor_uLibId = 1;
        r.bkbor_uMemLibId = 1;
        r.bkbor_uMemId = member;
        r.bkbor_uBkId = copy;
        r.lbk_uPubBkId = 40;
        r.bkbor_strBkTiaoMa = QString("T%1").arg(copy);
        r.uBorrowDays = 30;
        return r;
    }

    // The price of 20 is what the refund test later expects back as 2000 cents.
    static SaleRec Sale(int copy, int member)
    {
        SaleRec s;
        s.bs_uCompId = 1;
        s.bs_uLibId = 1;
        s.bs_uBkId = copy;
        s.bs_uPubId = 40;
        s.bs_uMemId = member;
        s.bs_strBkName = "书";
        s.bs_dSPrice = 20;
        return s;
    }

    // std::stoi throws on text that does not start with a number, so the query has to yield a
    // numeric value; use IFNULL around a SUM that may cover no rows.
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

    // Owned by the fixture, which GoogleTest builds anew for each test, so session settings made
    // on a desk do not carry over to the next test.
    std::unique_ptr<CDBRemote> desks[2];
};

// The round number is the copy's id, so each round fights over a copy nobody has touched. Both
// cases share one loop because they break the same rule: one copy yields one row, whether a loan
// or a sale.
TEST_F(Races, TwoDesksLendingOrSellingOneCopyLetOnlyOneThrough)
{
    constexpr int kRounds = 40;
    struct Case {
        const char* what;
        std::function<int(CDBRemote&, int copy, int member)> take;
    };
    const Case cases[] = {
        {"lend one copy",
         [](CDBRemote& s, int copy, int member) {
             BorrowRec r = Loan(copy, member);
             return CCirculationStore(s).BorrowBook(r);
         }},
        {"sell one copy",
         [](CDBRemote& s, int copy, int member) {
             SaleRec r = Sale(copy, member);
             return CCirculationStore(s).SellBook(r);
         }},
    };
    // A loan counts itself on its member, who must be stored.
    AddMember(7);
    AddMember(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case uses copy ids 1 to 40 again. Loans left from the first case would be
        // added to its count, because the query below sums both tables.
        for (const char* table : {"libBook", "bkbrow", "bkSale"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        int twins = 0;
        for (int round = 1; round <= kRounds; ++round) {
            AddCopy(round);
            const auto [a, b] = Race([&](CDBRemote& s) { return c.take(s, round, 7); },
                                     [&](CDBRemote& s) { return c.take(s, round, 8); });
            const int taken = Count(StrFormat("SELECT (SELECT COUNT(*) FROM bkbrow WHERE bkbor_uBkId=%d) +"
                                              " (SELECT COUNT(*) FROM bkSale WHERE bs_uBkId=%d)",
                                              round, round));
            // Also counts a round in which neither desk got the copy: taken is then 0. A good
            // round has one return code of 0 and one row.
            if ((a == 0 && b == 0) || taken != 1)
                ++twins;
            // The codes must match the rows: a desk told 0 has its row, and a refused desk left
            // none. With codes 0 and 5, for instance, taken must be 1.
            EXPECT_EQ(taken, (a == 0) + (b == 0));
        }
        Report(c.what, kRounds, twins);
        EXPECT_EQ(twins, 0);
    }
}

// Both desks refund from the same record of the sale, as two screens opened before either refund
// would. The return codes are ignored; the money booked in liushui decides.
TEST_F(Races, TwoDesksRefundingOneSalePayOnce)
{
    constexpr int kRounds = 40;
    int twice = 0;
    int paidBefore = 0;
    for (int round = 1; round <= kRounds; ++round) {
        AddCopy(round);
        SaleRec sold = Sale(round, 7);
        ASSERT_EQ(CCirculationStore(*store).SellBook(sold), 0) << store->GetLastErrorText().toStdString();
        auto refund = [&](CDBRemote& s) {
            // Each desk changes its own copy of the record, so the two threads share sold for
            // reading only.
            SaleRec r = sold;
            r.bs_uStatu = kSaleReturned;
            r.bs_dTuiPrice = 20;
            r.bs_uTuiOper = 6;
            return CCirculationStore(s).RefundBookSale(r);
        };
        Race(refund, refund);
        // Cents paid out by this round's refunds.
        const int paid = Count("SELECT IFNULL(ROUND(-SUM(ls_fXianJin)*100), 0) FROM liushui") - paidBefore;
        // liushui is not cleared between rounds, so a round's payout is the growth of the total.
        // After round 3 the total is 6000 and paidBefore was 4000, which gives 2000; a double
        // refund would give 4000, and no refund 0.
        paidBefore += paid;
        if (paid != 2000)
            ++twice;
    }
    Report("refund one sale", kRounds, twice);
    EXPECT_EQ(twice, 0);
}

// Covers two rules: charges that both fit must both be deducted, and charges that fit only singly
// must not both pass. Balance, return codes and ledger rows have to agree for a round to count as
// good.
TEST_F(Races, TwoDesksChargingOneMemberLoseNoCharge)
{
    constexpr int kRounds = 40;
    struct Case {
        const char* what;
        const char* start;
        float chargeA, chargeB;
        // Compared as text with what the server returns, so the two decimals matter: "20" would
        // not match "20.00".
        const char* left;   // the balance afterwards
        int succeeded;      // charges that go through
    };
    // In the first case 100 - 30 - 50 leaves 20; a lost update would leave 70 or 50. In the
    // second, 40 - 30 leaves 10, which cannot cover another 30, so one charge must be refused.
    const Case cases[] = {
        {"charges of 30 and 50 from 100", "100.00", 30, 50, "20.00", 2},
        {"two charges of 30 from 40", "40.00", 30, 30, "10.00", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int lost = 0;
        for (int round = 1; round <= kRounds; ++round) {
            // The pointer difference is the case's index: the first case uses members 1 to 40, the
            // second 1001 to 1040. Members and ledger rows can therefore stay in place between the
            // cases.
            const int id = 1000 * (&c - cases) + round;
            AddMember(id, c.start);
            auto charge = [&](float amount) {
                // amount is captured by value because the returned lambda outlives this call's
                // parameter. The other captures refer to the round's locals, which last until Race
                // has joined its thread.
                return [&, amount](CDBRemote& s) {
                    // Each desk has the member as its cache had it.
                    MemberRec m;
                    m.mem_uId = id;
                    m.mem_uCompId = 1;
                    m.mem_uLibId = 1;
                    // Both desks start from the opening balance, so a charge worked out from this
                    // record alone would overwrite the other desk's. The balance has to be settled
                    // against the stored row.
                    m.mem_dYuE = TextToFloat(c.start);
                    PaymentRec p;
                    p.pMember = &m;
                    p.fYuE = Money::FromRecord(amount);
                    p.fTotal = Money::FromRecord(amount);
                    // As the pages post it: in a transaction run again after a deadlock.
                    return RunTransaction(s, [&] { return PostPayment(s, p, Session().User()); });
                };
            };
            const auto [a, b] = Race(charge(c.chargeA), charge(c.chargeB));
            const std::string left = Scalar(StrFormat("SELECT mem_dYuE FROM member WHERE mem_uId=%d", id));
            const int rows = Count(StrFormat("SELECT COUNT(*) FROM liushui WHERE ls_uMemId=%d", id));
            if (left != c.left || (a == 0) + (b == 0) != c.succeeded || rows != c.succeeded)
                ++lost;
        }
        Report(c.what, kRounds, lost);
        EXPECT_EQ(lost, 0);
    }
}

// Two enrolments of the same student in the same class must merge into one row that holds the
// lessons of both. First enrolments race to create the row, renewals race to add to an existing
// one.
TEST_F(Races, TwoDesksEnrollingOneStudentKeepOneMembershipWithAllLessons)
{
    constexpr int kRounds = 20;
    auto enrol = [](int cls, int type) {
        // Captured by value, since cls and type are parameters that are gone by the time Race
        // calls the returned lambda.
        return [cls, type](CDBRemote& s) {
            ClassMemberRec e;
            e.uCompId = 1;
            e.uLibId = 1;
            e.uClsId = cls;
            e.uMemId = 7;
            e.uTotalKeShi = 10;
            e.uBaoBanType = type;
            return CSchoolStore(s).EnrolInClass(e);
        };
    };
    int wrongFirst = 0, wrongRenewal = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // Two first enrolments of 10 lessons.
        const int cls = 2 * round;
        // Expected is "1 20", one row with 10 + 10 lessons. Two separate rows would read "2 20",
        // and one enrolment overwriting the other "1 10".
        Race(enrol(cls, kEnrolFirst), enrol(cls, kEnrolFirst));
        if (Scalar(StrFormat("SELECT CONCAT(COUNT(*), ' ', SUM(uTotalKeShi)) FROM t_clsmem WHERE uClsId=%d", cls)) !=
            "1 20")
            ++wrongFirst;
        // Two renewals of 10 on a membership of 20.
        const int renewed = cls + 1;
        ASSERT_EQ(Exec(StrFormat("INSERT INTO t_clsmem (uLibId, uClsId, uMemId, uTotalKeShi) VALUES (1, %d, 7, 20)",
                                 renewed)),
                  0);
        // 20 lessons plus two renewals of 10 make "1 40"; a lost renewal would show as "1 30".
        Race(enrol(renewed, kEnrolRenewal), enrol(renewed, kEnrolRenewal));
        if (Scalar(StrFormat("SELECT CONCAT(COUNT(*), ' ', SUM(uTotalKeShi)) FROM t_clsmem WHERE uClsId=%d",
                             renewed)) != "1 40")
            ++wrongRenewal;
    }
    Report("first enrolments of one student", kRounds, wrongFirst);
    Report("renewals of one membership", kRounds, wrongRenewal);
    EXPECT_EQ(wrongFirst, 0);
    EXPECT_EQ(wrongRenewal, 0);
}

// Unlike the race for a copy, both desks are expected to get 0 here: adding a branch that the
// other desk has just added succeeds without making a second row.
TEST_F(Races, TwoDesksAddingOneBranchMakeOneBranch)
{
    constexpr int kRounds = 20;
    int twins = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // The round is padded to four digits, so round 7 gives 13800000007. The name is the same
        // in all rounds, which leaves the phone number to tell one round's branch from another's.
        const QString phone = QString("1380000%1").arg(round, 4, 10, QChar('0'));
        auto add = [&](CDBRemote& s) {
            BranchRec b;
            b.lb_uCompId = 1;
            b.lb_strName = "东校区";
            b.lb_strPhone = phone;
            return COrgStore(s).AddBranch(b);
        };
        const auto [a, b] = Race(add, add);
        EXPECT_EQ(a, 0) << desks[0]->GetLastErrorText().toStdString();
        EXPECT_EQ(b, 0) << desks[1]->GetLastErrorText().toStdString();
        if (Count("SELECT COUNT(*) FROM librarys WHERE lb_strPhone='" + phone.toStdString() + "'") != 1)
            ++twins;
    }
    // Each branch must come with one bkCls row whose id is '-'. A desk that lost the race but
    // still added that row would make the two counts differ.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_strId='-'"), Count("SELECT COUNT(*) FROM librarys"));
    Report("add one branch", kRounds, twins);
    EXPECT_EQ(twins, 0);
}

// Four workstations adding eight rows each of one kind into one branch at once.
struct SerialKind {
    const char* what;
    // n differs for each add across the workstations; of the kinds below, only the voucher uses
    // it.
    std::function<int(CDBRemote&, int n)> add;
    const char* table;
    const char* idColumn;
    // The column that limits the count to owner 1. It is the branch for the kinds below except the
    // voucher, which is counted by co_uCompId.
    const char* ownerColumn;
};

const SerialKind kSerialKinds[] = {
    {"shelf", [](CDBRemote& s, int) { ShelfRec r; r.uLibId = 1; r.uCompId = 1; r.strName = "架"; return CCatalogStore(s).AddShelf(r); },
     "bkShelf", "uId", "uLibId"},
    {"variant",
     [](CDBRemote& s, int) {
         VariantRec v;
         v.var_uLibId = 1;
         v.var_uClsId = 2;
         v.var_strName = "值";
         return CCatalogStore(s).AddVariant(v);
     },
     "variants", "var_uId", "var_uLibId"},
    {"card type",
     [](CDBRemote& s, int) {
         CardTypeRec t;
         t.mt_uLibId = 1;
         t.mt_uCompId = 1;
         t.mt_strName = "年卡";
         return CMemberStore(s).AddCardType(t);
     },
     "MemType", "mt_uId", "mt_uLibId"},
    {"card",
     [](CDBRemote& s, int) {
         MemberCardRec c;
         c.uLibId = 1;
         c.uCompId = 1;
         c.uMemId = 9;
         c.uValidMonths = 12;
         return CCardStore(s).AddCard(c);
     },
     "memBkCards", "uId", "uLibId"},
    {"deposit",
     [](CDBRemote& s, int) {
         DepositRec d;
         d.yj_uLibId = 1;
         d.yj_uMemId = 7;
         return CMoneyStore(s).AddDeposit(d);
     },
     "yajin", "yj_uId", "yj_uLibId"},
    {"voucher",
     [](CDBRemote& s, int n) {
         CouponRec c;
         c.co_uCompId = 1;
         // The voucher's text number is built from n, so the 32 vouchers carry different texts and
         // only the serial co_uId is contested.
         c.co_strSN = QString("DJQ-%1").arg(n);
         c.co_uValue = 10;
         return CMoneyStore(s).AddCoupon(c);
     },
     "coupons", "co_uId", "co_uCompId"},
    {"reading",
     [](CDBRemote& s, int) {
         BorrowRec r = BorrowRec();
         r.bkbor_uLibId = 1;
         r.bkbor_uMemLibId = 1;
         r.bkbor_uMemId = 7;
         return CCirculationStore(s).AddInLibraryReading(r);
     },
     "bkbrow", "bkbor_uLsh", "bkbor_uLibId"},
    {"classroom",
     [](CDBRemote& s, int) {
         ClassroomRec r;
         r.uLibId = 1;
         r.strName = "教室";
         return CSchoolStore(s).AddClassroom(r);
     },
     "t_clsRoom", "uRoomId", "uLibId"},
    {"attendance",
     [](CDBRemote& s, int) {
         AttendanceRec r;
         r.uLibId = 1;
         r.uClsId = 3;
         r.uMemId = 7;
         return CSchoolStore(s).AddAttendance(r);
     },
     "t_daka", "uId", "uLibId"},
};

// Each kind gets 4 x 8 = 32 adds with no retry. Twins show up as more rows than distinct ids, lost
// adds as non-zero return codes.
TEST_F(Races, RacingSerialAddsMakeNoTwinsAndLoseNoAdd)
{
    constexpr int kStations = 4;
    constexpr int kAddsEach = 8;
    std::vector<std::unique_ptr<CDBRemote>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(Connect());
        ASSERT_TRUE(stations.back());
    }
    AddMember(7); // the reader of the in-library readings
    int lostInAll = 0;
    for (const SerialKind& kind : kSerialKinds) {
        SCOPED_TRACE(kind.what);
        std::atomic<int> lost{0};
        std::string firstError;
        std::mutex errorLock;
        // Counts the workstations only. The main thread does not arrive at it; it just waits in
        // the joins.
        std::barrier start(kStations);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStations; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // i * kAddsEach + n runs from 0 to 31 without repeats: workstation 3 at n = 7
                // gives 31.
                for (int n = 0; n < kAddsEach; ++n)
                    if (kind.add(*stations[i], i * kAddsEach + n) != 0) {
                        ++lost;
                        // The workstations share firstError, so both the test for empty and the
                        // write need the lock. The lost counter is atomic and needs none.
                        std::lock_guard<std::mutex> hold(errorLock);
                        if (firstError.empty())
                            firstError = stations[i]->GetLastErrorText().toStdString();
                    }
            });
        for (std::thread& t : threads)
            t.join();
        const int rows = Count(StrFormat("SELECT COUNT(*) FROM %s WHERE %s=1", kind.table, kind.ownerColumn));
        const int ids = Count(StrFormat("SELECT COUNT(DISTINCT %s) FROM %s WHERE %s=1", kind.idColumn, kind.table,
                                        kind.ownerColumn));
        std::cout << "[race] serial adds, " << kind.what << ": " << kStations * kAddsEach << " adds, " << lost
                  << " lost, " << rows - ids << " twins" << (firstError.empty() ? "" : " (" + firstError + ")")
                  << "\n";
        EXPECT_EQ(rows, ids) << "twins";
        // An add that reported failure must have left no row behind: with 1 lost, 31 rows are
        // expected.
        EXPECT_EQ(rows, kStations * kAddsEach - lost);
        lostInAll += lost;
    }
    EXPECT_EQ(lostInAll, 0);
}

// Many desks of one branch numbering sales and readings at once, each act in a transaction of
// its own with no retry: none may be chosen as a deadlock victim, and the numbers of the branch
// come out unique, without gaps, and rising at every desk.
TEST_F(Races, DesksOfOneBranchNumberSalesAndReadingsWithoutDeadlock)
{
    constexpr int kDesks = 8;
    constexpr int kRounds = 25;
    std::vector<std::unique_ptr<CDBRemote>> stations;
    for (int i = 0; i < kDesks; ++i) {
        stations.push_back(Connect());
        ASSERT_TRUE(stations.back());
    }
    for (int d = 0; d < kDesks; ++d)
        AddMember(100 + d);
    // Two copies per desk and round, on the shelf; a row of the branch exists before the race.
    ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                             " bk_strName) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE"
                             " i < %d) SELECT i, 1, 1, CONCAT('T', i), 40, '书' FROM n",
                             kDesks * kRounds * 2)),
              0);
    // Starts the branch at number 3, so the test also shows that numbering continues from an
    // existing row: the first new sale is 4.
    ASSERT_EQ(Exec("INSERT INTO bkSale (bs_uId, bs_uCompId, bs_uLibId) VALUES (3, 1, 1)"), 0);
    std::atomic<int> deadlocks{0}, failures{0};
    std::string firstError;
    std::mutex errorLock;
    // Sized before the threads start and never resized, so each desk can append to its own inner
    // vector without a lock.
    std::vector<std::vector<int>> sales(kDesks), readings(kDesks);
    std::barrier round(kDesks);
    std::vector<std::thread> threads;
    for (int d = 0; d < kDesks; ++d)
        threads.emplace_back([&, d] {
            CDBRemote& s = *stations[d];
            for (int r = 0; r < kRounds; ++r) {
                // Gives each desk and round two copies of its own: desk 0 takes 1 and 2 in round
                // 0, desk 7 takes 15 and 16, and desk 7 ends with 399 and 400 in round 24. The
                // desks thus contend for the numbers, not for the copies.
                const int copy = (r * kDesks + d) * 2 + 1;
                std::vector<SaleRec> sold{Sale(copy, 100 + d), Sale(copy + 1, 100 + d)};
                BorrowRec reading = Loan(copy, 100 + d);
                // The barrier is used again in each round and waits for all 8 desks. A desk that
                // left the loop early would hang the others, so a failure is counted and the loop
                // goes on.
                round.arrive_and_wait();
                int rc = s.Begin();
                if (rc == 0)
                    rc = CCirculationStore(s).AddInLibraryReading(reading);
                if (rc == 0)
                    rc = CCirculationStore(s).SellBooks(sold);
                // On failure the transaction is rolled back before the next round. The error text
                // is read further down, so it has to survive that rollback.
                if (rc == 0)
                    rc = s.Commit();
                else
                    s.RollbackKeepingError();
                // Numbers are recorded only after the commit, so the lists checked for order hold
                // numbers that really stand in the tables.
                if (rc == 0) {
                    readings[d].push_back(reading.bkbor_uLsh);
                    for (const SaleRec& sale : sold)
                        sales[d].push_back(sale.bs_uId);
                    continue;
                }
                ++(IsTransientLockFailure(rc) ? deadlocks : failures);
                std::lock_guard<std::mutex> hold(errorLock);
                if (firstError.empty())
                    firstError = s.GetLastErrorText().toStdString();
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::cout << "[race] " << kDesks << " desks x " << kRounds << " rounds, a reading and two sales each: "
              << deadlocks << " deadlocks, " << failures << " failures"
              << (firstError.empty() ? "" : " (" + firstError + ")") << "\n";
    EXPECT_EQ(deadlocks, 0);
    EXPECT_EQ(failures, 0);
    for (int d = 0; d < kDesks; ++d) {
        // is_sorted accepts equal neighbours; repeated numbers are caught by the distinct counts
        // below. With no failures the sales read "401|401|3|403" and the readings "200|200|1|200".
        EXPECT_TRUE(std::is_sorted(sales[d].begin(), sales[d].end())) << "desk " << d;
        EXPECT_TRUE(std::is_sorted(readings[d].begin(), readings[d].end())) << "desk " << d;
    }
    // The sale the branch held keeps its number; the new ones follow it without a gap.
    EXPECT_EQ(Scalar("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT bs_uId), '|', MIN(bs_uId), '|', MAX(bs_uId))"
                     " FROM bkSale WHERE bs_uLibId=1"),
              StrFormat("%d|%d|3|%d", 1 + 2 * kDesks * kRounds - 2 * (deadlocks + failures),
                        1 + 2 * kDesks * kRounds - 2 * (deadlocks + failures), 3 + 2 * kDesks * kRounds));
    EXPECT_EQ(Scalar("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT bkbor_uLsh), '|', MIN(bkbor_uLsh), '|',"
                     " MAX(bkbor_uLsh)) FROM bkbrow WHERE bkbor_uLibId=1"),
              StrFormat("%d|%d|1|%d", kDesks * kRounds, kDesks * kRounds, kDesks * kRounds));
}

// A desk of one branch holds its sale's number (its transaction still open) while a desk of
// another branch, whose table has no row yet, sells and numbers a reading: the second never
// waits for the first.
TEST_F(Races, DesksOfOtherBranchesDoNotWaitForTheBranchsNumber)
{
    AddMember(7);
    // Written out by hand because AddMember puts its members in branch 1.
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName) VALUES"
                   " (8, 1, 2, 'HY00000008', '会员')"),
              0);
    // Copy 1 exists in both branches with the same barcode, so a copy is identified by branch and
    // id together.
    ASSERT_EQ(Exec("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_strName)"
                   " VALUES (1, 1, 1, 'T1', 40, '书'), (2, 1, 1, 'T2', 40, '书'), (1, 1, 2, 'T1', 40, '书')"),
              0);
    ASSERT_EQ(Exec("INSERT INTO bkSale (bs_uId, bs_uCompId, bs_uLibId) VALUES (1, 1, 1)"), 0);
    // The other desk gives up after a second instead of the server's whole wait.
    ASSERT_EQ(desks[1]->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout=1"), 0);
    // The order matters: the first pass gives the branches their first numbers, and the second
    // relies on the counters this leaves. One thread drives both desks, so a wait of desk 1 for
    // desk 0 could not end by a commit, only by the timeout set above.
    for (const bool counterExists : {false, true}) {
        SCOPED_TRACE(counterExists ? "the branches' counters exist" : "first numbers of the branches");
        SaleRec held = Sale(counterExists ? 2 : 1, 7);
        ASSERT_EQ(desks[0]->Begin(), 0);
        ASSERT_EQ(CCirculationStore(*desks[0]).SellBook(held), 0) << desks[0]->GetLastErrorText().toStdString();
        SaleRec other = Sale(1, 8);
        other.bs_uLibId = 2;
        BorrowRec reading = Loan(1, 8);
        reading.bkbor_uLibId = reading.bkbor_uMemLibId = 2;
        // Branch 2 has a single copy, sold in the first pass, so the second pass only numbers a
        // reading.
        if (counterExists) {
            ASSERT_EQ(CCirculationStore(*desks[1]).AddInLibraryReading(reading), 0) << desks[1]->GetLastErrorText().toStdString();
        } else {
            EXPECT_EQ(CCirculationStore(*desks[1]).SellBook(other), 0) << desks[1]->GetLastErrorText().toStdString();
            EXPECT_EQ(other.bs_uId, 1);
            EXPECT_EQ(CCirculationStore(*desks[1]).AddInLibraryReading(reading), 0) << desks[1]->GetLastErrorText().toStdString();
            EXPECT_EQ(reading.bkbor_uLsh, 1);
        }
        // Committed only after desk 1 is done, so the number of the held sale was still
        // uncommitted during all of desk 1's work. Branch 1 began with sale 1, hence 2 in the
        // first pass and 3 in the second.
        EXPECT_EQ(desks[0]->Commit(), 0);
        EXPECT_EQ(held.bs_uId, counterExists ? 3 : 2);
    }
}

// Desks reserving their sales' numbers ahead of the sale, as the checkout does, of one branch
// or of two, each on its own or sharing the program's reservations: every sale stands with a
// number of its own, the numbers of each branch run from 1 without a gap (nothing failed), and
// each desk's rise.
TEST_F(Races, DesksReservingSaleNumbersTakeEachTheirOwn)
{
    constexpr int kRounds = 40;
    struct Case {
        const char* what;
        int branchB; // the second desk's branch; the first sells in branch 1
        bool together;
    };
    for (const Case& c : {Case{"one branch", 1, false}, Case{"two branches", 2, false},
                          Case{"one branch, together", 1, true}, Case{"two branches, together", 2, true}}) {
        SCOPED_TRACE(c.what);
        // serials has to be emptied along with the sales: each case expects its numbers to start
        // at 1.
        for (const char* table : {"libBook", "bkSale", "serials"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        // Makes 80 copies. Desk 0 sells 1 to 40 and desk 1 sells 41 to 80; when the second desk
        // works in branch 2, the upper half is stored there, so copy 41 belongs to branch 2 in
        // that case.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                                 " bk_strName) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE"
                                 " i < %d) SELECT i, 1, 1 + (i > %d AND %d = 2), CONCAT('T', i), 40, '书' FROM n",
                                 2 * kRounds, kRounds, c.branchB)),
                  0);
        std::vector<int> numbers[2];
        int wrong = 0;
        for (int round = 1; round <= kRounds; ++round) {
            auto sell = [&](int desk, int branch) {
                return [&, desk, branch](CDBRemote& s) {
                    std::vector<SaleRec> sales{Sale(desk * kRounds + round, 7)};
                    sales.front().bs_uLibId = branch;
                    int rc = CCirculationStore(s).ReserveSaleNumbers(sales, c.together);
                    if (rc == 0)
                        rc = CCirculationStore(s).SellBooks(sales, true);
                    // Read after the sale, because SellBooks may replace a reserved number that is
                    // already taken. It is appended even on failure, so back() has an element for
                    // the check after the race.
                    numbers[desk].push_back(sales.front().bs_uId);
                    return rc;
                };
            };
            const auto [a, b] = Race(sell(0, 1), sell(1, c.branchB));
            // Equal numbers are wrong only within one branch. With two branches both desks count
            // from 1 to 40, so they may well hold the same number.
            if (a != 0 || b != 0 || (c.branchB == 1 && numbers[0].back() == numbers[1].back()))
                ++wrong;
        }
        Report(c.what, kRounds, wrong);
        EXPECT_EQ(wrong, 0);
        for (const auto& desk : numbers)
            EXPECT_TRUE(std::is_sorted(desk.begin(), desk.end()));
        // One shared branch gets all 80 sales and must read "80|80|1|80"; two branches get 40 each
        // and must read "40|40|1|40".
        const int perBranch = c.branchB == 1 ? 2 * kRounds : kRounds;
        for (int branch = 1; branch <= (c.branchB == 1 ? 1 : 2); ++branch)
            EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT bs_uId), '|', MIN(bs_uId), '|',"
                                       " MAX(bs_uId)) FROM bkSale WHERE bs_uLibId=%d",
                                       branch)),
                      StrFormat("%d|%d|1|%d", perBranch, perBranch, perBranch))
                << "branch " << branch;
    }
}

// A desk that asks for the branch's next sale number while another desk of the program is
// reserving waits for that reservation and takes the number after it: the numbers are given in
// the order they were asked for, with none held back.
TEST_F(Races, ADeskAskingWhileAnotherReservesTakesTheNextNumber)
{
    std::vector<SaleRec> first{Sale(1, 7)}, second{Sale(2, 8)};
    int secondRc = -1;
    std::thread other;
    // The hook starts the second desk from inside the first desk's reservation, at its first sent
    // statement that mentions serials. The joinable test makes this happen once: assigning to a
    // std::thread that is still joinable would end the program.
    desks[0]->SetStatementHook([&](const std::string& sql, CDBRemote::StatementPoint point) {
        if (other.joinable() || point != CDBRemote::StatementPoint::Sent || sql.find("serials") == std::string::npos)
            return;
        other = std::thread([&] { secondRc = CCirculationStore(*desks[1]).ReserveSaleNumbers(second, true); });
    });
    ASSERT_EQ(CCirculationStore(*desks[0]).ReserveSaleNumbers(first, true), 0) << desks[0]->GetLastErrorText().toStdString();
    desks[0]->SetStatementHook({});
    // Shows that the hook really fired; without it the two reservations would not have overlapped
    // and the check below would prove nothing.
    ASSERT_TRUE(other.joinable());
    other.join();
    ASSERT_EQ(secondRc, 0) << desks[1]->GetLastErrorText().toStdString();
    EXPECT_EQ(second.front().bs_uId, first.front().bs_uId + 1);
    // The stored counter must equal the last number handed out. A higher value would mean that
    // numbers had been set aside beyond the two asked for.
    EXPECT_EQ(Scalar("SELECT sn_uLast FROM serials WHERE sn_strTable='bkSale' AND sn_uOwnerId=1"),
              std::to_string(second.front().bs_uId));
}

// While one desk's sale is open (its transaction not yet committed: the user still looks at
// the receipt), a desk of the same branch reserves and sells: it waits for nothing and takes
// the next number.
TEST_F(Races, AnOpenSaleHoldsNoLockOnTheBranchsNumber)
{
    AddCopy(1);
    AddCopy(2);
    ASSERT_EQ(desks[1]->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout=1"), 0);
    std::vector<SaleRec> held{Sale(1, 7)}, other{Sale(2, 8)};
    // Reserved before Begin on purpose: a counter row changed inside the sale's transaction would
    // stay locked until its commit, and desk 1 would run into its one-second timeout.
    ASSERT_EQ(CCirculationStore(*desks[0]).ReserveSaleNumbers(held), 0);
    ASSERT_EQ(desks[0]->Begin(), 0);
    ASSERT_EQ(CCirculationStore(*desks[0]).SellBooks(held, true), 0) << desks[0]->GetLastErrorText().toStdString();
    ASSERT_EQ(CCirculationStore(*desks[1]).ReserveSaleNumbers(other), 0) << desks[1]->GetLastErrorText().toStdString();
    EXPECT_EQ(CCirculationStore(*desks[1]).SellBooks(other, true), 0) << desks[1]->GetLastErrorText().toStdString();
    EXPECT_EQ(desks[0]->Commit(), 0);
    EXPECT_EQ(held.front().bs_uId, 1);
    EXPECT_EQ(other.front().bs_uId, 2);
}

// A reserved number that a row took meanwhile (an import writes its own numbers): the sale
// takes the branch's next, and the next reservation comes after both.
TEST_F(Races, AReservedNumberTakenMeanwhileGivesTheNextAndMovesTheCounterOn)
{
    for (int copy : {1, 2})
        AddCopy(copy);
    std::vector<SaleRec> first{Sale(1, 7)}, second{Sale(2, 7)};
    ASSERT_EQ(CCirculationStore(*store).ReserveSaleNumbers(first), 0);
    ASSERT_EQ(first.front().bs_uId, 1);
    // Plays the import: a sale of copy 9 is written under number 1, which is already reserved for
    // first but not yet in the table.
    SaleRec imported = Sale(9, 7);
    imported.bs_uId = 1;
    ASSERT_EQ(CCirculationStore(*store).ReplaceBookSale(imported), 0);
    // Number 1 is taken, so the sale moves to 2 and writes that back into the record. The counter
    // must follow, or the next reservation would hand out 2 again instead of 3.
    ASSERT_EQ(CCirculationStore(*store).SellBooks(first, true), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(first.front().bs_uId, 2);
    ASSERT_EQ(CCirculationStore(*store).ReserveSaleNumbers(second), 0);
    EXPECT_EQ(second.front().bs_uId, 3);
    ASSERT_EQ(CCirculationStore(*store).SellBooks(second, true), 0);
    // Lists number and copy for each sale: the import keeps 1 with copy 9, and the two sales
    // follow as 2 and 3, so nothing was overwritten.
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(bs_uId, ':', bs_uBkId) ORDER BY bs_uId) FROM bkSale"), "1:9,2:1,3:2");
}

} // namespace
