// The enrolment and its undo under a real deadlock forced before each of their statements in
// turn: the desk is told done and the whole act stands, or told failed and nothing of it does.
// Without the store refusing what follows a deadlock, the act's later statements committed one
// by one and the desk was told done with its first statements gone.
#include "data/store/schoolstore.h"
#include "enrol_fixture.h"

#include "support/forced_deadlock.h"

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
};

TEST_F(EnrolUnderDeadlock, AnEnrolmentIsToldDoneAndWholeOrFailedAndNothing)
{
    testsupport::ForcedDeadlock deadlock(db->Settings());
    std::vector<int> students;
    testsupport::UnderDeadlockBeforeEachStatement(
        deadlock, [&](int) { students.push_back(ConsultedStudent(static_cast<int>(students.size())).mem_uId); },
        [&](int n) { return Enrol(*store, *g_appCache->FindCachedMember(students.at(n))); },
        [&](int n) { return Effect(students.at(n)); });
}

TEST_F(EnrolUnderDeadlock, AnEnrolmentsUndoIsToldDoneAndWholeOrFailedAndNothing)
{
    testsupport::ForcedDeadlock deadlock(db->Settings());
    std::vector<int> students;
    std::vector<int> histories;
    testsupport::UnderDeadlockBeforeEachStatement(
        deadlock,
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
        [&](int n) { return Effect(students.at(n)); });
}

} // namespace
} // namespace enroltest
