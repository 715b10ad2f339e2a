/*
 * Holds workbooks in memory as sparse sheets and moves them to and from files, leaving the byte
 * formats to the functions of workbook_formats.h. A sheet maps row numbers to vectors of cells
 * sorted by column. SetCell is the one place that changes them, and sizes and lookups rely on it
 * keeping no empty cell and no empty row. Loading and saving pick the format from the extension,
 * whereas WriteTableAs takes it from its caller, for whom ChooseTableTarget can decide by table
 * size.
 */
#include "platform/workbook.h"

#include "platform/workbook_formats.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Shared by all sheets, so that Cell can return a reference even where nothing is stored.
const WbCell kEmptyCell;

// The standard palette, indices 8 to 63.
// clang-format off
const uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
// clang-format on

const QDate kSerialBase(1899, 12, 30);

QString Extension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Written beside the target and renamed, so a failed save keeps the old file.
bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("can't write file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

uint32_t WbPaletteRgb(int colour)
{
    // Index 10 reads entry 2, 0xFF0000; entry 0 belongs to index 8.
    if (colour >= 8 && colour < 64)
        return kPalette[colour - 8];
    return 0x000000;
}

WbCell WbCell::Text(const QString& t, bool bold, int colour)
{
    WbCell c;
    c.kind = Kind::Text;
    c.text = t;
    c.bold = bold;
    c.colour = colour;
    return c;
}

WbCell WbCell::Number(double v)
{
    WbCell c;
    c.kind = Kind::Number;
    c.number = v;
    return c;
}

WbCell WbCell::Date(const QDate& d)
{
    WbCell c = Number(WbDateToSerial(d));
    c.isDate = true;
    return c;
}

int WbSheet::RowCount() const
{
    // The map is ordered, so its last key is the highest row in use.
    return m_rows.empty() ? 0 : m_rows.rbegin()->first + 1;
}

int WbSheet::ColCount() const
{
    int cols = 0;
    // row.back() needs a non-empty row, which SetCell guarantees by erasing a row with its last
    // cell.
    for (const auto& [r, row] : m_rows)
        cols = std::max(cols, row.back().first + 1);
    return cols;
}

const WbCell& WbSheet::Cell(int row, int col) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return kEmptyCell;
    // Finds the first cell at or after col, which may be a later column, hence the check for an
    // exact match. The returned reference holds only until the sheet is changed.
    const auto at = std::lower_bound(r->second.begin(), r->second.end(), col,
                                     [](const auto& cell, int c) { return cell.first < c; });
    return at != r->second.end() && at->first == col ? at->second : kEmptyCell;
}

bool WbSheet::SetCell(int row, int col, WbCell cell)
{
    if (row < 0 || col < 0)
        return false;
    auto r = m_rows.find(row);
    if (r == m_rows.end()) {
        // Emptying a cell in a row that does not exist must not create that row.
        if (cell.IsEmpty())
            return true;
        r = m_rows.emplace(row, Row()).first;
    }
    Row& cells = r->second;
    // Cells mostly arrive in column order: the end is the usual place.
    auto at = !cells.empty() && cells.back().first < col
                  ? cells.end()
                  : std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const auto& c, int wanted) { return c.first < wanted; });
    const bool present = at != cells.end() && at->first == col;
    if (cell.IsEmpty()) {
        // Emptied cells are not kept, so that sizes count written cells only.
        if (present) {
            cells.erase(at);
            --m_cells;
            if (cells.empty())
                m_rows.erase(r);
        }
        return true;
    }
    if (present) {
        at->second = std::move(cell);
    } else {
        // Inserting at the position found keeps the row sorted, as the binary searches require.
        cells.emplace(at, col, std::move(cell));
        ++m_cells;
    }
    return true;
}

WbSheet* Workbook::Sheet(int index)
{
    if (index < 0 || index >= SheetCount())
        return nullptr;
    return m_sheets[index].get();
}

const WbSheet* Workbook::Sheet(int index) const
{
    if (index < 0 || index >= SheetCount())
        return nullptr;
    return m_sheets[index].get();
}

WbSheet& Workbook::AddSheet(const QString& name)
{
    // Each sheet is allocated on its own, so references and pointers to earlier sheets stay valid
    // when the vector grows.
    m_sheets.push_back(std::make_unique<WbSheet>(name));
    return *m_sheets.back();
}

void Workbook::NoteUnreadable(const QString& sheet, int row, int col)
{
    if (m_unreadable++ == 0)
        m_firstUnreadable = sheet + u'!' + WbCellName(row, col);
}

