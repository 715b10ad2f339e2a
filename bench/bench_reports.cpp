// The company's reports at 100,000 and then 1,000,000 check-ins and loans (ten branches; the
// argument multiplies both sizes):
// the company-wide consumption report of a month (as the page's custom period gives it) and
// staff performance of a month, the enrolment report of a week (its enrolments with their
// attended trials, then the unconverted trials), the attendance query of a student and of a
// student in one class (as the page asks), and the members' borrowing ranking of a month. Each
// program path runs against the raw C API doing the same work: the same figures from a
// statement written by hand with the branch ids written out (and the branch ids read first, as
// the program reads them), every cell decoded. The rows of the reported month and week stay the
// same (20,000 check-ins, 300 enrolments, the reported classes' students) while the tables
// grow: check-ins and loans tenfold, class memberships from 50,000 to 500,000, enrolments and
// trial lessons from 100,000 to 550,000 each; so the times of the period reports should stay
// flat (a student's attendance grows with his history). Reference lines show what the former
// statements cost: the consumption report's derived table of every current membership of the
// company, the staff figures' branches as a sub-select, the class query without its key, and
// the enrolment report's former derived table of every attended trial of the company. Left
// out: the connection each page opens per read (bench_companies times it), the worker's
// hand-over and the grids (bench_attendance).
#include "benchstores.h"
#include "data/store/circulationstore.h"
#include "data/store/schoolstore.h"
#include "pairbench.h"

#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/records/records_school.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "school/reports/reportqueries.h"

#include <mysql.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using pairbench::Die;

constexpr int kCompany = 1;
constexpr int kBranches = 10;  // 1..10; branch 11 belongs to another company
constexpr int kMonthRows = 20000; // check-ins and loans in November 2026, whatever the size
constexpr int kClass = 7;
constexpr int kStudent = 7; // in branch 1: check-ins of several classes, 7 among them
const char* const kMonthFrom = "2026-11-01";
const char* const kMonthTo = "2026-12-01";
// Rows of the first size (100,000 times the bench's argument); the second is ten times as many.
int g_firstRows = 100000;
volatile long g_sink = 0;
void Sink(long v) { g_sink = g_sink + v; }

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}

// ANALYZE answers with rows, which must be read.
void Analyze(CDBRemote& s, const std::string& tables)
{
    if (!s.QueryResult("ANALYZE TABLE " + tables, 1))
        Die(s.GetLastErrorText().toStdString());
}

