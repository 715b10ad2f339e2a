// Deposits: the rows as the page shows them, its loads against the real server, and the
// reload that the main window asks for after a card cancellation.
#include "members/money/depositlogic.h"
#include "members/money/dlgyajinmanage.h"
#include "members/memberspages.h"

#include "data/appcache.h"
#include "platform/worker.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QTest>

namespace deposits_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kBranch = 1;

// The states 0 to 2 have their own text and colour; a value on either side, 3 or -1, gives the
// error text in black.
TEST(DepositLogic, RowTextsAndStates)
{
    struct Case {
        int state;
        const char* text;
        QColor colour;
    };
    const Case cases[] = {
        {0, "已收取(0)", QColor(0, 0, 0)},
        {1, "已退还(1)", QColor(0, 0, 255)},
        {2, "已没收(2)", QColor(255, 0, 0)},
        {3, "错误", QColor(0, 0, 0)},
        {-1, "错误", QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DepositStateText(c.state), QString::fromUtf8(c.text)) << c.state;
        EXPECT_EQ(DepositStateColour(c.state), c.colour) << c.state;
    }
    DepositRec d;
    d.yj_uMemId = 42;
    d.yj_strMemName = QStringLiteral("李雷");
    d.yj_uYaJin = 100;
    d.yj_uPayBack = 80;
    d.yj_uStatu = 1;
    const QStringList texts = DepositGridTexts(d);
    ASSERT_EQ(texts.size(), 10);
    // Without a card number the cell shows the member id padded to eight digits, 42 as 00000042.
    // The last check sets a number, which then replaces the id.
    EXPECT_EQ(texts[0], QStringLiteral("00000042"));
    EXPECT_EQ(texts[1], QStringLiteral("李雷(LL)"));
    EXPECT_EQ(texts[2], QStringLiteral("100"));
    EXPECT_EQ(texts[3], QStringLiteral("80"));
    EXPECT_EQ(texts[4], QStringLiteral("已退还(1)"));
    d.yj_strMemCid = QStringLiteral("HY00042");
    EXPECT_EQ(DepositGridTexts(d)[0], QStringLiteral("HY00042"));
}

// Seeds the deposit table for each test and caches a single staff member, id 3, so operator 9 has
// no name unless a test supplies the staff list.
class Deposits : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = 1, .current = kBranch});
        auto teacher = std::make_unique<TeacherRec>();
        teacher->uTeacherId = 3;
        teacher->strName = QStringLiteral("王老师");
        Session().PutTeacher(*teacher);
        // Of the five rows, branch 1 should list three: ids 1, 3 and 4. Row 2 has no member, and
        // the last belongs to branch 2, where it reuses id 1. State 5 of row 4 is an unknown one
        // and has to read as an error.
        ASSERT_EQ(Exec("insert into yajin(yj_uId, yj_uLibId, yj_uMemId, yj_strMemCid, yj_strMemName, yj_uYaJin,"
                       " yj_uPayBack, yj_uStatu, yj_strGetDate, yj_uGetOperId, yj_uPbkOperId) values"
                       " (1, 1, 42, '', '李雷', 100, 100, 1, '2026-03-01', 3, 3),"
                       " (2, 1, 0, 'HY9', '无主', 50, 0, 0, '2026-03-02', 3, 0),"
                       " (3, 1, 7, 'HY7', '韩梅梅', 60, 60, 2, '2026-03-03', 3, 9),"
                       " (4, 1, 8, 'HY8', '张三', 30, 0, 5, '2026-03-04', 0, 0),"
                       " (1, 2, 9, 'HY1', '别馆', 30, 0, 0, '2026-03-04', 0, 0)"),
                  0);
    }
    // The loads finish in the background. Both counters are read again while events are processed,
    // for up to 20 seconds, so call this after the reload that should be waited for.
    static void WaitShown(CDlgYaJinManage& page)
    {
        QTRY_COMPARE_WITH_TIMEOUT(page.LoadsShown(), page.LoadsStarted(), 20000);
    }

    MsgRecorder recorder;
};

