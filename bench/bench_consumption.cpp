// The consumption report of one branch and one month over a large check-in table: the
// program's path (statement built from the period, rows read into report rows) against the
// same SELECT run raw through the C API and decoded into the same rows. 20,000 check-ins lie
// in the reported branch and month; the table holds 100,000 rows first and 1,000,000 then,
// so the figures also show whether the report stays flat when the table grows.
#include "pairbench.h"
#include "test_server.h"

#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "school/reports/reportqueries.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kCompany = 1;
constexpr int kBranch = 1;
// Measure checks its check-in sum against this number, so the first load has to reach at least
// this far; LoadCheckIns also uses it as the border between reported and other rows.
constexpr int kTargetRows = 20000; // in branch 1, November 2026
constexpr int kClasses = 50;

void Exec(CDBRemote& store, const std::string& sql)
{
    if (store.ExecuteUtf8(sql) != 0)
        pairbench::Die(store.GetLastErrorText().toStdString());
}

// Check-ins numbered from..to (1-based, inclusive). The first kTargetRows fall in the
// reported branch and month; the others in other branches, or in branch 1 before December 2025.
void LoadCheckIns(CDBRemote& store, int from, int to)
{
    // Past 20,000, even numbers still go to branch 1 and odd ones to branches 2 to 10, so branch 1
    // holds 60,000 rows after the first load and 510,000 after the second, with only 20,000 in the
    // month. Reported days advance once per 50 rows: rows 50 to 99 fall on 2 November, one for
    // each class. The other dates span 700 days and end on 30 November 2025. The doubled %%
    // reaches SQL as a single modulo sign.
    Exec(store, StrFormat(
        "INSERT INTO t_daka (uId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, fHours, uTeacher,"
        " strTeacher, daKaDate, addDate, strRemark)"
        " SELECT seq, IF(seq <= %d OR seq %% 2 = 0, %d, 2 + seq %% 9), 1 + seq %% %d, CONCAT('班级', 1 + seq %% %d),"
        " 1 + seq %% 2000, CONCAT('HY', LPAD(1 + seq %% 2000, 8, '0')), CONCAT('学生', seq %% 2000), 1.5,"
        " 1 + seq %% 30, CONCAT('老师', seq %% 30),"
        " DATE_FORMAT(IF(seq <= %d, '2026-11-01' + INTERVAL (seq DIV %d %% 30) DAY + INTERVAL (seq %% 600) MINUTE,"
        "   '2024-01-01' + INTERVAL (seq %% 700) DAY + INTERVAL (seq %% 600) MINUTE),"
        "   '%%Y-%%m-%%d %%H:%%i:%%s'),"
        " NOW(), '' FROM seq_%d_to_%d",
        kTargetRows, kBranch, kClasses, kClasses, kTargetRows, kClasses, from, to));
}

void LoadMemberships(CDBRemote& store)
{
    // Members 1 to 2000 belong to the reported branch, the same id range the check-ins use; the
    // other 4,000 spread over branches 2 to 10. The status cycles through 0 to 3.
    Exec(store, StrFormat("INSERT INTO t_clsmem (uCompId, uLibId, uClsId, uMemId, uStatu, addDate)"
                          " SELECT %d, IF(seq <= 2000, %d, 2 + seq %% 9), 1 + seq %% %d, seq, seq %% 4, NOW()"
                          " FROM seq_1_to_6000",
                          kCompany, kBranch, kClasses));
    // Ten branches cover every branch id that the two loads produce.
    Exec(store, "INSERT INTO librarys (lb_uId, lb_uCompId, lb_strShortName) SELECT seq, 1, CONCAT('校区', seq)"
                " FROM seq_1_to_10");
}

// Appends to rows without clearing them, so a caller that repeats the read must empty the vector
// first.
void RawReport(MYSQL* conn, const std::string& sql, std::vector<ConsumptionRow>& rows)
{
    if (mysql_real_query(conn, sql.c_str(), sql.size()) != 0)
        pairbench::Die(mysql_error(conn));
    // Buffers the whole result on the client, so the timing includes the full transfer. A null
    // here is an error, since a SELECT returns a result even when it has no rows.
    MYSQL_RES* res = mysql_store_result(conn);
    if (!res)
        pairbench::Die(mysql_error(conn));
    // The lengths come from the C API, so no scan for a terminator is needed; SQL NULL becomes a
    // null QString, and in number below it becomes 0.
    auto text = [](MYSQL_ROW cells, unsigned long* lengths, int c) {
        return cells[c] ? QString::fromUtf8(cells[c], static_cast<qsizetype>(lengths[c])) : QString();
    };
    auto number = [](MYSQL_ROW cells, int c) { return cells[c] ? std::atoi(cells[c]) : 0; };
    while (MYSQL_ROW cells = mysql_fetch_row(res)) {
        // The lengths belong to the current row only and must be fetched again after each
        // mysql_fetch_row.
        unsigned long* lengths = mysql_fetch_lengths(res);
        ConsumptionRow r;
        // Cells are read by position, so these indexes must follow the column order of
        // ConsumptionReportSql.
        r.branchName = text(cells, lengths, 0);
        r.classId = number(cells, 1);
        r.className = text(cells, lengths, 2);
        r.teacher = text(cells, lengths, 3);
        r.students = number(cells, 4);
        r.checkIns = number(cells, 5);
        r.day = text(cells, lengths, 6);
        rows.push_back(std::move(r));
    }
    mysql_free_result(res);
}

