// The list grid with 100k rows, shown on a page: filling it the way the pages do and the
// keystrokes of the filter bar, each against a plain loop doing the same work on the same
// values. Run with QT_QPA_PLATFORM=offscreen (set here when empty).
#include "pairbench.h"
#include "paintwatch.h"

#include "ui/filterbargrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using pairbench::PaintWatch;

constexpr int kRows = 100000;
constexpr int kColumns = 10;
constexpr int kFillPairs = 15;
constexpr int kFilterPairs = 25;

const char16_t* const kKinds[] = {u"儿童 Child", u"成人 Adult", u"老人 Senior", u"Student",
                                  u"Teacher",    u"Guest",      u"Staff"};

// The value of one cell: numbers in the first and fourth columns, texts elsewhere.
QVariant CellValue(int row, int column)
{
    switch (column) {
    case 0:
        return QString::number(row);
    case 1:
        return QStringLiteral("读者%1").arg(row);
    case 2:
        return QString::fromUtf16(kKinds[row % 7]);
    case 3:
        return row % 100;
    default:
        return QStringLiteral("c%1-%2").arg(column).arg(row % 997);
    }
}

QStringList RowTexts(int row)
{
    QStringList texts;
    texts.reserve(kColumns);
    for (int c = 0; c < kColumns; ++c)
        texts << CellValue(row, c).toString();
    return texts;
}

