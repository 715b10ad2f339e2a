// The student page's acts against another desk, on the real server: enrolment, the enrolment
// of a consulting student, arrears, status, class-hour correction and check-in deletion. Each
// desk on its own connection and thread, released together, many rounds; and once with the
// other desk's step inside the window where this desk's dialog is open.
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "moves_fixture.h"

#include "data/records/records_consult.h"
#include "school/rollcall/checkindelete.h"
#include "school/students/clsmemacts.h"
#include "school/schoolservice.h"
#include "school/consultations/consultlogic.h"
#include "school/setup/setupwrites.h"
#include "support/payment_script.h"
#include "support/race.h"

#include <iostream>

namespace enroltest {
namespace {

// Supplies the steps the races are built from. Each test checks the end state on the server, where
// the two desks' acts may have landed in either order and the result must be the same.
class ActRaces : public MovesDesks {
protected:
    // Total lessons, lessons used and status of one membership. Enrolled(student, 800, 10, 2)
    // starts out as "10|2|0", and the expected strings below are worked out from there.
    std::string Lessons(int id)
    {
        return Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uCostTimes, uStatu) from t_clsmem where uId=%d", id));
    }
    // The vendor's roll call: one lesson of the membership.
    bool RollCall(CDBRemote& s, int id)
    {
        // Adds to the column in the statement itself, so it counts on whatever the row holds at
        // that moment. An act that writes back a count it read earlier would erase this lesson.
        return s.ExecuteUtf8(StrFormat("update t_clsmem set uCostTimes=uCostTimes+1 where uId=%d", id)) == 0;
    }
    // A renewal of 5 lessons paid 500 in cash, as the page hands it over.
    EnrolmentOrder Renewal(const MemberRec& student)
    {
        // The 500 is the whole price, with uShuFei set to 0, so a renewal adds exactly 5 lessons
        // and 500 in cash to the expected sums.
        EnrolmentOrder o = Order(student, 5, 0, true);
        o.enrol.uXueFei = 500;
        o.enrol.uShuFei = 0;
        return o;
    }
    // The act as the page runs it, the other desk's step inside the payment dialog.
    bool RunWithPayment(CClsMemAct& act, const std::function<void()>& meanwhile)
    {
        // Takes the place of the payment dialog while it is in scope. The other desk's step runs
        // first, at a point where this act has already read its data but not yet written, then the
        // total is paid in cash.
        testsupport::PaymentScript script([&](PaymentRec& pay, QWidget*) {
            meanwhile();
            pay.fXianJin = pay.fTotal;
            return true;
        });
        // The service opens its own connection through Connect(), so the act does not share one
        // with desks[1], which the callback uses.
        return CSchoolService(nullptr, [this] { return Connect(); }).RunStudentAct(act, QStringLiteral("提示"));
    }

};

TEST_F(ActRaces, EnrolmentsAddToWhatTheMembershipHoldsNow)
{
    MemberRec& student = Student("李雷");
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The sums below are for one round, so each round has to start from a reset state.
        Fresh();
        const ClassMemberRec m = Enrolled(student, 800, 10, 2);
        const auto [a, b] = testsupport::RaceTogether(
            [&] {
                // Order and payment are built inside the thread, so the two desks share no record
                // that a write could change.
                EnrolmentOrder o = Renewal(student);
                PaymentRec pay = Pay(o, 500);
                return !WriteEnrolment(*desks[0], o, pay, g_curUser).Failed();
            },
            [&] { return RollCall(*desks[1], m.uId); });
        // 10 + 5 = 15 lessons, 2 + 1 = 3 used, 800 + 500 = 1300 in cash. A renewal that wrote back
        // the count it had read would leave 15|2 when the roll call came in between.
        if (!a || !b || Lessons(m.uId) != "15|3|0" || JournalSums() != "1300.00|0.00|0.00|0.00|0.00|0.00")
            ++wrong;
    }
    Report("renewal against a roll call", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // Two desks renew at once: both renewals count, each paid once.
    wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec m = Enrolled(student, 800, 10, 2);
        auto renew = [&](CDBRemote& s) {
            EnrolmentOrder o = Renewal(student);
            PaymentRec pay = Pay(o, 500);
            return !WriteEnrolment(s, o, pay, g_curUser).Failed();
        };
        const auto [a, b] = testsupport::RaceTogether([&] { return renew(*desks[0]); }, [&] { return renew(*desks[1]); });
        // Both renewals must count: 10 + 5 + 5 = 20 lessons and 800 + 500 + 500 = 1800. If one
        // overwrote the other, the total would stop at 15 while both were paid.
        if (!a || !b || Lessons(m.uId) != "20|2|0" || JournalSums() != "1800.00|0.00|0.00|0.00|0.00|0.00")
            ++wrong;
    }
    Report("two renewals", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // A roll call and another desk's renewal land while this desk's payment dialog is open.
    Fresh();
    const ClassMemberRec m = Enrolled(student, 800, 10, 2);
    EnrolmentOrder order = Renewal(student);
    CEnrolmentAct act(order);
    // The other desk's roll call and renewal are complete before this desk writes, so the act has
    // to add its 5 lessons to 15 and not to the 10 it started from.
    EXPECT_TRUE(RunWithPayment(act, [&] {
        EXPECT_TRUE(RollCall(*desks[1], m.uId));
        EnrolmentOrder other = Renewal(student);
        PaymentRec pay = Pay(other, 500);
        EXPECT_FALSE(WriteEnrolment(*desks[1], other, pay, g_curUser).Failed());
    }));
    EXPECT_EQ(Lessons(m.uId), "20|3|0");
    EXPECT_EQ(JournalSums(), "1800.00|0.00|0.00|0.00|0.00|0.00");
}

TEST_F(ActRaces, AConsultingStudentsEnrolmentAndAnEditOfTheConsultationBothStand)
{
    MemberRec& student = Student("李雷");
    // Starts at level 1. AddConsultation fills in the record's uSeekId, which held() needs later
    // to find the row, so the record is returned after the insert.
    auto consulted = [&] {
        ConsultationRec c;
        c.uCompId = kCompany;
        c.uLibId = kBranch;
        c.uMemId = student.mem_uId;
        c.strMemName = student.mem_strName;
        c.uLevl = 1;
        EXPECT_EQ(CMoneyStore(*store).AddConsultation(c), 0);
        return c;
    };
    auto held = [&](const ConsultationRec& c) {
        return Scalar(StrFormat("select concat_ws('|', uStatu, uLevl) from t_zixun where uSeekId=%d", c.uSeekId));
    };
    const std::string enrolledAndLevel2 = StrFormat("%d|2", kConsultEnrolled);
    // Takes the record by value, so the caller keeps the state as read and can pass both versions
    // to UpdateConsultationChanges.
    auto levelled = [](ConsultationRec c) {
        c.uLevl = 2;
        return c;
    };

    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        ConsultationRec c = consulted();
        // The enrolment is handed c itself while the other thread works from this constant copy,
        // so the two threads do not touch the same object.
        const ConsultationRec read = c;
        const auto [a, b] = testsupport::RaceTogether(
            [&] {
                EnrolmentOrder o = Order(student, 10, 0);
                PaymentRec pay = Pay(o, 850);
                return !EnrolFromConsultation(*desks[0], c, o, pay, g_curUser).Failed();
            },
            [&] { return UpdateConsultationChanges(*desks[1], read, levelled(read)) == 0; });
        if (!a || !b || held(read) != enrolledAndLevel2)
            ++wrong;
    }
    Report("consultation enrolment against an edit of the consultation", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // The edit lands while the enrolment's payment dialog is open.
    Fresh();
    ConsultationRec c = consulted();
    const ConsultationRec read = c;
    EnrolmentOrder order = Order(student, 10, 0);
    CConsultEnrolmentAct act(c, order);
    EXPECT_TRUE(RunWithPayment(act, [&] { EXPECT_EQ(UpdateConsultationChanges(*desks[1], read, levelled(read)), 0); }));
    EXPECT_EQ(held(read), enrolledAndLevel2);

    // The enrolment lands while the consultation's editor is open.
    Fresh();
    c = consulted();
    // Copied before the enrolment, so it still carries the old status, as an editor opened earlier
    // would.
    const ConsultationRec listed = c;
    EnrolmentOrder other = Order(student, 10, 0);
    PaymentRec pay = Pay(other, 850);
    ASSERT_FALSE(EnrolFromConsultation(*desks[1], c, other, pay, g_curUser).Failed());
    // The save comes from that older copy. Writing all its fields back would undo the enrolled
    // status; the check wants the enrolled status and level 2 together.
    EXPECT_EQ(UpdateConsultationChanges(*desks[0], listed, levelled(listed)), 0);
    EXPECT_EQ(held(listed), enrolledAndLevel2);
}

TEST_F(ActRaces, ArrearsArePaidOnce)
{
    MemberRec& student = Student("李雷");
    // 850 due, 350 paid at the enrolment: 500 owed.
    auto owing = [&]() -> ClassMemberRec {
        EnrolmentOrder o = Order(student, 10, 0);
        PaymentRec pay = Pay(o, 350, 500);
        EXPECT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
        // The membership is read back by class and member because the caller needs its id. If it
        // is missing, a blank record is returned and the checks that follow fail.
        auto m = CSchoolStore(*store).GetClassMember(kClass, student.mem_uId);
        return m ? *m : ClassMemberRec();
    };
    // The record comes in by value, so each desk works on its own copy, and the due amount is paid
    // in full in cash.
    auto payOff = [&](CDBRemote& s, ClassMemberRec rec, const ArrearsDue& due) {
        MemberRec payer = student;
        PaymentRec pay;
        pay.fTotal = pay.fXianJin = due.amount;
        return WriteArrearsPayment(s, rec, due, payer, pay, g_curUser);
    };
    // 350 at the enrolment plus the 500 owed. Had both desks been paid, the first figure would be
    // 1350.00.
    const std::string paidOnce = "850.00|0.00|0.00|0.00|0.00|0.00";
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec rec = owing();
        ArrearsDue due;
        // Looked up once before the race, so both desks set out with the same debt and each
        // believes it is still open.
        ASSERT_EQ(FindUnpaidArrears(*store, rec, due), 0);
        const auto [a, b] = testsupport::RaceTogether([&] { return !payOff(*desks[0], rec, due).Failed(); },
                                                      [&] { return !payOff(*desks[1], rec, due).Failed(); });
        // Exactly one desk may succeed: a == b would mean both were paid or both refused. The
        // lessons stay at 10|0|0, as paying a debt adds none.
        if (a == b || JournalSums() != paidOnce || Lessons(rec.uId) != "10|0|0")
            ++wrong;
    }
    Report("one arrears paid at two desks", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // The other desk pays while this desk's payment dialog is open: refused, nothing paid.
    Fresh();
    const ClassMemberRec rec = owing();
    ArrearsDue due;
    ASSERT_EQ(FindUnpaidArrears(*store, rec, due), 0);
    CArrearsAct act(rec, due, student);
    std::string before;
    recorder.Clear();
    EXPECT_FALSE(RunWithPayment(act, [&] {
        EXPECT_FALSE(payOff(*desks[1], rec, due).Failed());
        // Taken after the other desk's payment and before this act goes on, so any row or amount
        // the refused act left behind makes the later comparison fail.
        before = Counts() + "|" + JournalSums();
    }));
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("该欠费已经补交过了")});
    EXPECT_EQ(Counts() + "|" + JournalSums(), before);
    EXPECT_EQ(JournalSums(), paidOnce);
}