// Rows from..to: the first kMonthRows fall in the reported month, spread over the branches.
void LoadRowRange(CDBRemote& s, int from, int to)
{
    // The queried class keeps its check-ins of the first size's rows: later rows are other classes'.
    const std::string kClassOf = StrFormat("IF(seq <= %d, 1 + seq %% 50, 51 + seq %% 50)", g_firstRows);
    const std::string when = StrFormat(
        "IF(seq <= %d, '2026-11-01' + INTERVAL (seq %% 29) DAY, '2023-01-01' + INTERVAL (seq %% 1300) DAY)"
        " + INTERVAL (seq %% 600) MINUTE",
        kMonthRows);
    Exec(s, "SET SESSION max_recursive_iterations = 10000000");
    Exec(s, StrFormat("INSERT INTO t_daka (uId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, fHours,"
                      " uTeacher, strTeacher, daKaDate, strRemark) SELECT seq, 1 + seq %% 11, %s,"
                      " CONCAT('班级', 1 + seq %% 50), 1 + seq %% 5000, CONCAT('HY', 1 + seq %% 5000),"
                      " CONCAT('学生', seq %% 5000), 1.5, 1 + seq %% 30, CONCAT('老师', seq %% 30),"
                      " DATE_FORMAT(%s, '%%Y-%%m-%%d %%H:%%i:%%s'), '' FROM seq_%d_to_%d",
                      kClassOf.c_str(), when.c_str(), from, to));
    Exec(s, StrFormat("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                      " bkbor_strMemName, bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa,"
                      " bkbor_strBkName, bkbor_uBkStau, bkbor_strBrowDate) SELECT seq, 1, 1 + seq %% 10,"
                      " 1 + seq %% 10, 1 + seq %% 5000, CONCAT('学生', seq %% 5000), CONCAT('HY', 1 + seq %% 5000),"
                      " 1 + seq %% 20000, 1 + seq %% 8000, CONCAT('T', 1 + seq %% 20000), CONCAT('书', seq %% 8000),"
                      " 0, %s FROM seq_%d_to_%d",
                      when.c_str(), from, to));
    // Enrolments and attended trials of the same student and class, all before the reported week.
    Exec(s, StrFormat("INSERT INTO t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName, strClsName, uTeacher,"
                      " strTeacher, uStatu, uXueFei, uTotalKeShi, addDate) SELECT 1, 1 + seq %% 10, 1 + seq %% 50,"
                      " 10000000 + seq, CONCAT('学生', seq), CONCAT('班级', 1 + seq %% 50), 1 + seq %% 30, '老师', 0, 800,"
                      " 20, '2023-01-01' + INTERVAL (seq %% 1300) DAY FROM seq_%d_to_%d WHERE seq %% 2 = 0",
                      from, to));
    Exec(s, StrFormat("INSERT INTO t_shiting (uId, uCompId, uLibId, uClsId, uMemId, strMemName, uCuCheng, strCuCheng,"
                      " uTeacher, uStatu, fHours, addDate, editDate) SELECT 10000000 + seq, 1, 1 + seq %% 10,"
                      " 1 + seq %% 50, 10000000 + seq, CONCAT('学生', seq), 1 + seq %% 30, '老师', 1 + seq %% 30, 1, 1,"
                      " '2023-01-01' + INTERVAL (seq %% 1300) DAY, '2023-01-01' + INTERVAL (seq %% 1300) DAY"
                      " FROM seq_%d_to_%d WHERE seq %% 2 = 0",
                      from, to));
    // Memberships, one for every second row: those of the first size's rows in the reported
    // classes, later ones in classes of their own (the company grows, the report's classes not).
    Exec(s, StrFormat("INSERT INTO t_clsmem (uCompId, uLibId, uClsId, uMemId, uTeacher, uStatu, uTuiFei, addDate)"
                      " SELECT IF(1 + seq %% 11 <= 10, 1, 2), 1 + seq %% 11, IF(seq <= %d, 1 + seq %% 50,"
                      " 101 + seq %% 500), seq, 1 + seq %% 30, seq %% 7, 100, '2024-01-01' + INTERVAL (seq %% 1000) DAY"
                      " FROM seq_%d_to_%d WHERE seq %% 2 = 0",
                      g_firstRows, from, to));
}

// A number the statement answers in its first cell.
long long Scalar(CDBRemote& s, const std::string& sql)
{
    auto result = s.QueryResult(sql, 1);
    if (!result)
        Die(s.GetLastErrorText().toStdString());
    auto row = result->FetchRow();
    const char* cell = row ? row->CellAt(0) : nullptr;
    return cell ? std::atoll(cell) : 0;
}

constexpr const char* kTables = "'t_daka', 'bkbrow', 't_baobanhis', 't_shiting', 't_clsmem'";

