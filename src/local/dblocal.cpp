/*
 * Holds one SQLite connection to the local file and runs on it the statements, reads, scripts,
 * schema building and soundness checks of the local store. Execute, ExecuteA, ExecuteBound and the
 * schema builders open a closed file for the length of the call, while the reads, ExecuteUtf8 and
 * RunScript want it open already and otherwise give SQLITE_MISUSE. Failures come back as codes,
 * usually with their text in the shared lastError, which a success does not clear. A run goes
 * Open, CheckAtStart, which marks the file as in use, then its work, then MarkClosedCleanly; if
 * that last mark is missing, the next CheckAtStart reads the whole file.
 */
#include "local/dblocal.h"

#include "data/records/columntable.h"

#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "local/localschema.h"
#include "local/localtxn.h"
#include "local/sqltext.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/debugout.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

void SqliteTableFree::operator()(char** table) const
{
    // The cells come from sqlite3_get_table as one block with its own layout, so neither free nor
    // sqlite3_free may release them.
    sqlite3_free_table(table);
}

// ---- auto-open ----

CDBLocal::AutoOpen::AutoOpen(CDBLocal& s) : store(s)
{
    // An AutoOpen inside the scope of another finds db set and leaves opened false, so the inner
    // one does not close the connection under the outer one. A connection the caller opened stays
    // open for the same reason.
    if (!store.db) {
        code = store.Open();
        opened = store.db != nullptr;
    }
}

CDBLocal::AutoOpen::~AutoOpen()
{
    if (opened)
        FailureIsHarmless(store.Close());
}

// ---- construction and connection ----

CDBLocal::CDBLocal(const QString& path)
{
    params.database = path;
}

CDBLocal::~CDBLocal()
{
    FailureIsHarmless(Close());
}

int CDBLocal::SetParams(const DBConnParams& p)
{
    return CDBBase::SetParams(p);
}

int CDBLocal::SetPath(const QString& path)
{
    // An open connection stays on the file it has; the new path counts from the next Open or
    // Create.
    params.database = path;
    return 0;
}

int CDBLocal::Open()
{
    if (db)
        return 0;
    // A missing file gives -1 before SQLite is asked, and lastError keeps whatever it held.
    if (!QFileInfo::exists(params.database))
        return -1;
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE, a file that vanishes after the check above is an error instead
    // of a new empty database. SQLite may open a write-protected file read-only and still report
    // success, which is why the checks below ask sqlite3_db_readonly.
    const int rc = sqlite3_open_v2(WideToUtf8(params.database).c_str(), &handle,
                                   SQLITE_OPEN_READWRITE | (oneThreadOnly ? SQLITE_OPEN_NOMUTEX : 0), nullptr);
    if (rc != SQLITE_OK) {
        lastError = Utf8ToWide(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        // SQLite usually hands out a handle even when opening fails: it carries the message, so it
        // is read first and closed after. Closing a null handle does nothing.
        sqlite3_close(handle);
        return rc;
    }
    db = handle;
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db, busyTimeoutMs);
    return 0;
}

