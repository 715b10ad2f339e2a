// The card list's refresh against the real server: the worker's reads, the expiry rule,
// the cache refreshed in place while carts hold cards, the cache file rewritten, and a
// failed read that leaves the cache alone.
#include "members/cards/cardlistlogic.h"
#include "members/cards/dlgbkcardmanage.h"

#include "fake_mainwindow.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "platform/worker.h"
#include "shell/cachefiles.h"
#include "shell/mainservices.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

namespace cardlist_refresh_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 81;
constexpr int kBranch = 82;
constexpr int kOtherBranch = 83;   // cached
constexpr int kUncachedBranch = 84; // of the company, not cached

class CardRefresh : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .current = kBranch});
        for (int b : {kBranch, kOtherBranch})
            testsupport::LogIn({.branches = std::vector<int>{b}, .user = [&](TeacherRec& u) { u.uRoleId = 1; }});
        today = QDate::fromString(CardExpiryToday(), QStringLiteral("yyyy-MM-dd"));
    }
    void TearDown() override
    {
        g_mainDlg = nullptr;
        g_localStore.reset();
    }

    void InsertCard(int branch, int id, int status, const QDate& expiry, const char* name)
    {
        ASSERT_EQ(Exec(StrFormat("insert into memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, uStatu,"
                                 " strExpDate, strAddDate) values (%d, %d, %d, %d, 'HY%05d', '%s', %d, '%s', '2024-01-01')",
                                 id, kCompany, branch, id + 500, id, name, status,
                                 expiry.toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData())),
                  0);
    }
    MemberCardRec* Cache(int branch, int id, const char* name)
    {
        auto card = std::make_unique<MemberCardRec>();
        card->uId = id;
        card->uLibId = branch;
        card->uCompId = kCompany;
        card->strMemName = QString::fromUtf8(name);
        return Session().PutCard(*card);
    }
    void OpenCacheFile()
    {
        g_localStore = std::make_unique<CDBLocal>(cacheDir.filePath(QStringLiteral("comp.cach")));
        ASSERT_EQ(g_localStore->Create(), 0);
        ASSERT_EQ(g_localStore->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")), 0)
            << g_localStore->GetLastErrorText().toStdString();
    }
    int LocalCards()
    {
        auto rows = g_localStore->QueryTable("select uId from membkcards");
        return rows ? rows->nRow : -1;
    }
    static bool Refreshed(CDlgBKCardManage& page)
    {
        return testsupport::WaitUntil([&page] { return !page.IsRefreshing(); });
    }
    static int RowOf(CDlgBKCardManage& page, int cardId)
    {
        for (int r = 0; r < page.Grid()->GetRowCount(); ++r)
            if (page.Grid()->GetRowData(r) == quintptr(cardId))
                return r;
        return -1;
    }

    QDate today;
    QTemporaryDir cacheDir;
    MsgRecorder msgs;
};

