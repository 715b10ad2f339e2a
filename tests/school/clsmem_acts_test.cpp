// The student page's acts run by the runner: the session takes the server's balance and sends
// one notice only after a commit; a refusal or a lost connection changes neither side.

#include "moves_fixture.h"

#include "school/students/clsmemacts.h"
#include "school/schoolservice.h"
#include "shell/session.h"

#include <QSignalSpy>

namespace enroltest {
namespace {

TEST_F(MovesStore, AWithdrawalChangesTheSessionOnlyAfterItsCommit)
{
    const struct {
        const char* name;
        bool server;
        bool withdrawnMeanwhile; // another desk withdrew the student while the dialog was open
        bool done;
        const char* message;     // text|caption shown, empty for none
        const char* balance;     // the server's and the cache's balance after
        int notices;
    } cases[] = {
        {"into the balance", true, false, true, "", "600.00", 1},
        {"withdrawn at the other desk", true, true, false, "非正常状态学员不能退班|错误", "0.00", 0},
        {"no server", false, false, false, "连接服务器失败（可能是网速太慢）|提示", "0.00", 0},
    };
    MemberRec& student = Student("李雷");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Exec("delete from t_clsmem"), 0);
        ASSERT_EQ(Exec("delete from t_baobanhis"), 0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
        ASSERT_EQ(Exec("update member set mem_dYuE=0"), 0);
        student.mem_dYuE = 0;
        const ClassMemberRec rec = Enrolled(student, 1200, 24, 0);
        if (c.withdrawnMeanwhile) {
            ASSERT_EQ(Exec(StrFormat("update t_clsmem set uStatu=6 where uId=%d", rec.uId)), 0);
        }
        const std::string journal = JournalSums();
        recorder.Clear();
        QSignalSpy notices(&Session(), &CSession::membersChanged);

        CWithdrawalAct act(rec, 600, 1200, RefundMode::kToBalance, Session().User());
        const bool done = CSchoolService(nullptr, [&]() -> std::unique_ptr<CDBRemote> {
            return c.server ? Connect() : nullptr;
        }).RunStudentAct(act, QStringLiteral("提示"));

        EXPECT_EQ(done, c.done);
        QStringList shown;
        for (const testsupport::ShownMessage& m : recorder.Shown())
            shown << m.text + '|' + m.caption;
        EXPECT_EQ(shown.join('/'), QString::fromUtf8(c.message));
        EXPECT_EQ(Balance(student), c.balance);
        EXPECT_EQ(QString::number(Session().Cache().FindCachedMember(student.mem_uId)->mem_dYuE, 'f', 2).toStdString(),
                  c.balance);
        ASSERT_EQ(notices.count(), c.notices);
        if (c.notices) {
            EXPECT_EQ(notices.at(0).at(0).toInt(), kBranch);
            EXPECT_EQ(notices.at(0).at(1).value<QList<int>>(), QList<int>{student.mem_uId});
            EXPECT_EQ(act.Record().uStatu, kClsMemWithdrawn);
            EXPECT_EQ(act.Record().uTuiFei, 600);
        } else {
            EXPECT_EQ(JournalSums(), journal);
        }
    }
}

} // namespace
} // namespace enroltest
