#pragma once
// The list grid of every list page, query page and report: a table with a row header,
// multiple row selection, a filter bar under the column headers ("<全部>" while empty),
// a footer of labelled values, printing and the export to an .xls workbook.
// Mouse clicks go to the owner as UM_GRID_CLICK / UM_GRID_DBLCLK / UM_GRID_RCLICK, sent
// at once, with wParam the grid's tag and lParam the row hit (a GridRowHit) or 0 for none.

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QFontMetrics;
class QPrinter;
class QTableView;
class CFilterBarGridModel;
class CFilterBarGridProxy;
class CFilterBarHeader;
class CFilterBarGridFooter;

// The row a grid message names. lParam points at one while the owner handles the message
// (it lives on the grid's stack: copy what is needed), or is 0 when the click hit no row.
struct GridRowHit {
    int row = -1;      // the model row
    quintptr data = 0; // the row's value (SetRowData)
};
inline const GridRowHit* GridRowHitOf(qintptr lParam)
{
    return reinterpret_cast<const GridRowHit*>(lParam);
}

struct FooterItem {
    QString label;
    QString value;
    QColor labelColor;
    QColor valueColor;
};

// Where the footer draws each item: label at labelPos, value at valuePos.
struct FooterPlacement {
    QString label;
    QString value;
    QColor labelColor;
    QColor valueColor;
    QPoint labelPos;  // top-left of the text
    QPoint valuePos;
    int valueWidth = -1; // the room of a value cut short at the right edge, else -1
};

// Items in label order, centred in the footer rectangle: 10 pixels between a label and
// its value, 40 between a value and the next label. Where that does not fit, the gaps
// narrow and the items start at the left edge; the value that crosses the right edge gets
// the room left, and items past it are left out. `textWidth` measures one text;
// `textHeight` is the height of the labels' text.
std::vector<FooterPlacement> LayoutFooter(const std::map<QString, FooterItem>& items, const QRect& footer,
                                          const std::function<int(const QString&)>& textWidth, int textHeight);

// Asks for the printer of one print job; false when the user cancelled. Tests install one
// that sets up a PDF printer without a dialog.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
PrinterChooser SetPrinterChooser(PrinterChooser chooser);

// The folder an export's save dialog opens in: the one the last export of this run was saved
// in, else the user's documents, else the home folder, whichever is there first. Setting it
// empty forgets the last one.
QString ExportFolder();
void SetExportFolder(const QString& folder);

// The export of a table: a save dialog ("导出为excel文档", defaultName proposed in ExportFolder), one sheet
// with the header row bold on grey, then the file is opened. True when written; cancelling
// or a failed write (shown) give false.
bool ExportTableToExcel(const QString& defaultName, const QString& sheetName, const QStringList& headers,
                        const std::vector<QStringList>& rows);

// The columns' widths in a grid `available` wide: each at least its needed width (0: hidden);
// the spare room goes to the last column, or shared in proportion to the widths.
std::vector<int> FitColumnWidths(const std::vector<int>& needed, int available, bool share);

class CFilterBarGridCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFooterHeight = 24;
    static const QColor kFooterBack;   // RGB(230,230,230)
    static const QColor kGridLines;    // RGB(200,210,220)
    static const QString kFilterEmptyText;  // "<全部>"

    // A null owner means the parent window (at Create, or the parent at notification time).
    explicit CFilterBarGridCtrl(int tag = -1, QObject* owner = nullptr, QWidget* parent = nullptr);
    ~CFilterBarGridCtrl() override;

    // Places the grid as a child of `parent` over `rect`, the way the pages create it.
    bool Create(const QRect& rect, QWidget* parent, int id = 0);

    int Tag() const { return m_nTag; }
    int ControlId() const { return m_nId; }
    QObject* Owner() const;

    // Columns.
    int InsertColumn(int index, const QString& name, int width = 80);
    int AddColumn(const QString& name, int width = 80) { return InsertColumn(GetColumnCount(), name, width); }
    int GetColumnCount() const;
    QString GetColumnName(int column) const;
    void SetColumnVisible(int column, bool visible);
    // How the column's cells place their text (set before rows are shown).
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    // Every cell of the column drawn in the colour, whatever its row's (invalid: the row's).
    void SetColumnTextColor(int column, const QColor& color);
    bool IsColumnVisible(int column) const;
    // Every column is at least as wide as its header, its given width and the texts it shows
    // (up to kMaxFitWidth); spare room goes to the last column, or with automatic sizing to
    // all columns in proportion to their widths. Columns that do not fit scroll.
    void EnableColumnAutoSize(bool on);
    static constexpr int kMaxFitWidth = 320;
    static constexpr int kFitRows = 2000; // rows measured for the texts' width

    // Rows, in the order they were added; `data` is the page's value (a record pointer or an id).
    int AddRow(quintptr data = 0);
    int AddRow(const QStringList& texts, quintptr data = 0);
    int GetRowCount() const;
    void SetRowData(int row, quintptr data);
    quintptr GetRowData(int row) const;
    // A cell's value (a number stays a number for the fourth column's comparisons) and
    // the text it shows.
    void SetItemValue(int row, int column, const QVariant& value);
    QVariant GetItemValue(int row, int column) const;
    QString GetItemText(int row, int column) const;
    // Every cell of the row drawn in the colour (an invalid colour: the view's own).
    void SetRowTextColor(int row, const QColor& color);
    QColor GetRowTextColor(int row) const;
    // The colour the cell is drawn in (invalid: the view's own).
    QColor GetItemTextColor(int row, int column) const;
    void RemoveAll();

    // Selection, as model rows in display order.
    std::vector<int> GetSelectedRows() const;
    int GetCurSelRow() const;  // -1 when none
    void SelectRow(int row);

    // Filter bar.
    void SetFilterText(int column, const QString& text);
    QString GetFilterText(int column) const;
    bool IsRowShown(int row) const;  // not hidden by the filter bar
    int GetShownRowCount() const;

    // Footer: adds the item, or replaces value and colours of the item with that label.
    void SetFooterItem(const QString& label, const QString& value, const QColor& valueColor,
                       const QColor& labelColor);
    const std::map<QString, FooterItem>& FooterItems() const { return m_footerItems; }
    QColor FooterBackground() const { return m_clrFooterBack; }
    // Where the footer draws its items now, and each value as drawn (cut short with "…"
    // where it does not fit).
    std::vector<FooterPlacement> FooterPlacements() const;
    QString FooterShownValue(const FooterPlacement& placement) const;
    QWidget* FooterWidget() const;
    // The height that shows the header with its filter bar, this many rows, a horizontal
    // scroll bar and the footer.
    int HeightForRows(int rows) const;

    // Saves the grid as an .xls workbook at a path chosen by the user and opens it.
    // True when written; cancelling, a failed write (no message) give false.
    bool ExportToExcel(const QString& title, const QString& sheetName);

    // Prints the shown rows on a printer the user chooses; false when cancelled.
    bool Print();
    // Prints the shown rows with their header on `printer`, one header per page.
    bool PrintTo(QPrinter& printer) const;

    // The view, with every row added so far handed to it.
    QTableView* View() const;

signals:
    void gridClicked(int tag, int row);
    void gridDoubleClicked(int tag, int row);
    void gridRightClicked(int tag, int row);
    // Enter in the grid (the WM_COMMAND code 1 of the pages), delivered after the key.
    void enterPressed(int id);

private:
    friend class CFilterBarGridView;
    void FitColumns();
    void ScheduleFit();
    // The widest text measured among the column's first kFitRows rows; measuredAll turns
    // false when the budget ran out before every cell was measured.
    int ContentWidth(int column, const QElapsedTimer& budget, bool& measuredAll);
    int MeasuredWidth(const QString& text, const QFontMetrics& metrics);
    static constexpr qsizetype kMaxKnownTexts = 50000;
    static constexpr qint64 kFitSliceMs = 8;
    void ForgetCellWidths(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void Notify(int msg, int row);
    void PostEnter();
    void UpdateFooter();
    void SyncFilterEditors();

    int m_nTag;
    int m_nId = 0;
    QPointer<QObject> m_pOwner;
    std::map<QString, FooterItem> m_footerItems;
    QColor m_clrFooterBack;
    std::vector<int> m_baseWidths; // the widths the page gave, per column
    bool m_bAutoSize = false;
    bool m_bFitPending = false;
    // Per column, the widths of the texts of its first rows as measured (-1: measured again at
    // the next fit); rows added behind them are measured then, and only they.
    std::vector<std::vector<int>> m_cellWidths;
    // Widths of the texts measured so far, whatever their cell: a refill mostly shows texts
    // measured before (names, classes, teachers), and measuring one is the fit's cost.
    QHash<QString, int> m_textWidths;
    bool m_bContentMeasured = false;  // false: every column is measured again

    CFilterBarGridModel* m_pModel = nullptr;   // children of the grid
    CFilterBarGridProxy* m_pProxy = nullptr;
    QTableView* m_pView = nullptr;
    CFilterBarHeader* m_pHeader = nullptr;
    CFilterBarGridFooter* m_pFooter = nullptr;
};
