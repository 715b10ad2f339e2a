// What the student page loads: the company's classes (LoadCompanyClasses, on the page's worker),
// filed into the cached branches through the session (RefreshClasses, on the window thread),
// then the members of the class chosen into the page's own map (LoadClassMembers), against a
// raw C API path that runs the same statements and fills the same records and maps. 2,000 classes and 50,000 memberships in one branch; the two paths run
// as pairs in random order.
#include "data/store/schoolstore.h"
#include "pairbench.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "school/students/dlgclsmemlogic.h"
#include "shell/session.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Times two ways of loading the same rows over one connection. Prepare fills the test database,
// and main gives two caches the same company and branch, since both loads file into branches that
// must already exist. The raw path goes from Query through Columns and Row into records; the other
// goes through the program's own loaders and the session. Each runs once so their row counts can
// be compared, and only then are they handed to the timer. Failed statements end in Die.
constexpr int kCompany = 3;
constexpr int kBranch = 30;
constexpr int kClasses = 2000;
constexpr int kMemberships = 50000;

// Static rather than local to main: the std::exit in Die skips the destructors of main's locals
// but still runs those of statics, so the database object is destroyed on that way out too.
std::unique_ptr<testsupport::TestDatabase> g_db;

void Die(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(1);
}

// Each INSERT makes its rows on the server from a recursive counter, so the data is the same on
// every run and no rows are sent from here. The doubled %% passes through StrFormat as a single
// SQL modulo sign.
void Prepare(CDBRemote& store)
{
    // The recursion limit is a session setting, so it has to come first and on the same connection
    // as the inserts; the memberships need a counter that recurses 50,000 deep.
    const std::string fill[] = {
        "SET SESSION max_recursive_iterations = 1000000",
        StrFormat("INSERT INTO t_class (uClassId, uCompId, uLibId, uCourseId, strCourseName, strClsName, strClsJianPin,"
                  " strTeacher, uTeacherId, uClassRoom, strClassRoom, startDate, endDate, uXueFei, uJiaoCaiFei,"
                  " fHoursPerClass, uTotalKeShi, uPlanNum, uStatu, strMemo, editDate, uEditOperId, strEditOper)"
                  " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d)"
                  " SELECT i, %d, %d, 1 + i %% 40, CONCAT('课程', i %% 40), CONCAT('班级', i), CONCAT('BJ', i),"
                  " CONCAT('老师', i %% 30), 1 + i %% 30, 1 + i %% 12, CONCAT('教室', i %% 12), '2026-03-01',"
                  " '2026-12-31', 1200, 80, 1.5, 24, 25, i %% 10 = 0, '', '2026-02-20 10:00:00', 1, '管理员' FROM n",
                  kClasses, kCompany, kBranch),
        StrFormat("INSERT INTO t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, uXueFei,"
                  " uShuFei, fHoursPerClass, uTotalKeShi, uCostTimes, uStatu, strFromDate, strToDate, uTeacher,"
                  " strTeacher, uAddOper, strAddOper, addDate, editDate, strRemark)"
                  " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %d - 1)"
                  " SELECT %d, %d, 1 + i %% %d, CONCAT('班级', 1 + i %% %d), 1 + i, CONCAT('HY', LPAD(1 + i, 8, '0')),"
                  " CONCAT('学生', i), 1200, 80, 1.5, 24, i %% 24, IF(i %% 17 = 0, 4, i %% 3), '2026-03-01',"
                  " '2026-12-31', 1 + i %% 30, CONCAT('老师', i %% 30), 1, '管理员', '2026-03-01 09:00:00',"
                  " '2026-03-02 09:00:00', '' FROM n",
                  kMemberships, kCompany, kBranch, kClasses, kClasses),
    };
    for (const std::string& sql : fill)
        if (store.ExecuteUtf8(sql) != 0)
            Die(store.GetLastErrorText().toStdString());
}

// ---- the raw path: columns resolved once per result, cells read by index ----

struct Columns {
    // Names are copied into the map's own strings, so lookups don't depend on the field array,
    // which belongs to the result. If a result had two columns of one name, the later index would
    // win.
    explicit Columns(MYSQL_RES* res)
    {
        const unsigned n = mysql_num_fields(res);
        MYSQL_FIELD* fields = mysql_fetch_fields(res);
        for (unsigned i = 0; i < n; ++i)
            index[fields[i].name] = static_cast<int>(i);
    }
    // A misspelt or dropped column stops the run here instead of being read as some other cell.
    // Die exits, so the end iterator is never dereferenced.
    int operator[](const char* name) const
    {
        const auto it = index.find(name);
        if (it == index.end())
            Die(std::string("no column ") + name);
        return it->second;
    }
    std::unordered_map<std::string, int> index;
};

