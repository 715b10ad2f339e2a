// The set-up pages and editors driven offscreen: the messages they show, and what a page
// keeps in the cache when a save is refused.
#include "school/setup/dlgclassedit.h"
#include "school/setup/dlgclassmanage.h"
#include "school/setup/dlgclassroom.h"
#include "school/setup/dlgsubject.h"
#include "school/setup/dlgtimeband.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace setup_pages_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 81;
constexpr int kBranch = 82;

// Logs in to one branch and records the messages the pages show. Dialogs are replaced by runner
// callbacks, so OnAdd, OnModify and OnDelete run straight through, and a test then compares the
// messages, the cache, the grid and the database tables.
class SchoolSetupPages : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("管理员");
                            }});
    }
    // Background work has to end before the fixture, and the recorder in it, is destroyed.
    void TearDown() override { WaitForWorkers(); }
    // Reads the live cache entry without a check, so it may be used only after SetUp has logged in
    // to kBranch.
    BranchCache& Branch() { return *g_appCache->branches[kBranch]; }
    // Gives captions as well as texts, for tests that check both. The list is a copy, so a later
    // Clear does not change one already taken.
    std::vector<testsupport::ShownMessage> Shown() const { return recorder.Shown(); }

    MsgRecorder recorder;
};

TEST_F(SchoolSetupPages, TimeBandEntryMasksTypingAndRefusesABackwardBand)
{
    CDlgTimeBandEdit dlg{QString()};
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加上课时段"));
    // The field completes the text while typing: 5 becomes the hour 05 with its colon, the letter
    // is dropped, and 30 fills the minutes and brings the dashes.
    QTest::keyClicks(dlg.Field(), "5a30");
    EXPECT_EQ(dlg.Field()->text(), QStringLiteral("05:30--")); // the letter never reached the field
    // The 2 may still begin an hour such as 20, so it stays. The 5 would make 25, so that key
    // alone is refused with a message.
    QTest::keyClicks(dlg.Field(), "25");
    EXPECT_EQ(dlg.Field()->text(), QStringLiteral("05:30--2"));
    ASSERT_EQ(recorder.Texts(), QStringList{QStringLiteral("时不能大于23")});
    recorder.Clear();
    // Setting the text directly skips the keystroke checks. Both times are valid by themselves, so
    // what accept refuses is their order, 11:00 before 10:00.
    dlg.Field()->setText(QStringLiteral("11:00--10:00"));
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, QStringLiteral("开始时间必须小于结束时间"));
    EXPECT_EQ(Shown()[0].caption, QStringLiteral("格式错误"));
    // The same dialog is used again, which shows that a refusal leaves it open to a corrected
    // entry.
    dlg.Field()->setText(QStringLiteral("10:00--11:00"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Text(), QStringLiteral("10:00--11:00"));
}

TEST_F(SchoolSetupPages, TimeBandListRefusesADuplicateOnAddOnly)
{
    auto band = std::make_unique<TimeBandRec>();
    band->uBandId = 1;
    band->uCompId = kCompany;
    band->tmFrom = QStringLiteral("08:30");
    band->tmTo = QStringLiteral("10:00");
    // The band is put in the session's cache and stored as a row with the same id, so page and
    // database start out agreeing and the later modify has a stored row to work on.
    Session().PutTimeBand(*band);
    ASSERT_EQ(Exec(StrFormat("INSERT INTO t_timeband (uBandId, uCompId, tmFrom, tmTo) VALUES (1, %d, '08:30', '10:00')",
                             kCompany)),
              0);
    CDlgTimeBandManage dlg;
    // The runner gives the same text for add and modify, so the two calls differ only in the
    // page's own rule about duplicates.
    dlg.SetTextRunner([](QString& text, QWidget*) {
        text = QStringLiteral("08:30--10:00");
        return true;
    });
    dlg.OnAdd();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("该时间段已经存在，无需重复添加")});
    EXPECT_EQ(g_appCache->timeBands.size(), 1u);
    recorder.Clear();
    // Nothing has been selected yet, so modify asks for a selection.
    dlg.OnModify();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("请选中你要修改的项")});
    recorder.Clear();
    dlg.Grid()->SelectRow(0);
    dlg.OnModify(); // the same text again is no duplicate here
    // No message at all means that neither the duplicate check nor the save complained.
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join(u'|').toStdString();
}

