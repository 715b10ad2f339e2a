// The own password change and the login log page, against the real server.
#include "admin/loginlog.h"
#include "data/records/records_staff.h"
#include "admin/modifypwd.h"

#include "data/appcache.h"
#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "shell/session.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace pwd_test {

namespace {

using testsupport::MsgRecorder;

// The login log test also uses the next id, 72, as a foreign company whose rows must not appear.
constexpr int kCompany = 71;

class PasswordChange : public testsupport::RemoteStoreTest {
protected:
    // The account is written first and then logged in, so the session's user, its typed password
    // and the stored hash all describe teacher 1 with Secret1. Each test starts from that match.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany});
        ASSERT_EQ(Exec(StrFormat("DELETE FROM t_teacher WHERE uCompId=%d", kCompany)), 0);
        const std::string hash = HashPassword(QStringLiteral("Secret1"));
        ASSERT_EQ(Exec(StrFormat("INSERT INTO t_teacher (uCompId, uTeacherId, strName, strPwd) VALUES (%d, 1, '王芳', '%s')",
                                 kCompany, hash.c_str())),
                  0);
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uCompId = kCompany;
                                u.uTeacherId = 1;
                                u.strName = QStringLiteral("王芳");
                            }});
        Session().SetTypedPassword(QStringLiteral("Secret1"));
    }
    // Reads the stored hash anew on each call, so it tells what the server holds now, whatever the
    // session says. The password is checked with VerifyPassword and not by comparing hash texts.
    bool ServerAccepts(const char* password)
    {
        return VerifyPassword(QString::fromUtf8(password),
                              Scalar(StrFormat("SELECT strPwd FROM t_teacher WHERE uCompId=%d AND uTeacherId=1", kCompany)));
    }

    MsgRecorder recorder;
};

TEST_F(PasswordChange, RefusalsLeaveTheAccountAsItWas)
{
    struct Case {
        const char* oldPwd;
        const char* newPwd;
        const char* confirm;
        const char* message;
        // The expected return value, which says whether the dialog may close, not whether the
        // password changed: reusing the old password is refused and still gives true.
        bool closes;
        // The field to return to: 1 goes with a wrong old password, 3 with a new pair that is
        // empty or differs, and 0 with no field.
        int focus;
    };
    // The cases differ from a good change in one point each; the third old password is wrong only
    // in the case of its first letter.
    const Case cases[] = {
        {"Secret1", "abc", "abd", "新密码两次输入的不一致,或者密码为空，请重新输入！", false, 3},
        {"Secret1", "", "", "新密码两次输入的不一致,或者密码为空，请重新输入！", false, 3},
        {"secret1", "abc", "abc", "修改密码必须先输入原始密码!\r\n原始密码输入错误，请重新输入！", false, 1},
        {"Secret1", "Secret1", "Secret1", "修改失败，原因：新密码与原密码相同", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        recorder.Clear();
        int focus = 0;
        EXPECT_EQ(ChangeOwnPassword(QString::fromUtf8(c.oldPwd), QString::fromUtf8(c.newPwd), QString::fromUtf8(c.confirm),
                                    &focus),
                  c.closes);
        ASSERT_EQ(recorder.Shown().size(), 1u);
        EXPECT_EQ(recorder.Shown()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(recorder.Shown()[0].caption, "提示");
        EXPECT_EQ(focus, c.focus);
        // Checked after each case, so no refusal may touch the stored hash or the session's typed
        // password.
        EXPECT_TRUE(ServerAccepts("Secret1"));
        EXPECT_EQ(Session().TypedPassword(), "Secret1");
    }
}

TEST_F(PasswordChange, SuccessStoresTheNewHashAndTheTypedPassword)
{
    // The last argument may be null when the caller has no field to focus. The password mixes
    // Chinese characters and a digit, so it also has to survive the way through hashing and back.
    EXPECT_TRUE(ChangeOwnPassword(QStringLiteral("Secret1"), QStringLiteral("新密码2"), QStringLiteral("新密码2"), nullptr));
    ASSERT_EQ(recorder.Texts(), QStringList{QStringLiteral("修改成功")});
    EXPECT_TRUE(ServerAccepts("新密码2"));
    EXPECT_FALSE(ServerAccepts("Secret1"));
    EXPECT_EQ(Session().TypedPassword(), "新密码2");
    // The global user record must not keep a password after the change.
    EXPECT_TRUE(g_curUser.strPwd.isEmpty());
    // The old one is no longer the current one.
    recorder.Clear();
    EXPECT_FALSE(ChangeOwnPassword(QStringLiteral("Secret1"), QStringLiteral("x"), QStringLiteral("x"), nullptr));
    EXPECT_EQ(recorder.Texts().value(0), "修改密码必须先输入原始密码!\r\n原始密码输入错误，请重新输入！");
}

TEST_F(PasswordChange, DialogStaysOpenOnAMismatchAndClosesAfterTheChange)
{
    CDlgModifyPwd dlg;
    dlg.show();
    dlg.OldEdit()->setText(QStringLiteral("Secret1"));
    dlg.NewEdit()->setText(QStringLiteral("abc"));
    dlg.ConfirmEdit()->setText(QStringLiteral("abx"));
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    // Only the confirmation is corrected, so the old and new password typed before must have
    // survived the refusal.
    dlg.ConfirmEdit()->setText(QStringLiteral("abc"));
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(ServerAccepts("abc"));
}

TEST(LoginLogText, OnlyTheOnlineClientIsTheMiniProgram)
{
    EXPECT_EQ(LoginClientText(QStringLiteral("wxmin")), "微信小程序");
    // The match is exact: upper case, a longer text that merely starts with wxmin, and an empty
    // text all count as the PC client.
    for (const char* other : {"PCClient", "", "WXMIN", "wxmini"})
        EXPECT_EQ(LoginClientText(QString::fromUtf8(other)), "PC客户端") << other;
}

TEST(LoginLogText, OneDayOrARange)
{
    const QDate day(2026, 12, 15);
    // Equal dates give a single comparison, different ones two inclusive bounds: the 15th less 2
    // days starts at the 13th. date() drops the time, so logins late on the last day still count.
    // The text is compared exactly, double space included.
    EXPECT_EQ(BuildLoginLogQuery(day, day, 7), "SELECT * FROM logininfo WHERE date(lg_strDate) = '2026-12-15' and lg_uLibId=7;");
    EXPECT_EQ(BuildLoginLogQuery(day.addDays(-2), day, 7),
              "SELECT * FROM logininfo WHERE date(lg_strDate) >= '2026-12-13' and date(lg_strDate) <= '2026-12-15'  and "
              "lg_uLibId=7;");
}

class LoginLogPage : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .user = [&](TeacherRec& u) { u.uRoleId = 1; }});
        // The whole table is emptied, not just this company's rows, so the four rows below are all
        // there is: two inside the tested days, one of company 72 and one from the 10th, before
        // the range.
        ASSERT_EQ(Exec("DELETE FROM loginInfo"), 0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO loginInfo (lg_uLibId, lg_strUsr, lg_strClient, lg_strClientVer, lg_strDate) VALUES"
                                 " (%d, '王芳', 'wxmin', '1.2', '2026-12-14 08:00:00'),"
                                 " (%d, '李雷', 'PCClient', '3.0', '2026-12-15 09:30:00'),"
                                 " (%d, '外人', 'PCClient', '3.0', '2026-12-15 10:00:00'),"
                                 " (%d, '早到', 'PCClient', '3.0', '2026-12-10 10:00:00')",
                                 kCompany, kCompany, kCompany + 1, kCompany)),
                  0);
    }

    MsgRecorder recorder;
    // Built with the fixture, before SetUp logs in, so the company and rights that the tests
    // expect have to be read when a query runs and not when the page is created.
    CDlgQueryLoginInfo page;
};

