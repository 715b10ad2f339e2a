// The member list page opened on a company of 50,000 members (four branches) and 50,000
// cached cards, until its load has ended, against the same work done by hand on the window
// thread (both reads by the C API, the branch's rows into the grid, the card table rewritten
// with one prepared statement), with the longest time the window waited; and the merge of a member with 1,000 loans and
// 1,000 payments, against a hand-written transaction of the same updates; eight other companies
// share the server, with member ids that repeat the company's.
#include "benchstores.h"
#include "data/store/memberstore.h"
#include "pairbench.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "members/members/membermerge.h"
#include "members/members/dlgmembermanage.h"
#include "members/members/memberlistlogic.h"
#include "platform/worker.h"
#include "shell/cachefiles.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>
#include <string>

namespace {

// Fills a database server, then times two program paths, the member list page and the merge, each
// against a hand-written counterpart. Both sides of the page measurement share g_appCache and one
// cache file, so these must be built before either runs. The merge comes second, because it
// replaces that cache and works on a pair of members that every round has to put back. Failed
// statements and wrong counts end in Die, so figures are printed only for work that was carried
// out.
constexpr int kMembers = 50000;
constexpr int kBranches = 4;
constexpr int kRows = 1000;
// Both ids of the pair lie above the generated ids, which run from 1 to kMembers, so inserting or
// deleting the pair cannot hit a listed member. The kept id is the lower one, which the
// hand-written merge locks first.
constexpr int kKept = 900001;
constexpr int kMerged = 900002;
constexpr int kOtherCompanies = 8;
constexpr int kOtherMembers = 5000;  // per other company
constexpr int kOtherRows = 5000;     // loans and payments of each other company's member kMerged
using pairbench::Die;

// Being volatile, it makes each write count as an effect, so the compiler cannot drop the results
// that feed it.
volatile long g_sink = 0;

// Callers carry on without looking at a result, so a failed statement has to stop the bench here.
void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}

// The same rows as the records a hand-written loader keeps: every cell decoded into a text,
// the rows filed by member id.
long RawRecords(MYSQL* c, const std::string& sql)
{
    if (mysql_real_query(c, sql.data(), sql.size()) != 0)
        Die(mysql_error(c));
    // Takes the whole result to the client at once, which leaves the connection free for the next
    // query.
    MYSQL_RES* res = mysql_store_result(c);
    const unsigned fields = mysql_num_fields(res);
    // Column 0 serves as the id if no column bears the name looked for below.
    unsigned idColumn = 0;
    const MYSQL_FIELD* names = mysql_fetch_fields(res);
    for (unsigned f = 0; f < fields; ++f) {
        if (std::string(names[f].name) == "mem_uId")
            idColumn = f;
    }
    // Keyed by id, so the count returned at the end is of distinct ids: a second row with the same
    // id would replace the first.
    std::map<int, std::unique_ptr<std::vector<QString>>> rows;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths belong to the row just fetched and must be asked for again after each fetch.
        unsigned long* len = mysql_fetch_lengths(res);
        auto texts = std::make_unique<std::vector<QString>>();
        texts->reserve(fields);
        // NULL becomes a null QString, while an empty cell becomes an empty one. The length is
        // passed on, so the text does not depend on a terminator.
        for (unsigned f = 0; f < fields; ++f)
            texts->push_back(row[f] ? QString::fromUtf8(row[f], static_cast<qsizetype>(len[f])) : QString());
        rows[row[idColumn] ? std::atoi(row[idColumn]) : 0] = std::move(texts);
    }
    // The texts are copies by now, so the result can go before the map is counted.
    mysql_free_result(res);
    return static_cast<long>(rows.size());
}

