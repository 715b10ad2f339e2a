/*
 * Edits one trial lesson in a modal dialog that works on its own copy of the form. The constructor
 * fills in defaults, shows the preset names and starts a worker that loads members, courses,
 * classes and teachers in that order. Each finished stage is posted to the dialog, which merges
 * the maps into the session cache and fills the matching picker from it. Picker choices go into
 * the form at once, while the plain fields are read only on OK. RunTrialEditor hands the form back
 * only when the dialog was accepted.
 */
#include "school/consultations/dlgshitingedit.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/store/schoolstore.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/students/newstudent.h"
#include "school/consultations/schoolpickers.h"
#include "school/schoolservice.h"
#include "school/students/dlgclsmemedit.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dlgshitingedit {
// Stage numbers travel as the WParam of UM_LOAD_DONE. Stage 2, the courses, has no constant and no
// case in event(): its maps are adopted, but no picker shows them.
constexpr int kStageMembers = 1;
constexpr int kStageClasses = 3;
constexpr int kStageTeachers = 4;
} // namespace dlgshitingedit

CDlgShiTingEdit::CDlgShiTingEdit(const TrialForm& preset, QWidget* parent) : QDialog(parent), m_form(preset)
{
    setWindowTitle(QStringLiteral("试听"));
    ApplyWindowBackground(this);
    if (Session().HasCache()) {
        // Replaces the preset's branch. NewTrialLesson stores this value, while ApplyTrialForm
        // ignores it, so a modified lesson keeps its own branch.
        m_form.branchId = Session().Cache().curBranchId;
    }
    // With no promoter given, the signed-in user is proposed.
    if (m_form.promoterId == 0) {
        m_form.promoterId = Session().User().uTeacherId;
        m_form.promoterName = Session().User().strName;
    }
    if (!m_form.date.isValid())
        m_form.date = ClockNow().date();

    m_editNumber = new QLineEdit(m_form.number, this);
    m_chkAuto = new QCheckBox(QStringLiteral("自动生成"), this);
    // Set before the toggled signal is connected further down; otherwise a ticked preset would run
    // the handler that clears the number.
    m_chkAuto->setChecked(m_form.autoNumber);
    m_editNumber->setEnabled(!m_form.autoNumber);
    m_editCardId = new QLineEdit(m_form.memberCardId, this);
    m_editCardId->setReadOnly(true);
    m_cmbStudent = new CCombGrid(this);
    m_cmbStudent->InitGrid();
    m_btnAdd = new QPushButton(QStringLiteral("+"), this);
    m_cmbClass = new CCombGrid(this);
    m_cmbClass->InitGrid();
    m_date = new QDateEdit(m_form.date, this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_cmbTeacher = new CCombGrid(this);
    m_cmbTeacher->InitGrid();
    m_editRemark = new QLineEdit(m_form.remark, this);

    auto* grid = new QGridLayout;
    int row = 0;
    // Leaves row as it is, so that a further widget can go into column 2 of the same line. The
    // caller must advance row itself, or the next field lands on top of this one.
    auto add = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(w, row, 1);
    };
    add("试听证号:", m_editNumber);
    grid->addWidget(m_chkAuto, row++, 2);
    add("会员编号:", m_editCardId);
    ++row;
    add("试听会员:", m_cmbStudent);
    grid->addWidget(m_btnAdd, row++, 2);
    add("试听班级:", m_cmbClass);
    ++row;
    add("试听日期:", m_date);
    ++row;
    add("试听促成:", m_cmbTeacher);
    ++row;
    add("备注:", m_editRemark);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    m_btnOk = new QPushButton(QStringLiteral("确定"), this);
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    connect(m_btnOk, &QPushButton::clicked, this, &CDlgShiTingEdit::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &CDlgShiTingEdit::reject);

    m_cmbStudent->m_pGrid->SetColumns({QStringLiteral("校区"), QStringLiteral("姓名"), QStringLiteral("电话")});
    m_cmbStudent->m_nTextCol = 1;
    m_cmbStudent->m_nDropWidth = 300;
    m_cmbClass->m_pGrid->SetColumns({QStringLiteral("校区"), QStringLiteral("班级名"), QStringLiteral("班级简拼"),
                                     QStringLiteral("授课老师"), QStringLiteral("默认教室")});
    m_cmbClass->m_nTextCol = 1;
    m_cmbTeacher->m_pGrid->SetColumns({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("电话")});
    m_cmbTeacher->m_nTextCol = 1;
    m_cmbTeacher->m_nDropWidth = 260;
    // The preset names are shown right away, while the grids behind them are still empty. The fill
    // functions set them again once the rows are there.
    m_cmbStudent->SetText(m_form.memberName);
    m_cmbClass->SetText(m_form.className);
    m_cmbTeacher->SetText(m_form.promoterName);

    connect(m_chkAuto, &QCheckBox::toggled, this, [this](bool on) {
        // An automatic number and a typed one exclude each other: ticking drops the typed text,
        // and unticking opens an empty field.
        if (on)
            m_editNumber->clear();
        m_editNumber->setEnabled(!on);
    });
    connect(m_cmbStudent, &CCombGrid::selEndOk, this, &CDlgShiTingEdit::OnStudentChosen);
    connect(m_cmbClass, &CCombGrid::selEndOk, this, &CDlgShiTingEdit::OnClassChosen);
    connect(m_cmbTeacher, &CCombGrid::selEndOk, this, &CDlgShiTingEdit::OnTeacherChosen);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgShiTingEdit::OnNewStudent);

    // These stay disabled until the teachers arrive, the last stage, so that a student or class
    // can't be picked or confirmed from half-loaded lists.
    for (QWidget* w : std::initializer_list<QWidget*>{m_cmbStudent, m_cmbClass, m_btnOk, m_btnCancel})
        w->setEnabled(false);
    StartLoad();
}

