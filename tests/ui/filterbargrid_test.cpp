// The list grid: filter-bar rules, owner notifications, footer, export and printing.
#include "msg_recorder.h"
#include "platform/filedialog.h"
#include "platform/messages.h"
#include "platform/workbook.h"
#include "ui/filterbargrid.h"
#include "ui/gridfilter.h"
#include "ui/qtdialogs.h"
#include "scoped_env.h"
#include "wait.h"
#include "msg_recorder.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace filterbargrid_test {

namespace {

// ---------------------------------------------------------------------------------------
struct FilterCase {
    // Counted from 0, so the third column of the rules is 2 and the fourth is 3.
    int column;
    // A QVariant because the type matters: in the number column the integer 7 counts as 7, while
    // the real number 7.0 and a text count as 0.
    QVariant value;
    QString filter;
    bool hidden;
};

TEST(GridFilter, RulesOfEachColumn)
{
    // Which rule applies depends on the column's position alone. Column 2 splits its filter at
    // "or", even inside a word, column 3 compares integers, and the others look for the text. In a
    // split filter the empty parts are skipped, so "or xyz" asks for xyz alone.
    const std::vector<FilterCase> cases = {
        // an empty filter hides nothing, in any column
        {0, "abc", "", false},
        {2, "abc", "", false},
        {3, 7, "", false},
        // plain columns: contains, any letter case
        {0, "Hello World", "wor", false},
        {1, "Hello World", "xyz", true},
        {4, "张三", "三", false},
        // third column: "or" alternatives
        {2, "xxABCxx", "abc or def", false},
        {2, "yyDefyy", "abc or def", false},
        {2, "ghi", "abc or def", true},
        {2, "yydefyy", "ABC OR DEF", false},
        {2, "ghi", "ABC OR DEF", true},
        {2, "xyz", "or xyz", false},     // empty first alternative is skipped
        {2, "abc", "or xyz", true},
        {2, "abc", "abc or ", false},    // ends with "or": only what stands before it
        {2, "xyz", "abc or ", true},
        {2, "xwy", "word", false},       // "word" means the alternatives w and d
        {2, "xdy", "word", false},
        {2, "xyz", "word", true},
        {2, "plain", "lai", false},      // no "or": contains
        {2, "plain", "xyz", true},
        {2, "plain", "or", true},
        // letter case beyond ASCII, and texts with no case at all (digits, signs, Han)
        {0, "HY00012", "0001", false},
        {0, "HY00012", "0003", true},
        {1, "abc-12", "C-1", false},
        {4, "张三(ZS)", "三(z", false},
        {4, "张三", "李", true},
        {1, "ＡＢＣ", "ａｂｃ", false},
        {1, "ΩΜΈΓΑ", "ωμέγα", false},
        {1, "\u212A", "k", false},          // the kelvin sign folds to k
        {1, "\u1E9E", "\u00DF", false},     // capital sharp s folds to sharp s
        {1, "Mi\u017Fs", "MISS", false},     // the long s folds to s
        {0, "HeLLo", "elL", false},
        {0, "abc", "abcd", true},             // longer than the cell
        {0, "aXbXc", "xc", false},
        {0, "aXbXc", "xa", true},
        {2, "xyz", "Y or q", false},
        {2, "老人 Senior", "SENIOR or 老", false},
        {2, "成人 Adult", "老 or 12", true},
        {2, "x12y", "老 or 12", false},
        // fourth column: integer comparisons
        {3, 4, "<5", false},
        {3, -3, "<5", false},
        {3, 5, "<5", true},
        {3, 6, ">5", false},
        {3, 5, ">5", true},
        {3, 5, "5", false},
        {3, 4, "5", true},
        {3, 5, "=5", false},
        {3, 6, "=5", true},
        {3, 2, "=2", false},
        {3, 99, "<", false},             // a sign alone shows every row
        {3, 99, " <= ", false},
        {3, QVariant("text"), "<1", false},  // text counts as 0
        {3, QVariant("text"), "=0", false},
        {3, QVariant(7.0), "=7", true},  // a real number counts as 0
        {3, QVariant(7u), ">6", false},  // unsigned integers count
        {3, -2, "<-1", false},
        {3, 0, "abc", false},            // no number in the filter reads as 0
        {3, 3, "<=3", false},            // "<=" and ">=" keep the equal rows
        {3, 4, "<=3", true},
        {3, 5, ">=5", false},
        {3, 4, ">=5", true},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(IsItemFilteredByFilterBar(c.column, c.value, c.value.toString(), c.filter), c.hidden)
            << "column " << c.column << " value " << c.value.toString().toStdString() << " filter \""
            << c.filter.toStdString() << "\"";
}

// ---------------------------------------------------------------------------------------
struct Sent {
    // What a grid message boils down to: its number, the sender's tag and the row hit. The
    // parameters are kept signed so that a tag or a row of -1 compares as -1.
    int msg;
    qintptr w;
    qintptr l;
};

// A page: keeps every message the grid sends it.
class Owner : public QWidget {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == UmEvent::EventType()) {
            const auto* um = static_cast<UmEvent*>(e);
            // lParam names the row hit, or is null: the row is -1 here for none.
            const GridRowHit* hit = GridRowHitOf(um->LParam());
            // Row and data are copied out while the event is being handled. The lists keep
            // numbers, not the pointer the message carried.
            sent.push_back({um->Msg(), qintptr(um->WParam()), hit ? hit->row : -1});
            // Filled in step with sent, so the same index in both lists means the same message. 0
            // stands for a click that hit no row.
            hitData.push_back(hit ? hit->data : 0);
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<Sent> sent;
    std::vector<quintptr> hitData;
};

struct Record {
    QString name;
};

TEST(GridColumns, SpareRoomGoesToTheLastOrIsSharedAndTooLittleScrolls)
{
    struct Case {
        std::vector<int> needed;
        int available;
        bool share;
        std::vector<int> widths;
    };
    // Needed widths 100, 50 and 50 in 300 leave 100 over, which goes to the last column: 150.
    // Shared in 400, every column doubles. In 170, the needs of 100 and 50 scale to 113 and 56.7;
    // the first is cut to 113 and the last shown column takes the remaining 57.
    const Case cases[] = {
        {{100, 50, 50}, 300, false, {100, 50, 150}},
        {{100, 50, 50}, 400, true, {200, 100, 100}},
        {{100, 0, 50}, 300, false, {100, 0, 200}},  // a hidden column gets nothing
        {{100, 50, 50}, 150, true, {100, 50, 50}},  // never squeezed below what it needs
        {{100, 50, 0}, 170, true, {113, 57, 0}},    // the rounding goes to the last shown
        {{}, 300, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitColumnWidths(c.needed, c.available, c.share), c.widths) << c.available;
}

TEST(GridColumns, ColumnsShowTheirTextsWholeAndFillTheGrid)
{
    QWidget page;
    page.resize(500, 300);
    auto* grid = new CFilterBarGridCtrl(-1);
    ASSERT_TRUE(grid->Create(QRect(0, 0, 500, 300), &page));
    // The width of 30 asked for is too narrow for the texts in the first columns, so a header
    // section wider than that proves the fit has run.
    for (const char* name : {"会员卡号", "联系电话", "注册日期", "备注"})
        grid->AddColumn(QString::fromUtf8(name), 30);
    grid->AddRow({QStringLiteral("HY00001234"), QStringLiteral("13900000001"), QStringLiteral("2026-12-16 09:30:00"),
                  QString(400, QLatin1Char('x'))});
    page.show();
    // The fit must hold with automatic sizing off as well as on, so the same row is measured in
    // both modes.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        grid->EnableColumnAutoSize(automatic);
        // The fit runs later, from the event loop, so the test waits for the first column to grow.
        // In the second pass that is already true, and the processEvents() below gives the changed
        // mode its turn.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            return grid->View()->horizontalHeader()->sectionSize(0) > 30;
        }));
        QCoreApplication::processEvents();
        const QFontMetrics metrics = grid->View()->fontMetrics();
        // Six pixels more than the bare text are asked for, so that it is not cut at the cell's
        // edge.
        for (int c = 0; c < 3; ++c)
            EXPECT_GE(grid->View()->horizontalHeader()->sectionSize(c),
                      metrics.horizontalAdvance(grid->GetItemText(0, c)) + 6)
                << c;
        // A long remark is cut rather than pushing the others out.
        EXPECT_LE(grid->View()->horizontalHeader()->sectionSize(3), CFilterBarGridCtrl::kMaxFitWidth);
    }
    // Narrow texts in a wide grid: the columns fill it.
    grid->RemoveAll();
    // There is no layout on this page, so the grid has to be resized along with it.
    page.resize(1400, 300);
    grid->setGeometry(0, 0, 1400, 300);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += grid->View()->horizontalHeader()->sectionSize(c);
        // Compared with the viewport and not with 1400, because the frame around the cells takes
        // some of the grid's width.
        return total == grid->View()->viewport()->width();
    }));
}

