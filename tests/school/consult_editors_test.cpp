// The consultation and trial lesson editors offscreen: captions, loading, the number option
// and the checks on OK.
#include "enrol_fixture.h"

#include "school/consultations/dlgshitingedit.h"
#include "school/consultations/dlgzixunedit.h"
#include "support/wait.h"
#include "ui/combgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace enroltest {
namespace {

// Drives the two editor dialogs without showing them: a test builds a form, constructs the dialog
// over it, waits until its lists have arrived from the test server, then sets the widgets and
// calls accept() directly. SetUp stores the subjects and the teacher that fill those lists, so it
// has to run before a dialog is constructed. Refusals are read from the shared recorder, accepted
// values from the dialog's Form().
class Editors : public EnrolStore {
protected:
    void SetUp() override
    {
        EnrolStore::SetUp();
        ASSERT_EQ(Exec("insert into t_subject(uSubId, uCompId, strName) values(1, 1, '英语'), (2, 1, '美术')"), 0);
        ASSERT_EQ(Exec("insert into t_teacher(uTeacherId, uCompId, strName, strPhone) values(3, 1, '王老师',"
                       " '13800000003')"),
                  0);
    }
};

TEST_F(Editors, ConsultationEditorCaptionsListsAndDateCheck)
{
    const MemberRec& a = Student("李雷");
    {
        CDlgZiXunEdit fresh(ConsultForm(), 0);
        EXPECT_EQ(fresh.windowTitle(), QStringLiteral("新增咨询"));
        EXPECT_TRUE(fresh.StudentPicker()->isEnabled());
    }
    // The title depends on both arguments: no student and id 0 is a new consultation, a preset
    // student with id 0 an additional one, and a non-zero id, as 5 below, an edit. A preset
    // student also locks the picker.
    ConsultForm preset;
    preset.memberId = a.mem_uId;
    preset.memberName = a.mem_strName;
    preset.subjectId = 2;
    CDlgZiXunEdit dlg(preset, 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("增补咨询"));
    EXPECT_FALSE(dlg.StudentPicker()->isEnabled());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dlg.Loaded(); }));
    ASSERT_EQ(dlg.SubjectList()->count(), 2);
    EXPECT_EQ(dlg.SubjectList()->currentText(), QStringLiteral("美术"));
    EXPECT_EQ(dlg.TeacherList()->currentText(), QStringLiteral("王老师"));

    // The content is filled in first, so that yesterday's date is the only problem left and its
    // text stands alone in the message.
    dlg.ContentEdit()->setPlainText(QStringLiteral("问暑期班"));
    dlg.DateEdit()->setDate(QDate::currentDate().addDays(-1));
    dlg.accept();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("咨询日期不能早于今天"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("警告"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.DateEdit()->setDate(QDate::currentDate());
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Form().subjectName, QStringLiteral("美术"));
    // The test never sets the next contact: the editor proposes it, three days after today.
    EXPECT_EQ(dlg.Form().nextContact, QDate::currentDate().addDays(3));

    CDlgZiXunEdit edit(preset, 5);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("编辑咨询"));
}

// The editor's lists that cannot be read show empty, and the load names them in one message.
TEST_F(Editors, ConsultationEditorTellsOnceWhichListsItCouldNotRead)
{
    // Renaming makes just these two queries fail while the connection stays up. Both lists fail in
    // the same load, yet one message has to name them both.
    ASSERT_EQ(Exec("rename table t_subject to t_subject_gone"), 0);
    ASSERT_EQ(Exec("rename table t_teacher to t_teacher_gone"), 0);
    CDlgZiXunEdit dlg(ConsultForm(), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dlg.Loaded(); }));
    ASSERT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join('|').toStdString();
    const QString told = recorder.Shown()[0].text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("科目、教师读取失败，列表显示为空并不表示没有记录：\r\n"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("t_subject"))) << told.toStdString();
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(dlg.SubjectList()->count(), 0);
}

TEST_F(Editors, TrialEditorEnablesAfterLoadingAndChecksOnOk)
{
    const MemberRec& a = Student("李雷");
    TrialForm preset;
    preset.memberId = a.mem_uId;
    preset.memberName = a.mem_strName;
    CDlgShiTingEdit dlg(preset);
    EXPECT_FALSE(dlg.ClassPicker()->isEnabled());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dlg.Ready(); }));
    EXPECT_TRUE(dlg.ClassPicker()->isEnabled());
    EXPECT_EQ(dlg.TeacherPicker()->GetText(), QStringLiteral("王老师"));
    EXPECT_FALSE(dlg.NumberEdit()->isEnabled());

    dlg.AutoNumberBox()->setChecked(false);
    EXPECT_TRUE(dlg.NumberEdit()->isEnabled());
    dlg.accept();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("试听编号为空（非自动生成模式不能为空）请分配试听班级"));
    dlg.NumberEdit()->setText(QStringLiteral("T-001"));
    // Going back to automatic numbering must drop the typed T-001, or it would stay in a field
    // that no longer counts.
    dlg.AutoNumberBox()->setChecked(true);
    EXPECT_TRUE(dlg.NumberEdit()->text().isEmpty());

    // A class of the current branch sets the hours per lesson.
    CCombGrid* classes = dlg.ClassPicker();
    ASSERT_EQ(classes->m_pGrid->rowCount(), 1);
    // Setting the id and the text by hand stands in for a pick in the drop-down, so the handler is
    // called explicitly. It takes the 1.5 hours over from the class.
    classes->m_nSelItemData = kClass;
    classes->SetText(QStringLiteral("英语一班"));
    dlg.OnClassChosen();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.Form().classChosen);
    EXPECT_FLOAT_EQ(dlg.Form().hours, 1.5f);
    EXPECT_EQ(dlg.Form().memberId, a.mem_uId);
}

} // namespace
} // namespace enroltest
