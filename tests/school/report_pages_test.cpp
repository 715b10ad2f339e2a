// The attendance query, the student page's check-in deletion and the report pages offscreen
// against the real server: the rows they show, the lessons given back once, and a cancelled
// custom range or a refused right leaving things as they were.
#include "data/store/memberstore.h"
#include "school/reports/dlgbaobiaobaoban.h"
#include "school/reports/dlgbaobiaoxiaoke.h"
#include "school/students/dlgclsmemmanage.h"
#include "school/reports/dlgquerydaka.h"
#include "school/reports/dlgqueryyeji.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "widget_support/grid_select.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"
#include "widget_support/text_fits.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace report_pages_test {

namespace {

using testsupport::MsgRecorder;
using testsupport::WaitUntil;

constexpr int kCompany = 1;
constexpr int kBranch = 1;
// The class in the current branch. SetUp also puts the student in class 20 of branch 2, so a query
// or deletion that reaches past its class or branch shows up in the counts.
constexpr int kClass = 10;

// SetUp fills the login, the cached branch, the session's member and the tables before a test
// builds its page. A failed ASSERT in SetUp keeps the test body from running on half the data.
class ReportPages : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // 5 January 2027 is a Tuesday, so "this week" holds the check-ins of 4 and 5 January and
        // leaves out the one of 30 December.
        SetClockSource([] { return QDateTime(QDate(2027, 1, 5), QTime(10, 0)); });
        testsupport::LogIn({.company = kCompany, .current = kBranch});
        auto branch = std::make_unique<BranchCache>(kBranch);
        branch->branch = std::make_unique<BranchRec>();
        // The same short name goes into librarys below, so a page shows it whether it reads the
        // cache or the table.
        branch->branch->lb_strShortName = QStringLiteral("总校");
        testsupport::CacheBranch(std::move(branch));
        // This login gives no rights string, yet the deletions below run under it. The test of
        // right 94 logs in again with role 2, where strRoleValue matters.
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.uTeacherId = 3; u.uRoleId = 1; }});
        // The student with ten lessons consumed in the class of branch 1 and one in branch 2,
        // four check-ins in the class and one in branch 2.
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = kBranch;
        m.mem_strName = QStringLiteral("李雷");
        ASSERT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        // The later inserts and the pages need the id the new member was stored under, so it is
        // kept here, before the statements are formatted with it.
        student = m.mem_uId;
        m.ClearPassword();
        Session().PutMember(m);
        // Ten lessons are consumed against only four check-ins in the class, so a deletion shows
        // as a plain difference: two check-ins less give 8. The uId 1 occurs in both branches on
        // purpose, as a check-in is told apart by branch and uId together.
        for (const std::string& sql : std::vector<std::string>{
                 "insert into librarys (lb_uId, lb_uCompId, lb_strShortName) values (1, 1, '总校'), (2, 1, '分校')",
              StrFormat("insert into t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemName, uTotalKeShi,"
                        " uCostTimes, uStatu, addDate) values (1, 1, %d, '英语一班', %d, '李雷', 20, 10, 0,"
                        " '2027-01-04 10:00:00'), (1, 2, 20, '数学班', %d, '李雷', 8, 1, 0, '2027-01-04 10:00:00')",
                        kClass, student, student),
              StrFormat("insert into t_daka (uId, uLibId, uClsId, strClsName, uMemId, strMemName, strTeacher,"
                        " daKaDate) values (1, 1, %d, '英语一班', %d, '李雷', '张老师', '2027-01-04 09:00:00'),"
                        " (2, 1, %d, '英语一班', %d, '李雷', '张老师', '2027-01-04 09:30:00'),"
                        " (3, 1, %d, '英语一班', %d, '李雷', '张老师', '2027-01-05 09:00:00'),"
                        " (4, 1, %d, '英语一班', %d, '李雷', '张老师', '2026-12-30 09:00:00'),"
                        " (1, 2, 20, '数学班', %d, '李雷', '赵老师', '2027-01-04 09:00:00')",
                        kClass, student, kClass, student, kClass, student, kClass, student, student)})
            ASSERT_EQ(Exec(sql), 0) << sql;
    }
    // A test that ends early on a failed ASSERT may leave queries running, so they are waited for
    // before the fixture is destroyed.
    void TearDown() override { WaitForWorkers(); }

    // Joins every column, empty ones too, so a blank cell shows as a bar with nothing before or
    // after it and a shifted column fails the comparison.
    static std::string Row(const CFilterBarGridCtrl& grid, int row)
    {
        QStringList cells;
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            cells << grid.GetItemText(row, c);
        return cells.join('|').toStdString();
    }
    // Sorted as text, so tests do not depend on the order of the grid, but the rows they expect
    // must be written in that sorted order.
    static std::vector<std::string> Rows(const CFilterBarGridCtrl& grid)
    {
        std::vector<std::string> rows;
        for (int r = 0; r < grid.GetRowCount(); ++r)
            rows.push_back(Row(grid, r));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Reads the stored value rather than what a page shows. The class alone is enough to find the
    // row, because SetUp adds one membership per class.
    std::string Consumed(int classId = kClass)
    {
        return Scalar(StrFormat("select uCostTimes from t_clsmem where uClsId=%d", classId));
    }

    // The answer to a question has to be set before the step that asks it. Clear is called between
    // steps where a test counts the messages of the next step alone.
    MsgRecorder recorder;
    int student = 0;
};