int CDBLocal::Create()
{
    if (db)
        return 0;
    sqlite3* handle = nullptr;
    // An existing file is opened as it is, not emptied. The result is not kept here because
    // sqlite3_errcode gives it again below; a null handle means SQLite could not even allocate
    // one.
    sqlite3_open_v2(WideToUtf8(params.database).c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    if (!handle)
        return -1;
    if (sqlite3_errcode(handle) != SQLITE_OK) {
        // A handle that could not open its file is of no use; keep the reason.
        lastError = Utf8ToWide(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return -1;
    }
    db = handle;
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db, busyTimeoutMs);
    return 0;
}

int CDBLocal::Close()
{
    if (!db)
        return 0;
    const int rc = sqlite3_close(db);
    // sqlite3_close refuses with SQLITE_BUSY while statements are unfinished and leaves the
    // connection open; sqlite3_close_v2 then defers the closing until the last one is finalized.
    // The caller still gets the first code, although db is null from here on.
    if (rc != SQLITE_OK) {
        // Something still holds statements of this connection; it goes when they do.
        sqlite3_close_v2(db);
    }
    db = nullptr;
    return rc;
}

LocalFileState CDBLocal::StateOf(int rc, QString& reason)
{
    if (rc == SQLITE_OK)
        return LocalFileState::Sound;
    // A finding the caller has already put into reason is more exact than the general message, so
    // it is kept.
    if (reason.isEmpty())
        reason = Utf8ToWide(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xFF is 5, SQLITE_BUSY.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return LocalFileState::Busy;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? LocalFileState::Damaged : LocalFileState::Unreadable;
}

LocalFileState CDBLocal::CheckIntact(QString& reason, bool whole)
{
    if (!db) {
        reason = Utf8ToWide(sqlite3_errstr(SQLITE_MISUSE));
        return LocalFileState::Unreadable;
    }
    // The quick check reads every page; a file that is no database fails on the first.
    sqlite3_stmt* stmt = nullptr;
    // The full check also compares the indexes with their tables, which the quick one leaves out.
    // The argument 1 stops at the first problem, so one row is enough to read.
    int rc = sqlite3_prepare_v2(db, whole ? "PRAGMA integrity_check(1);" : "PRAGMA quick_check(1);", -1, &stmt,
                                nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // The length is asked after the text, so it counts the bytes of the UTF-8 form just
            // fetched; a null text gives length 0.
            const std::string first(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
            rc = first == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
            // The finding without the engine's heading line ("*** in database main ***").
            if (rc != SQLITE_OK) {
                // For example, a heading line followed by "Page 5 is never used" leaves just the
                // second line; several findings are joined with "; ". If nothing but headings
                // came, the raw text is kept so that reason is not empty.
                QStringList lines = Utf8ToWide(first).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("***")); });
                reason = lines.isEmpty() ? Utf8ToWide(first) : lines.join(QStringLiteral("; "));
            }
        }
    }
    if (rc != SQLITE_OK && reason.isEmpty())
        reason = Utf8ToWide(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return StateOf(rc, reason);
}

LocalFileState CDBLocal::CheckAfterFailure(QString& reason)
{
    // After a failed operation the slower full check is worth its time. Sound as the final answer
    // means that neither damage nor write protection was found, so the failure has another cause.
    if (const LocalFileState state = CheckIntact(reason, true); state != LocalFileState::Sound)
        return state;
    if (sqlite3_db_readonly(db, "main") == 1) {
        reason = Utf8ToWide(sqlite3_errstr(SQLITE_READONLY));
        return LocalFileState::ReadOnly;
    }
    return LocalFileState::Sound;
}

namespace {

// user_version of a cache file while a run has it open; 0 once it was closed in order.
constexpr int kLeftOpen = 1;

std::uint32_t BigEndian(const unsigned char* p)
{
    // The SQLite header stores its numbers with the highest byte first: 00 01 00 02 gives 65538.
    // Four bytes must be readable at p.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Whether the first 100 bytes of the file are the header of a whole SQLite database that a
// run closed in order: the signature, a page size, a page count that matches the file's length.
bool HeaderLooksClosedCleanly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    unsigned char h[100];
    // An empty or very short file ends here, and the caller then does the page check.
    if (file.read(reinterpret_cast<char*>(h), sizeof h) != qint64(sizeof h))
        return false;
    // Sixteen bytes are compared because the signature includes the closing zero of the literal.
    if (std::memcmp(h, "SQLite format 3", 16) != 0)
        return false;
    // The two bytes cannot hold 65536, so the format writes it as 1. Bytes 10 00 (hex) give 4096,
    // and 00 01 gives 65536.
    const std::uint32_t pageSize = (std::uint32_t(h[16]) << 8 | h[17]) == 1 ? 65536u : std::uint32_t(h[16]) << 8 | h[17];
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999
    // is not. A length that is not a multiple of the page size points to a file cut short.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || size % pageSize != 0)
        return false;
    // The page count is valid only when written by the same change as the counter.
    if (BigEndian(h + 24) != BigEndian(h + 92) || BigEndian(h + 28) != std::uint64_t(size) / pageSize)
        return false;
    // A journal beside the file is played back first; the header may not show it yet.
    if (QFileInfo(path + QStringLiteral("-journal")).size() > 0 || QFileInfo::exists(path + QStringLiteral("-wal")))
        return false;
    // Offset 60 holds user_version, where MarkInUse writes its mark. Finding it still set means
    // the last run did not reach MarkClosedCleanly, so this file gets the page check.
    return BigEndian(h + 60) != std::uint32_t(kLeftOpen);
}

} // namespace

