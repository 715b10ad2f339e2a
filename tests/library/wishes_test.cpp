// Purchase wishes: the moves a selection allows, and the status change on the real server,
// which leaves a wish alone that another workstation moved on meanwhile.
#include "data/store/catalogstore.h"
#include "library/catalogue/dlgbookhope.h"
#include "library/catalogue/wishlogic.h"
#include "data/text/textutil.h"
#include "support/msg_recorder.h"
#include "widget_support/grid_select.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTableView>

#include <atomic>
#include <thread>

namespace {

using testsupport::MsgRecorder;

// The wish rules are tested first on plain records in memory, then through the page and the store
// against a real server. The fixture empties bkHope and logs in a user of branch 1, and each test
// inserts its rows by SQL before it builds the page or lists the wishes, because both work from
// the rows they have read. Changes go through SetStatus, a menu action or ChangeWishStatus, and
// Wish reads the row back from the server to show what was really stored.
TEST(WishRules, ASelectionEnablesOnlyMovesEveryWishInItMayMake)
{
    struct Case {
        const char* name;
        std::vector<int> statuses;
        // Indexed by target status minus one, so enabled[0] stands for the move to status 1.
        bool enabled[4]; // 登记选定, 采购选定, 采购失败, 上架标识
    };
    // A mixed selection gets the overlap of what its wishes allow: status 0 may go to 1 or 2,
    // status 2 to 3 or 4, so {0, 2} enables nothing. An empty selection rules nothing out.
    const Case cases[] = {
        {"nothing selected", {}, {true, true, true, true}},
        {"requested", {0}, {true, true, false, false}},
        {"registered", {1}, {false, true, true, true}},
        {"buying", {2}, {false, false, true, true}},
        {"requested and buying", {0, 2}, {false, false, false, false}},
        {"failed", {3}, {false, false, false, false}},
        {"shelved", {4}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PurchaseWishRec> wishes(c.statuses.size());
        std::vector<const PurchaseWishRec*> selected;
        for (std::size_t i = 0; i < wishes.size(); ++i) {
            wishes[i].uStatu = c.statuses[i];
            // The vector got its full size above and does not grow, so these pointers stay valid.
            selected.push_back(&wishes[i]);
        }
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(WishMoveEnabled(selected, to), c.enabled[to - 1]) << to;
    }
    EXPECT_EQ(WishStatusText(3), QStringLiteral("采购失败(3)"));
}

class Wishes : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_EQ(Exec("DELETE FROM bkHope"), 0);
        // The quote in the name would break a status change that pasted the operator into its SQL
        // unescaped.
        testsupport::LogIn({.current = 1,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("王'老师");
                            }});
    }
    // A failed insert ends only this helper, not the calling test, because ASSERT returns from the
    // function it stands in.
    void AddWish(int id, int status, int branch = 1, int member = 7)
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO bkHope (uId, uLib, uMemId, strMemCId, strMemName, strBkName, uStatu,"
                                 " addDate) VALUES (%d, %d, %d, 'C%d', '李雷', '书%d', %d, '2024-03-01 10:00:00')",
                                 id, branch, member, member, id, status)),
                  0);
    }
    // Gives status, operator and whether an edit date is set, such as "2|王'老师|1". CONCAT_WS skips
    // NULL, so the "1||0" of an untouched row also shows an empty operator rather than NULL.
    std::string Wish(int id) { return Scalar(StrFormat("SELECT CONCAT_WS('|', uStatu, strEditOper, editDate IS NOT NULL) FROM bkHope WHERE uId=%d", id)); }
    static void Select(CDlgBookHope& page, std::initializer_list<int> rows) { SelectGridRows(*page.Grid(), rows); }
    MsgRecorder recorder;
};

