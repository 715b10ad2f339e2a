// Consultations, trial lessons and the arrival list against the real server: the listing by
// age, the editors' checks, a consultation leading to a trial lesson or to a paid enrolment
// in one transaction each, trial lesson changes, and arrival marks that change one day only.
#include "data/store/moneystore.h"
#include "enrol_fixture.h"

#include "data/records/records_money.h"
#include "school/rollcall/arrivelogic.h"
#include "school/consultations/consultlogic.h"
#include "school/rollcall/dlgarrive.h"
#include "school/consultations/dlgshitingmanage.h"
#include "school/consultations/dlgzixunmanage.h"
#include "shell/memberdialogs.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

#include <QCheckBox>

#include <algorithm>

namespace enroltest {
namespace {

// Stores rows for a student, runs the logic functions or the pages on them, then compares the
// tables, the records in memory and the grid cells. Pages load asynchronously, so a test waits for
// Loading() to end before it selects a row or calls a handler. Runner callbacks replace the
// dialogs and the payment: they fill the form and return true to go on. Triggers make one table
// refuse its writes, which shows what a failing step leaves behind. The text and form rules are
// tested without a fixture.
class Consult : public EnrolStore {
protected:
    // A stored consultation of the student, days before today.
    int AddConsultation(const MemberRec& student, int daysAgo, const char* subject = "英语", int branch = kBranch)
    {
        ConsultationRec c;
        c.uCompId = kCompany;
        c.uLibId = branch;
        c.uMemId = student.mem_uId;
        c.strMemName = student.mem_strName;
        c.uSubId = 1;
        c.strSubName = QString::fromUtf8(subject);
        c.strSeekMode = QStringLiteral("电话");
        c.strSkContent = QStringLiteral("问课程");
        c.uLevl = 3;
        c.seekDate = QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
        // The insert puts the new id into the record, which is what the caller gets back. The
        // status is not set, so the consultation starts as followed up. EXPECT is used because
        // ASSERT cannot return from a function with a result.
        EXPECT_EQ(CMoneyStore(*store).AddConsultation(c), 0) << store->GetLastErrorText().toStdString();
        return c.uSeekId;
    }
    // Reads the row back as a record for the functions under test. An id without a row gives an
    // empty record, so the caller's comparisons fail instead of the access to the list.
    ConsultationRec Stored(int seekId)
    {
        std::vector<std::unique_ptr<ConsultationRec>> list;
        EXPECT_EQ(CMoneyStore(*store).ListConsultationsBySql(list, StrFormat("select * from t_zixun where uSeekId=%d", seekId)), 0);
        return list.empty() ? ConsultationRec() : *list.front();
    }
    // A form as the editor would hand it back. autoNumber and classChosen keep their defaults; the
    // tests that store this form expect a generated number.
    static TrialForm Trial(const MemberRec& student)
    {
        TrialForm f;
        f.memberId = student.mem_uId;
        f.memberName = student.mem_strName;
        f.classId = kClass;
        f.className = QStringLiteral("英语一班");
        f.hours = 1.5f;
        f.promoterId = 3;
        f.promoterName = QStringLiteral("王老师");
        f.date = QDate::currentDate();
        f.remark = QStringLiteral("周六上午");
        f.branchId = kBranch;
        return f;
    }
    // Refuses updates of existing rows only, so inserts into the table still work. The trigger is
    // named after the table, as in t_zixun_refuse, and a test that wants a second, successful
    // attempt drops it by that name. The message text reaches the caller as part of the store's
    // error.
    void RefuseUpdates(const char* table)
    {
        ASSERT_EQ(Exec(StrFormat("create trigger %s_refuse before update on %s for each row"
                                 " signal sqlstate '45000' set message_text='只读'",
                                 table, table)),
                  0);
    }
};

// Each case goes the whole way from a date to its age in days, then to the text and the row
// colour. Days 30 and 31 sit on either side of the change from red to black. The enrolled status
// outweighs the age: at 200 days the row has the same green as one of today.
TEST(ConsultTexts, AgeTextsAndColours)
{
    struct Case {
        int days;
        int status;
        const char* text;
        QColor color;
    } cases[] = {
        {0, kConsultFollowUp, "今天", QColor(5, 153, 51)},
        {1, kConsultFollowUp, "昨天", QColor(15, 24, 224)},
        {2, kConsultInTrial, "前天", QColor(200, 200, 100)},
        {3, kConsultFollowUp, "3天前", QColor(245, 12, 56)},
        {30, kConsultFollowUp, "30天前", QColor(245, 12, 56)},
        {31, kConsultFollowUp, "31天前", QColor(0, 0, 0)},
        {200, kConsultEnrolled, "200天前", QColor(5, 153, 51)},
    };
    // A fixed today keeps the result independent of the day of the run. Thirty days earlier is
    // 2026-11-16, so the count also has to cross a month.
    const QDate today(2026, 12, 16);
    for (const Case& c : cases) {
        const QString date = today.addDays(-c.days).toString(QStringLiteral("yyyy-MM-dd"));
        const int days = ConsultationAgeDays(date, today);
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(ConsultationAgeText(days).toStdString(), c.text);
        EXPECT_EQ(ConsultationRowColor(days, c.status), c.color) << c.days;
    }
    EXPECT_EQ(IntentionStars(3), QStringLiteral("★★★"));
    // A status outside the known ones still gets a text.
    EXPECT_EQ(ConsultationStatusText(7), QStringLiteral("未知"));
}

// The date may not lie before today; a modification may keep the date it had.
TEST(ConsultTexts, DateCheckRefusesDaysBeforeToday)
{
    // The third argument is the date the consultation was stored with. A null date stands for a
    // new consultation, which has no earlier date to keep.
    const QDate today(2026, 12, 16);
    ConsultForm f;
    f.content = QStringLiteral("问价");
    f.date = today;
    EXPECT_TRUE(ConsultFormProblems(f, today, QDate()).isEmpty());
    f.date = today.addDays(1);
    EXPECT_TRUE(ConsultFormProblems(f, today, QDate()).isEmpty());
    f.date = today.addDays(-1);
    EXPECT_EQ(ConsultFormProblems(f, today, QDate()), QStringLiteral("咨询日期不能早于今天"));
    const QDate stored = today.addDays(-40);
    f.date = stored;
    EXPECT_TRUE(ConsultFormProblems(f, today, stored).isEmpty());
    // Only the stored date itself is exempt, not the days around it: 2026-11-06 passes as the
    // stored date, 2026-11-07 is refused although it is later.
    f.date = stored.addDays(1);
    EXPECT_FALSE(ConsultFormProblems(f, today, stored).isEmpty());
    f.date = today;
    // Blanks count as no content. A fresh form already has a channel, since the checks above pass
    // without setting one, so it is cleared here to get the second problem. These two texts each
    // end with a line break, which the date text does not.
    f.content = QStringLiteral("  ");
    f.channel.clear();
    EXPECT_EQ(ConsultFormProblems(f, today, QDate()), QStringLiteral("咨询内容必须记录\r\n咨询途径必须记录\r\n"));
}

TEST(ConsultTexts, ModifyKeepsTheLevelAndTakesTheNextContact)
{
    ConsultationRec rec;
    rec.uMemId = 7;
    rec.strMemName = QStringLiteral("李雷");
    rec.uLevl = 3;
    rec.seekDate = QStringLiteral("2026-11-01");
    rec.strSeekMode = QStringLiteral("电话");
    rec.strSkContent = QStringLiteral("问价");
    // The record goes into a form and back again. Only the next contact is changed in between, so
    // the level and the date also show that the round trip loses nothing.
    ConsultForm f = ConsultFormOf(rec);
    f.nextContact = QDate(2026, 11, 4);
    ConsultationRec edited = rec;
    ApplyConsultForm(f, edited, false);
    EXPECT_EQ(edited.uLevl, 3);
    EXPECT_EQ(edited.seekDate, rec.seekDate);
    EXPECT_EQ(edited.strNextTime, QStringLiteral("2026-11-04"));
    EXPECT_EQ(edited.uMemId, 7);
}

TEST_F(Consult, ListingShowsEachStudentsLatestConsultationNewestFirst)
{
    const MemberRec& a = Student("李雷");
    const MemberRec& b = Student("韩梅梅");
    AddConsultation(a, 10, "数学");
    AddConsultation(a, 5, "英语");
    const int newest = AddConsultation(a, 2, "美术");
    // This is the student's most recent consultation of all, but it belongs to branch 2. It must
    // neither replace the one of two days ago nor be counted, so the count below is 3 and not 4.
    AddConsultation(a, 0, "书法", 2); // another branch
    const int onlyB = AddConsultation(b, 0);
    std::vector<std::unique_ptr<ConsultationRec>> list;
    ASSERT_EQ(ListLatestConsultations(*store, kBranch, list), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(list.size(), 2u);
    // The order goes by the date of the consultation shown: today's comes before the one of two
    // days ago, although its student has fewer.
    EXPECT_EQ(list[0]->uSeekId, onlyB);
    EXPECT_EQ(list[0]->uZxCnt, 1);
    EXPECT_EQ(list[1]->uSeekId, newest);
    EXPECT_EQ(list[1]->uZxCnt, 3);
    EXPECT_EQ(list[1]->strSubName, QStringLiteral("美术"));
    EXPECT_EQ(ConsultationAgeText(ConsultationAgeDays(list[1]->seekDate, QDate::currentDate())),
              QStringLiteral("前天"));

    // The page shows the same rows, and a refresh shows them again.
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // Row 1 is the first student, as in the list above. Column 7 holds the number of consultations
    // and column 9 the age text.
    EXPECT_EQ(page.Grid()->GetItemText(1, 7), QStringLiteral("3"));
    EXPECT_EQ(page.Grid()->GetItemText(1, 9), QStringLiteral("前天"));
    page.OnRefresh();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);

    // Deleting the newest shows the student's previous consultation after the refresh.
    page.Grid()->SelectRow(page.RowOfStudent(a.mem_uId));
    page.OnDelete();
    // The delete starts a new load, so the grid may only be read again after the wait. The row is
    // then looked up by student, as its position can change.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    const int row = page.RowOfStudent(a.mem_uId);
    ASSERT_GE(row, 0);
    // The consultations of 5 and 10 days ago remain, so the one of 5 days ago is shown and the
    // count falls from 3 to 2.
    EXPECT_EQ(page.RowRecord(row)->strSubName, QStringLiteral("英语"));
    EXPECT_EQ(page.Grid()->GetItemText(row, 7), QStringLiteral("2"));
}

// "意向度" is drawn in RGB(245,12,56) on every row, whatever the row's colour.
TEST_F(Consult, IntentionStarsKeepTheirOwnColourOnEveryRow)
{
    // The three ages give three different row colours, so a star column that merely took over the
    // row's colour would fail on each of them.
    const struct {
        const char* name;
        int daysAgo;
        QColor row;
    } cases[] = {{"李雷", 0, QColor(5, 153, 51)}, {"韩梅梅", 1, QColor(15, 24, 224)}, {"王五", 40, QColor(0, 0, 0)}};
    for (const auto& c : cases)
        AddConsultation(Student(c.name), c.daysAgo);
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // The rows come in the listing's order, so the case is found by the name. The cell is
        // compared by its beginning because it may hold more than the name.
        const auto& c = *std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) {
            return page.Grid()->GetItemText(row, 0).startsWith(QString::fromUtf8(k.name));
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page.Grid()->GetItemTextColor(row, 5), QColor(245, 12, 56));
        EXPECT_EQ(page.Grid()->GetItemTextColor(row, 0), c.row);
    }
}