TEST_F(ActRaces, AStatusChangeNeedsTheStatusThePageChecked)
{
    MemberRec& student = Student("李雷");
    const QString told = QStringLiteral("学员状态已被其他操作修改，请刷新后重试");
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec rec = Enrolled(student, 800, 10, 2);
        auto pause = [&](CDBRemote& s) {
            // A copy for each desk, because WriteMemberStatus is given a record it may change and
            // two threads must not share one.
            ClassMemberRec mine = rec;
            return WriteMemberStatus(s, mine, kClsMemPaused, g_curUser) == 0;
        };
        const auto [a, b] = testsupport::RaceTogether([&] { return pause(*desks[0]); }, [&] { return pause(*desks[1]); });
        // One desk pauses and the other must be refused with this very message. If a succeeded,
        // the loser is desks[1], otherwise desks[0], and the text is read from the loser's
        // connection.
        if (a == b || Lessons(rec.uId) != "10|2|2" || (a ? desks[1] : desks[0])->GetLastErrorText() != told)
            ++wrong;
    }
    Report("one membership paused at two desks", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // Inside this desk's confirmation: the other desk pauses, or the roll call takes the last
    // lesson; the roll call's lesson stays whatever this desk does.
    struct Case {
        const char* name;
        int consumed;
        int newStatus;
        std::function<bool(CDBRemote&, const ClassMemberRec&)> other;
        // Whether this desk's act is expected to go through. If not, the recorder must hold the
        // one refusal text, otherwise nothing.
        bool stands;
        const char* held;
    };
    // What counts is the status the page checked, not the lesson count: a pause meanwhile refuses
    // the act, a roll call does not. In the last case 9 + 1 = 10 lessons are used before the
    // membership is finished, and the count stays at 10.
    const Case cases[] = {
        {"paused meanwhile, then paused", 2, kClsMemPaused,
         [](CDBRemote& s, ClassMemberRec r) { return WriteMemberStatus(s, r, kClsMemPaused, g_curUser) == 0; }, false,
         "10|2|2"},
        {"a roll call meanwhile, then paused", 2, kClsMemPaused,
         [this](CDBRemote& s, const ClassMemberRec& r) { return RollCall(s, r.uId); }, true, "10|3|2"},
        {"the last lesson taken meanwhile, then finished", 9, kClsMemFinished,
         [this](CDBRemote& s, const ClassMemberRec& r) { return RollCall(s, r.uId); }, true, "10|10|4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const ClassMemberRec rec = Enrolled(student, 800, 10, c.consumed);
        // The other desk's step is done before the act is built, but the act gets rec as read
        // earlier. That gives the same stale view as a confirmation left open.
        ASSERT_TRUE(c.other(*desks[1], rec));
        CMemberStatusAct act(rec, c.newStatus, QStringLiteral("错误"), g_curUser);
        recorder.Clear();
        EXPECT_EQ(CSchoolService(nullptr, [this] { return Connect(); }).RunStudentAct(act, QStringLiteral("提示")), c.stands);
        EXPECT_EQ(recorder.Texts(), c.stands ? QStringList() : QStringList{told});
        EXPECT_EQ(Lessons(rec.uId), c.held);
    }
}

TEST_F(ActRaces, AClassHourCorrectionAndACheckInDeletionKeepTheRollCallsLesson)
{
    MemberRec& student = Student("李雷");
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const ClassMemberRec rec = Enrolled(student, 800, 10, 2);
        // Each desk holds its own copy of the membership: the correction writes into its copy.
        ClassMemberRec corrected = rec;
        // A second copy for the other thread, so it does not read the record the correction is
        // writing to.
        const ClassMemberRec listed = rec;
        const auto [a, b] = testsupport::RaceTogether(
            [&] { return !WriteHourCorrection(*desks[0], corrected, 2, 1, QStringLiteral("补课"), g_curUser).Failed(); },
            [&] { return RollCall(*desks[1], listed.uId); });
        // The correction adds 2 + 1 to the total, 10 to 13, and the roll call takes the used
        // lessons from 2 to 3. Neither may write the other's column back.
        if (!a || !b || Lessons(rec.uId) != "13|3|0")
            ++wrong;
    }
    Report("class-hour correction against a roll call", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // Two check-ins, one deleted while the roll call records another lesson.
    auto checkedIn = [&](int lessons) {
        ClassMemberRec rec = Enrolled(student, 800, 10, lessons);
        AttendanceRec a;
        a.uLibId = kBranch;
        a.uClsId = kClass;
        a.uMemId = student.mem_uId;
        a.uAddOper = 3;
        a.daKaDate = QStringLiteral("2026-03-02 10:00:00");
        EXPECT_EQ(CSchoolStore(*store).AddAttendance(a), 0);
        // The check-in's id is read after AddAttendance, which fills it in; the deletion names the
        // check-in by it.
        return std::make_pair(rec, a.uId);
    };
    wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        const auto [rec, checkIn] = checkedIn(2);
        const CheckInDeletion what{kBranch, kClass, student.mem_uId, {checkIn}};
        const auto [a, b] = testsupport::RaceTogether([&] { return !DeleteCheckIns(*desks[0], what).Failed(); },
                                                      [&] { return RollCall(*desks[1], rec.uId); });
        // The deletion gives one lesson back and the roll call takes one: 2 - 1 + 1 = 2. A lost
        // update would show as 1 or 3.
        if (!a || !b || Lessons(rec.uId) != "10|2|0")
            ++wrong;
    }
    Report("check-in deletion against a roll call", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // Inside this desk's window: another correction, a roll call, another desk's deletion.
    Fresh();
    ClassMemberRec rec = Enrolled(student, 800, 10, 2);
    // The other desk corrects through its own copy, so rec keeps the 10 lessons and 2 used that
    // this desk's window still shows.
    ClassMemberRec other = rec;
    ASSERT_FALSE(WriteHourCorrection(*desks[1], other, 3, 0, QStringLiteral("补课"), g_curUser).Failed());
    ASSERT_TRUE(RollCall(*desks[1], rec.uId));
    CHourCorrectionAct act(rec, 2, 0, QStringLiteral("补课"), g_curUser);
    EXPECT_TRUE(CSchoolService(nullptr, [this] { return Connect(); }).RunStudentAct(act, QStringLiteral("提示")));
    // 10 + 3 from the other desk + 2 from this one = 15, with the roll call's lesson making 3
    // used. Working from the stale record would give 12.
    EXPECT_EQ(Lessons(rec.uId), "15|3|0");

    Fresh();
    const auto [listed, checkIn] = checkedIn(2);
    const CheckInDeletion what{kBranch, kClass, student.mem_uId, {checkIn}};
    ASSERT_FALSE(DeleteCheckIns(*desks[1], what).Failed());
    ASSERT_TRUE(RollCall(*desks[1], listed.uId));
    // The check-in is already gone. That is not a failure, but nothing may be counted as deleted
    // and no second lesson given back: 2 - 1 + 1 stays 2, where another refund would leave 1.
    const CheckInDeletionResult r = DeleteCheckIns(*desks[0], what);
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.deleted, 0);
    EXPECT_EQ(Lessons(listed.uId), "10|2|0");
}

} // namespace
} // namespace enroltest
