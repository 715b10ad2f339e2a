// The start-up cache load (members, cards and card types from the cache file into the
// application cache), against a raw prepared-statement loop that fills the same records and
// files them into the same maps; on the calling thread and on a worker thread as at login.
// Then the peak memory of a fresh process that loads the same file.
#include "pairbench.h"
#include "rawcacheload.h"

#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "local/dblocal.h"
#include "local/localcache.h"

#include <sqlite3.h>

#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>

extern char** environ;

namespace {

constexpr int kMembers = 50000;
constexpr int kCards = 50000;
constexpr int kCardTypes = 200;

using pairbench::Die;
using pairbench::RawLoad;

// A cache file as the synchronisation leaves it for a company of 50k members and cards in
// five branches: names, numbers, phones and addresses differ, dates spread over years, a few
// operators, one card in ten past its expiry.
void BuildCacheFile(const QString& path)
{
    CDBLocal cache(path);
    if (cache.Create() != 0 || cache.RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")) != 0)
        Die("cannot build the cache file");
    const std::string fill[] = {
        "BEGIN",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMembers) + ")"
        " INSERT INTO member (mem_uId, mem_uLibId, mem_uCompId, mem_strCardId, mem_strName, mem_strJianPin,"
        " mem_strNickName, mem_strBirth, mem_uSex, mem_strShenFenz, mem_strPhone, mem_strEmail, mem_uStatu,"
        " mem_uReadBkCount, mem_dYuE, mem_strPwd, uReferrer, strInfoFrom, strReferrer, mem_strAddDate,"
        " mem_uAddOper, mem_strAddOper, mem_strEditDate, mem_uEditOper, mem_strEditOper, strAddr, mem_strRemark,"
        " uAsync)"
        " SELECT i, 2 + i % 5, 1, printf('HY%08d', i), '读者' || i, 'DZ' || i, '', date('2010-01-01', '+' || (i % 4000) || ' days'),"
        " i % 2, '', printf('138%08d', i), 'r' || i || '@example.com', 0, i % 40, (i % 1000) / 10.0, '', 0,"
        " '', '', date('2020-01-01', '+' || (i % 1500) || ' days'), 1 + i % 4, '管理员' || (i % 4),"
        " datetime('2024-01-01 08:00:00', '+' || (i * 37 % 31536000) || ' seconds'), 1 + i % 4, '管理员' || (i % 4),"
        " '某市某路' || i || '号', CASE WHEN i % 20 = 0 THEN '常来' ELSE '' END, 1 FROM n",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kCards) + ")"
        " INSERT INTO membkcards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
        " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strAddDate, uAddOper, strAddOper, strExpDate,"
        " uSaleTeacher, uRenewTeacher, strRenewDate, strEditDate, uEditOper, strEditOper, strRemark, Async)"
        " SELECT i, 1, 2 + i % 5, i, printf('HY%08d', i), '读者' || i, 'DZ' || i, i % 2, printf('138%08d', i),"
        " 1 + i % 40, '月卡' || (i % 40), i % 7 = 0, 10, date('2020-01-01', '+' || (i % 1500) || ' days'),"
        " 1 + i % 4, '管理员' || (i % 4),"
        " CASE WHEN i % 10 = 0 THEN '2023-06-30' ELSE date('2027-01-01', '+' || (i % 900) || ' days') END,"
        " i % 3, i % 3, '', datetime('2024-01-01 08:00:00', '+' || (i * 53 % 31536000) || ' seconds'),"
        " 1 + i % 4, '管理员' || (i % 4), '', 1 FROM n",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kCardTypes) + ")"
        " INSERT INTO memtype (mt_uCompId, mt_uLibId, mt_uId, mt_strName, mt_uYouXiaoQi, mt_uYajin, mt_uHuifei,"
        " mt_uPower, mt_uShouFeiMode, mt_dFeiYong, mt_uTimes, mt_dChaoQiJs, mt_uChiShuCount, mt_uRenewTimes,"
        " mt_uChiShuDay, mt_dLostBei, mt_fZheKou, mt_uHoliday, mt_uOperId, mt_strOperDate, uAsync)"
        " SELECT 1, 2 + i % 5, i, '月卡' || i, 12, 100, 20, 0, i % 3, 0.5, 30, 0.1, 5, 2, 30, 1.5, '0.80', 0, 0,"
        " '', 1 FROM n",
        "COMMIT",
    };
    for (const std::string& sql : fill)
        if (cache.ExecuteUtf8(sql) != 0)
            Die(cache.GetLastErrorText().toStdString());
}

// ---- the program's path ----

void ProgramLoad(CDBLocal& store, AppCache& cache)
{
    if (LoadLocalMembers(store, cache, false) != 0 || LoadLocalCards(store, cache) != 0 ||
        LoadLocalCardTypes(store, cache) != 0)
        Die("the cache load failed");
}