// A view of the current row that owns nothing: cells and lengths belong to the MYSQL_RES, and the
// next fetch overwrites the lengths. SQL NULL arrives as a null cell pointer and becomes 0 or a
// null QString.
struct Row {
    MYSQL_ROW cells;
    unsigned long* lengths;
    int Int(int c) const { return cells[c] ? std::atoi(cells[c]) : 0; }
    float Real(int c) const { return cells[c] ? static_cast<float>(std::atof(cells[c])) : 0; }
    // Takes the length the client library reports rather than searching for a terminator, so text
    // with an embedded zero byte is kept whole.
    QString Text(int c) const
    {
        return cells[c] ? QString::fromUtf8(cells[c], static_cast<qsizetype>(lengths[c])) : QString();
    }
};

// For statements that return rows only, because a null result counts as a failure. The caller owns
// the result and must free it.
MYSQL_RES* Query(MYSQL* conn, const std::string& sql)
{
    if (mysql_real_query(conn, sql.c_str(), sql.size()) != 0)
        Die(mysql_error(conn));
    // Copies the whole result to the client, which leaves the connection free for the next
    // statement while the rows are still being read.
    MYSQL_RES* res = mysql_store_result(conn);
    if (!res)
        Die(mysql_error(conn));
    return res;
}

// Adds to the maps without clearing them, so a clean load depends on the caller having emptied the
// cache.
void RawLoadClasses(MYSQL* conn, AppCache& cache)
{
    MYSQL_RES* res = Query(conn, StrFormat("select * from t_class where uCompId=%d;", cache.companyId));
    const Columns k(res);
    // Resolving the 25 names before the loop costs 25 hash lookups per result; doing it per row
    // would cost 50,000 for 2,000 classes. It also means a missing column is found even when no
    // rows come back.
    const int id = k["uClassId"], comp = k["uCompId"], lib = k["uLibId"], course = k["uCourseId"],
              courseName = k["strCourseName"], name = k["strClsName"], jp = k["strClsJianPin"],
              teacher = k["strTeacher"], teacherId = k["uTeacherId"], room = k["uClassRoom"],
              roomName = k["strClassRoom"], start = k["startDate"], end = k["endDate"], fee = k["uXueFei"],
              material = k["uJiaoCaiFei"], hours = k["fHoursPerClass"], lessons = k["uTotalKeShi"],
              plan = k["uPlanNum"], act = k["uActNum"], cur = k["uCurNum"], statu = k["uStatu"],
              memo = k["strMemo"], edit = k["editDate"], editOp = k["uEditOperId"], editOpName = k["strEditOper"];
    while (MYSQL_ROW cells = mysql_fetch_row(res)) {
        const Row r{cells, mysql_fetch_lengths(res)};
        auto c = std::make_unique<ClassRec>();
        c->uClassId = r.Int(id);
        c->uCompId = r.Int(comp);
        c->uLibId = r.Int(lib);
        c->uCourseId = r.Int(course);
        c->strCourseName = r.Text(courseName);
        c->strClsName = r.Text(name);
        c->strClsJianPin = r.Text(jp);
        c->strTeacher = r.Text(teacher);
        c->uTeacherId = r.Int(teacherId);
        c->uClassRoom = r.Int(room);
        c->strClassRoom = r.Text(roomName);
        // Keeps just the date part: "2026-03-01 00:00:00" would become "2026-03-01", and a plain
        // date passes unchanged. editDate below keeps its time.
        c->startDate = r.Text(start).left(10);
        c->endDate = r.Text(end).left(10);
        c->uXueFei = r.Int(fee);
        c->uJiaoCaiFei = r.Int(material);
        c->fHoursPerClass = r.Real(hours);
        c->uTotalKeShi = r.Int(lessons);
        c->uPlanNum = r.Int(plan);
        c->uActNum = r.Int(act);
        c->uCurNum = r.Int(cur);
        c->uStatu = r.Int(statu);
        c->strMemo = r.Text(memo);
        c->editDate = r.Text(edit);
        c->uEditOperId = r.Int(editOp);
        c->strEditOper = r.Text(editOpName);
        // The query covers the whole company, so a row may name a branch this cache doesn't hold;
        // such a record is dropped when c goes out of scope.
        if (BranchCache* branch = cache.FindBranch(c->uLibId)) {
            const int key = c->uClassId;
            branch->classes[key] = std::move(c);
        }
    }
    mysql_free_result(res);
}