// Keeps the columns' widths at each paint of the grid's cells.
class PaintedWidths : public QObject {
public:
    // A table view paints its cells on the viewport, so the filter is installed there and not on
    // the view itself.
    explicit PaintedWidths(QTableView* view) : m_view(view) { view->viewport()->installEventFilter(this); }
    std::vector<std::vector<int>> widths;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::vector<int> now;
            for (int c = 0; c < m_view->horizontalHeader()->count(); ++c)
                now.push_back(m_view->horizontalHeader()->sectionSize(c));
            widths.push_back(now);
        }
        // Returning false lets the event go on, so watching does not stop the grid from painting.
        return false;
    }

private:
    QTableView* m_view;
};

// A page empties its grid when a query starts and again when the rows come: emptying a grid
// that is empty already repaints nothing and leaves the columns as they are.
TEST(GridColumns, EmptyingAnEmptyGridRepaintsNothing)
{
    QWidget page;
    page.resize(500, 200);
    auto* grid = new CFilterBarGridCtrl(-1);
    ASSERT_TRUE(grid->Create(QRect(0, 0, 500, 200), &page));
    for (const char* name : {"学员证号", "学员姓名", "打卡班级", "打卡时间"})
        grid->AddColumn(QString::fromUtf8(name), 60);
    grid->EnableColumnAutoSize(true);
    page.show();
    QTableView* view = grid->View();
    // Several turns, because work done in one turn of the loop can post more for the next, such as
    // a fit that leads to a repaint.
    auto drain = [] {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->viewport()->isVisible(); }));
    drain();
    // Installed after the window has come up and its first paints are through. An entry in the
    // list can then come only from the second emptying.
    PaintedWidths painted(view);
    grid->RemoveAll();
    drain();
    EXPECT_TRUE(painted.widths.empty()) << painted.widths.size() << " paints";
}

