/*
 * Writes an .xls file whose chosen cells hold formulas with a stored result of a given kind. The
 * workbook is first built with plain numbers in those cells, its record stream is taken out,
 * matching number records are swapped for formula records, and the stream is wrapped into a
 * compound file again.
 */
#include "xls_formulas.h"

#include "platform/workbook_formats.h"

#include <QFile>

#include <cstring>

namespace testsupport {

namespace {

void Put16(QByteArray& b, int v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

int Get16(const QByteArray& b, qint64 at)
{
    // The unsigned casts keep a byte from 0x80 up from being sign-extended into the higher bits.
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

QByteArray Record(int type, const QByteArray& body)
{
    QByteArray out;
    Put16(out, type);
    Put16(out, static_cast<int>(body.size()));
    return out + body;
}

QByteArray Formula(const XlsFormula& f, int xf)
{
    QByteArray body;
    Put16(body, f.row);
    Put16(body, f.col);
    Put16(body, xf);
    QByteArray result(8, '\0');
    switch (f.result) {
    case XlsFormula::Result::Number:
        std::memcpy(result.data(), &f.number, 8);
        break;
    case XlsFormula::Result::Text: result[0] = 0; break;
    case XlsFormula::Result::Truth: result[0] = 1, result[2] = 1; break;
    case XlsFormula::Result::Error: result[0] = 2, result[2] = 0x07; break; // #DIV/0!
    case XlsFormula::Result::EmptyText: result[0] = 3; break;
    }
    // 0xFFFF in the last two bytes marks the result as not a number; byte 0 then gives its kind
    // and byte 2 the truth value or error code.
    if (f.result != XlsFormula::Result::Number)
        result[6] = result[7] = static_cast<char>(0xFF);
    body += result;
    Put16(body, 0);            // flags
    body.append(4, '\0');      // chn
    Put16(body, 3);            // cce: the formula =7
    body.append("\x1E\x07\x00", 3);
    QByteArray out = Record(0x0006, body);
    // The result field has no room for text, so the string follows in a record directly behind the
    // formula.
    if (f.result == XlsFormula::Result::Text) {
        QByteArray text;
        Put16(text, static_cast<int>(f.text.size()));
        text.append('\x01'); // UTF-16
        for (QChar ch : f.text)
            Put16(text, ch.unicode());
        out += Record(0x0207, text);
    }
    return out;
}

} // namespace

bool WriteXlsWithFormulas(const QString& path, const Workbook& book, const std::vector<XlsFormula>& formulas,
                          QString& error)
{
    QByteArray file, stream;
    if (!BuildXlsFile(book, file, error) || !ReadCompoundStream(file, {QStringLiteral("Workbook")}, stream, error))
        return false;
    // Only the last sheet's records move, so the positions of the sheets stay right.
    QByteArray out;
    for (qint64 at = 0; at + 4 <= stream.size();) {
        const int type = Get16(stream, at), len = Get16(stream, at + 2);
        QByteArray record = stream.mid(at, 4 + len);
        // A formula takes effect only where the book has a number record at its row and column; it
        // inherits that cell's format index.
        if (type == 0x0203 && book.SheetCount() == 1) {
            const int row = Get16(stream, at + 4), col = Get16(stream, at + 6), xf = Get16(stream, at + 8);
            for (const XlsFormula& f : formulas)
                if (f.row == row && f.col == col)
                    record = Formula(f, xf);
        }
        out += record;
        // Steps by the length of the record read, not of its replacement, which may be longer.
        at += 4 + len;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(BuildCompoundFile(out)) < 0) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace testsupport