TEST_F(ReportPages, AttendanceQueryDeletesTheSelectedCheckInsOfTheClickedClass)
{
    CDlgQueryDaKa page;
    // Nothing chosen yet.
    page.Query();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("学员和班级至少选择一个")});
    // Without this the check of the texts at the end would also find the refusal above.
    recorder.Clear();

    page.MemberPicker()->SetText(QStringLiteral("李雷"));
    page.ChooseMember(student);
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0; }));
    // Every branch's memberships.
    ASSERT_EQ(page.SummaryGrid()->GetRowCount(), 2);
    // The order of the two memberships is not assumed. The row data carries the class id, and with
    // exactly two rows, if row 0 is not the class then row 1 is.
    int englishRow = page.SummaryGrid()->GetRowData(0) == static_cast<quintptr>(kClass) ? 0 : 1;
    // The click supplies the class, so the query below is narrowed by student and class together.
    page.OnSummaryClick(englishRow);
    EXPECT_EQ(page.ExportButton()->text(), QStringLiteral("导出汇总"));
    page.Query();
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0; }));
    // The current branch's check-ins of that class only.
    ASSERT_EQ(page.DetailGrid()->GetRowCount(), 4);

    // Two rows that are not neighbours, so the deletion has to take the selection row by row and
    // not as one block.
    SelectGridRows(*page.DetailGrid(), {0, 2});
    recorder.Answer(IDYES);
    page.DeleteSelected();
    EXPECT_EQ(Consumed(), "8");
    EXPECT_EQ(Consumed(20), "1");
    // Check-ins 1 and 3 of branch 1 are gone. The last 1 in the list is the check-in of branch 2
    // with the same uId, which must survive.
    EXPECT_EQ(Scalar("select group_concat(uId order by uLibId, uId) from t_daka"), "2,4,1");
    EXPECT_EQ(page.DetailGrid()->GetRowCount(), 2);
    // The summary row is brought up to date without a new query: 8 consumed, and 20 - 8 = 12 left.
    EXPECT_EQ(Row(*page.SummaryGrid(), englishRow), "|李雷|英语一班|20|8|12|正常(0)");
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("删除后不可恢复，是否真的要删除这些选中的打卡记录？")});
}

