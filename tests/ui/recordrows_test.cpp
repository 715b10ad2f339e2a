// Typed rows of a list grid and the set-up list page that runs a list's description.
#include "msg_recorder.h"
#include "ui/recordrows.h"
#include "ui/setuplistpage.h"

#include "data/appcache.h"
#include "shell/loggedinuser.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <map>
#include <memory>

namespace {

// Checks two layers over a small Item record: CRecordRows, which ties grid rows to records, and
// CSetupListPage, which runs the callbacks of a SetupListDescription on a map. The maps own their
// items, so erasing or refilling frees the records, and keyed rows have to find them again by id.
// Rows without id functions are tested on vectors whose elements stay in place. The page tests
// share a fixture whose accept flag steers the callbacks, while its load counter and message
// recorder show what the page did.
struct Item {
    int id = 0;
    QString name;
    int count = 0;
};

using ItemMap = std::map<int, std::unique_ptr<Item>>;

// The tests address cells by this order: column 0 is the name, column 1 the count.
std::vector<RecordColumn<Item>> ItemColumns()
{
    return {FieldColumn(QStringLiteral("名称"), 100, &Item::name), FieldColumn(QStringLiteral("数量"), 60, &Item::count)};
}

// An existing record with the same id is destroyed and replaced, so pointers to it no longer hold.
void Put(ItemMap& map, int id, const char* name, int count)
{
    map[id] = std::make_unique<Item>(Item{id, QString::fromUtf8(name), count});
}

TEST(RecordRows, KeyedRowsFindTheRecordThatAReloadPutInPlace)
{
    ItemMap map;
    Put(map, 1, "甲", 3);
    Put(map, 2, "乙", 5);
    CFilterBarGridCtrl grid;
    // The first function gives a record's id when it is added, the second looks the id up whenever
    // the record is needed. It captures map by reference, so map must outlive rows.
    CRecordRows<Item> rows(grid, ItemColumns(),
                           {[](const Item& i) { return i.id; }, [&map](int id) { return MapFind(&map, id); }});
    ASSERT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(grid.GetColumnName(1), QStringLiteral("数量"));
    for (const auto& [id, item] : map)
        rows.Add(*item);
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("乙"));
    EXPECT_EQ(grid.GetItemValue(1, 1), QVariant(5)); // a number stays a number

    // The map is refilled: the rows name the new records, a vanished id names none.
    map.clear();
    // Only id 2 comes back, as a new object. Row 1 has to lead to that object, while row 0 still
    // stands for id 1, which the map no longer has.
    Put(map, 2, "乙二", 7);
    EXPECT_EQ(rows.At(0), nullptr);
    ASSERT_EQ(rows.At(1), map[2].get());
    // Show writes the record's present values into the row and returns false when the row has no
    // record.
    EXPECT_TRUE(rows.Show(1));
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("乙二"));
    EXPECT_FALSE(rows.Show(0));
    EXPECT_EQ(rows.RowOfId(2), 1);
    // Looking up rows by id needs no record: row 0 keeps answering to id 1 after it has vanished.
    EXPECT_EQ(rows.RowOfId(1), 0);
    EXPECT_EQ(rows.IdAt(0), 1);
}