// The fit measures the rows, not what the filter shows: a filter leaves the widths as they
// were, and a longer text in a hidden row widens its column all the same.
TEST(GridColumns, WidthsFollowTheRowsWhateverTheFilterShows)
{
    QWidget page;
    page.resize(700, 300);
    auto* grid = new CFilterBarGridCtrl(-1);
    ASSERT_TRUE(grid->Create(QRect(0, 0, 700, 300), &page));
    for (const char* name : {"编号", "姓名", "备注"})
        grid->AddColumn(QString::fromUtf8(name), 30);
    grid->AddRow({QStringLiteral("1"), QStringLiteral("张三"), QStringLiteral("a")});
    grid->AddRow({QStringLiteral("2"), QStringLiteral("欧阳长长长长长长的名字"), QStringLiteral("b")});
    grid->AddRow({QStringLiteral("3"), QStringLiteral("李四"), QStringLiteral("c")});
    page.show();
    QHeaderView* header = grid->View()->horizontalHeader();
    // The last column is left out: it takes the spare room, so its width says nothing about its
    // texts.
    auto widths = [&] { return std::vector<int>{header->sectionSize(0), header->sectionSize(1)}; };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return header->sectionSize(1) > 30; }));
    QCoreApplication::processEvents();
    // The widths once the fit has settled. The long name in row 1 decides the second one, so they
    // would shrink if a filter that hides that row had a say.
    const std::vector<int> fitted = widths();

    // The first two filters match no name and hide all the rows, and the empty one shows them
    // again. The widths must stay the same through all three.
    for (const char* filter : {"1", "不存在", ""}) {
        SCOPED_TRACE(filter);
        grid->SetFilterText(1, QString::fromUtf8(filter));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(widths(), fitted);
    }

    // Leaves just 张三 on show, so the row that gets the longer text next is hidden at that moment.
    grid->SetFilterText(1, QStringLiteral("张"));
    ASSERT_FALSE(grid->IsRowShown(2));
    const QString longer = QStringLiteral("李四") + QString(40, QChar(u'长'));
    grid->SetItemValue(2, 1, longer);
    // A column does not have to grow past kMaxFitWidth, so the expected width is the text's own or
    // that limit, whichever is smaller.
    const int wanted = std::min(grid->View()->fontMetrics().horizontalAdvance(longer), CFilterBarGridCtrl::kMaxFitWidth);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return header->sectionSize(1) >= wanted; }))
        << header->sectionSize(1) << " < " << wanted;
}

// A fill of many rows in slices, as the member list makes it: the fits measure the rows as
// they come, so a wide text far down the measured rows still widens its column, and a text
// that narrows again lets it narrow.
TEST(GridColumns, FitsFollowAFillInSlicesAndTextsThatNarrow)
{
    QWidget page;
    page.resize(400, 300);
    auto* grid = new CFilterBarGridCtrl(-1);
    ASSERT_TRUE(grid->Create(QRect(0, 0, 400, 300), &page));
    grid->AddColumn(QStringLiteral("编号"), 30);
    grid->AddColumn(QStringLiteral("备注"), 30);
    grid->AddColumn(QStringLiteral("状态"), 30);  // the last column takes the spare room
    page.show();
    QHeaderView* header = grid->View()->horizontalHeader();
    const QString wide = QString(30, QChar(u'长'));
    const int wanted = std::min(grid->View()->fontMetrics().horizontalAdvance(wide), CFilterBarGridCtrl::kMaxFitWidth);
    // Ten rows before the end of the part that is measured. A fit that looked at the first slices
    // alone would miss it.
    const int wideRow = CFilterBarGridCtrl::kFitRows - 10;
    for (int r = 0; r < CFilterBarGridCtrl::kFitRows; ++r) {
        grid->AddRow({QString::number(r), r == wideRow ? wide : QStringLiteral("短")});
        // Lets the event loop run after every 256 rows, so fits happen in the middle of the fill
        // and must take in the rows that come later.
        if (r % 256 == 255)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] { return header->sectionSize(1) >= wanted; }))
        << header->sectionSize(1) << " < " << wanted;
    // The one wide text goes away. The column has to come down again, which a fit that merely
    // remembers the widest text so far would not do.
    grid->SetItemValue(wideRow, 1, QStringLiteral("短"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return header->sectionSize(1) < wanted / 2; })) << header->sectionSize(1);
}

// A shown page with a four-column grid and three rows, used by the tests of clicks, filters,
// export and printing. The grid's tag is 2 and its control id 1001; messages carry the first and
// the Enter signal the second.
class GridOnPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.resize(600, 400);
        ASSERT_TRUE(grid->Create(QRect(0, 0, 600, 400), &page, 1001));
        grid->AddColumn("编号", 60);
        grid->AddColumn("姓名", 100);
        grid->AddColumn("类别", 100);
        grid->AddColumn("数量", 60);
        for (int i = 0; i < int(records.size()); ++i) {
            // Each row carries a pointer to its element of records. That vector must not grow
            // afterwards, or the pointers would no longer lead to the records.
            const int row = grid->AddRow({QString::number(i + 1), records[i].name, kinds[i]},
                                         reinterpret_cast<quintptr>(&records[i]));
            // The count is set as an int and not passed among the texts above, because the number
            // filter takes a text for 0.
            grid->SetItemValue(row, 3, counts[i]);
        }
        page.show();
        // The mouse tests click at positions taken from the view, so the window has to be up
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // The row is the one on screen. Under a filter it differs from the grid's own row number,
    // which the messages carry.
    QPoint CellCentre(int row, int column) const
    {
        QTableView* view = grid->View();
        return view->visualRect(view->model()->index(row, column)).center();
    }

    // Must stay above grid, whose initializer passes this page to the constructor.
    Owner page;
    std::vector<Record> records{{"张三"}, {"李四"}, {"O'Neil"}};
    QStringList kinds{"儿童 abc", "成人 def", "老人 ghi"};
    std::vector<int> counts{4, 5, 6};
    // No owner is given, so the messages go to the parent page. TagMinusOneAndAnExplicitOwner
    // covers the other case.
    CFilterBarGridCtrl* grid = new CFilterBarGridCtrl(2, nullptr, &page);  // owned by the page
};