// The tables' data and keys grow with their rows: a buffer pool that cannot hold them makes
// every step of the load wait on the disk (a 100,000-row step took 85 s at 256 MB). Before the
// rows grow to their last size, the pool is raised to what they will take (the first size's
// bytes times the growth, at most half the machine's memory: the server runs here), and set
// back after; a server that refuses says what it needs.
struct PoolForSize {
    CDBRemote& s;
    long long before = 0;
    PoolForSize(CDBRemote& s, int growth) : s(s), before(Scalar(s, "SELECT @@innodb_buffer_pool_size"))
    {
        const long long now = Scalar(s, std::string("SELECT SUM(data_length + index_length) FROM"
                                                    " information_schema.TABLES WHERE table_schema = DATABASE()"
                                                    " AND table_name IN (") + kTables + ")");
        const long long mb = 1024 * 1024;
        const long long half = static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
        const long long wanted = (std::min(now * growth, half) / (128 * mb) + 1) * 128 * mb;
        std::printf("the tables: %lld MB; at %dx they want a buffer pool of about %lld MB (the server has %lld MB)\n",
                    now / mb, growth, wanted / mb, before / mb);
        if (wanted <= before)
            return;
        if (s.ExecuteUtf8(StrFormat("SET GLOBAL innodb_buffer_pool_size = %lld", wanted)) != 0)
            Die(StrFormat("the server refuses a buffer pool of %lld MB (%s): give it innodb_buffer_pool_size=%lldM",
                          wanted / mb, s.GetLastErrorText().toStdString().c_str(), wanted / mb));
    }
    ~PoolForSize()
    {
        if (Scalar(s, "SELECT @@innodb_buffer_pool_size") != before)
            FailureIsHarmless(s.ExecuteUtf8(StrFormat("SET GLOBAL innodb_buffer_pool_size = %lld", before)));
    }
};

// In steps of 100,000 rows: a statement of millions would outlast the connection's read timeout.
void LoadRows(CDBRemote& s, int from, int to)
{
    constexpr int kStep = 100000;
    for (int first = from; first <= to; first += kStep)
        LoadRowRange(s, first, std::min(to, first + kStep - 1));
    Analyze(s, "t_daka, bkbrow, t_baobanhis, t_shiting, t_clsmem");
}

void LoadOnce(CDBRemote& s)
{
    Exec(s, "INSERT INTO librarys (lb_uId, lb_uCompId, lb_strShortName) SELECT seq, IF(seq <= 10, 1, 2),"
            " CONCAT('校区', seq) FROM seq_1_to_11");
    Exec(s, "INSERT INTO t_teacher (uCompId, uTeacherId, strCardId, strName, strPhone) SELECT 1, seq,"
            " CONCAT('JG', seq), CONCAT('老师', seq), CONCAT('139', LPAD(seq, 8, '0')) FROM seq_1_to_30");
    const std::string day = "'2024-01-01' + INTERVAL (seq % 1060) DAY";
    Exec(s, "INSERT INTO t_zixun (uCompId, uLibId, uMemId, uTeacher, seekDate) SELECT 1, 1 + seq % 10, seq,"
            " 1 + seq % 30, " + day + " FROM seq_1_to_50000");
    Exec(s, "INSERT INTO t_shiting (uId, uCompId, uLibId, uClsId, uMemId, uCuCheng, uTeacher, uStatu, fHours, addDate,"
            " editDate) SELECT seq, 1, 1 + seq % 10, 1 + seq % 50, seq, 1 + seq % 30, 1 + seq % 30, seq % 2, 1, " +
            day + ", " + day + " FROM seq_1_to_50000");
    Exec(s, "INSERT INTO t_baobanhis (uCompId, uLibId, uClsId, uMemId, uTeacher, uStatu, uXueFei, addDate) SELECT 1,"
            " 1 + seq % 10, 1 + seq % 50, seq, 1 + seq % 30, seq % 5, 800, " + day + " FROM seq_1_to_50000");
    Exec(s, "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, uSaleTeacher, strAddDate, uRenewTeacher,"
            " strRenewDate) SELECT seq, 1, 1 + seq % 10, seq, 1 + seq % 30, " + day + ", 1 + seq % 30, " + day +
            " FROM seq_1_to_50000");
    // The reported week (2026-12-07 to 13, a custom period after every other row): 300 enrolments, every third with an attended trial
    // of its class and student, and 30 attended trials of students never enrolled.
    Exec(s, "INSERT INTO t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName, strClsName, uTeacher, strTeacher,"
            " uStatu, uXueFei, uTotalKeShi, addDate) SELECT 1, 1 + seq % 10, 1 + seq % 50, 900000 + seq,"
            " CONCAT('新生', seq), CONCAT('班级', 1 + seq % 50), 1 + seq % 30, '老师', 0, 800, 20,"
            " '2026-12-07' + INTERVAL (seq % 7) DAY + INTERVAL 9 HOUR FROM seq_1_to_300");
    Exec(s, "INSERT INTO t_shiting (uId, uCompId, uLibId, uClsId, uMemId, strMemName, uCuCheng, strCuCheng, uTeacher,"
            " uStatu, fHours, addDate, editDate) SELECT 2000000 + seq, 1, 1 + seq % 10,"
            " IF(seq <= 100, 1 + 3 * seq % 50, 1 + seq % 50),"
            " IF(seq <= 100, 900000 + 3 * seq, 800000 + seq), CONCAT('新生', seq), 1, '老师', 1, 1, 1,"
            " '2026-12-07' + INTERVAL (seq % 7) DAY, '2026-12-07' + INTERVAL (seq % 7) DAY FROM seq_1_to_130");
    Analyze(s, "librarys, t_teacher, t_zixun, t_shiting, t_baobanhis, memBkCards");
}

