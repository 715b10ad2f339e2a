// The figures of the school reports on a small fixture against the real server: the
// consumption report per branch, class and day, the enrolment report with its trial lessons,
// and staff performance per account, with the clock in the first week of 2027.
#include "data/textutil.h"
#include "platform/clock.h"
#include "school/reportqueries.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace reports_test {

namespace {

constexpr int kCompany = 1;

class SchoolReports : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Tuesday of the first week of 2027.
        SetClockSource([] { return QDateTime(QDate(2027, 1, 5), QTime(10, 0)); });
        Run({"insert into librarys (lb_uId, lb_uCompId, lb_strShortName) values (1, 1, '总校'), (2, 1, '分校'),"
             " (3, 2, '别家')"});
    }
    void Run(std::initializer_list<const char*> statements)
    {
        for (const char* sql : statements)
            ASSERT_EQ(Exec(sql), 0) << sql;
    }
    std::vector<int> Branches()
    {
        std::vector<int> ids;
        EXPECT_EQ(ListCompanyBranchIds(*store, kCompany, ids), 0) << store->GetLastErrorText().toStdString();
        return ids;
    }
};

std::vector<std::string> ConsumptionLines(const std::vector<ConsumptionRow>& rows)
{
    std::vector<std::string> lines;
    for (const ConsumptionRow& r : rows)
        lines.push_back(StrFormat("%s|%d|%s|%s|%d|%d|%s", r.branchName.toStdString().c_str(), r.classId,
                                  r.className.toStdString().c_str(), r.teacher.toStdString().c_str(), r.students,
                                  r.checkIns, r.day.toStdString().c_str()));
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(SchoolReports, ConsumptionCountsCheckInsPerClassAndDayBesideTheCurrentStudents)
{
    Run({"insert into t_clsmem (uCompId, uLibId, uClsId, uMemId, uStatu) values (1, 1, 10, 1, 0), (1, 1, 10, 2, 1),"
         " (1, 1, 10, 3, 2), (1, 1, 10, 4, 6), (1, 2, 20, 5, 0)",
         "insert into t_daka (uId, uLibId, uClsId, strClsName, uMemId, strTeacher, daKaDate) values"
         " (1, 1, 10, '英语一班', 1, '张老师', '2027-01-04 09:00:00'),"
         " (2, 1, 10, '英语一班', 2, '张老师', '2027-01-04 09:05:00'),"
         " (3, 1, 10, '英语一班', 1, '张老师', '2027-01-05 09:00:00'),"
         " (4, 1, 11, '美术班', 9, '李老师', '2027-01-04 15:00:00'),"
         " (5, 1, 10, '英语一班', 1, '张老师', '2026-12-31 09:00:00'),"
         " (1, 2, 20, '数学班', 5, '赵老师', '2027-01-06 09:00:00'),"
         " (1, 3, 30, '别家班', 7, '外人', '2027-01-04 09:00:00')"});
    auto report = [&](ReportScope scope, SchoolPeriod period) {
        std::vector<ConsumptionRow> rows;
        const std::string sql = CSchoolStore::ConsumptionReportSql(scope, kCompany, Branches(), 1,
                                                     SchoolPeriodPredicate("d.daKaDate", period, WeekStart::kMonday));
        EXPECT_EQ(CSchoolStore(*store).RunConsumptionReport(sql, rows), 0) << store->GetLastErrorText().toStdString();
        return ConsumptionLines(rows);
    };
    using Lines = std::vector<std::string>;
    // A class without current students shows 0 of them.
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kThisWeek),
              (Lines{"总校|10|英语一班|张老师|2|1|2027-01-05", "总校|10|英语一班|张老师|2|2|2027-01-04",
                     "总校|11|美术班|李老师|0|1|2027-01-04"}));
    EXPECT_EQ(report(ReportScope::kCompany, SchoolPeriod::kThisWeek),
              (Lines{"分校|20|数学班|赵老师|1|1|2027-01-06", "总校|10|英语一班|张老师|2|1|2027-01-05",
                     "总校|10|英语一班|张老师|2|2|2027-01-04", "总校|11|美术班|李老师|0|1|2027-01-04"}));
    // Last week lies in the year before.
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kLastWeek), (Lines{"总校|10|英语一班|张老师|2|1|2026-12-31"}));
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kYesterday),
              (Lines{"总校|10|英语一班|张老师|2|2|2027-01-04", "总校|11|美术班|李老师|0|1|2027-01-04"}));
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kToday), (Lines{"总校|10|英语一班|张老师|2|1|2027-01-05"}));
}