TEST_F(LoginLogPage, ShowsOnlyTheCompanysLoginsOfTheDays)
{
    page.SetDates(QDate(2026, 12, 14), QDate(2026, 12, 15));
    page.OnQuery();
    EXPECT_TRUE(recorder.Shown().empty());
    CFilterBarGridCtrl* grid = page.Grid();
    ASSERT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetItemText(0, 0), "王芳");
    EXPECT_EQ(grid->GetItemText(0, 1), "微信小程序");
    EXPECT_EQ(grid->GetItemText(0, 2), "1.2");
    EXPECT_EQ(grid->GetItemText(0, 3), "2026-12-14 08:00:00");
    EXPECT_EQ(grid->GetItemText(1, 1), "PC客户端");

    // Narrowing to one day on the same page shows that a query replaces the earlier rows and does
    // not add to them.
    page.SetDates(QDate(2026, 12, 15), QDate(2026, 12, 15));
    page.OnQuery();
    ASSERT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->GetItemText(0, 0), "李雷");
}

TEST_F(LoginLogPage, RefusesAReversedRangeAndAMissingRight)
{
    // This first query fills the grid; without it the empty grid expected after the reversed range
    // would prove nothing.
    page.SetDates(QDate(2026, 12, 14), QDate(2026, 12, 15));
    page.OnQuery();
    page.SetDates(QDate(2026, 12, 15), QDate(2026, 12, 14));
    page.OnQuery();
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "开始时间大于结束时间");
    EXPECT_EQ(recorder.Shown()[0].caption, "参数错误");

    // The second login gives a rights string of 97 ones, which fills positions 0 to 96. Even with
    // each of them granted, a right looked up past the end counts as missing.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 2; }});
    // position 97 lies outside
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QString(97, QLatin1Char('1')); }});
    page.SetDates(QDate(2026, 12, 14), QDate(2026, 12, 15));
    page.OnQuery();
    // The recorder is not cleared in between, so the refusal for the missing right is the second
    // entry, after the one for the reversed range.
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[1].text, "你没有权限进行此操作");
    EXPECT_EQ(recorder.Shown()[1].caption, "权限不足");
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
}

} // namespace

}  // namespace pwd_test