// The card table rewritten as a hand-written loop would: one transaction, one statement.
long RawCardRewrite(sqlite3* db, const AppCache& cache)
{
    auto exec = [db](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Die(sqlite3_errmsg(db));
    };
    // Without an open transaction SQLite would commit after each of the 50,000 rows. It also keeps
    // the emptied table from other connections, which see the old rows until the commit.
    exec("begin");
    exec("delete from membkcards");
    sqlite3_stmt* stmt = nullptr;
    // 25 columns but 24 placeholders: Async is written as a fixed 1. The bind calls below must
    // follow this column order, since values are matched by position alone.
    if (sqlite3_prepare_v2(db,
                           "replace INTO membkcards(uId,uCompId,uLibId,uMemId,strMemCId,strMemName,strJianPin,uMemSex,"
                           "strMemPhone,uTypeId,strTpName,uStatu,uLeftTimes,strAddDate,uAddOper,strAddOper,strExpDate,"
                           "uSaleTeacher,uRenewTeacher,strRenewDate,strEditDate,uEditOper,strEditOper,strRemark,Async)"
                           " values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)",
                           -1, &stmt, nullptr) != SQLITE_OK)
        Die(sqlite3_errmsg(db));
    long written = 0;
    for (const auto& [branchId, branch] : cache.branches)
        for (const auto& [id, c] : branch->cards) {
            // Restarts for each card and is raised before each bind, so the first value goes to
            // parameter 1, where SQLite starts counting.
            int i = 0;
            auto text = [&](const QString& t) {
                const QByteArray bytes = t.toUtf8();
                // The size is in bytes, not characters. SQLITE_TRANSIENT makes SQLite copy the
                // text at once, which is needed because the byte array dies when this lambda
                // returns, well before the step.
                sqlite3_bind_text(stmt, ++i, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            };
            auto number = [&](int v) { sqlite3_bind_int(stmt, ++i, v); };
            // The commas here are operators, so the calls run from left to right and each takes
            // the next parameter number. Moving one shifts every value after it into the wrong
            // column.
            number(c->uId), number(c->uCompId), number(c->uLibId), number(c->uMemId);
            text(c->strMemCId), text(c->strMemName), text(c->strJianPin), number(c->uMemSex), text(c->strMemPhone);
            number(c->uTypeId), text(c->strTpName), number(c->uStatu), number(c->uLeftTimes), text(c->strAddDate);
            number(c->uAddOper), text(c->strAddOper), text(c->strExpDate), number(c->uSaleTeacher);
            number(c->uRenewTeacher), text(c->Rare().strRenewDate), text(c->strEditDate), number(c->uEditOper);
            text(c->strEditOper), text(c->Rare().strRemark);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                Die(sqlite3_errmsg(db));
            // A stepped statement refuses new binds until it is reset. The old values survive the
            // reset, but the next card overwrites all 24.
            sqlite3_reset(stmt);
            ++written;
        }
    sqlite3_finalize(stmt);
    exec("commit");
    return written;
}

// Puts the pair back as it was before a merge: balances 10 and 5, in branches 1 and 2, with loans
// and payments on kMerged again. The delete covers both ids, because a finished merge leaves the
// kept member with a changed balance. Before the first merge the two updates find no rows. Each
// statement is bound to company 1, since other companies use the same ids.
void ResetMerge(CDBRemote& s)
{
    Exec(s, StrFormat("delete from member where mem_uCompId=1 and mem_uId in (%d,%d)", kKept, kMerged));
    Exec(s, StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_dYuE) values"
                      "(%d,1,1,'合并甲',10),(%d,1,2,'合并甲',5)", kKept, kMerged));
    Exec(s, StrFormat("update bkbrow set bkbor_uMemId=%d, bkbor_uMemLibId=2 where bkbor_uCompId=1 and bkbor_uMemId=%d",
                      kMerged, kKept));
    Exec(s, StrFormat("update liushui set ls_uMemId=%d where ls_uCompId=1 and ls_uMemId=%d", kMerged, kKept));
}

// Gives the first cell as a number, or -1 if there is no result, no row or a NULL. No count can be
// -1, so a failed read cannot pass for an expected figure.
long Count(CDBRemote& s, const std::string& sql)
{
    MYSQL* c = s.Handle();
    if (mysql_real_query(c, sql.data(), sql.size()) != 0)
        Die(mysql_error(c));
    MYSQL_RES* res = mysql_store_result(c);
    MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr;
    const long n = row && row[0] ? std::atol(row[0]) : -1;
    if (res)
        mysql_free_result(res);
    return n;
}