TEST_F(Consult, AddOnReplacesTheStudentsRowAndCountsIt)
{
    const MemberRec& a = Student("李雷");
    AddConsultation(a, 3);
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    // Stands in for the editor. Id 0 tells it that a new consultation is being written, not the
    // selected one changed.
    page.SetConsultEditorRunner([](ConsultForm& f, int seekId, QWidget*) {
        EXPECT_EQ(seekId, 0);
        f.content = QStringLiteral("再次来访");
        f.date = QDate::currentDate();
        // The form's level is an index from 0, while the stars count from 1: index 4 gives the
        // five stars expected below.
        f.levelIndex = 4;
        return true;
    });
    page.Grid()->SelectRow(0);
    page.OnAddOn();
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // The page updates its row within the call, so there is no wait here. The grid still has one
    // row for the student, while the server keeps both consultations, as the last check shows.
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 7), QStringLiteral("2"));
    EXPECT_EQ(page.Grid()->GetItemText(0, 5), QStringLiteral("★★★★★"));
    EXPECT_EQ(page.Grid()->GetItemText(0, 9), QStringLiteral("今天"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from t_zixun where uMemId=%d and uLibId=1", a.mem_uId)), "2");
}

// "编辑学员" edits the cached student, which holds none of the server's own texts: saving writes
// what the editor changed and leaves the grade, school and family fields, and what another desk
// changed meanwhile, as the server has them.
TEST_F(Consult, EditingTheStudentWritesOnlyWhatTheEditorChanged)
{
    const MemberRec& a = Student("李雷");
    AddConsultation(a, 3);
    const std::string kept = "strLevl='三级', strSchool='一中', strPeiTong='奶奶', strFather='李父', strTelDad='13900000002',"
                             " strDadUnit='工厂', strMother='李母', strTelMom='13900000003', strMomUnit='学校'";
    // These nine fields are written on the server behind the program's back, so a save that wrote
    // the whole cached record would overwrite them with what the cache has.
    ASSERT_EQ(Exec(StrFormat("update member set %s where mem_uId=%d", kept.c_str(), a.mem_uId)), 0);
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    // Written after the page has loaded, so the page cannot have seen this address. It must
    // survive the save all the same.
    ASSERT_EQ(Exec(StrFormat("update member set strAddr='另一台改的地址' where mem_uId=%d", a.mem_uId)), 0);
    const MemberEditorRunner previous = SetMemberEditorRunner([](MemberRec& rec, QWidget*, int& existing) {
        existing = 0;
        rec.mem_strName = QStringLiteral("李蕾");
        rec.mem_strPhone = QStringLiteral("13911112222");
        return true;
    });
    page.Grid()->SelectRow(0);
    page.OnEditStudent();
    SetMemberEditorRunner(previous);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // In order: the two values the editor changed, the address from the other desk, then the nine
    // fields written at the start.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_strName, mem_strPhone, strAddr, strLevl, strSchool, strPeiTong,"
                               " strFather, strTelDad, strDadUnit, strMother, strTelMom, strMomUnit) from member where"
                               " mem_uId=%d",
                               a.mem_uId)),
              "李蕾|13911112222|另一台改的地址|三级|一中|奶奶|李父|13900000002|工厂|李母|13900000003|学校");
    // Consultations carry a copy of the student's name, and renaming the student has to reach it.
    EXPECT_EQ(Scalar(StrFormat("select strMemName from t_zixun where uMemId=%d", a.mem_uId)), "李蕾");
}

