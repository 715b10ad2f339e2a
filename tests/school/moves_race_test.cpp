// Two desks on one student's enrolments, on the real server: each desk on its own connection
// and thread, released together, many rounds; and once with the other desk's step inside the
// window where this desk waits for its user.
#include "moves_fixture.h"

#include "school/clsmemmoves.h"
#include "school/enrolhistory.h"

#include <barrier>
#include <functional>
#include <iostream>
#include <thread>

namespace enroltest {
namespace {

class MovesRaces : public MovesStore {
protected:
    void SetUp() override
    {
        MovesStore::SetUp();
        if (HasFatalFailure())
            return;
        for (auto& desk : desks) {
            desk = Connect();
            ASSERT_TRUE(desk);
        }
    }

    // Both desks' steps at the same moment; each reports whether it went through.
    std::pair<bool, bool> Race(const std::function<bool(CDBRemote&)>& a, const std::function<bool(CDBRemote&)>& b)
    {
        std::barrier start(2);
        bool doneB = false;
        std::thread other([&] {
            start.arrive_and_wait();
            doneB = b(*desks[1]);
        });
        start.arrive_and_wait();
        const bool doneA = a(*desks[0]);
        other.join();
        return {doneA, doneB};
    }

    void Fresh()
    {
        for (const char* table : {"t_clsmem", "t_baobanhis", "liushui", "qiankuan", "t_daka"})
            ASSERT_EQ(Exec(std::string("delete from ") + table), 0) << table;
    }

    static void Report(const char* race, int rounds, int wrong)
    {
        std::cout << "[race] " << race << ": " << rounds << " rounds, " << wrong << " wrong\n";
    }

    std::unique_ptr<CDBRemote> desks[2];
};

// ---- one enrolment undone twice ----

// A renewal of 5 lessons paid 500 on top of an enrolment of 10; the history row as a page lists it.
struct Renewed {
    ClassMemberRec membership;
    ClassMemberRec history;
};

TEST_F(MovesRaces, OneEnrolmentUndoneAtTwoDesksIsUndoneOnce)
{
    MemberRec& student = Student("李雷");
    auto renew = [&]() -> Renewed {
        Renewed r;
        r.membership = Enrolled(student, 800, 10, 0);
        EnrolmentOrder o = Order(student, 5, 0, true);
        o.enrol.uXueFei = 500;
        o.enrol.uShuFei = 0;
        PaymentRec pay = Pay(o, 500);
        EXPECT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
        auto h = store->GetEnrolment(o.enrol.uHisId);
        EXPECT_TRUE(h);
        if (h)
            r.history = *h;
        return r;
    };
    auto settled = [&](const Renewed& r) {
        return Count(StrFormat("select uTotalKeShi from t_clsmem where uId=%d", r.membership.uId)) == 10 &&
               Count("select count(*) from liushui where ls_strMemo like '撤销报班%'") == 1 &&
               JournalSums() == "800.00|0.00|0.00|0.00|0.00|0.00";
    };
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const Renewed r = renew();
        auto undo = [&](CDBRemote& s) { return !UndoHistoryRow(s, r.history, g_curUser).Failed(); };
        const auto [a, b] = Race(undo, undo);
        if (a == b || !settled(r))
            ++wrong;
    }
    Report("one enrolment undone at two desks", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // A stale page: the other desk undid the row after this page listed it.
    Fresh();
    const Renewed r = renew();
    ASSERT_FALSE(UndoHistoryRow(*desks[1], r.history, g_curUser).Failed());
    const std::string before = Counts() + "|" + JournalSums();
    const EnrolStepFailure f = UndoHistoryRow(*desks[0], r.history, g_curUser);
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.text, QStringLiteral("该报班记录已被删除"));
    EXPECT_EQ(Counts() + "|" + JournalSums(), before);
    EXPECT_TRUE(settled(r));
}

// ---- class transfer against a lesson transfer ----

struct TransferDesks {
    ClassTransferOrder order; // as the page built it before the payment dialog
    PaymentRec pay;           // as the payment dialog settled it
    ClassMemberRec out, in;   // the other desk's lesson transfer
};

TEST_F(MovesRaces, AClassTransferNeverCreditsLessonsGivenAwayMeanwhile)
{
    MemberRec& student = Student("李雷");
    MemberRec& receiver = Student("韩梅梅");
    const ClassRec& cls = *g_appCache->FindCachedClass(kOtherClass);
    // Paid 1200 for 24 lessons, 8 taken: the new class of 1100 costs 300 more; the other desk
    // gives 6 of the 16 lessons left to another student.
    auto prepare = [&]() -> TransferDesks {
        TransferDesks d;
        d.order.old = Enrolled(student, 1200, 24, 8);
        d.order.student = student;
        d.order.paidTuition = 1200;
        d.order.enrol = BuildTransferEnrolment(d.order.old, cls, 1000, 100, 24, QString(), kBranch, g_curUser);
        d.order.amount = ProposeTransferAmount(1200, 24, 8, 1000, 100);
        d.pay.fTotal = static_cast<float>(d.order.amount);
        d.pay.fXianJin = d.pay.fTotal;
        BuildGift(d.order.old, receiver, kClass, 6, d.out, d.in);
        return d;
    };
    // Lessons handed out over both students and the new class may not exceed the 16 left.
    auto lessonsOut = [&] {
        return Count(StrFormat("select ifnull(sum(uTotalKeShi - uCostTimes), 0) from t_clsmem where uMemId=%d and"
                               " uClsId=%d",
                               receiver.mem_uId, kClass));
    };
    constexpr int kRounds = 24;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        TransferDesks d = prepare();
        const auto [moved, given] = Race(
            [&](CDBRemote& s) { return !WriteClassTransfer(s, d.order, &d.pay, g_curUser).Failed(); },
            [&](CDBRemote& s) { return !WriteLessonTransfer(s, d.out, d.in).Failed(); });
        if (moved == given || (given && lessonsOut() != 6))
            ++wrong;
    }
    Report("class transfer against a lesson transfer", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // The lesson transfer lands while this desk's payment dialog is open: refused, nothing paid.
    Fresh();
    TransferDesks d = prepare();
    ASSERT_FALSE(WriteLessonTransfer(*desks[1], d.out, d.in).Failed());
    const std::string before = Counts() + "|" + JournalSums();
    const EnrolStepFailure f = WriteClassTransfer(*desks[0], d.order, &d.pay, g_curUser);
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.text, QStringLiteral("剩余课时已变化，请重新调班"));
    EXPECT_EQ(Counts() + "|" + JournalSums(), before);
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uCostTimes, uStatu) from t_clsmem where uId=%d",
                               d.order.old.uId)),
              "18|8|0");
}

