// The start-up synchronisation into an empty cache file, against a raw stream of the same
// server rows into the same SQLite tables in one transaction; and a synchronisation with
// nothing changed.
#include "test_server.h"

#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/records_members.h"
#include "local/datatransfer.h"
#include "local/dblocal.h"

#include <benchmark/benchmark.h>
#include <mysql.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMembers = 50000;
constexpr int kCards = 50000;
constexpr int kCardTypes = 200;

std::unique_ptr<testsupport::TestDatabase> g_db;
std::unique_ptr<QTemporaryDir> g_dir;

void Die(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(1);
}

void Prepare()
{
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok())
        Die(g_db->Error());
    g_dir = std::make_unique<QTemporaryDir>();
    g_cfgIniPath = g_dir->filePath("cfg.ini");
    CDBRemote store(g_db->Settings());
    if (store.Open() != 0)
        Die(store.GetLastErrorText().toStdString());
    const char* const fill[] = {
        "SET SESSION max_recursive_iterations = 100000",
        "INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin,"
        " mem_strBirth, mem_uSex, mem_strPhone, mem_strEmail, mem_dYuE, mem_strPwd, mem_strAddDate, mem_strAddOper,"
        " mem_strEditDate, mem_strEditOper, mem_strRemark, strAddr)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)"
        " SELECT i, 1, 2 + i % 5, CONCAT('HY', LPAD(i, 8, '0')), CONCAT('读者', i), CONCAT('DZ', i), '2015-06-01',"
        " i % 2, CONCAT('138', LPAD(i, 8, '0')), CONCAT('r', i, '@example.com'), i / 100,"
        " '$2b$10$abcdefghijklmnopqrstuuZ4bVbC3nlG5Ugm4hXJrK0uLZ5O9Cp7a', '2024-01-01 09:00:00', '管理员',"
        " '2024-05-01 10:00:00', '管理员', '备注', CONCAT('某市某路', i, '号') FROM n",
        "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
        " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strExpDate, strAddDate, strEditDate, uAddOper,"
        " strAddOper, uEditOper, strEditOper, strRemark)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)"
        " SELECT i, 1, 2 + i % 5, i, CONCAT('HY', LPAD(i, 8, '0')), CONCAT('读者', i), CONCAT('DZ', i), i % 2,"
        " CONCAT('138', LPAD(i, 8, '0')), 1 + i % 40, '月卡', 0, 10, '2999-01-01', '2024-01-01',"
        " '2024-05-01 10:00:00', 1, '管理员', 1, '管理员', '' FROM n",
        "INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYouXiaoQi, mt_uYajin, mt_dFeiYong,"
        " mt_uChiShuCount, mt_uChiShuDay, mt_fZheKou, mt_tmEditDate)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " SELECT i, 2 + i % 5, 1, CONCAT('卡类', i), 12, 100, 0.5, 5, 30, 0.8, '2024-05-01 10:00:00' FROM n",
    };
    for (const char* sql : fill)
        if (store.ExecuteUtf8(sql) != 0)
            Die(store.GetLastErrorText().toStdString());
}

