// The home page: its tiles' texts and commands, and the counts loaded from the server.
#include "admin/mainpreview.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records/records_org.h"
#include "platform/worker.h"
#include "support/test_server.h"
#include "wait.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <vector>

namespace home_test {

namespace {

using testsupport::RemoteStoreTest;

constexpr int kBranch = 7;

// Keeps every UM_NAV_COMMAND posted to it.
class NavRecorder : public QObject {
public:
    std::vector<HomeNavCommand> received;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == UmEvent::EventType()) {
            const auto* um = static_cast<UmEvent*>(e);
            if (um->Msg() == UM_NAV_COMMAND) {
                received.push_back({static_cast<int>(um->WParam()), static_cast<int>(um->LParam())});
                return true;
            }
        }
        return QObject::event(e);
    }
};

// Counts every private message of one kind delivered to any object while it lives.
class UmWatcher : public QObject {
public:
    explicit UmWatcher(int msg) : msg_(msg) { QCoreApplication::instance()->installEventFilter(this); }
    ~UmWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == msg_)
            ++seen;
        return false;
    }

private:
    int msg_;
};

// A fresh session whose current branch is the given one; the old one comes back.
class CurrentBranch {
public:
    explicit CurrentBranch(int branchId, const QString& shortName = {})
    {
        testsupport::LogIn({.current = branchId});
        if (branchId != 0) {
            auto cache = std::make_unique<BranchCache>(branchId);
            cache->branch = std::make_unique<BranchRec>();
            cache->branch->lb_uId = branchId;
            cache->branch->lb_strShortName = shortName;
            testsupport::CacheBranch(std::move(cache));
        }
    }

private:
    testsupport::SessionScope session_;
};

bool WaitForLoad(const CDlgMainPreview& page)
{
    return testsupport::WaitUntil([&] { return page.LoadFinished(); });
}

TEST(HomeTiles, TextsPackingAndCommands)
{
    EXPECT_EQ(FormatHomeTileText(1, 120, 80), QStringLiteral("\r\n馆内藏书总数 120\r\n无重复本数 80"));
    EXPECT_EQ(FormatHomeTileText(7, 3, 70000), QStringLiteral("\r\n今日报班 3\r\n学费 70000"));
    EXPECT_TRUE(FormatHomeTileText(0, 1, 2).isEmpty());
    EXPECT_TRUE(FormatHomeTileText(10, 1, 2).isEmpty());
    const auto labels = HomeTileLabels(9);
    EXPECT_EQ(labels[0], QStringLiteral("今日生日"));
    EXPECT_EQ(labels[1], QStringLiteral("即将过生日"));

    // The message's 16-bit halves: the first read signed, the second unsigned.
    struct Case {
        int first, second, wantFirst, wantSecond;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{12, 65535, 12, 65535}, Case{-1, 5, -1, 5}, Case{32767, 1, 32767, 1},
                          Case{70000, 70000, 70000 - 65536, 70000 - 65536}}) {
        int first = 0;
        int second = 0;
        UnpackHomeCounts(PackHomeCounts(c.first, c.second), first, second);
        EXPECT_EQ(first, c.wantFirst) << c.first;
        EXPECT_EQ(second, c.wantSecond) << c.second;
    }

    EXPECT_TRUE(HomeCaption(nullptr).isEmpty());
    BranchRec branch;
    branch.lb_strShortName = QStringLiteral("城东馆");
    EXPECT_EQ(HomeCaption(&branch), QStringLiteral("城东馆 数据概况"));
}

TEST(HomeTiles, CaptionOnlyWithCurrentBranch)
{
    {
        CurrentBranch branch(0);
        CDlgMainPreview page(nullptr, nullptr);
        EXPECT_TRUE(page.TilesCtrl()->Caption().isEmpty());
        page.close();
    }
    {
        CurrentBranch branch(kBranch, QStringLiteral("城东馆"));
        CDlgMainPreview page(nullptr, nullptr);
        EXPECT_EQ(page.TilesCtrl()->Caption(), QStringLiteral("城东馆 数据概况"));
        EXPECT_EQ(page.BranchId(), kBranch);
    }
    WaitForWorkers();
    QCoreApplication::processEvents();
}