// The editor shows the student as the server holds him, not as the cache file does (which
// lacks the school and grade): a save changing them goes through, and one over a change made
// at another desk while the editor was open is refused.
TEST_F(Consult, TheStudentEditorShowsAndSavesTheServersSchoolAndGrade)
{
    struct Case {
        const char* name;
        const char* meanwhile; // another desk's change while the editor is open
        // The school and the grade as the server must have them after the save, joined with a bar.
        const char* stored;
        bool refused;
    };
    const Case cases[] = {
        {"nobody came first", nullptr, "二中|四级", false},
        {"another desk changed the school", "strSchool='三中'", "三中|三级", true},
    };
    const MemberRec& a = Student("李雷");
    AddConsultation(a, 3);
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        // Both cases use the same student and page. The first one leaves 二中 and 四级 behind, so the
        // row is put back before each.
        ASSERT_EQ(Exec(StrFormat("update member set strSchool='一中', strLevl='三级' where mem_uId=%d", a.mem_uId)), 0);
        QString shown;
        const MemberEditorRunner previous = SetMemberEditorRunner([&](MemberRec& rec, QWidget*, int& existing) {
            existing = 0;
            shown = rec.Rare().strSchool + QStringLiteral("|") + rec.Rare().strLevl;
            // The change falls between the moment the editor got its values and the save, which is
            // when a conflict can arise. An EXPECT is used because the lambda returns a value.
            if (c.meanwhile) {
                EXPECT_EQ(Exec(StrFormat("update member set %s where mem_uId=%d", c.meanwhile, a.mem_uId)), 0);
            }
            rec.EditRare().strSchool = QStringLiteral("二中");
            rec.EditRare().strLevl = QStringLiteral("四级");
            return true;
        });
        page.Grid()->SelectRow(0);
        page.OnEditStudent();
        // The runner is set for the whole program and this one refers to local variables, so the
        // previous one must be back before they go out of scope.
        SetMemberEditorRunner(previous);
        // In the second case this also shows that the editor reads the server again, since the
        // save before it had stored other values.
        EXPECT_EQ(shown, QStringLiteral("一中|三级"));
        EXPECT_EQ(recorder.Texts(), c.refused ? QStringList{QStringLiteral("会员已被其他操作修改，请刷新后重试")}
                                              : QStringList());
        // A refused save writes nothing at all: the school is the other desk's and the grade stays
        // 三级, although nobody else had touched the grade.
        EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', strSchool, strLevl) from member where mem_uId=%d", a.mem_uId)),
                  c.stored);
    }
}