// ---- the raw side ----


// Every cell of the result decoded into a text; the number of rows.
long DecodeAll(MYSQL_RES* res)
{
    long rows = 0;
    const unsigned columns = mysql_num_fields(res);
    while (MYSQL_ROW cells = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned c = 0; c < columns; ++c)
            if (cells[c])
                Sink(QString::fromUtf8(cells[c], static_cast<qsizetype>(lengths[c])).size());
        ++rows;
    }
    mysql_free_result(res);
    return rows;
}

std::string RawBranchList(MYSQL* c)
{
    MYSQL_RES* res = pairbench::RawQuery(c, StrFormat("select lb_uId from librarys where lb_uCompId=%d", kCompany));
    std::string list;
    while (MYSQL_ROW cells = mysql_fetch_row(res))
        list += (list.empty() ? "(" : ",") + std::string(cells[0]);
    mysql_free_result(res);
    return list + ")";
}

// The current students counted for the reported classes alone, as one would write it by hand.
std::string RawConsumptionSql(const std::string& branches)
{
    return StrFormat("select l.lb_strShortName, d.uClsId, d.strClsName, d.strTeacher, (select count(*) from t_clsmem m"
                     " where m.uCompId=%d and m.uLibId=d.uLibId and m.uClsId=d.uClsId and m.uStatu<2), count(*) as cnt,"
                     " left(min(d.daKaDate), 10) from t_daka d left join librarys l on l.lb_uId=d.uLibId"
                     " where d.uLibId in %s and d.daKaDate >= '%s' and d.daKaDate < '%s'"
                     " group by d.uLibId, d.uClsId, to_days(d.daKaDate)",
                     kCompany, branches.c_str(), kMonthFrom, kMonthTo);
}

// The former statement: a derived table counting every current membership of the company.
std::string FormerConsumptionSql(const std::string& branches)
{
    return StrFormat("select l.lb_strShortName, d.uClsId, d.strClsName, d.strTeacher, m.num, count(*) as cnt,"
                     " left(min(d.daKaDate), 10) from t_daka d"
                     " left join (select uLibId as lid, uClsId as cid, count(*) as num from t_clsmem where uStatu<2 and"
                     " uCompId=%d group by uLibId, uClsId) m on m.lid=d.uLibId and m.cid=d.uClsId"
                     " left join librarys l on l.lb_uId=d.uLibId"
                     " where d.uLibId in %s and d.daKaDate >= '%s' and d.daKaDate < '%s'"
                     " group by d.uLibId, d.uClsId, to_days(d.daKaDate)",
                     kCompany, branches.c_str(), kMonthFrom, kMonthTo);
}