// The tests run from reading to writing: pages, schema, version, write protection, and last the
// in-use mark. A file turned away by an earlier test has therefore not been marked, which matters
// most for one of a newer layout. The connection must be open and Path() must name its file,
// because the header is read past SQLite.
LocalFileState CDBLocal::CheckAtStart(QString& reason)
{
    if (!db) {
        reason = Utf8ToWide(sqlite3_errstr(SQLITE_MISUSE));
        return LocalFileState::Unreadable;
    }
    // Reading every page costs more the larger the file: only where the last run may have
    // left damage, or the header does not look whole.
    if (!HeaderLooksClosedCleanly(Path())) {
        if (const LocalFileState state = CheckIntact(reason); state != LocalFileState::Sound)
            return state;
    }
    // The schema is read from the first pages; the member table is what every load needs,
    // and an empty file (which the engine takes for an empty database) has none.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_schema where type='table' and name='member';", -1,
                                &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 0) {
            // The query itself succeeded with a count of 0, so a code is set by hand; StateOf
            // turns SQLITE_NOTADB into Damaged and keeps the reason given here.
            rc = SQLITE_NOTADB;
            reason = QStringLiteral("no such table: member");
        } else if (rc == SQLITE_ROW) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        return StateOf(rc, reason);
    // A file written by a later version of the program has a layout this one cannot keep.
    int version = 0;
    // A version that cannot be read does not turn the file away; the remaining tests still decide.
    if (GetVersion(version) == 0 && version > kCacheSchemaVersion) {
        reason = QString::number(version);
        return LocalFileState::Newer;
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        reason = Utf8ToWide(sqlite3_errstr(SQLITE_READONLY));
        return LocalFileState::ReadOnly;
    }
    // Writing the mark is also the first real test that the file takes writes: sqlite3_db_readonly
    // does not notice, for instance, a folder in which no journal can be made.
    rc = MarkInUse();
    const int primary = rc & 0xFF;
    if (primary == SQLITE_READONLY) {
        reason = lastError;
        return LocalFileState::ReadOnly;
    }
    // No room for the mark: the file is sound and read as it is; its writes will say so.
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR)
        return LocalFileState::Sound;
    if (rc != SQLITE_OK)
        reason = lastError;
    // What remains is success, a lock held by another connection (Busy), damage met while writing,
    // or another code, which becomes Unreadable.
    return StateOf(rc, reason);
}

int CDBLocal::MarkInUse()
{
    AutoOpen open(*this);
    return Exec(SqlText("PRAGMA user_version=%d;", kLeftOpen).c_str());
}

// Belongs after the last write of the run: a crash during a later write would leave a header that
// looks closed in order, and the next start would skip the page check.
int CDBLocal::MarkClosedCleanly()
{
    AutoOpen open(*this);
    return Exec("PRAGMA user_version=0;");
}

bool CDBLocal::InTransaction() const
{
    // SQLite switches autocommit off at BEGIN and on again at the end of the transaction,
    // including when it rolls back by itself after an error.
    return db && sqlite3_get_autocommit(db) == 0;
}

void CDBLocal::SetBusyTimeout(int milliseconds)
{
    // The value is stored as well as applied, so that Open and Create give it to later
    // connections. Zero or less makes a locked file fail at once.
    busyTimeoutMs = milliseconds;
    if (db)
        sqlite3_busy_timeout(db, milliseconds);
}

// Call this with the connection closed: the name must be free for a new file afterwards. On
// success aside holds the new name; on false the companions have not been touched.
bool SetAsideDamagedFile(const QString& path, QString& aside, QString& error)
{
    const QString stamped = path + QStringLiteral(".damaged-") + ClockNow().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    aside = stamped;
    // QFile::rename does not overwrite, so a name still free is needed. Two calls within one
    // second give the plain stamped name first, then the same with -2, then -3.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stamped + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(path, aside)) {
        error = QStringLiteral("无法将 %1 改名为 %2").arg(path, aside);
        return false;
    }
    // A journal left beside the name would be played into the new file.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        const QString from = path + QLatin1String(companion);
        // The companions keep their suffix behind the new name, so SQLite can still match them to
        // the damaged file. One that cannot be moved is deleted, as leaving it would harm the new
        // file.
        if (QFileInfo::exists(from) && !QFile::rename(from, aside + QLatin1String(companion)))
            QFile::remove(from);
    }
    return true;
}

int CDBLocal::NotOpen()
{
    lastError = Utf8ToWide(sqlite3_errstr(SQLITE_MISUSE));
    return SQLITE_MISUSE;
}

