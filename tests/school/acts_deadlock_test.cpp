// The enrolment and its undo under a real deadlock forced before each of their statements in
// turn: the desk is told done and the whole act stands, or told failed and nothing of it does.
// Without the store refusing what follows a deadlock, the act's later statements committed one
// by one and the desk was told done with its first statements gone.
#include "data/store/schoolstore.h"
#include "enrol_fixture.h"

#include "support/forced_deadlock.h"
#include "support/node_turned_away.h"

#include <cstdlib>

namespace enroltest {
namespace {

class EnrolUnderDeadlock : public EnrolStore {
protected:
    // What round n's act left of its student: memberships and their lessons, history rows,
    // journal rows and their cash and balance parts, the consultation's state, the balance.
    std::string Effect(int memberId)
    {
        return Scalar(StrFormat(
            "select concat_ws('|', (select count(*) from t_clsmem where uLibId=1 and uMemId=%d),"
            " (select coalesce(sum(uTotalKeShi), 0) from t_clsmem where uLibId=1 and uMemId=%d),"
            " (select count(*) from t_baobanhis where uLibId=1 and uMemId=%d),"
            " (select count(*) from liushui where ls_uLibId=1 and ls_uMemId=%d),"
            " (select coalesce(sum(ls_fXianJin), 0) from liushui where ls_uLibId=1 and ls_uMemId=%d),"
            " (select coalesce(sum(ls_fYuE), 0) from liushui where ls_uLibId=1 and ls_uMemId=%d),"
            " (select group_concat(uStatu) from t_zixun where uLibId=1 and uMemId=%d),"
            " (select mem_dYuE from member where mem_uLibId=1 and mem_uId=%d))",
            memberId, memberId, memberId, memberId, memberId, memberId, memberId, memberId));
    }
    // A student with a balance and an open consultation.
    MemberRec& ConsultedStudent(int round)
    {
        MemberRec& s = Student(StrFormat("学员%d", round).c_str(), "30");
        EXPECT_EQ(Exec(StrFormat("insert into t_zixun (uCompId, uLibId, uMemId, uStatu) values (1, 1, %d, 0)",
                                 s.mem_uId)),
                  0);
        return s;
    }
    // Ten lessons and two given, paid 820 in cash and 30 from the balance.
    static int Enrol(CDBRemote& desk, const MemberRec& student)
    {
        EnrolmentOrder o = Order(student, 10, 2);
        PaymentRec pay = Pay(o, 820, 0, 30);
        return WriteEnrolment(desk, o, pay, g_curUser).code;
    }

    // The enrolment under the fault before each of its statements in turn.
    void EnrolUnder(testsupport::FaultBeforeStatement& fault, bool mustBeDone)
    {
        std::vector<int> students;
        testsupport::UnderFaultBeforeEachStatement(
            fault, [&](int) { students.push_back(ConsultedStudent(static_cast<int>(students.size())).mem_uId); },
            [&](int n) { return Enrol(*store, *g_appCache->FindCachedMember(students.at(n))); },
            [&](int n) { return Effect(students.at(n)); }, mustBeDone);
    }
    // The undo of an enrolment under the fault before each of its statements in turn.
    void UndoUnder(testsupport::FaultBeforeStatement& fault, bool mustBeDone)
    {
        std::vector<int> students;
        std::vector<int> histories;
        testsupport::UnderFaultBeforeEachStatement(
            fault,
            [&](int) {
                const MemberRec& s = ConsultedStudent(static_cast<int>(students.size()));
                students.push_back(s.mem_uId);
                ASSERT_EQ(Enrol(*store, s), 0) << store->GetLastErrorText().toStdString();
                histories.push_back(std::stoi(Scalar(
                    StrFormat("select max(uId) from t_baobanhis where uLibId=1 and uMemId=%d", s.mem_uId))));
            },
            [&](int n) {
                auto h = CSchoolStore(*store).GetEnrolment(histories.at(n));
                if (!h)
                    return 1;
                return CSchoolStore(*store).UndoEnrolment(*h, g_curUser);
            },
            [&](int n) { return Effect(students.at(n)); }, mustBeDone);
    }
};

TEST_F(EnrolUnderDeadlock, AnEnrolmentIsToldDoneAndWholeOrFailedAndNothing)
{
    testsupport::ForcedDeadlock deadlock(db->Settings());
    EnrolUnder(deadlock, false);
}

TEST_F(EnrolUnderDeadlock, AnEnrolmentsUndoIsToldDoneAndWholeOrFailedAndNothing)
{
    testsupport::ForcedDeadlock deadlock(db->Settings());
    UndoUnder(deadlock, false);
}

// A cluster node that turns statements away (1047) for a while, before each statement in turn:
// the desk waits for it, however the step that met it passes the code on, and is told done.
// Without the store noting that the node turned the transaction away, a step that made the code
// its own failure had the act told failed at once.
// Runs alone (its name ends in Soak): the node it turns away serves every desk of the run.
class EnrolTurnedAwaySoak : public EnrolUnderDeadlock {};

TEST_F(EnrolTurnedAwaySoak, AnEnrolmentAndItsUndoWaitOutANodeTurningStatementsAway)
{
    if (!std::getenv("TESSEL_TEST_GALERA_DIR"))
        GTEST_SKIP() << "no cluster: run scripts/test --galera";
    testsupport::NodeTurnsAway away;
    EnrolUnder(away, true);
    UndoUnder(away, true);
    EXPECT_GT(away.BeginsTurnedAway(), 0) << "the node never turned a desk's retry away";
}

} // namespace
} // namespace enroltest