std::string RawStaffSql(const std::string& branches)
{
    auto figure = [&](const char* values, const char* table, const char* condition, const char* date,
                      const char* staff, const char* alias) {
        return StrFormat(" left join (select %s as tid, %s from %s where %s uLibId in %s and %s >= '%s' and %s < '%s'"
                         " group by %s) %s on %s.tid=t.uTeacherId",
                         staff, values, table, condition, branches.c_str(), date, kMonthFrom, date, kMonthTo, staff,
                         alias, alias);
    };
    return "select t.uTeacherId, t.strCardId, t.strName, sc.n1, rc.n2, zx.n3, stc.n4, bb.n5, bb.f5, tb.n6, tb.f6,"
           " stt.n7, stt.h7, dk.n8, dk.h8 from t_teacher t" +
           figure("count(*) as n3", "t_zixun", "", "seekDate", "uTeacher", "zx") +
           figure("count(*) as n8, sum(fHours) as h8", "t_daka", "", "daKaDate", "uTeacher", "dk") +
           figure("count(*) as n4", "t_shiting", "", "addDate", "uCuCheng", "stc") +
           figure("count(*) as n7, sum(fHours) as h7", "t_shiting", "uStatu=1 and", "addDate", "uTeacher", "stt") +
           figure("count(*) as n5, sum(uXueFei) as f5", "t_baobanhis", "uStatu in (0,4) and", "addDate", "uTeacher",
                  "bb") +
           figure("count(*) as n6, sum(uTuiFei) as f6", "t_clsmem", "uStatu=6 and", "addDate", "uTeacher", "tb") +
           figure("count(*) as n1", "memBkCards", "", "strAddDate", "uSaleTeacher", "sc") +
           figure("count(*) as n2", "memBkCards", "", "strRenewDate", "uRenewTeacher", "rc") +
           StrFormat(" where t.uCompId = %d", kCompany);
}

std::string RawAttendanceSql(int member, int cls)
{
    return "select * from t_daka where uLibId=1" + (member ? StrFormat(" and uMemId=%d", member) : std::string()) +
           (cls ? StrFormat(" and uClsId=%d", cls) : std::string()) + " order by uId";
}

const char* const kWeekFrom = "2026-12-07";
const char* const kWeekTo = "2026-12-14";

std::string RawEnrolmentSql()
{
    return StrFormat("select b.uLibId, b.uClsId, b.uMemId, b.strMemName, b.strClsName, b.uXueFei, b.uTotalKeShi,"
                     " b.uZengSongKeci, b.strTeacher, b.addDate, b.uBaoBanType, b.strRemark, max(s.uMemId),"
                     " max(s.uClsId), max(s.strMemName), max(s.strCuCheng), max(s.uStatu), max(s.editDate)"
                     " from t_baobanhis b left join t_shiting s on s.uCompId=%d and s.uStatu=1 and s.uMemId=b.uMemId"
                     " and s.uClsId=b.uClsId where b.uCompId=%d and b.addDate >= '%s' and b.addDate < '%s'"
                     " group by b.uId order by b.uLibId, b.uMemId",
                     kCompany, kCompany, kWeekFrom, kWeekTo);
}

// The former statement: a derived table of every attended trial of the company.
std::string FormerEnrolmentSql()
{
    return StrFormat("select b.uLibId, b.uClsId, b.uMemId, b.strMemName, b.strClsName, b.uXueFei, b.uTotalKeShi,"
                     " b.uZengSongKeci, b.strTeacher, b.addDate, b.uBaoBanType, b.strRemark, st.uMid, st.cid,"
                     " st.memName, st.teacher, st.bShiTing, st.indt from t_baobanhis b"
                     " left join (select uMemId as uMid, uClsId as cid, max(strMemName) as memName,"
                     " max(strCuCheng) as teacher, max(uStatu) as bShiTing, max(editDate) as indt from t_shiting"
                     " where uCompId=%d and uStatu=1 group by uMemId, uClsId) st"
                     " on st.uMid=b.uMemId and st.cid=b.uClsId where b.uCompId=%d and b.addDate >= '%s' and"
                     " b.addDate < '%s' order by b.uLibId, b.uMemId",
                     kCompany, kCompany, kWeekFrom, kWeekTo);
}

