// The start-up chain's refusals, each with its exact text and caption.
#include "app/tesselapp.h"
#include "data/cfgini.h"
#include "data/sysconfig.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using testsupport::MsgRecorder;

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A program folder of its own for each test.
class StartupSteps : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(globals.Ok());
        app.SetProgramFolder();
    }
    CTesselApp app;
    MsgRecorder recorder;
};

TEST_F(StartupSteps, MissingInitScriptEndsTheStart)
{
    EXPECT_FALSE(app.CheckInitScript());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "缺少init.dll请重装本系统或联系厂商处理");
    EXPECT_EQ(recorder.Shown()[0].caption, "缺少文件");
    EXPECT_EQ(recorder.Shown()[0].type & 0xF0, MB_ICONERROR);

    Touch(g_appDir + "init.dll");
    recorder.Clear();
    EXPECT_TRUE(app.CheckInitScript());
    EXPECT_TRUE(recorder.Shown().empty());
}

TEST_F(StartupSteps, UpdaterIsStartedAndTheMarkerHandsOver)
{
    QStringList started;
    auto previous = SetProcessStarter([&](const QString& program, const QStringList&) {
        started << program;
        return false; // no updater installed: not an error
    });
    EXPECT_TRUE(app.StartUpdater());
    Touch(g_appDir + "DOWNLOD_FINISH");
    EXPECT_FALSE(app.StartUpdater());
    SetProcessStarter(previous);
    EXPECT_EQ(started, QStringList({g_appDir + "AutoUpdate.exe", g_appDir + "AutoUpdate.exe"}));
    EXPECT_TRUE(recorder.Shown().empty());
}

TEST_F(StartupSteps, MinimumVersionComparesWholeTexts)
{
    const std::pair<const char*, bool> cases[] = {
        {"2.97N", true}, {"2.97A", true}, {"", true},   {"2.100", true},
        {"2.97n", false}, {"2.98", false}, {"3", false}, {"2.97NA", false},
    };
    for (const auto& [minVer, passes] : cases) {
        QDir().mkpath(g_appDir + "cach/old");
        Touch(g_appDir + "cach/comp1.cach");
        recorder.Clear();
        g_sysConfig = {{"minVer", QString::fromUtf8(minVer)}};
        EXPECT_EQ(app.CheckMinVersion(), passes) << minVer;
        EXPECT_EQ(QFileInfo::exists(g_appDir + "cach"), passes) << minVer;
        EXPECT_EQ(recorder.Shown().size(), passes ? 0u : 1u) << minVer;
    }
    g_sysConfig.clear();
    recorder.Clear();
    EXPECT_FALSE(app.CheckMinVersion()); // no minVer at all
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "请稍后重启程序，如果程序不能自动更新至可用版本，请重新安装最新版本");
    EXPECT_EQ(recorder.Shown()[0].caption, "程序版本太旧");
}

TEST_F(StartupSteps, ClockGuardComparesWithTheLastStart)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0));
    SetClockSource([now] { return now; });
    // No cfg.ini: compared with the built-in last start, then the time is written back.
    EXPECT_TRUE(app.CheckClock());
    EXPECT_EQ(GetPrivateProfileText("last", "logintime", "", 30, g_cfgIniPath), "2026-12-15 10:00:00");
    // The same second passes.
    EXPECT_TRUE(app.CheckClock());
    // A last start one second in the future stops the start.
    WritePrivateProfileText("last", "logintime", "2026-12-15 10:00:01", g_cfgIniPath);
    EXPECT_FALSE(app.CheckClock());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "请设置好系统当前时间再启动该程序");
    EXPECT_EQ(recorder.Shown()[0].caption, "系统时间错误");
    EXPECT_EQ(GetPrivateProfileText("last", "logintime", "", 30, g_cfgIniPath), "2026-12-15 10:00:01");
}

class StartupServer : public testsupport::RemoteStoreTest {
protected:
    CTesselApp app;
    MsgRecorder recorder;
};

TEST_F(StartupServer, ReadsSysconfigWithTheLaterRowWinning)
{
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO sysconfig (name, value) VALUES ('minVer', '2.90'), ('x', '1')"), 0);
    EXPECT_TRUE(app.LoadServerConfig());
    EXPECT_TRUE(recorder.Shown().empty());
    EXPECT_EQ(g_sysConfig["minVer"], "2.90");
    EXPECT_EQ(g_sysConfig["x"], "1");
    EXPECT_TRUE(app.CheckMinVersion());
}

TEST_F(StartupServer, NoSysconfigTableGivesTheSecondMessageAlone)
{
    ASSERT_EQ(store->ExecuteUtf8("DROP TABLE sysconfig"), 0);
    EXPECT_FALSE(app.LoadServerConfig());
    EXPECT_EQ(recorder.Texts(), QStringList{"读取配置信息失败，请重新启动程序"});
    EXPECT_EQ(recorder.Shown()[0].caption, "提示");
}

TEST_F(StartupServer, NoServerGivesBothMessages)
{
    RemoteSettings closed = db->Settings();
    closed.port = 1;
    ASSERT_TRUE(SaveRemoteSettings(closed));
    EXPECT_FALSE(app.LoadServerConfig());
    EXPECT_EQ(recorder.Texts(), QStringList({"连接服务器失败（可能是网速太慢）", "读取配置信息失败，请重新启动程序"}));
    ASSERT_TRUE(SaveRemoteSettings(db->Settings()));
}

} // namespace
