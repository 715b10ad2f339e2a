// Two desks on one student's enrolments, on the real server: each desk on its own connection
// and thread, released together, many rounds; and once with the other desk's step inside the
// window where this desk waits for its user.
#include "data/store/schoolstore.h"
#include "moves_fixture.h"
#include "support/race.h"

#include "school/students/clsmemacts.h"
#include "school/schoolservice.h"
#include "school/students/clsmemmoves.h"
#include "school/students/enrolhistory.h"
#include "support/payment_script.h"

#include <functional>
#include <iostream>

namespace enroltest {
namespace {

class MovesRaces : public MovesDesks {
protected:
    // Both desks' steps at the same moment; each reports whether it went through.
    std::pair<bool, bool> Race(const std::function<bool(CDBRemote&)>& a, const std::function<bool(CDBRemote&)>& b)
    {
        return testsupport::RaceTogether([&] { return a(*desks[0]); }, [&] { return b(*desks[1]); });
    }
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
        auto h = CSchoolStore(*store).GetEnrolment(o.enrol.uHisId);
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
        d.pay.fTotal = Money::FromYuan(d.order.amount);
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

// ---- withdrawal against a lesson transfer ----

TEST_F(MovesRaces, AWithdrawalNeverPaysBackLessonsGivenAwayMeanwhile)
{
    MemberRec& student = Student("李雷");
    MemberRec& receiver = Student("韩梅梅");
    // Paid 1000 for 10 lessons, 2 taken: the dialog proposes 800; the other desk gives 6 away.
    auto withdraw = [&](CDBRemote& s, const ClassMemberRec& rec) {
        ClassMemberRec mine = rec;
        MemberRec payer = student;
        return WriteWithdrawal(s, mine, payer, 800, 1000, RefundMode::kCash, g_curUser);
    };
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec rec = Enrolled(student, 1000, 10, 2);
        ClassMemberRec out, in;
        BuildGift(rec, receiver, kClass, 6, out, in);
        const auto [withdrawn, given] = Race([&](CDBRemote& s) { return !withdraw(s, rec).Failed(); },
                                             [&](CDBRemote& s) { return !WriteLessonTransfer(s, out, in).Failed(); });
        if (withdrawn == given)
            ++wrong;
    }
    Report("withdrawal against a lesson transfer", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // The lesson transfer lands while the withdrawal dialog is open: refused, nothing paid back.
    Fresh();
    const ClassMemberRec rec = Enrolled(student, 1000, 10, 2);
    ClassMemberRec out, in;
    BuildGift(rec, receiver, kClass, 6, out, in);
    ASSERT_FALSE(WriteLessonTransfer(*desks[1], out, in).Failed());
    const EnrolStepFailure f = withdraw(*desks[0], rec);
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.text, QStringLiteral("剩余课时已变化，请重新退班"));
    EXPECT_EQ(Scalar("select count(*) from liushui where ls_strMemo like '退班%'"), "0");
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uStatu) from t_clsmem where uId=%d", rec.uId)), "4|0");
}

// ---- the class transfer's re-check counts lessons ----

TEST_F(MovesRaces, AClassTransferComparesTheLessonsLeftNotTheirPaidValue)
{
    MemberRec& student = Student("李雷");
    MemberRec& receiver = Student("韩梅梅");
    const ClassRec& cls = *g_appCache->FindCachedClass(kOtherClass);
    struct Case {
        int paid, lessons, taken, given;
    };
    // 5 of 5 left after a gift of 5 is worth what 10 of 10 was.
    const Case cases[] = {{1000, 10, 0, 5}, {1000, 10, 0, 1}, {1200, 24, 8, 6}};
    auto prepare = [&](const Case& c) -> TransferDesks {
        TransferDesks d;
        d.order.old = Enrolled(student, c.paid, c.lessons, c.taken);
        d.order.student = student;
        d.order.paidTuition = c.paid;
        d.order.enrol = BuildTransferEnrolment(d.order.old, cls, 1000, 100, c.lessons, QString(), kBranch, g_curUser);
        d.order.amount = ProposeTransferAmount(c.paid, c.lessons, c.taken, 1000, 100);
        d.pay.fTotal = Money::FromYuan(d.order.amount);
        d.pay.fXianJin = d.pay.fTotal;
        BuildGift(d.order.old, receiver, kClass, c.given, d.out, d.in);
        return d;
    };
    auto opener = [this] { return Connect(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("%d paid, %d lessons, %d taken, %d given", c.paid, c.lessons, c.taken, c.given));
        constexpr int kRounds = 20;
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            Fresh();
            TransferDesks d = prepare(c);
            const auto [moved, given] = Race(
                [&](CDBRemote& s) { return !WriteClassTransfer(s, d.order, &d.pay, g_curUser).Failed(); },
                [&](CDBRemote& s) { return !WriteLessonTransfer(s, d.out, d.in).Failed(); });
            const int credited = Count(StrFormat("select ifnull(sum(uTotalKeShi - uCostTimes), 0) from t_clsmem where"
                                                 " uMemId=%d and uClsId=%d",
                                                 student.mem_uId, kOtherClass));
            if (moved == given || credited != (moved ? c.lessons : 0))
                ++wrong;
        }
        Report("class transfer against a lesson transfer, lessons compared", kRounds, wrong);
        EXPECT_EQ(wrong, 0);

        // The lesson transfer lands while this desk's payment dialog is open, the act run as the
        // page runs it: refused, nothing paid, nothing credited.
        Fresh();
        TransferDesks d = prepare(c);
        CClassTransferAct act(d.order, g_curUser);
        std::string before;
        testsupport::PaymentScript script([&](PaymentRec& pay, QWidget*) {
            EXPECT_FALSE(WriteLessonTransfer(*desks[1], d.out, d.in).Failed());
            before = Counts() + "|" + JournalSums();
            pay.fXianJin = pay.fTotal;
            return true;
        });
        recorder.Clear();
        EXPECT_FALSE(CSchoolService(nullptr, opener).RunStudentAct(act, QStringLiteral("提示")));
        EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("剩余课时已变化，请重新调班")});
        EXPECT_EQ(Counts() + "|" + JournalSums(), before);
    }
}