TEST_F(Consult, SyncStateNeedsAClassMembershipInTheBranch)
{
    MemberRec& a = Student("李雷");
    const int seek = AddConsultation(a, 1);
    ConsultationRec rec = Stored(seek);
    // The result 1 means that no membership was found. Neither the record nor the row is changed
    // then.
    EXPECT_EQ(SyncConsultationState(*store, rec), 1);
    EXPECT_EQ(rec.uStatu, kConsultFollowUp);
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", seek)), "0");
    EnrolmentOrder o = Order(a, 10, 0);
    PaymentRec pay = Pay(o, 850);
    ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
    // The status is set back by hand, so that the 3 read below can only come from the
    // synchronisation and not from the enrolment before it.
    ASSERT_EQ(Exec("update t_zixun set uStatu=0"), 0);
    EXPECT_EQ(SyncConsultationState(*store, rec), 0);
    EXPECT_EQ(rec.uStatu, kConsultEnrolled);
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", seek)), "3");
}

TEST_F(Consult, TrialFromConsultationIsOneTransaction)
{
    const MemberRec& a = Student("李雷");
    const int seek = AddConsultation(a, 6);
    ConsultationRec rec = Stored(seek);
    // The trial lesson exists only in memory until the next call, which writes it and changes the
    // consultation together.
    TrialLessonRec trial = NewTrialLesson(Trial(a), kCompany, g_curUser);
    const EnrolStepFailure ok = ArrangeTrialFromConsultation(*store, rec, trial);
    ASSERT_FALSE(ok.Failed()) << ok.caption.toStdString() << ": " << ok.text.toStdString();
    EXPECT_EQ(rec.uStatu, kConsultInTrial);
    // The consultation was of six days ago and moves to today. It is compared with the server's
    // own date.
    EXPECT_EQ(rec.seekDate, QString::fromStdString(Scalar("select curdate()")));
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uStatu, seekDate=curdate()) from t_zixun where uSeekId=%d", seek)),
              "1|1");
    // The number is made from the id the insert gave: id 12 would give ST000012. It can therefore
    // be known only after the row has been inserted.
    EXPECT_EQ(trial.strShiTingId, QString::asprintf("ST%06d", trial.uId));
    // uSeekId links the lesson to its consultation, which lets a later reader find where it came
    // from.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uSeekId, uMemId, uClsId, strShiTingId, fHours, uAddOper, uStatu)"
                               " from t_shiting where uId=%d", trial.uId)),
              StrFormat("%d|%d|%d|%s|1.5|3|0", seek, a.mem_uId, kClass, trial.strShiTingId.toStdString().c_str()));

    // A failure of the consultation's step takes the trial lesson back.
    const int second = AddConsultation(a, 6, "数学");
    ConsultationRec other = Stored(second);
    // Set only now, as the first arrangement above needed the update to go through. The insert of
    // the second trial lesson still succeeds, so its absence below proves the rollback.
    RefuseUpdates("t_zixun");
    TrialLessonRec again = NewTrialLesson(Trial(a), kCompany, g_curUser);
    const EnrolStepFailure f = ArrangeTrialFromConsultation(*store, other, again);
    ASSERT_TRUE(f.Failed());
    EXPECT_EQ(f.caption, QStringLiteral("更新咨询状态失败"));
    EXPECT_NE(f.text.indexOf(QStringLiteral("只读")), -1) << f.text.toStdString();
    EXPECT_EQ(Scalar("select count(*) from t_shiting"), "1");
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", second)), "0");
    // The records in memory have to follow the rollback as well. A status or an id kept from the
    // failed attempt would describe rows that the server does not have.
    EXPECT_EQ(other.uStatu, kConsultFollowUp);
    EXPECT_EQ(again.uId, 0);
}

