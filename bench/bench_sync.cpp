// The start-up synchronisation into an empty cache file, against a raw stream of the same
// server rows into the same SQLite tables in one transaction; and the synchronisation with
// nothing changed at 10k, 50k and 200k members, against only checking for changes: the
// stored time marks read, the server's time asked once, and once per kind its changes since its
// mark asked for. The two paths of each benchmark run as pairs in random order.
#include "test_server.h"

#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/records/records_members.h"
#include "local/datatransfer.h"
#include "local/dblocal.h"
#include "cachefile.h"
#include "pairbench.h"
#include "statementtimes.h"

#include <mysql.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Card types per company, and the number SyncOrDie expects from a full copy. The cards use types 1
// to 40 only, so this must stay at 40 or more for each card's type to exist.
constexpr int kCardTypes = 200;

// Companies of three sizes, each with as many cards as members, in branches of their own;
// every row last changed long ago.
struct Company {
    // Ten times the id is the company's first branch: company 2 owns branches 20 to 24.
    int id;
    int members;
};
// Row ids start again at 1 for each company, so a row is told apart by its company or branch as
// well as its id.
constexpr Company kCompanies[] = {{1, 10000}, {2, 50000}, {3, 200000}};
// The label in BenchFullCopy says 50k in plain text, so it has to change together with this
// choice.
constexpr Company kFullCopy = kCompanies[1];

std::unique_ptr<testsupport::TestDatabase> g_db;
std::unique_ptr<QTemporaryDir> g_dir;

// Does not return, so callers go on without an else. std::exit still destroys the globals g_db and
// g_dir, but not the local objects of the functions it leaves.
void Die(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(1);
}

// Puts the row count, company and first branch into a statement: for company 2, "$L + i % 5"
// becomes "20 + i % 5".
std::string Fill(const char* templ, const Company& c, int count)
{
    const std::string n = std::to_string(count), comp = std::to_string(c.id), lib = std::to_string(c.id * 10);
    std::string sql = templ;
    // Each key is searched from the start until none is left, so a value must not contain its own
    // key or the loop would not end. The values here are digits only.
    for (auto [key, value] : {std::pair<std::string, std::string>{"$N", n}, {"$C", comp}, {"$L", lib}})
        for (size_t at; (at = sql.find(key)) != std::string::npos;)
            sql.replace(at, key.size(), value);
    return sql;
}

void Prepare()
{
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok())
        Die(g_db->Error());
    g_dir = std::make_unique<QTemporaryDir>();
    // Set before the first store is opened, so that the settings path already points into the
    // temporary directory.
    g_cfgIniPath = g_dir->filePath("cfg.ini");
    CDBRemote store(g_db->Settings());
    if (store.Open() != 0)
        Die(store.GetLastErrorText().toStdString());
    // Both templates are filled with the company's member count, and card i belongs to member i.
    // That is why SyncOrDie can expect the same number of cards as members.
    const char* const fill[] = {
        "INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin,"
        " mem_strBirth, mem_uSex, mem_strPhone, mem_strEmail, mem_dYuE, mem_strPwd, mem_strAddDate, mem_strAddOper,"
        " mem_strEditDate, mem_strEditOper, mem_strRemark, strAddr)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $N)"
        " SELECT i, $C, $L + i % 5, CONCAT('HY', LPAD(i, 8, '0')), CONCAT('读者', i), CONCAT('DZ', i), '2015-06-01',"
        " i % 2, CONCAT('138', LPAD(i, 8, '0')), CONCAT('r', i, '@example.com'), i / 100,"
        " '$2b$10$abcdefghijklmnopqrstuuZ4bVbC3nlG5Ugm4hXJrK0uLZ5O9Cp7a', '2024-01-01 09:00:00', '管理员',"
        " '2024-05-01 10:00:00', '管理员', '备注', CONCAT('某市某路', i, '号') FROM n",
        "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
        " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strExpDate, strAddDate, strEditDate, uAddOper,"
        " strAddOper, uEditOper, strEditOper, strRemark)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $N)"
        " SELECT i, $C, $L + i % 5, i, CONCAT('HY', LPAD(i, 8, '0')), CONCAT('读者', i), CONCAT('DZ', i), i % 2,"
        " CONCAT('138', LPAD(i, 8, '0')), 1 + i % 40, '月卡', 0, 10, '2999-01-01', '2024-01-01',"
        " '2024-05-01 10:00:00', 1, '管理员', 1, '管理员', '' FROM n",
    };
    // Kept apart from the templates above because it is filled with kCardTypes and not with the
    // member count.
    const char* const types =
        "INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYouXiaoQi, mt_uYajin, mt_dFeiYong,"
        " mt_uChiShuCount, mt_uChiShuDay, mt_fZheKou, mt_tmEditDate)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $N)"
        " SELECT i, $L + i % 5, $C, CONCAT('卡类', i), 12, 100, 0.5, 5, 30, 0.8, '2024-05-01 10:00:00' FROM n";
    // The largest company needs nearly 200,000 recursion steps. The limit belongs to the session,
    // so the inserts must run on this same connection.
    if (store.ExecuteUtf8("SET SESSION max_recursive_iterations = 1000000") != 0)
        Die(store.GetLastErrorText().toStdString());
    for (const Company& c : kCompanies) {
        for (const char* sql : fill)
            if (store.ExecuteUtf8(Fill(sql, c, c.members)) != 0)
                Die(store.GetLastErrorText().toStdString());
        if (store.ExecuteUtf8(Fill(types, c, kCardTypes)) != 0)
            Die(store.GetLastErrorText().toStdString());
    }
}

