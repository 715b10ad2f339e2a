#include "local/datatransfer.h"

#include "data/cfgini.h"
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_catalog.h"
#include "data/records/records_members.h"
#include "data/records/records_teacher.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"
#include "local/dblocal.h"
#include "local/localcache.h"
#include "local/sqltext.h"
#include "platform/debugout.h"
#include "platform/progressinfo.h"

#include <QRegularExpression>

#include <mysql.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <strings.h>

// One kind copied by streaming. Table and column names are the same on the server and in
// the cache file; branch and id form the key of a row on both sides.
struct StreamedKind {
    // The column types are the kind's own: as types of the anonymous namespace they would give
    // this type of the header a member of internal linkage once the file shares a unit.
    // How the cache columns of a streamed kind get their values.
    enum class Source {
        Server, // the server column of the same name
        Zero,   // 0: the record reader leaves the field at its default
        Empty,  // '': never copied (passwords) or not kept by the record
        Rounded, // the server's real, written with the cache's decimals
    };
    struct Column {
        const char* name;
        Source source = Source::Server;
        int decimals = 6;
    };

    int key;
    QString progressText;
    const char* table;
    std::string serverColumns; // the select list: never a password column
    const char* company;
    const char* branch;
    const char* id;
    const char* edited; // the server's time of the last change
    const char* flag;   // the copy flag, written 1
    // Rows of this status or above are cancelled: their copies go instead of being written.
    const char* cancelStatus;
    std::vector<Column> columns; // in the cache writer's order
};

namespace {

using Source = StreamedKind::Source;
using CacheColumn = StreamedKind::Column;

// The cache row's columns of a record and where the sync takes each one's value.
template <class Rec>
std::vector<CacheColumn> CopiedColumns(const ColumnTable<Rec>& table)
{
    std::vector<CacheColumn> out;
    const ColumnSet<Rec> row = table.Select(kInCache);
    for (const ColumnDef<Rec>* c : row.Columns()) {
        Source source = Source::Server;
        if ((c->flags & (kCacheOwn | kSecret)) || !(c->flags & kOnServer))
            source = c->kind == ColumnKind::Text ? Source::Empty : Source::Zero;
        else if ((c->kind == ColumnKind::Real || c->kind == ColumnKind::Money) && c->cacheDecimals < 6)
            source = Source::Rounded;
        out.push_back({c->name, source, c->cacheDecimals});
    }
    return out;
}

// The server columns the sync reads: never a password column.
template <class Rec>
std::string ReadColumns(const ColumnTable<Rec>& table)
{
    return table.Select(kOnServer, kSecret).List();
}

} // namespace

namespace {

// Every staff column but the password: not even its hash is copied.
const char* const kCachedTeacherColumns =
    "uTeacherId, uCompId, strCardId, strName, strJianPin, uSex, bTeacher, strShenFenZheng, birthDay, strPhone,"
    " strAddr, uJiaoYuBeiJing, joinDate, strPolitics, strMinZu, uStatu, addDate, uAddOper, strAddOper, editDate,"
    " uEditOper, strEditOper, strRemark, bAllowLogin, strLibId, uDefaultLibId, uRoleId, strRoleName, strRoleValue";

// Beyond this many rows a step posts its position only when the bar moves by a thousandth.
constexpr long long kPositionSteps = 1000;

// A stored watermark goes into server statements: only a time of the server's form passes.
bool IsSyncTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    return form.match(text).hasMatch();
}

const StreamedKind& CardTypeKind()
{
    static const StreamedKind kind{
        kSyncCardTypes, QStringLiteral("正在同步书卡类型……"), CardTypeColumns().CacheTable(),
        ReadColumns(CardTypeColumns()), "mt_uCompId", "mt_uLibId", "mt_uId", "mt_tmEditDate",
        CardTypeColumns().CacheFlag(), nullptr,
        CopiedColumns(CardTypeColumns())};
    return kind;
}