// The attendance query's lists that cannot be read are told, not shown as lists with no rows.
TEST_F(ReportPages, AttendanceQueryTellsTheListsItCouldNotRead)
{
    CDlgQueryDaKa page;
    // With the table renamed the server refuses the query, which is the failure the page has to
    // tell apart from an empty result.
    ASSERT_EQ(Exec("rename table t_clsmem to t_clsmem_gone"), 0);
    page.MemberPicker()->SetText(QStringLiteral("李雷"));
    page.ChooseMember(student);
    // Waits for the message as well, since Running() at 0 alone does not show that the failure has
    // been told.
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0 && !recorder.Shown().empty(); }));
    EXPECT_EQ(page.SummaryGrid()->GetRowCount(), 0);
    ASSERT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join('|').toStdString();
    EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("学员的报班读取失败，列表显示为空并不表示没有记录：\r\n")))
        << recorder.Shown()[0].text.toStdString();
    // Put back first, so that only the check-in table is missing in the second half. The student
    // stays chosen, which lets Query run.
    ASSERT_EQ(Exec("rename table t_clsmem_gone to t_clsmem"), 0);

    recorder.Clear();
    ASSERT_EQ(Exec("rename table t_daka to t_daka_gone"), 0);
    page.Query();
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0 && !recorder.Shown().empty(); }));
    EXPECT_EQ(page.DetailGrid()->GetRowCount(), 0);
    ASSERT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join('|').toStdString();
    EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("打卡记录读取失败，列表显示为空并不表示没有记录：\r\n")))
        << recorder.Shown()[0].text.toStdString();
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
}

TEST_F(ReportPages, StudentPageDeletesCheckInsOnceAndShowsTheLessonsLeft)
{
    // Two desks show the same check-ins.
    CDlgClsMemManage page, other;
    // Both desks load and select before either deletes, so the second one holds rows and a lesson
    // count that are out of date by the time it acts.
    for (CDlgClsMemManage* desk : {&page, &other}) {
        desk->LoadByStudent(student);
        ASSERT_TRUE(WaitUntil([&] { return !desk->Loading() && desk->MemberGrid()->GetRowCount() == 2; }));
        // The class is found by name, as the order of the memberships is not assumed.
        for (int row = 0; row < desk->MemberGrid()->GetRowCount(); ++row)
            if (desk->MemberGrid()->GetItemText(row, 0) == QStringLiteral("英语一班"))
                desk->MemberGrid()->SelectRow(row);
        desk->OnShowAttendances(true);
        ASSERT_EQ(desk->AttendanceGrid()->GetRowCount(), 4);
        SelectGridRows(*desk->AttendanceGrid(), {1, 3});
    }
    recorder.Answer(IDYES);
    page.RunCommand(kCmdClsMemDeleteAttendances);
    EXPECT_EQ(Consumed(), "8");
    EXPECT_EQ(page.AttendanceGrid()->GetRowCount(), 2);
    ASSERT_NE(page.SelectedRecord(), nullptr);
    EXPECT_EQ(page.SelectedRecord()->uCostTimes, 8);

    // The second desk deletes the same rows: nothing more comes back, and it shows the lessons left.
    recorder.Answer(IDYES);
    other.RunCommand(kCmdClsMemDeleteAttendances);
    // Lessons come back only for check-ins really removed: a second deduction would give 6.
    EXPECT_EQ(Consumed(), "8");
    EXPECT_EQ(other.AttendanceGrid()->GetRowCount(), 2);
    ASSERT_NE(other.SelectedRecord(), nullptr);
    // This desk loaded the record with 10 lessons consumed. 8 shows that it took over the stored
    // value, neither keeping its own nor subtracting two again.
    EXPECT_EQ(other.SelectedRecord()->uCostTimes, 8);
    EXPECT_EQ(recorder.Texts(), (QStringList{QStringLiteral("该操作不可恢复，是否真的要删除这些打卡记录？"),
                                             QStringLiteral("该操作不可恢复，是否真的要删除这些打卡记录？")}));

    recorder.Clear();
    page.RunCommand(kCmdClsMemDeleteAttendances); // nothing selected any more
    // The refusal comes instead of the question, so no answer is set for this call.
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("请选中要删除的打卡记录")});
}

