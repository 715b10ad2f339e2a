// The reports and look-ups of the pages read what they report through a key, not the whole
// table: the statements the report builders give are checked with EXPLAIN, the store look-ups
// by the rows the server's handlers read for them, on tables of 20,000 rows each.
#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/records/records_teacher.h"
#include "data/store/bookstore.h"
#include "data/store/circulationstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "school/reports/reportqueries.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <map>

namespace query_plans_test {

namespace {

constexpr int kCompany = 1;
constexpr int kRows = 20000;
// A query reading this many rows of a table of kRows reads far more than it reports.
constexpr long kMostRowsRead = 2000;
// A key that leaves most of a branch's rows to read (a third of the table) does not serve.
constexpr long kMostRowsByKey = 5000;

class QueryPlans : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        SetClockSource([] { return QDateTime(QDate(2026, 11, 20), QTime(12, 0)); });
        // Branches 1 and 2 of the company, 3 of another; dates over two years.
        const std::string day = "'2025-01-01' + INTERVAL (seq % 700) DAY";
        for (const std::string& sql : std::vector<std::string>{
                 "insert into librarys (lb_uId, lb_uCompId, lb_strShortName) values (1, 1, '总校'), (2, 1, '分校'),"
                 " (3, 2, '别家')",
                 "insert into t_teacher (uCompId, uTeacherId, strCardId, strName, strPhone) select 1, seq,"
                 " concat('JG', seq), concat('老师', seq), concat('139', lpad(seq, 8, '0')) from seq_1_to_20",
                 StrFormat("insert into t_daka (uId, uLibId, uClsId, strClsName, uMemId, fHours, uTeacher, strTeacher,"
                           " daKaDate) select seq, 1 + seq %% 3, 1 + seq %% 200, concat('班', seq %% 200),"
                           " 1 + seq %% 2000, 1.5, 1 + seq %% 20, concat('老师', seq %% 20),"
                           " date_format(%s + interval (seq %% 600) minute, '%%Y-%%m-%%d %%H:%%i:%%s')"
                           " from seq_1_to_%d",
                           day.c_str(), kRows),
                 // Half the memberships are another company's (branches 3 and 4).
                 StrFormat("insert into t_clsmem (uCompId, uLibId, uClsId, uMemId, uTeacher, uStatu, addDate)"
                           " select 1 + (seq %% 4 >= 2), 1 + seq %% 4, 1 + seq %% 200, seq, 1 + seq %% 20, seq %% 7, %s"
                           " from seq_1_to_%d",
                           day.c_str(), kRows / 2),
                 StrFormat("insert into t_zixun (uCompId, uLibId, uMemId, uTeacher, seekDate) select 1, 1 + seq %% 2,"
                           " seq, 1 + seq %% 20, %s from seq_1_to_%d",
                           day.c_str(), kRows),
                 StrFormat("insert into t_shiting (uId, uCompId, uLibId, uClsId, uMemId, uCuCheng, uTeacher, uStatu,"
                           " fHours, addDate, editDate) select seq, 1, 1 + seq %% 2, 1 + seq %% 200, seq, 1 + seq %% 20,"
                           " 1 + seq %% 20, seq %% 2, 1, %s, %s from seq_1_to_%d",
                           day.c_str(), day.c_str(), kRows),
                 StrFormat("insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, uTeacher, uStatu, uXueFei,"
                           " addDate) select 1, 1 + seq %% 2, 1 + seq %% 200, seq, 1 + seq %% 20, seq %% 5, 800, %s"
                           " from seq_1_to_%d",
                           day.c_str(), kRows),
                 StrFormat("insert into memBkCards (uId, uCompId, uLibId, uMemId, uSaleTeacher, strAddDate,"
                           " uRenewTeacher, strRenewDate) select seq, 1, 1 + seq %% 2, seq, 1 + seq %% 20, %s,"
                           " 1 + seq %% 20, %s from seq_1_to_%d",
                           day.c_str(), day.c_str(), kRows),
                 StrFormat("insert into libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                           " bk_strName, bk_strISBN, lbk_uBkStatu) select seq, 1, 1 + seq %% 2, concat('T', seq),"
                           " 1 + seq %% 5000, concat('书名', seq %% 5000), concat('978', lpad(seq %% 5000, 10, '0')),"
                           " 3 * (seq %% 2) from seq_1_to_%d",
                           kRows),
                 StrFormat("insert into bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                           " bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa, bkbor_strBkISBN, bkbor_uBkStau,"
                           " bkbor_strBrowDate) select seq, 1, 1 + seq %% 2, 1 + seq %% 2, 1 + seq %% 2000, seq,"
                           " 1 + seq %% 5000, concat('T', seq), concat('978', lpad(seq %% 5000, 10, '0')),"
                           " 3 * (seq %% 2), %s from seq_1_to_%d",
                           day.c_str(), kRows),
                 "analyze table t_daka, t_clsmem, t_zixun, t_shiting, t_baobanhis, memBkCards, libBook, bkbrow,"
                 " t_teacher, librarys",
             })
            ASSERT_EQ(Exec(sql), 0) << sql;
    }

    // The plan rows that read a whole table or index of many rows.
    std::vector<std::string> FullReads(const std::string& sql)
    {
        std::vector<std::string> full;
        auto result = store->QueryResult("EXPLAIN " + sql, 1);
        EXPECT_TRUE(result) << store->GetLastErrorText().toStdString() << "\n" << sql;
        if (!result)
            return full;
        while (auto row = result->FetchRow()) {
            const QString type = row->GetString("type");
            const long rows = row->GetString("rows").toLong();
            const bool whole = type == QLatin1String("ALL") || type == QLatin1String("index");
            if ((whole && rows >= kMostRowsRead) || rows >= kMostRowsByKey)
                full.push_back(QStringLiteral("%1 %2 rows %3")
                                   .arg(row->GetString("table"), type, row->GetString("rows"))
                                   .toStdString());
        }
        return full;
    }

    // Rows the server's handlers read for one call on this connection (scans and key ranges).
    template <typename F>
    long RowsRead(F call)
    {
        const long before = HandlerReads();
        call();
        const long after = HandlerReads();
        return after - before - (HandlerReads() - after); // less what a status read costs itself
    }
    long HandlerReads()
    {
        auto result = store->QueryResult("show session status where Variable_name in"
                                         " ('Handler_read_rnd_next', 'Handler_read_next', 'Handler_read_prev')",
                                         1);
        long sum = 0;
        while (auto row = result ? result->FetchRow() : nullptr)
            sum += row->GetStringAt(1).toLong();
        return sum;
    }
    std::vector<int> Branches()
    {
        std::vector<int> ids;
        EXPECT_EQ(ListCompanyBranchIds(*store, kCompany, ids), 0) << store->GetLastErrorText().toStdString();
        return ids;
    }
};

