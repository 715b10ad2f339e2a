// The picker combos driven offscreen: the filtered grid combo, the tree combo and the
// popup-dialog combo.
#include "platform/messages.h"
#include "ui/combgrid.h"
#include "ui/comboboxtree.h"
#include "ui/cstmcombobox.h"
#include "widget_support/session_input.h"
#include "widget_support/widget_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Drives three drop-down pickers with synthetic keys and clicks and checks what they show, which
// record they hand out, and which signals or messages come back. The fixtures give rows and items
// the addresses of elements in their own arrays, so a choice is recognised by pointer. The earlier
// tests send events straight to a widget; the session tests at the end send them through the
// application, so focus and modality decide who receives them. Where a result arrives as a queued
// event, the events are run before it is checked. PrintTo stands at global scope, like QString, so
// that gtest finds it and prints strings as text.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace combos_test {

namespace {

using widgetkeys::SendKey;
using widgetkeys::SendText;

// ---- grid combo ----

struct FilterCase {
    QStringList cells;
    QString filter;  // as the grid holds it: upper case, blanks kept
    bool shown;
};

// Calls the rule as a plain function, without a widget. The popup tests further down compare
// hidden rows with this same function, so the hand-written answers here are what fixes the rule
// itself.
TEST(GridRowFilter, CellsUpperCasedWithoutBlanksContainTheFilter)
{
    // A row without cells passes with an empty filter and fails with any of the other kind: {}
    // with "" is shown, {} with "A" is not.
    const std::vector<FilterCase> cases = {
        {{"Zhang San", "13800000001"}, "ZHANG", true},
        {{"李四", "zhangsan"}, "ZHANG", true},
        {{"ZHANG-3"}, "ZHANG", true},
        {{"Wang Wu", "wangwu"}, "ZHANG", false},
        {{"Zhang San"}, "ZHANGSAN", true},     // blanks of the cell are removed
        {{"Zhang San"}, "ZHANG S", false},     // the filter keeps its blank
        {{"张三", "ZS001"}, "张三", true},
        {{"", "", "ab c"}, "ABC", true},        // any cell, not only the first
        {{}, "", true},                         // empty filter shows every row
        {{"anything"}, "", true},
        {{}, "A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridRowMatchesFilter(c.cells, c.filter), c.shown)
            << c.cells.join('|').toStdString() << " / " << c.filter.toStdString();
}

struct Person {
    QString name;
};

// A dialog with the grid combo above a default OK button, which shows whether a Return went on to
// the dialog. Row r carries the record &people[r] and the item data 101 + r, so row 2 is
// &people[2] and 103.
class GridCombo : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&host);
        combo = new CCombGrid(&host);
        layout->addWidget(combo);
        ok = new QPushButton("OK", &host);
        ok->setDefault(true);
        layout->addWidget(ok);
        host.resize(260, 80);
        // InitGrid creates m_pGrid, so it has to come before the rows. A failed ASSERT in SetUp
        // also keeps gtest from running the test body, which would use the null grid.
        ASSERT_TRUE(combo->InitGrid());
        CPopupGridCtrl* grid = combo->m_pGrid.get();
        grid->SetColumns({"编号", "姓名", "拼音"});
        grid->AddRow({"M001", "Zhang San", "zs"}, &people[0], 101);
        grid->AddRow({"M002", "李四", "ls"}, &people[1], 102);
        grid->AddRow({"M003", "张三丰", "zhangsanfeng"}, &people[2], 103);
        grid->AddRow({"M004", "ZHANG-3", "z3"}, &people[3], 104);
        grid->AdjustColumns();
        // The text of a choice is taken from column 1, the name: choosing row 2 puts 张三丰 into the
        // edit field, not M003.
        combo->m_nTextCol = 1;
        host.show();
        edit = combo->lineEdit();
        edit->setFocus();
    }

    // Hiding a row does not renumber the others, so these are the indices in the order of the
    // AddRow calls.
    std::vector<int> VisibleRows() const
    {
        std::vector<int> rows;
        for (int r = 0; r < combo->m_pGrid->rowCount(); ++r)
            if (!combo->m_pGrid->isRowHidden(r))
                rows.push_back(r);
        return rows;
    }