TEST_F(ReportPages, ConsumptionPageShowsThePeriodAndKeepsItOnACancelledRange)
{
    CDlgBaoBiaoXiaoKe page;
    page.ChoosePeriod(SchoolPeriod::kThisWeek);
    EXPECT_EQ(page.PeriodButton()->text(), QStringLiteral("这周"));
    // One row per day: the two check-ins of 4 January are added up to 2, the single one of 5
    // January gives 1. The rows stand in the order Rows sorts them, by the figure before the date.
    EXPECT_EQ(Rows(*page.Grid()), (std::vector<std::string>{"总校|英语一班|张老师|1|1|2027-01-05",
                                                             "总校|英语一班|张老师|1|2|2027-01-04"}));
    // Returning false stands for a cancelled range dialog, so no window opens.
    page.m_askDays = [](QWidget*, DayRange&) { return false; };
    page.ChoosePeriod(SchoolPeriod::kCustom);
    EXPECT_EQ(page.PeriodButton()->text(), QStringLiteral("这周"));
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);
    // The whole company adds the class of branch 2 on 4 January to the two rows. The count of 3
    // also shows that the week is still the period in force.
    page.SetScope(1);
    EXPECT_EQ(page.Grid()->GetRowCount(), 3);
    page.ChooseCustom({QDate(2026, 12, 30), QDate(2026, 12, 31)});
    EXPECT_EQ(page.PeriodButton()->text(), QStringLiteral("2026-12-30 - 2026-12-31"));
    // The scope is still the company, but only check-in 4 of branch 1 falls on these two days.
    EXPECT_EQ(Rows(*page.Grid()), (std::vector<std::string>{"总校|英语一班|张老师|1|1|2026-12-30"}));
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

// On a 1024x768 screen a custom range's caption shows whole, and the buttons after it stay clear
// of it and on the page.
TEST_F(ReportPages, ConsumptionPagePeriodCaptionShowsWholeAt1024By768)
{
    CDlgBaoBiaoXiaoKe page;
    page.resize(1024, 768);
    page.show();
    // The sizes below mean something only once the window is shown and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Both captions are 23 characters long but differ in digits, and the second replaces the first
    // on the same page, so the fit is checked again after a change of text.
    for (const DayRange& days : {DayRange{QDate(2026, 1, 17), QDate(2026, 12, 17)}, DayRange{QDate(2026, 1, 1), QDate(2026, 1, 2)}}) {
        page.ChooseCustom(days);
        const QString caption = page.PeriodButton()->text();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(caption, CustomRangeCaption(days, QStringLiteral(" - ")));
        EXPECT_TRUE(testsupport::TextFits(*page.PeriodButton()))
            << page.PeriodButton()->fontMetrics().horizontalAdvance(caption) << " in " << testsupport::TextRoom(*page.PeriodButton());
        EXPECT_GE(page.PeriodButton()->width(), 150);
        // QRect::right() is the last pixel inside, so a button at x 10 and 150 wide ends at 159
        // and the next may start at 160.
        EXPECT_GT(page.RefreshButton()->x(), page.PeriodButton()->geometry().right());
        EXPECT_GT(page.ExportButton()->x(), page.RefreshButton()->geometry().right());
        EXPECT_LE(page.ExportButton()->geometry().right(), page.width());
    }
}

TEST_F(ReportPages, ConsumptionPageWithRight94OnlyReportsTheCurrentBranch)
{
    // Each right is one character of the string: all are '0' but the one at index 94. The login
    // comes before the page is built, as its buttons are checked straight after.
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.uRoleId = 2;
                            u.strRoleValue = QString(100, '0');
                            u.strRoleValue[94] = '1';
                        }});
    CDlgBaoBiaoXiaoKe page;
    EXPECT_FALSE(page.ScopeCombo()->isEnabled());
    EXPECT_TRUE(page.RefreshButton()->isEnabled());
    EXPECT_FALSE(page.ExportButton()->isEnabled());
    page.ChoosePeriod(SchoolPeriod::kThisWeek);
    // Qt lets code change a disabled combo box, so this goes past the greyed control. The report
    // must still hold the branch's 2 rows, not the company's 3.
    page.ScopeCombo()->setCurrentIndex(1);
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);
}

