// .xls workbooks read through freexl.

#include "platform/workbook_formats.h"

#include <QDateTime>
#include <QFile>

#include <freexl.h>

#include <cstring>

namespace {

// Loads an .xls file in two passes. LoadXls first walks the sheets through freexl and copies
// numbers, texts and dates into the book, then reads the file again as raw bytes and hands its
// Workbook stream to FillXlsFormulaResults. That second pass walks the BIFF records, adds the
// stored results of formulas and notes cells whose value could not be kept. It has to run second,
// because it compares the records with what freexl has already put in the sheets.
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
    // A plain date has no time part, so its serial number is a whole day count.
    if (type == FREEXL_CELL_DATE)
        return WbDateToSerial(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
    // A date with time reads "2024-01-02 18:00:00": the time starts at character 11, after the ten
    // of the date and a space. A time alone is the whole text.
    const QString timeText = type == FREEXL_CELL_TIME ? text : text.mid(11);
    const QTime t = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
    // The time as a part of a day: 18:00:00 is 64800000 ms of 86400000, so 0.75. A time that does
    // not parse counts as 0, so the day is still kept.
    const double fraction = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0;
    if (type == FREEXL_CELL_TIME)
        return fraction;
    return WbDateToSerial(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"))) + fraction;
}

// Owns the freexl handle, so that each early return of LoadXls closes the workbook.
class FreexlHandle {
public:
    ~FreexlHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    // Where freexl_open stores the handle. Ask for it once per object: a second open through it
    // would overwrite the first handle without closing it.
    const void** Out() { return &m_handle; }
    const void* Get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

}  // namespace

// On false, error is set and the book may already hold the sheets and cells read so far, so the
// caller must not use it as a complete workbook.
bool LoadXls(const QString& path, Workbook& book, QString& error, long long maxCells)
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
    // Asked before any sheet is touched, so that a protected file gets its own message. When the
    // query itself fails, loading goes on.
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
    // Counts over all sheets together: maxCells limits the book, not a single sheet.
    long long loaded = 0;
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
                // A cell that freexl cannot give is skipped here. The pass over the records below
                // finds its record and notes it when the sheet has nothing there.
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
                // This continues the column loop, not the switch: an empty cell is neither stored
                // nor counted.
                default: continue;
                }
                sheet.SetCell(static_cast<int>(r), c, std::move(cell));
                // Checked after the cell is stored, so with a limit of 100 the load stops when
                // cell 101 is in the book.
                if (++loaded > maxCells) {
                    error = QStringLiteral("the workbook holds more than %1 cells: %2").arg(maxCells).arg(path);
                    return false;
                }
            }
        }
    }
    // freexl leaves formula cells empty; their results lie in the records themselves.
    QFile file(path);
    // A failure from here on does not fail the load: the cells from freexl stay, and the first
    // sheet's cell 0,0 is noted as unreadable to show that formulas went unchecked.
    QByteArray stream;
    QString streamError;
    if (file.open(QIODevice::ReadOnly) &&
        ReadCompoundStream(file.readAll(), {QStringLiteral("Workbook")}, stream, streamError))
        FillXlsFormulaResults(stream, book);
    else
        book.NoteUnreadable(book.Sheet(0) ? book.Sheet(0)->Name() : QString(), 0, 0); // nothing could be checked
    return true;
}

// ---- formula results from the BIFF records ----

