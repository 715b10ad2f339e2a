// The start-up chain's refusals, each with its exact text and caption.
#include "shell/cachefiles.h"
#include "app/tesselapp.h"
#include "data/cfgini.h"
#include "data/sysconfig.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "platform/worker.h"
#include "session_scope.h"
#include "shell/session.h"
#include "test_server.h"
#include "ui/contextmenus.h"
#include "ui/qtdialogs.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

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

TEST(StartupMenus, TheDeskMenusAreRegisteredBeforeTheStart)
{
    CTesselApp app;
    app.PreLoadState();
    struct Case {
        int menu;
        std::vector<std::pair<const char*, int>> entries;
    };
    const Case cases[] = {
        {146, {{"查看图书详情", 32792}, {"查看持书会员", 32793}, {"借阅本书", 32794}, {"强制归还", 32847}}},
        {189, {{"查看图书详情", 32792}, {"查看持书会员", 32793}, {"购买本书", 32796}}},
    };
    for (const Case& c : cases) {
        const std::vector<ContextMenuEntry>* menu = FindContextMenu(c.menu);
        ASSERT_TRUE(menu) << c.menu;
        ASSERT_EQ(menu->size(), c.entries.size()) << c.menu;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ((*menu)[i].text, QString::fromUtf8(c.entries[i].first)) << c.menu;
            EXPECT_EQ((*menu)[i].command, c.entries[i].second) << c.menu;
        }
        auto built = BuildContextMenu(c.menu, nullptr);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->actions().size(), qsizetype(c.entries.size()));
    }
    EXPECT_FALSE(FindContextMenu(1));
}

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

TEST_F(StartupSteps, ADamagedLastStartIsRewrittenInsteadOfStoppingEveryStart)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0));
    SetClockSource([now] { return now; });
    for (const QString& damaged : {QString("garbage"), QString("9999-99-99"), QString(4 * 1024 * 1024, u'9')}) {
        ASSERT_TRUE(WritePrivateProfileText("last", "logintime", damaged, g_cfgIniPath));
        EXPECT_TRUE(app.CheckClock()) << damaged.left(20).toStdString();
        EXPECT_EQ(GetPrivateProfileText("last", "logintime", "", 30, g_cfgIniPath), "2026-12-15 10:00:00");
        EXPECT_LT(QFileInfo(g_cfgIniPath).size(), 100);
    }
    EXPECT_TRUE(recorder.Shown().empty());
}

// A cache file at the start: a damaged one is kept aside once and a new one built.
class CacheFileAtStart : public StartupSteps {
protected:
    void SetUp() override
    {
        StartupSteps::SetUp();
        ASSERT_TRUE(QFile::copy(TESSEL_SOURCE_DIR "/resources/init.dll", g_initScriptPath));
        SetClockSource([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); });
    }
    void TearDown() override
    {
        g_localStore.reset();
        StartupSteps::TearDown();
    }
    static void Write(const QString& path, const QByteArray& bytes, qint64 at = 0)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A sound cache file made by the program itself; a run that ends in order closes it
    // cleanly, one that crashes leaves it marked open.
    void MakeSoundFile(bool closedCleanly = false)
    {
        ASSERT_TRUE(app.OpenCacheDatabase(1));
        ASSERT_TRUE(recorder.Shown().empty());
        if (closedCleanly) {
            ASSERT_EQ(g_localStore->MarkClosedCleanly(), 0);
        }
        g_localStore.reset();
    }
    QStringList Aside() const
    {
        QStringList files = QDir(g_appDir + "cach").entryList({"comp1.cach.damaged-*"}, QDir::Files, QDir::Name);
        return files.filter(QRegularExpression("\\d$"));
    }
};