class HomePageTest : public RemoteStoreTest {
protected:
    // No cfg.ini in the fixture's program folder: the thresholds are their defaults (MEM 2 days,
    // BIRTH 1 day).
    static void TearDownTestSuite()
    {
        WaitForWorkers();
        RemoteStoreTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        for (const char* sql : {
                 // books: 4 held copies of 2 titles here, one withdrawn; others elsewhere
                 "INSERT INTO libbook(lbk_uLibId,lbk_uPubBkId,lbk_uBkStatu) VALUES (7,1,0),(7,1,0),(7,1,1),(7,2,0),"
                 "(7,3,5),(8,1,0),(8,4,0)",
                 // loans: members 1 and 2 borrow 3 today, member 1 returns one; old loans and branch 8 aside
                 "INSERT INTO bkbrow(bkbor_uLibId,bkbor_uMemId,bkbor_strBrowDate,bkbor_strRetDate) VALUES"
                 " (7,1,NOW(),NULL),(7,1,NOW(),NOW()),(7,2,NOW(),NULL),"
                 " (7,3,NOW() - INTERVAL 3 DAY,NULL),(8,1,NOW(),NOW())",
                 // cards: A valid and new, B valid and expiring tomorrow, C expired, D cancelled
                 "INSERT INTO membkcards(uLibId,uId,uMemId,uStatu,strExpDate,strAddDate) VALUES"
                 " (7,1,1,0,CURDATE() + INTERVAL 100 DAY,CURDATE()),"
                 " (7,2,2,0,CURDATE() + INTERVAL 1 DAY,CURDATE() - INTERVAL 5 DAY),"
                 " (7,3,3,0,CURDATE() - INTERVAL 1 DAY,CURDATE() - INTERVAL 400 DAY),"
                 " (7,4,4,9,CURDATE() - INTERVAL 1 DAY,CURDATE()),"
                 " (8,1,1,0,CURDATE() + INTERVAL 100 DAY,CURDATE())",
                 "INSERT INTO t_zixun(uLibId,seekDate) VALUES (7,CURDATE()),(7,CURDATE()),(7,CURDATE() - INTERVAL 1 DAY),"
                 "(8,CURDATE())",
                 "INSERT INTO t_shiting(uLibId,uId,addDate) VALUES (7,1,NOW()),(8,1,NOW())",
                 // tuition past 65535: the page must still show it whole
                 "INSERT INTO t_clsmem(uLibId,uMemId,uXueFei,addDate) VALUES (7,1,50000,NOW()),(7,2,20000,NOW()),(8,3,999,NOW())",
                 "INSERT INTO liushui(ls_uLibId,ls_fXianJin,ls_strMemo,ls_strDate) VALUES"
                 " (7,100.00,'会员充值',NOW()),(7,30.00,'借书押金',NOW()),(8,50.00,'会员充值',NOW())",
             }) {
            ASSERT_EQ(Exec(sql), 0) << sql;
        }
        // Births in a leap year, so that every month-day exists.
        const QDate today = QDate::currentDate();
        const QDate tomorrow = today.addDays(1);
        const QString sql =
            QStringLiteral("INSERT INTO member(mem_uLibId,mem_uId,mem_strBirth) VALUES (7,1,'%1'),(7,2,'%2')")
                .arg(QDate(2016, today.month(), today.day()).toString(QStringLiteral("yyyy-MM-dd")),
                     QDate(2016, tomorrow.month(), tomorrow.day()).toString(QStringLiteral("yyyy-MM-dd")));
        ASSERT_EQ(Exec(sql.toStdString()), 0);
    }
};

TEST_F(HomePageTest, TilesShowTheCurrentBranchCounts)
{
    CurrentBranch branch(kBranch, QStringLiteral("城东馆"));
    NavRecorder nav;
    auto page = CreateHomePage(&nav, nullptr);
    auto* home = static_cast<CDlgMainPreview*>(page.get());
    for (int tile = 1; tile <= kHomeTileCount; ++tile) {
        EXPECT_FALSE(home->Tile(tile)->HasCounts()) << tile;
        EXPECT_TRUE(home->Tile(tile)->TileText().isEmpty()) << tile;
    }
    ASSERT_TRUE(WaitForLoad(*home));

    // Tomorrow's birthday is coming unless the year turns over (month-days are compared).
    const QDate today = QDate::currentDate();
    const int coming = today.addDays(1).year() == today.year() ? 1 : 0;

    const QString want[] = {
        QStringLiteral("\r\n馆内藏书总数 4\r\n无重复本数 2"),
        QStringLiteral("\r\n今日借书人数 2\r\n借书本数 3"),
        QStringLiteral("\r\n今日还书人数 1\r\n还书本数 1"),
        QStringLiteral("\r\n现有正常书卡 2\r\n今日新开 1"),
        QStringLiteral("\r\n已过期书卡 1\r\n即将过期书卡 1"),
        QStringLiteral("\r\n今日咨询 2\r\n促成试听 1"),
        QStringLiteral("\r\n今日报班 2\r\n学费 70000"),
        QStringLiteral("\r\n今日充值 1\r\n金额 100"),
        QStringLiteral("\r\n今日生日 1\r\n即将过生日 %1").arg(coming),
    };
    for (int tile = 1; tile <= kHomeTileCount; ++tile) {
        EXPECT_TRUE(home->Tile(tile)->HasCounts()) << tile;
        EXPECT_EQ(home->Tile(tile)->TileText(), want[tile - 1]) << tile;
    }
}

