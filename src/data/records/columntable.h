#pragma once
// A record's columns declared once: each column's name, kind, the rows that carry it and how
// the record holds it (a field, or a getter and a setter). The column lists, the row readers
// and the values bound to statements of the server and of the cache file all come from it.

#include "data/records/compacttext.h"
#include "data/dbbase.h"

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

enum class ColumnKind { Int, Real, Money, Text };

// Where a column lies and what the writers do with it; a selection names the flags its columns
// must all have and those they must not have.
enum ColumnFlag : unsigned {
    kOnServer = 1,  // a column of the server's table
    kInCache = 2,   // a column of the cache file's table
    kEverywhere = kOnServer | kInCache,
    kKeyColumn = 4,   // names the row (its key, its company): in no SET list
    kOwnerColumn = 8, // the company, which some readers leave out
    kCacheOwn = 16,   // the cache keeps a value of its own: the sync writes the empty value
    kSecret = 32,     // in no select list and never copied into the cache (a password)
    kJoined = 64,     // a name the queries join in: read from rows, never written
    kNullWhenEmpty = 128, // a server date column: an empty text is stored as NULL
    // From this bit up: subsets a table names for its own statements.
    kFirstOwnFlag = 1u << 8,
};

// One value as a record holds it; reals as double, money included.
struct ColumnValue {
    ColumnKind kind = ColumnKind::Int;
    long long number = 0;
    double real = 0;
    QString text;
};

template <class Rec>
struct ColumnDef {
    const char* name;
    ColumnKind kind;
    unsigned flags;
    int decimals;      // reals: the digits a server statement sends
    int cacheDecimals; // reals: the digits the cache row keeps
    void (*read)(Rec&, const dbRow&, QAnyStringView name);
    ColumnValue (*get)(const Rec&);
    const char* cacheName = nullptr; // the cache table's name for it, when not the server's
    // The same read of a remote row by the column's index in its result (-1: absent).
    void (*readCell)(Rec&, const lumMySqlRow&, int column) = nullptr;

    const char* CacheName() const { return cacheName ? cacheName : name; }
};

namespace columns_detail {

template <class T>
struct MemberOf;
template <class R, class F>
struct MemberOf<F R::*> {
    using Rec = R;
    using Field = F;
};

// The record's text types: QString, and the compact text of the records held by the ten thousand.
template <class F>
constexpr bool kIsText = std::is_same_v<F, QString> || std::is_same_v<F, CompactText>;

template <class F>
constexpr ColumnKind KindOf()
{
    if constexpr (kIsText<F>)
        return ColumnKind::Text;
    else if constexpr (std::is_floating_point_v<F>)
        return ColumnKind::Real;
    else
        return ColumnKind::Int;
}

template <class F>
F ReadNamed(const dbRow& row, QAnyStringView name)
{
    if constexpr (std::is_same_v<F, CompactText>)
        return row.GetCompactString(name);
    else if constexpr (kIsText<F>)
        return F(row.GetString(name));
    else if constexpr (std::is_floating_point_v<F>)
        return static_cast<F>(row.GetFloat(name));
    else
        return static_cast<F>(row.GetInt(name));
}

// What ReadNamed reads from a remote row, by the column's index.
template <class F>
F ReadCell(const lumMySqlRow& row, int column)
{
    if constexpr (kIsText<F>)
        return F(row.StringOf(column)); // as dbRow's GetCompactString makes a compact text
    else if constexpr (std::is_floating_point_v<F>)
        return static_cast<F>(row.FloatOf(column));
    else
        return static_cast<F>(row.IntOf(column));
}

template <class F>
ColumnValue ValueOf(const F& v, ColumnKind kind)
{
    ColumnValue out;
    out.kind = kind;
    if constexpr (kIsText<F>)
        out.text = v;
    else if constexpr (std::is_floating_point_v<F>)
        out.real = static_cast<double>(v);
    else
        out.number = static_cast<long long>(v);
    return out;
}

// Access is a type with static Get(const Rec&) and Set(Rec&, F).
template <class Rec, class F, class Access>
ColumnDef<Rec> Make(const char* name, unsigned flags, ColumnKind kind, int decimals, int cacheDecimals)
{
    ColumnDef<Rec> c{name, kind, flags, decimals, cacheDecimals, nullptr, nullptr, nullptr, nullptr};
    c.read = [](Rec& r, const dbRow& row, QAnyStringView n) { Access::Set(r, ReadNamed<F>(row, n)); };
    c.readCell = [](Rec& r, const lumMySqlRow& row, int column) { Access::Set(r, ReadCell<F>(row, column)); };
    if (kind == ColumnKind::Money)
        c.get = [](const Rec& r) { return ValueOf<F>(Access::Get(r), ColumnKind::Money); };
    else
        c.get = [](const Rec& r) { return ValueOf<F>(Access::Get(r), KindOf<F>()); };
    return c;
}

template <auto M>
struct FieldAccess {
    using Rec = typename MemberOf<decltype(M)>::Rec;
    using F = typename MemberOf<decltype(M)>::Field;
    static const F& Get(const Rec& r) { return r.*M; }
    static void Set(Rec& r, F v) { r.*M = std::move(v); }
};

template <class T>
struct GetterOf;
template <class R, class Rec_>
struct GetterOf<R (*)(const Rec_&)> {
    using Rec = Rec_;
    using Field = std::remove_cvref_t<R>;
};

} // namespace columns_detail

