#pragma once
// The filter-bar test of the list grid, kept apart from the widget so it can be checked
// without a window. A test answers true when the row is to be hidden.

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <vector>

// A character without letter case: ASCII other than letters, and the kana and Han block
// (U+3000-U+9FFF). No other character folds or upper-cases to one of them, so a text of them
// compares exactly as it compares without case, and upper-cases to itself.
inline bool HasNoLetterCase(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return !((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'));
    return u >= 0x3000 && u <= 0x9FFF;
}

// The integer a cell counts as in the fourth column: its stored 32-bit signed or
// unsigned integer, any other value 0.
qint64 GridCellInteger(const QVariant& value);

// One column's filter text, read once when it changes, so that testing a row parses nothing.
//  - the third column: "or"-separated alternatives, any letter case; a row stays when its
//    text contains one of them. "or" is found anywhere, also inside a word.
//  - the fourth column: "<n", ">n", "<=n", ">=n", "=n" or "n" against the cell's integer.
//  - every other column: the text contains the filter, any letter case.
// An empty filter hides nothing.
class GridColumnFilter {
public:
    GridColumnFilter() = default;
    GridColumnFilter(int column, const QString& filter);

    const QString& Text() const { return m_text; }
    bool IsEmpty() const { return m_kind == Kind::None; }
    // Whether the test reads the cell's text (the fourth column reads its value).
    bool NeedsText() const { return m_kind == Kind::Contains || m_kind == Kind::Alternatives; }
    // itemText is the text the cell shows; ignored where NeedsText() is false.
    bool Hides(const QVariant& value, const QString& itemText) const;

private:
    enum class Kind { None, Contains, Alternatives, Number };
    enum class Compare { Less, LessOrEqual, Greater, GreaterOrEqual, Equal };

    Kind m_kind = Kind::None;
    QString m_text;
    // A text looked for in the cells, any letter case, compared the quickest way that keeps
    // that rule: exactly when it has no letter case, by ASCII folding when it is ASCII.
    class Needle {
    public:
        explicit Needle(const QString& text = {});
        bool In(const QString& cell) const;

    private:
        enum class Way { Exact, Ascii, Folded };
        QString m_text;  // Ascii: lower case
        Way m_way = Way::Folded;
    };

    Needle m_needle;                    // of a Contains filter
    std::vector<Needle> m_alternatives; // "" matches every text
    bool m_showAll = false;               // a comparison sign without a number
    Compare m_compare = Compare::Equal;
    qint64 m_number = 0;
};

// The test of one cell against its column's filter text.
bool IsItemFilteredByFilterBar(int column, const QVariant& value, const QString& itemText, const QString& filter);