TEST_F(ReportPages, StaffPageCancelledRangeKeepsRowsAndEmptyExportSaysSo)
{
    ASSERT_EQ(Exec("insert into t_teacher (uCompId, uTeacherId, strCardId, strName, strPhone) values"
                   " (1, 1, 'JG001', '王老师', '13900000001')"),
              0);
    CDlgQueryYeJi page;
    // No period has been chosen yet, so the grid has nothing to export.
    page.Export();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("没有数据可以导出")});
    page.ChoosePeriod(SchoolPeriod::kThisMonth);
    EXPECT_EQ(page.PeriodButton()->text(), QStringLiteral("本月"));
    // SetUp's statements set no teacher id, so the teacher is listed even with no figures of his
    // own.
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), QStringLiteral("JG001"));
    page.m_askDays = [](QWidget*, DayRange&) { return false; };
    page.ChoosePeriod(SchoolPeriod::kCustom);
    EXPECT_EQ(page.PeriodButton()->text(), QStringLiteral("本月"));
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
}

TEST_F(ReportPages, EnrolmentPageHidesUncheckedTypesAndRerunsOnABox)
{
    // Both enrolments fall in this week and differ in type, 0 and 2, so only the type boxes can
    // keep one of them out.
    ASSERT_EQ(Exec("insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName, strClsName, uXueFei,"
                   " uTotalKeShi, strTeacher, addDate, uBaoBanType) values"
                   " (1, 1, 10, 1, '李雷', '英语一班', 800, 10, '王老师', '2027-01-04 10:00:00', 0),"
                   " (1, 1, 10, 2, '韩梅梅', '英语一班', 0, 0, '王老师', '2027-01-05 10:00:00', 2)"),
              0);
    CDlgBaoBiaoBaoBan page;
    page.ChoosePeriod(SchoolPeriod::kThisWeek);
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0; }));
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    // The date is shown without its time, and the four bars at the end are four empty cells.
    EXPECT_EQ(Row(*page.Grid(), 0), "总校|李雷|英语一班|800|10|0|王老师|2027-01-04||||");
    // The box of type 2 starts unchecked. The click alone starts the new query, with no call to
    // ChoosePeriod.
    page.TypeBox(2)->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0 && page.Grid()->GetRowCount() == 2; }));
}

// The report's parts whose queries fail stay empty, and the desk is told which, once.
TEST_F(ReportPages, EnrolmentPageTellsWhichPartItCouldNotRead)
{
    // An enrolment of this week is there to be found, so an empty grid below comes from the failed
    // query and not from a lack of data.
    ASSERT_EQ(Exec("insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName, strClsName, uXueFei,"
                   " uTotalKeShi, strTeacher, addDate, uBaoBanType) values"
                   " (1, 1, 10, 1, '李雷', '英语一班', 800, 10, '王老师', '2027-01-04 10:00:00', 0)"),
              0);
    ASSERT_EQ(Exec("rename table t_shiting to t_shiting_gone"), 0);
    CDlgBaoBiaoBaoBan page;
    page.ChoosePeriod(SchoolPeriod::kThisWeek);
    ASSERT_TRUE(WaitUntil([&] { return page.Running() == 0; }));
    // Both parts read the trial lessons.
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    // Two parts fail, but their names are joined in a single message.
    ASSERT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join('|').toStdString();
    EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("报班记录、试听记录读取失败，列表显示为空并不表示没有记录：\r\n")))
        << recorder.Shown()[0].text.toStdString();
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
}

} // namespace

}  // namespace report_pages_test