// ---- statements ----

int CDBLocal::Exec(const char* sql)
{
    if (!db)
        return NotOpen();
    char* message = nullptr;
    // sqlite3_exec runs each statement in the text in turn and stops at the first failure; what
    // ran before it stays in effect unless a transaction surrounds the call.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        lastError = Utf8ToWide(message ? message : sqlite3_errmsg(db));
        // SQLite allocated the message, so sqlite3_free must release it, after it has been copied
        // into lastError.
        sqlite3_free(message);
    }
    return rc;
}

int CDBLocal::Execute(const QString& sql)
{
    AutoOpen open(*this);
    const std::string text = WideToUtf8(sql);
    const int rc = Exec(text.c_str());
    // The full statement goes to the debug output here. Statements holding something secret should
    // go through ExecuteUtf8, which logs just the reason.
    if (rc != SQLITE_OK)
        OutputDebugText(text + "\r\n" + WideToUtf8(lastError) + "\r\n");
    return rc;
}

int CDBLocal::ExecuteUtf8(const std::string& sql)
{
    const int rc = Exec(sql.c_str());
    if (rc != SQLITE_OK)
        OutputDebugText(WideToUtf8(lastError) + "\r\n");
    return rc;
}

int CDBLocal::ExecuteA(const char* sql)
{
    AutoOpen open(*this);
    return ExecuteUtf8(sql ? sql : "");
}

int CDBLocal::ExecuteBound(const BoundSql& statement)
{
    AutoOpen open(*this);
    if (!db)
        return NotOpen();
    // A statement whose building failed is refused before SQLite sees its text.
    if (!statement.ok) {
        lastError = Utf8ToWide(sqlite3_errstr(SQLITE_MISUSE));
        return SQLITE_MISUSE;
    }
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, statement.sql.c_str(), static_cast<int>(statement.sql.size()), &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    // Text that is empty or just a comment prepares successfully to a null statement; it counts as
    // done.
    if (rc == SQLITE_OK && stmt) {
        // SQLite numbers parameters from 1, so texts[0] goes to the first one. SQLITE_STATIC makes
        // no copy: the texts belong to the caller's statement, which outlives stmt in this
        // function.
        for (size_t i = 0; i < statement.texts.size(); ++i)
            sqlite3_bind_text(stmt.get(), static_cast<int>(i) + 1, statement.texts[i].data(),
                              static_cast<int>(statement.texts[i].size()), SQLITE_STATIC);
        // Rows are stepped over and dropped, so a statement that returns some still runs to its
        // end.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        lastError = Utf8ToWide(sqlite3_errmsg(db));
        OutputDebugText(WideToUtf8(lastError) + "\r\n");
    }
    return rc;
}

// ---- prepared statements ----