TEST_F(GridOnPage, MouseNotificationsCarryTagAndRow)
{
    QWidget* viewport = grid->View()->viewport();
    // The signal runs alongside the messages. It counts the left clicks, including the one below
    // the rows, but not the right click or the double click: 3 in all.
    QSignalSpy clicks(grid, &CFilterBarGridCtrl::gridClicked);

    QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(grid->GetCurSelRow(), 1);
    QTest::mouseClick(viewport, Qt::RightButton, {}, CellCentre(2, 0));
    // A double click: the first click, then the double-click event.
    const QPoint at = CellCentre(0, 2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    // Built by hand and sent straight to the viewport, so exactly one double-click event follows
    // the single click. The expected list therefore has a click and then a double click on row 0.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(300, viewport->height() - 5));  // below the rows

    // Message, tag and row of the five events, in the order they were made. The last click hit no
    // row and is expected as -1.
    std::vector<Sent> expected = {
        {UM_GRID_CLICK, 2, 1},  {UM_GRID_RCLICK, 2, 2}, {UM_GRID_CLICK, 2, 0},
        {UM_GRID_DBLCLK, 2, 0}, {UM_GRID_CLICK, 2, -1}};
    ASSERT_EQ(page.sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(page.sent[i].msg, expected[i].msg) << i;
        EXPECT_EQ(page.sent[i].w, expected[i].w) << i;
        EXPECT_EQ(page.sent[i].l, expected[i].l) << i;
    }
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(reinterpret_cast<Record*>(grid->GetRowData(1)), &records[1]);
    // Row 0 is a row like any other: its hit carries its record; no row is a null lParam.
    EXPECT_EQ(page.hitData[2], reinterpret_cast<quintptr>(&records[0]));
    EXPECT_EQ(page.hitData[4], 0u);
}

TEST_F(GridOnPage, RowOfAClickIsTheModelRowWhenFiltered)
{
    // Hides the first row, so the screen's row 0 is the grid's row 1. A page can hand the reported
    // number straight to GetRowData().
    grid->SetFilterText(2, "def or ghi");
    ASSERT_EQ(grid->GetShownRowCount(), 2);
    QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, {}, CellCentre(0, 0));
    ASSERT_EQ(page.sent.size(), 1u);
    EXPECT_EQ(page.sent[0].l, 1);  // the first shown row is the second record
    EXPECT_EQ(reinterpret_cast<Record*>(grid->GetRowData(int(page.sent[0].l)))->name, "李四");
}

TEST_F(GridOnPage, TagMinusOneAndAnExplicitOwner)
{
    Owner other;
    // The grid sits on the page but reports to another widget. The page must then receive nothing,
    // even though it is the parent.
    auto* second = new CFilterBarGridCtrl(-1, &other, &page);
    second->setGeometry(0, 0, 300, 200);
    second->AddColumn("a");
    second->AddRow({"x"});
    second->show();
    QTest::mouseClick(second->View()->viewport(), Qt::LeftButton, {},
                      second->View()->visualRect(second->View()->model()->index(0, 0)).center());
    ASSERT_EQ(other.sent.size(), 1u);
    // The tag of -1 survives the trip through the unsigned wParam because it is read back as a
    // signed number.
    EXPECT_EQ(other.sent[0].w, -1);
    EXPECT_EQ(other.sent[0].l, 0);
    EXPECT_TRUE(page.sent.empty());
}

TEST_F(GridOnPage, EnterSignalsAfterTheKey)
{
    QSignalSpy enter(grid, &CFilterBarGridCtrl::enterPressed);
    grid->SelectRow(0);
    QTest::keyClick(grid->View(), Qt::Key_Return);
    // The signal must not come out of the key handler itself. It is posted, so its receiver runs
    // after the key press has been dealt with.
    EXPECT_EQ(enter.count(), 0);  // posted
    ASSERT_TRUE(enter.wait(1000));
    // The signal carries the control id given to Create(), not the tag 2 that the mouse messages
    // carry.
    EXPECT_EQ(enter.at(0).at(0).toInt(), 1001);
}

TEST_F(GridOnPage, FilterBarEditsHideRows)
{
    // The filter edits are children of the header, one for each of the four columns.
    auto editors = grid->View()->horizontalHeader()->findChildren<QLineEdit*>();
    ASSERT_EQ(editors.size(), 4);
    for (QLineEdit* e : editors)
        EXPECT_EQ(e->placeholderText(), "<全部>");

    // Typed into the number column's edit.
    QLineEdit* countEdit = nullptr;
    // The order in which findChildren() returns the edits is not relied on. The one furthest right
    // belongs to the last column, the number column.
    for (QLineEdit* e : editors)
        if (!countEdit || e->x() > countEdit->x())
            countEdit = e;
    // The counts are 4, 5 and 6, so >4 hides the first row. The text typed into the edit must be
    // the same one GetFilterText() returns.
    countEdit->setText(">4");
    EXPECT_EQ(grid->GetFilterText(3), ">4");
    EXPECT_FALSE(grid->IsRowShown(0));
    EXPECT_TRUE(grid->IsRowShown(1));
    EXPECT_TRUE(grid->IsRowShown(2));

    // A row must pass the filters of all columns. This one matches O'Neil whatever the letter
    // case, which leaves one of the two rows that >4 kept.
    grid->SetFilterText(1, "o'n");  // filters add up
    EXPECT_EQ(grid->GetShownRowCount(), 1);
    EXPECT_TRUE(grid->IsRowShown(2));

    countEdit->clear();
    grid->SetFilterText(1, "");
    EXPECT_EQ(grid->GetShownRowCount(), 3);

    // Emptying removes the rows but leaves the columns, so the grid can be filled again at once.
    grid->RemoveAll();
    EXPECT_EQ(grid->GetRowCount(), 0);
    grid->AddRow({"9", "王五", "x", "1"});
    EXPECT_EQ(grid->GetRowCount(), 1);
}