TEST_F(Deposits, PageListsTheBranchAndReloadsOnRequest)
{
    CDlgYaJinManage page;
    page.resize(900, 400);
    page.show();
    WaitShown(page);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // Not the row without a member, not the other branch's.
    CFilterBarGridCtrl& grid = *page.Grid();
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("00000042"));
    EXPECT_EQ(grid.GetItemText(0, 4), QStringLiteral("已退还(1)"));
    EXPECT_EQ(grid.GetRowTextColor(0), QColor(0, 0, 255));
    EXPECT_EQ(grid.GetItemText(0, 5), QStringLiteral("2026-03-01"));
    EXPECT_EQ(grid.GetItemText(0, 6), QStringLiteral("王老师"));
    EXPECT_EQ(grid.GetItemText(1, 4), QStringLiteral("已没收(2)"));
    EXPECT_EQ(grid.GetRowTextColor(1), QColor(255, 0, 0));
    EXPECT_EQ(grid.GetItemText(1, 8), QString()); // staff 9 is not in the staff list
    EXPECT_EQ(grid.GetItemText(2, 4), QStringLiteral("错误"));
    EXPECT_EQ(grid.GetRowTextColor(2), QColor(0, 0, 0));
    // The filter matches part of the cell text, here "已退还(1)", and is checked by the number of
    // shown rows.
    grid.SetFilterText(4, QStringLiteral("已退还"));
    EXPECT_EQ(grid.GetShownRowCount(), 1);

    // The main window's RefreshDepositPage reaches the page through its registry entry.
    ClearPageRegistry();
    RegisterMembersPages();
    const PageEntry* entry = FindPage(807);
    ASSERT_TRUE(entry && entry->notify);
    EXPECT_EQ(entry->right.first, 21);
    ASSERT_EQ(Exec("update yajin set yj_uStatu=1, yj_uPayBack=50 where yj_uLibId=1 and yj_uId=4"), 0);
    // The session moves to branch 2 while the page still shows branch 1. The event makes the page
    // read the current branch anew, so the row of branch 2 replaces the three.
    testsupport::LogIn({.current = 2});
    entry->notify(page, PageEvent::RefreshDeposits);
    WaitShown(page);
    EXPECT_EQ(page.BranchId(), 2);
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("别馆(BG)"));
    // The registry is global; clearing it keeps these pages out of the tests that follow.
    ClearPageRegistry();
}

TEST_F(Deposits, AFreshLoginReadsTheStaffForTheOperatorNames)
{
    // Right after a login the cache holds no staff list: the page reads it with the deposits.
    Session().ReplaceTeachers({});
    // Two of the staff belong to the login's company 1 and one to company 2, so two should reach
    // the cache.
    ASSERT_EQ(Exec("insert into t_teacher(uTeacherId, uCompId, strName, strPhone) values"
                   " (3, 1, '王老师', '13900000003'), (9, 1, '赵会计', '13900000009'), (5, 2, '别家', '13900000005')"),
              0);
    // The page is not shown here: building it is enough to start the load.
    CDlgYaJinManage page;
    WaitShown(page);
    CFilterBarGridCtrl& grid = *page.Grid();
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetItemText(0, 6), QStringLiteral("王老师"));
    // Staff 3 both took and paid back this deposit, so the name stands in both columns. In the
    // next row staff 9 has a name, which was blank in the test before.
    EXPECT_EQ(grid.GetItemText(0, 8), QStringLiteral("王老师"));
    EXPECT_EQ(grid.GetItemText(1, 8), QStringLiteral("赵会计"));
    // The list stays in the cache for the other pages; another company's staff is not in it.
    EXPECT_EQ(g_appCache->teachers.size(), 2u);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
}

TEST_F(Deposits, TwoReloadsShowOnlyTheNewestAndAFailureSaysSo)
{
    CDlgYaJinManage page;
    page.Reload(); // overtakes the load of the opening
    WaitShown(page);
    // Three rows and not six: the two loads do not add up in the grid.
    EXPECT_EQ(page.Grid()->GetRowCount(), 3);

    // Renaming makes the next load fail but keeps the rows, so the table can be put back at the
    // end.
    ASSERT_EQ(Exec("rename table yajin to yajin_gone"), 0);
    page.Reload();
    WaitShown(page);
    // The failure empties the grid, so the three rows of the earlier load do not pass for current
    // ones, and it is reported once.
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("押金列表读取失败"))) << recorder.Shown()[0].text.toStdString();
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
    // No load may still be running when the table returns under its old name.
    WaitForWorkers();
    ASSERT_EQ(Exec("rename table yajin_gone to yajin"), 0);
}

} // namespace

}  // namespace deposits_test
