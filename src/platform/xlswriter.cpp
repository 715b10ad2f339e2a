// A small BIFF8 writer: workbook globals, one worksheet substream per sheet,
// texts through the shared string table, numbers as NUMBER records.

#include "platform/workbook_formats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Turns a workbook into the bytes of an .xls file in memory. BuildXlsFile checks the limits, then
// builds the sheet streams, whose cells register their formats in a StyleTable and their texts in
// a StringTable and store the indexes they get back. Only then can the globals be written, since
// they hold both finished tables. The globals come first in the stream, so the position of each
// sheet is patched in once their size is known.
constexpr int kMaxRecordData = 8224;
constexpr uint16_t kFmtGeneral = 0;
constexpr uint16_t kFmtDate = 14;  // built-in short date
constexpr int kStyleXfCount = 15;  // XF 0..14 are style XFs, XF 15 the default cell XF

// Copied to an integer first, so that the split into halves does not depend on the byte order of
// the machine. 1.0 is 0x3FF0000000000000: the half 0 goes first, then 0x3FF00000.
void PutDouble(QByteArray& b, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(b, static_cast<uint32_t>(bits));
    Put32(b, static_cast<uint32_t>(bits >> 32));
}
void PutUtf16(QByteArray& b, const QString& s)
{
    for (QChar ch : s)
        Put16(b, ch.unicode());
}
// Overwrites four bytes that are already there, lowest byte first, and leaves the size as it is.
// The positions computed in BuildXlsFile depend on that.
void Patch32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The header is the type and the body's length, two bytes each. Nothing is split here: the caller
// keeps the body within kMaxRecordData, as StringTable::Write does.
void Record(QByteArray& out, uint16_t type, const QByteArray& body)
{
    Put16(out, type);
    Put16(out, static_cast<uint16_t>(body.size()));
    out.append(body);
}

// Opens a substream: kind is 0x0005 for the globals and 0x0010 for a worksheet. Each one is closed
// by a 0x000A record.
QByteArray Bof(uint16_t kind)
{
    QByteArray b;
    Put16(b, 0x0600);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 0x06);
    return b;
}

QByteArray Font(bool bold, int colour)
{
    QByteArray b;
    Put16(b, 200);  // 10 point
    Put16(b, 0);
    Put16(b, static_cast<uint16_t>(colour));
    Put16(b, bold ? 700 : 400);
    Put16(b, 0);
    Put8(b, 0);
    Put8(b, 0);
    Put8(b, 1);  // default character set
    Put8(b, 0);
    const QString name = QStringLiteral("Arial");
    Put8(b, static_cast<uint8_t>(name.size()));
    // Option byte: the name's characters take two bytes each, as PutUtf16 writes them.
    Put8(b, 1);
    PutUtf16(b, name);
    return b;
}

// One 20-byte XF body. The font and fmt arguments are stored as they come, so the font must be an
// index that StyleTable has given out.
QByteArray Xf(uint16_t font, uint16_t fmt, bool style, int fill = kWbColourAuto)
{
    const bool solid = fill != kWbColourAuto;
    QByteArray b;
    Put16(b, font);
    Put16(b, fmt);
    Put16(b, style ? 0xFFF5 : 0x0001);
    Put8(b, 0x20);  // bottom aligned
    Put8(b, 0);
    Put8(b, 0);
    Put8(b, style ? 0xF4 : 0xF8);
    Put32(b, 0);
    // Fill pattern in bits 26-31 (1: solid); pattern colour, then the background colour
    // (64/65: the system's window colours).
    Put32(b, solid ? 1u << 26 : 0u);
    // Two 7-bit colour fields in one word. Fill 10 gives 10 | 0x2080 = 0x208A; no fill gives 0x40
    // | 0x2080 = 0x20C0.
    Put16(b, static_cast<uint16_t>((solid ? (fill & 0x7F) : 0x40) | (0x41 << 7)));
    return b;
}

// Fonts and XFs that the cells need; font 4 does not exist in BIFF.
class StyleTable {
public:
    // Gives the cell's XF index and registers the combination on first use. The index is final at
    // once, because Write puts the entries out in order of registration.
    uint16_t XfFor(const WbCell& cell)
    {
        const uint16_t font = FontFor(cell.bold, cell.colour);
        // The date mark counts on numbers only: a text cell that carries it keeps the general
        // format.
        const uint16_t fmt = cell.kind == WbCell::Kind::Number && cell.isDate ? kFmtDate : kFmtGeneral;
        if (font == 0 && fmt == kFmtGeneral && cell.fill == kWbColourAuto)
            return kStyleXfCount;
        auto key = std::make_tuple(font, fmt, cell.fill);
        auto it = m_xfs.find(key);
        if (it != m_xfs.end())
            return it->second;
        // XF 0-14 and the default 15 come first, so the first combination of a book's own gets 16,
        // the next 17.
        const uint16_t index = static_cast<uint16_t>(kStyleXfCount + 1 + m_xfOrder.size());
        m_xfOrder.push_back(key);
        m_xfs.emplace(key, index);
        return index;
    }

