/*
 * Converts a time band between its two times and the text "HH:MM--HH:MM", helps while that text is
 * typed, and checks it at the end. The mask looks at the length and mostly at the last character,
 * so it completes typing but does not prove the text valid. CheckTimeBandText does that and should
 * pass before SetTimeBandFromText cuts the text apart.
 */
#include "school/setup/timebandlogic.h"

#include <QRegularExpression>

namespace {
const QString kFormat = QStringLiteral("格式应该是 HH:MM--HH:MM");
const QString kFormatLong = QStringLiteral("格式应该是 HH:MM--HH:MM,其中H表示小时，M表示分");
const QString kHourMax = QStringLiteral("时不能大于23");

// Plain 0 to 9 only; QChar::isDigit would also accept digits of other scripts.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

TimeBandMaskStep Keep(const QString& text, const QString& message = {})
{
    return {text, -1, message};
}
} // namespace

QString TimeBandText(const QString& from, const QString& to)
{
    return from + QStringLiteral("--") + to;
}

QString TimeBandText(const TimeBandRec& band)
{
    return TimeBandText(band.tmFrom, band.tmTo);
}

// "08:00--09:30" gives "08:00" and "09:30". Nothing is checked: a text shorter than five
// characters would land whole in both fields.
void SetTimeBandFromText(TimeBandRec& band, const QString& text)
{
    band.tmFrom = text.left(5);
    band.tmTo = text.right(5);
}

bool TimeBandKeyAllowed(QChar c)
{
    return IsDigit(c) || c == u'\b' || c == u'.';
}

// Chosen by the length after the change: 1 and 2 are the first hour, 4 and 5 its minutes, 8, 9 and
// 11 the second time. Other lengths pass unchanged.
TimeBandMaskStep ApplyTimeBandMask(const QString& text)
{
    const int n = static_cast<int>(text.size());
    const QChar c = n > 0 ? text.at(n - 1) : QChar();
    switch (n) {
    case 1:
        if (!IsDigit(c))
            return Keep(text, kFormat);
        // No hour starts with 3 or more, so "9" becomes "09:" with the caret at 3, while "1" waits
        // for a second digit.
        if (c >= u'3')
            return {QStringLiteral("0%1:").arg(c), 3, {}};
        return Keep(text);
    case 2:
        if (!IsDigit(c))
            return Keep(text, kFormat);
        // "24" falls back to "2" with a message; "23" goes on to "23:".
        if (text.at(0) == u'2' && c > u'3')
            return {QStringLiteral("2"), 1, kHourMax};
        return {text + u':', n + 1, {}};
    case 4:
        if (!IsDigit(c))
            return {text.left(3), 3, kFormatLong};
        if (c >= u'6')
            return {text.left(3), 3, QStringLiteral("分不能大于59")};
        return Keep(text);
    case 5:
        if (!IsDigit(c))
            return Keep(text, kFormat);
        return {text + QStringLiteral("--"), 7, {}};
    case 6:
        // Whatever the sixth character is, it gives way to both dashes: "08:30-" becomes
        // "08:30--".
        return {text.left(5) + QStringLiteral("--"), 7, {}};
    case 8:
        if (!IsDigit(c))
            return Keep(text, kFormat);
        if (c >= u'3')
            return {text.left(7) + QStringLiteral("0%1:").arg(c), 10, {}};
        return Keep(text);
    case 9:
        if (!IsDigit(c))
            return Keep(text, kFormat);
        // Index 7 is the tens digit of the second hour, after five characters of time and two
        // dashes.
        if (text.at(7) == u'2' && c > u'3')
            return {text.left(7) + u'2', 8, kHourMax};
        return {text + u':', 10, {}};
    case 11:
        if (!IsDigit(c))
            return {text.left(10), 10, kFormatLong};
        if (c >= u'6')
            return {text.left(10), 10, QStringLiteral("分不能大于60")};
        return Keep(text);
    default:
        return Keep(text);
    }
}

TimeBandTextCheck CheckTimeBandText(const QString& text)
{
    // Only the exact form is read: a pasted text such as "-1:00--02:00" or "ab:cd--ef:gh" is
    // refused instead of being read as numbers it does not hold.
    static const QRegularExpression form(QStringLiteral("^\\d\\d:\\d\\d--\\d\\d:\\d\\d$"));
    // The size test is not redundant: $ also matches before a final line break, which would let 13
    // characters through.
    if (text.size() != 12 || !form.match(text).hasMatch())
        return {kFormat, 0, 0};
    // Offsets 0, 3, 7 and 10 skip the colons and dashes; the selections returned below cover the
    // same two-character fields.
    const int fields[4] = {text.mid(0, 2).toInt(), text.mid(3, 2).toInt(), text.mid(7, 2).toInt(),
                           text.mid(10, 2).toInt()};
    const QString hourMax = QStringLiteral("小时不能大于23");
    const QString minuteMax = QStringLiteral("分不能大于59");
    if (fields[0] >= 24)
        return {hourMax, 0, 2};
    if (fields[1] >= 60)
        return {minuteMax, 3, 5};
    if (fields[2] >= 24)
        return {hourMax, 7, 9};
    if (fields[3] >= 60)
        return {minuteMax, 10, 12};
    // Comparing text works because both times are zero-padded to five characters. Equal times are
    // refused, and so is a band across midnight such as "22:00--01:00".
    if (!(text.left(5) < text.right(5)))
        return {QStringLiteral("开始时间必须小于结束时间"), 0, 0};
    return {};
}