// A column held in a field of the record; its kind follows the field's type.
template <auto M>
auto Col(const char* name, unsigned flags = kEverywhere)
{
    using A = columns_detail::FieldAccess<M>;
    return columns_detail::Make<typename A::Rec, typename A::F, A>(name, flags, columns_detail::KindOf<typename A::F>(),
                                                                  6, 6);
}

// A real column with the digits a server statement sends and those the cache row keeps.
template <auto M>
auto RealCol(const char* name, int decimals, int cacheDecimals, unsigned flags = kEverywhere)
{
    using A = columns_detail::FieldAccess<M>;
    return columns_detail::Make<typename A::Rec, typename A::F, A>(name, flags, ColumnKind::Real, decimals,
                                                                  cacheDecimals);
}

// An amount of money: sent to the server in cents ("%.2f" rounded half away from zero).
template <auto M>
auto MoneyCol(const char* name, unsigned flags = kEverywhere, int cacheDecimals = 6)
{
    using A = columns_detail::FieldAccess<M>;
    return columns_detail::Make<typename A::Rec, typename A::F, A>(name, flags, ColumnKind::Money, 2, cacheDecimals);
}

// A column the record holds elsewhere, read and written through a getter and a setter:
// Access has static Get(const Rec&) and Set(Rec&, value).
template <class Access>
auto AccessedCol(const char* name, unsigned flags = kEverywhere)
{
    using G = columns_detail::GetterOf<decltype(&Access::Get)>;
    return columns_detail::Make<typename G::Rec, typename G::Field, Access>(
        name, flags, columns_detail::KindOf<typename G::Field>(), 6, 6);
}

// The getter and setter of a text in a record's block of rare texts (Rare() reads it,
// EditRare() makes the block): an empty text read into a record without a block makes none.
template <class Rec, auto F>
struct RareText {
    static const QString& Get(const Rec& r) { return r.Rare().*F; }
    static void Set(Rec& r, QString v)
    {
        if (v != r.Rare().*F)
            r.EditRare().*F = std::move(v);
    }
};

// The column under a name of its own in the cache file's table.
template <class Rec>
ColumnDef<Rec> CachedAs(const char* cacheName, ColumnDef<Rec> column)
{
    column.cacheName = cacheName;
    return column;
}

// Each name between prefix and suffix, joined by the separator.
std::string JoinColumnNames(const std::vector<const char*>& names, const char* prefix, const char* suffix,
                            const char* separator);
// "?, ?, ?"
std::string ColumnMarks(size_t count);
// "?", or "NULLIF(?,'')" for a column whose empty text is NULL on the server.
std::string ServerMark(unsigned flags);
// The text a server statement binds for the value.
std::string ServerColumnText(const ColumnValue& value, int decimals);
// The value as the cache row keeps it: reals rounded to their digits, as a literal of that
// many digits would be.
ColumnValue CacheColumnValue(const ColumnValue& value, int cacheDecimals);

// 0, 0.0 or "" of the kind.
ColumnValue EmptyColumnValue(ColumnKind kind);
std::string ReplaceRowSql(const char* table, const std::string& list, const std::string& marks, const char* flag);

// Names a column set's list of columns for the run (a copy has the same list and name).
unsigned long long NextColumnSetSerial();

// Some columns of a table, in the table's order: the rows and statements of one use.
template <class Rec>
class ColumnSet {
public:
    explicit ColumnSet(std::vector<const ColumnDef<Rec>*> columns)
        : columns(std::move(columns)), serial(NextColumnSetSerial())
    {
        for (const ColumnDef<Rec>* c : this->columns) {
            names.push_back(c->name);
            cacheNames.push_back(c->CacheName());
            // Measured once: a reader asks every row for every name.
            nameViews.emplace_back(c->name);
            cacheNameViews.emplace_back(c->CacheName());
        }
    }