void Check(const AppCache& cache)
{
    size_t members = 0, cards = 0, types = 0;
    for (const auto& [id, b] : cache.branches) {
        members += b->members.size();
        cards += b->cards.size();
        types += b->cardTypes.size();
    }
    if (members != kMembers || cards != kCards || types != kCardTypes)
        Die("the load missed rows");
}

void OnWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

// The process's peak resident memory in KB (VmHWM: unlike ru_maxrss it starts afresh at exec).
long PeakRssKb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        Die("cannot read /proc/self/status");
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

// The child of the peak-memory measure: the process's peak before and after one load.
int PeakChild(const char* path)
{
    const long before = PeakRssKb();
    CDBLocal store(QString::fromUtf8(path));
    if (store.Open() != 0)
        Die("cannot open the cache file");
    AppCache cache;
    cache.companyId = 1;
    OnWorker([&] { ProgramLoad(store, cache); });
    Check(cache);
    const long after = PeakRssKb();
    std::printf("peak memory of a process loading the cache: %.1f MB (%.1f MB before the load;"
                " %.2f KB a member or card)\n",
                after / 1024.0, before / 1024.0, (after - before) / double(kMembers + kCards));
    return 0;
}

void MeasurePeak(const QString& path)
{
    const std::string file = path.toStdString();
    char self[] = "/proc/self/exe";
    char flag[] = "--peak";
    char* argv[] = {self, flag, const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        Die("cannot start the peak-memory child");
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

// A child's first load of the file, as the load at login is the first of its process.
int ColdChild(const char* side, const char* path)
{
    AppCache cache;
    cache.companyId = 1;
    double ms = 0;
    if (std::strcmp(side, "raw") == 0) {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(path, &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Die("cannot open the cache file");
        ms = pairbench::TimeMs([&] { OnWorker([&] { RawLoad(raw, cache); }); });
        sqlite3_close(raw);
    } else {
        CDBLocal store(QString::fromUtf8(path));
        if (store.Open() != 0)
            Die("cannot open the cache file");
        ms = pairbench::TimeMs([&] { OnWorker([&] { ProgramLoad(store, cache); }); });
    }
    Check(cache);
    pairbench::ReportChildRun(ms, pairbench::PeakRssKb());
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return PeakChild(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--cold") == 0)
        return ColdChild(argv[2], argv[3]);
    int pairs = 15;
    if (argc > 1)
        pairs = std::max(1, std::atoi(argv[1]));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("load.cach"));
    BuildCacheFile(path);
    std::printf("cache file: %.1f MB, %d members, %d cards, %d card types\n", QFileInfo(path).size() / 1048576.0,
                kMembers, kCards, kCardTypes);

    CDBLocal store(path);
    if (store.Open() != 0)
        Die("cannot open the cache file");
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        Die("cannot open the cache file");

    std::unique_ptr<AppCache> cache;
    auto fresh = [&] {
        cache = std::make_unique<AppCache>();
        cache->companyId = 1;
    };
    auto rawLoad = [&] {
        RawLoad(raw, *cache);
        Check(*cache);
    };
    auto programLoad = [&] {
        ProgramLoad(store, *cache);
        Check(*cache);
    };
    // The freeing of the last load's records stays out of the timing.
    pairbench::Run("cache load 50k+50k", pairs, rawLoad, programLoad, fresh);
    pairbench::Run("cache load 50k+50k, worker thread", pairs, [&] { OnWorker(rawLoad); },
                   [&] { OnWorker(programLoad); }, fresh);
    cache.reset();
    sqlite3_close(raw);

    // The first load of a process, which is the one at login.
    const std::string file = path.toStdString();
    pairbench::RunChildren("cache load 50k+50k, first in its process", pairs, "--cold raw " + file,
                           "--cold program " + file);

    // The check of the file at the start: after a clean close against every page read.
    FailureIsHarmless(store.Close());
    CDBLocal checked(path);
    if (checked.Open() != 0)
        Die("cannot open the cache file");
    if (checked.MarkClosedCleanly() != 0)
        Die("cannot mark the cache file");
    QString reason;
    pairbench::Run(
        "start check, clean close vs every page", pairs,
        [&] {
            if (checked.CheckIntact(reason) != LocalFileState::Sound)
                Die(reason.toStdString());
        },
        [&] {
            if (checked.CheckAtStart(reason) != LocalFileState::Sound)
                Die(reason.toStdString());
        },
        [&] {
            if (checked.MarkClosedCleanly() != 0)
                Die("cannot mark the file closed");
        });
    FailureIsHarmless(checked.Close());
    MeasurePeak(path);
    return 0;
}