// Filters typed into the edits, of texts with and without letter case, in the plain and the
// "or" columns: the grid shows the rows the rule keeps.
TEST_F(GridOnPage, TypedFiltersOfEveryScriptShowTheRowsOfTheRule)
{
    // Brings in full-width letters, a sharp s, the kelvin sign and Greek capitals, so that
    // matching has to go beyond ASCII letter case.
    grid->AddRow({"HY0012", "ＡＢＣ 张三", "Straße 老人", "7"});
    grid->AddRow({"hy0013", "\u212Aelvin", "成人 ΩΜΈΓΑ", "8"});
    auto editors = grid->View()->horizontalHeader()->findChildren<QLineEdit*>();
    ASSERT_EQ(editors.size(), 4);
    // Sorted from left to right, so that an edit's index is the number of its column.
    std::sort(editors.begin(), editors.end(), [](QLineEdit* a, QLineEdit* b) { return a->x() < b->x(); });
    struct Typed {
        int column;
        const char* text;
    };
    const Typed typed[] = {{0, "001"}, {0, "HY"}, {0, "y0013"}, {1, "张"}, {1, "ａｂｃ"}, {1, "kel"},
                           {1, "o'"},  {2, "老 or ωμέγα"}, {2, "STRASSE or ghi"}, {2, "人"}};
    for (const Typed& t : typed) {
        const QString text = QString::fromUtf8(t.text);
        SCOPED_TRACE(text.toStdString());
        editors[t.column]->setText(text);
        ASSERT_EQ(grid->GetFilterText(t.column), text);
        // No rows are listed as expected. The grid is compared with the rule function itself,
        // which RulesOfEachColumn tests on its own, so what is checked here is that the grid
        // applies it to the right value and text.
        for (int r = 0; r < grid->GetRowCount(); ++r)
            EXPECT_EQ(grid->IsRowShown(r), !IsItemFilteredByFilterBar(t.column, grid->GetItemValue(r, t.column),
                                                                       grid->GetItemText(r, t.column), text))
                << r;
        // Cleared before the next filter, which would otherwise add to this one. All rows must be
        // back.
        editors[t.column]->clear();
        ASSERT_EQ(grid->GetShownRowCount(), grid->GetRowCount());
    }
}

// Rows added under a filter, the selection across filter changes, a shown row's new value.
TEST_F(GridOnPage, FilterHoldsForLaterRowsAndSelectionFollowsIt)
{
    grid->SetFilterText(2, "def or ghi");
    grid->SelectRow(2);
    // The new rows come while a filter is in force. 儿童 DEF matches "def" whatever the case and is
    // shown, while abc is hidden. With rows 1 and 2 that makes 3 shown.
    const int added = grid->AddRow({"4", "赵六", "儿童 DEF"});
    grid->SetItemValue(added, 3, 9);
    const int rejected = grid->AddRow({"5", "钱七", "abc"});
    // Asked at once, before the event loop has run.
    EXPECT_EQ(grid->GetRowCount(), 5);
    EXPECT_TRUE(grid->IsRowShown(added));
    EXPECT_FALSE(grid->IsRowShown(rejected));
    EXPECT_EQ(grid->GetShownRowCount(), 3);
    EXPECT_EQ(grid->GetCurSelRow(), 2);

    // The counts on show are 5, 6 and 9. Over 5 leaves the selected row 2 and the added one; over
    // 6 hides row 2 too, and the selection goes with it instead of moving to another row.
    grid->SetFilterText(3, ">5");  // the selected row stays shown
    EXPECT_EQ(grid->GetShownRowCount(), 2);
    EXPECT_EQ(grid->GetSelectedRows(), std::vector<int>{2});
    grid->SetFilterText(3, ">6");  // now it is hidden
    EXPECT_TRUE(grid->GetSelectedRows().empty());
    EXPECT_EQ(grid->GetCurSelRow(), -1);
    // A new value is held against the filter too: 1 is not over 6, so the row disappears.
    grid->SetItemValue(added, 3, 1);
    EXPECT_FALSE(grid->IsRowShown(added));

    // Without being asked, a new row reaches the view on the next turn of the event loop.
    QTableView* view = grid->View();
    const int late = grid->AddRow({"6", "孙八", "ghi"});
    grid->SetItemValue(late, 3, 10);
    QCoreApplication::processEvents();
    // Of the six rows, just the late one, with 10, passes both filters, so it is row 0 of the
    // view's model.
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), "孙八");
}