TEST_F(Consult, FailedTrialInsertLeavesTheConsultationFollowedUp)
{
    const MemberRec& a = Student("李雷");
    const int seek = AddConsultation(a, 0);
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    // Here the first of the two steps fails, the reverse of the test above: the insert is refused
    // and the consultation must not be marked as in trial.
    ASSERT_EQ(Exec("create trigger shiting_refuse before insert on t_shiting for each row"
                   " signal sqlstate '45000' set message_text='试听表只读'"),
              0);
    page.SetTrialEditorRunner([&](TrialForm& f, QWidget*) {
        // The page fills in the consultation's student before it calls the editor. This is checked
        // before the form is overwritten.
        EXPECT_EQ(f.memberId, a.mem_uId);
        f = Trial(a);
        return true;
    });
    page.Grid()->SelectRow(0);
    page.OnArrangeTrial();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("添加试听失败"));
    // The row shown must agree with the server, so it also stays at the follow-up text.
    EXPECT_EQ(page.Grid()->GetItemText(0, 4), QStringLiteral("跟进…"));
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", seek)), "0");
}

TEST_F(Consult, EnrolmentFromConsultationMarksOnlyTheNewestAndFailsWhole)
{
    MemberRec& a = Student("李雷", "1000");
    const int older = AddConsultation(a, 9, "数学");
    const int newest = AddConsultation(a, 1);
    ConsultationRec rec = Stored(newest);

    // The consultation's step fails: payment, enrolment and card are all undone.
    RefuseUpdates("t_zixun");
    EnrolmentOrder o = Order(a, 10, 0);
    // The gift card raises the order from 850 to 950. All of it is paid from the balance of 1000,
    // which leaves the 50 checked at the end.
    AddGiftCard(o);
    PaymentRec pay = Pay(o, 0, 0, 950);
    EnrolStepFailure f = EnrolFromConsultation(*store, rec, o, pay, g_curUser);
    ASSERT_TRUE(f.Failed());
    EXPECT_EQ(f.caption, QStringLiteral("修改咨询状态失败"));
    EXPECT_NE(f.text.indexOf(QStringLiteral("只读")), -1) << f.text.toStdString();
    // All six counts are zero, and the balance is back at 1000.00: the steps that had already
    // succeeded are undone with the one that failed.
    EXPECT_EQ(Counts(), "0|0|0|0|0|0");
    EXPECT_EQ(Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", a.mem_uId)), "1000.00");
    EXPECT_EQ(rec.uStatu, kConsultFollowUp);
    // The order is used again below, so it must not keep the id of an enrolment that was rolled
    // back.
    EXPECT_EQ(o.enrol.uId, 0);

    ASSERT_EQ(Exec("drop trigger t_zixun_refuse"), 0);
    // The second attempt gets a new payment record but the same order and consultation, which
    // shows that the failure left both usable.
    PaymentRec again = Pay(o, 0, 0, 950);
    f = EnrolFromConsultation(*store, rec, o, again, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();
    EXPECT_EQ(Counts(), "1|1|1|0|1|1");
    EXPECT_EQ(rec.uStatu, kConsultEnrolled);
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", newest)), "3");
    // The student's older consultation keeps its status: the enrolment is credited to the
    // consultation it was made from.
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", older)), "0");
    EXPECT_EQ(Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", a.mem_uId)), "50.00");
    // After the commit the order carries what was written, the new balance and the card with its
    // id, so the caller need not read them again.
    EXPECT_FLOAT_EQ(o.student.mem_dYuE, 50.0f);
    EXPECT_NE(o.writtenCard.uId, 0);
}

// The page: the dialog gets the consultation's student, the payment runs before any
// transaction opens, and a cancelled payment writes nothing.
TEST_F(Consult, PageEnrolsThroughThePaymentWithNoTransactionOpenWhileItWaits)
{
    MemberRec& a = Student("李雷");
    AddConsultation(a, 0);
    CDlgZiXunManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    int dialogStudent = 0;
    page.SetEnrolDialogRunner([&](int memberId, EnrolmentOrder& order, QWidget*) {
        dialogStudent = memberId;
        order = Order(a, 10, 0);
        return true;
    });
    // The same runner serves both rounds: false is a cancelled payment, and the test sets it to
    // true before the second.
    bool settle = false;
    std::string openWhileAsking;
    const PaymentRunner previous = SetPaymentRunner([&](PaymentRec& p, QWidget*) {
        // Asked while the payment is still waiting. A transaction open at that moment could hold
        // its locks for as long as the cashier takes.
        openWhileAsking = IdleOpenTransactions();
        // This order comes to 850, that is 85000 in cents. Comparing in cents avoids a comparison
        // of floating-point sums.
        EXPECT_EQ(ToCents(p.fTotal), 85000);
        p.fXianJin = p.fTotal;
        return settle;
    });
    page.Grid()->SelectRow(0);
    page.OnEnrol();
    EXPECT_EQ(dialogStudent, a.mem_uId);
    // The dialog was confirmed, but the payment was not, and that alone must keep every counted
    // table empty.
    EXPECT_EQ(Counts(), "0|0|0|0|0|0");
    EXPECT_EQ(page.Grid()->GetItemText(0, 4), QStringLiteral("跟进…"));
    settle = true;
    // The row is still selected from the first round, so the page can be asked again at once.
    page.OnEnrol();
    SetPaymentRunner(previous);
    EXPECT_EQ(openWhileAsking, "0");
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // The first three counts are those of the enrolment with the gift card paid from the balance.
    // The last two stay 0 here, as this order has no card and is paid in cash.
    EXPECT_EQ(Counts(), "1|1|1|0|0|0");
    EXPECT_EQ(page.Grid()->GetItemText(0, 4), QStringLiteral("已报班(3)"));
    EXPECT_EQ(page.Grid()->GetRowTextColor(0), QColor(5, 153, 51));
}

TEST(TrialTexts, FormProblemsRunTogether)
{
    TrialForm f;
    f.autoNumber = false;
    // The problems follow each other without a separator, in the order number, student, class.
    // Automatic numbering removes the first, the two ids the others.
    EXPECT_EQ(TrialFormProblems(f), QStringLiteral("试听编号为空（非自动生成模式不能为空）请选择试听会员请分配试听班级"));
    f.autoNumber = true;
    f.memberId = 1;
    f.classId = 2;
    EXPECT_TRUE(TrialFormProblems(f).isEmpty());
}

TEST_F(Consult, TrialLessonPageAddsChangesAndDeletes)
{
    const MemberRec& a = Student("李雷");
    CDlgShiTingManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    // The runner refers to this form, so changing it between two calls decides what the editor
    // returns next.
    TrialForm next = Trial(a);
    page.SetEditorRunner([&](TrialForm& f, QWidget*) {
        f = next;
        return true;
    });
    page.OnAdd();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    // The row's data is the id of the trial lesson, which is also the key of the branch's cache.
    // The checks below use it for both.
    const int id = static_cast<int>(page.Grid()->GetRowData(0));
    BranchCache& branch = *g_appCache->GetCurBranch();
    ASSERT_EQ(branch.trialLessons.count(id), 1u);
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), QString::asprintf("ST%06d", id));
    EXPECT_EQ(page.Grid()->GetItemText(0, 2), QStringLiteral("LL"));
    EXPECT_EQ(page.Grid()->GetItemText(0, 6), QStringLiteral("未试听×"));

    // Without a class chosen in this run the hours stay; the promoting teacher changes.
    next = TrialFormOf(*branch.trialLessons.at(id));
    // The form asks for 3 hours but says that no class was chosen, so the stored 1.5 must stay
    // while the other fields are written. Once classChosen is true, the same form stores the 3.
    next.hours = 3.0f;
    next.classChosen = false;
    next.promoterId = 9;
    next.promoterName = QStringLiteral("赵老师");
    next.remark = QStringLiteral("改到周日");
    page.Grid()->SelectRow(0);
    page.OnModify();
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', fHours, uCuCheng, strCuCheng, strRemark, uEditOper) from t_shiting"
                               " where uId=%d", id)),
              "1.5|9|赵老师|改到周日|3");
    EXPECT_EQ(page.Grid()->GetItemText(0, 5), QStringLiteral("赵老师"));
    next.classChosen = true;
    page.OnModify();
    EXPECT_EQ(Scalar(StrFormat("select fHours from t_shiting where uId=%d", id)), "3");

    // A refused delete keeps everything; a confirmed one removes row, cache entry and row.
    recorder.Answer(IDNO);
    page.OnDelete();
    EXPECT_EQ(Scalar("select count(*) from t_shiting"), "1");
    page.Grid()->SelectRow(0);
    page.OnDelete();
    EXPECT_EQ(recorder.Shown().back().text, QStringLiteral("要删除【李雷】试听【英语一班】吗？"));
    EXPECT_EQ(Scalar("select count(*) from t_shiting"), "0");
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    // The cache entry has to go along with the row, or a page filled from the cache would show the
    // lesson again.
    EXPECT_EQ(branch.trialLessons.count(id), 0u);
}

