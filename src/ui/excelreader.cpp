/*
 * Reads the first sheet of an xls or xlsx workbook as text or numbers and writes texts back into
 * it. Open loads the book, maps the texts of row 0 to their columns and adds the result header
 * when it is absent. The getters and WriteCell work on m_pSheet, which points into m_pBook, so
 * changes stay in memory until Save writes the whole book to the path it came from.
 */
#include "ui/excelreader.h"

#include "data/text/textutil.h"

#include <QFileInfo>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The C library's atoi, kept inside int.
int LeadingInt(const QString& text)
{
    // strtoll stops at the first character that does not fit: "12abc" gives 12, "abc" gives 0.
    // "3000000000" is cut to INT_MAX.
    const std::string bytes = WideToUtf8(text);
    const long long n = std::strtoll(bytes.c_str(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

int TruncatedInt(double v)
{
    // Casting NaN or an out-of-range double to int is undefined, so those cases go first. The cast
    // itself drops the fraction: 2.9 gives 2, -2.9 gives -2.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

bool CExcelReader::Open(const QString& path)
{
    m_strPath = path;
    return Open();
}

bool CExcelReader::Open()
{
    // The old book goes first, so after a failed Open the getters return empty text or 0 and
    // WriteCell returns false. m_pSheet is cleared with it because it pointed into that book.
    m_pBook.reset();
    m_pSheet = nullptr;
    m_headers.clear();
    m_nRows = m_nCols = 0;

    const QString ext = QFileInfo(m_strPath).suffix().toLower();
    // The suffix, in any letter case, also selects the row and column limits that WriteCell
    // enforces.
    if (ext == QLatin1String("xls")) {
        m_maxRows = kXlsMaxRows;
        m_maxCols = kXlsMaxCols;
    } else if (ext == QLatin1String("xlsx")) {
        m_maxRows = kXlsxMaxRows;
        m_maxCols = kXlsxMaxCols;
    } else {
        return false;
    }

    // Loaded into a local so that m_pBook only ever receives a book that loaded and has at least
    // one sheet.
    auto book = std::make_unique<Workbook>();
    QString error;
    if (!LoadWorkbook(m_strPath, *book, error)) {
        m_strError = error;
        return false;
    }
    if (book->SheetCount() == 0) {
        m_strError = QStringLiteral("工作薄序号错误");
        return false;
    }
    m_pBook = std::move(book);
    m_pSheet = m_pBook->Sheet(0);
    m_nRows = m_pSheet->RowCount();
    m_nCols = m_pSheet->ColCount();

    // A header that occurs twice answers for its later column.
    bool hasResult = false;
    for (int c = 0; c < m_nCols; ++c) {
        const WbCell& cell = m_pSheet->Cell(0, c);
        const QString text = cell.kind == WbCell::Kind::Text ? cell.text : QString();
        m_headers[text] = c;
        if (text == kResultHeader)
            hasResult = true;
    }
    // With 5 columns, 0 to 4, the new header goes to column 5. m_nCols stays 5.
    if (!hasResult)
        WriteCell(0, m_nCols, kResultHeader, kWbColourAuto, false);
    return true;
}

QString CExcelReader::GetCellText(int row, const QString& header) const
{
    // An unknown header gives the same empty text as an empty cell, so callers cannot tell the two
    // apart.
    const auto it = m_headers.find(header);
    if (it == m_headers.end())
        return QString();
    return GetCellText(row, it->second);
}

QString CExcelReader::GetCellText(int row, int column) const
{
    if (!m_pSheet)
        return QString();
    const WbCell& cell = m_pSheet->Cell(row, column);
    if (cell.kind == WbCell::Kind::Text)
        return cell.text;
    if (cell.kind != WbCell::Kind::Number || !std::isfinite(cell.number))
        return QString();
    // Month and day are not padded: 5 March 2024 reads "2024-3-5".
    if (cell.isDate) {
        const QDate d = WbSerialToDate(cell.number);
        return d.isValid() ? QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()) : QString();
    }
    // Whole part, sign kept: imports hold no negative numbers, and a sign is
    // less surprising than the unsigned wrap-around.
    const double whole = std::trunc(cell.number);
    // qint64 ends near 9.22e18 and a cast beyond it is undefined, so larger values are printed
    // from the double. Below that, 12.9 gives "12".
    if (std::fabs(whole) >= 9.2e18)
        return QString::number(whole, 'f', 0);
    return QString::number(static_cast<qint64>(whole));
}

int CExcelReader::GetCellInt(int row, int column) const
{
    if (!m_pSheet)
        return 0;
    const WbCell& cell = m_pSheet->Cell(row, column);
    // A date cell is of this kind too and yields its serial number, not a date text.
    if (cell.kind == WbCell::Kind::Number)
        return TruncatedInt(cell.number);
    if (cell.kind == WbCell::Kind::Text)
        return LeadingInt(cell.text);
    return 0;
}

double CExcelReader::GetCellNumber(int row, int column) const
{
    if (!m_pSheet)
        return 0;
    const WbCell& cell = m_pSheet->Cell(row, column);
    if (cell.kind == WbCell::Kind::Number)
        return cell.number;
    if (cell.kind == WbCell::Kind::Text)
        return LeadingDouble(WideToUtf8(cell.text).c_str());
    return 0;
}

bool CExcelReader::WriteCell(int row, int column, const QString& value, int fontColour, bool bold)
{
    // Rows and columns count from 0, so the limits themselves are already out of range. The value
    // is stored as a text cell even when it looks like a number.
    if (!m_pSheet || row < 0 || column < 0 || row >= m_maxRows || column >= m_maxCols)
        return false;
    return m_pSheet->SetCell(row, column, WbCell::Text(value, bold, fontColour));
}

bool CExcelReader::Save()
{
    if (!m_pBook) {
        m_strError = QStringLiteral("no workbook is open");
        return false;
    }
    // The check comes first: when it refuses, SaveWorkbook is not called and m_strError holds the
    // reason.
    return CanWriteBack() && SaveWorkbook(m_strPath, *m_pBook, m_strError);
}

bool CExcelReader::CanWriteBack()
{
    if (!m_pBook) {
        m_strError = QStringLiteral("no workbook is open");
        return false;
    }
    // Written over the user's own file: a cell the reader could not read would be erased.
    if (m_pBook->UnreadableCount() > 0) {
        m_strError = QStringLiteral("工作簿中有 %1 个单元格无法读取（第一个是 %2），为免丢失其内容，导入结果未写回，原文件保持不变")
                         .arg(m_pBook->UnreadableCount())
                         .arg(m_pBook->FirstUnreadable());
        return false;
    }
    // Neither format can write such a text back.
    for (int s = 0; s < m_pBook->SheetCount(); ++s) {
        // Every sheet is checked, not just the first, because Save hands over the whole book.
        const WbSheet& sheet = *m_pBook->Sheet(s);
        QString where;
        sheet.ForEachCell([&](int r, int c, const WbCell& cell) {
            // The walk goes on after a hit; the isEmpty test keeps the first cell found for the
            // message.
            if (where.isEmpty() && cell.kind == WbCell::Kind::Text && cell.text.size() > kWbMaxCellText)
                where = sheet.Name() + u'!' + WbCellName(r, c);
        });
        if (!where.isEmpty()) {
            m_strError = QStringLiteral("工作簿的单元格 %1 的文字超过 %2 个字符，导入结果无法写回，请缩短后再导入")
                             .arg(where)
                             .arg(kWbMaxCellText);
            return false;
        }
    }
    return true;
}