// ---------------------------------------------------------------------------------------
TEST(GridFooter, ItemsByLabelReplacedAndPlaced)
{
    CFilterBarGridCtrl grid;
    EXPECT_EQ(grid.FooterBackground(), QColor(230, 230, 230));
    // A footer without items places nothing, even in a rectangle with room to spare.
    EXPECT_TRUE(LayoutFooter(grid.FooterItems(), QRect(0, 0, 500, 24), [](const QString&) { return 10; }, 12).empty());

    // Set in the order B, A, B. The label is the key, so the second B replaces the first with its
    // value and both colours, and the items are placed by label, A before B.
    grid.SetFooterItem("B", "1", Qt::red, Qt::black);
    grid.SetFooterItem("A", "22", Qt::blue, Qt::black);
    grid.SetFooterItem("B", "333", Qt::green, Qt::gray);  // replaces the first B

    // Ten pixels per character stand in for real font metrics, so the positions can be worked out
    // by hand and do not depend on the installed fonts.
    const auto width = [](const QString& t) { return int(t.size()) * 10; };
    const auto placed = LayoutFooter(grid.FooterItems(), QRect(0, 100, 500, 24), width, 12);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].label, "A");
    EXPECT_EQ(placed[1].label, "B");
    EXPECT_EQ(placed[1].value, "333");
    EXPECT_EQ(placed[1].valueColor, QColor(Qt::green));
    EXPECT_EQ(placed[1].labelColor, QColor(Qt::gray));
    // total = (10+20+50) + (10+30+50) = 170; start (500-170)/2 = 165; y = 100 + (24-12)/2
    EXPECT_EQ(placed[0].labelPos, QPoint(165, 106));
    // The value starts 10 pixels after the end of its label: 165 + 10 + 10 = 185. The next item
    // starts 80 further on, the label's 10, the value's 20 and a gap of 50: 165 + 80 = 245.
    EXPECT_EQ(placed[0].valuePos, QPoint(185, 106));
    EXPECT_EQ(placed[1].labelPos, QPoint(245, 106));
    EXPECT_EQ(placed[1].valuePos, QPoint(265, 106));

    // With no height there is no room for a line of text, and nothing is placed.
    EXPECT_TRUE(LayoutFooter(grid.FooterItems(), QRect(0, 0, 500, 0), width, 12).empty());
}

// ---------------------------------------------------------------------------------------
class GridExport : public GridOnPage {
protected:
    void SetUp() override
    {
        GridOnPage::SetUp();
        // Takes the place of the save dialog: it keeps the request for the test to look at and
        // returns the path set in answer. An empty answer is a cancelled dialog.
        previousDialog = SetFileDialogHandler([this](const FileDialogRequest& r) {
            request = r;
            return answer;
        });
        // Takes the place of the desktop, so no program is started. It notes the path, and
        // desktopOpens decides whether opening is reported as successful.
        previousOpen = SetOpenFileHandler([this](const QString& path) {
            opened.push_back(path);
            return desktopOpens;
        });
    }
    void TearDown() override
    {
        // Both handlers hold a pointer to this fixture, so they have to be taken out before it is
        // destroyed.
        SetFileDialogHandler(previousDialog);
        SetOpenFileHandler(previousOpen);
    }

    QTemporaryDir dir;
    QString answer;
    std::optional<FileDialogRequest> request;
    QStringList opened;
    bool desktopOpens = true;
    FileDialogHandler previousDialog;
    OpenFileHandler previousOpen;
};

TEST_F(GridExport, WritesVisibleColumnsInTheirPlaces)
{
    answer = dir.filePath("会员押金.xls");
    // A hidden column keeps its place in the sheet as an empty one. The columns to its right do
    // not move up, which the checks on columns 1 to 3 show.
    grid->SetColumnVisible(1, false);
    grid->SetFilterText(3, ">5");  // every row is exported, shown or not
    ASSERT_TRUE(grid->ExportToExcel("会员押金", "sheet1"));

    ASSERT_TRUE(request);
    EXPECT_TRUE(request->save);
    EXPECT_EQ(request->title, "导出为excel文档");
    // The default name also carries a folder, so just its last part is compared here. The folders
    // are the subject of GridExportAtHome.
    EXPECT_EQ(QFileInfo(request->defaultName).fileName(), "会员押金");
    EXPECT_EQ(request->defaultExt, "xls");
    EXPECT_EQ(request->filter, "XLS Files(*.xls)|*.xls|XLSX Files(*.xlsx)|*.xlsx||");
    EXPECT_EQ(opened, QStringList{answer});

    Workbook book;
    QString error;
    ASSERT_TRUE(LoadWorkbook(answer, book, error)) << error.toStdString();
    ASSERT_EQ(book.SheetCount(), 1);
    const WbSheet& sheet = *book.Sheet(0);
    EXPECT_EQ(sheet.Name(), "sheet1");
    // The heading row and the three records, although the filter shows only one of them.
    EXPECT_EQ(sheet.RowCount(), 4);
    EXPECT_EQ(sheet.Cell(0, 0).text, "编号");
    EXPECT_TRUE(sheet.Cell(0, 1).text.isEmpty());  // hidden column stays empty
    EXPECT_EQ(sheet.Cell(0, 2).text, "类别");
    EXPECT_EQ(sheet.Cell(0, 3).text, "数量");
    EXPECT_EQ(sheet.Cell(1, 0).text, "1");
    EXPECT_TRUE(sheet.Cell(3, 1).text.isEmpty());
    EXPECT_EQ(sheet.Cell(3, 2).text, "老人 ghi");
    EXPECT_EQ(sheet.Cell(2, 3).kind, WbCell::Kind::Text);  // numbers go as text
    EXPECT_EQ(sheet.Cell(2, 3).text, "5");

    grid->SetColumnVisible(1, true);
    ASSERT_TRUE(grid->ExportToExcel("会员押金", "sheet1"));
    // The assignment empties the book and passes it on in one go, so nothing from the first load
    // can satisfy the check below.
    ASSERT_TRUE(LoadWorkbook(answer, book = Workbook(), error));
    EXPECT_EQ(book.Sheet(0)->Cell(3, 1).text, "O'Neil");  // texts as they are
}