TEST_F(Wishes, ThePageListsItsBranchAndMovesTheSelectedWishes)
{
    // Member 9 goes in before member 7, so the order by member differs from the order by id and
    // row 0 must be wish 2.
    AddWish(1, 0, 1, 9);
    AddWish(2, 0, 1, 7);
    AddWish(3, 1, 2); // another branch's
    CDlgBookHope page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(0, 2), QStringLiteral("书2")); // by member id
    EXPECT_EQ(page.Grid()->GetItemText(0, 7), QStringLiteral("请求中(0)"));
    Select(page, {0, 1});
    page.UpdateMenu();
    EXPECT_TRUE(page.StatusAction(2)->isEnabled());
    EXPECT_FALSE(page.StatusAction(3)->isEnabled());
    page.StatusAction(2)->trigger(); // straight from 0 to 2
    EXPECT_EQ(Wish(1), "2|王'老师|1");
    EXPECT_EQ(Wish(2), "2|王'老师|1");
    EXPECT_EQ(Wish(3), "1||0");
    EXPECT_EQ(page.Grid()->GetItemText(1, 7), QStringLiteral("采购中(2)"));
    // The selection is not made again: it has to survive the grid's update after the first change.
    page.SetStatus(4);
    EXPECT_EQ(Wish(1), "4|王'老师|1");
    EXPECT_TRUE(recorder.Texts().isEmpty());
    // A shelved wish takes no further change.
    page.SetStatus(3);
    EXPECT_EQ(Wish(1), "4|王'老师|1");
    EXPECT_EQ(recorder.Texts().size(), 2);
}

TEST_F(Wishes, AWishMovedOnByAnotherWorkstationIsNotTouchedAndTheUserIsTold)
{
    AddWish(1, 1);
    AddWish(2, 1, 1, 8);
    CDlgBookHope page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // The page still holds status 1, from which 4 is allowed, so only the comparison with the
    // server's row can refuse this move.
    ASSERT_EQ(Exec("UPDATE bkHope SET uStatu=3, strEditOper='别人' WHERE uId=1"), 0);
    Select(page, {0, 1});
    page.SetStatus(4);
    EXPECT_EQ(Wish(1), "3|别人|0");
    EXPECT_EQ(Wish(2), "4|王'老师|1");
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("《书1》的希望书单状态已被其他人改变，本条没有修改，请刷新后再试"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("提示"));
    // The refused wish keeps the status it shows.
    EXPECT_EQ(page.Wishes()[0]->uStatu, 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 7), QStringLiteral("已登记(1)"));
}

// Two workstations move the same wish at once: exactly one change lands.
TEST_F(Wishes, TwoWorkstationsRacingForOneWishChangeItOnce)
{
    constexpr int kRounds = 40;
    auto other = Connect();
    int bothWon = 0, noneWon = 0;
    for (int round = 0; round < kRounds; ++round) {
        Exec("DELETE FROM bkHope");
        AddWish(1, 0);
        std::vector<std::unique_ptr<PurchaseWishRec>> list;
        ASSERT_EQ(CCatalogStore(*store).ListPurchaseWishes(list, 1), 0);
        ASSERT_EQ(list.size(), 1u);
        // Both sides start from their own copy with status 0, as two workstations with the same
        // list would.
        PurchaseWishRec a = *list[0], b = *list[0];
        std::atomic<int> go{0};
        int rcA = -1, rcB = -1;
        QString errA, errB;
        std::thread first([&] {
            ++go;
            // Each thread spins until both have arrived, so that the two changes overlap as
            // closely as possible.
            while (go < 2) {}
            rcA = ChangeWishStatus(*store, a, 1, QStringLiteral("甲"), errA);
        });
        std::thread second([&] {
            ++go;
            while (go < 2) {}
            // If the other thread lands 1 first, this must fail although 1 to 2 is an allowed
            // move: the row no longer has the status the copy was read with.
            rcB = ChangeWishStatus(*other, b, 2, QStringLiteral("乙"), errB);
        });
        first.join();
        second.join();
        bothWon += rcA == 0 && rcB == 0;
        noneWon += rcA != 0 && rcB != 0;
    }
    RecordProperty("rounds", kRounds);
    EXPECT_EQ(bothWon, 0);
    EXPECT_EQ(noneWon, 0);
}

} // namespace
