/*
 * Edits one consultation in a ConsultForm and gives it back only after OK. The constructor fills
 * in missing values and builds the controls, then StartLoad reads students, subjects and teachers
 * on a worker thread; event() puts them into the session cache and FillLists fills the pickers
 * from there. m_form.memberId ties the student controls together: 0 means that no known student is
 * chosen, and accept() then has one made before it copies the other controls into the form and
 * checks it.
 */
#include "school/consultations/dlgzixunedit.h"

#include "data/appcache.h"
#include "data/readfailures.h"
#include "data/dbremote.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/students/newstudent.h"
#include "school/consultations/schoolpickers.h"
#include "school/schoolservice.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QDateEdit* DatePicker(const QDate& date, QWidget* parent)
{
    auto* edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Sorted by name, item data the id; the id chosen when present.
template <typename Rec, typename Name, typename Id>
void FillSortedList(QComboBox* list, const RecordMap<Rec>& map, Name name, Id idOf, int chosen)
{
    std::vector<const Rec*> recs;
    for (const auto& [id, rec] : map)
        if (rec)
            recs.push_back(rec.get());
    std::sort(recs.begin(), recs.end(), [&](const Rec* a, const Rec* b) { return name(*a) < name(*b); });
    list->clear();
    for (const Rec* rec : recs)
        list->addItem(name(*rec), idOf(*rec));
    // findData gives -1 for an id that is not in the list, which leaves the list without a choice;
    // accept() then keeps the preset id and name.
    list->setCurrentIndex(list->findData(chosen));
}

} // namespace

CDlgZiXunEdit::CDlgZiXunEdit(const ConsultForm& preset, int seekId, QWidget* parent)
    : QDialog(parent), m_form(preset)
{
    setWindowTitle(seekId != 0             ? QStringLiteral("编辑咨询")
                   : preset.memberId != 0 ? QStringLiteral("增补咨询")
                                          : QStringLiteral("新增咨询"));
    ApplyWindowBackground(this);
    if (Session().HasCache()) {
        m_nBranchId = Session().Cache().curBranchId;
        m_nCompId = Session().Cache().companyId;
    }
    const QDate today = ClockNow().date();
    // Copied before the default below is put in, so an invalid stored date stays invalid here. For
    // a new consultation it remains a null date.
    if (seekId != 0)
        m_storedDate = m_form.date;
    if (!m_form.date.isValid())
        m_form.date = today;
    // Counted from today, not from the consultation date: opened on the 10th for a consultation of
    // the 5th, it proposes the 13th.
    if (!m_form.nextContact.isValid())
        m_form.nextContact = today.addDays(3);
    if (m_form.teacherId == 0) {
        m_form.teacherId = Session().User().uTeacherId;
        m_form.teacherName = Session().User().strName;
    }

    m_cmbStudent = new CCombGrid(this);
    m_cmbStudent->InitGrid();
    m_btnAdd = new QPushButton(QStringLiteral("+"), this);
    m_editCardId = new QLineEdit(m_form.memberCardId, this);
    m_editCardId->setReadOnly(true);
    m_cmbSubject = new QComboBox(this);
    m_cmbChannel = new QComboBox(this);
    m_cmbChannel->addItems(ConsultationChannels());
    m_cmbChannel->setCurrentText(m_form.channel.isEmpty() ? QStringLiteral("到校") : m_form.channel);
    m_cmbTeacher = new QComboBox(this);
    m_cmbLevel = new QComboBox(this);
    for (int level = 1; level <= 6; ++level)
        m_cmbLevel->addItem(IntentionStars(level));
    // The index is zero based, so 0 shows level 1 and 5 shows level 6. One outside the list is
    // pulled to the nearest end: 9 becomes 5 and -1 becomes 0.
    m_cmbLevel->setCurrentIndex(qBound(0, m_form.levelIndex, 5));
    m_date = DatePicker(m_form.date, this);
    m_next = DatePicker(m_form.nextContact, this);
    m_editContent = new QPlainTextEdit(m_form.content, this);
    m_editMemo = new QLineEdit(m_form.memo, this);

    auto* grid = new QGridLayout;
    int row = 0;
    auto add = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(w, row++, 1);
    };
    add("学员姓名:", m_cmbStudent);
    // The add call above has already moved row on to 1, so row - 1 puts the button beside the
    // student picker in row 0.
    grid->addWidget(m_btnAdd, row - 1, 2);
    add("学员编号:", m_editCardId);
    add("咨询科目:", m_cmbSubject);
    add("咨询方式:", m_cmbChannel);
    add("接待老师:", m_cmbTeacher);
    add("意向程度:", m_cmbLevel);
    add("咨询日期:", m_date);
    add("下次沟通:", m_next);
    add("咨询内容:", m_editContent);
    add("备注:", m_editMemo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(OkCancelRow(this));

    m_cmbStudent->m_pGrid->SetColumns(
        {QStringLiteral("校区"), QStringLiteral("学员"), QStringLiteral("性别"), QStringLiteral("学员电话")});
    m_cmbStudent->m_nTextCol = 1;
    m_cmbStudent->m_nDropWidth = 300;
    m_cmbStudent->SetText(m_form.memberName);
    // Decided once from the preset; a student picked or created later does not lock the picker.
    const bool fixedStudent = m_form.memberId != 0;
    m_cmbStudent->setEnabled(!fixedStudent);
    m_btnAdd->setEnabled(!fixedStudent);

    connect(m_cmbStudent, &CCombGrid::selEndOk, this, &CDlgZiXunEdit::OnStudentChosen);
    // A name typed over the chosen student is a student yet to be found or made.
    connect(m_cmbStudent, &CCombGrid::editChange, this, [this](const QString&) {
        // With id 0, accept() goes through CreateStudent with the typed text instead of keeping
        // the student chosen before.
        m_form.memberId = 0;
        m_editCardId->clear();
    });
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgZiXunEdit::OnNewStudent);
    StartLoad();
}