    const std::vector<const ColumnDef<Rec>*>& Columns() const { return columns; }
    size_t Size() const { return columns.size(); }
    // "a, b, c", each name after the prefix ("t.").
    std::string List(const char* prefix = "") const { return JoinColumnNames(names, prefix, "", ", "); }
    // The same under the cache table's names.
    std::string CacheList() const { return JoinColumnNames(cacheNames, "", "", ", "); }
    // "a=?, b=?"; a column whose empty text is NULL on the server takes "=NULLIF(?,'')".
    std::string SetList() const
    {
        std::string out;
        for (const ColumnDef<Rec>* c : columns)
            out += (out.empty() ? "" : ", ") + std::string(c->name) + "=" + ServerMark(c->flags);
        return out;
    }
    // "a=? and b=?"
    std::string Where() const { return JoinColumnNames(names, "", "=?", " and "); }
    // The server's marks "?, ?", NULLIF(?,'') where an empty text is NULL.
    std::string Marks() const
    {
        std::string out;
        for (const ColumnDef<Rec>* c : columns)
            out += (out.empty() ? "" : ", ") + ServerMark(c->flags);
        return out;
    }

    // The cache file's "replace INTO table(a, b[, flag]) VALUES(?, ?[, 1]);": the row written
    // whole, with the flag column (when given) set to 1.
    std::string ReplaceInto(const char* table, const char* flag = nullptr) const
    {
        return ReplaceRowSql(table, CacheList(), ColumnMarks(columns.size()), flag);
    }

    // The columns whose values differ between the two records, as a server statement binds them.
    ColumnSet Differing(const Rec& a, const Rec& b) const
    {
        std::vector<const ColumnDef<Rec>*> picked;
        for (const ColumnDef<Rec>* c : columns)
            if (ServerColumnText(c->get(a), c->decimals) != ServerColumnText(c->get(b), c->decimals))
                picked.push_back(c);
        return ColumnSet(std::move(picked));
    }

    // Reads the columns by name; a remote row by their indexes, found once per result.
    void Read(Rec& rec, const dbRow& row) const
    {
        if (const lumMySqlRow* remote = row.AsMySqlRow()) {
            const std::vector<int>& cells = CellsIn(remote->Columns());
            for (size_t i = 0; i < columns.size(); ++i)
                columns[i]->readCell(rec, *remote, cells[i]);
            return;
        }
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i]->read(rec, row, nameViews[i]);
    }
    // Reads a cache row, by the cache table's names.
    void ReadCache(Rec& rec, const dbRow& row) const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i]->read(rec, row, cacheNameViews[i]);
    }
    // The texts a server statement binds, in the order of List.
    std::vector<std::string> ServerTexts(const Rec& rec) const
    {
        std::vector<std::string> texts;
        AppendServerTexts(rec, texts);
        return texts;
    }
    void AppendServerTexts(const Rec& rec, std::vector<std::string>& texts) const
    {
        texts.reserve(texts.size() + columns.size());
        for (const ColumnDef<Rec>* c : columns)
            texts.push_back(ServerColumnText(c->get(rec), c->decimals));
    }
    // The values a cache statement binds, in the order of List; a secret column binds its
    // kind's empty value.
    std::vector<ColumnValue> CacheValues(const Rec& rec) const
    {
        std::vector<ColumnValue> values;
        values.reserve(columns.size());
        for (const ColumnDef<Rec>* c : columns)
            values.push_back((c->flags & kSecret) ? EmptyColumnValue(c->kind)
                                                  : CacheColumnValue(c->get(rec), c->cacheDecimals));
        return values;
    }

private:
    std::vector<const ColumnDef<Rec>*> columns;
    std::vector<const char*> names;
    std::vector<const char*> cacheNames;
    std::vector<QUtf8StringView> nameViews, cacheNameViews;
    unsigned long long serial;

    // The columns' indexes in the result of the map, kept on this thread for the result last
    // read (two, for readers that alternate between two sets on one result).
    const std::vector<int>& CellsIn(const ColumnMap& map) const
    {
        struct Found {
            unsigned long long set = 0, map = 0;
            std::vector<int> cells;
        };
        thread_local Found found[2];
        for (const Found& f : found)
            if (f.set == serial && f.map == map.Serial())
                return f.cells;
        std::swap(found[0], found[1]);
        Found& f = found[0];
        f.set = serial;
        f.map = map.Serial();
        f.cells.clear();
        for (const QUtf8StringView name : nameViews)
            f.cells.push_back(map.Find(name));
        return f.cells;
    }
};