TEST(RecordRows, RowsOfOthersOutOfRangeOrClearedNameNoRecord)
{
    // Without id functions a row stands for the very object added, so the vector must not grow or
    // move once its items are in the rows.
    std::vector<Item> items{{1, QStringLiteral("a"), 1}, {2, QStringLiteral("b"), 2}, {3, QStringLiteral("c"), 3}};
    CFilterBarGridCtrl grid;
    CRecordRows<Item> rows(grid, ItemColumns());
    for (Item& i : items)
        rows.Add(i);
    grid.AddRow({QStringLiteral("by hand")}); // a row the typed rows never added
    // Four rows exist, so -1 and 4 lie outside the grid, and 3 is the row added by hand.
    const struct {
        int row;
        const Item* expected;
    } cases[] = {{-1, nullptr}, {0, &items[0]}, {2, &items[2]}, {3, nullptr}, {4, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(rows.At(c.row), c.expected) << c.row;
    EXPECT_EQ(rows.RowOf(&items[1]), 1);
    EXPECT_EQ(rows.RowOf(nullptr), -1);

    // A replaced record takes over its row.
    Item other{9, QStringLiteral("z"), 9};
    rows.Rebind(1, other);
    EXPECT_EQ(rows.At(1), &other);
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("z"));

    grid.SelectRow(2);
    EXPECT_EQ(rows.Current(), &items[2]);
    // Clear empties the whole grid, the hand-made row included, and leaves no current record.
    rows.Clear();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(rows.At(0), nullptr);
    EXPECT_EQ(rows.Current(), nullptr);
    // Texts given to Add take the place of the column values: the cell shows "given text" although
    // the record's name is "b".
    rows.Add(items[1], {QStringLiteral("given text")});
    EXPECT_EQ(rows.At(0), &items[1]);
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("given text"));
}

TEST(RecordRows, SelectedRecordsSkipRowsWithoutOneAndRowsTakeTheirColour)
{
    std::vector<Item> items{{1, QStringLiteral("a"), 0}, {2, QStringLiteral("b"), 1}};
    CFilterBarGridCtrl grid;
    CRecordRows<Item> rows(grid, ItemColumns());
    // An invalid colour means no colour of its own: count 0 leaves row 0 plain, count 1 makes row
    // 1 red.
    rows.SetRowColor([](const Item& i) { return i.count ? QColor(Qt::red) : QColor(); });
    for (Item& i : items)
        rows.Add(i);
    grid.AddRow();
    EXPECT_FALSE(grid.GetRowTextColor(0).isValid());
    EXPECT_EQ(grid.GetRowTextColor(1), QColor(Qt::red));
    grid.SelectRow(0);
    EXPECT_EQ(rows.Selected(), std::vector<Item*>{&items[0]});
    // Row 2 has no record, and selecting it replaces the selection of row 0, so the result is
    // empty rather than holding a null.
    grid.SelectRow(2);
    EXPECT_TRUE(rows.Selected().empty());
}

// A list of the cached map through the page: every action's path with the messages it shows.
class SetupPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Put(map, 1, "甲", 1);
        Put(map, 2, "乙", 2);
    }

    // Builds a filled page whose callbacks capture this fixture, so the page must not outlive it.
    // With rights left at 0 the actions run without a login.
    std::unique_ptr<CSetupListPage<Item>> MakePage(int rights = 0)
    {
        SetupListDescription<Item> d;
        d.columns = ItemColumns();
        d.FromMap([this] { return &map; }, [](const Item& i) { return i.id; });
        // Counts every call, even when the map already has records and nothing is loaded, so loads
        // tells how often the page filled its list.
        d.loadIfEmpty = [this] {
            ++loads;
            if (map.empty())
                Put(map, 7, "载入", 0);
        };
        d.addRight = d.modifyRight = d.deleteRight = rights;
        d.hasRight = [](int right) { return HasRight(right, true); };
        // The first text and caption are for no selected row, the second pair for a row whose
        // record is gone. deletePick leaves the second pair empty, which shows no message.
        d.modifyPick = {QStringLiteral("先选中要修改的"), QStringLiteral("警告"), QStringLiteral("没有了"), QStringLiteral("提示")};
        d.deletePick = {QStringLiteral("先选中要删除的"), QStringLiteral("警告"), {}, {}};
        // Null means the add was given up; otherwise the result points to a record that the map
        // owns.
        d.add = [this](QWidget*) -> Item* {
            if (!accept)
                return nullptr;
            Put(map, 3, "丙", 3);
            return map[3].get();
        };
        // Changes the count even when it then refuses, so a test can see whether the page redraws
        // after a refusal.
        d.modify = [this](Item& i, QWidget*) {
            i.count += 10;
            return accept;
        };
        // The erase destroys the item that i refers to, so i must not be used after it.
        d.remove = [this](Item& i, QWidget*) {
            if (accept)
                map.erase(i.id);
            return accept;
        };
        auto page = std::make_unique<CSetupListPage<Item>>(std::move(d), SetupListLayout{});
        auto buttons = page->EditButtons(true);
        // A button without an action; the page keeps it hidden.
        buttons.push_back({QStringLiteral("清空"), {}});
        page->AddButtons(buttons);
        page->Fill();
        return page;
    }

    ItemMap map;
    // Stands for the user's answer: false makes add, modify and remove refuse.
    bool accept = true;
    int loads = 0;
    testsupport::MsgRecorder recorder;
};