void CDlgShiTingEdit::StartLoad()
{
    if (!Session().HasCache() || !Session().Cache().GetCurBranch())
        return;
    // Built here, before the worker starts, and shared as const: the worker only reads it and
    // needs no access to the session cache.
    auto asked = std::make_shared<const EditorMaps>(EmptyEditorMaps(false, true, true));
    // The worker captures the window handle instead of this, so it never touches the dialog's
    // members from its own thread.
    const WindowHandle owner = m_reg.Handle();
    StartWorker([owner, asked] {
        const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
        // Each stage hands over maps of its own; a failure is shown and ends the load.
        struct Stage {
            // Pointer to the EditorMaps flag that names the stage's kind; EditorMapsPart uses it
            // to cut out the part this stage loads.
            bool EditorMaps::*kind;
            int (*load)(CDBRemote&, EditorMaps&);
            const char* caption;
            int posted; // the stage posted with its maps
        };
        const Stage stages[] = {
            {&EditorMaps::members, LoadEditorMembers, "获取咨询会员信息失败", dlgshitingedit::kStageMembers},
            {&EditorMaps::courses, LoadEditorCourses, "获取课程信息失败", 2},
            {&EditorMaps::classes, LoadEditorClasses, "获取班级信息失败", dlgshitingedit::kStageClasses},
            {&EditorMaps::teachers, LoadEditorTeachers, "获取班级信息失败", dlgshitingedit::kStageTeachers},
        };
        for (const Stage& stage : stages) {
            // A new object for each stage: once posted, it belongs to the receiving side, and the
            // worker goes on with another one.
            auto part = std::make_shared<EditorMaps>(EditorMapsPart(*asked, stage.kind));
            if (stage.load(store, *part) != 0) {
                PostMessageBox(owner, store.GetLastErrorText(), QString::fromUtf8(stage.caption), MB_OK);
                return 0;
            }
            PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(stage.posted), 0, part);
        }
        return 0;
        });
        if (!read.connected)
            PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(-1), 0);
    });
}

bool CDlgShiTingEdit::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<EditorMaps>>();
    // Every UM message ends here, handled or not. The -1 posted when there was no connection
    // carries no payload, so load is null and must be tested before it is dereferenced below.
    if (um.Msg() != UM_LOAD_DONE || !load)
        return true;
    // Must come before the switch, because the pickers are filled from the session cache and not
    // from the message.
    AdoptEditorMaps(**load);
    switch (um.WParam()) {
    case dlgshitingedit::kStageMembers:
        FillStudentPickerRows(m_cmbStudent, false);
        // TrialFormOf sets no card number, so for a stored lesson it is looked up here, once the
        // members are in the cache.
        if (m_form.memberId != 0 && ChoosePickerRow(m_cmbStudent, m_form.memberId))
            if (const MemberRec* m = Session().Cache().FindCachedMember(m_form.memberId))
                m_editCardId->setText(m->mem_strCardId);
        // Shows the form's name even when the member isn't among the rows.
        m_cmbStudent->SetText(m_form.memberName);
        break;
    case dlgshitingedit::kStageClasses:
        FillClasses();
        break;
    case dlgshitingedit::kStageTeachers:
        FillTeachers();
        // Stages are posted in order and a failed one ends the load, so the arrival of the
        // teachers means that members, courses and classes are in as well.
        for (QWidget* w : std::initializer_list<QWidget*>{m_cmbStudent, m_cmbClass, m_btnOk, m_btnCancel})
            w->setEnabled(true);
        m_bReady = true;
        break;
    default:
        break;
    }
    return true;
}

void CDlgShiTingEdit::FillClasses()
{
    m_cmbClass->m_pGrid->RemoveAll();
    // Lists the classes of all cached branches, so a class of another branch can be chosen too.
    // The class id goes along as item data, which OnClassChosen reads back.
    for (const BranchCache* branch : CachedBranchesCurrentFirst())
        for (const auto& [id, cls] : branch->classes)
            if (cls)
                m_cmbClass->m_pGrid->AddRow({CachedBranchName(*branch), cls->strClsName, cls->strClsJianPin,
                                             NameWithInitials(cls->strTeacher), cls->strClassRoom},
                                            nullptr, cls->uClassId);
    FitPickerPopup(m_cmbClass);
    m_cmbClass->SetText(m_form.className);
}

