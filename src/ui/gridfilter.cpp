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
qint64 LeadingInteger(QStringView text)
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

// The alternatives of a filter, lower-cased and trimmed. The pieces before each "or" count
// when not empty; the rest behind the last one counts when not empty, or always when there
// is no "or" at all (then an empty rest matches every text).
std::vector<QString> SplitAlternatives(const QString& filter)
{
    const QString lower = filter.toLower();
    const QString orWord = QStringLiteral("or");
    std::vector<QString> pieces;
    qsizetype pos = 0;
    bool foundOr = false;
    while (pos < lower.size()) {
        const qsizetype at = lower.indexOf(orWord, pos);
        if (at < 0)
            break;
        foundOr = true;
        QString piece = lower.mid(pos, at - pos).trimmed();
        if (!piece.isEmpty())
            pieces.push_back(std::move(piece));
        pos = at + orWord.size();
    }
    QString rest = pos < lower.size() ? lower.mid(pos).trimmed() : QString();
    if (!rest.isEmpty() || !foundOr)
        pieces.push_back(std::move(rest));
    return pieces;
}

// A cell's character as a search without case compares it with an ASCII needle character.
char16_t FoldForAscii(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u;
    // A few others fold to ASCII letters (the kelvin sign, the long s).
    const char32_t folded = QChar::toCaseFolded(char32_t(u));
    return folded < 0x80 ? char16_t(folded) : u;
}

} // namespace

GridColumnFilter::Needle::Needle(const QString& text) : m_text(text)
{
    // Comparing without case folds every character of every cell through Unicode's tables:
    // many times slower than these.
    if (std::all_of(text.begin(), text.end(), HasNoLetterCase)) {
        m_way = Way::Exact;
    } else if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        m_way = Way::Ascii;
        m_text = text.toLower();
    }
}

bool GridColumnFilter::Needle::In(const QString& cell) const
{
    switch (m_way) {
    case Way::Exact:
        return cell.contains(m_text, Qt::CaseSensitive);
    case Way::Folded:
        return cell.contains(m_text, Qt::CaseInsensitive);
    case Way::Ascii:
        break;
    }
    const qsizetype n = m_text.size();
    if (n == 0)
        return true;
    const QChar* needle = m_text.constData();
    const QChar* text = cell.constData();
    const char16_t first = needle[0].unicode();
    for (qsizetype i = 0, last = cell.size() - n; i <= last; ++i) {
        if (FoldForAscii(text[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < n && FoldForAscii(text[i + j]) == needle[j].unicode())
            ++j;
        if (j == n)
            return true;
    }
    return false;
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

GridColumnFilter::GridColumnFilter(int column, const QString& filter) : m_text(filter)
{
    if (filter.isEmpty())
        return;
    switch (column) {
    case kAlternativesColumn:
        m_kind = Kind::Alternatives;
        for (const QString& piece : SplitAlternatives(filter))
            m_alternatives.emplace_back(piece);
        break;
    case kNumberColumn: {
        m_kind = Kind::Number;
        qsizetype lead = 0;
        while (lead < filter.size() && IsComparisonLead(filter[lead]))
            ++lead;
        if (lead == filter.size()) {
            m_showAll = true;
            break;
        }
        m_number = LeadingInteger(QStringView(filter).mid(lead));
        // "<=" and ">=" keep the equal rows as well.
        const bool orEqual = filter.contains(u'=');
        if (filter.contains(u'<'))
            m_compare = orEqual ? Compare::LessOrEqual : Compare::Less;
        else if (filter.contains(u'>'))
            m_compare = orEqual ? Compare::GreaterOrEqual : Compare::Greater;
        break;
    }
    default:
        m_kind = Kind::Contains;
        m_needle = Needle(filter);
        break;
    }
}

bool GridColumnFilter::Hides(const QVariant& value, const QString& itemText) const
{
    switch (m_kind) {
    case Kind::None:
        return false;
    case Kind::Contains:
        return !m_needle.In(itemText);
    case Kind::Alternatives:
        // Compared without case in place: a lower-cased copy of every cell cost more than the test.
        return std::none_of(m_alternatives.begin(), m_alternatives.end(),
                            [&](const Needle& piece) { return piece.In(itemText); });
    case Kind::Number: {
        if (m_showAll)
            return false;
        const qint64 cell = GridCellInteger(value);
        switch (m_compare) {
        case Compare::Less:
            return cell >= m_number;
        case Compare::LessOrEqual:
            return cell > m_number;
        case Compare::Greater:
            return cell <= m_number;
        case Compare::GreaterOrEqual:
            return cell < m_number;
        case Compare::Equal:
            return cell != m_number;
        }
        return false;
    }
    }
    return false;
}

bool IsItemFilteredByFilterBar(int column, const QVariant& value, const QString& itemText, const QString& filter)
{
    return GridColumnFilter(column, filter).Hides(value, itemText);
}