LocalStatement::LocalStatement(CDBLocal& s, const std::string& sql) : store(s)
{
    if (!store.db) {
        // A constructor cannot return the failure, so it is kept in prepared, and Run hands it out
        // before touching the null statement.
        prepared = store.NotOpen();
        return;
    }
    prepared = sqlite3_prepare_v2(store.db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (prepared != SQLITE_OK)
        store.lastError = Utf8ToWide(sqlite3_errmsg(store.db));
}

LocalStatement::~LocalStatement()
{
    sqlite3_finalize(stmt);
}

void LocalStatement::Bind(int index, int value)
{
    sqlite3_bind_int(stmt, index, value);
}

void LocalStatement::Bind(int index, const QString& text)
{
    const std::string bytes = WideToUtf8(text);
    // The bytes are a local that ends with this call, while the statement runs later;
    // SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void LocalStatement::Bind(int index, const ColumnValue& value)
{
    switch (value.kind) {
    case ColumnKind::Int:
        sqlite3_bind_int64(stmt, index, value.number);
        break;
    case ColumnKind::Real:
    case ColumnKind::Money:
        sqlite3_bind_double(stmt, index, value.real);
        break;
    case ColumnKind::Text:
        Bind(index, value.text);
        break;
    }
}

int LocalStatement::BindAll(const std::vector<ColumnValue>& values, int first)
{
    // Returns the next free index, so the caller can bind further parameters behind the values:
    // three values from index 1 return 4.
    for (const ColumnValue& v : values)
        Bind(first++, v);
    return first;
}

int LocalStatement::Run()
{
    if (prepared != SQLITE_OK)
        return prepared;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    // The reset makes the statement ready for the next row. Clearing the bindings makes a
    // parameter not bound next time NULL instead of the previous row's value.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE)
        return SQLITE_OK;
    // sqlite3_reset reports the failed step's error once more, so the message read here is still
    // that of the step.
    store.lastError = Utf8ToWide(sqlite3_errmsg(store.db));
    OutputDebugText(WideToUtf8(store.lastError) + "\r\n");
    return rc;
}

int CDBLocal::Optimize()
{
    // SQLite refuses VACUUM inside a transaction, so none may be open on this connection.
    return Execute(QStringLiteral("VACUUM"));
}

int CDBLocal::Begin()
{
    // The connection must be open beforehand: on a closed store, Execute would open it just for
    // this statement, and the new transaction would end with that connection.
    return Execute(QStringLiteral("BEGIN;"));
}

int CDBLocal::End()
{
    // In SQLite, END is another spelling of COMMIT.
    return Execute(QStringLiteral("END;"));
}

int CDBLocal::Commit()
{
    return Execute(QStringLiteral("COMMIT;"));
}

int CDBLocal::Rollback()
{
    return Execute(QStringLiteral("ROLLBACK;"));
}

void CDBLocal::RollbackKeepingError()
{
    // A rollback can fail with a message of its own, for example when SQLite has already undone
    // the transaction by itself; the caller needs the error that led here.
    const QString reason = lastError;
    FailureIsHarmless(Rollback());
    lastError = reason;
}

// ---- tables of texts ----

int CDBLocal::ReadTable(const char* sql, SqliteTable& table, int& rows, int& cols, QString& message)
{
    table.reset();
    rows = cols = 0;
    if (!db) {
        message = Utf8ToWide(sqlite3_errstr(SQLITE_MISUSE));
        return SQLITE_MISUSE;
    }
    char** result = nullptr;
    char* error = nullptr;
    // The cells lie in one flat array with the column names as row 0, which rows does not count: 3
    // rows of 2 columns give 8 cells, and column c of data row r (from 1) is at r * 2 + c.
    const int rc = sqlite3_get_table(db, sql, &result, &rows, &cols, &error);
    table.reset(result);
    if (rc != SQLITE_OK) {
        // The text goes to the caller's message, and lastError stays as it was.
        message = Utf8ToWide(error ? error : sqlite3_errmsg(db));
        table.reset();
        rows = cols = 0;
    }
    sqlite3_free(error);
    return rc;
}

int CDBLocal::GetTable(const QString& sql, SqliteTable& table, int& rows, int& cols, QString& message)
{
    return ReadTable(WideToUtf8(sql).c_str(), table, rows, cols, message);
}

int CDBLocal::GetTableA(const char* sql, SqliteTable& table, int& rows, int& cols, QString& message)
{
    return ReadTable(sql ? sql : "", table, rows, cols, message);
}

int CDBLocal::GetTableUtf8(const std::string& sql, SqliteTable& table, int& rows, int& cols, QString& message)
{
    return ReadTable(sql.c_str(), table, rows, cols, message);
}

int CDBLocal::FreeTable(SqliteTable& table)
{
    table.reset();
    return 0;
}

// ---- reads by column name ----

int CDBLocal::Query(const std::string& sql, std::unique_ptr<lumSqliteResult>& result,
                    const std::vector<std::string>& texts)
{
    result.reset();
    if (!db)
        return NotOpen();
    auto r = std::make_unique<lumSqliteResult>(db);
    const int rc = r->Exec(sql, texts);
    if (rc != 0) {
        lastError = r->GetErrorText();
        return rc;
    }
    // The caller's pointer is filled on success alone, so after a failure it is null and not an
    // older result.
    result = std::move(r);
    return 0;
}

std::unique_ptr<lumSqliteResult> CDBLocal::QueryTable(const std::string& sql)
{
    std::unique_ptr<lumSqliteResult> result;
    // Null means the query failed. A query that matched nothing still gives a result, whose
    // GetRow(1) is null; GetVersion and CheckCompany depend on that difference.
    if (Query(sql, result) != 0)
        return nullptr;
    return result;
}

std::unique_ptr<lumSqliteResult> CDBLocal::QueryTable(const BoundSql& statement)
{
    std::unique_ptr<lumSqliteResult> result;
    if (statement.ok) {
        if (Query(statement.sql, result, statement.texts) != 0)
            return nullptr;
    } else
        lastError = Utf8ToWide(sqlite3_errstr(SQLITE_MISUSE));
    return result;
}

long long CDBLocal::PageCacheBytes() const
{
    int used = 0, highest = 0;
    if (!db || sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK)
        return 0;
    return used;
}

int CDBLocal::ReadRows(const std::string& sql, const std::function<void(const dbRow&)>& each, TextArena* arena)
{
    if (!db)
        return NotOpen();
    lumSqliteRows rows(db);
    rows.KeepTextsIn(arena);
    int rc = rows.Prepare(sql);
    if (rc == SQLITE_OK) {
        // Each call gets the same cursor object, which the next Step moves on, so the callback
        // must not keep the reference. Rows delivered before a failure are not taken back; the
        // caller must discard them if it needs the whole set.
        while ((rc = rows.Step()) == SQLITE_ROW)
            each(rows);
        if (rc == SQLITE_DONE)
            return 0;
    }
    lastError = rows.GetErrorText();
    return rc;
}

// ---- script runner ----

int CDBLocal::RunScript(const QString& path)
{
    if (!db)
        return NotOpen();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("无法读取脚本文件%1：%2").arg(path, file.errorString());
        return SQLITE_CANTOPEN;
    }
    // The script is read completely before the transaction starts, so a read error leaves the
    // database untouched.
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        lastError = QStringLiteral("无法读取脚本文件%1：%2").arg(path, file.errorString());
        return SQLITE_IOERR;
    }
    file.close();

    std::vector<std::string> pieces;
    // The split knows no SQL: a script must not have a semicolon inside a quoted text, a comment
    // or a trigger body, since it would be cut there.
    for (const QByteArray& piece : text.split(';')) {
        if (!piece.isEmpty())
            pieces.emplace_back(piece.constData(), static_cast<size_t>(piece.size()));
    }

    // Only a transaction of its own lets a failure undo exactly the script.
    LocalTransaction txn(*this);
    if (const int rc = txn.Begin(); rc != SQLITE_OK)
        return rc;
    for (const std::string& piece : pieces) {
        if (const int rc = ExecuteUtf8(piece); rc != SQLITE_OK)
            return rc;
    }
    return txn.Commit();
}