    // Declared before host and therefore destroyed after it: the combo belongs to host, and its
    // rows hold pointers into this array.
    Person people[4] = {{"Zhang San"}, {"李四"}, {"张三丰"}, {"ZHANG-3"}};
    QDialog host;
    CCombGrid* combo = nullptr;
    QPushButton* ok = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(GridCombo, TypingFiltersAnyCellAndMakesFirstMatchCurrent)
{
    QSignalSpy edited(combo, &CCombGrid::editChange);
    // Row 0 matches by its name, row 2 by its third cell zhangsanfeng and row 3 by ZHANG-3. Row 1,
    // 李四 with ls, is the one left out.
    SendText(edit, "zhang");
    ASSERT_TRUE(combo->IsPopupVisible());
    EXPECT_EQ(VisibleRows(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(combo->m_pGrid->m_nFirstMatch, 0);
    EXPECT_EQ(combo->m_pGrid->CurrentRow(), 0);
    // The whole word counts as one change, not one for each letter.
    EXPECT_EQ(edited.count(), 1);

    SendKey(edit, Qt::Key_Down);  // skips the hidden row 1
    EXPECT_EQ(combo->m_pGrid->CurrentRow(), 2);
    SendKey(edit, Qt::Key_Up);
    EXPECT_EQ(combo->m_pGrid->CurrentRow(), 0);

    // Chinese typed into the edit: only the row holding it stays.
    edit->clear();
    // The field has to be emptied first, since zhang李 would match no row at all.
    SendText(edit, "李");
    EXPECT_EQ(VisibleRows(), (std::vector<int>{1}));
}

// The popup shows exactly the rows the rule keeps; a text running over from one cell into
// the next matches no cell.
TEST_F(GridCombo, PopupKeepsTheRowsOfTheRuleAndNoTextAcrossCells)
{
    CPopupGridCtrl* grid = combo->m_pGrid.get();
    // Row 0 with its cells run together would read M001ZHANGSANZS, so 1ZHANG and SANZS would be
    // found across a cell border; 3Z3 does the same in row 3 with ZHANG-3 and z3. The control
    // character is in no cell, so it must hide every row, whatever the popup may keep between the
    // cells.
    for (const char* filter : {"ZHANG", "1ZHANG", "SANZS", "M00", "3Z3", "ZHANGSANFENG", "张三", "ZHANG S", "", "\x01"}) {
        SCOPED_TRACE(filter);
        // Set on the grid and not typed, so that blanks and the control character do not have to
        // pass through the edit field.
        grid->SetFilter(QString::fromUtf8(filter));
        for (int r = 0; r < grid->rowCount(); ++r)
            EXPECT_EQ(!grid->isRowHidden(r), GridRowMatchesFilter(grid->RowTexts(r), QString::fromUtf8(filter))) << r;
    }
    // The loop shows only that popup and rule agree. This states the answer itself, so a mistake
    // shared by both would still show.
    grid->SetFilter(QStringLiteral("1ZHANG"));
    EXPECT_TRUE(VisibleRows().empty());
}

// Rows of every kind of script keep the rule: upper cases of one letter to two (ß), accents,
// full-width letters, Greek and Cyrillic, Han and kana beside ASCII, blanks inside and around.
TEST(GridComboScripts, PopupFilterKeepsTheRuleForEveryScript)
{
    CPopupGridCtrl grid;
    grid.SetColumns({"a", "b", "c"});
    const std::vector<QStringList> rows = {
        {"Straße 5", "café", "ｚｈａｎｇ"},   {"Ωμέγα", "привет", "ｶﾀｶﾅ"},
        {"张 三(zs)", " hy00000001 ", "2030-01-01"}, {"ひらがな　カタカナ", "王五", "abc def"},
        {"", "x", ""},
    };
    for (const QStringList& row : rows)
        grid.AddRow(row);
    const char* filters[] = {"STRASSE", "STRAßE", "CAFÉ", "ＺＨＡＮＧ", "ΩΜΈΓΑ", "ПРИВЕТ", "ｶﾀ", "张三(ZS)",
                             "HY00000001", "ひらがな　カ", "ABCDEF", "X", "2030-01", "Z"};
    for (const char* filter : filters) {
        SCOPED_TRACE(filter);
        grid.SetFilter(QString::fromUtf8(filter));
        // The rule expects an upper-case filter, so the expected side converts it: STRAßE becomes
        // STRASSE, one letter longer. The grid is given the filter as listed and must still come
        // to the same rows.
        for (int r = 0; r < grid.rowCount(); ++r)
            EXPECT_EQ(!grid.isRowHidden(r), GridRowMatchesFilter(grid.RowTexts(r), QString::fromUtf8(filter).toUpper()))
                << r;
    }
}

// A picker of many rows (their keys fill many blocks) and its refill with other rows keep the
// rule on every row, for the keys made as the rows came and those of the rows after them.
TEST(GridComboMany, ManyRowsAndARefillKeepTheRule)
{
    CPopupGridCtrl grid;
    grid.SetColumns({"number", "name", "phone"});
    // Empties the grid before filling it, so the second call is a refill of the same object and
    // not a longer list.
    auto fill = [&grid](int first) {
        grid.RemoveAll();
        // Every row whose number is a multiple of 97 gets a name with ß, which grows to SS in
        // upper case; row 97 is Straße 97, row 98 is 读者 98 zs.
        for (int i = first; i < first + 30000; ++i)
            grid.AddRow({QStringLiteral("HY%1").arg(i, 8, 10, QLatin1Char('0')),
                         i % 97 ? QStringLiteral("读者 %1 zs").arg(i) : QStringLiteral("Straße %1").arg(i),
                         QStringLiteral("138%1").arg(i * 7, 8, 10, QLatin1Char('0'))});
    };
    // The first fill ends at 30000 and the second starts at 50000, so no row number occurs in
    // both, and anything kept from the first fill would make a row of the second come out wrong.
    for (int first : {1, 50000}) {
        fill(first);
        // HY0005 fits the eight-digit numbers of 50000 to 59999, so it finds nothing after the
        // first fill and 10000 rows after the second. STRASSE 97 keeps its blank and matches no
        // cell, while 读者5 matches a cell like 读者 5 zs once that has lost its blanks.
        for (const char* filter : {"9", "HY0005", "STRASSE 97", "读者5", "ZS", "SS", "0001"}) {
            SCOPED_TRACE(std::string(filter) + " after a fill from " + std::to_string(first));
            grid.SetFilter(QString::fromUtf8(filter));
            // ASSERT ends the test at the first wrong row; EXPECT could print a failure for each
            // of the 30000.
            for (int r = 0; r < grid.rowCount(); ++r)
                ASSERT_EQ(!grid.isRowHidden(r), GridRowMatchesFilter(grid.RowTexts(r), QString::fromUtf8(filter)))
                    << r;
        }
    }
}

TEST_F(GridCombo, FilterWithBlankMatchesNothingAndEnterChoosesNothing)
{
    QSignalSpy chosen(combo, &CCombGrid::selEndOk);
    // The typed blank stays in the filter while the cells lose theirs, so ZHANG S is not found in
    // ZHANGSAN and even row 0 is hidden. With no row shown the current row is -1, and Return has
    // nothing to choose.
    SendText(edit, "zhang s");
    EXPECT_TRUE(VisibleRows().empty());
    EXPECT_EQ(combo->m_pGrid->CurrentRow(), -1);
    SendKey(edit, Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(combo->m_pSelData, nullptr);
}

TEST_F(GridCombo, EnterChoosesCurrentRow)
{
    QSignalSpy chosen(combo, &CCombGrid::selEndOk);
    QSignalSpy cancelled(combo, &CCombGrid::selEndCancel);
    QSignalSpy okClicked(ok, &QPushButton::clicked);
    SendText(edit, "zhang");
    // Typing has made row 0 current. Down passes over the hidden row 1 to row 2, which is why the
    // record is &people[2] and the item data 103.
    SendKey(edit, Qt::Key_Down);
    SendKey(edit, Qt::Key_Return);

    EXPECT_EQ(chosen.count(), 1);
    // The popup closes because of a choice, and that closing must not be reported as a cancel as
    // well.
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_EQ(okClicked.count(), 0);  // consumed while the popup was open
    EXPECT_FALSE(combo->IsPopupVisible());
    EXPECT_FALSE(combo->m_bDropped);
    EXPECT_EQ(combo->m_pSelData, &people[2]);
    EXPECT_EQ(combo->m_nSelItemData, 103);
    EXPECT_EQ(combo->GetText(), "张三丰");
    EXPECT_EQ(combo->m_strText, "张三丰");
}

TEST_F(GridCombo, DoubleClickChoosesRow)
{
    QSignalSpy chosen(combo, &CCombGrid::selEndOk);
    combo->showPopup();
    ASSERT_TRUE(combo->IsPopupVisible());
    CPopupGridCtrl* grid = combo->m_pGrid.get();
    const QPoint at = grid->CellRect(3, 1).center();
    // A real mouse delivers a plain click before the double click, so both are sent; together they
    // must give a single selEndOk. They go to the viewport, which is the widget that receives the
    // mouse events of an item view.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(combo->m_pSelData, &people[3]);
    EXPECT_EQ(combo->GetText(), "ZHANG-3");
}

TEST_F(GridCombo, TypingClearsChoiceUnlessTextIsTheChosenOne)
{
    SendText(edit, "李");
    SendKey(edit, Qt::Key_Return);
    ASSERT_EQ(combo->m_pSelData, &people[1]);

    // Retyping exactly the chosen text keeps the choice.
    edit->selectAll();
    SendText(edit, "李四");
    EXPECT_EQ(combo->m_pSelData, &people[1]);

    QSignalSpy edited(combo, &CCombGrid::editChange);
    // The x is added behind the chosen text, giving 李四x, which is no longer the text of the
    // choice.
    SendText(edit, "x");
    EXPECT_EQ(combo->m_pSelData, nullptr);
    EXPECT_EQ(edited.count(), 1);
    // Since the item data outlives the choice, m_pSelData is the member that tells whether a
    // choice still stands.
    EXPECT_EQ(combo->m_nSelItemData, 102);  // only the record is dropped
}

TEST_F(GridCombo, SetTextDoesNotNotifyNorChange)
{
    SendText(edit, "李");
    SendKey(edit, Qt::Key_Return);
    QSignalSpy edited(combo, &CCombGrid::editChange);
    QSignalSpy chosen(combo, &CCombGrid::selEndOk);
    combo->SetText("王五");
    EXPECT_EQ(combo->GetText(), "王五");
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(combo->IsPopupVisible());
    // SetText replaces the text and leaves the choice alone: the field now reads 王五 while the
    // record is still that of 李四. A caller that wants both changed has to see to the record
    // itself.
    EXPECT_EQ(combo->m_pSelData, &people[1]);
}

TEST(GridComboBare, SetTextBeforeInitDoesNothing)
{
    CCombGrid combo;
    // Text set before InitGrid is dropped, not kept for later, so InitGrid has to come first.
    combo.SetText("张三");
    EXPECT_TRUE(combo.m_strText.isEmpty());
    EXPECT_EQ(combo.m_pGrid, nullptr);
    EXPECT_EQ(combo.m_nDropWidth, 0);
    // InitGrid fills in the drop size, which is 0 before it. A test that wants another width sets
    // it after this call.
    ASSERT_TRUE(combo.InitGrid());
    EXPECT_EQ(combo.m_nDropWidth, 600);
    EXPECT_EQ(combo.m_nDropHeight, 300);
}

TEST_F(GridCombo, EnterWithPopupClosedReachesDialog)
{
    QSignalSpy selChange(combo, &CCombGrid::selChange);
    QSignalSpy okClicked(ok, &QPushButton::clicked);
    ASSERT_FALSE(combo->IsPopupVisible());
    // With the popup closed the combo reports selChange and lets the key go on, so the dialog
    // clicks its default button. With the popup open the same key is used up by the choice.
    SendKey(edit, Qt::Key_Return);
    EXPECT_EQ(selChange.count(), 1);
    EXPECT_EQ(okClicked.count(), 1);
}

TEST_F(GridCombo, RowWithoutCellsChoosesZeroItemData)
{
    Person blank{"blank"};
    combo->m_pGrid->RemoveAll();
    combo->m_pGrid->AddRow({}, &blank, 77);  // no first cell to carry 77
    combo->showPopup();
    // The edit field is empty, and an empty filter shows even a row without cells, so this row
    // becomes the current one.
    ASSERT_EQ(combo->m_pGrid->CurrentRow(), 0);
    SendKey(edit, Qt::Key_Return);
    // The record is found without any cell, while the item data falls back to 0 and the text to an
    // empty string.
    EXPECT_EQ(combo->m_pSelData, &blank);
    EXPECT_EQ(combo->m_nSelItemData, 0);
    EXPECT_EQ(combo->GetText(), "");
}

TEST_F(GridCombo, EscapeClosesWithCancel)
{
    QSignalSpy cancelled(combo, &CCombGrid::selEndCancel);
    SendText(edit, "z");
    ASSERT_TRUE(combo->IsPopupVisible());
    SendKey(edit, Qt::Key_Escape);
    EXPECT_FALSE(combo->IsPopupVisible());
    EXPECT_EQ(cancelled.count(), 1);
    // An Escape passed on to the QDialog would close it, so this shows that the combo used up the
    // key.
    EXPECT_TRUE(host.isVisible());
}

TEST_F(GridCombo, PopupSitsUnderEditAndRendersToPng)
{
    // Narrower than the default, so that it fits the test screen beside the edit field.
    combo->m_nDropWidth = 300;
    SendText(edit, "zhang");
    CPopupGridCtrl* grid = combo->m_pGrid.get();
    const QRect editRect(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QRect popup = grid->geometry();
    ASSERT_TRUE(combo->screen()->availableGeometry().contains(popup));
    // The popup starts 2 pixels left of the edit field and ends m_nDropWidth to the right of it.
    // With an edit field at 100 and 200 wide, the popup runs from 98 over 502 pixels to 600, which
    // is 300 past the field's end.
    EXPECT_EQ(popup.left(), editRect.left() - 2);
    EXPECT_EQ(popup.width(), editRect.width() + 302);
    // bottom() of a QRect is its last row of pixels, so 1 leads to the first row below it, and 6
    // more are the gap. The same 6 are taken off the height: 300 - 6 = 294.
    EXPECT_EQ(popup.top(), editRect.bottom() + 1 + 6);
    EXPECT_EQ(popup.height(), 294);

    // The dialog with its open popup, as the user sees it.
    const QRect hostRect(host.mapToGlobal(QPoint(0, 0)), host.size());
    const QRect all = hostRect.united(popup);
    // The image covers the smallest rectangle holding both windows. Taking its top left corner off
    // a screen position gives the position in the image, so dialog and popup keep their places
    // relative to each other.
    QImage image(all.size(), QImage::Format_ARGB32);
    image.fill(Qt::lightGray);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&image);
        p.drawPixmap(hostRect.topLeft() - all.topLeft(), host.grab());
        p.drawPixmap(popup.topLeft() - all.topLeft(), grid->grab());
    }
    // The directory is removed with its contents when this object is destroyed, so the picture is
    // not kept; what counts is that grabbing and saving work.
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    EXPECT_TRUE(image.save(shots.filePath("grid_popup.png")));
}

// ---- tree combo ----

struct Posted {
    int msg;
    quintptr w;
    qintptr l;
};

// The parent of the tree combo, which tells it of a choice by a UmEvent. The event is noted as
// plain values because the event object does not last beyond its delivery. Other events go on to
// QWidget.
class Owner : public QWidget {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == UmEvent::EventType()) {
            const auto* um = static_cast<UmEvent*>(e);
            posted.push_back({um->Msg(), um->WParam(), um->LParam()});
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<Posted> posted;
};

class TreeCombo : public ::testing::Test {
protected:
    void SetUp() override
    {
        combo = new CComboBoxTree(&owner);
        combo->setGeometry(10, 10, 180, 24);
        owner.resize(220, 60);
        owner.show();
        // A width of 0 stands for the combo's own width, so the geometry has to be set before this
        // call: 180 there gives a drop width of 180.
        combo->InitTree(0);
    }

    // Kept out of SetUp so that a test can also work on an empty tree. The display order is a, a1,
    // a2, b, the same as that of recs.
    void Fill()
    {
        CMyTreeCtrl& tree = combo->m_tree;
        a = tree.InsertItem("文学", &recs[0]);
        a1 = tree.InsertItem("小说", &recs[1], a);
        a2 = tree.InsertItem("诗歌", &recs[2], a);
        b = tree.InsertItem("历史", &recs[3]);
        // A child of a collapsed item has no rectangle to click on, and the arrow keys pass over
        // it.
        tree.expandAll();
    }

    // Runs the waiting events, checks that each message is a tree choice with a zero LParam, and
    // returns the record addresses in order of arrival. The list is emptied, so a call reports
    // only what came since the one before.
    std::vector<quintptr> Selected()
    {
        QCoreApplication::processEvents();
        std::vector<quintptr> data;
        for (const Posted& p : owner.posted) {
            EXPECT_EQ(p.msg, UM_TREE_SELECT);
            EXPECT_EQ(p.l, 0);
            data.push_back(p.w);
        }
        owner.posted.clear();
        return data;
    }

    // The WParam of a choice is the record's address as a number. The parameter is a reference so
    // that the address is that of the array element and not of a copy.
    static quintptr Ptr(const int& r) { return reinterpret_cast<quintptr>(&r); }

    Owner owner;
    CComboBoxTree* combo = nullptr;
    int recs[4] = {1, 2, 3, 4};
    QTreeWidgetItem *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr;
};

TEST_F(TreeCombo, InitSetsSizes)
{
    EXPECT_EQ(combo->m_nDropWidth, 180);
    EXPECT_EQ(combo->m_nDropHeight, 400);
    // On the stack and yet a child of owner: it is destroyed first and takes itself off owner's
    // list of children, so it is not deleted twice.
    CComboBoxTree wide(&owner);
    EXPECT_EQ(wide.m_nDropHeight, 100);
    wide.InitTree(300);
    EXPECT_EQ(wide.m_nDropWidth, 300);
}

TEST_F(TreeCombo, ClickOnItemSendsItsDataAndHides)
{
    Fill();
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->IsTreeVisible());
    // The tree opens one pixel below the combo: with a combo 24 high, its top lies 25 below the
    // combo's top.
    EXPECT_EQ(combo->m_tree.geometry(),
              QRect(combo->mapToGlobal(QPoint(0, combo->height() + 1)), QSize(180, 400)));

    CMyTreeCtrl& tree = combo->m_tree;
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(a2).center());
    EXPECT_FALSE(combo->IsTreeVisible());
    EXPECT_EQ(tree.m_hCurItem, a2);
    EXPECT_EQ(Selected(), (std::vector<quintptr>{Ptr(recs[2])}));
}

TEST_F(TreeCombo, ExpandButtonNeitherChoosesNorHides)
{
    Fill();
    combo->ShowTree();
    CMyTreeCtrl& tree = combo->m_tree;
    const QRect r = tree.visualItemRect(a);
    // The item's rectangle starts after its indentation, so half an indentation to the left of it
    // is the middle of the expand button.
    const QPoint button(r.left() - tree.indentation() / 2, r.center().y());
    // Makes sure that the point really lies on the button; otherwise the click below would test an
    // ordinary click on the tree.
    ASSERT_TRUE(tree.OnExpandButton(button));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, button);
    EXPECT_TRUE(combo->IsTreeVisible());
    // The item was expanded by Fill, so its being collapsed shows that the click did arrive.
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(Selected().empty());
}

