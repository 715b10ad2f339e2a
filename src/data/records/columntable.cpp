/*
 * Turns column names and flags into SQL fragments, and record values into what the statements
 * bind. The column set and update templates of the header put these pieces together. Binding goes
 * by position, so marks and values must follow one column order; the templates walk the same
 * column vector for both. Server values become texts, while cache values keep a kind.
 */
#include "data/records/columntable.h"

#include "data/text/textutil.h"

#include <atomic>

unsigned long long NextColumnSetSerial()
{
    static std::atomic<unsigned long long> sets{0};
    // The first serial is 1, so the zeroed slots in ColumnSet::CellsIn match no set.
    return ++sets;
}

std::string JoinColumnNames(const std::vector<const char*>& names, const char* prefix, const char* suffix,
                            const char* separator)
{
    std::string out;
    for (const char* name : names) {
        if (!out.empty())
            out += separator;
        out += prefix;
        out += name;
        out += suffix;
    }
    return out;
}

std::string ColumnMarks(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

std::string ServerMark(unsigned flags)
{
    return (flags & kNullWhenEmpty) ? "NULLIF(?,'')" : "?";
}

std::string ServerColumnText(const ColumnValue& value, int decimals)
{
    switch (value.kind) {
    case ColumnKind::Int:
        return std::to_string(value.number);
    case ColumnKind::Real:
        return StrFormat("%.*f", decimals, value.real);
    case ColumnKind::Money:
        return MoneyText(value.real);
    case ColumnKind::Text:
        break;
    }
    return WideToUtf8(value.text);
}

// Money becomes Real here, so the cache digits apply instead of cents: 1.23456 at 4 digits gives
// 1.2346.
ColumnValue CacheColumnValue(const ColumnValue& value, int cacheDecimals)
{
    if (value.kind != ColumnKind::Real && value.kind != ColumnKind::Money)
        return value;
    ColumnValue out = value;
    out.kind = ColumnKind::Real;
    // The digits a "%.<n>f" literal of the statement kept, read back by the C rule.
    out.real = LeadingDouble(StrFormat("%.*f", cacheDecimals, value.real).c_str());
    return out;
}

ColumnValue EmptyColumnValue(ColumnKind kind)
{
    ColumnValue v;
    v.kind = kind == ColumnKind::Money ? ColumnKind::Real : kind;
    return v;
}

std::string ReplaceRowSql(const char* table, const std::string& list, const std::string& marks, const char* flag)
{
    std::string sql = std::string("replace INTO ") + table + "(" + list;
    if (flag)
        sql += std::string(", ") + flag;
    sql += ") VALUES(" + marks;
    // The flag's 1 is a literal, so it adds no value to bind.
    if (flag)
        sql += ", 1";
    return sql + ");";
}

// For a kNullWhenEmpty column the NULL-safe <=> lets an empty bound text match a stored NULL,
// which = would not.
std::string StillHoldsCondition(const char* name, ColumnKind kind, unsigned flags, int decimals)
{
    // An empty text or a zero the page read may be a NULL on the server.
    if (flags & kNullWhenEmpty)
        return StrFormat("%s <=> NULLIF(?,'')", name);
    switch (kind) {
    case ColumnKind::Int:
        return StrFormat("IFNULL(%s,0)=?", name);
    case ColumnKind::Real:
    case ColumnKind::Money:
        // Both sides are rounded: at 2 decimals a stored 12.344 still matches a bound 12.34.
        return StrFormat("ROUND(IFNULL(%s,0),%d)=ROUND(?,%d)", name, decimals, decimals);
    case ColumnKind::Text:
        break;
    }
    return StrFormat("IFNULL(%s,'')=?", name);
}