std::string RawTrialsSql()
{
    return StrFormat("select s.uLibId, s.uClsId, max(s.strClsName), s.uMemId, max(s.strMemName), max(s.uStatu),"
                     " max(s.strCuCheng), max(s.editDate) from t_shiting s left join (select uClsId as cid, uMemId as"
                     " mid from t_clsmem where uCompId=%d) m on m.cid=s.uClsId and m.mid=s.uMemId where s.uCompId=%d"
                     " and s.uStatu=1 and m.cid is null and s.editDate >= '%s' and s.editDate < '%s'"
                     " group by s.uLibId, s.uMemId, s.uClsId order by s.uLibId, s.uMemId",
                     kCompany, kCompany, kWeekFrom, kWeekTo);
}

std::string RawRankingSql()
{
    return StrFormat("select bkbor_uMemId, bkbor_strMemCId, bkbor_strMemName, count(*) as cnt, sum(bk_dPrice) as val"
                     " from bkbrow left join libbook on libbook.lbk_uId=bkbrow.bkbor_uBkId and"
                     " libbook.lbk_uLibId=bkbrow.bkbor_uLibId where bkbor_uLibId=1 and bkbrow.bkbor_uMemId>0 and"
                     " bkbor_strBrowDate > '%s 00:00:00' and bkbor_strBrowDate < '%s 00:00:00'"
                     " group by bkbor_uMemId order by cnt desc",
                     kMonthFrom, kMonthTo);
}

// ---- the program's side ----

std::vector<int> ProgramBranches(CDBRemote& s)
{
    std::vector<int> ids;
    if (ListCompanyBranchIds(s, kCompany, ids) != 0)
        Die(s.GetLastErrorText().toStdString());
    return ids;
}

// The page's custom period of the month (it offers no "this month").
std::string ProgramConsumptionSql(CDBRemote& s)
{
    return CSchoolStore::ConsumptionReportSql(
        ReportScope::kCompany, kCompany, ProgramBranches(s), 0,
        SchoolPeriodPredicate("d.daKaDate", SchoolPeriod::kCustom, WeekStart::kMonday,
                              DayRange{QDate(2026, 11, 1), QDate(2026, 11, 30)}));
}

long ProgramConsumption(CDBRemote& s)
{
    std::vector<ConsumptionRow> rows;
    if (CSchoolStore(s).RunConsumptionReport(ProgramConsumptionSql(s), rows) != 0)
        Die(s.GetLastErrorText().toStdString());
    long checkIns = 0;
    for (const auto& r : rows)
        checkIns += r.checkIns;
    return checkIns;
}

long ProgramStaff(CDBRemote& s)
{
    std::vector<StaffPerformanceRow> rows;
    if (CSchoolStore(s).RunStaffPerformance(StaffPerformanceSql(kCompany, ProgramBranches(s), SchoolPeriod::kThisMonth), rows) != 0)
        Die(s.GetLastErrorText().toStdString());
    long lessons = 0;
    for (const auto& r : rows)
        lessons += r.lessonsTaught;
    return lessons;
}

long ProgramAttendance(CDBRemote& s, int member, int cls)
{
    std::vector<std::unique_ptr<AttendanceRec>> rows;
    if (CSchoolStore(s).ListAttendancesBySql(rows, CSchoolStore::AttendanceQuerySql(1, member, cls)) != 0)
        Die(s.GetLastErrorText().toStdString());
    return static_cast<long>(rows.size());
}