// A new cache file as the start-up builds it.
std::unique_ptr<CDBLocal> NewCache(const QString& name)
{
    const QString path = g_dir->filePath(name);
    QFile::remove(path);
    auto cache = std::make_unique<CDBLocal>(path);
    if (cache->Create() != 0 || cache->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")) != 0 ||
        cache->ExecuteUtf8("replace into DBINFO(iKey,strValue)values(1,11)") != 0)
        Die("cannot build the cache file");
    return cache;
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
    insert += std::string(",") + flag + ") values(" + marks + ",1)";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        Die(sqlite3_errmsg(db));
    if (mysql_query(conn, select) != 0)
        Die(mysql_error(conn));
    MYSQL_RES* res = mysql_use_result(conn);
    const unsigned fieldCount = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    std::vector<int> source(columns.size(), -1);
    for (size_t c = 0; c < columns.size(); ++c)
        for (unsigned f = 0; f < fieldCount; ++f)
            if (strcasecmp(fields[f].name, columns[c]) == 0)
                source[c] = static_cast<int>(f);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        for (size_t c = 0; c < columns.size(); ++c) {
            const int f = source[c];
            if (f >= 0 && row[f])
                sqlite3_bind_text(stmt, static_cast<int>(c) + 1, row[f], static_cast<int>(len[f]), SQLITE_STATIC);
            else
                sqlite3_bind_text(stmt, static_cast<int>(c) + 1, "", 0, SQLITE_STATIC);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            Die(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }
    mysql_free_result(res);
    sqlite3_finalize(stmt);
}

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

void RawStreamIntoEmptyCache(benchmark::State& state)
{
    CDBRemote store(g_db->Settings());
    store.Open();
    for (auto _ : state) {
        state.PauseTiming();
        NewCache(QStringLiteral("raw.cach")).reset();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(g_dir->filePath("raw.cach").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        RawStream(store.Handle(), db, "select * from memtype where mt_uCompId = 1", "memtype", kCardTypeTarget,
                  "uAsync");
        RawStream(store.Handle(), db,
                  (std::string("select ") + kMemberColumns + " from member where mem_uCompId=1").c_str(), "member",
                  kMemberTarget, "uAsync");
        RawStream(store.Handle(), db, "select * from membkcards where uCompId=1", "membkcards", kCardTarget,
                  "Async");
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * (kMembers + kCards + kCardTypes));
}

void SyncIntoEmptyCache(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = NewCache(QStringLiteral("sync.cach"));
        auto remote = std::make_shared<CDBRemote>(g_db->Settings());
        remote->Open();
        state.ResumeTiming();
        CDataTransfer engine(remote, cache.get(), 1, 2, WindowHandle::None);
        engine.SyncCache();
        if (engine.copied[kSyncMembers] != kMembers || engine.copied[kSyncCards] != kCards ||
            engine.copied[kSyncCardTypes] != kCardTypes)
            Die("the sync did not copy every row");
    }
    state.SetItemsProcessed(state.iterations() * (kMembers + kCards + kCardTypes));
}

void SyncWithNothingChanged(benchmark::State& state)
{
    auto cache = NewCache(QStringLiteral("current.cach"));
    auto remote = std::make_shared<CDBRemote>(g_db->Settings());
    remote->Open();
    CDataTransfer(remote, cache.get(), 1, 2, WindowHandle::None).SyncCache();
    for (auto _ : state) {
        CDataTransfer engine(remote, cache.get(), 1, 2, WindowHandle::None);
        engine.SyncCache();
        if (engine.copied[kSyncMembers] != 0 || engine.copied[kSyncCards] != 0)
            Die("the second sync copied rows");
    }
}

BENCHMARK(RawStreamIntoEmptyCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SyncIntoEmptyCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SyncWithNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

// Prints the ratio of the synchronisation to the raw stream and the unchanged sync's time.
class SyncReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            const double ms = r.GetAdjustedRealTime();
            if (name.rfind("RawStreamIntoEmptyCache", 0) == 0)
                raw = ms;
            else if (name.rfind("SyncIntoEmptyCache", 0) == 0)
                sync = ms;
            else if (name.rfind("SyncWithNothingChanged", 0) == 0)
                unchanged = ms;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (raw > 0 && sync > 0)
            std::printf("ratio sync / raw stream into an empty cache: %.2fx (goal at most 1.5x)\n", sync / raw);
        if (unchanged > 0)
            std::printf("sync with nothing changed: %.1f ms (goal under 100 ms)\n", unchanged);
    }

private:
    double raw = 0;
    double sync = 0;
    double unchanged = 0;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Prepare();
    SyncReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_db.reset();
    g_dir.reset();
    return 0;
}