// A new cache file as the start-up builds it.
std::unique_ptr<CDBLocal> NewCache(const QString& name)
{
    return pairbench::NewCacheFile(g_dir->filePath(name));
}

// Streams one query's rows into a cache table with one prepared statement: every target
// column bound from the result column of the same name ('' when the result has none, 1
// for the flag column).
void RawStream(MYSQL* conn, sqlite3* db, const char* select, const char* table,
               const std::vector<const char*>& columns, const char* flag)
{
    std::string insert = std::string("replace into ") + table + "(";
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        insert += (i ? "," : "") + std::string(columns[i]);
        marks += i ? ",?" : "?";
    }
    // The flag column is a constant and takes no mark: columns a and b with flag f give "replace
    // into t(a,b,f) values(?,?,1)".
    insert += std::string(",") + flag + ") values(" + marks + ",1)";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        Die(sqlite3_errmsg(db));
    if (mysql_query(conn, select) != 0)
        Die(mysql_error(conn));
    // Rows come from the server as they are fetched and are not stored first. Until the last row
    // is read and the result freed, this connection can run no other query, so the tables are
    // copied one after another.
    MYSQL_RES* res = mysql_use_result(conn);
    const unsigned fieldCount = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    // Worked out once per query: the result column for each target column, or -1 when the result
    // has none. Names match without regard to case, and if a name occurs twice the later column
    // wins.
    std::vector<int> source(columns.size(), -1);
    for (size_t c = 0; c < columns.size(); ++c)
        for (unsigned f = 0; f < fieldCount; ++f)
            if (strcasecmp(fields[f].name, columns[c]) == 0)
                source[c] = static_cast<int>(f);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        for (size_t c = 0; c < columns.size(); ++c) {
            const int f = source[c];
            // A NULL value is stored as '' too, like a missing column. SQLITE_STATIC makes SQLite
            // keep the pointer without copying, so the row must be written before the next fetch
            // replaces its buffer.
            if (f >= 0 && row[f])
                sqlite3_bind_text(stmt, static_cast<int>(c) + 1, row[f], static_cast<int>(len[f]), SQLITE_STATIC);
            else
                sqlite3_bind_text(stmt, static_cast<int>(c) + 1, "", 0, SQLITE_STATIC);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            Die(sqlite3_errmsg(db));
        // Makes the statement ready for the next row. The old bindings stay, but every mark is
        // bound again before the next step, so no pointer into an earlier row is read.
        sqlite3_reset(stmt);
    }
    mysql_free_result(res);
    sqlite3_finalize(stmt);
}

// The order only sets the mark numbers, since values are found by name. Each name must exist in
// the cache table, or preparing the insert ends the bench.
const std::vector<const char*> kMemberTarget = {
    "mem_uId", "mem_uLibId", "mem_uCompId", "mem_strCardId", "mem_strName", "mem_strJianPin", "mem_strNickName",
    "mem_strBirth", "mem_uSex", "mem_strShenFenz", "mem_strPhone", "mem_strEmail", "mem_uStatu",
    "mem_uReadBkCount", "mem_dYuE", "uReferrer", "strInfoFrom", "strReferrer", "mem_strAddDate", "mem_uAddOper",
    "mem_strAddOper", "mem_strEditDate", "mem_uEditOper", "mem_strEditOper", "strAddr", "mem_strRemark"};