void CDlgZiXunEdit::StartLoad()
{
    if (!Session().HasCache() || !Session().Cache().GetCurBranch())
        return;
    auto load = std::make_shared<EditorMaps>(EmptyEditorMaps(true, false, false));
    const WindowHandle owner = m_reg.Handle();
    // The lambda holds the window handle and the shared maps but not the dialog, so the read does
    // not depend on the dialog still being open.
    StartWorker([owner, load] {
        // A kind that fails stays empty, and the load says so once.
        ReadFailures failed;
        // The callback returns 0 even after a failed read, and the maps that could be read still
        // reach the dialog.
        const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
            FailureIsHarmless(failed.Note(LoadEditorMembers(store, *load), QStringLiteral("学员"), store));
            FailureIsHarmless(failed.Note(LoadEditorSubjects(store, *load), QStringLiteral("科目"), store));
            FailureIsHarmless(failed.Note(LoadEditorTeachers(store, *load), QStringLiteral("教师"), store));
            return 0;
        });
        // Without a connection no maps are posted, so Loaded() stays false and the lists stay
        // unfilled.
        if (!read.connected) {
            PostMessageBox(owner, QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("错误"), MB_OK);
            return;
        }
        if (failed.Any())
            PostMessageBox(owner, failed.Text(), QStringLiteral("错误"), MB_OK);
        PostUm(owner, UM_RELOAD, 0, 0, load);
    });
}

bool CDlgZiXunEdit::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<EditorMaps>>();
    if (um.Msg() != UM_RELOAD || !load)
        return true;
    // FillLists reads from the session cache, so the maps must be adopted first.
    AdoptEditorMaps(**load);
    FillLists();
    m_bLoaded = true;
    return true;
}

