// The figures of the school reports on a small fixture against the real server: the
// consumption report per branch, class and day, the enrolment report with its trial lessons,
// and staff performance per account, with the clock in the first week of 2027.
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "school/reports/reportqueries.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace reports_test {

namespace {

constexpr int kCompany = 1;

// The reports run against real tables with a fixed clock, and their rows are turned into text
// lines so that a whole report is compared at once. A test fills the tables through Run and then
// builds the SQL.
class SchoolReports : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Tuesday of the first week of 2027.
        SetClockSource([] { return QDateTime(QDate(2027, 1, 5), QTime(10, 0)); });
        // Branches 1 and 2 belong to the company under test and branch 3 to another one, so that
        // later rows of branch 3 show whether a report keeps companies apart.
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
    // The server's row order is not part of the check. The sort is by the bytes of the whole line,
    // which is why the expected lists have 2027-01-05 with 1 check-in ahead of 2027-01-04 with 2:
    // the count stands before the day.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(SchoolReports, ConsumptionCountsCheckInsPerClassAndDayBesideTheCurrentStudents)
{
    // The four members of class 10 have the statuses 0, 1, 2 and 6, and the report must count 2 of
    // them. Class 11 has a check-in but no members, the check-in of 2026-12-31 lies outside this
    // week, and branch 3 belongs to the other company.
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
        // The predicate names the column with the alias d, so it fits only a statement that calls
        // the check-in table d. Both branches are passed for either scope; the scope decides
        // whether branch 2 appears.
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
    // The company scope adds branch 2. Its check-in of 2027-01-06 is a day after the clock's date,
    // so this week reaches beyond today and does not stop there.
    EXPECT_EQ(report(ReportScope::kCompany, SchoolPeriod::kThisWeek),
              (Lines{"分校|20|数学班|赵老师|1|1|2027-01-06", "总校|10|英语一班|张老师|2|1|2027-01-05",
                     "总校|10|英语一班|张老师|2|2|2027-01-04", "总校|11|美术班|李老师|0|1|2027-01-04"}));
    // Last week lies in the year before.
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kLastWeek), (Lines{"总校|10|英语一班|张老师|2|1|2026-12-31"}));
    // The student figure of class 10 is 2 in each of these reports, since it counts the members of
    // today; the period moves only the check-ins and their days.
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kYesterday),
              (Lines{"总校|10|英语一班|张老师|2|2|2027-01-04", "总校|11|美术班|李老师|0|1|2027-01-04"}));
    EXPECT_EQ(report(ReportScope::kBranch, SchoolPeriod::kToday), (Lines{"总校|10|英语一班|张老师|2|1|2027-01-05"}));
}

TEST_F(SchoolReports, EnrolmentsCarryTheirTrialAndUnconvertedTrialsFollow)
{
    // For the week from Monday 2027-01-04, three enrolments of company 1 qualify; student 4
    // enrolled on 2026-12-31 and student 9 belongs to company 2. Of the trials, student 1 also
    // enrolled, student 6 has status 0 and student 7 came before the week, which leaves student 5
    // as the unconverted one.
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
    // This run adds to the vector the enrolments are already in, so it must not clear it, and the
    // trials end up behind them. Its rows come back marked trialOnly.
    ASSERT_EQ(CSchoolStore(*store).RunEnrolmentReport(CSchoolStore::UnconvertedTrialsSql(kCompany, trialWeek), true, rows), 0)
        << store->GetLastErrorText().toStdString();
    std::vector<std::string> lines;
    // With these six flags the enrolment of type 2 is hidden, while types 0 and 7 and the
    // unconverted trial are shown.
    const bool defaults[6] = {true, true, false, false, false, false};
    // These lines are left unsorted, so the order is checked too: by branch, then student, then
    // the trials.
    for (const EnrolmentReportRow& r : rows)
        lines.push_back(StrFormat("%s%d|%s|%d|%d|%d|%s|%s|%d|%s|%s|%s|%s", r.trialOnly ? "T:" : "",
                                  r.branchId, r.memberName.toStdString().c_str(), r.tuition, r.lessons,
                                  r.giftLessons, r.teacher.toStdString().c_str(), r.addDate.toStdString().c_str(),
                                  r.enrolType, r.trial ? "√" : "", r.trialTeacher.toStdString().c_str(),
                                  r.trialDate.toStdString().c_str(), EnrolmentRowShown(r, defaults) ? "shown" : "hidden"));
    // 李雷 carries the teacher and date of his trial, and the other two enrolments have empty trial
    // fields. The trial line of 王五 has zeros and empty text where an enrolment would have its
    // fees, lessons, teacher and date.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "1|李雷|800|10|2|王老师|2027-01-04|0|√|赵老师|2027-01-04|shown",
                         "1|韩梅梅|0|0|2|王老师|2027-01-05|2||||hidden",
                         "2|张三|500|8|0|赵老师|2027-01-05|7||||shown",
                         "T:1|王五|0|0|0|||0|√|钱老师|2027-01-04|shown",
                     }));
}