TEST_F(SchoolSetupPages, SubjectNamesAreAskedAgainUntilNew)
{
    auto subject = std::make_unique<SubjectRec>();
    subject->uSubId = 1;
    subject->uCompId = kCompany;
    subject->strName = QStringLiteral("语言");
    Session().PutSubject(*subject);
    ASSERT_EQ(Exec(StrFormat("INSERT INTO t_subject (uSubId, uCompId, strName) VALUES (1, %d, '语言')", kCompany)), 0);
    CDlgSubjectManage dlg;
    // Keeps the name the runner was handed on each call. Its length also tells the runner which
    // round it is in: the first answers with the taken 语言, the second with the new 美术.
    QStringList presets;
    dlg.SetNameRunner([&](bool isNew, QString& name, QWidget*) {
        EXPECT_TRUE(isNew);
        presets << name;
        if (presets.size() == 1)
            name = QStringLiteral("语言");
        else if (presets.size() == 2)
            name = QStringLiteral("美术");
        return true;
    });
    dlg.OnAdd();
    // The first round starts empty and the second starts with the refused name, so the user can
    // correct it instead of typing it again. Two entries also show that the asking stops once a
    // name is accepted.
    EXPECT_EQ(presets, (QStringList{QString(), QStringLiteral("语言")}));
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("科目名重复")});
    EXPECT_EQ(g_appCache->subjects.size(), 2u);
    // The query leaves out the subject stored above, so the name it finds must be the one the page
    // saved.
    EXPECT_EQ(Scalar(StrFormat("SELECT strName FROM t_subject WHERE uCompId=%d AND strName<>'语言'", kCompany)), "美术");
    recorder.Clear();
    // Adding a subject does not leave it selected for deletion, so this call ends in a message and
    // deletes nothing.
    dlg.OnDelete();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, QStringLiteral("请先选中要删除的科目吧！"));
    EXPECT_EQ(Shown()[0].caption, QStringLiteral("主人，俺不知道修改谁啊"));
}

TEST_F(SchoolSetupPages, ClassroomEditorListsEveryMissingField)
{
    CDlgClassRoomEdit dlg(ClassroomRec{});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加教室"));
    // An empty record breaks three rules at once. The problems come in one message, joined by line
    // breaks with none after the last.
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("教室名必须填写\r\n联系人必须填写\r\n联系电话必须填")});
}

TEST_F(SchoolSetupPages, AClassroomDeleteThatFailsSaysSo)
{
    CDlgClassRoomManage page;
    // The runner does not fill strJianPin, so the value checked below is worked out on the way to
    // the cache: 一号教室 gives YHJS, the pinyin initials of yi, hao, jiao, shi.
    page.SetEditorRunner([](ClassroomRec& room, QWidget*) {
        room.strName = QStringLiteral("一号教室");
        room.strLinker = QStringLiteral("王");
        room.strPhone = QStringLiteral("138");
        return true;
    });
    page.OnAdd();
    ASSERT_EQ(Branch().classrooms.size(), 1u);
    EXPECT_EQ(Branch().classrooms.begin()->second->strJianPin, QStringLiteral("YHJS"));
    // The trigger makes the database refuse any delete from t_clsroom, which brings about a server
    // failure after the user has already said yes.
    ASSERT_EQ(Exec("CREATE TRIGGER refuse_room BEFORE DELETE ON t_clsroom FOR EACH ROW SIGNAL SQLSTATE '45000'"
                   " SET MESSAGE_TEXT = 'refused'"),
              0);
    page.Grid()->SelectRow(0);
    // The answer has to be set before OnDelete, because the question is asked inside that call.
    recorder.Answer(IDYES);
    page.OnDelete();
    // The first message is the question, the second the failure. The room must then still be in
    // both cache and grid, so the page may not drop it before the server agrees.
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[0].text, QStringLiteral("是否真的要删除 教室【一号教室】 ？"));
    EXPECT_EQ(Shown()[1].caption, QStringLiteral("删除教室失败"));
    EXPECT_EQ(Branch().classrooms.size(), 1u);
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
}