    // The order of the records is what gives them their indexes. It has to match the numbers
    // handed out by FontFor and XfFor, and all cells must have been through XfFor before.
    void Write(QByteArray& out) const
    {
        for (int i = 0; i < 4; ++i)
            Record(out, 0x0031, Font(false, kWbColourAuto));
        for (const auto& f : m_fontOrder)
            Record(out, 0x0031, Font(f.first, f.second));
        for (int i = 0; i < kStyleXfCount; ++i)
            Record(out, 0x00E0, Xf(0, kFmtGeneral, true));
        Record(out, 0x00E0, Xf(0, kFmtGeneral, false));
        for (const auto& x : m_xfOrder)
            Record(out, 0x00E0, Xf(std::get<0>(x), std::get<1>(x), false, std::get<2>(x)));
        QByteArray style;
        Put16(style, 0x8000);  // built-in "Normal" on XF 0
        Put8(style, 0);
        Put8(style, 0xFF);
        Record(out, 0x0293, style);
    }

private:
    uint16_t FontFor(bool bold, int colour)
    {
        if (!bold && colour == kWbColourAuto)
            return 0;
        auto key = std::make_pair(bold, colour);
        auto it = m_fonts.find(key);
        if (it != m_fonts.end())
            return it->second;
        // Fonts 0-3 are the four defaults of Write and 4 is left out, so the fifth font written is
        // number 5.
        const uint16_t index = static_cast<uint16_t>(5 + m_fontOrder.size());
        m_fontOrder.push_back(key);
        m_fonts.emplace(key, index);
        return index;
    }

    // Each map finds an index by its key, and the vector beside it keeps the order of first use
    // for writing. An entry must go into both.
    std::map<std::pair<bool, int>, uint16_t> m_fonts;
    std::vector<std::pair<bool, int>> m_fontOrder;
    std::map<std::tuple<uint16_t, uint16_t, int>, uint16_t> m_xfs;
    std::vector<std::tuple<uint16_t, uint16_t, int>> m_xfOrder;
};

// The SST, split into CONTINUE records; a string's header never splits, its
// characters continue after a fresh option byte.
class StringTable {
public:
    // Each text is stored once, but each use counts in the total: "a", "b", "a" give 0, 1, 0 with
    // a total of 3 and two strings.
    uint32_t IndexOf(const QString& s)
    {
        ++m_total;
        auto it = m_index.find(s);
        if (it != m_index.end())
            return it->second;
        const uint32_t index = static_cast<uint32_t>(m_strings.size());
        m_strings.push_back(s);
        m_index.emplace(s, index);
        return index;
    }

    void Write(QByteArray& out) const
    {
        QByteArray chunk;
        uint16_t type = 0x00FC;
        Put32(chunk, m_total);
        Put32(chunk, static_cast<uint32_t>(m_strings.size()));
        // Ends the current record. The first one out is the SST itself, with the two counts at its
        // head; whatever follows is a CONTINUE.
        auto flush = [&] {
            Record(out, type, chunk);
            chunk.clear();
            type = 0x003C;
        };
        for (const QString& s : m_strings) {
            // The three header bytes and, unless the string is empty, one character: a header must
            // not stand at the end of a record without the start of its text.
            const int need = s.isEmpty() ? 3 : 5;
            // freexl follows a string into one CONTINUE record only: a string that
            // would cross two record ends starts in a record of its own.
            const int fitsHere = (kMaxRecordData - chunk.size() - 3) / 2;
            // In a first record that holds just the counts, (8224 - 8 - 3) / 2 = 4106 characters
            // fit, and a CONTINUE takes (8224 - 1) / 2 = 4111. So a string of more than 8217 would
            // cross two ends there. The test for more than 8 bytes keeps that record from being
            // flushed with no string in it.
            const bool crossesTwo = s.size() > fitsHere + (kMaxRecordData - 1) / 2;
            if (kMaxRecordData - chunk.size() < need || (crossesTwo && chunk.size() > 8))
                flush();
            Put16(chunk, static_cast<uint16_t>(s.size()));
            Put8(chunk, 1);
            int pos = 0;
            while (pos < s.size()) {
                // Whole characters only. One spare byte gives room 0, so a character is not cut in
                // two by a record end.
                int room = (kMaxRecordData - chunk.size()) / 2;
                if (room == 0) {
                    flush();
                    Put8(chunk, 1);
                    room = (kMaxRecordData - 1) / 2;
                }
                const int n = std::min<int>(room, s.size() - pos);
                PutUtf16(chunk, s.mid(pos, n));
                pos += n;
            }
        }
        // Runs for an empty table too, which then gives a record with both counts 0.
        flush();
    }

private:
    uint32_t m_total = 0;
    std::vector<QString> m_strings;
    std::map<QString, uint32_t> m_index;
};

