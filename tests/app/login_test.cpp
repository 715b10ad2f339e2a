// The login check against the real server, with its exact messages.
#include "app/loginflow.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "platform/inifile.h"
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <mysql.h>

namespace {

// Every test starts at this fixed moment, so lock times can be compared as exact text: a
// ten-minute lock set now ends at 09:10:00, and a lock ending at 08:00:00 has already run out.
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 0, 0));

// Each test gets two companies and three accounts on the server. 王芳 exists in both companies with
// the same id 1 but different passwords, so a lookup or update that left out the company would
// show up as a wrong result.
class Login : public testsupport::RemoteStoreTest {
protected:
    // The base set-up comes first because the statements below run through its store. The clock
    // function reads the member now at each call, so a test moves time just by assigning to it.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        SetClockSource([this] { return now; });
        InitCfgIniPath();
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM t_teacher"), 0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM companys WHERE cmp_uCompId IN (51, 52)"), 0);
        ASSERT_EQ(store->ExecuteUtf8("INSERT INTO companys (cmp_uCompId, cmp_strCompName) VALUES (51, '阳光书屋'), (52, '月亮书屋')"), 0);
        // The branch list is written with a comma at both ends; an empty text means no branches
        // are listed.
        AddAccount(51, 1, "王芳", "secret1", 0, 2, ",3,5,");
        AddAccount(51, 2, "李雷", "secret2", 0, 2, "");
        AddAccount(52, 1, "王芳", "other", 0, 2, "");
    }
    // Adds a row that differs only in what the caller passes: login is allowed, the default branch
    // is 0 and the role value is fixed. The password is stored hashed, as the login check expects
    // it.
    void AddAccount(int company, int id, const char* name, const char* password, int status, int role, const char* branches)
    {
        const std::string hash = HashPassword(QString::fromUtf8(password));
        ASSERT_EQ(store->ExecuteUtf8(StrFormat(
                      "INSERT INTO t_teacher (uCompId, uTeacherId, strName, strPwd, uStatu, uRoleId, bAllowLogin,"
                      " strLibId, uDefaultLibId, strRoleValue) VALUES (%d, %d, '%s', '%s', %d, %d, 1, '%s', 0, '0101')",
                      company, id, name, hash.c_str(), status, role, branches)),
                  0);
    }
    // Reads the status from the server's row rather than from the flow, so it proves what a login
    // attempt really wrote there. The result is text, hence the comparisons with "0" and "1".
    std::string Status(int company, int id)
    {
        return Scalar(StrFormat("SELECT uStatu FROM t_teacher WHERE uCompId=%d AND uTeacherId=%d", company, id));
    }
    // All calls in one test go through the same flow, so failed tries add up and the account found
    // last stays in flow.Account(). A test that needs a fresh count makes its own LoginFlow.
    LoginOutcome Try(const char* company, const char* user, const char* password)
    {
        return flow.Check({QString::fromUtf8(company), QString::fromUtf8(user), QString::fromUtf8(password), false});
    }

    QDateTime now = kNow;
    LoginFlow flow;
};

// The blanks around the typed company name must not prevent the match.
TEST_F(Login, SucceedsAndFillsTheLoggedInState)
{
    const LoginOutcome r = Try("  阳光书屋 ", "王芳", "secret1");
    ASSERT_EQ(r.action, LoginOutcome::Ok) << r.text.toStdString();
    // Takes the account that the successful Check left in the flow, so it can only follow that
    // call.
    ApplyLoggedInState(flow.Account(), "阳光书屋", "secret1");
    EXPECT_EQ(Session().User().uCompId, 51);
    EXPECT_EQ(Session().User().strName, "王芳");
    EXPECT_EQ(Session().User().strPwd, ""); // no hash kept
    EXPECT_EQ(Session().TypedPassword(), "secret1");
    EXPECT_EQ(Session().Cache().companyId, 51);
    EXPECT_EQ(Session().Cache().companyName, "阳光书屋");
    // ",3,5," becomes the ids 3 and 5. The account's default branch is 0, so the first allowed
    // one, 3, becomes current.
    EXPECT_EQ(Session().Cache().allowedBranchIds, (std::vector<unsigned int>{3, 5}));
    EXPECT_EQ(Session().Cache().curBranchId, 3);
}

// A company name of blanks alone is treated as empty. Such input is refused with Stay and uses up
// none of the three tries.
TEST_F(Login, EmptyFieldsDoNotCount)
{
    struct Case {
        const char* company;
        const char* user;
        const char* password;
        const char* text;
    } cases[] = {
        {"  ", "王芳", "x", "请填写公司/机构名称"},
        {"阳光书屋", "", "x", "用户名或 密码错误？"},
        {"阳光书屋", "王芳", "", "用户名或 密码错误？"},
    };
    for (const Case& c : cases) {
        const LoginOutcome r = Try(c.company, c.user, c.password);
        EXPECT_EQ(r.action, LoginOutcome::Stay);
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(r.caption, "提示");
    }
    EXPECT_EQ(flow.FailCount("阳光书屋", "王芳"), 0);
}

