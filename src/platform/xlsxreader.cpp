// .xlsx workbooks read with minizip and QXmlStreamReader: the sheets of
// workbook.xml, shared strings, inline strings, numbers, and the styles that
// mark dates and bold or coloured fonts.

#include "platform/workbook_formats.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <optional>

namespace {

// Loads an .xlsx file, a zip of XML parts, into a workbook. LoadXlsx reads the sheet list, the
// relations that lead from a sheet to its part, the shared strings and the styles, and only then
// the sheets, because ParseSheet resolves string and style numbers against these lists. Unreadable
// relations, strings or styles do not stop the load; an unreadable sheet list or sheet does. Cells
// whose value the model cannot hold are noted in the book, and one running count over all sheets
// enforces the cell limit.
constexpr qint64 kMaxEntrySize = 512LL * 1024 * 1024;

// Owns the zip handle, and copying is off because two owners would close it twice. Check IsOpen
// before Read.
class ZipArchive {
public:
    explicit ZipArchive(const QString& path)
        : m_zip(unzOpen64(QFile::encodeName(path).constData()))
    {
    }
    ~ZipArchive()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool IsOpen() const { return m_zip != nullptr; }

    // Nothing when the entry is missing or unreadable.
    std::optional<QByteArray> Read(const QString& entry)
    {
        const QByteArray name = entry.toUtf8();
        // The 2 asks minizip to ignore case in the entry's name.
        if (unzLocateFile(m_zip, name.constData(), 2) != UNZ_OK)
            return std::nullopt;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return std::nullopt;
        QByteArray data;
        char buf[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip, buf, sizeof buf)) > 0) {
            data.append(buf, n);
            // Counts the bytes actually unpacked, so a small entry that inflates enormously is
            // stopped as well. Setting n to -1 sends it down the same path as a read error, after
            // the entry has been closed.
            if (data.size() > kMaxEntrySize) {
                n = -1;
                break;
            }
        }
        // Closing is also where minizip reports a wrong checksum, so data that was read without an
        // error can still be refused here.
        const int closed = unzCloseCurrentFile(m_zip);
        if (n < 0 || closed != UNZ_OK)
            return std::nullopt;
        return data;
    }

private:
    unzFile m_zip;
};

// What a cell takes from its style number. The defaults stand for a cell whose number is not in
// the list.
struct XfStyle {
    bool isDate = false;
    bool bold = false;
    int colour = kWbColourAuto;
};

// A sheet as workbook.xml lists it; relId is the key to its part in the relations.
struct SheetRef {
    QString name;
    QString relId;
};

// Both spellings of a true XML boolean. A missing attribute comes as an empty value and so is
// false.
bool IsTrue(QStringView v)
{
    return v == u"1" || v == u"true";
}

// A font colour as a palette index, when it is one of the palette's colours.
int PaletteIndexOf(const QXmlStreamAttributes& attrs)
{
    if (attrs.hasAttribute(QLatin1String("indexed"))) {
        const int idx = attrs.value(QLatin1String("indexed")).toInt();
        // Only 8-63 are taken as palette indexes; others fall back to the automatic colour.
        return idx >= 8 && idx < 64 ? idx : kWbColourAuto;
    }
    bool ok = false;
    // Drops the alpha byte: "FFFF0000" becomes FF0000. A colour given in some other way, such as
    // by theme, has no rgb value, fails to parse and ends as automatic.
    const uint32_t rgb = attrs.value(QLatin1String("rgb")).toUInt(&ok, 16) & 0xFFFFFF;
    if (!ok)
        return kWbColourAuto;
    // If the palette has a colour twice, the lowest index wins.
    for (int idx = 8; idx < 64; ++idx)
        if (WbPaletteRgb(idx) == rgb)
            return idx;
    return kWbColourAuto;
}

// A text of the file with its "_xHHHH_" escapes decoded: the form holds characters that XML
// cannot (a carriage return of a line break, control characters); "_x005F_" is the "_".
QString DecodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters long, so at least six must follow the underscore.
        if (text[i] == u'_' && i + 6 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
            text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                // With the loop's own step this passes all seven characters. A decoded "_" is not
                // looked at again: "_x005F_x000D_" becomes the plain text "_x000D_" and not a
                // carriage return.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Texts of <t> under the current element, leaving out phonetic runs.
QString ReadRichText(QXmlStreamReader& xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            text += DecodeEscapes(xml.readElementText());
        } else if (xml.name() == u"r") {
            // A run wraps its own <t>, so the same function reads it: runs of "Hel" and "lo" join
            // to "Hello". Each call ends at the end tag of its element, where the caller can go
            // on.
            text += ReadRichText(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    return text;
}

// Cells refer to these texts by position, so each <si> adds an entry even when it has no text.
QStringList ParseSharedStrings(const QByteArray& data)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings << ReadRichText(xml);
    }
    return strings;
}