TEST_F(TreeCombo, ClickBelowItemsChoosesSelected)
{
    Fill();
    combo->ShowTree();
    CMyTreeCtrl& tree = combo->m_tree;
    tree.setCurrentItem(b);
    // Four items do not fill a tree 400 pixels high, so a point 5 above the bottom edge lies on no
    // item. The click then chooses the current item, b.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(20, tree.viewport()->height() - 5));
    EXPECT_FALSE(combo->IsTreeVisible());
    EXPECT_EQ(Selected(), (std::vector<quintptr>{Ptr(recs[3])}));
}

TEST_F(TreeCombo, EnterChoosesAndEscapeHidesSilently)
{
    Fill();
    combo->ShowTree();
    CMyTreeCtrl& tree = combo->m_tree;
    SendKey(&tree, Qt::Key_Escape);
    EXPECT_FALSE(combo->IsTreeVisible());
    EXPECT_TRUE(Selected().empty());

    combo->ShowTree();
    // Making an item current is not yet a choice: the one message expected below comes from
    // Return.
    tree.setCurrentItem(a1);
    SendKey(&tree, Qt::Key_Return);
    EXPECT_FALSE(combo->IsTreeVisible());
    EXPECT_EQ(Selected(), (std::vector<quintptr>{Ptr(recs[1])}));
}

