#include "ui/gridfilter.h"

#include <QMetaType>

#include <algorithm>
#include <limits>

namespace {

constexpr int kAlternativesColumn = 2;
constexpr int kNumberColumn = 3;

bool IsComparisonLead(QChar c)
{
    return c == u' ' || c == u'<' || c == u'>' || c == u'=';
}

// The integer at the front of the text, as the C library reads it: blanks, a sign,
// digits; 0 when there is none. Clamped to the 32-bit range.
qint64 LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        number = number * 10 + (text[i].unicode() - u'0');
        if (number > qint64(std::numeric_limits<int>::max()) + 1)
            break;
    }
    if (negative)
        number = -number;
    return std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace

bool IsHiddenByAlternatives(const QString& itemText, const QString& filter)
{
    const QString text = itemText.toLower();
    const QString lower = filter.toLower();
    const QString orWord = QStringLiteral("or");
    qsizetype pos = 0;
    bool foundOr = false;
    while (pos < lower.size()) {
        const qsizetype at = lower.indexOf(orWord, pos);
        if (at < 0)
            break;
        foundOr = true;
        const QString piece = lower.mid(pos, at - pos).trimmed();
        if (!piece.isEmpty() && text.contains(piece))
            return false;
        pos = at + orWord.size();
    }
    const QString rest = pos < lower.size() ? lower.mid(pos).trimmed() : QString();
    if (!rest.isEmpty() || !foundOr)
        return !text.contains(rest);
    return true;
}

qint64 GridCellInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
        return value.toUInt();
    default:
        return 0;
    }
}

bool IsHiddenByNumber(const QVariant& value, const QString& filter)
{
    qsizetype lead = 0;
    while (lead < filter.size() && IsComparisonLead(filter[lead]))
        ++lead;
    if (lead == filter.size())
        return false;
    const qint64 number = LeadingInteger(filter.mid(lead));
    const qint64 cell = GridCellInteger(value);
    // "<=" and ">=" keep the equal rows as well.
    const bool orEqual = filter.contains(u'=');
    if (filter.contains(u'<'))
        return orEqual ? cell > number : cell >= number;
    if (filter.contains(u'>'))
        return orEqual ? cell < number : cell <= number;
    return cell != number;
}

bool IsHiddenByText(const QString& itemText, const QString& filter)
{
    return !itemText.contains(filter, Qt::CaseInsensitive);
}

bool IsItemFilteredByFilterBar(int column, const QVariant& value, const QString& itemText, const QString& filter)
{
    if (filter.isEmpty())
        return false;
    switch (column) {
    case kAlternativesColumn:
        return IsHiddenByAlternatives(itemText, filter);
    case kNumberColumn:
        return IsHiddenByNumber(value, filter);
    default:
        return IsHiddenByText(itemText, filter);
    }
}