TEST_F(Login, ThreeWrongPasswordsLockTheAccountHereAndOnTheServer)
{
    LoginOutcome r = Try("阳光书屋", "王芳", "bad");
    EXPECT_EQ(r.text, "密码输入错误,你还有2次机会，超过限定次数，你的账号将被锁定");
    EXPECT_EQ(r.caption, "验证失败");
    // Tries for another user name never count against this one.
    EXPECT_EQ(Try("阳光书屋", "李雷", "bad").text, "密码输入错误,你还有2次机会，超过限定次数，你的账号将被锁定");
    r = Try("阳光书屋", "王芳", "bad");
    EXPECT_EQ(r.text, "密码输入错误,你还有1次机会，超过限定次数，你的账号将被锁定");
    r = Try("阳光书屋", "王芳", "bad");
    // Disabled until an administrator unlocks it: the message promises no waiting time.
    EXPECT_EQ(r.text, "你的密码输入错误已经超过3次，你的账号已经被锁定，请找管理员解锁");
    EXPECT_EQ(r.caption, "验证失败");
    EXPECT_EQ(Status(51, 1), "1");
    EXPECT_EQ(Status(51, 2), "0");
    EXPECT_EQ(Status(52, 1), "0"); // the same name in another company is untouched
    // The local lock is looked up by user name alone and ends ten minutes after the third failure
    // at 09:00.
    EXPECT_EQ(CfgLoginLockUntil("王芳"), "2026-12-15 09:10:00");

    // Refused locally, with the minutes left, even with the right password.
    now = kNow.addSecs(4 * 60);
    // Four of the ten minutes have passed, so the message says six.
    r = Try("阳光书屋", "王芳", "secret1");
    EXPECT_EQ(r.action, LoginOutcome::Stay);
    EXPECT_EQ(r.text, "账号已经被锁定，请找管理员解锁,或者6分钟后再登录");
    EXPECT_EQ(r.caption, "提示");

    // After the lock time the server's status still refuses it, at any later time.
    for (int minutes : {11, 60, 24 * 60}) {
        now = kNow.addSecs(minutes * 60);
        // A new flow has no failed tries in memory and 11 minutes is already past the local lock,
        // so the refusal can only come from status 1 on the server.
        LoginFlow later;
        r = later.Check({"阳光书屋", "王芳", "secret1", false});
        EXPECT_EQ(r.action, LoginOutcome::Cancel) << minutes;
        EXPECT_EQ(r.text, "该账号已经被禁用，请找管理员解锁后再登录") << minutes;
    }

    // An administrator's unlock lets the account in once the local lock has run out.
    ASSERT_EQ(store->ExecuteUtf8("UPDATE t_teacher SET uStatu=0 WHERE uCompId=51 AND uTeacherId=1"), 0);
    // The clock still stands a day later, from the loop's last pass, so the local lock is over and
    // only the server's status mattered.
    LoginFlow unlocked;
    r = unlocked.Check({"阳光书屋", "王芳", "secret1", false});
    EXPECT_EQ(r.action, LoginOutcome::Ok) << r.text.toStdString();
}

// An unknown user gets the same text as a wrong password, with a count of its own.
TEST_F(Login, UnknownNamesAndOtherCompaniesNeverLogIn)
{
    EXPECT_EQ(Try("阳光书屋", "nobody", "secret1").text, "密码输入错误,你还有2次机会，超过限定次数，你的账号将被锁定");
    // The account found for one company is not reused for another.
    EXPECT_EQ(Try("阳光书屋", "王芳", "other").action, LoginOutcome::Stay);
    // "other" has just failed for the first company; here it must succeed, which needs a new
    // lookup for the second one.
    EXPECT_EQ(Try("月亮书屋", "王芳", "other").action, LoginOutcome::Ok);
    EXPECT_EQ(flow.Account().uCompId, 52);
    EXPECT_EQ(Try("星星书屋", "王芳", "secret1").action, LoginOutcome::Stay);
}