TEST_F(TreeCombo, ArrowKeysStepVisibleItems)
{
    Fill();
    // The arrow keys of the closed combo step from m_hCurItem, so the starting point is set there
    // and not through setCurrentItem.
    combo->m_tree.m_hCurItem = a1;
    SendKey(combo, Qt::Key_Down);
    // Right works like Down and Left like Up. The steps follow the display order across levels: a1
    // to a2, then a2 to b, and each step sends its item at once.
    SendKey(combo, Qt::Key_Right);
    SendKey(combo, Qt::Key_Down);  // at the last item: nothing
    EXPECT_EQ(Selected(), (std::vector<quintptr>{Ptr(recs[2]), Ptr(recs[3])}));
    SendKey(combo, Qt::Key_Up);
    SendKey(combo, Qt::Key_Left);
    EXPECT_EQ(Selected(), (std::vector<quintptr>{Ptr(recs[2]), Ptr(recs[1])}));
    EXPECT_EQ(combo->m_tree.currentItem(), a1);

    a->setExpanded(false);  // collapsed children are not visible
    combo->m_tree.m_hCurItem = a;
    SendKey(combo, Qt::Key_Down);
    EXPECT_EQ(Selected(), (std::vector<quintptr>{Ptr(recs[3])}));
    EXPECT_FALSE(combo->IsTreeVisible());

    // With Alt the key opens the tree instead of stepping.
    SendKey(combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(combo->IsTreeVisible());
}

TEST_F(TreeCombo, EmptyTreeArrowsDoNothing)
{
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right})
        SendKey(combo, key);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(combo->m_tree.m_hCurItem, nullptr);
}