// The enrolment report's two statements, as its page runs them.
long ProgramEnrolments(CDBRemote& s)
{
    std::vector<EnrolmentReportRow> enrolments, trials;
    auto week = [](const char* column) {
        return SchoolPeriodPredicate(column, SchoolPeriod::kCustom, WeekStart::kMonday,
                                     DayRange{QDate(2026, 12, 7), QDate(2026, 12, 13)});
    };
    if (CSchoolStore(s).RunEnrolmentReport(CSchoolStore::EnrolmentReportSql(kCompany, week("b.addDate")), false,
                                           enrolments) != 0 ||
        CSchoolStore(s).RunEnrolmentReport(CSchoolStore::UnconvertedTrialsSql(kCompany, week("s.editDate")), true,
                                           trials) != 0)
        Die(s.GetLastErrorText().toStdString());
    return static_cast<long>(enrolments.size() + trials.size());
}

long ProgramRanking(CDBRemote& s)
{
    std::vector<std::unique_ptr<BorrowRec>> rows;
    if (CCirculationStore(s).ListMemberBorrowRanking(rows, 1, QString::fromLatin1(kMonthFrom) + " 00:00:00",
                                  QString::fromLatin1(kMonthTo) + " 00:00:00") != 0)
        Die(s.GetLastErrorText().toStdString());
    return static_cast<long>(rows.size());
}

struct Sizes {
    pairbench::Figures consumption, staff, enrolments, attendance, attendanceInClass, ranking;
};

