/*
 * Reads SQLite and MySQL results by column index or name through one row interface. A result
 * builds a ColumnMap once, and its rows use it to turn names into indexes. A lumSqliteResult
 * copies its cells into a table that its rows share, so those rows outlive it; lumSqliteRows and
 * lumMySqlRow read the engine's own memory, so their cells must be read before that memory is
 * reused or freed. Names asked in the same order on every row are remembered, per thread for MySQL
 * and per object for lumSqliteRows.
 */
#include "data/dbbase.h"
#include "data/records/recordstore.h"
#include "data/statementlog.h"

#include "data/text/textutil.h"

#include <mysql.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

int CDBBase::SetParams(const DBConnParams& p)
{
    params = p;
    return 0;
}

// ---- column map ----

namespace {

// The names this thread's reader asked the rows of one result for, in the order asked, each
// with its column: the next row's reader asks the same names in the same order.
struct AskedNames {
    unsigned long long map = 0; // the serial of the result's column map
    std::vector<std::pair<std::string, int>> asked;
};
// One list per thread, so no lock is needed. It holds one result at a time: a thread that starts a
// row of another result replaces it.
thread_local AskedNames t_asked;
std::atomic<unsigned long long> g_columnMaps{0};
constexpr size_t kMostAsked = 512;

} // namespace

ColumnMap::ColumnMap() : serial(++g_columnMaps) {}

// When columns are added from left to right, a repeated name overwrites the earlier index while
// count still grows: id, name, id gives id at 2 and a size of 3.
void ColumnMap::Add(std::string name, int index)
{
    count = std::max(count, index + 1);
    map[std::move(name)] = index;
}

// Row 1 asking id, then name, looks both up and notes them as entries 0 and 1; row 2 starts again
// at cursor 0 and takes both indexes from the list after one comparison each. An absent column is
// noted too, with -1.
int ColumnMap::Find(QAnyStringView name, int& cursor) const
{
    std::string_view key;
    const bool bytes = name.visit([&](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            key = std::string_view(reinterpret_cast<const char*>(view.data()), static_cast<size_t>(view.size()));
            return true;
        } else {
            return false; // the readers' names are UTF-8 literals
        }
    });
    if (!bytes)
        return Find(name);
    AskedNames& a = t_asked;
    const size_t at = static_cast<size_t>(cursor);
    if (a.map == serial && cursor >= 0 && at < a.asked.size() && a.asked[at].first == key) {
        ++cursor;
        return a.asked[at].second;
    }
    const int found = Find(name);
    // Only a name asked at the start of a row may take over the list. A row under way whose list
    // was replaced by another result falls to the last branch, so entries of two results never
    // mix.
    if (cursor == 0 && a.map != serial) { // the first name asked of this result on this thread
        a.map = serial;
        a.asked.clear();
    }
    // A name just past the end extends the list, so a later row may read more columns than the
    // first. Anywhere else the order has changed, and this row's cursor stays at -1.
    if (a.map == serial && cursor >= 0 && at == a.asked.size() && at < kMostAsked) {
        a.asked.emplace_back(key, found);
        ++cursor;
    } else {
        cursor = -1; // this row is asked in another order: by name for the rest of it
    }
    return found;
}

int ColumnMap::Find(QAnyStringView name) const
{
    auto lookup = [this](std::string_view key) {
        auto it = map.find(key);
        return it == map.end() ? -1 : it->second;
    };
    // Column names in the code are literals: compare their bytes without converting.
    return name.visit([&](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            return lookup(std::string_view(reinterpret_cast<const char*>(view.data()), static_cast<size_t>(view.size())));
        } else if constexpr (std::is_same_v<View, QLatin1String>) {
            // ASCII bytes are the same in UTF-8 and can be compared as they stand; a Latin-1 byte
            // from 0x80 up takes two bytes there, so such a name is converted first.
            bool ascii = true;
            for (char c : view)
                ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            if (ascii)
                return lookup(std::string_view(view.data(), static_cast<size_t>(view.size())));
            return lookup(QString(view).toStdString());
        } else {
            return lookup(view.toString().toStdString());
        }
    });
}