// Only the branch's id is used; the records go to the caller's map, not into the cache.
void RawLoadMembers(MYSQL* conn, const BranchCache& branch, int classId, RecordMap<ClassMemberRec>& members)
{
    // For class 777 the seeded counter i is 776, 2776 and so on up to 48776, which is 25 rows. Of
    // these only 32776 divides by 17 and so has status 4, leaving 24 rows after the status filter.
    MYSQL_RES* res = Query(
        conn, StrFormat("SELECT * from t_clsmem where uLibId = %d and uStatu < 3 and uClsId=%d ;", branch.branchId, classId));
    const Columns k(res);
    const int id = k["uId"], comp = k["uCompId"], lib = k["uLibId"], cls = k["uClsId"], mem = k["uMemId"],
              memNo = k["strMemCId"], memName = k["strMemName"], clsName = k["strClsName"], fee = k["uXueFei"],
              book = k["uShuFei"], hours = k["fHoursPerClass"], total = k["uTotalKeShi"], refund = k["uTuiFei"],
              statu = k["uStatu"], cost = k["uCostTimes"], gift = k["uZengSongKeci"], teacher = k["uTeacher"],
              teacherName = k["strTeacher"], add = k["addDate"], from = k["strFromDate"], to = k["strToDate"],
              addOp = k["uAddOper"], addOpName = k["strAddOper"], edit = k["editDate"], editOp = k["uEditOper"],
              editOpName = k["strEditOper"], remark = k["strRemark"];
    while (MYSQL_ROW cells = mysql_fetch_row(res)) {
        const Row r{cells, mysql_fetch_lengths(res)};
        auto m = std::make_unique<ClassMemberRec>();
        m->uId = r.Int(id);
        m->uCompId = r.Int(comp);
        m->uLibId = r.Int(lib);
        m->uClsId = r.Int(cls);
        m->uMemId = r.Int(mem);
        m->strMemCId = r.Text(memNo);
        m->strMemName = r.Text(memName);
        m->strClsName = r.Text(clsName);
        m->uXueFei = r.Int(fee);
        m->uShuFei = r.Int(book);
        m->fHoursPerClass = r.Real(hours);
        m->uTotalKeShi = r.Int(total);
        m->uTuiFei = r.Int(refund);
        m->uStatu = r.Int(statu);
        m->uCostTimes = r.Int(cost);
        m->uZengSongKeci = r.Int(gift);
        m->uTeacher = r.Int(teacher);
        m->strTeacher = r.Text(teacherName);
        m->addDate = r.Text(add);
        m->strFromDate = r.Text(from);
        m->strToDate = r.Text(to);
        m->uAddOper = r.Int(addOp);
        m->strAddOper = r.Text(addOpName);
        m->editDate = r.Text(edit);
        m->uEditOper = r.Int(editOp);
        m->strEditOper = r.Text(editOpName);
        m->strRemark = r.Text(remark);
        // Keyed by the membership row's id, not by uMemId, so two memberships of one member stay
        // separate entries.
        const int key = m->uId;
        members[key] = std::move(m);
    }
    mysql_free_result(res);
}

constexpr int kChosenClass = 777;

// The branch is dereferenced unchecked, so main must have put kBranch into the cache first.
void RawLoad(MYSQL* conn, AppCache& cache, RecordMap<ClassMemberRec>& members)
{
    RawLoadClasses(conn, cache);
    RawLoadMembers(conn, *cache.FindBranch(kBranch), kChosenClass, members);
}

// The page's calls, on the session's cache (g_appCache).
void ProgramLoad(CDBRemote& store, RecordMap<ClassMemberRec>& members)
{
    std::map<int, RecordMap<ClassRec>> byBranch;
    if (LoadCompanyClasses(store, Session().Cache().companyId, byBranch) != 0)
        Die(store.GetLastErrorText().toStdString());
    // Each branch's map is moved into the session, so byBranch holds nothing useful after the
    // loop.
    for (auto& [branchId, classes] : byBranch)
        Session().RefreshClasses(branchId, std::move(classes));
    if (CSchoolStore(store).LoadClassMembers(members, kBranch, kChosenClass) != 0)
        Die(store.GetLastErrorText().toStdString());
}

} // namespace

int main()
{
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok())
        Die(g_db->Error());
    CDBRemote store(g_db->Settings());
    if (store.Open() != 0)
        Die(store.GetLastErrorText().toStdString());
    Prepare(store);

    AppCache rawCache;
    // Has to be set before the first ProgramLoad, which reaches this cache through Session().
    g_appCache = std::make_unique<AppCache>();
    AppCache& programCache = *g_appCache;
    for (AppCache* c : {&rawCache, &programCache}) {
        c->companyId = kCompany;
        c->branches[kBranch] = std::make_unique<BranchCache>(kBranch);
    }
    RecordMap<ClassMemberRec> rawMembers, programMembers;
    // Clears the class maps but keeps the BranchCache objects, so the loads still find their
    // branch and the references raw and program below stay valid.
    auto empty = [&] {
        for (AppCache* c : {&rawCache, &programCache})
            c->branches[kBranch]->classes.clear();
        rawMembers.clear();
        programMembers.clear();
    };
    // Both paths must fill the same maps.
    RawLoad(store.Handle(), rawCache, rawMembers);
    ProgramLoad(store, programMembers);
    const BranchCache &raw = *rawCache.branches[kBranch], &program = *programCache.branches[kBranch];
    std::printf("classes %zu / %zu, class members %zu / %zu\n", raw.classes.size(), program.classes.size(),
                rawMembers.size(), programMembers.size());
    // Compares counts, not field values. With the seeded data the raw side gives 2,000 classes and
    // 24 members.
    if (raw.classes.size() != program.classes.size() || rawMembers.size() != programMembers.size())
        Die("the two paths loaded different rows");

    pairbench::Run(
        "the student page's classes and one class's members", 31,
        [&] { RawLoad(store.Handle(), rawCache, rawMembers); }, [&] { ProgramLoad(store, programMembers); }, empty);
    // Destroys the global cache while main is still running instead of at static destruction;
    // programCache and program must not be used after this.
    g_appCache.reset();
    return 0;
}