// One pass that returns the entries of cellXfs in file order, as a cell's style number is a
// position in that list. Fonts and number formats are looked up while an xf is read, so their
// sections must come before cellXfs.
std::vector<XfStyle> ParseStyles(const QByteArray& data)
{
    // Whether a number format defined in the file shows a date. The ones that do not are kept too,
    // to tell them from undefined ones.
    QHash<int, bool> customDates;
    struct FontInfo {
        bool bold = false;
        int colour = kWbColourAuto;
    };
    std::vector<FontInfo> fonts;
    std::vector<XfStyle> xfs;
    QXmlStreamReader xml(data);
    QString sectionName;
    bool inFont = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            const auto attrs = xml.attributes();
            if (name == u"numFmts" || name == u"fonts" || name == u"cellXfs" || name == u"cellStyleXfs"
                || name == u"dxfs") {
                // cellStyleXfs and dxfs are tracked only to be passed over: they hold xf and font
                // elements as well, which would shift the positions in the two lists.
                sectionName = name.toString();
            } else if (sectionName == u"numFmts" && name == u"numFmt") {
                customDates.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                    IsDateFormatCode(attrs.value(QLatin1String("formatCode")).toString()));
            } else if (sectionName == u"fonts" && name == u"font") {
                fonts.emplace_back();
                inFont = true;
            } else if (sectionName == u"fonts" && inFont && name == u"b") {
                // A bare <b/> means bold; val="0" switches it off.
                fonts.back().bold
                    = !attrs.hasAttribute(QLatin1String("val")) || IsTrue(attrs.value(QLatin1String("val")));
            } else if (sectionName == u"fonts" && inFont && name == u"color") {
                fonts.back().colour = PaletteIndexOf(attrs);
            } else if (sectionName == u"cellXfs" && name == u"xf") {
                XfStyle style;
                const int fmt = attrs.value(QLatin1String("numFmtId")).toInt();
                // The file's own definition goes before the built-in meaning: if it defines 14 as
                // "0.00", cells with that format are not dates.
                style.isDate = customDates.contains(fmt) ? customDates.value(fmt) : IsBuiltinDateFormat(fmt);
                const int font = attrs.value(QLatin1String("fontId")).toInt();
                // A font number outside the list leaves the xf with plain weight and automatic
                // colour. The entry is still added, to keep the later positions right.
                if (font >= 0 && font < static_cast<int>(fonts.size())) {
                    style.bold = fonts[font].bold;
                    style.colour = fonts[font].colour;
                }
                xfs.push_back(style);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == sectionName)
                sectionName.clear();
            if (xml.name() == u"font")
                inFont = false;
        }
    }
    return xfs;
}

// "BC12" -> row 11, column 54; false for a malformed reference.
bool ParseCellRef(QStringView ref, int& row, int& col)
{
    int i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        // Letters are digits of base 26 that start at 1: for "BC", B gives 2, then 2 * 26 + 3 =
        // 55, which is column 54 from 0.
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // Checked at each letter, so a long run of letters stops here before the number can
        // overflow.
        if (c > kXlsxMaxCols)
            return false;
        ++i;
    }
    // Letters without a number, or a number without letters, is no cell.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > kXlsxMaxRows)
        return false;
    row = r - 1;
    col = static_cast<int>(c) - 1;
    return true;
}

// False when the book would hold more cells than a loaded book may.
bool ParseSheet(const QByteArray& data, const QStringList& shared, const std::vector<XfStyle>& styles,
    bool date1904, WbSheet& sheet, Workbook& book, long long& loaded, long long maxCells)
{
    QXmlStreamReader xml(data);
    // The last position seen. Starting at -1 makes the first row or cell without a reference
    // number 0.
    int row = -1, col = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a usable number follows the one before it.
            row = ok && r >= 1 ? r - 1 : row + 1;
            col = -1;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        const auto attrs = xml.attributes();
        // A cell without a reference stands to the right of the previous one.
        int r = row, c = col + 1;
        if (attrs.hasAttribute(QLatin1String("r")) && !ParseCellRef(attrs.value(QLatin1String("r")), r, c)) {
            xml.skipCurrentElement();
            continue;
        }
        // Moved on before the value is looked at, so that an empty or unreadable cell still counts
        // for the place of the next one.
        row = r;
        col = c;
        const QString type = attrs.value(QLatin1String("t")).toString();
        const int s = attrs.value(QLatin1String("s")).toInt();
        // A missing style number reads as 0, so such a cell gets the first style of the list.
        const XfStyle style = s >= 0 && s < static_cast<int>(styles.size()) ? styles[s] : XfStyle();
        QString value, inlineText;
        bool hasValue = false;
        // Reads up to the end of the cell. A formula's own text is skipped here, and its stored
        // result in <v> is used like any other value.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v") {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == u"is") {
                inlineText = ReadRichText(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
        // A cell that held a value the model cannot keep: saving over the file would erase it.
        auto unread = [&] {
            // A cell with formatting alone loses nothing and is not noted.
            if (hasValue || !inlineText.isEmpty())
                book.NoteUnreadable(sheet.Name(), r, c);
        };
        WbCell cell;
        if (type == u"s") {
            bool ok = false;
            // The value is a position in the shared strings. If that list is missing or too short,
            // the cell is noted rather than filled with a wrong text.
            const int idx = value.toInt(&ok);
            if (!ok || idx < 0 || idx >= shared.size()) {
                unread();
                continue;
            }
            cell = WbCell::Text(shared[idx]);
        } else if (type == u"inlineStr") {
            cell = WbCell::Text(inlineText);
        } else if (type == u"str") {
            cell = WbCell::Text(DecodeEscapes(value));
        } else if (type == u"d") {
            const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
            if (!d.isValid()) {
                unread();
                continue;
            }
            cell = WbCell::Date(d);
        } else if (type.isEmpty() || type == u"n") {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!hasValue || !ok) {
                unread();
                continue;
            }
            cell = WbCell::Number(v);
            cell.isDate = style.isDate;
            // Such a workbook counts days from 1904, the model from 1900: day 0 there is 1462
            // here. Plain numbers must not be shifted, so this waits for the date mark.
            if (cell.isDate && date1904)
                cell.number += 1462;
        } else {
            unread();  // booleans and errors
            continue;
        }
        cell.bold = style.bold;
        cell.colour = style.colour;
        // Adds the change in the sheet's count, not 1, so that a cell given twice in the file
        // counts once.
        const long long before = sheet.CellCount();
        sheet.SetCell(r, c, std::move(cell));
        loaded += sheet.CellCount() - before;
        if (loaded > maxCells)
            return false;
    }
    return true;
}

