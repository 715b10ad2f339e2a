#pragma once
// The store base shared by the remote and the local store, and the row model that
// lets one record constructor read a row by column name whichever engine made it.

#include "data/records/compacttext.h"

#include <QAnyStringView>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TextArena;
typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

// Every store method that returns a code is [[nodiscard]] and the build refuses a dropped
// result. A step whose failure leaves nothing wrong (a best-effort tidy-up outside an act, a
// refresh that the next one repeats) drops its code here, where the reader sees it.
inline void FailureIsHarmless(int /*code*/) {}

struct DBConnParams {
    int kind = 0;
    QString name;
    QString host;
    int port = 0;
    int reserved = 0;
    QString database; // database name (remote) or file path (local)
    QString user;
    QString password;
};

class CDBBase {
public:
    CDBBase() = default;
    CDBBase(const CDBBase&) = delete;
    CDBBase& operator=(const CDBBase&) = delete;
    virtual ~CDBBase() = default;

    [[nodiscard]] virtual int SetParams(const DBConnParams& params);
    [[nodiscard]] virtual int Open() = 0;
    [[nodiscard]] virtual int Close() = 0;
    [[nodiscard]] virtual int Optimize() = 0;
    [[nodiscard]] virtual int Execute(const QString& sql) = 0;
    [[nodiscard]] virtual int BuildSchema() = 0;

    QString GetLastErrorText() const { return lastError; }

protected:
    DBConnParams params;
    QString lastError;
};

// Column name to 0-based index; a repeated name (joins) maps to its right-most column.
class ColumnMap {
public:
    ColumnMap();
    void Add(std::string name, int index);
    // -1 when the result has no such column.
    [[nodiscard]] int Find(QAnyStringView name) const;
    // The same for a reader that asks each row of the result for the same names in the same
    // order, as a record's reader does: cursor (0 at a row's start) follows the order in which
    // this thread asked the result's rows before, so that each name is looked up once per result.
    [[nodiscard]] int Find(QAnyStringView name, int& cursor) const;
    // The result's columns, a name given twice counted twice.
    [[nodiscard]] int Size() const { return count; }
    // Unique to this map for the whole run: names the result.
    [[nodiscard]] unsigned long long Serial() const { return serial; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> map;
    int count = 0;
    unsigned long long serial; // tells this map's names asked from another map's
};

class lumMySqlRow;

class dbRow {
public:
    virtual ~dbRow() = default;
    // A remote row, which a reader may also read by the column indexes of its result.
    virtual const lumMySqlRow* AsMySqlRow() const { return nullptr; }
    [[nodiscard]] virtual int GetIntAt(int column) const = 0;
    [[nodiscard]] virtual int GetInt(QAnyStringView column) const = 0;
    virtual QString GetStringAt(int column) const = 0;
    virtual QString GetString(QAnyStringView column) const = 0;
    virtual float GetFloat(QAnyStringView column) const = 0;
    // The text as a record's compact text keeps it.
    virtual CompactText GetCompactString(QAnyStringView column) const { return CompactText(GetString(column)); }
};

// The cells of a local result, read with their byte lengths: row 0 holds the column
// names; a NULL cell is null.
struct SqliteCells {
    int nRow = 0;
    int nCol = 0;
    std::vector<std::string> text;
    std::vector<bool> isNull;
    const std::string* At(int row, int column) const
    {
        const size_t i = static_cast<size_t>(row) * nCol + column;
        return isNull[i] ? nullptr : &text[i];
    }
};

// A row of a local result. Absent columns read as -1 (integers), 99999.0 (reals) and "".
class lumSqliteRow : public dbRow {
public:
    lumSqliteRow(std::shared_ptr<const SqliteCells> cells, std::shared_ptr<const ColumnMap> columns, int row);
    [[nodiscard]] int GetIntAt(int column) const override;
    [[nodiscard]] int GetInt(QAnyStringView column) const override;
    QString GetStringAt(int column) const override;
    QString GetString(QAnyStringView column) const override;
    float GetFloat(QAnyStringView column) const override;

private:
    const std::string* Cell(int column) const { return cells->At(row, column); }
    std::shared_ptr<const SqliteCells> cells;
    std::shared_ptr<const ColumnMap> columns;
    int row; // 1-based; row 0 holds the column names
};

// A row of a remote result. Absent columns read as 0, 0.0 and "".
class lumMySqlRow : public dbRow {
public:
    lumMySqlRow(char** cells, const unsigned long* lengths, int nFields, std::shared_ptr<const ColumnMap> columns);
    [[nodiscard]] int GetIntAt(int column) const override;
    [[nodiscard]] int GetInt(QAnyStringView column) const override;
    QString GetStringAt(int column) const override;
    QString GetString(QAnyStringView column) const override;
    float GetFloat(QAnyStringView column) const override;
    const lumMySqlRow* AsMySqlRow() const override { return this; }