namespace {
float AtofSingle(const char* text)
{
    return static_cast<float>(LeadingDouble(text));
}
} // namespace

// ---- SQLite rows ----

lumSqliteRow::lumSqliteRow(std::shared_ptr<const SqliteCells> cells, std::shared_ptr<const ColumnMap> columns,
                           int row)
    : cells(std::move(cells)), columns(std::move(columns)), row(row)
{
}

namespace {
int CellInt(const std::string* cell)
{
    return cell ? StrictAtoi(*cell) : StrictAtoi(static_cast<const char*>(nullptr));
}
// SQL NULL gives a null QString and an empty text an empty, non-null one, so isNull() can tell
// them apart.
QString CellWide(const std::string* cell)
{
    return cell ? QString::fromUtf8(cell->data(), static_cast<qsizetype>(cell->size())) : QString();
}
} // namespace

// -2 marks an index outside the result, unlike the -1 of GetInt for an unknown name. The check
// comes first because SqliteCells::At tests no bounds.
int lumSqliteRow::GetIntAt(int column) const
{
    if (column < 0 || column >= columns->Size())
        return -2;
    return CellInt(Cell(column));
}

int lumSqliteRow::GetInt(QAnyStringView name) const
{
    const int c = columns->Find(name);
    if (c < 0)
        return -1;
    return CellInt(Cell(c));
}

QString lumSqliteRow::GetStringAt(int column) const
{
    if (column < 0 || column >= columns->Size())
        return QString();
    return CellWide(Cell(column));
}

QString lumSqliteRow::GetString(QAnyStringView name) const
{
    const int c = columns->Find(name);
    if (c < 0)
        return QString();
    return CellWide(Cell(c));
}

float lumSqliteRow::GetFloat(QAnyStringView name) const
{
    const int c = columns->Find(name);
    if (c < 0)
        return 99999.0f;
    const std::string* cell = Cell(c);
    if (!cell || cell->empty())
        return 0.0f;
    return AtofSingle(cell->c_str());
}

// ---- SQLite rows stepped from a prepared statement ----

// The converted texts of one column by their bytes: a value that repeats (operators, dates,
// type names) is converted once and shared by every record that holds it. A column whose
// values hardly repeat (names, numbers) stops being pooled once the pool is full; the first
// rows alone do not tell, since a few thousand dates often come in order before they repeat.
template <class Text>
class lumSqliteRows::TextPool {
public:
    template <class Convert>
    Text Get(const char* bytes, int size, Convert convert)
    {
        if (off)
            return convert();
        ++lookups;
        const std::string_view key(bytes, static_cast<size_t>(size));
        if (auto it = texts.find(key); it != texts.end()) {
            ++hits;
            return it->second;
        }
        Text text = convert();
        // A full pool takes no more texts but still serves those it has. Each miss from then on
        // drops it if under a quarter of the look-ups hit: 1000 hits in 5097 look-ups (4000 <
        // 5097) end it, 2000 in 6097 (8000) keep it.
        if (texts.size() < kMaxTexts) {
            texts.emplace(std::string(key), text);
        } else if (hits * 4 < lookups) {
            off = true;
            texts.clear();
        }
        return text;
    }

private:
    static constexpr size_t kMaxTexts = 4096;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Text, Hash, std::equal_to<>> texts;
    size_t lookups = 0;
    size_t hits = 0;
    bool off = false;
};

lumSqliteRows::lumSqliteRows(sqlite3* db) : db(db) {}

lumSqliteRows::~lumSqliteRows()
{
    sqlite3_finalize(stmt);
}

int lumSqliteRows::Prepare(const std::string& sql)
{
    sqlite3_finalize(stmt);
    stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        error = Utf8ToWide(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        stmt = nullptr;
        return rc;
    }
    if (!stmt) { // only blanks or a comment: a query without rows
        nCol = 0;
        return SQLITE_OK;
    }
    nCol = sqlite3_column_count(stmt);
    columns = ColumnMap();
    for (int i = 0; i < nCol; ++i)
    {
        const char* name = sqlite3_column_name(stmt, i);
        columns.Add(name ? name : "", i);
    }
    // Pools are found by column index, and the noted names carry such indexes too, so both must go
    // when the statement and its columns change.
    pools.clear();
    for (int i = 0; i < nCol; ++i)
        pools.push_back(std::make_unique<TextPool<QString>>());
    compactPools.clear();
    asked.clear();
    nextAsk = 0;
    firstRow = true;
    return SQLITE_OK;
}