// The month comes from the clock source, so main has to set that before the first call.
std::string ReportSql()
{
    return CSchoolStore::ConsumptionReportSql(ReportScope::kBranch, kCompany, {}, kBranch,
                                SchoolPeriodPredicate("d.daKaDate", SchoolPeriod::kThisMonth, WeekStart::kMonday));
}

pairbench::Figures Measure(CDBRemote& store, const char* name)
{
    // The raw side reuses this one string, while the program side calls ReportSql on every run and
    // so pays for building the statement too.
    const std::string sql = ReportSql();
    std::vector<ConsumptionRow> raw, program;
    RawReport(store.Handle(), sql, raw);
    if (CSchoolStore(store).RunConsumptionReport(ReportSql(), program) != 0)
        pairbench::Die(store.GetLastErrorText().toStdString());
    long rawCheckIns = 0, programCheckIns = 0;
    for (const auto& r : raw)
        rawCheckIns += r.checkIns;
    for (const auto& r : program)
        programCheckIns += r.checkIns;
    std::printf("%s: %zu report rows, %ld check-ins (raw %zu rows, %ld)\n", name, program.size(), programCheckIns,
                raw.size(), rawCheckIns);
    // Equal row counts and sums show that both paths did the same work before anything is timed;
    // the fixed total also catches a wrong month or branch filter.
    if (raw.size() != program.size() || rawCheckIns != programCheckIns || programCheckIns != kTargetRows)
        pairbench::Die("the two paths read different rows");
    return pairbench::Run(
        name, 31,
        [&] {
            // clear keeps the vector's capacity, so the timed runs reuse the memory grown by the
            // untimed read above.
            raw.clear();
            RawReport(store.Handle(), sql, raw);
        },
        [&] {
            program.clear();
            if (CSchoolStore(store).RunConsumptionReport(ReportSql(), program) != 0)
                pairbench::Die(store.GetLastErrorText().toStdString());
        });
}

void Analyze(CDBRemote& store)
{
    // ANALYZE TABLE answers with a result set, hence QueryResult. It refreshes the optimizer's
    // statistics after a bulk load, so the plan fits the table's new size.
    if (!store.QueryResult("ANALYZE TABLE t_daka", 1))
        pairbench::Die(store.GetLastErrorText().toStdString());
}

void Explain(CDBRemote& store)
{
    auto result = store.QueryResult("EXPLAIN " + ReportSql(), 1);
    if (!result)
        pairbench::Die(store.GetLastErrorText().toStdString());
    // One line per table in the plan, to show whether the access path changes between the two
    // sizes.
    while (auto row = result->FetchRow())
        std::printf("  plan: table %s type %s key %s rows %s\n", row->GetString("table").toStdString().c_str(),
                    row->GetString("type").toStdString().c_str(), row->GetString("key").toStdString().c_str(),
                    row->GetString("rows").toStdString().c_str());
}

} // namespace

int main()
{
    // The reported month is November 2026.
    SetClockSource([] { return QDateTime(QDate(2026, 11, 20), QTime(12, 0)); });
    testsupport::TestDatabase db;
    if (!db.Ok())
        pairbench::Die(db.Error());
    // Declared after db, so the connection is destroyed before the test database.
    CDBRemote store(db.Settings());
    if (store.Open() != 0)
        pairbench::Die(store.GetLastErrorText().toStdString());
    LoadMemberships(store);

    LoadCheckIns(store, 1, 100000);
    Analyze(store);
    Explain(store);
    const pairbench::Figures small = Measure(store, "consumption report, 100,000 check-ins");

    // Continues the numbering above kTargetRows, so the reported rows stay the same 20,000 and
    // only the surrounding table grows.
    LoadCheckIns(store, 100001, 1000000);
    Analyze(store);
    Explain(store);
    const pairbench::Figures large = Measure(store, "consumption report, 1,000,000 check-ins");

    // A factor near 1.00 means the time did not follow the table's growth; one near 10 means it
    // grew in step.
    std::printf("growth 10x: program median %.2f -> %.2f ms (x%.2f), raw median %.2f -> %.2f ms (x%.2f)\n",
                small.programMedianMs, large.programMedianMs, large.programMedianMs / small.programMedianMs,
                small.rawMedianMs, large.rawMedianMs, large.rawMedianMs / small.rawMedianMs);
    return 0;
}