TEST_F(SchoolReports, EnrolmentsCarryTheirTrialAndUnconvertedTrialsFollow)
{
    Run({"insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName, strClsName, uXueFei, uTotalKeShi,"
         " uZengSongKeci, strTeacher, addDate, uBaoBanType, strRemark) values"
         " (1, 1, 10, 1, '李雷', '英语一班', 800, 10, 2, '王老师', '2027-01-04 10:00:00', 0, '暑期'),"
         " (1, 1, 10, 2, '韩梅梅', '英语一班', 0, 0, 2, '王老师', '2027-01-05 10:00:00', 2, ''),"
         " (1, 2, 20, 3, '张三', '数学班', 500, 8, 0, '赵老师', '2027-01-05 11:00:00', 7, ''),"
         " (1, 1, 10, 4, '李四', '英语一班', 800, 10, 0, '王老师', '2026-12-31 10:00:00', 0, ''),"
         " (2, 3, 30, 9, '外人', '别家班', 800, 10, 0, '外人', '2027-01-04 10:00:00', 0, '')",
         "insert into t_shiting (uId, uCompId, uLibId, uClsId, strClsName, uMemId, strMemName, strCuCheng, uStatu,"
         " editDate) values"
         " (1, 1, 1, 10, '英语一班', 1, '李雷', '赵老师', 1, '2027-01-04 08:00:00'),"
         " (2, 1, 1, 10, '英语一班', 5, '王五', '钱老师', 1, '2027-01-04 09:00:00'),"
         " (3, 1, 1, 10, '英语一班', 6, '赵六', '钱老师', 0, '2027-01-04 09:00:00'),"
         " (4, 1, 1, 10, '英语一班', 7, '孙七', '钱老师', 1, '2026-12-30 09:00:00')",
         "insert into t_clsmem (uCompId, uLibId, uClsId, uMemId) values (1, 1, 10, 1)"});
    const std::string week = SchoolPeriodPredicate("b.addDate", SchoolPeriod::kThisWeek, WeekStart::kMonday);
    std::vector<EnrolmentReportRow> rows;
    ASSERT_EQ(CSchoolStore(*store).RunEnrolmentReport(CSchoolStore::EnrolmentReportSql(kCompany, week), false, rows), 0)
        << store->GetLastErrorText().toStdString();
    const std::string trialWeek = SchoolPeriodPredicate("s.editDate", SchoolPeriod::kThisWeek, WeekStart::kMonday);
    ASSERT_EQ(CSchoolStore(*store).RunEnrolmentReport(CSchoolStore::UnconvertedTrialsSql(kCompany, trialWeek), true, rows), 0)
        << store->GetLastErrorText().toStdString();
    std::vector<std::string> lines;
    const bool defaults[6] = {true, true, false, false, false, false};
    for (const EnrolmentReportRow& r : rows)
        lines.push_back(StrFormat("%s%d|%s|%d|%d|%d|%s|%s|%d|%s|%s|%s|%s", r.trialOnly ? "T:" : "",
                                  r.branchId, r.memberName.toStdString().c_str(), r.tuition, r.lessons,
                                  r.giftLessons, r.teacher.toStdString().c_str(), r.addDate.toStdString().c_str(),
                                  r.enrolType, r.trial ? "√" : "", r.trialTeacher.toStdString().c_str(),
                                  r.trialDate.toStdString().c_str(), EnrolmentRowShown(r, defaults) ? "shown" : "hidden"));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "1|李雷|800|10|2|王老师|2027-01-04|0|√|赵老师|2027-01-04|shown",
                         "1|韩梅梅|0|0|2|王老师|2027-01-05|2||||hidden",
                         "2|张三|500|8|0|赵老师|2027-01-05|7||||shown",
                         "T:1|王五|0|0|0|||0|√|钱老师|2027-01-04|shown",
                     }));
}