// The home folder of the test's own: no export test touches the account's folders.
class GridExportAtHome : public GridExport {
protected:
    // Declared before the two environment members, which read its path when they are built. They
    // are also destroyed first, so the variables are put back before the folder goes.
    QTemporaryDir home;
    testsupport::ScopedEnv homeEnv{"HOME", QFile::encodeName(home.path())};
    // The location of the documents folder can be set in a file under the configuration folder.
    // Pointing that into the new home keeps the account's own setting out of the test.
    testsupport::ScopedEnv configEnv{"XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config"))};
    QString Documents() const { return home.filePath("Documents"); }
};

// The save dialog opens in the user's documents, then in the folder the last export went to;
// never in the process's working folder.
TEST_F(GridExportAtHome, SaveDialogOpensInTheDocumentsThenInTheLastFolderUsed)
{
    // The last export's folder outlives a single grid, so it is cleared before the test and again
    // at the end.
    SetExportFolder(QString());
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    // Checks the setup itself: unless the platform reports the folder in the test's home, the
    // expectations below mean nothing.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), Documents());
    // A subfolder different from the documents, so the next request shows whether the grid
    // remembered where the file went.
    answer = dir.filePath("sub/会员押金.xls");
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    ASSERT_TRUE(grid->ExportToExcel("会员押金", "sheet1"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->defaultName, QDir(Documents()).filePath("会员押金"));
    EXPECT_NE(QFileInfo(request->defaultName).absolutePath(), QDir::currentPath());

    answer.clear(); // cancelled: the folder stays the one last saved to
    EXPECT_FALSE(grid->ExportToExcel("押金", "sheet1"));
    EXPECT_EQ(request->defaultName, QDir(dir.filePath("sub")).filePath("押金"));
    // Asked a second time, because the first cancelled dialog must not have changed the remembered
    // folder either.
    EXPECT_FALSE(grid->ExportToExcel("押金", "sheet1"));
    EXPECT_EQ(request->defaultName, QDir(dir.filePath("sub")).filePath("押金"));
    SetExportFolder(QString());
}

// The folder the real dialog comes up in is there: without a documents folder the home
// folder, and the documents again once the last export's folder was removed.
TEST_F(GridExportAtHome, TheRealSaveDialogOpensInAFolderThatIsThere)
{
    QString shownIn;
    // Replaces the recording handler with the real Qt dialog. That call blocks, so a timer started
    // beforehand looks for the dialog, notes its folder and cancels it.
    SetFileDialogHandler([&shownIn](const FileDialogRequest& r) {
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&shownIn, &look] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shownIn = dialog->directory().absolutePath();
                // Stopped before the dialog is closed, so no further tick acts on it.
                look.stop();
                dialog->reject();
            }
        });
        look.start(5);
        return RunQtFileDialog(r);
    });
    const QString removed = dir.filePath("removed");
    // The order counts. The first case needs a home without a Documents folder; the later ones
    // create it, and it stays.
    const struct {
        const char* what;
        bool documents;
        QString lastFolder;
        QString expected;
    } cases[] = {
        {"no documents folder", false, QString(), home.path()},
        {"the documents", true, QString(), Documents()},
        {"the last export's folder", true, dir.path(), dir.path()},
        {"the last export's folder removed", true, removed, Documents()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.documents) {
            ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
        }
        SetExportFolder(c.lastFolder);
        shownIn.clear();
        EXPECT_FALSE(grid->ExportToExcel("会员押金", "sheet1"));
        EXPECT_EQ(shownIn, QDir(c.expected).absolutePath());
    }
    SetExportFolder(QString());
}

// The first four bytes, which tell a zip container from a compound document whatever the file is
// called. Empty if the file cannot be opened.
QByteArray FileMagic(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
}

