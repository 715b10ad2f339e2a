/*
 * Reads and writes single values of INI files, matching section and key names without regard to
 * case. Each call reads the file afresh and splits it into lines that keep their original bytes
 * beside their parsed meaning; nothing is cached between calls. A write alters or adds just the
 * lines it needs, joins all of them again and replaces the file as a whole. One mutex spans each
 * read and each complete read-change-write, so calls from several threads do not lose each other's
 * changes.
 */
#include "platform/inifile.h"

#include <QFile>
#include <QSaveFile>

#include <climits>
#include <mutex>
#include <vector>

namespace {

// One lock for every INI call of the process: a write is read-modify-write.
std::mutex& IniMutex()
{
    // Function-local, so it is ready even for a call made during static initialisation.
    static std::mutex mutex;
    return mutex;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsBlank(QChar c)
{
    // Without the range check the cast would drop the high byte, and U+0120 would pass for a space
    // (0x20).
    return c.unicode() < 0x80 && IsBlank(static_cast<char>(c.unicode()));
}

// Only ASCII blanks are trimmed: a full-width space belongs to the text.
QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool IsQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// One line of the file as it lies on disk, and what it means.
struct IniLine {
    // Other covers blank lines, comments and lines that do not parse; they are ignored in lookups
    // but written back unchanged.
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    QByteArray bytes;         // the whole line, its end included
    QString name;             // section or key name, trimmed
    // Byte offsets into bytes, not into decoded text. They no longer fit once bytes is changed.
    qsizetype valueBegin = 0; // key lines: the value without its outer blanks
    qsizetype valueEnd = 0;
};

// For " a = 1 \r\n" the key is "a" and the value spans bytes 5 to 6, just the "1". Quotes stay
// inside the value range, and a semicolon after a value is part of it, since only a leading one
// starts a comment.
IniLine ParseLine(const QByteArray& bytes, bool first)
{
    IniLine line;
    line.bytes = bytes;
    qsizetype begin = 0;
    // A byte order mark is skipped for parsing, or the first section would not be recognised, but
    // it stays in bytes and so survives a write.
    if (first && bytes.startsWith("\xEF\xBB\xBF"))
        begin = 3;
    qsizetype end = bytes.size();
    if (end > begin && bytes[end - 1] == '\n')
        --end;
    while (begin < end && IsBlank(bytes[begin]))
        ++begin;
    while (end > begin && IsBlank(bytes[end - 1]))
        --end;
    if (begin == end || bytes[begin] == ';')
        return line;

    if (bytes[begin] == '[') {
        // Text after the bracket is ignored. A line with no closing bracket stays Other, even if
        // it has an equals sign.
        const qsizetype close = bytes.indexOf(']', begin + 1);
        if (close >= 0 && close < end) {
            line.kind = IniLine::Kind::Section;
            line.name = TrimBlanks(QString::fromUtf8(bytes.mid(begin + 1, close - begin - 1)));
        }
        return line;
    }

    const qsizetype eq = bytes.indexOf('=', begin);
    if (eq < 0 || eq >= end)
        return line;
    qsizetype keyEnd = eq;
    while (keyEnd > begin && IsBlank(bytes[keyEnd - 1]))
        --keyEnd;
    // A line such as "=x" has no key and stays Other.
    if (keyEnd == begin)
        return line;
    qsizetype valueBegin = eq + 1;
    while (valueBegin < end && IsBlank(bytes[valueBegin]))
        ++valueBegin;
    line.kind = IniLine::Kind::Key;
    line.name = QString::fromUtf8(bytes.mid(begin, keyEnd - begin));
    line.valueBegin = valueBegin;
    line.valueEnd = end;
    return line;
}

// The pieces joined in order give data again, byte for byte, which the write relies on. Empty data
// gives no lines, and the last line may lack its line end.
std::vector<IniLine> ParseLines(const QByteArray& data)
{
    std::vector<IniLine> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype next = data.indexOf('\n', pos);
        next = next < 0 ? data.size() : next + 1;
        lines.push_back(ParseLine(data.mid(pos, next - pos), pos == 0));
        pos = next;
    }
    return lines;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first section of that name wins, as on Windows.
int FindSection(const std::vector<IniLine>& lines, const QString& section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == IniLine::Kind::Section && SameName(lines[i].name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int FindKey(const std::vector<IniLine>& lines, int section, const QString& key)
{
    // Stops at the next section header, so equal keys elsewhere are not seen; of duplicates within
    // the section the first wins.
    for (size_t i = section + 1; i < lines.size(); ++i) {
        if (lines[i].kind == IniLine::Kind::Section)
            break;
        if (lines[i].kind == IniLine::Kind::Key && SameName(lines[i].name, key))
            return static_cast<int>(i);
    }
    return -1;
}

// New lines follow the file's own line end.
QByteArray LineEnd(const std::vector<IniLine>& lines)
{
    // The first line that has an end decides, even in a file with mixed ends.
    for (const IniLine& line : lines) {
        if (line.bytes.endsWith("\r\n"))
            return "\r\n";
        if (line.bytes.endsWith('\n'))
            return "\n";
    }
    return "\n";
}

QString RawValue(const IniLine& line)
{
    QString value = QString::fromUtf8(line.bytes.mid(line.valueBegin, line.valueEnd - line.valueBegin));
    // Removes one matching outer pair only; a lone quote character is kept as the value.
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// Quotes what reading would otherwise trim or unquote.
QByteArray EncodeValue(const QString& value)
{
    // The value "a" with its quotes is written as ""a"", and RawValue strips the outer pair to
    // give it back intact. An empty value needs no quotes.
    const bool quote = !value.isEmpty()
        && (IsBlank(value.front()) || IsBlank(value.back())
            || (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
    const QByteArray utf8 = value.toUtf8();
    return quote ? '"' + utf8 + '"' : utf8;
}

// Returns false alike for a missing file, section or key, and leaves value untouched then. A key
// with nothing after the equals sign is found and gives an empty value.
bool ReadValue(const QString& section, const QString& key, const QString& path, QString& value)
{
    const QString sec = TrimBlanks(section);
    const QString name = TrimBlanks(key);
    if (sec.isEmpty() || name.isEmpty() || path.isEmpty())
        return false;

    std::lock_guard<std::mutex> lock(IniMutex());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::vector<IniLine> lines = ParseLines(file.readAll());
    const int s = FindSection(lines, sec);
    if (s < 0)
        return false;
    const int k = FindKey(lines, s, name);
    if (k < 0)
        return false;
    value = RawValue(lines[k]);
    return true;
}

// Cut to bufLen - 1 UTF-16 units, never through a surrogate pair.
QString CutToBuffer(QString text, int bufLen)
{
    if (bufLen <= 1)
        return QString();
    // One unit is reserved for a terminator: bufLen 4 keeps 3 units of "abcd". If the third unit
    // is the first half of a surrogate pair, only 2 are kept.
    qsizetype keep = bufLen - 1;
    if (text.size() > keep) {
        if (text[keep - 1].isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    return text;
}

bool ValidSection(const QString& section)
{
    // A closing bracket would end the name early when the header is read back, and a line break
    // would split it.
    return !section.isEmpty() && !section.contains(u']') && !HasLineBreak(section);
}

bool ValidKey(const QString& key)
{
    // Each of these would make the written line parse as another key, a section or a comment. The
    // name arrives trimmed, so front() is its first real character.
    return !key.isEmpty() && !key.contains(u'=') && !HasLineBreak(key) && key.front() != u'['
        && key.front() != u';';
}

} // namespace

QString GetPrivateProfileText(const QString& section, const QString& key, const QString& def,
                              int bufLen, const QString& path)
{
    QString value;
    if (!ReadValue(section, key, path, value)) {
        // Only the default is trimmed here, and only at its end; a value that is present but empty
        // is returned as empty, not replaced by the default.
        value = def;
        qsizetype end = value.size();
        while (end > 0 && IsBlank(value[end - 1]))
            --end;
        value.truncate(end);
    }
    return CutToBuffer(value, bufLen);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& path)
{
    QString value;
    // Unlike the text call, an empty value gives the default here. A value that has text but no
    // leading number, such as "abc", gives 0, and "12abc" gives 12.
    if (!ReadValue(section, key, path, value) || value.isEmpty())
        return def;
    qsizetype i = 0;
    // Blanks can still lead the value if they stood inside quotes, which RawValue removes without
    // trimming.
    while (i < value.size() && IsBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) {
        negative = value[i] == u'-';
        ++i;
    }
    long long number = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        number = number * 10 + (value[i].unicode() - u'0');
        // Leaving the loop here keeps a long row of digits from overflowing number. The bound is
        // INT_MAX + 1 so that "-2147483648" is still read in full; anything beyond is clamped
        // below.
        if (number > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

bool WritePrivateProfileText(const QString& section, const QString& key, const QString& value,
                             const QString& path, IniFileAccess access)
{
    const QString sec = TrimBlanks(section);
    const QString name = TrimBlanks(key);
    // Checked before the file is touched. A value with a line break is refused because it would
    // continue on a line of its own.
    if (!ValidSection(sec) || !ValidKey(name) || HasLineBreak(value) || path.isEmpty())
        return false;

    std::lock_guard<std::mutex> lock(IniMutex());
    QByteArray data;
    QFile file(path);
    const bool existed = file.exists();
    if (existed) {
        // An existing file that cannot be read must fail the call; going on with empty data would
        // replace its contents with the one new key.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        file.close();
    }

    std::vector<IniLine> lines = ParseLines(data);
    const QByteArray eol = LineEnd(lines);
    const QByteArray encoded = EncodeValue(value);
    QByteArray out;
    const int s = FindSection(lines, sec);
    if (s < 0) {
        out = data;
        // Without this the header would join an unfinished last line: "x=1" plus section b becomes
        // "x=1", then "[b]" on the next line.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += eol;
        out += '[' + sec.toUtf8() + ']' + eol + name.toUtf8() + '=' + encoded + eol;
    } else {
        const int k = FindKey(lines, s, name);
        if (k >= 0) {
            IniLine& line = lines[k];
            // Only the value bytes change, old quotes included, so "x = 1" becomes "x = 25" with
            // its spacing and line end kept.
            line.bytes.replace(line.valueBegin, line.valueEnd - line.valueBegin, encoded);
        } else {
            // After the section's last key, so blank lines and comments that
            // lead into the next section stay where they are.
            int after = s;
            for (size_t i = s + 1; i < lines.size() && lines[i].kind != IniLine::Kind::Section; ++i) {
                if (lines[i].kind == IniLine::Kind::Key)
                    after = static_cast<int>(i);
            }
            // The line may be the last of the file and lack its end, which would glue the new key
            // onto it.
            if (!lines[after].bytes.endsWith('\n'))
                lines[after].bytes += eol;
            IniLine added;
            added.bytes = name.toUtf8() + '=' + encoded + eol;
            lines.insert(lines.begin() + after + 1, added);
        }
        for (const IniLine& line : lines)
            out += line.bytes;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // With Kept access, a write that changes nothing leaves the file alone.
    if (existed && out == data && (access == IniFileAccess::Kept || file.permissions() == ownerOnly))
        return true;

    // Temporary file and rename in the same folder: never half a file. A private file is
    // private before its first byte is written.
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    if (access == IniFileAccess::Private && !save.setPermissions(ownerOnly)) {
        save.cancelWriting();
        return false;
    }
    if (save.write(out) != out.size()) {
        // Drops the temporary file; the file at path keeps its old contents.
        save.cancelWriting();
        return false;
    }
    return save.commit();
}