// ---- popup-dialog combo ----

TEST(PopupTreePath, TopLevelLeftOutAncestorsCut)
{
    // A single name is kept whole. With more, the top level is left out, each remaining ancestor
    // is cut to ten characters and given an ellipsis even if it was shorter, and the last name
    // stays whole: A, ABCDEFGHIJKLMN, C becomes ABCDEFGHIJ…/C.
    const struct {
        QStringList names;
        QString path;
    } cases[] = {
        {{"文学"}, "文学"},
        {{"文学", "小说"}, "小说"},
        {{"文学", "小说", "武侠"}, "小说…/武侠"},
        {{"A", "ABCDEFGHIJKLMN", "C"}, "ABCDEFGHIJ…/C"},
        {{"A", "B", "C", "D"}, "B…/C…/D"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupTreePath(c.names), c.path) << c.names.join('/').toStdString();
}

struct Category {
    QString key;
    QString name;
};

class PopupCombo : public ::testing::Test {
protected:
    void SetUp() override
    {
        combo = new CCstmComboBox(&host);
        combo->setGeometry(10, 10, 200, 24);
        host.resize(240, 60);
        ASSERT_TRUE(combo->InitPopup());
        // A second call is refused with false.
        EXPECT_FALSE(combo->InitPopup());
        CPopupDlgCtrl* dlg = combo->m_pPopup.get();
        top = Add(nullptr, cats[0]);
        mid = Add(top, cats[1]);
        leaf = Add(mid, cats[2]);
        top2 = Add(nullptr, cats[3]);
        hidden = Add(top2, cats[4]);
        // top2 is left collapsed on purpose, so that the search test has a closed branch to look
        // into.
        dlg->Tree()->expandItem(top);
        dlg->Tree()->expandItem(mid);
        host.show();
        edit = combo->lineEdit();
        edit->setFocus();
    }

    // Takes the category by reference because its address becomes the item's data, which the tests
    // compare with elements of cats.
    QTreeWidgetItem* Add(QTreeWidgetItem* parent, Category& c)
    {
        return combo->m_pPopup->InsertItem(parent, c.key, c.name, &c);
    }

    // The popup must be open and the item's ancestors expanded, as the click goes to the item's
    // place on the screen. Waiting events are run so that the caller can check the outcome at
    // once.
    void Click(QTreeWidgetItem* item)
    {
        QTreeWidget* tree = combo->m_pPopup->Tree();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QCoreApplication::processEvents();
    }

    // The name of I2 has 11 characters, one more than a path keeps of an ancestor, so its cutting
    // shows in the text of a choice.
    Category cats[5] = {{"I", "文学"},
                        {"I2", "中国现当代文学作品选集"},
                        {"I24", "小说"},
                        {"K", "历史"},
                        {"K2", "中国史"}};
    QWidget host;
    CCstmComboBox* combo = nullptr;
    QLineEdit* edit = nullptr;
    QTreeWidgetItem *top = nullptr, *mid = nullptr, *leaf = nullptr, *top2 = nullptr, *hidden = nullptr;
};

TEST_F(PopupCombo, FindTreeItemSearchesDepthFirstExactKey)
{
    CPopupDlgCtrl* dlg = combo->m_pPopup.get();
    ASSERT_FALSE(top2->isExpanded());
    // From top the search covers I, I2, I24 and then the sibling K with K2. From mid it covers I2
    // and I24 and does not climb to the parent, so K is not found. A null start finds nothing.
    const struct {
        QTreeWidgetItem* start;
        QString key;
        QTreeWidgetItem* found;
    } cases[] = {
        {top, "K2", hidden},   // inside a collapsed branch
        {top, "I24", leaf},
        {top, "I", top},
        {top, "i24", nullptr},  // case matters
        {top, "Z9", nullptr},
        {mid, "K", nullptr},    // only start and its following siblings
        {top2, "I2", nullptr},
        {nullptr, "I", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dlg->FindTreeItem(c.start, c.key), c.found) << c.key.toStdString();
}

TEST_F(PopupCombo, ClickOnSubItemChoosesItsPath)
{
    QSignalSpy changed(combo, &CCstmComboBox::selChange);
    combo->showPopup();
    ASSERT_TRUE(combo->IsPopupVisible());
    EXPECT_EQ(combo->m_nDropHeight, 200);

    Click(leaf);
    EXPECT_EQ(changed.count(), 1);
    // The path of leaf is 文学, 中国现当代文学作品选集, 小说: the top level drops out, the middle name loses its
    // eleventh character and the last stays whole.
    EXPECT_EQ(combo->GetText(), "中国现当代文学作品选…/小说");
    EXPECT_EQ(edit->text(), "中国现当代文学作品选…/小说");
    EXPECT_EQ(combo->m_pSelData, &cats[2]);
    EXPECT_FALSE(combo->IsPopupVisible());
}

TEST_F(PopupCombo, TopLevelClickNotifiesButChoosesNothing)
{
    QSignalSpy changed(combo, &CCstmComboBox::selChange);
    combo->showPopup();
    Click(top2);
    // selChange also comes without a choice, so whoever listens to it has to look at m_pSelData.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(combo->GetText().isEmpty());
    EXPECT_EQ(combo->m_pSelData, nullptr);
    EXPECT_TRUE(combo->IsPopupVisible());

    // The click on the top level does not make a later keyboard step a choice.
    SendKey(combo->m_pPopup->Tree(), Qt::Key_Up);
    // The step has gone from top2 up to leaf, an item that a click would choose; by keyboard it is
    // only notified.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(combo->m_pSelData, nullptr);
    EXPECT_TRUE(combo->GetText().isEmpty());
}

TEST_F(PopupCombo, KeyboardStepsNotifyButDoNotChoose)
{
    QSignalSpy changed(combo, &CCstmComboBox::selChange);
    combo->showPopup();
    QTreeWidget* tree = combo->m_pPopup->Tree();
    tree->setCurrentItem(top);
    // Making top current may itself notify. Running the events and clearing the spy leaves only
    // the two key steps, top to mid and mid to leaf, to be counted.
    QCoreApplication::processEvents();
    changed.clear();
    SendKey(tree, Qt::Key_Down);
    SendKey(tree, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->currentItem(), leaf);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(combo->GetText().isEmpty());
    EXPECT_EQ(combo->m_pSelData, nullptr);
}

TEST_F(PopupCombo, LetterOpensPopupBackspaceDoesNot)
{
    combo->SetText("文学");
    edit->setCursorPosition(2);
    SendKey(edit, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), "文");
    EXPECT_FALSE(combo->IsPopupVisible());

    SendText(edit, "史");
    QCoreApplication::processEvents();
    EXPECT_TRUE(combo->IsPopupVisible());
    const QRect g = combo->m_pPopup->geometry();
    EXPECT_EQ(g.left(), combo->mapToGlobal(QPoint(0, 0)).x());
    // The popup starts 4 pixels below the combo: with a combo 24 high, 28 below its top.
    EXPECT_EQ(g.top(), combo->mapToGlobal(QPoint(0, 0)).y() + combo->height() + 4);
    // The tree fills the popup but for 2 pixels above and 4 below.
    EXPECT_EQ(combo->m_pPopup->Tree()->geometry(), QRect(0, 2, g.width(), g.height() - 6));
}

// ---- input as a session delivers it ----
// The program's main window runs modally. Keys and clicks go here to the focused window or to
// the window under the mouse through the application, as the window system hands them over,
// so a window that modality blocks takes nothing, as it would at the desk.
namespace session {

using namespace sessioninput;


// A main window run modally, as the program runs its own, holding a picker; a second modal
// dialog over it (the enrolment dialog's case) when asked.
class ModalSession : public ::testing::Test {
protected:
    // Shows main and puts the pickers into it, or into a second modal dialog over it, which then
    // blocks main. The pickers belong to the window that holds them. The grid stays empty until
    // one of the Fill methods is called.
    void Open(bool inDialogOverMain = false)
    {
        // Set before show, since changing the modality of a visible window has no effect until it
        // is hidden and shown again.
        main.setWindowModality(Qt::ApplicationModal);
        main.resize(500, 300);
        main.show();
        // Keys go to the focused window, so typing must not begin before this window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        QDialog* host = &main;
        if (inDialogOverMain) {
            over = std::make_unique<QDialog>(&main);
            over->setWindowModality(Qt::ApplicationModal);
            over->resize(420, 200);
            over->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(over.get()));
            host = over.get();
        }
        auto* layout = new QVBoxLayout(host);
        grid = new CCombGrid(host);
        tree = new CComboBoxTree(host);
        ok = new QPushButton("OK", host);
        ok->setDefault(true);
        layout->addWidget(grid);
        layout->addWidget(tree);
        layout->addWidget(ok);
        ASSERT_TRUE(grid->InitGrid());
        tree->InitTree(0);
        // Lays out the pickers now, so that the positions used for clicks are final.
        host->layout()->activate();
        QCoreApplication::processEvents();
    }

    // A card number can be typed to find a row, but column 1 supplies the text, so the field shows
    // the member's name after the choice.
    void FillMembers()
    {
        CPopupGridCtrl* g = grid->m_pGrid.get();
        g->SetColumns({"卡号", "姓名", "电话"});
        g->AddRow({"HY00000001", "Zhang San", "13800000001"}, &records[0], 1);
        g->AddRow({"HY00000002", "李四", "13800000002"}, &records[1], 2);
        g->AddRow({"HY00000003", "zhangsanfeng", "13800000003"}, &records[2], 3);
        g->AddRow({"HY00000004", "ZHANG-3", "13800000004"}, &records[3], 4);
        g->AdjustColumns();
        grid->m_nTextCol = 1;
    }

    // Here column 0 supplies the text, unlike in FillMembers, so the same row and click lead to a
    // text from another column.
    void FillClasses()
    {
        CPopupGridCtrl* g = grid->m_pGrid.get();
        g->SetColumns({"班级", "课程", "老师"});
        g->AddRow({"春季钢琴一班", "钢琴", "王老师"}, &records[0], 11);
        g->AddRow({"春季美术班", "美术", "李老师"}, &records[1], 12);
        g->AddRow({"暑期钢琴二班", "钢琴", "赵老师"}, &records[2], 13);
        g->AdjustColumns();
        grid->m_nTextCol = 0;
    }

    void FillShelves()
    {
        CMyTreeCtrl& t = tree->m_tree;
        shelfA = t.InsertItem("一楼", &records[0]);
        shelfA1 = t.InsertItem("A架", &records[1], shelfA);
        shelfA2 = t.InsertItem("B架", &records[2], shelfA);
        shelfB = t.InsertItem("二楼", &records[3]);
        t.expandAll();
    }

    // Focuses the picker's edit field with a click, as a user does before typing.
    void ClickIntoEdit() { Click(grid->lineEdit(), QPoint(5, grid->lineEdit()->height() / 2)); }

    // A test also calls this between two rounds, so it runs twice there; by then the pointer is
    // empty and the dialog closed. Deleting over takes it off main's list of children, so main
    // does not delete it again.
    void TearDown() override
    {
        over.reset();
        main.close();
    }

    QDialog main;
    std::unique_ptr<QDialog> over;
    CCombGrid* grid = nullptr;
    CComboBoxTree* tree = nullptr;
    QPushButton* ok = nullptr;
    int records[4] = {1, 2, 3, 4};
    QTreeWidgetItem *shelfA = nullptr, *shelfA1 = nullptr, *shelfA2 = nullptr, *shelfB = nullptr;
};

TEST_F(ModalSession, ScannerTypesACardNumberAndEnterPicksTheMember)
{
    Open();
    FillMembers();
    QSignalSpy chosen(grid, &CCombGrid::selEndOk);
    QSignalSpy okClicked(ok, &QPushButton::clicked);
    ClickIntoEdit();
    Type("HY00000002");
    EXPECT_TRUE(grid->IsPopupVisible());
    EXPECT_EQ(grid->lineEdit()->text(), "HY00000002");
    Press(Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(grid->m_pSelData, &records[1]);
    EXPECT_EQ(grid->m_nSelItemData, 2);
    EXPECT_EQ(grid->GetText(), "李四");
    EXPECT_FALSE(grid->IsPopupVisible());
    // The Return that ends a scan was used up by the choice and must not press the default button
    // too.
    EXPECT_EQ(okClicked.count(), 0);

    // The next scan goes into the same field, the popup closed again after the choice.
    grid->lineEdit()->clear();
    // Without the clearing, the number would be added to the name left by the first choice and
    // match nothing.
    Type("HY00000004");
    Press(Qt::Key_Enter);
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(grid->m_pSelData, &records[3]);
}

TEST_F(ModalSession, DownAndUpMoveOverTheMatchesAndEnterPicks)
{
    Open();
    FillMembers();
    ClickIntoEdit();
    Type("zhang");
    ASSERT_TRUE(grid->IsPopupVisible());
    EXPECT_EQ(grid->m_pGrid->CurrentRow(), 0);
    // zhang keeps rows 0, 2 and 3, so two steps down lead from 0 over 2 to 3, and one step up back
    // to 2.
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_EQ(grid->m_pGrid->CurrentRow(), 3);
    Press(Qt::Key_Up);
    EXPECT_EQ(grid->m_pGrid->CurrentRow(), 2);
    // Chinese typed while the list is open reaches the field and filters.
    Type("丰");
    EXPECT_EQ(grid->lineEdit()->text(), "zhang丰");
    // Selects the text so that the next character replaces it; zhang丰李 would leave no row.
    grid->lineEdit()->selectAll();
    Type("李");
    EXPECT_EQ(grid->m_pGrid->CurrentRow(), 1);
    Press(Qt::Key_Return);
    EXPECT_EQ(grid->m_pSelData, &records[1]);

    // Escape closes the list without a choice and leaves the dialog open.
    QSignalSpy cancelled(grid, &CCombGrid::selEndCancel);
    Type("z");
    ASSERT_TRUE(grid->IsPopupVisible());
    Press(Qt::Key_Escape);
    EXPECT_FALSE(grid->IsPopupVisible());
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(main.isVisible());
}

TEST_F(ModalSession, MemberAndClassArePickedByMouse)
{
    // The first round puts the pickers into main, the second into a dialog over it, so neither
    // window is given a second layout.
    for (const bool classes : {false, true}) {
        SCOPED_TRACE(classes ? "class" : "member");
        Open(classes);
        if (classes)
            FillClasses();
        else
            FillMembers();
        QSignalSpy chosen(grid, &CCombGrid::selEndOk);
        Click(grid, ArrowOf(grid));
        ASSERT_TRUE(grid->IsPopupVisible());
        CPopupGridCtrl* g = grid->m_pGrid.get();
        const QRect cell = g->CellRect(2, 1);
        ASSERT_FALSE(cell.isEmpty());
        Click(g->viewport(), cell.center());
        EXPECT_EQ(g->CurrentRow(), 2);
        // The click before made row 2 current; this double click chooses it, and there is one
        // selEndOk in all.
        Click(g->viewport(), cell.center(), true);
        EXPECT_EQ(chosen.count(), 1);
        EXPECT_EQ(grid->m_pSelData, &records[2]);
        EXPECT_EQ(grid->GetText(), classes ? QStringLiteral("暑期钢琴二班") : QStringLiteral("zhangsanfeng"));
        EXPECT_FALSE(grid->IsPopupVisible());

        // A click on the combo while the list is open closes it; one outside closes it too.
        Click(grid, ArrowOf(grid));
        ASSERT_TRUE(grid->IsPopupVisible());
        Click(grid, ArrowOf(grid));
        EXPECT_FALSE(grid->IsPopupVisible());
        Click(grid, ArrowOf(grid));
        ASSERT_TRUE(grid->IsPopupVisible());
        Click(grid->window(), QPoint(2, 2));  // the window's corner, above the list
        EXPECT_FALSE(grid->IsPopupVisible());
        TearDown();
    }
}

TEST_F(ModalSession, ShelfIsPickedInTheTreeByMouseAndByKeyboard)
{
    Open();
    FillShelves();
    std::vector<quintptr> told;
    // The tree combo's parent is a plain QDialog here, so the choices are read by an event filter
    // on it. Returning false lets the events go on as usual.
    class Listener : public QObject {
    public:
        explicit Listener(std::vector<quintptr>& out) : out_(out) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == UM_TREE_SELECT)
                out_.push_back(static_cast<UmEvent*>(e)->WParam());
            return false;
        }
        // Refers to the list told, so clearing told between steps also starts the listener afresh.
        std::vector<quintptr>& out_;
    } listener(told);
    main.installEventFilter(&listener);
    const auto ptr = [](const int& r) { return reinterpret_cast<quintptr>(&r); };

    Click(tree, QPoint(10, tree->height() / 2));
    ASSERT_TRUE(tree->IsTreeVisible());
    CMyTreeCtrl& t = tree->m_tree;
    Click(t.viewport(), t.visualItemRect(shelfA2).center());
    EXPECT_FALSE(tree->IsTreeVisible());
    EXPECT_EQ(told, (std::vector<quintptr>{ptr(records[2])}));
    EXPECT_EQ(tree->GetSelData(), &records[2]);
    EXPECT_EQ(tree->GetText(), "B架");

    // Keyboard: Alt+Down opens, Down moves, Enter picks.
    told.clear();
    Press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(tree->IsTreeVisible());
    t.setCurrentItem(shelfA);
    // Keys pressed in the open tree move the current item without sending anything, unlike the
    // arrow keys on the closed combo. Only Return tells the choice, so records[1] stands alone
    // below.
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    EXPECT_FALSE(tree->IsTreeVisible());
    EXPECT_EQ(told, (std::vector<quintptr>{ptr(records[1])}));
    EXPECT_EQ(tree->GetText(), "A架");

    // Escape closes the tree without a choice; a click on the combo closes it too.
    told.clear();
    Click(tree, QPoint(10, tree->height() / 2));
    ASSERT_TRUE(tree->IsTreeVisible());
    Press(Qt::Key_Escape);
    EXPECT_FALSE(tree->IsTreeVisible());
    Click(tree, QPoint(10, tree->height() / 2));
    ASSERT_TRUE(tree->IsTreeVisible());
    Click(tree, QPoint(10, tree->height() / 2));
    EXPECT_FALSE(tree->IsTreeVisible());
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(main.isVisible());
}