int CDBLocal::BuildSchema()
{
    AutoOpen open(*this);
    // Both files are read as SQL text in spite of their extension. Each has its own transaction,
    // so a failure in the second does not undo the first.
    RunScript(g_appDir + QStringLiteral("main.dll"));
    RunScript(g_appDir + QStringLiteral("view.dll"));
    return 0;
}

// ---- schema version ----

int CDBLocal::GetVersion(int& version)
{
    version = 0;
    auto result = QueryTable("select * from DBINFO where iKey=1;");
    if (!result)
        return 1;
    auto row = result->GetRow(1);
    if (!row) {
        // A readable DBINFO without key 1 counts as version 10, whereas a DBINFO that cannot be
        // read returns 1 with version 0.
        version = 10;
        return 0;
    }
    version = row->GetIntAt(1);
    return 0;
}

int CDBLocal::SetVersion(int version)
{
    return ExecuteUtf8(SqlText("replace into [DBINFO](iKey,strValue)values(1 , %d );", version));
}

namespace {
// The DBINFO key of the file's company, past the synchronisation's marks (2..9).
constexpr int kCompanyKey = 10;
} // namespace

int CDBLocal::RecordCompany(int companyId)
{
    return ExecuteUtf8(SqlText("replace into [DBINFO](iKey,strValue)values(%d , %d );", kCompanyKey, companyId));
}