TEST_F(Consult, TrialArrangedFromConsultationShowsOnAnOpenTrialPage)
{
    const MemberRec& a = Student("李雷");
    const MemberRec& b = Student("韩梅梅");
    TrialLessonRec listed = NewTrialLesson(Trial(a), kCompany, g_curUser);
    // Stored before the page is opened, so that the page has a row to select and the selection can
    // be followed.
    ASSERT_EQ(AddTrialLessonOfClass(*store, listed), 0) << store->GetLastErrorText().toStdString();
    CDlgShiTingManage trials;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !trials.Loading(); }));
    ASSERT_EQ(trials.Grid()->GetRowCount(), 1);
    trials.Grid()->SelectRow(0);

    const int seek = AddConsultation(b, 0);
    CDlgZiXunManage consult;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !consult.Loading(); }));
    consult.SetTrialEditorRunner([&](TrialForm& f, QWidget*) {
        f = Trial(b);
        return true;
    });
    consult.Grid()->SelectRow(0);
    consult.OnArrangeTrial();
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // The id is looked up through the consultation, since the page arranges the lesson without
    // handing its record to the test.
    const int arranged = std::stoi(Scalar(StrFormat("select uId from t_shiting where uSeekId=%d", seek)));

    // There is neither a refresh nor a wait before this: the open page has taken the new lesson
    // over by the time the arrangement returns.
    ASSERT_EQ(trials.Grid()->GetRowCount(), 2);
    const int row = trials.RowOf(arranged);
    ASSERT_GE(row, 0);
    EXPECT_EQ(trials.Grid()->GetItemText(row, 1), QStringLiteral("韩梅梅"));
    EXPECT_EQ(trials.Grid()->GetItemText(row, 6), QStringLiteral("未试听×"));
    // The selection is compared by the lesson's id and not by a row number, as the new row may
    // have been placed above it.
    EXPECT_EQ(trials.Grid()->GetCurSelRow(), trials.RowOf(listed.uId));
}