void CDlgShiTingEdit::FillTeachers()
{
    m_cmbTeacher->m_pGrid->RemoveAll();
    if (Session().HasCache())
        for (const auto& [id, t] : Session().Cache().teachers)
            if (t)
                m_cmbTeacher->m_pGrid->AddRow({t->strCardId, t->strName, t->strPhone}, nullptr, t->uTeacherId);
    FitPickerPopup(m_cmbTeacher);
    m_cmbTeacher->SetText(m_form.promoterName);
    // The cached name takes precedence over the one stored in the form, so a renamed teacher shows
    // the current name. Only the display changes, not m_form.
    if (Session().HasCache())
        if (const auto it = Session().Cache().teachers.find(m_form.promoterId); it != Session().Cache().teachers.end() && it->second)
            m_cmbTeacher->SetText(it->second->strName);
}

// Sets the form and both fields together. accept() compares the picker's text with memberName, so
// if the two drifted apart it would take the student for a new one.
void CDlgShiTingEdit::TakeStudent(const MemberRec& m)
{
    m_form.memberId = m.mem_uId;
    m_form.memberName = m.mem_strName;
    m_form.memberCardId = m.mem_strCardId;
    m_editCardId->setText(m.mem_strCardId);
    m_cmbStudent->SetText(m.mem_strName);
}

void CDlgShiTingEdit::OnStudentChosen()
{
    const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(static_cast<int>(m_cmbStudent->m_nSelItemData)) : nullptr;
    // A selection that isn't in the cache changes nothing, and the form keeps the student it had.
    if (!m)
        return;
    TakeStudent(*m);
    m_cmbClass->setFocus(Qt::OtherFocusReason);
}

void CDlgShiTingEdit::OnClassChosen()
{
    const int id = static_cast<int>(m_cmbClass->m_nSelItemData);
    m_form.classId = id;
    m_form.className = m_cmbClass->GetText();
    // Only a class of the current branch sets the hours.
    if (const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr)
        if (const auto it = branch->classes.find(id); it != branch->classes.end() && it->second) {
            // This flag is what lets ApplyTrialForm write the hours into a stored lesson.
            m_form.classChosen = true;
            m_form.hours = it->second->fHoursPerClass;
        }
    m_editRemark->setFocus(Qt::OtherFocusReason);
}

void CDlgShiTingEdit::OnTeacherChosen()
{
    m_form.promoterId = static_cast<int>(m_cmbTeacher->m_nSelItemData);
    m_form.promoterName = m_cmbTeacher->GetText();
}

void CDlgShiTingEdit::OnNewStudent()
{
    CreateStudent(QString());
}

// Opens the student editor with the name filled in and selects the student it returns. False means
// that no student came back and the form is unchanged, which makes accept() stay open.
bool CDlgShiTingEdit::CreateStudent(const QString& name)
{
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    MemberRec* m = CreateStudentWithEditor(name, m_form.branchId, companyId, this);
    if (!m)
        return false;
    // Adds a row only when the student isn't listed yet, so that the picker doesn't show the same
    // one twice.
    if (!ChoosePickerRow(m_cmbStudent, m->mem_uId)) {
        AddStudentPickerRow(m_cmbStudent, *m, false);
        ChoosePickerRow(m_cmbStudent, m->mem_uId);
    }
    TakeStudent(*m);
    return true;
}

void CDlgShiTingEdit::accept()
{
    const QString typed = m_cmbStudent->GetText().trimmed();
    // Text that isn't the chosen student's name is taken as a new student. With "Anna" chosen and
    // "Anna B" typed, the student editor opens for "Anna B"; with "Anna" left as it is, nothing is
    // created. Blank text skips this and leaves the check to TrialFormProblems, which looks at
    // memberId.
    if (!typed.isEmpty() && (m_form.memberId == 0 || typed != m_form.memberName) && !CreateStudent(typed))
        return;
    // Only the plain fields are collected here; student, class and promoter were put into the form
    // when they were chosen.
    m_form.autoNumber = m_chkAuto->isChecked();
    m_form.number = m_editNumber->text().trimmed();
    m_form.date = m_date->date();
    m_form.remark = m_editRemark->text();
    const QString problems = TrialFormProblems(m_form);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, QStringLiteral("提示"), MB_OK);
        // The dialog stays open with the entries kept, so the user can correct them and press OK
        // again.
        return;
    }
    QDialog::accept();
}

bool RunTrialEditor(TrialForm& form, QWidget* parent)
{
    CDlgShiTingEdit dlg(form, parent);
    // Leaves the caller's form as it was, since the dialog changed only its copy.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    form = dlg.Form();
    return true;
}