TEST_F(CardRefresh, ExpiryRuleClosedCardsAndHeldRecords)
{
    InsertCard(kBranch, 1, kCardNormal, today.addDays(-1), "昨天到期");
    InsertCard(kBranch, 2, kCardClosed, today.addDays(30), "已注销");
    InsertCard(kBranch, 3, kCardCancelled, today.addDays(30), "注销三");
    InsertCard(kBranch, 4, kCardNormal, today, "今天到期");
    InsertCard(kOtherBranch, 1, kCardLost, today.addDays(30), "别馆");
    InsertCard(kUncachedBranch, 1, kCardNormal, today.addDays(30), "未缓存");

    // Pages and carts point at these: card 4 is still stored, 7 and 8 are gone from the
    // server but held by carts, 9 is gone and held by nothing.
    MemberCardRec* stored = Cache(kBranch, 4, "旧名");
    MemberCardRec* withEntries = Cache(kBranch, 7, "购物车");
    withEntries->cartItems.push_back(CartItem::MakeReturn(BorrowRec{}));
    MemberCardRec* current = Cache(kBranch, 8, "当前");
    Cache(kBranch, 9, "无人");
    MemberCardRec* otherHeld = Cache(kOtherBranch, 5, "别馆停放");
    MemberCardRec* parkedFirst = Cache(kOtherBranch, 6, "先当前");
    FakeMainWindow main;
    g_mainDlg = &main;
    main.SetCurrentCart(parkedFirst);
    main.SetCurrentCart(otherHeld); // parks card 6 of the other branch
    main.SetCurrentCart(current);   // parks card 5
    OpenCacheFile();

    CDlgBKCardManage page;
    page.OnRefresh();
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    ASSERT_TRUE(Refreshed(page));
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join(QLatin1Char('|')).toStdString();

    const BranchCache& own = *g_appCache->branches[kBranch];
    // The card of status 0 that expired yesterday reads as expired, in red.
    const int expiredRow = RowOf(page, 1);
    ASSERT_GE(expiredRow, 0);
    EXPECT_EQ(page.Grid()->GetItemText(expiredRow, 7), QStringLiteral("超期(5)"));
    EXPECT_EQ(page.Grid()->GetRowTextColor(expiredRow), QColor(255, 0, 0));
    EXPECT_EQ(page.Counters().expired, 1);
    // Status 9 is not loaded; 3 is, shown as cancelled; expiring today is not expired yet.
    EXPECT_EQ(own.FindCard(2), nullptr);
    EXPECT_EQ(RowOf(page, 2), -1);
    EXPECT_EQ(page.Grid()->GetItemText(RowOf(page, 3), 7), QStringLiteral("注销(9)"));
    EXPECT_EQ(page.Grid()->GetItemText(RowOf(page, 4), 7), QStringLiteral("正常(0)"));

    // The held records are the same objects, with the server's values.
    EXPECT_EQ(own.FindCard(4), stored);
    EXPECT_EQ(stored->strMemName, QStringLiteral("今天到期"));
    EXPECT_EQ(own.FindCard(7), withEntries);
    EXPECT_EQ(withEntries->cartItems.size(), 1u);
    EXPECT_EQ(own.FindCard(8), current);
    EXPECT_EQ(main.CurrentCard(), current);
    EXPECT_EQ(own.FindCard(9), nullptr);
    EXPECT_EQ(own.cards.size(), 5u); // 1, 3, 4, 7, 8

    // The other cached branch: its stored card, and its parked cards kept; the branch that
    // is not cached gets nothing.
    const BranchCache& other = *g_appCache->branches[kOtherBranch];
    ASSERT_NE(other.FindCard(1), nullptr);
    EXPECT_EQ(other.FindCard(1)->strMemName, QStringLiteral("别馆"));
    EXPECT_EQ(other.FindCard(5), otherHeld);
    EXPECT_EQ(other.FindCard(6), parkedFirst);
    EXPECT_EQ(main.ParkedCards(), (std::vector<MemberCardRec*>{parkedFirst, otherHeld}));
    EXPECT_EQ(g_appCache->FindBranch(kUncachedBranch), nullptr);

    // The cache file holds every cached card.
    EXPECT_EQ(LocalCards(), 8);
}

TEST_F(CardRefresh, AFailedReadLeavesTheCacheAsItWas)
{
    InsertCard(kBranch, 1, kCardNormal, today.addDays(30), "在");
    MemberCardRec* cached = Cache(kBranch, 2, "缓存");
    ASSERT_EQ(Exec("drop table memBkCards"), 0);

    CDlgBKCardManage page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    page.OnRefresh();
    ASSERT_TRUE(Refreshed(page));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("连接服务器失败（可能是网速太慢）")});
    const BranchCache& own = *g_appCache->branches[kBranch];
    ASSERT_EQ(own.cards.size(), 1u);
    EXPECT_EQ(own.FindCard(2), cached);
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
}

TEST_F(CardRefresh, APageClosedFirstNeverReceivesTheResult)
{
    InsertCard(kBranch, 1, kCardNormal, today.addDays(30), "在");
    MemberCardRec* cached = Cache(kBranch, 2, "缓存");
    auto page = std::make_unique<CDlgBKCardManage>();
    page->OnRefresh();
    page.reset();
    WaitForWorkers();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(g_appCache->branches[kBranch]->FindCard(2), cached);
    EXPECT_EQ(g_appCache->branches[kBranch]->FindCard(1), nullptr);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

} // namespace

}  // namespace cardlist_refresh_test