// A target with a leading slash counts from the root of the zip, others from xl/:
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml". Entry names have no leading slash.
QString ResolveTarget(const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

}  // namespace

// For formats known by number alone. ParseStyles asks only when the file has no definition for the
// number.
bool IsBuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

// True at the first date or time letter that is not literal text. "yyyy-mm-dd" is a date;
// "[Red]0.00" is not, as the d is inside brackets, nor is 0" days", where it is quoted.
bool IsDateFormatCode(const QString& code)
{
    bool quoted = false, bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (quoted) {
            quoted = ch != u'"';
        } else if (bracket) {
            bracket = ch != u']';
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u'[') {
            bracket = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            // These three take the character after them as an argument, so the d in "0\d" does not
            // make a date.
            ++i;
        } else if (QStringLiteral("ymdhsYMDHS").contains(ch)) {
            return true;
        }
    }
    return false;
}

// On false, error is set and the book may already hold some of the sheets.
bool LoadXlsx(const QString& path, Workbook& book, QString& error, long long maxCells)
{
    ZipArchive zip(path);
    if (!zip.IsOpen()) {
        error = QStringLiteral("can't open file or not an .xlsx workbook: %1").arg(path);
        return false;
    }
    const auto workbookXml = zip.Read(QStringLiteral("xl/workbook.xml"));
    if (!workbookXml) {
        error = QStringLiteral("no xl/workbook.xml in %1").arg(path);
        return false;
    }
    std::vector<SheetRef> refs;
    bool date1904 = false;
    {
        QXmlStreamReader xml(*workbookXml);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                date1904 = IsTrue(xml.attributes().value(QLatin1String("date1904")));
            } else if (xml.name() == u"sheet") {
                SheetRef ref;
                // Compares names without their prefix, so the relation's r:id is found whatever
                // prefix the file uses. The sheetId attribute has a different name and is not
                // mistaken for it.
                for (const auto& a : xml.attributes()) {
                    if (a.name() == u"name")
                        ref.name = a.value().toString();
                    if (a.name() == u"id")
                        ref.relId = a.value().toString();
                }
                refs.push_back(ref);
            }
        }
        // A broken list would silently lose sheets, so this error ends the load.
        if (xml.hasError()) {
            error = QStringLiteral("bad xl/workbook.xml: %1").arg(xml.errorString());
            return false;
        }
    }
    QHash<QString, QString> targets;
    if (const auto rels = zip.Read(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        QXmlStreamReader xml(*rels);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship")
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                    xml.attributes().value(QLatin1String("Target")).toString());
    }
    QStringList shared;
    if (const auto sst = zip.Read(QStringLiteral("xl/sharedStrings.xml")))
        shared = ParseSharedStrings(*sst);
    std::vector<XfStyle> styles;
    if (const auto st = zip.Read(QStringLiteral("xl/styles.xml")))
        styles = ParseStyles(*st);

    // Shared by all sheets, as maxCells is a limit for the whole book.
    long long loaded = 0;
    for (size_t i = 0; i < refs.size(); ++i) {
        WbSheet& sheet = book.AddSheet(refs[i].name);
        // Without a relation the usual name by position is tried: the third sheet, i = 2, is
        // looked for in xl/worksheets/sheet3.xml.
        const QString entry = targets.contains(refs[i].relId)
            ? ResolveTarget(targets.value(refs[i].relId))
            : QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1);
        const auto data = zip.Read(entry);
        if (!data) {
            error = QStringLiteral("can't read sheet %1 of %2").arg(refs[i].name, path);
            return false;
        }
        if (!ParseSheet(*data, shared, styles, date1904, sheet, book, loaded, maxCells)) {
            error = QStringLiteral("the workbook holds more than %1 cells: %2").arg(maxCells).arg(path);
            return false;
        }
    }
    return true;
}