Sizes MeasureAll(pairbench::BenchStores& st, const char* size)
{
    MYSQL* raw = st.raw.Handle();
    const std::string formerBranches = StrFormat("(SELECT lb_uId from librarys where lb_uCompId = %d)", kCompany);
    std::printf("-- %s\n", size);
    // Both sides must give the same figures.
    if (ProgramConsumption(st.program) <= 0 || ProgramStaff(st.program) <= 0)
        Die("no check-ins in the month");
    const long rawConsumptionRows = DecodeAll(pairbench::RawQuery(raw, RawConsumptionSql(RawBranchList(raw))));
    std::vector<ConsumptionRow> programRows;
    if (CSchoolStore(st.program).RunConsumptionReport(ProgramConsumptionSql(st.program), programRows) != 0)
        Die("the consumption report failed");
    if (rawConsumptionRows != static_cast<long>(programRows.size()))
        Die("the consumption paths read different rows");
    for (const int cls : {0, kClass})
        if (DecodeAll(pairbench::RawQuery(raw, RawAttendanceSql(kStudent, cls))) != ProgramAttendance(st.program, kStudent, cls))
            Die("the attendance paths read different rows");
    const long rawEnrolments = DecodeAll(pairbench::RawQuery(raw, RawEnrolmentSql()));
    if (rawEnrolments != 300 ||
        (g_firstRows <= 100000 && DecodeAll(pairbench::RawQuery(raw, FormerEnrolmentSql())) != rawEnrolments) ||
        rawEnrolments + DecodeAll(pairbench::RawQuery(raw, RawTrialsSql())) != ProgramEnrolments(st.program))
        Die(StrFormat("the enrolment paths read different rows: %ld", rawEnrolments));
    if (DecodeAll(pairbench::RawQuery(raw, RawRankingSql())) != ProgramRanking(st.program))
        Die("the ranking paths read different rows");

    Sizes f;
    f.consumption = pairbench::Run(
        std::string("company consumption, ") + size, 21,
        [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawConsumptionSql(RawBranchList(raw))))); },
        [&] { Sink(ProgramConsumption(st.program)); });
    pairbench::Run(std::string("  former derived table / per class, ") + size, 11,
                   [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawConsumptionSql(RawBranchList(raw))))); },
                   [&] { Sink(DecodeAll(pairbench::RawQuery(raw, FormerConsumptionSql(RawBranchList(raw))))); });
    f.staff = pairbench::Run(
        std::string("staff performance, ") + size, 21,
        [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawStaffSql(RawBranchList(raw))))); },
        [&] { Sink(ProgramStaff(st.program)); });
    // Beyond today's sizes the former staff and enrolment statements take minutes a run.
    const bool formerToo = g_firstRows <= 100000;
    if (formerToo)
        pairbench::Run(std::string("  former sub-select / written out, ") + size, 11,
                       [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawStaffSql(RawBranchList(raw))))); },
                       [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawStaffSql(formerBranches)))); });
    f.enrolments = pairbench::Run(
        std::string("enrolment report of a week, ") + size, 21,
        [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawEnrolmentSql())) + DecodeAll(pairbench::RawQuery(raw, RawTrialsSql()))); },
        [&] { Sink(ProgramEnrolments(st.program)); });
    if (formerToo)
        pairbench::Run(std::string("  former derived table / joined per enrolment, ") + size, 11,
                       [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawEnrolmentSql()))); },
                       [&] { Sink(DecodeAll(pairbench::RawQuery(raw, FormerEnrolmentSql()))); });
    f.attendance = pairbench::Run(std::string("attendance of a student, ") + size, 21,
                                  [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawAttendanceSql(kStudent, 0)))); },
                                  [&] { Sink(ProgramAttendance(st.program, kStudent, 0)); });
    f.attendanceInClass = pairbench::Run(std::string("attendance of a student in a class, ") + size, 21,
                                         [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawAttendanceSql(kStudent, kClass)))); },
                                         [&] { Sink(ProgramAttendance(st.program, kStudent, kClass)); });
    f.ranking = pairbench::Run(std::string("borrowing ranking of a month, ") + size, 21,
                               [&] { Sink(DecodeAll(pairbench::RawQuery(raw, RawRankingSql()))); },
                               [&] { Sink(ProgramRanking(st.program)); });
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // The argument multiplies the sizes: 10 gives 1,000,000 and then 10,000,000 check-ins and loans.
    if (argc > 1)
        g_firstRows = 100000 * std::max(1, std::atoi(argv[1]));
    SetClockSource([] { return QDateTime(QDate(2026, 11, 20), QTime(12, 0)); });
    pairbench::BenchStores st;
    LoadOnce(st.admin);
    LoadRows(st.admin, 1, g_firstRows);
    const std::string smallName = StrFormat("%d check-ins and loans", g_firstRows);
    const std::string largeName = StrFormat("%d check-ins and loans", 10 * g_firstRows);
    const Sizes small = MeasureAll(st, smallName.c_str());
    const PoolForSize pool(st.admin, 10);
    LoadRows(st.admin, g_firstRows + 1, 10 * g_firstRows);
    const Sizes large = MeasureAll(st, largeName.c_str());

    auto growth = [](const char* name, const pairbench::Figures& a, const pairbench::Figures& b) {
        std::printf("growth 10x, %-28s program median %7.2f -> %7.2f ms (x%.2f), raw %7.2f -> %7.2f ms (x%.2f)\n", name,
                    a.programMedianMs, b.programMedianMs, b.programMedianMs / a.programMedianMs, a.rawMedianMs,
                    b.rawMedianMs, b.rawMedianMs / a.rawMedianMs);
    };
    growth("company consumption", small.consumption, large.consumption);
    growth("staff performance", small.staff, large.staff);
    growth("enrolment report", small.enrolments, large.enrolments);
    growth("attendance of a student", small.attendance, large.attendance);
    growth("attendance in a class", small.attendanceInClass, large.attendanceInClass);
    growth("borrowing ranking", small.ranking, large.ranking);

    // What the class query cost before its key: the same query with the key gone.
    Exec(st.admin, "ALTER TABLE t_daka DROP INDEX daka_class");
    pairbench::Run("attendance of a class without its key, " + largeName, 11,
                   [&] { Sink(DecodeAll(pairbench::RawQuery(st.raw.Handle(), RawAttendanceSql(0, kClass)))); },
                   [&] { Sink(ProgramAttendance(st.program, 0, kClass)); });
    std::printf("goal: every ratio at most 1.5x and the period reports flat in table size\n");
    return 0;
}