TEST_F(QueryPlans, TheSchoolReportsAndTheAttendanceQueryReadByTheirKeys)
{
    const std::vector<int> branches = Branches();
    ASSERT_EQ(branches, (std::vector<int>{1, 2}));
    const std::map<std::string, std::string> statements = {
        {"consumption of a branch",
         CSchoolStore::ConsumptionReportSql(ReportScope::kBranch, kCompany, branches, 1,
                              SchoolPeriodPredicate("d.daKaDate", SchoolPeriod::kThisMonth, WeekStart::kMonday))},
        {"consumption of the company",
         CSchoolStore::ConsumptionReportSql(ReportScope::kCompany, kCompany, branches, 1,
                              SchoolPeriodPredicate("d.daKaDate", SchoolPeriod::kThisMonth, WeekStart::kMonday))},
        {"staff performance", StaffPerformanceSql(kCompany, branches, SchoolPeriod::kThisMonth)},
        {"attendance of a class", CSchoolStore::AttendanceQuerySql(1, 0, 7)},
        {"attendance of a student", CSchoolStore::AttendanceQuerySql(1, 8, 0)},
        {"attendance of a student in a class", CSchoolStore::AttendanceQuerySql(1, 8, 7)},
    };
    for (const auto& [name, sql] : statements)
        EXPECT_EQ(FullReads(sql), std::vector<std::string>{}) << name << ":\n" << sql;
}