// The statement as it stood before the trials were joined per enrolment: its rows are the reference.
std::string FormerEnrolmentSql(int companyId, const std::string& addDatePeriod)
{
    // The inner select makes one row per student and class, so an enrolment is not repeated when
    // the student had several trials. Each max is taken on its own: the teacher and the date may
    // come from different trials. The left join keeps enrolments without a trial, and the period
    // is appended after formatting, so its text is not read as a format.
    return StrFormat("select b.uLibId, b.uClsId, b.uMemId, b.strMemName, b.strClsName, b.uXueFei, b.uTotalKeShi,"
                     " b.uZengSongKeci, b.strTeacher, b.addDate, b.uBaoBanType, b.strRemark, st.uMid, st.cid,"
                     " st.memName, st.teacher, st.bShiTing, st.indt from t_baobanhis b"
                     " left join (select uMemId as uMid, uClsId as cid, max(strMemName) as memName,"
                     " max(strCuCheng) as teacher, max(uStatu) as bShiTing, max(editDate) as indt from t_shiting"
                     " where uCompId=%d and uStatu=1 group by uMemId, uClsId) st"
                     " on st.uMid=b.uMemId and st.cid=b.uClsId where b.uCompId=%d and ",
                     companyId, companyId) +
           addDatePeriod + " order by b.uLibId, b.uMemId;";
}

// Every column of every row, in the order given.
std::vector<std::string> AllColumns(CDBRemote& store, const std::string& sql)
{
    std::vector<std::string> lines;
    auto result = store.QueryResult(sql, 1);
    EXPECT_TRUE(result) << store.GetLastErrorText().toStdString();
    // EXPECT_TRUE does not leave the function, so a failed query needs this return before the
    // result is used.
    if (!result)
        return lines;
    while (auto row = result->FetchRow()) {
        std::string line;
        // Columns are fetched by name, so the two statements may select them in a different order
        // but must give them the same names.
        for (const char* column : {"uLibId", "uClsId", "uMemId", "strMemName", "strClsName", "uXueFei", "uTotalKeShi",
                                   "uZengSongKeci", "strTeacher", "addDate", "uBaoBanType", "strRemark", "uMid", "cid",
                                   "memName", "teacher", "bShiTing", "indt"})
            line += row->GetString(column).toStdString() + "|";
        lines.push_back(line);
    }
    return lines;
}