const StreamedKind& MemberKind()
{
    static const StreamedKind kind{
        kSyncMembers, QStringLiteral("正在同步会员信息……"), MemberColumns().CacheTable(), ReadColumns(MemberColumns()),
        "mem_uCompId", "mem_uLibId", "mem_uId", "mem_strEditDate", MemberColumns().CacheFlag(), nullptr,
        CopiedColumns(MemberColumns())};
    return kind;
}

const StreamedKind& CardKind()
{
    static const StreamedKind kind{
        kSyncCards, QStringLiteral("正在同步书卡信息……"), CardColumns().CacheTable(), ReadColumns(CardColumns()),
        "uCompId", "uLibId", "uId", "strEditDate", CardColumns().CacheFlag(), "9", CopiedColumns(CardColumns())};
    return kind;
}

} // namespace

// ---- a connection of its own to the cache file ----

// The synchronisation's writes go through prepared statements on a connection of their
// own; the store's connection stays idle meanwhile (nothing else uses the file during the
// job). Rolled back unless committed.
class CacheFileConnection {
public:
    explicit CacheFileConnection(const QString& path)
    {
        if (sqlite3_open_v2(WideToUtf8(path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            Note("cannot open the cache file");
            sqlite3_close(db);
            db = nullptr;
            return;
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~CacheFileConnection()
    {
        if (inTransaction)
            Exec("ROLLBACK;");
        sqlite3_close_v2(db);
    }
    CacheFileConnection(const CacheFileConnection&) = delete;
    CacheFileConnection& operator=(const CacheFileConnection&) = delete;

    bool Ok() const { return db != nullptr; }
    sqlite3* Db() const { return db; }

    int Exec(const std::string& sql)
    {
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            Note("cache statement failed");
        return rc;
    }
    int Begin()
    {
        const int rc = Exec("BEGIN IMMEDIATE;");
        inTransaction = rc == SQLITE_OK;
        return rc;
    }
    int Commit()
    {
        const int rc = Exec("COMMIT;");
        if (rc == SQLITE_OK)
            inTransaction = false;
        return rc;
    }
    // The engine's message to the debugger output; the statement may carry row data.
    void Note(const char* what) const
    {
        OutputDebugText(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection") + "\r\n");
    }

private:
    sqlite3* db = nullptr;
    bool inTransaction = false;
};

namespace {

class Statement {
public:
    Statement(CacheFileConnection& connection, const std::string& sql)
    {
        if (sqlite3_prepare_v2(connection.Db(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            connection.Note("cannot prepare a cache statement");
            stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt != nullptr; }
    sqlite3_stmt* get() const { return stmt; }
    // Runs a statement that returns no rows, ready for the next binding.
    int Run()
    {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt); // every parameter is bound again before the next run
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

private:
    sqlite3_stmt* stmt = nullptr;
};

// ---- server rows ----

// The whole result of a query, read through the store as every query is (the statement watch
// sees it); null on a failure (its text goes to the debugger output).
std::unique_ptr<lumMySqlResult> QueryServer(CDBRemote& remote, const std::string& sql, bool stream = false)
{
    auto result = remote.QueryResult(sql, stream ? 0 : 1);
    if (!result)
        OutputDebugText(QStringLiteral("server query failed: ") + remote.GetLastErrorText() + QStringLiteral("\r\n"));
    return result;
}

long long CellInt(MYSQL_ROW row, int column)
{
    return row[column] ? std::atoll(row[column]) : 0;
}

// Where the named column lies in the result's rows; -1 when it has none.
int FieldIndex(MYSQL_RES* rows, const char* name)
{
    const unsigned fieldCount = mysql_num_fields(rows);
    const MYSQL_FIELD* fields = mysql_fetch_fields(rows);
    for (unsigned f = 0; f < fieldCount; ++f)
        if (strcasecmp(fields[f].name, name) == 0)
            return static_cast<int>(f);
    return -1;
}

// The cache's statement that removes one row of a kind by its key.
std::string RemoveSql(const StreamedKind& k)
{
    return SqlText("delete from %s where %s=? and %s=?", k.table, k.branch, k.id);
}

// How far before its mark a run looks again. A row's edit time is taken when its statement
// runs, and the row shows only once its transaction has committed (on a cluster, once that
// node has applied it): a change whose commit came after a run that started later than its
// edit time is read by the next run.
constexpr char kLookBack[] = "INTERVAL 10 MINUTE";

// Where the keys of a kind lie that left the company since the mark (deleted, moved to another
// branch, a card cancelled) and that the server does not hold again as a live row: the
// statement's from and where. An absent key that is removed again costs nothing.
std::string GoneSince(const StreamedKind& k, int companyId, const QString& mark)
{
    const std::string live = k.cancelStatus ? StrFormat(" and t.uStatu<%s", k.cancelStatus) : std::string();
    // Branch and id are the key of a row on the server (a branch belongs to one company).
    return StrFormat("from deletedrows d left join %s t on t.%s=d.dr_uLibId and t.%s=d.dr_uRowId%s where"
                     " d.dr_strTable='%s' and d.dr_uCompId=%d and d.dr_tmDeleted>='%s' - %s and t.%s is null",
                     k.table, k.branch, k.id, live.c_str(), k.table, companyId, mark.toLatin1().constData(),
                     kLookBack, k.id);
}

// The gone keys in the columns of the kind's select list (branch and id, the others NULL),
// with kGoneColumn 1.
constexpr char kGoneColumn[] = "sync_gone";

std::string GoneKeyColumns(const StreamedKind& k)
{
    std::string keys;
    for (const QString& name : QString::fromLatin1(k.serverColumns).split(QStringLiteral(", "))) {
        const std::string column = name.toStdString();
        keys += keys.empty() ? "" : ", ";
        keys += column == k.branch ? "d.dr_uLibId" : column == k.id ? "d.dr_uRowId" : "NULL";
    }
    return keys + ", 1";
}

// Keeps of the keys those the cache file holds: a key removed already needs no write.
int KeepCached(CDBLocal& local, const StreamedKind& k, std::vector<std::pair<long long, long long>>& keys)
{
    constexpr size_t kChunk = 500;
    std::vector<std::pair<long long, long long>> held;
    for (size_t from = 0; from < keys.size(); from += kChunk) {
        std::string list;
        for (size_t i = from; i < std::min(keys.size(), from + kChunk); ++i)
            list += StrFormat("%s(%lld,%lld)", list.empty() ? "" : ",", keys[i].first, keys[i].second);
        const int rc = local.ReadRows(
            StrFormat("select %s, %s from %s where (%s, %s) in (values %s)", k.branch, k.id, k.table, k.branch, k.id,
                      list.c_str()),
            [&](const dbRow& row) { held.emplace_back(row.GetIntAt(0), row.GetIntAt(1)); });
        if (rc != 0)
            return rc;
    }
    keys = std::move(held);
    return 0;
}

} // namespace

// ---- the engine ----

CDataTransfer::CDataTransfer(std::shared_ptr<CDBRemote> remote, CDBLocal* local, int companyId, int branchId,
                             WindowHandle owner)
    : ownerHwnd(owner), remote(std::move(remote)), local(local), branchId(branchId), companyId(companyId)
{
}

void CDataTransfer::ReportProgress(int count, const QString& text)
{
    PostUm(ownerHwnd, UM_SYNC_PROGRESS, 0, 0, ProgressInfo{count, text});
    OutputDebugText(text + QStringLiteral("\r\n"));
}

void CDataTransfer::PostRowPosition(int row, int count)
{
    const long long n = count;
    if (n > kPositionSteps && row != count && (row * kPositionSteps) / n == ((row - 1) * kPositionSteps) / n)
        return;
    PostUm(ownerHwnd, UM_SYNC_PROGRESS, static_cast<quintptr>(row), 0);
}

void CDataTransfer::ReadSyncTimes()
{
    for (QString& t : syncTimes)
        t.clear();
    auto result = local->QueryTable("select * from DBINFO;");
    if (!result)
        return;
    for (int r = 1; r <= result->nRow; ++r) {
        auto row = result->GetRow(r);
        const int key = row->GetInt("iKey");
        if (key >= 0 && key < static_cast<int>(syncTimes.size()))
            syncTimes[key] = row->GetString("strValue");
    }
}

QString CDataTransfer::NewSyncTime()
{
    // Only the server's clock orders its edit times: a workstation clock ahead of it would
    // store a mark past changes not yet read, and they would never be copied.
    QString now;
    const int rc = readServerTime ? readServerTime(now) : remote->GetServerTime(now);
    if (rc == 0 && IsSyncTime(now))
        return now;
    OutputDebugText(std::string("server time unreadable: the step keeps its old time\r\n"));
    return QString();
}

const QString& CDataTransfer::JobTime()
{
    if (jobTime.isEmpty())
        jobTime = NewSyncTime();
    return jobTime;
}

std::string CDataTransfer::ChangedSince(const char* column, int key) const
{
    // Never copied (or an unreadable mark): every row, also those without an edit time.
    const QString& last = syncTimes[key];
    if (!IsSyncTime(last))
        return std::string();
    // At or after, and a while before: a row changed in the same second as the last run's
    // start, or committed after that run read, is read again.
    return StrFormat("%s>='%s' - %s", column, last.toLatin1().constData(), kLookBack);
}

int CDataTransfer::SyncStreamed(const StreamedKind& k)
{
    const QString& newTime = JobTime();
    if (newTime.isEmpty())
        return 1;
    const std::string since = ChangedSince(k.edited, k.key);
    const bool full = since.empty();

    std::unique_ptr<CacheFileConnection> cache;
    auto openCache = [&] {
        cache = std::make_unique<CacheFileConnection>(local->Path());
        return cache->Ok() && cache->Begin() == SQLITE_OK;
    };
    // A full copy replaces the kind's rows and writes them while they arrive (counted first
    // for the bar). Changes since the last run are few: they come in one statement with the
    // keys that left the company since then, read whole first. One statement reads both as of
    // one moment, so a key that goes after it is recorded later than the new mark, and the next
    // run finds it; a run that found nothing keeps its mark, so the next one asks again.
    long long total = 0;
    if (full) {
        const auto n = QueryServer(*remote, StrFormat("select count(*) from %s where %s=%d", k.table, k.company,
                                                      companyId));
        MYSQL_ROW row = n ? mysql_fetch_row(n->Rows()) : nullptr;
        if (!row || !openCache() || cache->Exec(SqlText("delete from %s;", k.table)) != SQLITE_OK)
            return 1;
        total = CellInt(row, 0);
    }
    std::unique_ptr<lumMySqlResult> rows;
    std::vector<std::pair<long long, long long>> gone;
    int count = 0;
    const std::string changed = StrFormat("from %s where %s=%d%s%s", k.table, k.company, companyId,
                                          full ? "" : " and ", since.c_str());
    const std::string goneSince = full ? std::string() : GoneSince(k, companyId, syncTimes[k.key]);
    if (!full) {
        // Asked first whether anything changed or went: mostly nothing did, and the answer is short.
        const auto any = QueryServer(*remote, "select exists(select 1 " + changed + ") or exists(select 1 " +
                                                  goneSince + ")");
        MYSQL_ROW row = any ? mysql_fetch_row(any->Rows()) : nullptr;
        if (!row)
            return 1; // the old time stays: the next start asks again
        if (CellInt(row, 0) == 0) {
            if (afterRead)
                afterRead(k.key);
            ReportProgress(0, k.progressText);
            return 0; // the cache is current, and its mark stays as it is
        }
    }
    if (!full || total > 0) {
        rows = QueryServer(*remote,
                           full ? StrFormat("select %s %s", k.serverColumns.c_str(), changed.c_str())
                                : StrFormat("select %s, 0 as %s %s union all select %s %s", k.serverColumns.c_str(),
                                            kGoneColumn, changed.c_str(), GoneKeyColumns(k).c_str(),
                                            goneSince.c_str()),
                           full);
        if (!rows)
            return 1; // the old time stays: the next start reads these rows and keys again
        count = full ? static_cast<int>(total) : rows->nRows;
    }
    // The gone keys first: they are removed before the changed rows are written.
    const int goneField = full ? -1 : FieldIndex(rows->Rows(), kGoneColumn);
    if (!full) {
        const int branchField = FieldIndex(rows->Rows(), k.branch), idField = FieldIndex(rows->Rows(), k.id);
        if (goneField < 0 || branchField < 0 || idField < 0)
            return 1;
        while (MYSQL_ROW row = mysql_fetch_row(rows->Rows()))
            if (CellInt(row, goneField) == 1)
                gone.emplace_back(CellInt(row, branchField), CellInt(row, idField));
        count -= static_cast<int>(gone.size());
        mysql_data_seek(rows->Rows(), 0);
        if (KeepCached(*local, k, gone) != 0)
            return 1;
    }
    const bool streamed = full && rows;
    if (!streamed && afterRead)
        afterRead(k.key);
    ReportProgress(count, k.progressText);
    // Nothing left and nothing changed: the cache is current, and its mark stays as it is.
    if (!full && gone.empty() && count == 0)
        return 0;
    if (!cache && !openCache())
        return 1;

    int written = 0, failed = 0;
    {
        Statement remove(*cache, RemoveSql(k));
        if (!remove.Ok())
            return 1;
        for (const auto& [b, i] : gone) {
            sqlite3_bind_int64(remove.get(), 1, b);
            sqlite3_bind_int64(remove.get(), 2, i);
            if (remove.Run() == SQLITE_OK) {
                ++written;
            } else {
                cache->Note("a cached row could not be removed");
                ++failed;
            }
        }
    }
    int rowsWritten = 0, rowsFailed = 0;
    if (rows && WriteRows(*cache, k, rows->Rows(), goneField, count, rowsWritten, rowsFailed) != 0)
        return 1;
    // A stream cut short (the connection lost) is a failed read.
    if (streamed && mysql_errno(remote->Handle()) != 0) {
        OutputDebugText(std::string("server rows cut short: ") + mysql_error(remote->Handle()) + "\r\n");
        return 1;
    }
    written += rowsWritten;
    failed += rowsFailed;
    copied[k.key] = written;
    if (streamed && afterRead)
        afterRead(k.key);

    // A row that could not be written is read again next time: the old time stays.
    if (failed == 0 &&
        cache->Exec(SqlText("replace into dbinfo(iKey,strValue)values(%d,'%q');", k.key, WideToUtf8(newTime).c_str())) !=
            SQLITE_OK)
        failed = 1;
    if (cache->Commit() != SQLITE_OK || failed)
        return 1;
    syncTimes[k.key] = newTime;
    return 0;
}

int CDataTransfer::WriteRows(CacheFileConnection& cache, const StreamedKind& k, MYSQL_RES* rows, int goneField, int count,
                             int& written,
                             int& failed)
{
    std::vector<const char*> names;
    for (const CacheColumn& c : k.columns)
        names.push_back(c.name);
    Statement write(cache, ReplaceRowSql(k.table, JoinColumnNames(names, "", "", ", "), ColumnMarks(names.size()), k.flag));
    Statement remove(cache, RemoveSql(k));
    if (!write.Ok() || !remove.Ok())
        return 1;

    // Where each cache column's value lies in the server's row.
    const MYSQL_FIELD* fields = mysql_fetch_fields(rows);
    auto fieldOf = [&](const char* name) { return FieldIndex(rows, name); };
    std::vector<int> field(k.columns.size(), -1);
    for (size_t c = 0; c < k.columns.size(); ++c)
        if (k.columns[c].source == Source::Server || k.columns[c].source == Source::Rounded)
            field[c] = fieldOf(k.columns[c].name);
    const int branchField = fieldOf(k.branch), idField = fieldOf(k.id);
    const int statusField = k.cancelStatus ? fieldOf("uStatu") : -1;
    const long long cancelled = k.cancelStatus ? std::atoll(k.cancelStatus) : 0;
    if (branchField < 0 || idField < 0)
        return 1;

    int row = 0;
    while (MYSQL_ROW cells = mysql_fetch_row(rows)) {
        if (goneField >= 0 && CellInt(cells, goneField) == 1)
            continue; // removed already
        ++row;
        PostRowPosition(std::min(row, count), count);
        const unsigned long* lengths = mysql_fetch_lengths(rows);
        int rc;
        if (statusField >= 0 && CellInt(cells, statusField) >= cancelled) {
            sqlite3_bind_int64(remove.get(), 1, CellInt(cells, branchField));
            sqlite3_bind_int64(remove.get(), 2, CellInt(cells, idField));
            rc = remove.Run();
        } else {
            char rounded[64];
            for (size_t c = 0; c < k.columns.size(); ++c) {
                const int at = static_cast<int>(c) + 1;
                const int f = field[c];
                switch (k.columns[c].source) {
                case Source::Zero:
                    sqlite3_bind_int(write.get(), at, 0);
                    break;
                case Source::Empty:
                    sqlite3_bind_text(write.get(), at, "", 0, SQLITE_STATIC);
                    break;
                case Source::Rounded:
                    // SQLite's own formatting and the C rule of reading: both free of the locale.
                    sqlite3_snprintf(sizeof rounded, rounded, "%.*f", k.columns[c].decimals,
                                     f >= 0 && cells[f] ? LeadingDouble(cells[f]) : 0.0);
                    sqlite3_bind_text(write.get(), at, rounded, -1, SQLITE_TRANSIENT);
                    break;
                case Source::Server:
                    if (f >= 0 && cells[f])
                        sqlite3_bind_text(write.get(), at, cells[f], static_cast<int>(lengths[f]), SQLITE_STATIC);
                    else if (f >= 0 && IS_NUM(fields[f].type))
                        sqlite3_bind_int(write.get(), at, 0);
                    else
                        sqlite3_bind_text(write.get(), at, "", 0, SQLITE_STATIC);
                    break;
                }
            }
            rc = write.Run();
        }
        // One row that cannot be written does not stop the others.
        if (rc != SQLITE_OK) {
            cache.Note("a copied row could not be written");
            ++failed;
        }
    }
    written = row - failed;
    return 0;
}

template <class Rec, class Writer>
int CDataTransfer::WriteStep(int key, const QString& text, std::vector<std::unique_ptr<Rec>>& rows, Writer write,
                             const QString& newTime)
{
    if (afterRead)
        afterRead(key);
    const int count = static_cast<int>(rows.size());
    // Nothing changed: nothing to write, and the mark stays as it is.
    if (count == 0)
        return 0;
    ReportProgress(count, text);
    if (local->Begin() != 0)
        return 1;
    int failed = 0;
    for (const auto& rec : rows)
        if (write(*rec) != 0)
            ++failed;
    copied[key] = count - failed;
    bool stored = false;
    if (failed == 0)
        stored = local->ExecuteUtf8(SqlText("replace into dbinfo(iKey,strValue)values(%d,'%q');", key,
                                            WideToUtf8(newTime).c_str())) == 0;
    if (local->Commit() != 0) {
        local->Rollback();
        return 1;
    }
    if (!stored)
        return 1;
    syncTimes[key] = newTime;
    return 0;
}

int CDataTransfer::SyncCardTypes()
{
    const QString before = syncTimes[kSyncCardTypes];
    const int rc = SyncStreamed(CardTypeKind());
    if (rc == 0 && syncTimes[kSyncCardTypes] != before)
        CfgWriteAsyncCardTypeSyncTime(syncTimes[kSyncCardTypes]);
    return rc;
}

int CDataTransfer::SyncMembers()
{
    return SyncStreamed(MemberKind());
}

int CDataTransfer::SyncCards()
{
    return SyncStreamed(CardKind());
}

int CDataTransfer::SyncTeachers()
{
    const QString& newTime = JobTime();
    if (newTime.isEmpty())
        return 1;
    const std::string since = ChangedSince("editDate", kSyncTeachers);
    auto result = remote->QueryResult(StrFormat("SELECT %s from t_teacher where uCompId=%d%s%s;", kCachedTeacherColumns,
                                                companyId, since.empty() ? "" : " and ", since.c_str()),
                                      1);
    if (!result)
        return 1;
    std::vector<std::unique_ptr<TeacherRec>> rows;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<TeacherRec>();
        rec->FromRemoteRow(*row);
        rec->strPwd.clear();
        rec->editDate = row->GetString("editDate");
        rec->uEditOper = row->GetInt("uEditOper");
        rec->strEditOper = row->GetString("strEditOper");
        rows.push_back(std::move(rec));
    }
    return WriteStep(
        kSyncTeachers, QStringLiteral("正在同步教师信息……"), rows,
        [this](TeacherRec& r) { return ReplaceTeacher(*local, r); }, newTime);
}

int CDataTransfer::SyncPresses()
{
    const QString& newTime = JobTime();
    if (newTime.isEmpty())
        return 1;
    // Publishers are shared by all companies.
    const std::string since = ChangedSince("ps_tmLstEdit", kSyncPresses);
    auto result = remote->QueryResult(
        StrFormat("SELECT * from press%s%s;", since.empty() ? "" : " where ", since.c_str()), 1);
    if (!result)
        return 1;
    std::vector<std::unique_ptr<PublisherRec>> rows;
    while (auto row = result->FetchRow())
        rows.push_back(std::make_unique<PublisherRec>(PublisherRec::FromRemoteRow(*row)));
    return WriteStep(
        kSyncPresses, QStringLiteral("正在出版社信息……"), rows,
        [this](PublisherRec& r) { return ReplacePress(*local, r); }, newTime);
}

int CDataTransfer::SyncCache()
{
    failedSteps = 0;
    copied.fill(0);
    jobTime.clear();
    if (remote && remote->IsOpen() && local && (local->IsOpen() || local->Open() == 0)) {
        ReadSyncTimes();
        // Each table is brought up to date on its own; a step that fails keeps its table's
        // watermark, so the next start fetches those rows again.
        for (int (CDataTransfer::*step)() : {&CDataTransfer::SyncCardTypes, &CDataTransfer::SyncMembers,
                                             &CDataTransfer::SyncCards, &CDataTransfer::SyncTeachers,
                                             &CDataTransfer::SyncPresses})
            if ((this->*step)() != 0)
                ++failedSteps;
    }
    // The steps that failed go with the end, so that the window can look at the file.
    PostUm(ownerHwnd, UM_LOAD_DONE, 1, failedSteps);
    return 0;
}

void SyncThread(std::unique_ptr<CDataTransfer> engine)
{
    if (engine) {
        // The job reports its end to its window itself.
        FailureIsHarmless(engine->SyncCache());
        if (engine->FailedSteps() != 0)
            OutputDebugText(QStringLiteral("cache sync: %1 step(s) failed\r\n").arg(engine->FailedSteps()));
    }
    engine.reset();
}