TEST_F(QueryPlans, TheConsumptionReportCountsTheStudentsOfTheReportedClassesOnly)
{
    // Many current students of the company in classes without a check-in that day.
    ASSERT_EQ(Exec("insert into t_clsmem (uCompId, uLibId, uClsId, uMemId, uStatu) select 1, 1 + seq % 2,"
                   " 1000 + seq % 500, 100000 + seq, seq % 2 from seq_1_to_20000"),
              0);
    ASSERT_EQ(Exec("analyze table t_clsmem"), 0);
    // A month as the page's custom period gives it: some 100 classes with check-ins.
    const std::string month = SchoolPeriodPredicate("d.daKaDate", SchoolPeriod::kCustom, WeekStart::kMonday,
                                                    DayRange{QDate(2026, 11, 1), QDate(2026, 11, 30)});
    for (const ReportScope scope : {ReportScope::kCompany, ReportScope::kBranch}) {
        const std::string sql = CSchoolStore::ConsumptionReportSql(scope, kCompany, Branches(), 1, month);
        std::vector<ConsumptionRow> rows;
        // Far fewer than the 10,000 current students of the classes without check-ins.
        EXPECT_LT(RowsRead([&] { ASSERT_EQ(CSchoolStore(*store).RunConsumptionReport(sql, rows), 0); }), kMostRowsByKey)
            << sql;
        ASSERT_FALSE(rows.empty());
        // The count is the class's current students of the scope, as a count of its own gives it.
        for (const auto& r : rows) {
            int branch = 0;
            for (const int b : Branches())
                if (r.branchName == (b == 1 ? QStringLiteral("总校") : QStringLiteral("分校")))
                    branch = b;
            auto count = store->QueryResult(
                StrFormat("select count(*) from t_clsmem where %s and uLibId=%d and uClsId=%d and uStatu<2",
                          scope == ReportScope::kCompany ? "uCompId=1" : "uLibId=1", branch, r.classId),
                1);
            ASSERT_TRUE(count);
            EXPECT_EQ(r.students, count->FetchRow()->GetIntAt(0)) << r.classId;
        }
    }
}

TEST_F(QueryPlans, TheDeskLookUpsOfACodeReadOnlyTheCopiesAndLoansItNames)
{
    std::vector<std::unique_ptr<LibBookRec>> copies;
    EXPECT_LT(RowsRead([&] { ASSERT_EQ(CBookStore(*store).FindBranchCopiesByCode(copies, 2, "T1001"), 0); }), kMostRowsRead);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->lbk_uId, 1001);
    // An ISBN: the copies of that title in the branch, by the ISBN's key.
    copies.clear();
    EXPECT_LT(RowsRead([&] { ASSERT_EQ(CBookStore(*store).FindBranchCopiesByCode(copies, 2, "9780000001001"), 0); }),
              kMostRowsRead);
    ASSERT_EQ(copies.size(), 4u); // copies 1001, 6001, 11001 and 16001
    for (const auto& c : copies)
        EXPECT_EQ(c->lbk_uLibId, 2);

    std::vector<std::unique_ptr<BorrowRec>> loans;
    EXPECT_LT(RowsRead([&] { ASSERT_EQ(CCirculationStore(*store).ListOpenBorrowsOfBookInBranch(loans, 2, "T1001"), 0); }),
              kMostRowsRead);
    EXPECT_EQ(loans.size(), 1u);
    loans.clear();
    EXPECT_LT(RowsRead([&] { ASSERT_EQ(CCirculationStore(*store).ListOpenBorrowsOfMember(loans, 2, 2), 0); }), kMostRowsRead);
    EXPECT_FALSE(loans.empty());
}

} // namespace

}  // namespace query_plans_test