// Has side effects on both tables, so it must run for all sheets before either table is written.
QByteArray SheetStream(const WbSheet& sheet, bool first, StyleTable& styles, StringTable& strings)
{
    QByteArray out;
    Record(out, 0x0809, Bof(0x0010));
    const int rows = sheet.RowCount();
    const int cols = sheet.ColCount();
    // The used area: first row and row after the last, then the same for columns. The counts serve
    // as the ends, because rows and columns start at 0.
    QByteArray dim;
    Put32(dim, 0);
    Put32(dim, static_cast<uint32_t>(rows));
    Put16(dim, 0);
    Put16(dim, static_cast<uint16_t>(cols));
    Put16(dim, 0);
    Record(out, 0x0200, dim);
    sheet.ForEachCell([&](int r, int c, const WbCell& cell) {
        QByteArray body;
        // Row, column and XF open each kind of cell record. The narrowing is covered by the size
        // check in BuildXlsFile.
        Put16(body, static_cast<uint16_t>(r));
        Put16(body, static_cast<uint16_t>(c));
        Put16(body, styles.XfFor(cell));
        if (cell.kind == WbCell::Kind::Text && cell.text.isEmpty()) {
            // Empty strings stay out of the SST: readers (freexl) reject them there.
            Record(out, 0x0201, body);
        } else if (cell.kind == WbCell::Kind::Text) {
            Put32(body, strings.IndexOf(cell.text));
            Record(out, 0x00FD, body);
        } else {
            PutDouble(body, cell.number);
            Record(out, 0x0203, body);
        }
    });
    QByteArray win;
    Put16(win, first ? 0x06B6 : 0x00B6);
    Put16(win, 0);
    Put16(win, 0);
    Put32(win, 0x40);
    Put16(win, 0);
    Put16(win, 0);
    Put32(win, 0);
    Record(out, 0x023E, win);
    Record(out, 0x000A, QByteArray());
    return out;
}

}  // namespace

// On false, error is set and out is untouched; out is assigned only at the very end.
bool BuildXlsFile(const Workbook& book, QByteArray& out, QString& error)
{
    if (book.SheetCount() == 0) {
        error = QStringLiteral("a workbook needs a sheet");
        return false;
    }
    // All sheets are checked before anything is built, since the writers below narrow sizes
    // without a check.
    for (int i = 0; i < book.SheetCount(); ++i) {
        const WbSheet& sheet = *book.Sheet(i);
        const int rows = sheet.RowCount(), cols = sheet.ColCount();
        if (rows > kXlsMaxRows || cols > kXlsMaxCols) {
            error = QStringLiteral("sheet %1 is larger than %2 rows by %3 columns")
                        .arg(sheet.Name())
                        .arg(kXlsMaxRows)
                        .arg(kXlsMaxCols);
            return false;
        }
        bool fits = true;
        sheet.ForEachCell([&](int, int, const WbCell& cell) {
            fits = fits && !(cell.kind == WbCell::Kind::Text && cell.text.size() > kWbMaxCellText);
        });
        if (!fits) {
            error = QStringLiteral("a cell text is longer than %1 characters").arg(kWbMaxCellText);
            return false;
        }
    }

    // Sheet substreams first: they fill the style and string tables.
    StyleTable styles;
    StringTable strings;
    std::vector<QByteArray> sheets;
    for (int i = 0; i < book.SheetCount(); ++i)
        sheets.push_back(SheetStream(*book.Sheet(i), i == 0, styles, strings));

    QByteArray globals;
    Record(globals, 0x0809, Bof(0x0005));
    QByteArray cp;
    Put16(cp, 1200);  // UTF-16
    Record(globals, 0x00E1, cp);
    Record(globals, 0x0042, cp);
    QByteArray win;
    Put16(win, 0);
    Put16(win, 0);
    Put16(win, 0x3000);
    Put16(win, 0x2000);
    Put16(win, 0x0038);
    Put16(win, 0);
    Put16(win, 0);
    Put16(win, 1);
    Put16(win, 0x0258);
    Record(globals, 0x003D, win);
    QByteArray d1904;
    Put16(d1904, 0);
    Record(globals, 0x0022, d1904);
    styles.Write(globals);

    const QStringList names = SafeSheetNames(book);
    // Where each sheet's position field lies in globals. Entry i belongs to sheet i, so the names
    // must come one per sheet and in the book's order.
    std::vector<int> offsetAt;
    for (const QString& name : names) {
        QByteArray bs;
        // A placeholder for the sheet's position, filled in by Patch32 below.
        Put32(bs, 0);
        Put8(bs, 0);
        Put8(bs, 0);
        Put8(bs, static_cast<uint8_t>(name.size()));
        Put8(bs, 1);
        PutUtf16(bs, name);
        // The field is the first of the body, so it follows the four header bytes of the record
        // about to be added.
        offsetAt.push_back(globals.size() + 4);
        Record(globals, 0x0085, bs);
    }
    strings.Write(globals);
    Record(globals, 0x000A, QByteArray());

    // Needs the finished globals, EOF included. With globals of 1000 bytes and sheets of 300 and
    // 200, the sheets are at 1000 and 1300.
    uint32_t pos = static_cast<uint32_t>(globals.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
        Patch32(globals, offsetAt[i], pos);
        pos += static_cast<uint32_t>(sheets[i].size());
    }
    QByteArray stream = globals;
    for (const QByteArray& s : sheets)
        stream.append(s);
    out = BuildCompoundFile(stream);
    return true;
}