TEST_F(ModalSession, ListsStayInsideTheScreen)
{
    Open();
    FillMembers();
    FillShelves();
    const QRect screen = main.screen()->availableGeometry();
    struct Case {
        const char* where;
        QPoint windowAt;
    };
    // right() and bottom() name the last pixel, hence the + 1: on a screen from 0 to 799 a frame
    // 500 wide is moved to 799 - 500 + 1 = 300 and ends exactly at the edge.
    const Case cases[] = {
        {"right edge", QPoint(screen.right() - main.frameGeometry().width() + 1, screen.top() + 40)},
        {"bottom right corner", QPoint(screen.right() - main.frameGeometry().width() + 1,
                                       screen.bottom() - main.frameGeometry().height() + 1)},
        {"left edge", screen.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        main.move(c.windowAt);
        QCoreApplication::processEvents();
        grid->showPopup();
        ASSERT_TRUE(grid->IsPopupVisible());
        const QRect list = grid->m_pGrid->geometry();
        EXPECT_TRUE(screen.contains(list)) << list.x() << "," << list.y() << " " << list.width() << "x" << list.height();
        // A list could also stay inside the screen by shrinking to almost nothing, so a least
        // height is asked for.
        EXPECT_GE(list.height(), 100);
        // Closed before the tree opens, so that each list is placed on its own.
        grid->hidePopup();

        tree->ShowTree();
        ASSERT_TRUE(tree->IsTreeVisible());
        const QRect shelves = tree->m_tree.geometry();
        EXPECT_TRUE(screen.contains(shelves)) << shelves.x() << "," << shelves.y() << " " << shelves.width() << "x"
                                              << shelves.height();
        tree->HideTree();
    }
}

}  // namespace session

}  // namespace

}  // namespace combos_test