int lumSqliteRows::Step()
{
    if (!stmt)
        return SQLITE_DONE;
    // The first Step comes before any read, so asked is still empty and the coming row's names get
    // noted; the Step after that row ends the noting. nextAsk returns to 0 because each row is
    // read from the first name again.
    if (!asked.empty())
        firstRow = false;
    nextAsk = 0;
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        error = Utf8ToWide(sqlite3_errmsg(db));
    return rc;
}

// A name out of order is looked up and leaves nextAsk where it is: after id, name, date on the
// first row, a row asking id, date, name finds date by look-up and name again by comparison.
int lumSqliteRows::Column(QAnyStringView name) const
{
    // Readers name their columns by literals, in the same order on every row: the name
    // expected next is compared byte for byte, and only a different one is looked up.
    const bool bytes = name.size_bytes() == name.size(); // UTF-8 or Latin-1: one byte a character
    if (bytes && !firstRow && nextAsk < asked.size()) {
        const Asked& a = asked[nextAsk];
        if (static_cast<qsizetype>(a.name.size()) == name.size() &&
            std::memcmp(a.name.data(), name.data(), a.name.size()) == 0) {
            ++nextAsk;
            return a.column;
        }
    }
    const int c = columns.Find(name);
    if (bytes && firstRow)
        asked.push_back({std::string(static_cast<const char*>(name.data()), static_cast<size_t>(name.size())), c});
    return c;
}

// SQLite turns the cell into UTF-8 text here. The pointer lasts only until the next step or the
// end of the statement at the latest, so callers must finish with it before then.
const char* lumSqliteRows::Cell(int column) const
{
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
}

QString lumSqliteRows::Text(int column) const
{
    const char* cell = Cell(column);
    if (!cell)
        return QString();
    const int size = sqlite3_column_bytes(stmt, column);
    if (size == 0)
        return QString::fromUtf8(cell, 0);
    return pools[static_cast<size_t>(column)]->Get(cell, size, [&] {
        return arena ? arena->Keep(cell, size) : QString::fromUtf8(cell, size);
    });
}

CompactText lumSqliteRows::GetCompactString(QAnyStringView name) const
{
    const int c = Column(name);
    if (c < 0 || !arena)
        return CompactText(c < 0 ? QString() : Text(c));
    const char* cell = Cell(c);
    if (!cell)
        return CompactText();
    const int size = sqlite3_column_bytes(stmt, c);
    if (size == 0)
        return CompactText(QString::fromUtf8(cell, 0));
    if (compactPools.empty())
        for (int i = 0; i < nCol; ++i)
            compactPools.push_back(std::make_unique<TextPool<CompactText>>());
    return compactPools[static_cast<size_t>(c)]->Get(cell, size, [&] { return arena->KeepCompact(cell, size); });
}

int lumSqliteRows::GetIntAt(int column) const
{
    if (column < 0 || column >= nCol)
        return -2;
    // The type is asked before Cell, because fetching the text may convert the value. Whatever is
    // not a stored integer, NULL included, goes through its text.
    if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER)
        return static_cast<int>(sqlite3_column_int64(stmt, column));
    return StrictAtoi(Cell(column));
}

int lumSqliteRows::GetInt(QAnyStringView name) const
{
    const int c = Column(name);
    return c < 0 ? -1 : GetIntAt(c);
}

QString lumSqliteRows::GetStringAt(int column) const
{
    if (column < 0 || column >= nCol)
        return QString();
    return Text(column);
}

QString lumSqliteRows::GetString(QAnyStringView name) const
{
    const int c = Column(name);
    return c < 0 ? QString() : Text(c);
}