namespace {

// Little-endian: the bytes 34 12 give 0x1234. Outside the array the result is 0, so callers can
// read fields of short records without a check of their own. The casts to uint8_t keep a byte from
// 0x80 up from being sign-extended over the other one.
uint16_t U16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Built from two halves, each with its own bounds check: when just the upper half is out of range,
// the lower one still counts.
uint32_t U32(const QByteArray& b, qint64 at)
{
    return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

struct BiffRecord {
    uint16_t type = 0;
    QByteArray body;
};

// The records of a stream from a position, each with its body.
class BiffRecords {
public:
    // Keeps a reference to the stream, which must outlive this reader.
    BiffRecords(const QByteArray& stream, qint64 from) : m_stream(stream), m_at(from) {}
    bool Next(BiffRecord& r)
    {
        // A record needs its four header bytes, type and length. Fewer left means the end of the
        // stream.
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        r.type = U16(m_stream, m_at);
        const int len = U16(m_stream, m_at + 2);
        r.body = m_stream.mid(m_at + 4, len);
        // The position moves on before the length check. With a length of 14 it moves by 18; after
        // a body cut off by the end of the stream it lies past the end, so later calls fail too.
        m_at += 4 + len;
        return r.body.size() == len;
    }
    // The type of the record that Next gives next, 0 at the end.
    uint16_t PeekType() const { return m_at + 4 <= m_stream.size() ? U16(m_stream, m_at) : 0; }

private:
    const QByteArray& m_stream;
    qint64 m_at;
};

// The text of a STRING record and the CONTINUE records after it (a formula's text result).
QString FormulaString(const BiffRecord& first, BiffRecords& records)
{
    // The length in characters, not bytes. The characters follow an option byte, whose lowest bit
    // says if they take two bytes or one.
    const int count = U16(first.body, 0);
    QByteArray body = first.body.mid(2);
    QString text;
    while (text.size() < count) {
        if (body.isEmpty()) {
            BiffRecord more;
            // Takes only a CONTINUE record. Any other type is left unread for FillSheet, and the
            // text ends with what has been collected.
            if (records.PeekType() != 0x003C || !records.Next(more))
                break;
            body = more.body;
        }
        // Read again for each record, as a CONTINUE starts with an option byte of its own: one
        // text may change from one byte to two bytes per character on the way.
        const bool wide = static_cast<uint8_t>(body[0]) & 0x01;
        qint64 i = 1;
        for (; i < body.size() && text.size() < count; i += wide ? 2 : 1)
            text += wide ? QChar(U16(body, i)) : QChar(static_cast<uint8_t>(body[i]));
        body = body.mid(i);
        // Bytes are left over only when the count has been reached, so the text is complete.
        if (!body.isEmpty())
            break;
        body.clear();
    }
    return text;
}

// The records that carry a cell's value. FillSheet relies on each starting with the row in bytes
// 0-1 and the column in bytes 2-3. Records of blank cells are not among them, as no value can be
// lost there.
bool IsCellRecord(uint16_t type)
{
    switch (type) {
    case 0x0006: // FORMULA
    case 0x0203: // NUMBER
    case 0x027E: // RK
    case 0x00BD: // MULRK
    case 0x00FD: // LABELSST
    case 0x0204: // LABEL
    case 0x00D6: // RSTRING
    case 0x0205: // BOOLERR
        return true;
    default:
        return false;
    }
}

// Walks one sheet's records from its BOF. With a null sheet nothing can be stored, and its cells
// are noted as unreadable under the given name instead.
void FillSheet(const QByteArray& stream, qint64 bof, const QString& name, WbSheet* sheet, Workbook& book)
{
    BiffRecords records(stream, bof);
    BiffRecord r;
    // Counts BOF against EOF records. Depth 1 is the sheet itself; a substream nested in it, such
    // as an embedded chart, is at depth 2 and its cells are passed over. The EOF that brings the
    // depth back to 0 ends the sheet.
    int depth = 0;
    while (records.Next(r)) {
        if (r.type == 0x0809) {
            ++depth;
            continue;
        }
        if (r.type == 0x000A) {
            if (--depth <= 0)
                return;
            continue;
        }
        if (depth != 1 || !IsCellRecord(r.type) || r.body.size() < 6)
            continue;
        // Taken out now, because the search for a STRING record below reads further records into
        // r.
        const int row = U16(r.body, 0), col = U16(r.body, 2);
        if (r.type == 0x0006 && r.body.size() >= 14) {
            WbCell cell;
            bool read = true;
            // Bytes 6-13 hold the result. 0xFFFF in the last two marks one that is not a number,
            // with its kind in byte 6; as a double that pattern would be a NaN.
            if (U16(r.body, 12) != 0xFFFF) {
                double v = 0;
                std::memcpy(&v, r.body.constData() + 6, sizeof v); // IEEE, little-endian as the file
                cell = WbCell::Number(v);
                if (sheet && !sheet->Cell(row, col).IsEmpty())
                    cell = sheet->Cell(row, col); // freexl read it already (a date keeps its kind)
            } else {
                switch (static_cast<uint8_t>(r.body[6])) {
                case 0: { // a text, in the STRING record after any shared or array formula
                    while (records.PeekType() == 0x04BC || records.PeekType() == 0x0221 || records.PeekType() == 0x0236)
                        records.Next(r);
                    BiffRecord text;
                    // Without a STRING record here the result is unknown, and the cell is noted
                    // instead of being stored as empty.
                    read = records.PeekType() == 0x0207 && records.Next(text);
                    if (read)
                        cell = WbCell::Text(FormulaString(text, records));
                    break;
                }
                case 3: cell = WbCell::Text(QString()); break;
                default: read = false; // a truth or an error value: the model has no kind for them
                }
            }
            if (sheet && read)
                sheet->SetCell(row, col, cell);
            else
                book.NoteUnreadable(name, row, col);
            continue;
        }
        int last = col;
        // A MULRK body has 6 bytes around its cells and 6 for each cell: 24 bytes are 3 cells, so
        // from column 2 the last one is 4.
        if (r.type == 0x00BD)
            last = col + static_cast<int>((r.body.size() - 6) / 6) - 1;
        // The record proves that the file has a value here. If the sheet has none, freexl did not
        // deliver it.
        for (int c = col; c <= last; ++c)
            if (!sheet || (sheet->Cell(row, c).IsEmpty() && r.type != 0x0204 && r.type != 0x00D6 && r.type != 0x00FD))
                book.NoteUnreadable(name, row, c);
    }
}

}  // namespace

// Works on a book whose sheets are loaded already: it adds no sheets, only cell values and notes.
void FillXlsFormulaResults(const QByteArray& stream, Workbook& book)
{
    // The sheets as the global part lists them: stream position and name.
    BiffRecords records(stream, 0);
    BiffRecord r;
    int sheetIndex = 0;
    while (records.Next(r) && r.type != 0x000A) {
        if (r.type != 0x0085 || r.body.size() < 8)
            continue;
        // The body holds the stream position of the sheet's BOF in bytes 0-3, the kind in byte 5,
        // the name's length in byte 6, its option byte in 7 and the characters from byte 8.
        const qint64 bof = U32(r.body, 0);
        const uint8_t kind = static_cast<uint8_t>(r.body[5]);
        const int count = static_cast<uint8_t>(r.body[6]);
        const bool wide = static_cast<uint8_t>(r.body[7]) & 0x01;
        QString name;
        for (int i = 0; i < count; ++i)
            name += wide ? QChar(U16(r.body, 8 + 2 * i)) : QChar(static_cast<uint8_t>(8 + i < r.body.size() ? r.body[8 + i] : 0));
        if (kind != 0)
            continue; // charts and macro sheets hold no cells of the model
        // The same place and name is tried first, which keeps sheets of equal name apart.
        // Otherwise the first sheet with the name is taken, and with no match the pointer stays
        // null.
        WbSheet* sheet = nullptr;
        if (sheetIndex < book.SheetCount() && book.Sheet(sheetIndex)->Name() == name)
            sheet = book.Sheet(sheetIndex);
        for (int i = 0; !sheet && i < book.SheetCount(); ++i)
            if (book.Sheet(i)->Name() == name)
                sheet = book.Sheet(i);
        // Counts worksheets only: the charts and macro sheets skipped above do not move it.
        ++sheetIndex;
        FillSheet(stream, bof, name, sheet, book);
    }
}