void CDlgZiXunEdit::FillLists()
{
    FillStudentPickerRows(m_cmbStudent, true);
    if (m_form.memberId != 0 && ChoosePickerRow(m_cmbStudent, m_form.memberId))
        if (const MemberRec* m = Session().Cache().FindCachedMember(m_form.memberId))
            m_editCardId->setText(m->mem_strCardId);
    // Set even when no row matched, so the preset name shows for a student who is not among the
    // picker rows.
    m_cmbStudent->SetText(m_form.memberName);
    if (!Session().HasCache())
        return;
    FillSortedList(m_cmbSubject, Session().Cache().subjects, [](const SubjectRec& s) { return s.strName; },
                   [](const SubjectRec& s) { return s.uSubId; }, m_form.subjectId);
    FillSortedList(m_cmbTeacher, Session().Cache().teachers, [](const TeacherRec& t) { return t.strName; },
                   [](const TeacherRec& t) { return t.uTeacherId; }, m_form.teacherId);
}

// Form and controls change together here, for a picked student as for a newly made one, so that
// id, name and card number belong to the same person.
void CDlgZiXunEdit::TakeStudent(const MemberRec& m)
{
    m_form.memberId = m.mem_uId;
    m_form.memberName = m.mem_strName;
    m_form.memberCardId = m.mem_strCardId;
    m_editCardId->setText(m.mem_strCardId);
    m_cmbStudent->SetText(m.mem_strName);
}

void CDlgZiXunEdit::OnStudentChosen()
{
    // The chosen row's item data serves as the member id; a student not found in the cache leaves
    // the form as it was.
    if (const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(static_cast<int>(m_cmbStudent->m_nSelItemData)) : nullptr)
        TakeStudent(*m);
}

void CDlgZiXunEdit::OnNewStudent()
{
    CreateStudent(m_cmbStudent->GetText().trimmed());
}

bool CDlgZiXunEdit::CreateStudent(const QString& name)
{
    MemberRec* m = CreateStudentWithEditor(name, m_nBranchId, m_nCompId, this);
    if (!m)
        return false;
    // The new student may already have a picker row; one is added only when choosing by id fails,
    // which avoids a duplicate.
    if (!ChoosePickerRow(m_cmbStudent, m->mem_uId)) {
        AddStudentPickerRow(m_cmbStudent, *m, true);
        ChoosePickerRow(m_cmbStudent, m->mem_uId);
    }
    TakeStudent(*m);
    return true;
}

void CDlgZiXunEdit::accept()
{
    // CreateStudent sets the id, so a second OK after a refused check below does not make the
    // student again, as long as the name is not typed over.
    if (m_form.memberId == 0 && !CreateStudent(m_cmbStudent->GetText().trimmed()))
        return;
    // A list that could not be filled keeps the preset choice.
    if (m_cmbSubject->currentIndex() >= 0) {
        m_form.subjectId = m_cmbSubject->currentData().toInt();
        m_form.subjectName = m_cmbSubject->currentText();
    }
    if (m_cmbTeacher->currentIndex() >= 0) {
        m_form.teacherId = m_cmbTeacher->currentData().toInt();
        m_form.teacherName = m_cmbTeacher->currentText();
    }
    m_form.channel = m_cmbChannel->currentText().trimmed();
    m_form.levelIndex = m_cmbLevel->currentIndex();
    m_form.date = m_date->date();
    m_form.nextContact = m_next->date();
    m_form.content = m_editContent->toPlainText().trimmed();
    m_form.memo = m_editMemo->text();
    // Today is read again at OK, as the dialog may have stayed open past midnight. On a problem
    // the form already holds the entered values, but the dialog stays open and the next OK copies
    // them anew.
    const QString problems = ConsultFormProblems(m_form, ClockNow().date(), m_storedDate);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, QStringLiteral("警告"), MB_OK);
        return;
    }
    QDialog::accept();
}

bool RunConsultEditor(ConsultForm& form, int seekId, QWidget* parent)
{
    CDlgZiXunEdit dlg(form, seekId, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so a cancelled editor leaves the caller's form untouched.
    form = dlg.Form();
    return true;
}
