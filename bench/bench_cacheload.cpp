// The start-up cache load (members, cards and card types from the cache file into the
// application cache), against a raw prepared-statement loop that fills the same records and
// files them into the same maps; on the calling thread and on a worker thread as at login.
// Then the peak memory of a fresh process that loads the same file.
#include "pairbench.h"

#include "data/appcache.h"
#include "data/records_cards.h"
#include "data/records_members.h"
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

// ---- the raw path: one prepared statement per table, columns resolved once ----

struct Query {
    Query(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            Die(sqlite3_errmsg(db));
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            index[sqlite3_column_name(stmt, c)] = c;
    }
    ~Query() { sqlite3_finalize(stmt); }
    int At(const char* name) const
    {
        auto it = index.find(name);
        if (it == index.end())
            Die(std::string("no column ") + name);
        return it->second;
    }
    bool Step() { return sqlite3_step(stmt) == SQLITE_ROW; }
    QString Text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt, c)) : QString();
    }
    int Int(int c) const { return sqlite3_column_int(stmt, c); }
    float Real(int c) const { return static_cast<float>(sqlite3_column_double(stmt, c)); }

    sqlite3_stmt* stmt = nullptr;
    std::unordered_map<std::string, int> index;
};

template <class Rec>
void FileRaw(AppCache& cache, int branch, int id, std::unique_ptr<Rec> rec, RecordMap<Rec> BranchCache::*map)
{
    auto& holder = cache.branches[branch];
    if (!holder)
        holder = std::make_unique<BranchCache>(branch);
    ((*holder).*map)[id] = std::move(rec);
}