TEST_F(SchoolSetupPages, ClassEditorCollectsItsProblems)
{
    // A null class means a new one. Unlike the classroom editor's message, this one ends every
    // problem with a line break, the last included.
    CDlgClassEdit dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("新增班级"));
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, QStringLiteral("没有选择课程\r\n没有填写班级名称\r\n起止时间不正确\r\n"));
    EXPECT_EQ(Shown()[0].caption, QStringLiteral("提示"));
}

TEST_F(SchoolSetupPages, ClassPageKeepsWhatTheServerRefused)
{
    CDlgClassManage page;
    page.OnModify();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, QStringLiteral("请选中你要修改的班级"));
    EXPECT_EQ(Shown()[0].caption, QStringLiteral("警告"));
    recorder.Clear();

    // The course the editor offers is stored.
    ASSERT_EQ(Exec(StrFormat("INSERT INTO t_course (uCourseId, uCompId) VALUES (3, %d)", kCompany)), 0);
    QString bandTime = QStringLiteral("08:30--10:00");
    // Serves both add and modify: cls is null for an add, which starts from an empty form, while a
    // modify starts from the class's own values. The two set different names, so a rename that
    // slipped through would show.
    page.SetEditorRunner([&](const ClassRec* cls, ClassEditResult& r, QWidget*) {
        r.form = cls ? ClassFormOf(*cls) : ClassForm{};
        r.form.name = cls ? QStringLiteral("改名班") : QStringLiteral("周末班");
        r.form.courseId = 3;
        r.form.start = r.form.end = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
        // A band marked kNew is handed back on every run, so the modify also has a band to insert
        // and will meet the trigger set up below.
        auto band = std::make_unique<ClassTimeBandRec>();
        SetClassBandFromEditor(*band, 1, 5, bandTime);
        band->uChangeMark = ClassTimeBandRec::kNew;
        r.bands.push_back(std::move(band));
        return true;
    });
    page.OnAdd();
    ASSERT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join(u'|').toStdString();
    ASSERT_EQ(Branch().classes.size(), 1u);
    // This refers to the cached record itself, not a copy, so the later checks would see a name
    // changed too early. It is valid only as long as the cache keeps that record.
    ClassRec& cls = *Branch().classes.begin()->second;
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("周末班"));

    // A refused band keeps the cached class and its row as they were.
    ASSERT_EQ(Exec("CREATE TRIGGER refuse_band BEFORE INSERT ON t_clstmband FOR EACH ROW SIGNAL SQLSTATE '45000'"
                   " SET MESSAGE_TEXT = 'refused'"),
              0);
    // The trigger was created after the add because the add had to store a band of its own. From
    // here on, inserting a band fails.
    page.Grid()->SelectRow(0);
    page.OnModify();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, QStringLiteral("添加班级上课时段"));
    EXPECT_EQ(cls.strClsName, QStringLiteral("周末班"));
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("周末班"));
    // The stored name is unchanged too: when the band is refused, the rename to 改名班 must not
    // remain in t_class either.
    EXPECT_EQ(Scalar(StrFormat("SELECT strClsName FROM t_class WHERE uClassId=%d", cls.uClassId)), "周末班");
    recorder.Clear();

    // A class with a student is not deleted.
    ASSERT_EQ(Exec(StrFormat("INSERT INTO t_clsmem (uLibId, uClsId, uMemId) VALUES (%d, %d, 1)", kBranch, cls.uClassId)),
              0);
    // The student was written to t_clsmem only and not put in the session, so the refusal cannot
    // rest on cached members.
    page.Grid()->SelectRow(0);
    recorder.Answer(IDYES);
    page.OnDelete();
    // The question comes first and the refusal only after the yes. The class then has to remain in
    // the cache and in t_class.
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[0].text, QStringLiteral("是否要删除班级【周末班】？"));
    EXPECT_EQ(Shown()[1].text, QStringLiteral("该班级已经有人报名或者试听报名，不可删除"));
    EXPECT_EQ(Shown()[1].caption, QStringLiteral("错误的操作"));
    EXPECT_EQ(Branch().classes.size(), 1u);
    EXPECT_EQ(Scalar(StrFormat("SELECT count(*) FROM t_class WHERE uClassId=%d", cls.uClassId)), "1");
}

} // namespace

}  // namespace setup_pages_test