// Status 1 cancels the login, 2 is a timed lock, and an unknown value such as 5 is shown in the
// message. Status 0 is still refused when the role is 0.
TEST_F(Login, StatusesAndRoles)
{
    AddAccount(51, 3, "停用", "p", 1, 2, "");
    AddAccount(51, 4, "锁定", "p", 2, 2, "");
    AddAccount(51, 5, "怪", "p", 5, 2, "");
    AddAccount(51, 6, "无角色", "p", 0, 0, "");
    EXPECT_EQ(Try("阳光书屋", "停用", "p").action, LoginOutcome::Cancel);
    LoginOutcome r = Try("阳光书屋", "锁定", "p");
    EXPECT_EQ(r.text, "该账号已经被锁定，请找管理员解锁,或者10分钟后再登录");
    // Status 2 without a local lock time starts a full ten minutes from now.
    EXPECT_EQ(CfgLoginLockUntil("锁定"), "2026-12-15 09:10:00");
    EXPECT_EQ(Try("阳光书屋", "怪", "p").text, "用户状态错误（5)");
    EXPECT_EQ(Try("阳光书屋", "无角色", "p").text,
              "您的账号还没启用，或者没有分配 角色 ，\r\n请联系管理员启用您的账号并分配角色");
}

// Unlike status 1, status 2 is lifted by the login itself once the local time has passed: the
// server goes back to 0 and the local value is emptied.
TEST_F(Login, ALockThatRanOutIsLiftedAndTheLoginGoesOn)
{
    AddAccount(51, 7, "过期", "p", 2, 2, ",5,");
    CfgWriteLoginLockUntil("过期", "2026-12-15 08:00:00");
    const LoginOutcome r = Try("阳光书屋", "过期", "p");
    ASSERT_EQ(r.action, LoginOutcome::Ok) << r.text.toStdString();
    EXPECT_EQ(Status(51, 7), "0");
    EXPECT_EQ(CfgLoginLockUntil("过期"), "");
    ApplyLoggedInState(flow.Account(), "阳光书屋", "p");
    EXPECT_EQ(Session().Cache().companyId, 51);
    EXPECT_EQ(Session().Cache().curBranchId, 5);
}

TEST_F(Login, ADamagedLockValueLocksNobodyOut)
{
    AddAccount(51, 8, "坏锁", "p", 0, 2, ",5,");
    for (const char* damaged : {"9999-99-99", "garbage", "99999999999999999999"}) {
        // Written straight to the ini file, so the unreadable text reaches the check as it stands.
        ASSERT_TRUE(WritePrivateProfileText("login", "坏锁", damaged, g_cfgIniPath));
        const LoginOutcome r = Try("阳光书屋", "坏锁", "p");
        EXPECT_EQ(r.action, LoginOutcome::Ok) << damaged << ": " << r.text.toStdString();
        // The value must have been cleared by the login, not merely ignored.
        EXPECT_EQ(GetPrivateProfileText("login", "坏锁", "<missing>", 100, g_cfgIniPath), "") << damaged;
    }
}

// The password is right, yet a store that cannot be opened still costs one try.
TEST_F(Login, NoServerCountsAsATry)
{
    flow.openStore = [] { return std::unique_ptr<CDBRemote>(); };
    const LoginOutcome r = Try("阳光书屋", "王芳", "secret1");
    EXPECT_EQ(r.text, "连接服务器失败（可能是网速太慢）");
    EXPECT_EQ(r.caption, "登录失败");
    EXPECT_EQ(flow.FailCount("阳光书屋", "王芳"), 1);
}

} // namespace

namespace {
// The account the README names logs in on the demo data.
class DemoLogin : public testsupport::RemoteStoreTest {};

TEST_F(DemoLogin, TheReadmeAccountLogsIn)
{
    std::string error;
    MYSQL* conn = testsupport::ConnectAdmin(error, db->Name().c_str(), true);
    ASSERT_TRUE(conn) << error;
    error = testsupport::RunSqlFile(conn, TESSEL_SOURCE_DIR "/server/demo.sql");
    mysql_close(conn);
    ASSERT_EQ(error, "");
    InitCfgIniPath();
    LoginFlow flow;
    const LoginOutcome r = flow.Check({"Pellam演示公司", "admin", "tessel123", false});
    ASSERT_EQ(r.action, LoginOutcome::Ok) << r.text.toStdString();
    // Checked before the next login, which replaces the account held by the flow.
    EXPECT_EQ(flow.Account().uRoleId, 1);
    EXPECT_EQ(flow.Check({"Pellam演示公司", "林晓燕", "13900000001", false}).action, LoginOutcome::Ok);
    // A clerk works the desks but administers nothing.
    const TeacherRec& clerk = flow.Account();
    EXPECT_EQ(clerk.uRoleId, 2);
    // Each right is one character of the role value, found by its zero-based position, with '1'
    // granting it. The text must therefore reach at least position 99, the highest one read below.
    for (int desk : {1, 8, 34, 74, 76})
        EXPECT_EQ(clerk.strRoleValue.at(desk), QLatin1Char('1')) << desk;
    for (int admin : {78, 79, 80, 81, 82, 84, 88, 97, 99})
        EXPECT_EQ(clerk.strRoleValue.at(admin), QLatin1Char('0')) << admin;
}
} // namespace