float lumSqliteRows::GetFloat(QAnyStringView name) const
{
    const int c = Column(name);
    if (c < 0)
        return 99999.0f;
    // A stored number is read as it is; only a text goes through the text rule.
    const int type = sqlite3_column_type(stmt, c);
    if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
        return static_cast<float>(sqlite3_column_double(stmt, c));
    const char* cell = Cell(c);
    if (!cell || !*cell)
        return 0.0f;
    return AtofSingle(cell);
}

// ---- MySQL rows ----

lumMySqlRow::lumMySqlRow(char** cells, const unsigned long* lens, int nFields, std::shared_ptr<const ColumnMap> columns)
    : cells(cells), columns(std::move(columns))
{
    // The client library keeps the lengths for the current row only, so they are copied. The cells
    // are only pointed to and stay the library's.
    if (cells && lens)
        lengths.assign(lens, lens + nFields);
}

const char* lumMySqlRow::CellAt(int column, unsigned long* length) const
{
    if (!cells || column < 0 || column >= static_cast<int>(lengths.size())) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = lengths[column];
    return cells[column];
}

int lumMySqlRow::GetIntAt(int column) const
{
    if (!cells)
        return -1;
    if (column < 0 || column >= columns->Size())
        return -2;
    return StrictAtoi(cells[column]);
}

// GetInt, GetString and GetFloat move the same cursor, so it is the mix of all three calls that
// must repeat from row to row for the quick path.
int lumMySqlRow::GetInt(QAnyStringView name) const
{
    return cells ? IntOf(Find(name)) : 0;
}

int lumMySqlRow::IntOf(int c) const
{
    return !cells || c < 0 ? 0 : StrictAtoi(cells[c]);
}

QString lumMySqlRow::GetStringAt(int column) const
{
    if (!cells || column < 0 || column >= columns->Size())
        return QString();
    unsigned long len = 0;
    const char* cell = CellAt(column, &len);
    return cell ? QString::fromUtf8(cell, static_cast<qsizetype>(len)) : QString();
}

QString lumMySqlRow::GetString(QAnyStringView name) const
{
    return cells ? StringOf(Find(name)) : QString();
}

QString lumMySqlRow::StringOf(int c) const
{
    if (!cells || c < 0)
        return QString();
    unsigned long len = 0;
    const char* cell = CellAt(c, &len);
    return cell ? QString::fromUtf8(cell, static_cast<qsizetype>(len)) : QString();
}

float lumMySqlRow::GetFloat(QAnyStringView name) const
{
    return cells ? FloatOf(Find(name)) : 0.0f;
}

float lumMySqlRow::FloatOf(int c) const
{
    if (!cells || c < 0 || !cells[c] || !*cells[c])
        return 0.0f;
    return AtofSingle(cells[c]);
}

// ---- SQLite result ----

lumSqliteResult::lumSqliteResult(sqlite3* db) : db(db) {}

lumSqliteResult::~lumSqliteResult() = default;

// Runs the statements in turn and puts their rows one after another into one table: two selects of
// 2 columns with 3 rows and 1 row give nRow 4, under the column names of the first. The table is
// handed over only at the end, so after an error there are no rows.
int lumSqliteResult::Exec(const std::string& sql, const std::vector<std::string>& texts)
{
    cells.reset();
    columns.reset();
    nRow = nCol = 0;
    auto table = std::make_shared<SqliteCells>();
    auto put = [&](const char* data, int size) {
        table->text.emplace_back(data ? data : "", data ? static_cast<size_t>(size) : 0);
        table->isNull.push_back(data == nullptr);
    };
    const char* at = sql.c_str();
    const char* end = at + sql.size();
    bool first = true;
    while (at < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, at, static_cast<int>(end - at), &raw, &tail);
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
        if (rc != SQLITE_OK) {
            error = Utf8ToWide(sqlite3_errmsg(db));
            return rc;
        }
        at = tail;
        if (!stmt) // blanks or a comment
            continue;
        // Marks are numbered from 1. SQLITE_STATIC makes no copy, which holds because texts
        // outlives the statement.
        if (first)
            for (size_t i = 0; i < texts.size(); ++i)
                sqlite3_bind_text(stmt.get(), static_cast<int>(i) + 1, texts[i].data(),
                                  static_cast<int>(texts[i].size()), SQLITE_STATIC);
        first = false;
        const int cols = sqlite3_column_count(stmt.get());
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            // Row 0, the names, is written when the first row arrives, so a query without rows
            // ends with nCol 0 and an empty column map.
            if (table->nCol == 0) {
                table->nCol = cols;
                for (int c = 0; c < cols; ++c)
                    put(sqlite3_column_name(stmt.get(), c), static_cast<int>(std::strlen(sqlite3_column_name(stmt.get(), c))));
            } else if (cols != table->nCol) {
                error = QStringLiteral("the statements give rows of different widths");
                return SQLITE_ERROR;
            }
            for (int c = 0; c < cols; ++c) {
                // Text first, then its length: the order the engine asks for.
                const char* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
                put(data, sqlite3_column_bytes(stmt.get(), c));
            }
            ++table->nRow;
        }
        if (rc != SQLITE_DONE) {
            error = Utf8ToWide(sqlite3_errmsg(db));
            return rc;
        }
    }
    nRow = table->nRow;
    nCol = table->nCol;
    auto map = std::make_shared<ColumnMap>();
    for (int i = 0; i < nCol; ++i)
        map->Add(table->text[i], i);
    columns = std::move(map);
    // Cells lie row after row: with 3 columns, column 1 of row 2 is text[2 * 3 + 1], entry 7.
    cells = std::move(table);
    return 0;
}