void RawLoad(sqlite3* db, AppCache& cache)
{
    {
        Query q(db, "select * from member where mem_uCompId=1");
        const int id = q.At("mem_uId"), comp = q.At("mem_uCompId"), lib = q.At("mem_uLibId"),
                  no = q.At("mem_strCardId"), name = q.At("mem_strName"), jp = q.At("mem_strJianPin"),
                  nick = q.At("mem_strNickName"), birth = q.At("mem_strBirth"), sex = q.At("mem_uSex"),
                  sfz = q.At("mem_strShenFenz"), phone = q.At("mem_strPhone"), mail = q.At("mem_strEmail"),
                  statu = q.At("mem_uStatu"), yue = q.At("mem_dYuE"), add = q.At("mem_strAddDate"),
                  addOp = q.At("mem_uAddOper"), addOpName = q.At("mem_strAddOper"), edit = q.At("mem_strEditDate"),
                  editOp = q.At("mem_uEditOper"), editOpName = q.At("mem_strEditOper"),
                  remark = q.At("mem_strRemark"), addr = q.At("strAddr"), ref = q.At("uReferrer"),
                  refName = q.At("strReferrer"), from = q.At("strInfoFrom"), reads = q.At("mem_uReadBkCount");
        while (q.Step()) {
            auto m = std::make_unique<MemberRec>();
            m->mem_uId = q.Int(id);
            m->mem_uCompId = q.Int(comp);
            m->mem_uLibId = q.Int(lib);
            m->mem_strCardId = q.Text(no);
            m->mem_strName = q.Text(name);
            m->mem_strJianPin = q.Text(jp);
            m->mem_strNickName = q.Text(nick);
            m->mem_strBirth = q.Text(birth);
            m->mem_uSex = static_cast<std::uint8_t>(q.Int(sex));
            m->strSex = SexText(m->mem_uSex);
            m->mem_strShenFenz = q.Text(sfz);
            m->mem_strPhone = q.Text(phone);
            m->mem_strEmail = q.Text(mail);
            m->mem_uStatu = static_cast<std::uint8_t>(q.Int(statu));
            m->mem_dYuE = q.Real(yue);
            m->mem_strAddDate = q.Text(add);
            m->mem_uAddOper = q.Int(addOp);
            m->mem_strAddOper = q.Text(addOpName);
            m->mem_strEditDate = q.Text(edit);
            m->mem_uEditOper = q.Int(editOp);
            m->mem_strEditOper = q.Text(editOpName);
            m->mem_strRemark = q.Text(remark);
            m->strAddr = q.Text(addr);
            m->uReferrer = q.Int(ref);
            m->strReferrer = q.Text(refName);
            m->strInfoFrom = q.Text(from);
            m->mem_uReadBkCount = q.Int(reads);
            const int b = m->mem_uLibId, i = m->mem_uId;
            FileRaw(cache, b, i, std::move(m), &BranchCache::members);
        }
    }
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        Query q(db, "select * from membkcards where uCompId=1 and uStatu<9");
        const int id = q.At("uId"), lib = q.At("uLibId"), comp = q.At("uCompId"), mem = q.At("uMemId"),
                  no = q.At("strMemCId"), name = q.At("strMemName"), jp = q.At("strJianPin"), sex = q.At("uMemSex"),
                  phone = q.At("strMemPhone"), type = q.At("uTypeId"), typeName = q.At("strTpName"),
                  statu = q.At("uStatu"), left = q.At("uLeftTimes"), add = q.At("strAddDate"),
                  exp = q.At("strExpDate"), addOp = q.At("uAddOper"), addOpName = q.At("strAddOper"),
                  edit = q.At("strEditDate"), editOp = q.At("uEditOper"), editOpName = q.At("strEditOper"),
                  remark = q.At("strRemark"), renew = q.At("strRenewDate"), sale = q.At("uSaleTeacher"),
                  renewOp = q.At("uRenewTeacher");
        while (q.Step()) {
            auto c = std::make_unique<MemberCardRec>();
            c->uId = q.Int(id);
            c->uLibId = q.Int(lib);
            c->uCompId = q.Int(comp);
            c->uMemId = q.Int(mem);
            c->strMemCId = q.Text(no);
            c->strMemName = q.Text(name);
            c->strJianPin = q.Text(jp);
            c->uMemSex = static_cast<std::uint8_t>(q.Int(sex));
            c->strMemPhone = q.Text(phone);
            c->uTypeId = q.Int(type);
            c->strTpName = q.Text(typeName);
            c->uStatu = static_cast<std::uint8_t>(q.Int(statu));
            c->uLeftTimes = q.Int(left);
            c->strAddDate = q.Text(add);
            c->strExpDate = q.Text(exp);
            c->uAddOper = q.Int(addOp);
            c->strAddOper = q.Text(addOpName);
            c->strEditDate = q.Text(edit);
            c->uEditOper = q.Int(editOp);
            c->strEditOper = q.Text(editOpName);
            c->strRemark = q.Text(remark);
            c->strRenewDate = q.Text(renew);
            c->uSaleTeacher = q.Int(sale);
            c->uRenewTeacher = q.Int(renewOp);
            if (today > c->strExpDate && c->uStatu == kCardNormal)
                c->uStatu = kCardExpired;
            c->strSex = SexText(c->uMemSex);
            const int b = c->uLibId, i = c->uId;
            FileRaw(cache, b, i, std::move(c), &BranchCache::cards);
        }
    }
    {
        Query q(db, "select * from memtype where mt_ucompid=1");
        const int id = q.At("mt_uId"), name = q.At("mt_strName"), lib = q.At("mt_uLibId"), comp = q.At("mt_uCompId"),
                  months = q.At("mt_uYouXiaoQi"), deposit = q.At("mt_uYajin"), fee = q.At("mt_uHuifei"),
                  power = q.At("mt_uPower"), mode = q.At("mt_uShouFeiMode"), cost = q.At("mt_dFeiYong"),
                  times = q.At("mt_uTimes"), over = q.At("mt_dChaoQiJs"), xz = q.At("mt_uChiShuXz"),
                  count = q.At("mt_uChiShuCount"), renew = q.At("mt_uRenewTimes"), days = q.At("mt_uChiShuDay"),
                  lost = q.At("mt_dLostBei"), discount = q.At("mt_fZheKou"), holiday = q.At("mt_uHoliday"),
                  oper = q.At("mt_uOperId"), operText = q.At("mt_strOperDate");
        while (q.Step()) {
            auto t = std::make_unique<CardTypeRec>();
            t->mt_uId = q.Int(id);
            t->mt_strName = q.Text(name);
            t->mt_uLibId = q.Int(lib);
            t->mt_uCompId = q.Int(comp);
            t->mt_uYouXiaoQi = q.Int(months);
            t->mt_uYajin = q.Int(deposit);
            t->mt_uHuifei = q.Int(fee);
            t->mt_uPower = q.Int(power);
            t->mt_uShouFeiMode = q.Int(mode);
            t->mt_dFeiYong = q.Real(cost);
            t->mt_uTimes = q.Int(times);
            t->mt_dChaoQiJs = q.Real(over);
            t->mt_uChiShuXz = q.Int(xz);
            t->mt_uChiShuCount = q.Int(count);
            t->mt_uRenewTimes = q.Int(renew);
            t->mt_uChiShuDay = q.Int(days);
            t->mt_dLostBei = q.Real(lost);
            t->mt_fZheKou = q.Real(discount);
            t->mt_uHoliday = q.Int(holiday);
            t->uOperId = q.Int(oper);
            t->strOperText = q.Text(operText);
            const int b = t->mt_uLibId, i = t->mt_uId;
            FileRaw(cache, b, i, std::move(t), &BranchCache::cardTypes);
        }
    }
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

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return PeakChild(argv[2]);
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
    MeasurePeak(path);
    return 0;
}