TEST_F(SetupPage, ActionsAskForARowThenRunTheDescriptionAndRedraw)
{
    auto page = MakePage();
    CFilterBarGridCtrl& grid = *page->Grid();
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(loads, 1);

    // Without a row: the pick's text under its caption, nothing changed.
    page->OnModify();
    page->OnDelete();
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("先选中要修改的"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(recorder.Shown()[1].text, QStringLiteral("先选中要删除的"));
    EXPECT_EQ(map[1]->count, 1);
    recorder.Clear();

    // A modify redraws the row, a refused one leaves it as it was shown.
    grid.SelectRow(1);
    page->OnModify();
    EXPECT_EQ(grid.GetItemValue(1, 1), QVariant(12));
    accept = false;
    // The record now holds 12 + 10 = 22, but the refusal leaves the 12 on show.
    page->OnModify();
    EXPECT_EQ(grid.GetItemValue(1, 1), QVariant(12));
    page->OnAdd();
    EXPECT_EQ(grid.GetRowCount(), 2);
    accept = true;
    page->OnAdd();
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetItemText(2, 0), QStringLiteral("丙"));

    // A record gone from the map: the pick's second text where it has one.
    map.erase(1);
    grid.SelectRow(0);
    page->OnModify();
    page->OnDelete();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("没有了")});

    // A delete reloads the list from the map.
    grid.SelectRow(1);
    // Removes id 2. Since id 1 was already erased, the reload takes the grid from three rows to
    // one.
    page->OnDelete();
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("丙"));
    EXPECT_EQ(loads, 2);
}

TEST_F(SetupPage, RowButtonsFollowTheSelectionAndHiddenOnesStayHidden)
{
    auto page = MakePage();
    std::map<QString, QPushButton*> buttons;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        buttons[b->text()] = b;
    ASSERT_EQ(buttons.size(), 4u);
    // The page is never shown, so isVisible would be false for every button; isHidden tells which
    // one was hidden on purpose.
    EXPECT_TRUE(buttons[QStringLiteral("清空")]->isHidden());
    EXPECT_TRUE(buttons[QStringLiteral("添加")]->isEnabled());
    EXPECT_FALSE(buttons[QStringLiteral("修改")]->isEnabled());
    page->Grid()->SelectRow(0);
    page->UpdateRowButtons();
    EXPECT_TRUE(buttons[QStringLiteral("修改")]->isEnabled());
    EXPECT_TRUE(buttons[QStringLiteral("删除")]->isEnabled());
    EXPECT_EQ(page->FirstButton()->text(), QStringLiteral("添加"));
}

TEST_F(SetupPage, AMissingRightStopsTheActionBeforeItAsks)
{
    testsupport::SessionScope session;
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 2; }}); // no rights string: nothing granted
    auto page = MakePage(40);
    // No row is selected, yet the message is about the right and not about picking a row: the
    // right is checked first.
    page->OnModify();
    page->OnAdd();
    EXPECT_EQ(recorder.Texts(), (QStringList{QStringLiteral("你没有权限进行此操作"), QStringLiteral("你没有权限进行此操作")}));
    EXPECT_EQ(page->Grid()->GetRowCount(), 2);
}

} // namespace