TEST_F(CacheFileAtStart, ADamagedFileIsSetAsideAndRebuiltTellingTheUserOnce)
{
    const QString path = CacheFilePath(1);
    enum Kind { Garbage, BrokenPages, Empty, LastPage };
    // A file the last run closed cleanly is not read page by page at the start: a broken
    // last page is found only after a run that did not end in order.
    const struct {
        Kind kind;
        bool closedCleanly;
    } cases[] = {{Garbage, false}, {BrokenPages, false}, {Empty, false}, {LastPage, false},
                 {Garbage, true},  {BrokenPages, true},  {Empty, true}};
    for (const auto& c : cases) {
        const Kind kind = c.kind;
        SCOPED_TRACE(testing::Message() << "kind " << kind << (c.closedCleanly ? " closed cleanly" : " left open"));
        for (const QString& old : QDir(g_appDir + "cach").entryList({"comp1.cach.damaged-*"}, QDir::Files))
            QFile::remove(g_appDir + "cach/" + old);
        QFile::remove(path);
        MakeSoundFile(c.closedCleanly);
        if (kind == Garbage) {
            QFile::remove(path);
            Write(path, QByteArray("this is no database, just bytes a crash left behind. ").repeated(200));
        } else if (kind == BrokenPages) {
            Write(path, QByteArray(QFileInfo(path).size() - 1024, '\xA5'), 1024); // all but the header
        } else if (kind == Empty) {
            // The engine takes an empty file for an empty database.
            QFile::remove(path);
            Write(path, QByteArray());
        } else {
            Write(path, QByteArray(4096, '\xA5'), QFileInfo(path).size() - 4096);
        }
        Write(path + "-journal", "stale journal");
        const QByteArray damaged = Read(path);

        recorder.Clear();
        ASSERT_TRUE(app.OpenCacheDatabase(1));
        ASSERT_TRUE(g_localStore);
        QString reason;
        EXPECT_EQ(g_localStore->CheckIntact(reason), LocalFileState::Sound) << reason.toStdString();
        int version = 0;
        EXPECT_EQ(g_localStore->GetVersion(version), 0);
        EXPECT_EQ(version, 11);

        ASSERT_EQ(Aside().size(), 1) << Aside().join(",").toStdString();
        const QString kept = g_appDir + "cach/" + Aside()[0];
        EXPECT_EQ(Read(kept), damaged);
        // The engine may drop a journal it cannot use; the new file never inherits it.
        EXPECT_FALSE(QFile::exists(path + "-journal"));
        ASSERT_EQ(recorder.Shown().size(), 1u);
        EXPECT_EQ(recorder.Shown()[0].caption, "缓存文件损坏");
        EXPECT_TRUE(recorder.Shown()[0].text.contains(kept)) << recorder.Shown()[0].text.toStdString();

        // The next start finds the new file sound and says nothing.
        g_localStore.reset();
        recorder.Clear();
        ASSERT_TRUE(app.OpenCacheDatabase(1));
        EXPECT_TRUE(recorder.Shown().empty());
        EXPECT_EQ(Aside().size(), 1);
        g_localStore.reset();
    }
}

// Damage the start does not read (a clean close skips the page check) makes the load fail;
// that run must not mark the file sound again, or every later start fails the same way.
TEST_F(CacheFileAtStart, ARunWhoseLoadFailedLeavesTheFileToBeCheckedAndSetAsideNextStart)
{
    const QString path = CacheFilePath(1);
    MakeSoundFile(true);
    Write(path, QByteArray(4096, '\xA5'), QFileInfo(path).size() - 4096);

    ASSERT_TRUE(app.OpenCacheDatabase(1));
    EXPECT_TRUE(Aside().isEmpty());
    // The splash never loaded: the run ends.
    app.ExitInstance();
    Session().ReplaceCache(std::make_unique<AppCache>());

    recorder.Clear();
    ASSERT_TRUE(app.OpenCacheDatabase(1));
    ASSERT_EQ(Aside().size(), 1);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, "缓存文件损坏");
    QString reason;
    EXPECT_EQ(g_localStore->CheckIntact(reason), LocalFileState::Sound) << reason.toStdString();
}