const std::vector<const char*> kCardTarget = {
    "uId", "uCompId", "uLibId", "uMemId", "strMemCId", "strMemName", "strJianPin", "uMemSex", "strMemPhone",
    "uTypeId", "strTpName", "uStatu", "uLeftTimes", "strAddDate", "uAddOper", "strAddOper", "strExpDate",
    "uSaleTeacher", "uRenewTeacher", "strRenewDate", "strEditDate", "uEditOper", "strEditOper", "strRemark"};
const std::vector<const char*> kCardTypeTarget = {
    "mt_uCompId", "mt_uLibId", "mt_uId", "mt_strName", "mt_uYouXiaoQi", "mt_uYajin", "mt_uHuifei", "mt_uPower",
    "mt_uShouFeiMode", "mt_dFeiYong", "mt_uTimes", "mt_dChaoQiJs", "mt_uChiShuCount", "mt_uRenewTimes",
    "mt_uChiShuDay", "mt_dLostBei", "mt_fZheKou", "mt_uHoliday"};

// ---- into an empty cache file ----

void RawFullCopy(MYSQL* conn, const Company& c)
{
    sqlite3* db = nullptr;
    // Opened without the create flag, so the file and its tables must already be there; the setup
    // step in BenchFullCopy makes them before this runs.
    sqlite3_open_v2(g_dir->filePath("raw.cach").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // One transaction spans all three tables. Without it SQLite would commit after every single
    // row, and the raw side would mostly measure commits.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const std::string comp = std::to_string(c.id);
    // The joined query text is a temporary that lives until the call returns, which is long enough
    // as RawStream does not keep the pointer.
    RawStream(conn, db, ("select * from memtype where mt_uCompId = " + comp).c_str(), "memtype", kCardTypeTarget,
              "uAsync");
    RawStream(conn, db, (std::string("select ") + kMemberColumns + " from member where mem_uCompId=" + comp).c_str(),
              "member", kMemberTarget, "uAsync");
    // The flag column is named Async in this table and uAsync in the other two.
    RawStream(conn, db, ("select * from membkcards where uCompId=" + comp).c_str(), "membkcards", kCardTarget, "Async");
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Runs one sync and ends the bench unless its counts are exact: 50000 expects 50000 members, 50000
// cards and 200 card types, while 0 expects none of them. A negative number would check for
// failures only.
void SyncOrDie(const std::shared_ptr<CDBRemote>& remote, CDBLocal* cache, const Company& c, int expectMembers)
{
    CDataTransfer engine(remote, cache, c.id, c.id * 10, WindowHandle::None);
    if (engine.SyncCache() != 0 || engine.FailedSteps() != 0 ||
        (expectMembers >= 0 &&
         (engine.copied[kSyncMembers] != expectMembers || engine.copied[kSyncCards] != expectMembers ||
          engine.copied[kSyncCardTypes] != (expectMembers ? kCardTypes : 0))))
        Die("the sync did not copy what it should");
}

void BenchFullCopy(int pairs)
{
    CDBRemote rawStore(g_db->Settings());
    if (rawStore.Open() != 0)
        Die("cannot connect");
    // The program's side has a connection of its own, shared with the engine that SyncOrDie makes
    // for each run.
    auto remote = std::make_shared<CDBRemote>(g_db->Settings());
    if (remote->Open() != 0)
        Die("cannot connect");
    // Declared outside the callables because the setup step replaces it; the timed one asks for
    // the pointer on each run and so gets the newest cache.
    std::unique_ptr<CDBLocal> cache;
    pairbench::Run(
        "sync into an empty cache, 50k", pairs, [&] { RawFullCopy(rawStore.Handle(), kFullCopy); },
        [&] { SyncOrDie(remote, cache.get(), kFullCopy, kFullCopy.members); },
        [&] {
            // The old cache is closed before a new one of the same name is made. The raw file is
            // closed again at once, since RawFullCopy opens it through its own handle.
            cache.reset();
            NewCache(QStringLiteral("raw.cach")).reset();
            cache = NewCache(QStringLiteral("sync.cach"));
        });
}

// ---- nothing changed ----

// What any synchronisation must do when nothing changed: read the marks, ask the server's
// time once and ask once for each kind's changes since its mark (and, where the server records
// them, its deletions).
void RawCheckForChanges(MYSQL* conn, sqlite3* db, const Company& c, bool deletions)
{
    // Indexed by iKey. Keys outside 0 to 9 are skipped, and a mark that is not stored stays an
    // empty text. Each value is copied, as SQLite's text is valid only until the next step.
    std::string marks[10];
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "select iKey, strValue from DBINFO", -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
        const int key = sqlite3_column_int(read, 0);
        if (key >= 0 && key < 10)
            marks[key] = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
    }
    sqlite3_finalize(read);
    // Every statement sent through here must give at least one row, as NOW() and a bare count do;
    // an empty result counts as a failure. The result is stored whole and freed, leaving the
    // connection ready for the next question.
    auto ask = [&](const std::string& sql) {
        if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
            Die(mysql_error(conn));
        MYSQL_RES* res = mysql_store_result(conn);
        MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr;
        if (!row)
            Die("no answer");
        mysql_free_result(res);
    };
    ask("SELECT NOW()");
    const std::string comp = std::to_string(c.id);
    // Once per cached kind: its changes and, where the server records them, its deletions.
    auto askKind = [&](const char* table, const char* company, const char* edited, int key) {
        // The comparison is >=, so a row edited at exactly the mark's time is counted as well.
        std::string sql = std::string("select (select count(*) from ") + table + " where " + company + "=" + comp +
                          " and " + edited + ">='" + marks[key] + "')";
        // The deletions become a second column of the same select, so a kind still costs one round
        // trip.
        if (deletions)
            sql += std::string(", (select count(*) from deletedrows where dr_strTable='") + table +
                   "' and dr_uCompId=" + comp + " and dr_tmDeleted>='" + marks[key] + "')";
        ask(sql);
    };
    // The last argument is the kind's iKey in DBINFO: 2 for card types, 4 for members and 3 for
    // cards.
    askKind("memtype", "mt_uCompId", "mt_tmEditDate", 2);
    askKind("member", "mem_uCompId", "mem_strEditDate", 4);
    askKind("membkcards", "uCompId", "strEditDate", 3);
    // Teachers and presses are asked for changes only, under marks 5 and 6, and presses without a
    // company condition.
    ask("select count(*) from t_teacher where uCompId=" + comp + " and editDate>='" + marks[5] + "'");
    ask("select count(*) from press where ps_tmLstEdit>='" + marks[6] + "'");
}

void BenchUnchanged(int pairs)
{
    CDBRemote rawStore(g_db->Settings());
    if (rawStore.Open() != 0)
        Die("cannot connect");
    QString found;
    // True only when the query succeeds and names the table, so RawCheckForChanges never asks a
    // table that is not there.
    const bool deletions = rawStore.QueryText("SHOW TABLES LIKE 'deletedrows'", found) == 0 && !found.isEmpty();
    auto remote = std::make_shared<CDBRemote>(g_db->Settings());
    if (remote->Open() != 0)
        Die("cannot connect");
    for (const Company& c : kCompanies) {
        const QString name = QStringLiteral("current%1.cach").arg(c.id);
        auto cache = NewCache(name);
        // An unmeasured full sync fills the cache first, so that the timed syncs after it find
        // nothing new.
        SyncOrDie(remote, cache.get(), c, c.members);
        sqlite3* db = nullptr;
        // A second, read-only handle on the file that the program's cache has open: the raw side
        // reads the marks which the program's syncs keep there.
        sqlite3_open_v2(g_dir->filePath(name).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const std::string line = "sync with nothing changed, " + std::to_string(c.members / 1000) + "k members";
        // Expecting 0 ends the bench if a run copies any member, card or card type, so the figures
        // stand for unchanged data only.
        pairbench::Run(line, pairs, [&] { RawCheckForChanges(rawStore.Handle(), db, c, deletions); },
                       [&] { SyncOrDie(remote, cache.get(), c, 0); });
        // Where the program's time goes (the raw side's statements are its own, unwatched).
        pairbench::StatementTimes times;
        // These are extra syncs after the pairs, so that watching the statements does not weigh on
        // the figures printed above.
        for (int r = 0; r < pairs; ++r)
            times.Time(0, [&] { SyncOrDie(remote, cache.get(), c, 0); });
        std::printf("  %s, by statement:\n", line.c_str());
        times.Print("program");
        sqlite3_close(db);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int pairs = 15;
    // Text that is not a number reads as 0 and is raised to 1.
    if (argc > 1)
        pairs = std::max(1, std::atoi(argv[1]));
    Prepare();
    // The full copy is slower and gets fewer pairs: the default 15 gives 5 here and 30 below,
    // while an argument of 1 gives 3 and 2.
    BenchFullCopy(std::max(3, pairs / 3));
    BenchUnchanged(pairs * 2);
    // The stores and caches were locals of the functions above and are gone by now, so the
    // database and the directory can be removed.
    g_db.reset();
    g_dir.reset();
    return 0;
}
