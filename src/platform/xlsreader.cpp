// .xls workbooks read through freexl.

#include "platform/workbook_formats.h"

#include <QDateTime>
#include <QFile>

#include <freexl.h>

namespace {

QString FreexlMessage(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("can't open file");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("out of memory");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return QStringLiteral("not an .xls workbook");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("no workbook stream in the file");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("unsupported text encoding");
    case FREEXL_CRAFTED_FILE: return QStringLiteral("corrupted workbook");
    default: return QStringLiteral("can't read workbook (error %1)").arg(rc);
    }
}

// freexl hands dates and times back as text; the model keeps serial numbers.
double SerialOfText(unsigned char type, const QString& text)
{
    if (type == FREEXL_CELL_DATE)
        return WbDateToSerial(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
    const QString timeText = type == FREEXL_CELL_TIME ? text : text.mid(11);
    const QTime t = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
    const double fraction = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0;
    if (type == FREEXL_CELL_TIME)
        return fraction;
    return WbDateToSerial(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"))) + fraction;
}

class FreexlHandle {
public:
    ~FreexlHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void** Out() { return &m_handle; }
    const void* Get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

}  // namespace

bool LoadXls(const QString& path, Workbook& book, QString& error)
{
    FreexlHandle h;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), h.Out());
    if (rc != FREEXL_OK || !h.Get()) {
        // freexl may answer OK without a handle for a stream it cannot parse.
        error = QStringLiteral("%1: %2").arg(
            rc != FREEXL_OK ? FreexlMessage(rc) : QStringLiteral("corrupted workbook"), path);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(h.Get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK
        && info == FREEXL_BIFF_OBFUSCATED) {
        error = QStringLiteral("the workbook is protected by a password: %1").arg(path);
        return false;
    }
    unsigned int sheets = 0;
    if ((rc = freexl_get_info(h.Get(), FREEXL_BIFF_SHEET_COUNT, &sheets)) != FREEXL_OK) {
        error = FreexlMessage(rc);
        return false;
    }
    for (unsigned short s = 0; s < sheets; ++s) {
        const char* sheetName = nullptr;
        freexl_get_worksheet_name(h.Get(), s, &sheetName);
        WbSheet& sheet = book.AddSheet(QString::fromUtf8(sheetName ? sheetName : ""));
        if ((rc = freexl_select_active_worksheet(h.Get(), s)) != FREEXL_OK) {
            error = FreexlMessage(rc);
            return false;
        }
        unsigned int rows = 0;
        unsigned short cols = 0;
        if ((rc = freexl_worksheet_dimensions(h.Get(), &rows, &cols)) != FREEXL_OK) {
            error = FreexlMessage(rc);
            return false;
        }
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h.Get(), r, c, &v) != FREEXL_OK)
                    continue;
                WbCell cell;
                switch (v.type) {
                case FREEXL_CELL_INT: cell = WbCell::Number(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: cell = WbCell::Number(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: cell = WbCell::Text(QString::fromUtf8(v.value.text_value)); break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell = WbCell::Number(SerialOfText(v.type, QString::fromUtf8(v.value.text_value)));
                    cell.isDate = true;
                    break;
                default: continue;
                }
                sheet.SetCell(static_cast<int>(r), c, std::move(cell));
            }
        }
    }
    return true;
}