// Another company's file in this company's place (a restored backup, a copied program folder)
// would have this company's rows copied only from the other's sync marks: it is set aside and
// rebuilt as a damaged one is. A file made before files named their company is known by its
// rows, and one that holds only this company's is kept.
TEST_F(CacheFileAtStart, AnotherCompanysFileIsSetAsideAndRebuilt)
{
    const QString path = CacheFilePath(1);
    const auto scalar = [](CDBLocal& file, const char* sql) {
        auto result = file.QueryTable(sql);
        auto row = result ? result->GetRow(1) : nullptr;
        return row ? row->GetStringAt(0).toStdString() : std::string("<none>");
    };
    const struct {
        const char* what;
        int company;      // whose file lies in company 1's place
        bool recorded;    // the file names its company
        bool setAside;
    } cases[] = {
        {"company 2's file", 2, true, true},
        {"company 2's file made before the record", 2, false, true},
        {"company 1's file made before the record", 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& old : QDir(g_appDir + "cach").entryList({"comp1.cach*", "comp2.cach*"}, QDir::Files))
            QFile::remove(g_appDir + "cach/" + old);
        ASSERT_TRUE(app.OpenCacheDatabase(c.company));
        ASSERT_EQ(g_localStore->ExecuteUtf8(
                      StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strName) values(5, %d, %d, '王五');"
                                "replace into DBINFO(iKey, strValue) values(4, '2026-12-15 09:00:00');",
                                c.company, 10 * c.company)),
                  0);
        if (!c.recorded) {
            ASSERT_EQ(g_localStore->ExecuteUtf8("delete from DBINFO where iKey=10;"), 0);
        }
        ASSERT_EQ(g_localStore->MarkClosedCleanly(), 0);
        g_localStore.reset();
        if (c.company != 1) {
            ASSERT_TRUE(QFile::copy(CacheFilePath(c.company), path));
        }

        recorder.Clear();
        ASSERT_TRUE(app.OpenCacheDatabase(1));
        if (c.setAside) {
            ASSERT_EQ(Aside().size(), 1) << Aside().join(",").toStdString();
            const QString kept = g_appDir + "cach/" + Aside()[0];
            {
                CDBLocal keptFile(kept);
                ASSERT_EQ(keptFile.Open(), 0);
                EXPECT_EQ(scalar(keptFile, "select group_concat(mem_uCompId) from member"), "2");
                EXPECT_EQ(scalar(keptFile, "select strValue from DBINFO where iKey=4"), "2026-12-15 09:00:00");
            }
            ASSERT_EQ(recorder.Shown().size(), 1u);
            EXPECT_EQ(recorder.Shown()[0].caption, "缓存文件损坏");
            EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("缓存文件属于另一个公司（公司编号 2）")))
                << recorder.Shown()[0].text.toStdString();
            EXPECT_TRUE(recorder.Shown()[0].text.contains(kept));
            // The new file copies everything again.
            EXPECT_EQ(scalar(*g_localStore, "select count(*) from member"), "0");
            EXPECT_EQ(scalar(*g_localStore, "select strValue from DBINFO where iKey=4"), "<none>");
        } else {
            EXPECT_TRUE(Aside().isEmpty());
            EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join('|').toStdString();
            EXPECT_EQ(scalar(*g_localStore, "select count(*) from member"), "1");
        }
        EXPECT_EQ(scalar(*g_localStore, "select strValue from DBINFO where iKey=10"), "1");

        // The next start finds company 1's file and says nothing.
        g_localStore.reset();
        recorder.Clear();
        ASSERT_TRUE(app.OpenCacheDatabase(1));
        EXPECT_TRUE(recorder.Shown().empty());
        EXPECT_EQ(Aside().size(), c.setAside ? 1 : 0);
        g_localStore.reset();
    }
}

TEST_F(CacheFileAtStart, AFileHeldByAnotherProgramIsNeitherMovedNorRebuilt)
{
    MakeSoundFile();
    const QString path = CacheFilePath(1);
    CDBLocal other(path);
    ASSERT_EQ(other.Open(), 0);
    ASSERT_EQ(other.ExecuteUtf8("BEGIN EXCLUSIVE;"), 0);
    ASSERT_EQ(other.ExecuteUtf8("update DBINFO set strValue=strValue where iKey=1;"), 0);
    EXPECT_FALSE(app.OpenCacheDatabase(1));
    EXPECT_EQ(other.ExecuteUtf8("ROLLBACK;"), 0);
    EXPECT_TRUE(Aside().isEmpty());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, "打开缓存文件失败");
    EXPECT_TRUE(QFile::exists(path));
}