// A server "update <table> set a=?, b=?<then> where k=? and l=?<also>;" of some columns of a row
// found by its key, with the texts of a record for it.
template <class Rec>
class BoundUpdate {
public:
    BoundUpdate(const char* table, ColumnSet<Rec> values, ColumnSet<Rec> key, const char* then = "",
                const std::string& also = "")
        : values(std::move(values)), key(std::move(key))
    {
        sql = std::string("update ") + table + " set " + this->values.SetList() + then + " where " +
              this->key.Where() + also + ";";
    }
    const std::string& Sql() const { return sql; }
    std::vector<std::string> Texts(const Rec& rec) const
    {
        std::vector<std::string> texts = values.ServerTexts(rec);
        key.AppendServerTexts(rec, texts);
        return texts;
    }

private:
    ColumnSet<Rec> values;
    ColumnSet<Rec> key;
    std::string sql;
};

// A statement and the texts bound to its marks.
struct BoundStatement {
    std::string sql;
    std::vector<std::string> texts;
    bool Empty() const { return sql.empty(); }
};

// The condition that a server column still holds a value as a record held it: reals compared at
// the digits the statement sends, a date stored NULL when empty as NULL.
std::string StillHoldsCondition(const char* name, ColumnKind kind, unsigned flags, int decimals);

// The server "update <table> set a=?<then> where k=? and a=<as read>" of a page's edit: only the
// columns of `columns` whose value differs between the record as the page read it and as it
// edited it are written, and only while each still holds what the page read, so that a change
// another desk made meanwhile is neither undone nor written over. Columns named in `unconditioned`
// are written when they changed but set no condition (what only ever goes one way, a picture flag).
// Empty when nothing changed; one changed row means the edit stood, none that another desk came
// first.
template <class Rec>
BoundStatement ChangedColumnsUpdate(const char* table, const ColumnSet<Rec>& columns, const ColumnSet<Rec>& key,
                                    const Rec& read, const Rec& edited, const char* then = "",
                                    std::initializer_list<const char*> unconditioned = {})
{
    BoundStatement out;
    std::string set, where;
    std::vector<std::string> setTexts, whereTexts;
    for (const ColumnDef<Rec>* c : columns.Columns()) {
        const std::string was = ServerColumnText(c->get(read), c->decimals);
        const std::string now = ServerColumnText(c->get(edited), c->decimals);
        if (was == now)
            continue;
        set += (set.empty() ? "" : ", ") + std::string(c->name) + "=" + ServerMark(c->flags);
        setTexts.push_back(now);
        bool free = false;
        for (const char* name : unconditioned)
            free = free || std::string_view(name) == c->name;
        if (free)
            continue;
        where += " and " + StillHoldsCondition(c->name, c->kind, c->flags, c->decimals);
        whereTexts.push_back(was);
    }
    if (set.empty())
        return out;
    out.sql = std::string("update ") + table + " set " + set + then + " where " + key.Where() + where + ";";
    out.texts = std::move(setTexts);
    key.AppendServerTexts(edited, out.texts);
    out.texts.insert(out.texts.end(), whereTexts.begin(), whereTexts.end());
    return out;
}

// Every column of one record, with its server table, its cache table (null when the cache
// keeps no such rows) and the cache's copy flag, which every writer of a cache row sets to 1.
template <class Rec>
class ColumnTable {
public:
    ColumnTable(const char* serverTable, const char* cacheTable, const char* cacheFlag,
                std::initializer_list<ColumnDef<Rec>> columns)
        : serverTable(serverTable), cacheTable(cacheTable), cacheFlag(cacheFlag), columns(columns)
    {
    }

    const char* ServerTable() const { return serverTable; }
    const char* CacheTable() const { return cacheTable; }
    const char* CacheFlag() const { return cacheFlag; }
    const std::vector<ColumnDef<Rec>>& Columns() const { return columns; }

    // The columns that have every flag of `with` and none of `without`.
    ColumnSet<Rec> Select(unsigned with, unsigned without = 0) const
    {
        std::vector<const ColumnDef<Rec>*> picked;
        for (const ColumnDef<Rec>& c : columns)
            if ((c.flags & with) == with && (c.flags & without) == 0)
                picked.push_back(&c);
        return ColumnSet<Rec>(std::move(picked));
    }
    // The named columns, in the order given; a name the table lacks is left out.
    ColumnSet<Rec> Named(std::initializer_list<const char*> wanted) const
    {
        std::vector<const ColumnDef<Rec>*> picked;
        for (const char* name : wanted)
            for (const ColumnDef<Rec>& c : columns)
                if (std::string_view(c.name) == name)
                    picked.push_back(&c);
        return ColumnSet<Rec>(std::move(picked));
    }

private:
    const char* serverTable;
    const char* cacheTable;
    const char* cacheFlag;
    std::vector<ColumnDef<Rec>> columns;
};