// The other companies' rows of the merged pair's ids are as they were.
void CheckOtherCompanies(CDBRemote& s)
{
    const long loans = Count(s, StrFormat("select count(*) from bkbrow where bkbor_uCompId<>1 and bkbor_uMemId=%d", kMerged));
    const long payments = Count(s, StrFormat("select count(*) from liushui where ls_uCompId<>1 and ls_uMemId=%d", kMerged));
    const long members =
        Count(s, StrFormat("select count(*) from member where mem_uCompId<>1 and mem_uId in (%d,%d)", kKept, kMerged));
    // With 8 companies of 5,000 rows each, 40,000 loans and 40,000 payments must still carry
    // kMerged, and 16 member rows must bear the pair's ids. A merge that forgot the company would
    // move rows to kKept and lower the first two counts.
    if (loans != long(kOtherCompanies) * kOtherRows || payments != long(kOtherCompanies) * kOtherRows ||
        members != 2L * kOtherCompanies)
        Die("the merge changed another company's rows");
}

} // namespace

int main()
{
    // Must come before the QApplication is built, which picks its platform then; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_memberlist";
    // QApplication keeps referring to argc and argv, so they are locals of main that outlive it,
    // and the name is a writable array.
    char* argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    pairbench::BenchStores stores;
    CDBRemote& admin = stores.admin;
    CDBRemote& raw = stores.raw;
    CDBRemote& program = stores.program;
    // The number series below gain one row per iteration, up to 50,000 of them, so the limit must
    // lie above that. It is set for this session alone, which is why the generating statements go
    // through admin.
    Exec(admin, "set max_recursive_iterations = 1000000");
    // Members are dealt out by 1 + i % 4: id 1 goes to branch 2 and id 4 to branch 1, which makes
    // 12,500 per branch. Every 20th has a remark. The doubled percent signs are for StrFormat,
    // which leaves one in the SQL.
    Exec(admin, StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strPhone,"
                          " mem_strBirth, mem_uSex, mem_strRemark, mem_strAddDate)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select i, 1, 1 + i %% %d, concat('HY', lpad(i, 8, '0')), concat('读者', i),"
                          " concat('138', lpad(i, 8, '0')), '2010-01-01', i %% 2, if(i %% 20 = 0, '常来', ''),"
                          " '2024-01-01 08:00:00' from n",
                          kMembers, kBranches));
    Exec(admin, StrFormat("insert into librarys(lb_uId, lb_uCompId, lb_strName)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select i, 1, concat('分馆', i) from n",
                          kBranches));
    // Other companies share the server, with member ids of their own that repeat company 1's
    // (the stand-alone import brings such ids), the merged pair's among them: a statement
    // without its company or branches scans their rows, or changes them.
    for (int company = 2; company < 2 + kOtherCompanies; ++company) {
        // Company 2 gets branches 120 to 123 and company 9 gets 190 to 193, so the ranges overlap
        // neither each other nor company 1's branches 1 to 4.
        const int firstBranch = 100 + company * 10;
        Exec(admin, StrFormat("insert into librarys(lb_uId, lb_uCompId, lb_strName)"
                              " with recursive n(i) as (select 0 union all select i + 1 from n where i < %d - 1)"
                              " select %d + i, %d, concat('他司分馆', i) from n",
                              kBranches, firstBranch, company));
        // Beside the generated members, each company gets its own pair with the ids kKept and
        // kMerged, in its first and second branch, just as company 1's pair is placed.
        Exec(admin, StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                              " mem_strPhone, mem_strAddDate)"
                              " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                              " select i, %d, %d + i %% %d, concat('HY', lpad(i, 8, '0')), concat('他司', i),"
                              " concat('139', lpad(i, 8, '0')), '2024-01-01 08:00:00' from n"
                              " union all select %d, %d, %d, 'X1', '他司甲', '', '2024-01-01 08:00:00'"
                              " union all select %d, %d, %d, 'X2', '他司乙', '', '2024-01-01 08:00:00'",
                              kOtherMembers, company, firstBranch, kBranches, kKept, company, firstBranch, kMerged,
                              company, firstBranch + 1));
        // Stored under the second branch, where this company's own kMerged lives. In all, 40,000
        // foreign loans bear the id that the merge searches for.
        Exec(admin, StrFormat("insert into bkbrow(bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId)"
                              " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                              " select %d, %d, %d, %d from n",
                              kOtherRows, company, firstBranch + 1, firstBranch + 1, kMerged));
        Exec(admin, StrFormat("insert into liushui(ls_uCompId, ls_uLibId, ls_uMemId, ls_fXianJin)"
                              " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                              " select %d, %d, %d, 1 from n",
                              kOtherRows, company, firstBranch + 1, kMerged));
    }

    // ---- the page: opened on a company whose members and cards are cached ----
    QTemporaryDir files;
    const QString cachePath = files.filePath(QStringLiteral("comp1.cach"));
    g_localStore = std::make_unique<CDBLocal>(cachePath);
    // The script is run for its SQL, whatever its file ending. The table membkcards must exist
    // after these calls, since RawCardRewrite empties and refills it.
    if (g_localStore->Create() != 0 ||
        g_localStore->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")) != 0)
        Die("cannot build the cache file");
    // Two connections write to this file. With a timeout, one waits for the other's lock instead
    // of failing at once.
    g_localStore->SetBusyTimeout(kCacheFileBusyMs);
    sqlite3* rawFile = nullptr;
    // Opened without the create flag, so a missing file is an error here and not a new, empty
    // database.
    if (sqlite3_open_v2(cachePath.toUtf8().constData(), &rawFile, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        Die("cannot open the cache file");
    sqlite3_busy_timeout(rawFile, kCacheFileBusyMs);
    // The login left every branch's members and active cards in the cache.
    auto loggedIn = [&] {
        g_appCache = std::make_unique<AppCache>();
        g_appCache->companyId = 1;
        g_appCache->curBranchId = 1;
        for (int b = 1; b <= kBranches; ++b)
            g_appCache->branches[b] = std::make_unique<BranchCache>(b);
        RecordMap<MemberRec> members;
        // The branches must be in g_appCache before this call, which takes their ids from it. The
        // 0 is the id of none of them.
        if (ReadMembersOfOtherBranches(program, 1, OtherCachedBranchIds(*g_appCache, 0), members) != 0)
            Die(program.GetLastErrorText().toStdString());
        for (auto& [id, m] : members) {
            // One card per member, under the member's own id. It is filled and stored before the
            // member record is moved into its branch, because the record must not be read through
            // m after that.
            auto card = std::make_unique<MemberCardRec>();
            card->uId = id;
            card->uCompId = 1;
            card->uLibId = m->mem_uLibId;
            card->uMemId = id;
            card->strMemCId = m->mem_strCardId;
            card->strMemName = m->mem_strName;
            card->strMemPhone = m->mem_strPhone;
            card->strAddDate = m->mem_strAddDate;
            card->strExpDate = QStringLiteral("2027-01-01");
            g_appCache->branches[m->mem_uLibId]->cards[id] = std::move(card);
            g_appCache->branches[m->mem_uLibId]->members[id] = std::move(m);
        }
    };
    loggedIn();

    // The raw side does the page's work by hand on the window thread: both reads into
    // records, the branch's rows into the same grid, the card table rewritten in one
    // transaction with one prepared statement.
    const std::string own = StrFormat("select %s from member where mem_ulibId=1", kMemberColumns);
    const std::string others =
        StrFormat("select %s from member where mem_uCompId=1 and mem_ulibId<>1", kMemberColumns);
    // Lives outside pageByHand, so the grid outlasts the call and is destroyed by the last
    // callback given to Run.
    std::unique_ptr<CFilterBarGridCtrl> rawGrid;
    auto pageByHand = [&] {
        // Branch 1 gives 12,500 records and the other three 37,500. They are built only for their
        // cost: the grid below takes its rows from the cache.
        g_sink = RawRecords(raw.Handle(), own) + RawRecords(raw.Handle(), others);
        rawGrid = std::make_unique<CFilterBarGridCtrl>(1);
        rawGrid->Create(QRect(2, 50, 400, 300), nullptr, 1);
        for (const QString& column : MemberListColumns())
            rawGrid->AddColumn(column, 60);
        for (const auto& [id, m] : g_appCache->branches[1]->members) {
            // The member id is the row's data, while the returned index is what the cells are
            // addressed by.
            const int row = rawGrid->AddRow(static_cast<quintptr>(id));
            const QStringList texts = MemberListTexts(*m);
            for (int c = 0; c < texts.size(); ++c)
                rawGrid->SetItemValue(row, c, texts[c]);
        }
        g_sink = g_sink + RawCardRewrite(rawFile, *g_appCache);
    };
    // The page's open ends when its load has ended (the card table written).
    double longestStallMs = 0;
    auto pageOpen = [&] {
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(0);
        // A timer with interval 0 fires on each pass of the event loop, so the gap between two
        // ticks is the time the window could not react. If one handler runs for 30 ms, the next
        // tick sees at least 30 ms and keeps it if it is the longest so far.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStallMs = std::max(longestStallMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        CDlgMemberManage page;
        // Started once the page is built, so the stall figure covers gaps in the event loop and
        // not the constructor, whose time counts in the whole open. It must run before the first
        // tick reads it.
        sinceTick.start();
        tick.start();
        while (page.IsLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Work still on the worker threads is part of the open, so it is waited for inside the
        // timed call and while the page still exists.
        WaitForWorkers();
    };
    std::vector<double> stalls;
    const pairbench::Figures load = pairbench::Run(
        "member list page open", 7, pageByHand,
        [&] {
            // Cleared for each open, so that stalls gets every run's own longest wait and not the
            // highest so far.
            longestStallMs = 0;
            pageOpen();
            stalls.push_back(longestStallMs);
        },
        [&] {
            rawGrid.reset();
            QCoreApplication::processEvents();
        });
    long cached = 0;
    for (const auto& [id, b] : g_appCache->branches)
        cached += static_cast<long>(b->members.size());
    // The four branches must add up to exactly 50,000 after the opens, so members lost by a load,
    // or filed under two branches, stop the bench before any figure is printed.
    if (cached != kMembers)
        Die("the cache does not hold every member");
    std::printf("member list page at %d members in %d branches, %d cards: program median %.1f ms, raw median %.1f ms;"
                " ratio min %.2f median %.2f (goal <= 1.5); longest the window waited: min %.1f median %.1f ms,"
                " max %.1f ms (goal < 50 ms); load %s\n",
                kMembers, kBranches, kMembers, load.programMedianMs, load.rawMedianMs, load.ratioMin, load.ratioMedian,
                *std::min_element(stalls.begin(), stalls.end()), pairbench::Median(stalls),
                *std::max_element(stalls.begin(), stalls.end()), pairbench::LoadNow().c_str());
    // Both connections to the cache file are closed here, ahead of the temporary directory's
    // removal at the end of main.
    sqlite3_close(rawFile);
    g_localStore.reset();
    // Four branches without members or cards. Unlike loggedIn, it reads nothing from the server
    // and sets neither company nor current branch.
    auto fresh = [] {
        auto cache = std::make_unique<AppCache>();
        for (int b = 1; b <= kBranches; ++b)
            cache->branches[b] = std::make_unique<BranchCache>(b);
        return cache;
    };

    // ---- the merge ----
    Exec(admin, StrFormat("insert into bkbrow(bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select 1, 2, 2, %d from n", kRows, kMerged));
    // Loans and payments are inserted once, for kMerged in branch 2. Later rounds get them back
    // through the updates in ResetMerge, not through new inserts.
    Exec(admin, StrFormat("insert into liushui(ls_uCompId, ls_uLibId, ls_uMemId, ls_fXianJin)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select 1, 2, %d, 1 from n", kRows, kMerged));
    // The merge works on the session's cache: the list's cache is done with.
    g_appCache = fresh();
    auto setup = [&] {
        // The rows come first, because GetMember below reads the pair that this inserts. A merge
        // deletes kMerged, so without this step a second one would have nothing to merge.
        ResetMerge(admin);
        g_appCache = fresh();
        for (int id : {kKept, kMerged}) {
            auto m = CMemberStore(program).GetMember(1, id == kKept ? 1 : 2, id);
            if (!m)
                Die("no merge member");
            g_appCache->PutCachedMember(std::move(m));
        }
    };
    // The raw side's own statements, written by hand as a sound merge sends them: both members
    // locked (the lower id first), the company's branches read, the balance moved, then each
    // reference by the key that names its branch (or the company) beside the member, so that
    // it finds its rows by a key; on this server of many companies a program statement without
    // one scans the others' rows.
    const std::string branches = "(1,2,3,4)";
    // The 5 added is the balance ResetMerge gives kMerged, so the kept member ends at 10 + 5 = 15;
    // the two places must change together. The loans' member branch is set to 1, which ResetMerge
    // turns back to 2. The delete stands last, after the references have moved off the row. The
    // texts are built once, outside the timed code.
    const std::string rawMerge[] = {
        StrFormat("select mem_dYuE from member where mem_uLibId=1 and mem_uId=%d for update", kKept),
        StrFormat("select mem_dYuE from member where mem_uLibId=2 and mem_uId=%d for update", kMerged),
        "select lb_uId from librarys where lb_uCompId=1 order by lb_uId",
        StrFormat("update member set mem_dYuE=mem_dYuE+5 where mem_uLibId=1 and mem_uId=%d", kKept),
        StrFormat("update membkcards set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update bkbrow set bkbor_uMemId=%d, bkbor_uMemLibId=1 where bkbor_uMemLibId=2 and bkbor_uMemId=%d",
                  kKept, kMerged),
        StrFormat("update bksale set bs_uMemId=%d where bs_uLibId in %s and bs_uMemId=%d", kKept, branches.c_str(),
                  kMerged),
        StrFormat("update liushui set ls_uMemId=%d where ls_uLibId in %s and ls_uMemId=%d", kKept, branches.c_str(),
                  kMerged),
        StrFormat("update t_baobanhis set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update t_clsmem set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update t_daka set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update t_shiting set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update t_zixun set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update yajin set yj_uMemId=%d where yj_uLibId in %s and yj_uMemId=%d", kKept, branches.c_str(),
                  kMerged),
        StrFormat("update qiankuan set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update coupons set co_uCostMemID=%d where co_uCompId=1 and co_uCostMemID=%d", kKept, kMerged),
        StrFormat("update bkhope set uMemId=%d where uLib in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update bkfav set uMemId=%d where uLibId in %s and uMemId=%d", kKept, branches.c_str(), kMerged),
        StrFormat("update libbook set lbk_uLockMemId=%d where lbk_uLibId in %s and lbk_uLockMemId=%d", kKept,
                  branches.c_str(), kMerged),
        StrFormat("update bkrecycle set lbk_uLockMemId=%d where lbk_uLibId in %s and lbk_uLockMemId=%d", kKept,
                  branches.c_str(), kMerged),
        StrFormat("update member set uReferrer=%d where mem_uLibId in %s and uReferrer=%d", kKept, branches.c_str(),
                  kMerged),
        StrFormat("delete from member where mem_uLibId=2 and mem_uId=%d", kMerged),
    };
    auto handWritten = [&] {
        MYSQL* c = raw.Handle();
        auto send = [c](const std::string& s) {
            if (mysql_real_query(c, s.data(), s.size()) != 0)
                Die(mysql_error(c));
        };
        // The row locks taken by the two selects last only as long as a transaction, so everything
        // up to the commit has to share one.
        send("begin");
        for (const std::string& s : rawMerge) {
            send(s);
            // The selects leave rows that must be taken before the connection accepts another
            // statement. An update or delete gives a null result and has nothing to free.
            if (MYSQL_RES* res = mysql_store_result(c))
                mysql_free_result(res);
        }
        // Also releases the locks on the pair, which ResetMerge would otherwise wait for, as it
        // deletes the same rows over another connection.
        send("commit");
    };
    const pairbench::Figures merge = pairbench::Run(
        "merge", 15, handWritten,
        [&] {
            const MergeOutcome out = MergeMemberList(program, Session(), {kKept, kMerged});
            // Of the two ids, one is kept, so exactly one member can have been merged.
            if (out.merged != 1)
                Die("the merge failed");
        },
        setup);
    // One check after all rounds is enough: ResetMerge touches company 1 alone, so it cannot hide
    // a change that any round made to the others' rows.
    CheckOtherCompanies(admin);
    // The goals are only printed. A slow run still ends with exit code 0, so the figures have to
    // be read.
    std::printf("merge of a member with %d loans and %d payments: program median %.1f ms (goal under 1000 ms),"
                " raw median %.1f ms; ratio min %.2f median %.2f\n",
                kRows, kRows, merge.programMedianMs, merge.rawMedianMs, merge.ratioMin, merge.ratioMedian);
    return 0;
}
