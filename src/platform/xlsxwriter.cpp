// .xlsx workbooks written with libxlsxwriter.

#include "platform/workbook_formats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <map>
#include <tuple>

namespace {

// Hands out one libxlsxwriter format for each combination of bold, font colour, date and fill, so
// cells styled alike share it. The formats belong to the workbook, which frees them in
// workbook_close, so neither the cache nor its pointers may be used after that.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* wb)
        : m_wb(wb)
    {
    }

    lxw_format* For(const WbCell& cell)
    {
        const bool date = cell.kind == WbCell::Kind::Number && cell.isDate;
        // A null format tells libxlsxwriter to use the default cell style, so plain cells add
        // nothing to the workbook or the map.
        if (!cell.bold && cell.colour == kWbColourAuto && !date && cell.fill == kWbColourAuto)
            return nullptr;
        // The key holds the computed date flag, not cell.isDate: a text cell with isDate set
        // shares the format of one without it.
        const auto key = std::make_tuple(cell.bold, cell.colour, date, cell.fill);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(m_wb);
        if (cell.bold)
            format_set_bold(f);
        if (cell.colour != kWbColourAuto)
            format_set_font_color(f, WbPaletteRgb(cell.colour));
        if (date)
            format_set_num_format(f, "yyyy-mm-dd");
        if (cell.fill != kWbColourAuto) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, WbPaletteRgb(cell.fill));
        }
        m_formats.emplace(key, f);
        return f;
    }

private:
    lxw_workbook* m_wb;
    std::map<std::tuple<bool, int, bool, int>, lxw_format*> m_formats;
};

bool FillWorkbook(lxw_workbook* wb, const Workbook& book, QString& error)
{
    FormatCache formats(wb);
    const QStringList names = SafeSheetNames(book);
    for (int i = 0; i < book.SheetCount(); ++i) {
        const WbSheet& sheet = *book.Sheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(wb, names[i].toUtf8().constData());
        if (!ws) {
            error = QStringLiteral("can't add sheet %1").arg(names[i]);
            return false;
        }
        // The callback has no way to stop ForEachCell, so after the first failure this flag turns
        // the remaining calls into no-ops and keeps the first error text.
        bool written = true;
        sheet.ForEachCell([&](int r, int c, const WbCell& cell) {
            if (!written)
                return;
            lxw_error rc = LXW_NO_ERROR;
            // A cell that is neither text nor number writes nothing and leaves rc at LXW_NO_ERROR,
            // so it doesn't fail the sheet.
            if (cell.kind == WbCell::Kind::Text)
                rc = worksheet_write_string(
                    ws, r, static_cast<lxw_col_t>(c), cell.text.toUtf8().constData(), formats.For(cell));
            else if (cell.kind == WbCell::Kind::Number)
                rc = worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), cell.number, formats.For(cell));
            if (rc != LXW_NO_ERROR) {
                error = QString::fromUtf8(lxw_strerror(rc));
                written = false;
            }
        });
        if (!written)
            return false;
    }
    return true;
}

}  // namespace

bool WriteXlsxFile(const QString& path, const Workbook& book, QString& error)
{
    if (book.SheetCount() == 0) {
        error = QStringLiteral("a workbook needs a sheet");
        return false;
    }
    // Sizes are checked before a file is created. The narrowing cast of the column in FillWorkbook
    // relies on this limit.
    for (int i = 0; i < book.SheetCount(); ++i)
        if (book.Sheet(i)->RowCount() > kXlsxMaxRows || book.Sheet(i)->ColCount() > kXlsxMaxCols) {
            error = QStringLiteral("sheet %1 is too large").arg(book.Sheet(i)->Name());
            return false;
        }
    // Written beside the target and renamed, so a failed save keeps the old file.
    QTemporaryFile temp(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".wbsave-XXXXXX.xlsx")));
    if (!temp.open()) {
        error = QStringLiteral("can't write file %1: %2").arg(path, temp.errorString());
        return false;
    }
    // Only the handle is closed: the file and its unique name stay, and libxlsxwriter opens it
    // again by that name.
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    lxw_workbook* wb = workbook_new(tempName.constData());
    if (!wb) {
        error = QStringLiteral("can't create workbook %1").arg(path);
        return false;
    }
    const bool filled = FillWorkbook(wb, book, error);
    // The close also writes the file, so its code matters as much as the fill's. It comes before
    // the test of filled so that a failed fill frees the workbook too; that return then keeps the
    // error FillWorkbook set.
    const lxw_error rc = workbook_close(wb);  // frees the workbook in every case
    if (!filled)
        return false;
    if (rc != LXW_NO_ERROR) {
        error = QStringLiteral("%1: %2").arg(QString::fromUtf8(lxw_strerror(rc)), path);
        return false;
    }
    // The temporary file is private (0600); the workbook keeps the mode of the
    // file it replaces, or an ordinary one.
    temp.setPermissions(QFile::exists(path)
            ? QFile::permissions(path)
            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("can't write file %1").arg(path);
        return false;
    }
    // After the rename the temporary name is gone, so there is nothing left to remove. On the
    // earlier returns auto-removal is still on and clears the partial file.
    temp.setAutoRemove(false);
    return true;
}
