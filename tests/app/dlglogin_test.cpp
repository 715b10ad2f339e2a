// The login window offscreen: remembered logins, the login itself, and the cache file it opens.
#include "app/dlglogin.h"
#include "shell/cachefiles.h"
#include "app/tesselapp.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/worker.h"
#include "test_server.h"
#include "wait.h"
#include "ui/lycombox.h"
#include "shell/session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <memory>

namespace {

class LoginWindow : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        InitCfgIniPath();
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM t_teacher"), 0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM companys WHERE cmp_uCompId = 61"), 0);
        ASSERT_EQ(store->ExecuteUtf8("INSERT INTO companys (cmp_uCompId, cmp_strCompName) VALUES (61, '晨光书苑')"), 0);
        for (const auto& [id, name, pwd] : {std::tuple{1, "赵敏", "pass1"}, std::tuple{2, "钱多", "pass2"}}) {
            ASSERT_EQ(store->ExecuteUtf8(StrFormat(
                          "INSERT INTO t_teacher (uCompId, uTeacherId, strName, strPwd, uRoleId, bAllowLogin, strLibId)"
                          " VALUES (61, %d, '%s', '%s', 2, 1, ',1,')",
                          id, name, HashPassword(QString::fromUtf8(pwd)).c_str())),
                      0);
        }
    }
    // A login's log job reads the session the test's end puts back: it ends first, as at the
    // program's end.
    void TearDown() override { WaitForWorkers(); }

    // One login through the window as a clerk would do it.
    bool LogIn(const QString& user, const QString& password, bool remember)
    {
        CDlgLogin dlg;
        dlg.CompanyEdit()->setText("晨光书苑");
        dlg.AccountCombo()->setEditText(user);
        dlg.PasswordEdit()->setText(password);
        dlg.RememberCheck()->setChecked(remember);
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    }

    testsupport::MsgRecorder recorder;
};

// The login bench's driver presses OK in the login window once it shows, and only when the
// bench asked for it: a desk's login window is never pressed by itself.
TEST_F(LoginWindow, BenchDriverPressesOkOnlyWhenAsked)
{
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        if (asked)
            qputenv("TESSEL_BENCH_LOGIN", "1");
        else
            qunsetenv("TESSEL_BENCH_LOGIN");
        const std::unique_ptr<QObject> driver(InstallLoginBenchDriver());
        EXPECT_EQ(driver != nullptr, asked);
        CDlgLogin dlg;
        dlg.CompanyEdit()->setText("晨光书苑");
        dlg.AccountCombo()->setEditText("赵敏");
        dlg.PasswordEdit()->setText("pass1");
        dlg.show();
        if (asked) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return dlg.result() == QDialog::Accepted; }));
        } else {
            // The driver would press on the turn after the show; that turn passes unpressed.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_TRUE(dlg.isVisible());
        }
    }
    qunsetenv("TESSEL_BENCH_LOGIN");
}

TEST_F(LoginWindow, RemembersLoginsNewestFirstAndForgetsThem)
{
    QDateTime now(QDate(2026, 12, 15), QTime(8, 0, 0));
    SetClockSource([&now] { return now; });
    ASSERT_TRUE(LogIn("赵敏", "pass1", true));
    now = now.addSecs(60);
    ASSERT_TRUE(LogIn("钱多", "pass2", false));
    SetClockSource({});
    EXPECT_TRUE(recorder.Shown().empty());
    // The remembered password is not in the file in clear.
    QFile mdb(g_appDir + "cfg.mdb");
    ASSERT_TRUE(mdb.open(QIODevice::ReadOnly));
    EXPECT_FALSE(mdb.readAll().contains("pass1"));

    CDlgLogin dlg;
    ASSERT_EQ(dlg.AccountCombo()->count(), 2);
    EXPECT_EQ(dlg.AccountCombo()->itemText(0), "钱多"); // the newest fills the fields
    EXPECT_EQ(dlg.CompanyEdit()->text(), "晨光书苑");
    EXPECT_EQ(dlg.PasswordEdit()->text(), "");           // not remembered
    EXPECT_FALSE(dlg.RememberCheck()->isChecked());

    dlg.OnAccountSelChange(1);
    EXPECT_EQ(dlg.AccountCombo()->currentText(), "赵敏");
    EXPECT_EQ(dlg.PasswordEdit()->text(), "pass1");
    EXPECT_TRUE(dlg.RememberCheck()->isChecked());

    recorder.Answer(IDYES);
    dlg.OnDeleteSavedLogin(1);
    EXPECT_EQ(recorder.Texts(), QStringList{"是否真的要删除用户【赵敏】的登陆信息"});
    EXPECT_EQ(dlg.AccountCombo()->count(), 1);
    CDlgLogin again;
    ASSERT_EQ(again.AccountCombo()->count(), 1);
    EXPECT_EQ(again.AccountCombo()->itemText(0), "钱多");
}

TEST_F(LoginWindow, WrongPasswordStaysOpenWithTheMessage)
{
    EXPECT_FALSE(LogIn("赵敏", "nope", false));
    EXPECT_EQ(recorder.Texts(), QStringList{"密码输入错误,你还有2次机会，超过限定次数，你的账号将被锁定"});
}

TEST_F(LoginWindow, FirstLoginCreatesTheCacheFileAtVersion11AndTheNextOpensIt)
{
    CTesselApp app;
    app.SetProgramFolder();
    QFile::remove(g_initScriptPath);
    ASSERT_TRUE(QFile::copy(TESSEL_SOURCE_DIR "/resources/init.dll", g_initScriptPath));
    ASSERT_TRUE(QFile::exists(g_initScriptPath)) << g_initScriptPath.toStdString();
    ASSERT_TRUE(LogIn("赵敏", "pass1", false));
    ASSERT_TRUE(app.OpenCacheDatabase(Session().Cache().companyId)) << recorder.Texts().join("|").toStdString();
    EXPECT_TRUE(QFile::exists(g_appDir + "cach/comp61.cach"));
    int version = 0;
    ASSERT_EQ(g_localStore->GetVersion(version), 0);
    EXPECT_EQ(version, 11);
    ASSERT_EQ(g_localStore->ExecuteUtf8("insert into press(ps_uId, ps_strName) values (9, '留下')"), 0);
    g_localStore.reset();

    ASSERT_TRUE(app.OpenCacheDatabase(61));
    auto kept = g_localStore->QueryTable("select ps_strName from press where ps_uId=9");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->nRow, 1);
    g_localStore.reset();
}

} // namespace