// Another process holds the file's lock, as a second copy of the program started from the same
// folder does while it writes: the start says what to do about it, and moves nothing.
TEST_F(CacheFileAtStart, AFileAnotherProcessHoldsLockedNamesTheOtherCopyOfTheProgram)
{
    const QString path = CacheFilePath(1);
    for (const bool closedCleanly : {false, true}) {
        SCOPED_TRACE(closedCleanly ? "closed cleanly" : "left open");
        MakeSoundFile(closedCleanly);
        const QByteArray before = Read(path);
        QProcess holder;
        holder.start("sqlite3", {path});
        ASSERT_TRUE(holder.waitForStarted());
        holder.write("BEGIN EXCLUSIVE;\nselect 'held';\n");
        QByteArray out;
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            holder.waitForReadyRead(50);
            out += holder.readAllStandardOutput();
            return out.contains("held");
        })) << holder.readAllStandardError().toStdString();

        recorder.Clear();
        EXPECT_FALSE(app.OpenCacheDatabase(1));
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished());
        EXPECT_EQ(g_localStore, nullptr);
        EXPECT_TRUE(Aside().isEmpty());
        EXPECT_EQ(Read(path), before);
        ASSERT_EQ(recorder.Shown().size(), 1u);
        EXPECT_EQ(recorder.Shown()[0].caption, "打开缓存文件失败");
        EXPECT_EQ(recorder.Shown()[0].text.toStdString(),
                  ("缓存文件 " + path + " 正被另一个程序使用（database is locked），多半是从同一个文件夹启动的另一个本程序。"
                   "请关闭那个程序后再启动。").toStdString());

        // Once the other copy is gone the file serves again.
        recorder.Clear();
        ASSERT_TRUE(app.OpenCacheDatabase(1));
        EXPECT_TRUE(recorder.Shown().empty());
        g_localStore.reset();
    }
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

// The program's own boxes and dialogs while it lives; the test's handlers come back after.
class QtDialogsWhileAlive {
public:
    QtDialogsWhileAlive()
        : boxes(SetMsgBoxHandler({})), files(SetFileDialogHandler({})), opener(SetOpenFileHandler({}))
    {
        InstallQtDialogs();
    }
    ~QtDialogsWhileAlive()
    {
        SetMsgBoxHandler(boxes);
        SetFileDialogHandler(files);
        SetOpenFileHandler(opener);
    }

private:
    MsgBoxHandler boxes;
    FileDialogHandler files;
    OpenFileHandler opener;
};

// The end of the run while one worker opens stores (which read the session's company) and
// another waits on the window thread for the answer to its question, as the real boxes make
// it wait. The box is answered only after the opening worker has gone round once more with
// the box up: an end that freed the session first lets that round find it gone.
TEST_F(StartupServer, TheEndWaitsForTheWorkersAndAnswersTheQuestionOneIsAsking)
{
    testsupport::LogIn({.company = 1});
    QtDialogsWhileAlive realBoxes;
    std::atomic<int> rounds = 0, ended = 0, answer = 0;
    std::atomic<bool> stop = false, sessionGone = false, asking = false;
    StartWorker([&] {
        while (!stop) {
            const bool opened = OpenRemoteStore() != nullptr;
            if (!Session().HasCache())
                sessionGone = true;
            EXPECT_TRUE(opened);
            ++rounds;
            rounds.notify_all();
        }
        ++ended;
    });
    StartWorker([&] {
        asking = true;
        asking.notify_all();
        answer = ShowMessageBox(QStringLiteral("继续吗？"), QStringLiteral("提示"), MB_YESNO);
        ++ended;
    });
    asking.wait(false);
    rounds.wait(0);

    // Answers the box once the opening worker has finished a round begun after it came up.
    int roundsAtBox = -1;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (roundsAtBox < 0)
            roundsAtBox = rounds;
        if (rounds < roundsAtBox + 2)
            return;
        stop = true;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("是"))
                button->click();
    });
    answerer.start(1);

    app.ExitInstance();
    const int endedAtExit = ended;
    // The old end came back at once: the workers are let finish before the test goes on.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ended == 2; }));
    answerer.stop();
    EXPECT_EQ(endedAtExit, 2);
    EXPECT_FALSE(sessionGone);
    EXPECT_EQ(answer, IDYES);
    Session().ReplaceCache(std::make_unique<AppCache>());
}

} // namespace