// ---- withdrawal against a roll call ----

TEST_F(MovesRaces, AWithdrawalNeverRefundsALessonTheRollCallTook)
{
    MemberRec& student = Student("李雷");
    // Paid 1000 for 10 lessons, 2 taken when the dialog counted: it proposes 800.
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec rec = Enrolled(student, 1000, 10, 2);
        const int proposed = ProposeRefund(1000, rec.uTotalKeShi, rec.uCostTimes);
        Race(
            [&](CDBRemote& s) {
                ClassMemberRec mine = rec;
                MemberRec payer = student;
                return !WriteWithdrawal(s, mine, payer, proposed, 1000, RefundMode::kCash, g_curUser).Failed();
            },
            [&](CDBRemote& s) {
                // The vendor's roll call deducts one lesson of a student still in the class.
                return s.ExecuteUtf8(StrFormat("update t_clsmem set uCostTimes=uCostTimes+1 where uId=%d and uStatu=0",
                                               rec.uId)) == 0;
            });
        const int consumed = Count(StrFormat("select uCostTimes from t_clsmem where uId=%d", rec.uId));
        const int refunded = -Count("select ifnull(sum(ls_fXianJin), 0) from liushui where ls_strMemo like '退班%'");
        const int stored = Count(StrFormat("select uTuiFei from t_clsmem where uId=%d", rec.uId));
        if (refunded != stored || refunded > ProposeRefund(1000, 10, consumed) || refunded == 0)
            ++wrong;
    }
    Report("withdrawal against a roll call", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // The roll call lands while the withdrawal dialog is open: 700 for the 7 lessons left.
    Fresh();
    ClassMemberRec rec = Enrolled(student, 1000, 10, 2);
    const int proposed = ProposeRefund(1000, rec.uTotalKeShi, rec.uCostTimes);
    ASSERT_EQ(desks[1]->ExecuteUtf8(StrFormat("update t_clsmem set uCostTimes=uCostTimes+1 where uId=%d", rec.uId)), 0);
    MemberRec payer = student;
    ASSERT_FALSE(WriteWithdrawal(*desks[0], rec, payer, proposed, 1000, RefundMode::kCash, g_curUser).Failed());
    EXPECT_EQ(Scalar("select group_concat(ls_fXianJin) from liushui where ls_strMemo like '退班%'"), "-700.00");
    EXPECT_EQ(rec.uTuiFei, 700);
}

} // namespace
} // namespace enroltest
