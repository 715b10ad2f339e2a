#pragma once

// Our own workbook layer: a small in-memory model of sheets of cells,
// loaded from and saved to .xls (BIFF8) and .xlsx files.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Font colours are indices of the standard Excel palette (8..63), as BIFF
// stores them; kWbColourAuto is the automatic (window text) colour.
constexpr int kWbColourAuto = 0x7FFF;
constexpr int kWbColourBlack = 8;
constexpr int kWbColourWhite = 9;
constexpr int kWbColourRed = 10;
constexpr int kWbColourBrightGreen = 11;
constexpr int kWbColourBlue = 12;
constexpr int kWbColourGreen = 17;
constexpr int kWbColourGrey25 = 22;

// Sheet sizes of the two formats.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxCols = 256;
constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxCols = 16384;

// The most cells a workbook read from a file may hold, and the longest text a cell of either
// format holds: a file asking for more is refused instead of filling the memory.
constexpr long long kWbMaxLoadedCells = 2000000;
constexpr int kWbMaxCellText = 32767;

// 0xRRGGBB of a palette index; black for automatic or unknown indices.
uint32_t WbPaletteRgb(int colour);

struct WbCell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    QString text;  // Kind::Text
    double number = 0;  // Kind::Number; a date is a 1900-system serial day number
    bool isDate = false;  // Kind::Number shown as a date
    bool bold = false;
    int colour = kWbColourAuto;
    int fill = kWbColourAuto; // a solid fill of this palette colour; automatic: none

    bool IsEmpty() const { return kind == Kind::Empty; }
    static WbCell Text(const QString& t, bool bold = false, int colour = kWbColourAuto);
    static WbCell Number(double v);
    static WbCell Date(const QDate& d);
};

class WbSheet {
public:
    explicit WbSheet(QString name = QString())
        : m_name(std::move(name))
    {
    }

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // The index behind the last row / column holding a non-empty cell.
    int RowCount() const;
    int ColCount() const;

    // An empty cell for positions never written (or negative ones).
    const WbCell& Cell(int row, int col) const;
    // False for a negative position.
    bool SetCell(int row, int col, WbCell cell);

    // Non-empty cells held.
    long long CellCount() const { return m_cells; }
    // f(row, col, cell) for every non-empty cell, by row and then by column.
    template <class F>
    void ForEachCell(F&& f) const
    {
        for (const auto& [r, row] : m_rows)
            for (const auto& [c, cell] : row)
                f(r, c, cell);
    }

private:
    // Only the cells written, by row and then by column: a row is as wide as its cells, not
    // as its last column.
    using Row = std::vector<std::pair<int, WbCell>>;
    QString m_name;
    std::map<int, Row> m_rows;
    long long m_cells = 0;
};

class Workbook {
public:
    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    WbSheet* Sheet(int index);
    const WbSheet* Sheet(int index) const;
    WbSheet& AddSheet(const QString& name);

    // Cells of the file that the reader found but could not read (an error value,
    // a cell type the model has no kind for): saving such a book over its file
    // would erase them.
    void NoteUnreadable(const QString& sheet, int row, int col);
    int UnreadableCount() const { return m_unreadable; }
    // "sheet!A1" of the first one, empty when none.
    QString FirstUnreadable() const { return m_firstUnreadable; }

private:
    std::vector<std::unique_ptr<WbSheet>> m_sheets;
    int m_unreadable = 0;
    QString m_firstUnreadable;
};

// "A1" of a 0-based position.
QString WbCellName(int row, int col);

// Serial day numbers of the 1900 date system (1 = 1900-01-01, with the
// phantom 1900-02-29 that the format keeps).
double WbDateToSerial(const QDate& date);
QDate WbSerialToDate(double serial);

// The format follows the file name: ".xls" (BIFF8) or ".xlsx", case ignored. A file of more
// than maxCells non-empty cells is refused.
bool LoadWorkbook(const QString& path, Workbook& book, QString& error, long long maxCells = kWbMaxLoadedCells);
bool SaveWorkbook(const QString& path, const Workbook& book, QString& error);

enum class WbFormat { Xls, Xlsx };

// One sheet of texts in the given format whatever the file name says; when asked the header
// row is bold on a solid 25% grey fill.
bool WriteTableAs(WbFormat format, const QString& path, const QString& sheetName, const QStringList& headers,
    const std::vector<QStringList>& rows, bool styledHeader, QString& error);
// WriteTableAs in the binary .xls (BIFF8) format.
bool WriteXlsTable(const QString& path, const QString& sheetName, const QStringList& headers,
    const std::vector<QStringList>& rows, bool styledHeader, QString& error);

// Where a table export goes: .xls under the chosen name while the table (header
// row included) fits that format, else .xlsx, which holds far more, under the
// chosen name with its extension made ".xlsx".
struct WbTableTarget {
    WbFormat format = WbFormat::Xls;
    QString path;
};
WbTableTarget ChooseTableTarget(const QString& chosenPath, int rows, int cols);
