// The splash: synchronisation, then the cache load, then it closes by itself; a load that
// cannot finish is reported and ends the start-up. Offscreen, against the real server.
#include "app/dlgsplash.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/remotesettings.h"
#include "local/dblocal.h"
#include "msg_recorder.h"
#include "platform/progressinfo.h"
#include "platform/worker.h"
#include "test_server.h"
#include "widget_support/desk_session.h"
#include "shell/session.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

using testsupport::MsgRecorder;

// Watches the messages that reach the splash before it handles them.
class SplashWatch : public QObject {
public:
    // May stay empty; the filter then just passes events on. It runs inside event delivery, so
    // what it changes is in effect before the splash handles the message.
    std::function<void(const UmEvent&)> onMessage;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == UmEvent::EventType() && onMessage)
            onMessage(static_cast<const UmEvent&>(*e));
        // False lets every event continue to the splash; true would swallow it and the start-up
        // would stall.
        return false;
    }
};

// Seeds the server with one row in each of six tables and builds an empty local cache, so the
// exact counts after synchronisation and loading are known.
class Splash : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Emptied first, so the fixed ids inserted below cannot collide with existing rows and the
        // counts stay exact.
        for (const char* table : {"librarys", "MemType", "member", "memBkCards", "t_teacher", "press"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        // The rows use company 1 and, where they name a branch, branch 2, matching the login at
        // the end of the set-up. With another branch the member and card would not be found in the
        // current branch's cache.
        for (const char* sql : {
                 "INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName) VALUES (2, 1, '总馆')",
                 "INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName) VALUES (1, 2, 1, '月卡')",
                 "INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (101, 1, 2, '张三')",
                 "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, uStatu, strExpDate) VALUES (1, 1, 2, 101, 0,"
                 " '2999-01-01')",
                 "INSERT INTO t_teacher (uTeacherId, uCompId, strName, strPhone) VALUES (1, 1, '王老师', '139')",
                 "INSERT INTO press (ps_uId, ps_strName) VALUES (1, '人民出版社')",
             })
            ASSERT_EQ(Exec(sql), 0) << sql;
        ASSERT_TRUE(dir.isValid());
        cache = std::make_unique<CDBLocal>(dir.filePath("comp1.cach"));
        ASSERT_EQ(cache->Create(), 0);
        ASSERT_EQ(cache->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")), 0);
        testsupport::LogIn({.company = 1, .current = 2});
    }
    void TearDown() override
    {
        // A splash ended by the watchdog may leave a worker running. Waiting here keeps the cache
        // alive until no worker can use it.
        WaitForWorkers();
    }

    // Runs the splash to its end; a watchdog ends a splash that would wait forever.
    int Run(CDlgSplash& splash, SplashWatch& watch)
    {
        splash.installEventFilter(&watch);
        // The splash is the timer's context, so the callback is dropped if the splash is destroyed
        // first. Code 99 is neither Accepted (1) nor Rejected (0), so a timeout fails whichever
        // result a test expects.
        QTimer::singleShot(30000, &splash, [&splash] { splash.done(99); });
        return splash.exec();
    }

    // Declared before the cache, so the database object is destroyed before its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<CDBLocal> cache;
    MsgRecorder recorder;
};

TEST_F(Splash, ShowsEveryStepAndClosesByItselfOnceTheCacheIsLoaded)
{
    CDlgSplash splash(cache.get());
    EXPECT_EQ(splash.Caption()->text(), QStringLiteral("正在加载数据"));
    SplashWatch watch;
    QStringList captions;
    std::vector<int> doneCodes;
    watch.onMessage = [&](const UmEvent& e) {
        // Progress messages without a ProgressInfo carry no caption and are passed over.
        if (e.Msg() == UM_SYNC_PROGRESS && e.PayloadAs<ProgressInfo>()) {
            captions << e.PayloadAs<ProgressInfo>()->strText;
            // Neither the window's close nor Esc ends the splash while it works.
            splash.close();
        }
        if (e.Msg() == UM_LOAD_DONE)
            doneCodes.push_back(static_cast<int>(e.WParam()));
    };
    // Accepted despite the close() at every caption, so those attempts were refused and the splash
    // ended through its own completion.
    EXPECT_EQ(Run(splash, watch), QDialog::Accepted);
    EXPECT_TRUE(splash.Loaded());
    EXPECT_EQ(captions, QStringList({"正在同步书卡类型……", "正在同步会员信息……", "正在同步书卡信息……",
                                     "正在同步教师信息……", "正在出版社信息……", "正在加载缓存"}));
    // 1 reports the end of the synchronisation and 2 the end of the cache load; the order matters,
    // because the load reads what the synchronisation stored.
    EXPECT_EQ(doneCodes, std::vector<int>({1, 2}));
    EXPECT_EQ(splash.Caption()->text(), QStringLiteral("正在加载缓存"));
    EXPECT_EQ(splash.ProgressBar()->maximum(), 4);
    // The bar stands at 3 of 4 while the last caption is shown; it is not filled up before the
    // splash closes.
    EXPECT_EQ(splash.ProgressBar()->value(), 3);
    EXPECT_TRUE(recorder.Shown().empty());

    // One seeded card, so one loaded. The lookups below use the seeded ids: member 101, card 1 in
    // branch 2 and card type 1.
    EXPECT_EQ(Session().Cache().cardsLoaded, 1);
    EXPECT_TRUE(Session().Cache().FindCurBranchMember(101));
    EXPECT_TRUE(Session().Cache().FindCachedCard(1, 2));
    EXPECT_TRUE(Session().Cache().FindCurBranchCardType(1));
}

TEST_F(Splash, AServerGoneAfterTheSynchronisationIsReportedAndEndsTheStart)
{
    CDlgSplash splash(cache.get());
    SplashWatch watch;
    watch.onMessage = [&](const UmEvent& e) {
        // The filter sees the message before the splash does, so the synchronisation is over and
        // the load has not begun. Port 1 then makes the next connection fail.
        if (e.Msg() == UM_LOAD_DONE && e.WParam() == 1) {
            RemoteSettings closed = db->Settings();
            closed.port = 1;
            ASSERT_TRUE(SaveRemoteSettings(closed));
        }
    };
    EXPECT_EQ(Run(splash, watch), QDialog::Rejected);
    EXPECT_FALSE(splash.Loaded());
    EXPECT_EQ(recorder.Texts(), QStringList{"连接服务器失败（可能是网速太慢）"});
    // The synchronisation itself had finished.
    auto rows = cache->QueryTable("select count(*) from member");
    ASSERT_TRUE(rows);
    // One member in the local file shows that the copy was complete before the server was lost, so
    // the failure belongs to the load alone.
    EXPECT_EQ(rows->GetRow(1)->GetIntAt(0), 1);
}

// A null cache must end in one message and a rejected dialog, not in a crash or a splash that
// waits until the watchdog.
TEST_F(Splash, WithoutACacheFileTheLoadFailsAndSaysSo)
{
    CDlgSplash splash(nullptr);
    SplashWatch watch;
    EXPECT_EQ(Run(splash, watch), QDialog::Rejected);
    EXPECT_FALSE(splash.Loaded());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    // Only the beginning is compared, which leaves the detail after it free to vary.
    EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("加载缓存失败"))) << recorder.Shown()[0].text.toStdString();
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("提示"));
}

} // namespace