    // The cell's bytes (null for SQL NULL or an absent column), for readers that need them raw.
    const char* CellAt(int column, unsigned long* length = nullptr) const;

    // The column names of the row's result; what the readers below take as column.
    const ColumnMap& Columns() const { return *columns; }
    // The cell of a column of Columns() (-1: absent) read as GetInt, GetString and GetFloat
    // read it by name.
    [[nodiscard]] int IntOf(int column) const;
    QString StringOf(int column) const;
    float FloatOf(int column) const;

private:
    int Find(QAnyStringView name) const { return columns->Find(name, cursor); }
    char** cells;
    std::vector<unsigned long> lengths;
    std::shared_ptr<const ColumnMap> columns;
    mutable int cursor = 0; // how far this row's reader follows the order asked before
};

// The rows of one local query.
class lumSqliteResult {
public:
    explicit lumSqliteResult(sqlite3* db);
    lumSqliteResult(const lumSqliteResult&) = delete;
    lumSqliteResult& operator=(const lumSqliteResult&) = delete;
    ~lumSqliteResult();

    // Runs the statements of sql, the texts bound in order to the "?" marks of the first;
    // every text goes in and comes out with its length.
    [[nodiscard]] int Exec(const std::string& sql, const std::vector<std::string>& texts = {});
    // Rows are numbered 1 .. nRow; null outside.
    std::unique_ptr<lumSqliteRow> GetRow(int r) const;
    QString GetErrorText() const { return error; }

    int nRow = 0;
    int nCol = 0;

private:
    sqlite3* db;
    std::shared_ptr<SqliteCells> cells;
    std::shared_ptr<ColumnMap> columns;
    QString error;
};

// The rows of one local query read one at a time from a prepared statement, without a copy
// of the whole result. It is its own row: after Step() returned SQLITE_ROW it reads the
// current row, with the same answers as lumSqliteRow. Column names are resolved once; a
// reader that asks for its columns in the same order on every row finds each without a
// look-up, and texts that repeat from row to row are converted once and shared.
class lumSqliteRows : public dbRow {
public:
    explicit lumSqliteRows(sqlite3* db);
    lumSqliteRows(const lumSqliteRows&) = delete;
    lumSqliteRows& operator=(const lumSqliteRows&) = delete;
    ~lumSqliteRows() override;

    // SQLite's code; the engine's message in GetErrorText().
    [[nodiscard]] int Prepare(const std::string& sql);
    // SQLITE_ROW, SQLITE_DONE or the failure.
    [[nodiscard]] int Step();
    // Texts read afterwards that do not repeat lie in the arena instead of one allocation each.
    void KeepTextsIn(TextArena* arena) { this->arena = arena; }
    QString GetErrorText() const { return error; }

    [[nodiscard]] int GetIntAt(int column) const override;
    [[nodiscard]] int GetInt(QAnyStringView column) const override;
    QString GetStringAt(int column) const override;
    QString GetString(QAnyStringView column) const override;
    float GetFloat(QAnyStringView column) const override;
    CompactText GetCompactString(QAnyStringView column) const override;

private:
    template <class Text>
    class TextPool;
    [[nodiscard]] int Column(QAnyStringView name) const;
    const char* Cell(int column) const;
    QString Text(int column) const;

    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
    ColumnMap columns;
    int nCol = 0;
    QString error;
    // The columns the reader asked for on the first row, in its order.
    struct Asked {
        std::string name;
        int column;
    };
    mutable std::vector<Asked> asked;
    mutable size_t nextAsk = 0;
    mutable bool firstRow = true;
    mutable std::vector<std::unique_ptr<TextPool<QString>>> pools;
    // Made on the first compact text asked for.
    mutable std::vector<std::unique_ptr<TextPool<CompactText>>> compactPools;
    TextArena* arena = nullptr;
};

// The rows of one remote query.
class lumMySqlResult {
public:
    explicit lumMySqlResult(MYSQL* conn = nullptr);
    lumMySqlResult(const lumMySqlResult&) = delete;
    lumMySqlResult& operator=(const lumMySqlResult&) = delete;
    ~lumMySqlResult();

    // Runs the statement on the given connection and keeps its whole result.
    [[nodiscard]] int Open(MYSQL* conn, const std::string& sql);
    // Runs the statement on the result's own connection; store=false streams the rows.
    [[nodiscard]] int Exec(const std::string& sql, bool store = true);
    // The next row, or null at the end.
    std::unique_ptr<lumMySqlRow> FetchRow();
    std::string GetErrorText() const { return error; }
    // The client library's result, for the few readers that fetch its rows themselves (the
    // start-up sync); it stays this object's.
    MYSQL_RES* Rows() const { return res; }

    int nRows = 0;
    int nFields = 0;

private:
    void Release();
    MYSQL* conn;
    MYSQL_RES* res = nullptr;
    std::shared_ptr<ColumnMap> columns;
    std::string error;
};
