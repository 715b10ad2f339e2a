// The student page follows the session's class members: a membership changed by another
// desk's act, one that joins its class and one that leaves show at once, the selected student
// still selected; a membership of another class stays off the list.
#include "moves_fixture.h"

#include "school/students/clsmemacts.h"
#include "school/schoolservice.h"
#include "school/students/dlgclsmemmanage.h"
#include "shell/session.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

namespace enroltest {
namespace {

class ClassMembersFollow : public MovesStore {
protected:
    // The member id of the selected row's membership (0: none).
    int SelectedStudent(const CDlgClsMemManage& page) const
    {
        const ClassMemberRec* rec = page.SelectedRecord();
        return rec ? rec->uMemId : 0;
    }
    // The status texts of the rows, by student name.
    static std::map<QString, QString> Statuses(const CDlgClsMemManage& page)
    {
        std::map<QString, QString> out;
        for (int row = 0; row < page.MemberGrid()->GetRowCount(); ++row)
            out[page.MemberGrid()->GetItemText(row, 1).section(u'(', 0, 0)] = page.MemberGrid()->GetItemText(row, 8);
        return out;
    }
};

TEST_F(ClassMembersFollow, ChangesMadeElsewhereShowWithTheSelectionKept)
{
    MemberRec& li = Student("李雷");
    MemberRec& han = Student("韩梅");
    const ClassMemberRec liMembership = Enrolled(li, 800, 10, 0);
    Enrolled(han, 800, 10, 0);
    CDlgClsMemManage page;
    page.LoadByClass(kClass);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    ASSERT_EQ(page.MemberGrid()->GetRowCount(), 2);
    for (int row = 0; row < 2; ++row)
        if (page.MemberGrid()->GetItemText(row, 1).startsWith(QStringLiteral("韩梅")))
            page.MemberGrid()->SelectRow(row);
    ASSERT_EQ(SelectedStudent(page), han.mem_uId);

    // Another desk pauses 李雷 through the act.
    CMemberStatusAct pause(liMembership, kClsMemPaused, QStringLiteral("错误"), g_curUser);
    ASSERT_TRUE(CSchoolService().RunStudentAct(pause, QStringLiteral("错误"))) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Statuses(page), (std::map<QString, QString>{{QStringLiteral("李雷"), QStringLiteral("暂停(2)")},
                                                           {QStringLiteral("韩梅"), QStringLiteral("正常(0)")}}));
    EXPECT_EQ(SelectedStudent(page), han.mem_uId);

    // A membership of the class joins; one of another class does not.
    auto membership = [&](int id, int classId, const char* name) {
        ClassMemberRec m = liMembership;
        m.uId = id;
        m.uClsId = classId;
        m.uMemId = 9000 + id;
        m.strMemName = QString::fromUtf8(name);
        m.uStatu = kClsMemNormal;
        return m;
    };
    Session().PutClassMember(membership(7001, kClass, "王芳"));
    Session().PutClassMember(membership(7002, kOtherClass, "赵强"));
    EXPECT_EQ(Statuses(page), (std::map<QString, QString>{{QStringLiteral("李雷"), QStringLiteral("暂停(2)")},
                                                           {QStringLiteral("韩梅"), QStringLiteral("正常(0)")},
                                                           {QStringLiteral("王芳"), QStringLiteral("正常(0)")}}));
    EXPECT_EQ(SelectedStudent(page), han.mem_uId);

    // 李雷's membership leaves.
    ASSERT_TRUE(Session().RemoveClassMember(kBranch, liMembership.uId));
    EXPECT_EQ(Statuses(page), (std::map<QString, QString>{{QStringLiteral("韩梅"), QStringLiteral("正常(0)")},
                                                           {QStringLiteral("王芳"), QStringLiteral("正常(0)")}}));
    EXPECT_EQ(SelectedStudent(page), han.mem_uId);
}

} // namespace
} // namespace enroltest