TEST_F(GridExport, RowsBeyondWhatXlsHoldsGoToXlsxAndTheUserIsTold)
{
    // 65,535 rows and the header fill an .xls sheet; one more does not.
    const int rows = kXlsMaxRows;
    for (int i = grid->GetRowCount(); i < rows; ++i)
        grid->AddRow({QString::number(i + 1), "n", "k"}, 0);
    ASSERT_EQ(grid->GetRowCount(), rows);
    for (const QString& chosen : {QString("big.xls"), QString("big.xlsx")}) {
        testsupport::MsgRecorder msgs;
        // An .xlsx left by the pass before would bring up the question about replacing it, which
        // is tested separately below.
        QFile::remove(dir.filePath("big.xlsx"));
        answer = dir.filePath(chosen);
        opened.clear();
        ASSERT_TRUE(grid->ExportToExcel("big", "sheet1")) << chosen.toStdString();
        const QString written = dir.filePath("big.xlsx");
        // Both choices end in big.xlsx. The .xls name the user picked must not be left behind as a
        // file, and it is the written file that gets opened.
        EXPECT_FALSE(QFile::exists(dir.filePath("big.xls")));
        EXPECT_EQ(opened, QStringList{written});
        EXPECT_EQ(FileMagic(written), QByteArray("PK\x03\x04", 4));
        ASSERT_EQ(msgs.Texts().size(), 1);
        EXPECT_TRUE(msgs.Texts()[0].contains(".xlsx") && msgs.Texts()[0].contains(written))
            << msgs.Texts()[0].toStdString();

        Workbook book;
        QString error;
        ASSERT_TRUE(LoadWorkbook(written, book, error)) << error.toStdString();
        // All rows and the heading have arrived, and the last record stands in the last row, so
        // nothing was cut at the .xls limit.
        EXPECT_EQ(book.Sheet(0)->RowCount(), rows + 1);
        EXPECT_EQ(book.Sheet(0)->Cell(0, 1).text, "姓名");
        EXPECT_EQ(book.Sheet(0)->Cell(3, 1).text, "O'Neil");
        EXPECT_EQ(book.Sheet(0)->Cell(rows, 0).text, QString::number(rows));
    }

    // The .xlsx name is taken only when the user agrees to replace it.
    testsupport::MsgRecorder msgs;
    // The file from the last pass is still there. The user picked big.xls, so the save dialog
    // never asked about big.xlsx; the grid has to ask, and No ends the export.
    msgs.Answer(IDNO);
    answer = dir.filePath("big.xls");
    const QByteArray before = FileMagic(dir.filePath("big.xlsx"));
    opened.clear();
    EXPECT_FALSE(grid->ExportToExcel("big", "sheet1"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(msgs.Texts().value(0).contains("已存在"));
    EXPECT_EQ(FileMagic(dir.filePath("big.xlsx")), before);
}

TEST_F(GridExport, AFailedWriteIsShownAndOpensNothing)
{
    testsupport::MsgRecorder msgs;
    // The folders in this path do not exist, so the file cannot be created. The export must return
    // false, open nothing and show one message.
    answer = dir.filePath("missing/folder/x.xls");
    EXPECT_FALSE(grid->ExportToExcel("x", "sheet1"));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(msgs.Texts().size(), 1);
    EXPECT_TRUE(msgs.Texts()[0].startsWith("导出失败")) << msgs.Texts()[0].toStdString();
}

TEST_F(GridExport, XlsxChoiceStillWritesTheBinaryFormat)
{
    // Few rows, but an .xlsx name. The format follows the size of the table and not the extension,
    // so the bytes are those of an .xls file.
    answer = dir.filePath("report.xlsx");
    ASSERT_TRUE(grid->ExportToExcel("report", "sheet1"));
    QFile file(answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("\xD0\xCF\x11\xE0", 4));  // compound document, not a zip
    file.close();
    // Copied to an .xls name before loading, so that the name agrees with the content.
    const QString asXls = dir.filePath("copy.xls");
    ASSERT_TRUE(QFile::copy(answer, asXls));
    Workbook book;
    QString error;
    ASSERT_TRUE(LoadWorkbook(asXls, book, error)) << error.toStdString();
    EXPECT_EQ(book.Sheet(0)->Cell(1, 1).text, "张三");
}

TEST_F(GridExport, CancelWritesNothing)
{
    answer.clear();
    EXPECT_FALSE(grid->ExportToExcel("会员押金", "sheet1"));
    // The dialog did come up, so the empty folder below is due to the cancel and not to an export
    // that never began.
    EXPECT_TRUE(request);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(GridExport, WhenTheDesktopCannotOpenTheFileItSaysWhereItWasSaved)
{
    testsupport::MsgRecorder recorder;
    answer = dir.filePath("会员押金.xls");
    ASSERT_TRUE(grid->ExportToExcel("会员押金", "sheet1"));
    EXPECT_TRUE(recorder.Shown().empty()) << "opened: nothing to say";
    desktopOpens = false;
    // Still true: the file was saved, and failing to open it afterwards does not make the export a
    // failure.
    ASSERT_TRUE(grid->ExportToExcel("会员押金", "sheet1"));
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "文件已保存到：\r\n" + answer);
    EXPECT_EQ(recorder.Shown()[0].caption, "提示");
}

TEST_F(GridExport, FailedWriteOpensNothing)
{
    answer = dir.filePath("no/such/folder/x.xls");
    EXPECT_FALSE(grid->ExportToExcel("x", "sheet1"));
    EXPECT_TRUE(opened.isEmpty());
}

// ---------------------------------------------------------------------------------------
class GridPrint : public GridOnPage {
protected:
    void TearDown() override { SetPrinterChooser(previous); }

    void PrintTo(const QString& path, bool accept)
    {
        // Replaces the printer dialog with a choice that writes a PDF file, so no printer is
        // needed. accept plays the user's answer. Path and answer are captured by value because
        // the chooser is called after this function has returned.
        previous = SetPrinterChooser([path, accept](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return accept;
        });
    }

    static int PageCount(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray pdf = file.readAll();
        // Counts the page objects in the raw bytes. The character after /Page is part of the
        // search, so the /Pages entry of the page tree is not counted.
        return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "));
    }

    QTemporaryDir dir;
    PrinterChooser previous;
};

TEST_F(GridPrint, PrintsToAPdfAndAddsPages)
{
    const QString small = dir.filePath("small.pdf");
    PrintTo(small, true);
    ASSERT_TRUE(grid->Print());
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // Three rows fit on one sheet, the baseline for the longer table below.
    EXPECT_EQ(PageCount(small), 1);

    // Some 300 rows are more than a page holds. The exact number of pages depends on fonts and
    // paper size, so the check asks just for more than one.
    for (int i = 0; i < 300; ++i)
        grid->AddRow({QString::number(i), "name", "kind", "1"});
    const QString big = dir.filePath("big.pdf");
    PrintTo(big, true);
    ASSERT_TRUE(grid->Print());
    EXPECT_GT(PageCount(big), 1);
}

TEST_F(GridPrint, CancelledPrinterPrintsNothing)
{
    const QString path = dir.filePath("none.pdf");
    // The chooser sets the output file before it declines, so a file would appear if Print() went
    // on regardless of the answer.
    PrintTo(path, false);
    EXPECT_FALSE(grid->Print());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace

}  // namespace filterbargrid_test