// Answers OtherCompany just on evidence, a recorded id or a foreign row; a query that fails counts
// as Sound. Once recorded, the id alone decides and the rows are not searched again.
LocalFileState CDBLocal::CheckCompany(int companyId, QString& reason)
{
    auto recorded = QueryTable(SqlText("select strValue from DBINFO where iKey=%d;", kCompanyKey));
    if (!recorded)
        return LocalFileState::Sound;
    if (auto row = recorded->GetRow(1)) {
        const int company = row->GetIntAt(0);
        if (company == companyId)
            return LocalFileState::Sound;
        reason = QString::number(company);
        return LocalFileState::OtherCompany;
    }
    // Made before the record: the rows it holds tell (company 0 belongs to no one).
    auto foreign = QueryTable(SqlText("select mem_uCompId from member where mem_uCompId not in (0, %d)"
                                      " union all select mt_uCompId from memtype where mt_uCompId not in (0, %d)"
                                      " union all select uCompId from membkcards where uCompId not in (0, %d)"
                                      " union all select uCompId from t_teacher where uCompId not in (0, %d) limit 1;",
                                      companyId, companyId, companyId, companyId));
    if (!foreign)
        return LocalFileState::Sound;
    // For company 7, rows of 0 and 7 pass, while a single row of 9 in one of the four tables gives
    // OtherCompany with reason "9". A NULL company does not match "not in" and is passed over too.
    if (auto row = foreign->GetRow(1)) {
        reason = QString::number(row->GetIntAt(0));
        return LocalFileState::OtherCompany;
    }
    // A file that cannot take the record is asked again at the next start.
    FailureIsHarmless(RecordCompany(companyId));
    return LocalFileState::Sound;
}

// ---- built-in stand-alone schema ----

int CDBLocal::RunList(const std::vector<std::string>& statements, bool logStatements)
{
    for (const std::string& sql : statements) {
        // Chooses what a failure logs: Execute writes the statement and the reason, ExecuteUtf8
        // the reason alone.
        const int rc = logStatements ? Execute(Utf8ToWide(sql)) : ExecuteUtf8(sql);
        if (rc != SQLITE_OK)
            return rc;
    }
    return 0;
}

int CDBLocal::RunListInTransaction(const std::vector<std::string>& statements, bool logStatements,
                                   int (CDBLocal::*then)())
{
    // Declared before txn so that it is destroyed after it: an unfinished transaction ends while
    // the connection is still open.
    AutoOpen open(*this);
    LocalTransaction txn(*this);
    if (const int rc = txn.Begin(); rc != SQLITE_OK)
        return rc;
    if (const int rc = RunList(statements, logStatements); rc != SQLITE_OK)
        return rc;
    // The follow-up step runs before the commit, so its failure also undoes the statements of the
    // list.
    if (then) {
        if (const int rc = (this->*then)(); rc != SQLITE_OK)
            return rc;
    }
    return txn.Commit();
}

int CDBLocal::CreateTables()
{
    return RunListInTransaction(BuiltInTableList(), true);
}

int CDBLocal::CreateViews()
{
    return RunListInTransaction(BuiltInViewList(), true);
}

int CDBLocal::SeedData()
{
    AutoOpen open(*this);
    bool hashed = true;
    // Hashing comes before the transaction, so when it fails nothing has been written.
    const std::string adminHash = HashForStore(initialUserPassword, hashed);
    if (!hashed)
        return SQLITE_ERROR;
    // The seed rows carry the administrator's hash: a failure logs its reason only.
    return RunListInTransaction(BuiltInSeedStatements(adminHash), false, &CDBLocal::SeedRights);
}

int CDBLocal::SeedRights()
{
    // Clearing the table first lets the seeding run again without doubling the rights.
    int rc = Execute(QStringLiteral("delete from pow"));
    if (rc != 0)
        return rc;
    for (int i = 1; i <= static_cast<int>(kRightNames.size()); ++i) {
        // Each right gets one bit by its position in kRightNames: the first has the value 1, the
        // fourth 1 << 3 = 8. Reordering the names would therefore change what stored combinations
        // of these values mean.
        rc = Execute(Utf8ToWide(SqlText("INSERT INTO [POW]([POW_ID],[DESCRIB],[POW_VALUE]) VALUES(%d,'%q',%d);", i,
                                        kRightNames[i - 1], 1 << (i - 1))));
        if (rc != 0)
            return rc;
    }
    return 0;
}

int CDBLocal::EmptyHook1(const QString&)
{
    return 0;
}

int CDBLocal::EmptyHook3(const QString&, const QString&, const QString&)
{
    return 0;
}

// A password as the local account tables keep it: a hash, or nothing when there is no
// password to keep. ok is false (with lastError) when hashing failed.
std::string CDBLocal::HashForStore(const QString& password, bool& ok)
{
    // An empty return is not in itself a failure, since an empty password gives one with ok true;
    // callers must test ok, as SeedData does.
    ok = true;
    if (password.isEmpty())
        return std::string();
    std::string hash = HashPassword(password);
    if (hash.empty()) {
        ok = false;
        lastError = QStringLiteral("密码加密失败");
    }
    return hash;
}