TEST_F(SchoolReports, StaffPerformanceCountsEachFigureOfThePeriod)
{
    Run({"insert into t_teacher (uCompId, uTeacherId, strCardId, strName, strPhone) values"
         " (1, 1, 'JG001', '王老师', '13900000001'), (1, 2, 'JG002', '李老师', '13900000002'),"
         " (2, 1, 'JG001', '外人', '13900000003')",
         "insert into t_zixun (uLibId, uTeacher, seekDate) values (1, 1, '2027-01-04'), (1, 1, '2027-01-05'),"
         " (3, 1, '2027-01-04')",
         "insert into t_daka (uId, uLibId, uTeacher, fHours, daKaDate) values (1, 1, 1, 1.5, '2027-01-04 09:00:00'),"
         " (2, 2, 1, 1.5, '2027-01-04 23:59:59'), (1, 3, 1, 2, '2027-01-04 09:00:00')",
         "insert into t_shiting (uId, uCompId, uLibId, uCuCheng, uTeacher, uStatu, fHours, addDate) values"
         " (1, 1, 1, 1, 1, 1, 1, '2027-01-04 10:00:00'), (2, 1, 1, 1, 2, 0, 1, '2027-01-05 10:00:00')",
         "insert into t_baobanhis (uCompId, uLibId, uTeacher, uStatu, uXueFei, addDate) values"
         " (1, 1, 1, 0, 800, '2027-01-04 10:00:00'), (1, 1, 1, 4, 600, '2027-01-04 11:00:00'),"
         " (1, 1, 1, 6, 700, '2027-01-04 11:00:00')",
         "insert into t_clsmem (uCompId, uLibId, uClsId, uMemId, uTeacher, uStatu, uTuiFei, addDate) values"
         " (1, 1, 10, 1, 1, 6, 300, '2027-01-04 10:00:00'), (1, 1, 10, 2, 1, 3, 999, '2027-01-04 10:00:00'),"
         " (1, 1, 10, 3, 1, 0, 0, '2027-01-04 10:00:00')",
         "insert into memBkCards (uId, uCompId, uLibId, uSaleTeacher, strAddDate, uRenewTeacher, strRenewDate) values"
         " (1, 1, 1, 1, '2027-01-04', 1, '2027-01-05'), (2, 1, 1, 2, '2026-12-31', 0, NULL)"});
    auto figures = [&](SchoolPeriod period) {
        std::vector<StaffPerformanceRow> rows;
        EXPECT_EQ(CSchoolStore(*store).RunStaffPerformance(StaffPerformanceSql(kCompany, Branches(), period), rows), 0)
            << SchoolPeriodText(period).toStdString() << ": " << store->GetLastErrorText().toStdString();
        std::vector<std::string> lines;
        for (const StaffPerformanceRow& r : rows)
            lines.push_back(StrFormat("%s %s: %d %d %d %d %d %d %d %.2f [%s] %.2f %d %.2f", r.cardId.toStdString().c_str(),
                                      r.name.toStdString().c_str(), r.cardsSold, r.cardsRenewed, r.consultations,
                                      r.trialsBrought, r.enrolments, r.enrolmentFees, r.withdrawals, r.refunds,
                                      r.trialsTaught.toStdString().c_str(), r.trialHours, r.lessonsTaught,
                                      r.lessonHours));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    using Lines = std::vector<std::string>;
    // Yesterday only: a finished enrolment still counts, a withdrawal is status 6, other
    // companies' branches stay out.
    EXPECT_EQ(figures(SchoolPeriod::kYesterday),
              (Lines{"JG001 王老师: 1 0 1 1 2 1400 1 300.00 [1] 1.00 2 3.00",
                     "JG002 李老师: 0 0 0 0 0 0 0 0.00 [] 0.00 0 0.00"}));
    EXPECT_EQ(figures(SchoolPeriod::kToday), (Lines{"JG001 王老师: 0 1 1 1 0 0 0 0.00 [] 0.00 0 0.00",
                                                    "JG002 李老师: 0 0 0 0 0 0 0 0.00 [] 0.00 0 0.00"}));
    // Weeks from Sunday: 2027-01-03 to 2027-01-09; the card sold on 2026-12-31 is last week's.
    EXPECT_EQ(figures(SchoolPeriod::kThisWeek),
              (Lines{"JG001 王老师: 1 1 2 2 2 1400 1 300.00 [1] 1.00 2 3.00",
                     "JG002 李老师: 0 0 0 0 0 0 0 0.00 [] 0.00 0 0.00"}));
    EXPECT_EQ(figures(SchoolPeriod::kLastWeek),
              (Lines{"JG001 王老师: 0 0 0 0 0 0 0 0.00 [] 0.00 0 0.00",
                     "JG002 李老师: 1 0 0 0 0 0 0 0.00 [] 0.00 0 0.00"}));
    // Every period builds a statement the server runs.
    for (SchoolPeriod p : {SchoolPeriod::kThisMonth, SchoolPeriod::kLastMonth, SchoolPeriod::kThisQuarter,
                           SchoolPeriod::kLastQuarter, SchoolPeriod::kThisYear, SchoolPeriod::kLastYear})
        EXPECT_EQ(figures(p).size(), 2u) << SchoolPeriodText(p).toStdString();
}

} // namespace

}  // namespace reports_test