// ---- a history correction from a stale page ----

TEST_F(MovesRaces, AHistoryCorrectionFromAStalePageWritesNothing)
{
    MemberRec& student = Student("李雷");
    // A renewal of 5 lessons paid 500 on an enrolment of 10; the page lists its history row.
    auto renewed = [&]() -> ClassMemberRec {
        Enrolled(student, 800, 10, 0);
        EnrolmentOrder o = Order(student, 5, 0, true);
        o.enrol.uXueFei = 500;
        o.enrol.uShuFei = 0;
        PaymentRec pay = Pay(o, 500);
        EXPECT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
        auto h = CSchoolStore(*store).GetEnrolment(o.enrol.uHisId);
        return h ? *h : ClassMemberRec();
    };
    auto edit = [](ClassMemberRec e, int lessons, int tuition) {
        e.uTotalKeShi = lessons;
        e.uXueFei = tuition;
        return e;
    };
    auto opener = [this] { return Connect(); };
    // The correction as the page runs it: the act, with the payment dialog when it redoes the payment.
    auto correct = [&](const ClassMemberRec& h, const ClassMemberRec& edited, const std::function<void()>& meanwhile) {
        const bool redo = CorrectionRedoesPayment(h, edited);
        CHistoryCorrectionAct act(h, edited, redo, student);
        testsupport::PaymentScript script([&](PaymentRec& pay, QWidget*) {
            meanwhile();
            pay.fXianJin = pay.fTotal;
            return true;
        });
        if (!redo)
            meanwhile();
        return CSchoolService(nullptr, opener).RunStudentAct(act, QStringLiteral("提示"));
    };
    struct Case {
        const char* name;
        // The other desk's step on the same row, after this page listed it.
        std::function<bool(const ClassMemberRec&)> other;
        int lessons, tuition; // this page's correction
        const char* message;
        int membershipLessons; // as the other desk left them
    };
    const Case cases[] = {
        {"undone, then corrected with its payment",
         [&](const ClassMemberRec& h) { return !UndoHistoryRow(*desks[1], h, g_curUser).Failed(); }, 6, 600,
         "该报班记录已被删除", 10},
        {"undone, then its lessons corrected",
         [&](const ClassMemberRec& h) { return !UndoHistoryRow(*desks[1], h, g_curUser).Failed(); }, 6, 500,
         "该报班记录已被删除", 10},
        {"corrected, then corrected again",
         [&](const ClassMemberRec& h) {
             ClassMemberRec row = h;
             return !WriteHistoryCorrection(*desks[1], row, edit(h, 7, 500), nullptr, nullptr, g_curUser).Failed();
         },
         6, 500, "报班记录已被其他操作修改，请刷新后重试", 17},
        {"corrected with its payment, then corrected again",
         [&](const ClassMemberRec& h) {
             ClassMemberRec row = h;
             MemberRec payer = student;
             PaymentRec pay;
             pay.fTotal = pay.fXianJin = Money::FromYuan(700);
             return !WriteHistoryCorrection(*desks[1], row, edit(h, 7, 700), &payer, &pay, g_curUser).Failed();
         },
         6, 600, "报班记录已被其他操作修改，请刷新后重试", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const ClassMemberRec h = renewed();
        std::string before;
        recorder.Clear();
        EXPECT_FALSE(correct(h, edit(h, c.lessons, c.tuition), [&] {
            EXPECT_TRUE(c.other(h));
            before = Counts() + "|" + JournalSums();
        }));
        EXPECT_EQ(recorder.Texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Counts() + "|" + JournalSums(), before);
        EXPECT_EQ(Count(StrFormat("select uTotalKeShi from t_clsmem where uMemId=%d", student.mem_uId)),
                  c.membershipLessons);
    }

    // Two desks correcting the row from one page at once: one correction stands, once.
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec h = renewed();
        auto fix = [&](CDBRemote& s, int lessons, int tuition) {
            ClassMemberRec row = h;
            MemberRec payer = student;
            PaymentRec pay;
            pay.fTotal = pay.fXianJin = Money::FromYuan(tuition);
            return !WriteHistoryCorrection(s, row, edit(h, lessons, tuition), &payer, &pay, g_curUser).Failed();
        };
        const auto [a, b] = Race([&](CDBRemote& s) { return fix(s, 6, 600); },
                                 [&](CDBRemote& s) { return fix(s, 7, 700); });
        const int lessons = Count(StrFormat("select uTotalKeShi from t_clsmem where uMemId=%d", student.mem_uId));
        const int reversals = Count("select count(*) from liushui where ls_strMemo like '修改报班%'");
        if (a == b || lessons != (a ? 16 : 17) || reversals != 1 ||
            JournalSums() != (a ? "1400.00|0.00|0.00|0.00|0.00|0.00" : "1500.00|0.00|0.00|0.00|0.00|0.00"))
            ++wrong;
    }
    Report("two corrections of one history row", kRounds, wrong);
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace enroltest