TEST_F(SchoolReports, EnrolmentReportGivesTheFormerStatementsRows)
{
    // Trials of the enrolled classes before, inside and after the period, attended or not, two
    // for one student and class, a trial of another class, and another company's rows of the
    // same ids.
    Run({"insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName, strClsName, uXueFei, uTotalKeShi,"
         " uZengSongKeci, strTeacher, addDate, uBaoBanType, strRemark) values"
         " (1, 1, 10, 1, '李雷', '英语一班', 800, 10, 2, '王老师', '2027-01-04 10:00:00', 0, '暑期'),"
         " (1, 1, 10, 1, '李雷', '英语一班', 200, 2, 0, '王老师', '2027-01-05 10:00:00', 1, '续报'),"
         " (1, 1, 10, 2, '韩梅梅', '英语一班', 0, 0, 2, '王老师', '2027-01-05 10:00:00', 2, ''),"
         " (1, 2, 20, 3, '张三', '数学班', 500, 8, 0, '赵老师', '2027-01-05 11:00:00', 7, ''),"
         " (1, 2, 20, 1, '李雷', '数学班', 500, 8, 0, '赵老师', '2027-01-06 11:00:00', 0, ''),"
         " (1, 1, 10, 4, '李四', '英语一班', 800, 10, 0, '王老师', '2026-12-31 10:00:00', 0, ''),"
         " (1, 1, 10, 5, '王五', '英语一班', 800, 10, 0, '王老师', '2026-06-30 10:00:00', 0, ''),"
         " (2, 3, 10, 1, '外人', '别家班', 800, 10, 0, '外人', '2027-01-04 10:00:00', 0, '')",
         "insert into t_shiting (uId, uCompId, uLibId, uClsId, strClsName, uMemId, strMemName, strCuCheng, uStatu,"
         " editDate) values"
         " (1, 1, 1, 10, '英语一班', 1, '李雷', '赵老师', 1, '2026-12-28 08:00:00'),"
         " (2, 1, 1, 10, '英语一班', 1, '李雷', '钱老师', 1, '2027-01-04 08:00:00'),"
         " (3, 1, 1, 10, '英语一班', 2, '韩梅梅', '钱老师', 0, '2027-01-04 09:00:00'),"
         " (4, 1, 1, 10, '英语一班', 4, '李四', '孙老师', 1, '2027-02-01 09:00:00'),"
         " (5, 1, 1, 11, '美术班', 3, '张三', '孙老师', 1, '2027-01-04 09:00:00'),"
         " (6, 1, 2, 20, '数学班', 3, '张三', '周老师', 1, '2026-01-04 09:00:00'),"
         " (1, 2, 3, 10, '别家班', 2, '外人', '外人', 1, '2027-01-05 09:00:00'),"
         " (2, 2, 3, 10, '别家班', 1, '外人', '外人甲', 1, '2027-03-05 09:00:00')"});
    struct Case {
        const char* name;
        SchoolPeriod period;
        DayRange custom;
    };
    // With the clock on 2027-01-05, this week begins on 2027-01-04 and last week is 2026-12-28 to
    // 2027-01-03, across the year end. The custom range ends on 2027-01-04, so it takes the first
    // enrolment of 李雷 in class 10 and leaves his second.
    const Case cases[] = {
        {"this week", SchoolPeriod::kThisWeek, {}},
        {"last week", SchoolPeriod::kLastWeek, {}},
        {"last year", SchoolPeriod::kLastYear, {}},
        {"custom", SchoolPeriod::kCustom, {QDate(2026, 6, 1), QDate(2027, 1, 4)}},
    };
    for (const Case& c : cases) {
        // In the former statement the period limits the enrolment date alone. The enrolment of
        // student 4 on 2026-12-31 therefore still carries the trial of 2027-02-01, and the new
        // statement has to do the same.
        const std::string period = SchoolPeriodPredicate("b.addDate", c.period, WeekStart::kMonday, c.custom);
        // Both companies have a student 1 in a class 10, so a join on those ids without the
        // company would bring in the other's trials.
        for (int company : {1, 2}) {
            std::vector<std::string> now = AllColumns(*store, CSchoolStore::EnrolmentReportSql(company, period));
            std::vector<std::string> former = AllColumns(*store, FormerEnrolmentSql(company, period));
            // Rows of one branch and student may come in either order.
            std::sort(now.begin(), now.end());
            std::sort(former.begin(), former.end());
            EXPECT_EQ(now, former) << c.name << ", company " << company;
            // Two empty results would be equal as well, so company 1 must have rows in each case.
            // Company 2 has a single enrolment, on 2027-01-04, and is empty for last week and last
            // year.
            if (company == 1) {
                EXPECT_FALSE(former.empty()) << c.name;
            }
        }
    }
}

TEST_F(SchoolReports, StaffPerformanceCountsEachFigureOfThePeriod)
{
    // Account 1 exists in both companies, and the rows of branch 3 name it too, so matching on the
    // account alone would count too much. The second trial names account 1 in uCuCheng and account
    // 2 as teacher; with status 0 it counts as brought but not as taught. For 2027-01-04 the fees
    // are 800 + 600 = 1400, as the enrolment with status 6 is left out, and the lesson hours are
    // 1.5 + 1.5 = 3.00 from branches 1 and 2.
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
        // An account without any figures still gives a line of zeros. The line starts with the
        // card number, so the sort below puts JG001 before JG002.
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
    // Last week runs from Sunday 2026-12-27 to 2027-01-02, so the card sold on 2026-12-31 by
    // account 2 is its one figure.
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