// ---- arrivals ----

class Arrivals : public EnrolStore {
protected:
    // The day is an SQL expression that goes into the statement without quotes, such as now() -
    // interval 1 day. That way the server's clock decides which rows are of today.
    void Arrival(int memberId, const char* name, int classId, int status, const char* day)
    {
        ASSERT_EQ(Exec(StrFormat("insert into t_arrive(uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName,"
                                 " strTeacher, uStatu, addDate) values(%d, %d, '英语一班', %d, 'C%d', '%s', '张老师', %d,"
                                 " %s)",
                                 kBranch, classId, memberId, memberId, name, status, day)),
                  0);
    }
};

TEST_F(Arrivals, MarkChangesTheRowOfThatDayOnly)
{
    Arrival(7, "李雷", kClass, kAbsent, "now()");
    Arrival(7, "李雷", kClass, kAbsent, "now() - interval 1 day");
    Arrival(8, "韩梅梅", kClass, kArrived, "now()");
    std::vector<std::unique_ptr<ClassMemberRec>> today;
    ASSERT_EQ(ListTodayArrivals(*store, kBranch, today), 0);
    // Three rows are stored, but yesterday's is not of today and is left out.
    ASSERT_EQ(today.size(), 2u);
    // The order of the list is not part of this test, so the student is picked by id.
    ClassMemberRec& absent = today[0]->uMemId == 7 ? *today[0] : *today[1];
    ASSERT_EQ(MarkArrival(*store, absent, kOnLeave), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(absent.uStatu, kOnLeave);
    // Ordered by date, yesterday's row comes first: it keeps 1, absent, and only today's becomes
    // 2, on leave.
    EXPECT_EQ(Scalar("select group_concat(uStatu order by addDate) from t_arrive where uMemId=7"), "1,2");
    // Yesterday's row is marked on its own day.
    std::vector<std::unique_ptr<ClassMemberRec>> all;
    ASSERT_EQ(store->AppendRows("select * from t_arrive where uMemId=7 order by addDate", all), 0);
    // The record carries its own date, so marking the older one changes the first status to 3 and
    // leaves today's 2 alone.
    ASSERT_EQ(MarkArrival(*store, *all[0], kUnreachable), 0);
    EXPECT_EQ(Scalar("select group_concat(uStatu order by addDate) from t_arrive where uMemId=7"), "3,2");

    bool nothing = false;
    const ClassMemberRec& arrived = today[0]->uMemId == 8 ? *today[0] : *today[1];
    // There are three outcomes: a text refuses the mark, an empty text with the flag set means the
    // student already has that status, and an empty text without it lets the mark go ahead.
    EXPECT_EQ(ArrivalMarkRefusal(arrived, kOnLeave, nothing), QStringLiteral("到校孩子不能被标注成其他状态"));
    EXPECT_TRUE(ArrivalMarkRefusal(arrived, kArrived, nothing).isEmpty());
    EXPECT_TRUE(nothing);
}

TEST_F(Arrivals, PageHidesArrivedAndKeepsAMarkedRowUntilTheNextFill)
{
    MemberRec& a = Student("李雷");
    Arrival(a.mem_uId, "李雷", kClass, kAbsent, "now()");
    Arrival(99, "韩梅梅", kClass, kArrived, "now()");
    CDlgArrive page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    // The page keeps both records. The box only decides which of them become rows, so unchecking
    // it needs no new load.
    ASSERT_EQ(page.Records().size(), 2u);
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 2), QStringLiteral("李雷(LL)"));
    EXPECT_EQ(page.Grid()->GetItemText(0, 3), a.mem_strPhone);
    EXPECT_EQ(page.Grid()->GetItemText(0, 4), QStringLiteral("未到(1)"));
    page.HideArrivedBox()->setChecked(false);
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // A member missing from the cache leaves the phone empty.
    const int other = page.Grid()->GetItemText(0, 2).startsWith(QStringLiteral("韩")) ? 0 : 1;
    EXPECT_TRUE(page.Grid()->GetItemText(other, 3).isEmpty());
    page.Grid()->SelectRow(other);
    // The student has arrived, which a mark must not take back. The page reports the refusal in a
    // message.
    page.Mark(kOnLeave);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("标记失败"));

    page.HideArrivedBox()->setChecked(true);
    page.Grid()->SelectRow(0);
    page.Mark(kArrived);
    // The box is checked and the student has now arrived, yet the row stays: a mark rewrites the
    // row in place, and hiding is applied when the grid is filled. The user can thus still see
    // what was just marked.
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 4), QStringLiteral("已到(0)"));
    EXPECT_EQ(page.Grid()->GetRowTextColor(0), QColor(0, 200, 0));
    EXPECT_EQ(Scalar(StrFormat("select uStatu from t_arrive where uMemId=%d", a.mem_uId)), "0");
}

} // namespace
} // namespace enroltest