std::unique_ptr<lumSqliteRow> lumSqliteResult::GetRow(int r) const
{
    if (!cells || r < 1 || r > nRow)
        return nullptr;
    // The row shares cells and names, so it stays readable after the result runs another query or
    // is destroyed.
    return std::make_unique<lumSqliteRow>(cells, columns, r);
}

// ---- MySQL result ----

lumMySqlResult::lumMySqlResult(MYSQL* conn) : conn(conn) {}

lumMySqlResult::~lumMySqlResult()
{
    Release();
}

void lumMySqlResult::Release()
{
    if (res) {
        mysql_free_result(res);
        res = nullptr;
    }
    nRows = nFields = 0;
    columns.reset();
}

int lumMySqlResult::Open(MYSQL* connection, const std::string& sql)
{
    conn = connection;
    return Exec(sql, true);
}

// Returns 0 with a result set, the MySQL error number on failure, and 1 without a connection or
// for a statement that yields no result set; in that last case error stays empty.
int lumMySqlResult::Exec(const std::string& sql, bool store)
{
    // The old result goes first: the connection takes no new statement while a streamed result
    // still has rows waiting.
    Release();
    error.clear();
    if (!conn) {
        error = "not connected";
        return 1;
    }
    NoteSentStatement(sql);
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0) {
        error = mysql_error(conn);
        return static_cast<int>(mysql_errno(conn));
    }
    res = store ? mysql_store_result(conn) : mysql_use_result(conn);
    if (!res) {
        // A statement without a result set, or a failed transfer of one.
        if (mysql_errno(conn) != 0) {
            error = mysql_error(conn);
            return static_cast<int>(mysql_errno(conn));
        }
        return 1;
    }
    nFields = static_cast<int>(mysql_num_fields(res));
    // For a streamed result the library does not know the count before the last row is fetched, so
    // nRows is of use only with store.
    nRows = static_cast<int>(mysql_num_rows(res));
    auto map = std::make_shared<ColumnMap>();
    for (int i = 0; i < nFields; ++i) {
        const MYSQL_FIELD* field = mysql_fetch_field_direct(res, static_cast<unsigned>(i));
        map->Add(std::string(field->name, field->name_length), i);
    }
    columns = std::move(map);
    return 0;
}

std::unique_ptr<lumMySqlRow> lumMySqlResult::FetchRow()
{
    if (!res)
        return nullptr;
    MYSQL_ROW row = mysql_fetch_row(res);
    if (!row)
        return nullptr;
    // mysql_fetch_lengths answers for the row fetched last, so it comes after mysql_fetch_row. A
    // streamed row must be read before the next FetchRow; the cells of a stored one last until
    // Release.
    return std::make_unique<lumMySqlRow>(row, mysql_fetch_lengths(res), nFields, columns);
}