// Lets the grid and its view finish what the change started: inserts, layout, paint.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs the event loop until the grid's cells have been drawn since `before` paints and `done`
// holds: what the user waits for after a keystroke or a fill.
template <class Done>
void UntilShown(const PaintWatch& watch, int before, Done done)
{
    QCoreApplication::sendPostedEvents();
    while (watch.Paints() == before || !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One key typed into a filter edit, the way the keyboard delivers it.
void TypeKey(QLineEdit* edit, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &press);
    QCoreApplication::sendEvent(edit, &release);
}

volatile long g_sink = 0;

using pairbench::Die;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QWidget page;
    page.resize(1200, 800);
    auto* grid = new CFilterBarGridCtrl(1, nullptr, &page);
    grid->Create(QRect(0, 0, 1200, 800), &page, 1);
    for (int c = 0; c < kColumns; ++c)
        grid->AddColumn(QStringLiteral("列%1").arg(c), 100);
    grid->EnableColumnAutoSize(true);
    page.show();
    Settle();
    const PaintWatch watch(grid->View()->viewport());
    // A fill ends when the grid has drawn its rows.
    auto shownAll = [&] {
        const int paints = watch.Paints();
        UntilShown(watch, paints, [&] { return grid->View()->verticalHeader()->count() == kRows; });
    };

    // ---- fill: the raw path builds the same values into a table of its own
    std::vector<std::vector<QVariant>> table;
    std::vector<QStringList> textRows;
    auto clearAll = [&] {
        table = {};
        textRows = {};
        grid->RemoveAll();
        Settle();
    };
    std::printf("grid with %d rows x %d columns, shown %dx%d\n", kRows, kColumns, page.width(), page.height());
    // "bench_grid filter" times the keystrokes only.
    const bool fills = !(argc > 1 && std::strcmp(argv[1], "filter") == 0);
    if (fills) {
        pairbench::Run(
            "fill, cell by cell (AddRow + SetItemValue)", kFillPairs,
            [&] {
                table.reserve(kRows);
                for (int r = 0; r < kRows; ++r) {
                    std::vector<QVariant> cells;
                    cells.reserve(kColumns);
                    for (int c = 0; c < kColumns; ++c)
                        cells.push_back(CellValue(r, c));
                    table.push_back(std::move(cells));
                }
            },
            [&] {
                for (int r = 0; r < kRows; ++r) {
                    const int row = grid->AddRow(quintptr(r));
                    for (int c = 0; c < kColumns; ++c)
                        grid->SetItemValue(row, c, CellValue(r, c));
                }
                shownAll();
            },
            clearAll);
        pairbench::Run(
            "fill, row by row (AddRow with texts)", kFillPairs,
            [&] {
                textRows.reserve(kRows);
                for (int r = 0; r < kRows; ++r)
                    textRows.push_back(RowTexts(r));
            },
            [&] {
                for (int r = 0; r < kRows; ++r)
                    grid->AddRow(RowTexts(r), quintptr(r));
                shownAll();
            },
            clearAll);
        std::printf("goal: fill at most 1.5x\n");
    }

    // ---- filter: the raw path tests the same cells in a loop
    clearAll();
    for (int r = 0; r < kRows; ++r) {
        const int row = grid->AddRow(quintptr(r));
        for (int c = 0; c < kColumns; ++c)
            grid->SetItemValue(row, c, CellValue(r, c));
    }
    Settle();
    if (grid->GetShownRowCount() != kRows || grid->View()->verticalHeader()->count() != kRows)
    {
        std::fprintf(stderr, "shown %d, header %d\n", grid->GetShownRowCount(), grid->View()->verticalHeader()->count());
        Die("the grid does not show its rows");
    }
    std::vector<QString> column0, column2;
    for (int r = 0; r < kRows; ++r) {
        column0.push_back(grid->GetItemText(r, 0));
        column2.push_back(grid->GetItemText(r, 2));
    }

    auto containsLoop = [&](const QString& filter) {
        long shown = 0;
        for (const QString& text : column0)
            shown += text.contains(filter, Qt::CaseInsensitive) ? 1 : 0;
        return shown;
    };
    // The user's keystroke in the column's filter edit, until the grid has drawn the rows it
    // leaves; the text before it is typed in beforehand, and everything it started has ended.
    const QList<QLineEdit*> edits = grid->View()->horizontalHeader()->findChildren<QLineEdit*>();
    if (edits.size() != kColumns)
        Die("the filter bar has no edit per column");
    auto filterFrom = [&](int column, const QString& before) {
        return [&, column, before] {
            grid->SetFilterText(column, before);
            Settle();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            if (edits[column]->text() != before)
                Die("the filter edit does not hold the text typed before");
        };
    };
    auto keystroke = [&](int column, int key, const QString& text, long expected) {
        return [&, column, key, text, expected] {
            const int paints = watch.Paints();
            TypeKey(edits[column], key, text);
            UntilShown(watch, paints, [&] { return grid->GetShownRowCount() == expected; });
        };
    };

    const long ones = containsLoop(QStringLiteral("1"));
    pairbench::Run(
        "filter column 0, first keystroke \"1\"", kFilterPairs,
        [&] { g_sink = containsLoop(QStringLiteral("1")); }, keystroke(0, Qt::Key_1, QStringLiteral("1"), ones),
        filterFrom(0, QString()));
    filterFrom(0, QString())();
    const long twelves = containsLoop(QStringLiteral("12"));
    pairbench::Run(
        "filter column 0, second keystroke \"12\"", kFilterPairs,
        [&] { g_sink = containsLoop(QStringLiteral("12")); }, keystroke(0, Qt::Key_2, QStringLiteral("2"), twelves),
        filterFrom(0, QStringLiteral("1")));
    filterFrom(0, QString())();
    pairbench::Run(
        "filter column 0, cleared (backspace)", kFilterPairs, [&] { g_sink = containsLoop(QString()); },
        keystroke(0, Qt::Key_Backspace, QString(), kRows), filterFrom(0, QStringLiteral("1")));
    filterFrom(0, QString())();

    // The "or" column, its last alternative's first character typed: the alternatives are
    // split once; every cell is lower-cased and searched for each of them.
    const QString alternatives = QStringLiteral("student or GUEST or ");
    const QStringList pieces = {QStringLiteral("student"), QStringLiteral("guest"), QStringLiteral("老")};
    auto alternativesLoop = [&] {
        long shown = 0;
        for (const QString& text : column2) {
            const QString lower = text.toLower();
            for (const QString& piece : pieces) {
                if (lower.contains(piece)) {
                    ++shown;
                    break;
                }
            }
        }
        return shown;
    };
    const long alternativeRows = alternativesLoop();
    pairbench::Run("filter column 2, \"or\" alternatives", kFilterPairs, [&] { g_sink = alternativesLoop(); },
                   keystroke(2, 0, QStringLiteral("老"), alternativeRows), filterFrom(2, alternatives));
    std::printf("goal: a keystroke under 50 ms and at most 5x\n");
    return 0;
}
