/*
 * Makes search initials from a text in place: table characters take their pinyin initial, the
 * others their simple upper case. PinyinInitials steps over the UTF-16 units, and UpperInto writes
 * a character back in as many units as it had, so the length never changes.
 */
#include "data/text/pinyin.h"

#include "data/text/pinyin_table.h"

#include <QChar>

namespace {

// Simple (one to one) upper-casing keeps the length; QString::toUpper would
// turn "ß" into "SS".
void UpperInto(char32_t cp, QChar* dst)
{
    const char32_t up = QChar::toUpper(cp);
    // A change in the number of units would overwrite the next character or leave half a pair.
    if (QChar::requiresSurrogates(cp) != QChar::requiresSurrogates(up))
        return;  // dst already holds the original
    if (QChar::requiresSurrogates(up)) {
        dst[0] = QChar(QChar::highSurrogate(up));
        dst[1] = QChar(QChar::lowSurrogate(up));
    } else {
        dst[0] = QChar(static_cast<char16_t>(up));
    }
}

}  // namespace

QString PinyinInitials(const QString& text)
{
    QString out = text;
    const qsizetype n = out.size();
    QChar* data = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = data[i].unicode();
        if (u >= kPinyinTableFirst && u <= kPinyinTableLast) {
            const char initial = kPinyinInitialTable[u - kPinyinTableFirst];
            data[i] = QChar(static_cast<char16_t>(initial - 'a' + 'A'));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            UpperInto(QChar::surrogateToUcs4(u, data[i + 1].unicode()), data + i);
            // The low half is written already and must not be read as a character of its own.
            ++i;
        } else {
            UpperInto(u, data + i);
        }
    }
    return out;
}

QString NameWithInitials(const QString& name)
{
    return QStringLiteral("%1(%2)").arg(name, PinyinInitials(name));
}