QString WbCellName(int row, int col)
{
    QString letters;
    // Letters have no zero digit, hence the c - 1 in each step. Column 27 starts as 28: 27 % 26
    // gives B, then c = 1 gives A, so "AB".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

double WbDateToSerial(const QDate& date)
{
    // Serial 60 is the 1900-02-29 that never was; earlier days sit one lower.
    double days = static_cast<double>(kSerialBase.daysTo(date));
    // 1900-01-01 lies 2 days after the base and becomes 1; 1900-02-28 lies 60 after and becomes
    // 59. 1900-03-01 stays 61, so 60 is never produced.
    if (days < 61)
        days -= 1;
    return days;
}

QDate WbSerialToDate(double serial)
{
    // Checked before the cast below, since converting NaN or a value beyond the range of qint64 is
    // undefined.
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return QDate();
    // floor drops the time of day: 45000.75 becomes 45000.
    qint64 days = static_cast<qint64>(std::floor(serial));
    // The day that never was falls back to the one before, so 59 and 60 both give 1900-02-28.
    if (days == 60)
        return QDate(1900, 2, 28);
    if (days < 60)
        days += 1;
    return kSerialBase.addDays(days);
}

QStringList SafeSheetNames(const Workbook& book)
{
    QStringList names;
    for (int i = 0; i < book.SheetCount(); ++i) {
        QString name = book.Sheet(i)->Name();
        for (QChar& ch : name)
            if (QStringLiteral("[]:*?/\\").contains(ch))
                ch = u'_';
        name = name.trimmed();
        if (name.startsWith(u'\''))
            name[0] = u'_';
        if (name.isEmpty())
            name = QStringLiteral("Sheet%1").arg(i + 1);
        // Cut before the names are compared, since two long names may differ only after character
        // 31. The numbered tail must fit as well: "(2)" leaves 28 characters of the name. "Data"
        // followed by "DATA" gives "Data" and "DATA(2)".
        name = name.left(31);
        QString unique = name;
        for (int n = 2; names.contains(unique, Qt::CaseInsensitive); ++n) {
            const QString tail = QStringLiteral("(%1)").arg(n);
            unique = name.left(31 - tail.size()) + tail;
        }
        names << unique;
    }
    return names;
}

bool LoadWorkbook(const QString& path, Workbook& book, QString& error, long long maxCells)
{
    const QString ext = Extension(path);
    // Read into a separate workbook, so a failed load leaves the caller's book unchanged.
    Workbook loaded;
    bool ok = false;
    if (ext == QLatin1String("xls"))
        ok = LoadXls(path, loaded, error, maxCells);
    else if (ext == QLatin1String("xlsx"))
        ok = LoadXlsx(path, loaded, error, maxCells);
    else
        error = QStringLiteral("unsupported workbook type: %1").arg(path);
    if (ok)
        book = std::move(loaded);
    return ok;
}

bool SaveWorkbook(const QString& path, const Workbook& book, QString& error)
{
    const QString ext = Extension(path);
    if (ext == QLatin1String("xlsx"))
        return WriteXlsxFile(path, book, error);
    if (ext != QLatin1String("xls")) {
        error = QStringLiteral("unsupported workbook type: %1").arg(path);
        return false;
    }
    // Built completely in memory first, so a book that cannot be built never touches the target
    // file.
    QByteArray bytes;
    if (!BuildXlsFile(book, bytes, error))
        return false;
    return WriteFileBytes(path, bytes, error);
}

bool WriteTableAs(WbFormat format, const QString& path, const QString& sheetName, const QStringList& headers,
    const std::vector<QStringList>& rows, bool styledHeader, QString& error)
{
    Workbook book;
    WbSheet& sheet = book.AddSheet(sheetName);
    for (int c = 0; c < headers.size(); ++c) {
        WbCell cell = WbCell::Text(headers[c], styledHeader);
        if (styledHeader)
            cell.fill = kWbColourGrey25;
        sheet.SetCell(0, c, cell);
    }
    // Data starts at row 1 even without headers. Rows may differ in length, and values stay text
    // even when they look like numbers.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            sheet.SetCell(static_cast<int>(r) + 1, c, WbCell::Text(rows[r][c]));
    if (format == WbFormat::Xlsx)
        return WriteXlsxFile(path, book, error);
    QByteArray bytes;
    if (!BuildXlsFile(book, bytes, error))
        return false;
    return WriteFileBytes(path, bytes, error);
}

bool WriteXlsTable(const QString& path, const QString& sheetName, const QStringList& headers,
    const std::vector<QStringList>& rows, bool styledHeader, QString& error)
{
    return WriteTableAs(WbFormat::Xls, path, sheetName, headers, rows, styledHeader, error);
}

WbTableTarget ChooseTableTarget(const QString& chosenPath, int rows, int cols)
{
    // rows includes the header: 65535 data rows make 65536 and still fit, one more moves the table
    // to .xlsx.
    if (rows <= kXlsMaxRows && cols <= kXlsMaxCols)
        return {WbFormat::Xls, chosenPath};
    const QFileInfo info(chosenPath);
    QString path = chosenPath;
    if (Extension(chosenPath) != QLatin1String("xlsx")) {
        // Only the last extension is replaced: "sales.v1.xls" becomes "sales.v1.xlsx" in the same
        // folder.
        const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        path = info.dir().filePath(base + QStringLiteral(".xlsx"));
    }
    return {WbFormat::Xlsx, path};
}