TEST_F(HomePageTest, TileClickPostsItsCommand)
{
    CurrentBranch branch(kBranch);
    NavRecorder nav;
    auto page = CreateHomePage(&nav, nullptr);
    auto* home = static_cast<CDlgMainPreview*>(page.get());
    home->resize(900, 600);
    home->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(home));

    struct Case {
        int tile, code, argument;
    };
    const Case cases[] = {{1, 800, 0},  {2, 801, 0},  {3, 802, 0},  {4, 806, 0}, {5, 818, 1},
                          {6, 1100, 0}, {7, 1120, 0}, {8, 808, 0}, {9, 818, 2}};
    // Clicked before the numbers are there, the tiles navigate all the same.
    EXPECT_FALSE(home->Tile(1)->HasCounts());
    for (const Case& c : cases) {
        nav.received.clear();
        QTest::mouseClick(home->Tile(c.tile), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(&nav);
        ASSERT_EQ(nav.received.size(), 1u) << c.tile;
        EXPECT_EQ(nav.received[0].code, c.code) << c.tile;
        EXPECT_EQ(nav.received[0].argument, c.argument) << c.tile;
    }
    ASSERT_TRUE(WaitForLoad(*home));
}

TEST_F(HomePageTest, NavigationTargetGoneIgnoresClicks)
{
    CurrentBranch branch(kBranch);
    auto nav = std::make_unique<NavRecorder>();
    auto page = CreateHomePage(nav.get(), nullptr);
    auto* home = static_cast<CDlgMainPreview*>(page.get());
    // While the target lives a click reaches it.
    home->Tile(1)->click();
    QCoreApplication::sendPostedEvents(nav.get());
    ASSERT_EQ(nav->received.size(), 1u);

    UmWatcher watcher(UM_NAV_COMMAND);
    nav.reset();
    for (int tile = 1; tile <= 9; ++tile)
        home->Tile(tile)->click();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.seen, 0);  // posted to nobody
    // The page goes on loading its numbers.
    ASSERT_TRUE(WaitForLoad(*home));
    EXPECT_TRUE(home->Tile(9)->HasCounts());
}

TEST_F(HomePageTest, PageClosedBeforeTheLoadEnds)
{
    CurrentBranch branch(kBranch);
    for (int round = 0; round < 5; ++round) {
        auto page = CreateHomePage(nullptr, nullptr);
        // Let the start timer run so the worker is counting, then close the page.
        QCoreApplication::processEvents();
        page.reset();
    }
    {
        UmWatcher watcher(UM_LOAD_DONE);
        WaitForWorkers();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Nothing the workers counted reached anyone once the pages had gone.
        EXPECT_EQ(watcher.seen, 0);
    }

    // The worker to a page that has gone stops at its first refused post: with the table of
    // the second count locked it still ends at once.
    QObject gone;
    WindowHandle handle = RegisterWindow(&gone);
    UnregisterWindow(handle);
    EXPECT_FALSE(PostUm(handle, UM_LOAD_DONE, 0, 0));
    ASSERT_EQ(store->ExecuteUtf8("LOCK TABLES bkbrow WRITE"), 0);
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        LoadHomeCountsThread(handle, kBranch, 2, 1);
        ended = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ended.load(); }, std::chrono::seconds(5)));
    ASSERT_EQ(store->ExecuteUtf8("UNLOCK TABLES"), 0);
    worker.join();
}

TEST_F(HomePageTest, FailedFirstCountLeavesEveryTileEmpty)
{
    ASSERT_EQ(Exec("RENAME TABLE libbook TO libbook_off"), 0);
    CurrentBranch branch(kBranch);
    auto page = CreateHomePage(nullptr, nullptr);
    auto* home = static_cast<CDlgMainPreview*>(page.get());
    const bool finished = WaitForLoad(*home);
    ASSERT_EQ(Exec("RENAME TABLE libbook_off TO libbook"), 0);
    ASSERT_TRUE(finished);
    for (int tile = 1; tile <= kHomeTileCount; ++tile) {
        EXPECT_FALSE(home->Tile(tile)->HasCounts()) << tile;
        EXPECT_TRUE(home->Tile(tile)->TileText().isEmpty()) << tile;
    }
}

} // namespace

}  // namespace home_test
