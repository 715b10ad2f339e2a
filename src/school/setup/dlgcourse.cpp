/*
 * Shows the company's courses in a grid page and edits one course in a modal form. The page gives
 * its list base a description whose callbacks lead to Add, Modify and Remove; the first two run
 * the editor through m_runEditor, then pass the result to CSchoolService. The editor works on a
 * copy and hands it back after its checks pass, so a cancelled form leaves the caller's record
 * alone. The rows come from the course map in the session's cache, which is read from the server
 * while it is empty.
 */
#include "school/setup/dlgcourse.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/setup/courselogic.h"
#include "school/schoolservice.h"
#include "school/setup/setupcommon.h"
#include "school/setup/setupui.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace dlgcourse {
constexpr int kRightAdd = 54;
constexpr int kRightModify = 55;
constexpr int kRightDelete = 56;
} // namespace dlgcourse

namespace {

// The runner m_runEditor starts with. The dialog holds a copy, so course is written after OK and
// keeps its values on Cancel.
bool RunCourseEditor(CourseRec& course, QWidget* parent)
{
    CDlgCourseEdit dlg(course, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    course = dlg.Values();
    return true;
}

// The editor's values into the course, with the initials of the name and the operator.
void TakeEdited(CourseRec& c, const CourseRec& edited)
{
    // Just the fields of the form are taken over. The course id, the company id and the edit date
    // stay as c has them, so the caller must set these itself where they matter.
    c.uSubId = edited.uSubId;
    c.strSubName = edited.strSubName;
    c.strKeChengName = edited.strKeChengName;
    // The initials are derived again from the name on every edit, so the two cannot drift apart.
    c.strJianPin = PinyinInitials(edited.strKeChengName);
    c.uKeShi = edited.uKeShi;
    c.uXueFei = edited.uXueFei;
    c.uJiaoCaiFei = edited.uJiaoCaiFei;
    c.fHoursPerClass = edited.fHoursPerClass;
    c.strEditOper = Session().User().strName;
}
} // namespace

// An empty course name is what marks a new course here: it selects the "添加课程" title, whatever id
// the record carries.
CDlgCourseEdit::CDlgCourseEdit(const CourseRec& course, QWidget* parent)
    : QDialog(parent), m_course(course), m_subject(new QComboBox(this)),
      m_name(new QLineEdit(course.strKeChengName, this)),
      m_lessons(new QLineEdit(QString::number(course.uKeShi), this)),
      m_fee(new QLineEdit(QString::number(course.uXueFei), this)),
      m_material(new QLineEdit(QString::number(course.uJiaoCaiFei), this)),
      m_hours(new QLineEdit(QString::number(static_cast<double>(course.fHoursPerClass)), this))
{
    ApplyWindowBackground(this);
    setWindowTitle(course.strKeChengName.isEmpty() ? QStringLiteral("添加课程") : QStringLiteral("修改课程"));
    // The validator keeps letters and signs out, but a field can still be cleared, and OK does not
    // ask the validators. The final check is in accept().
    m_lessons->setValidator(new QIntValidator(0, 100000000, m_lessons));
    // The fees go into payments as money: the range where every yuan is held.
    for (QLineEdit* fee : {m_fee, m_material})
        fee->setValidator(new QIntValidator(0, kMaxWholeMoney, fee));
    // Hours run from 0 to 1000 with at most two decimals, so "1.5" can be typed. Standard notation
    // is set because the validator would otherwise also take exponents such as "1e2".
    auto* hours = new QDoubleValidator(0, 1000, 2, m_hours);
    hours->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal sign to a point. QString::number fills the field that way and
    // toFloat reads it that way; in a locale with a decimal comma the validator would refuse the
    // dialog's own "1.5".
    hours->setLocale(QLocale::c());
    m_hours->setValidator(hours);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("科目:"), m_subject);
    form->addRow(QStringLiteral("课程名:"), m_name);
    // Joins the field and its unit label in one widget, because a form row takes a single field.
    // The layout makes row the parent of edit in place of the dialog.
    auto unit = [this](QLineEdit* edit, const QString& text) {
        auto* row = new QWidget(this);
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(edit);
        box->addWidget(new QLabel(text, row));
        return row;
    };
    form->addRow(QStringLiteral("课次数:"), unit(m_lessons, QStringLiteral("次")));
    form->addRow(QStringLiteral("学费:"), m_fee);
    form->addRow(QStringLiteral("教材费:"), m_material);
    form->addRow(QStringLiteral("每次课:"), unit(m_hours, QStringLiteral("小时")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgCourseEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgCourseEdit::reject);
    FillSubjects();
}

// Fills the list from the cached subjects, sorted by name, and selects the course's own. Without a
// cache the list stays empty, and accept() then reads the subject as id 0.
void CDlgCourseEdit::FillSubjects()
{
    if (!Session().HasCache())
        return;
    // The editor may open before anything has loaded the subjects, so an empty map is read now.
    // When the server cannot be reached the form still opens, with whatever the map holds.
    if (Session().Cache().subjects.empty()) {
        if (!CSchoolService(this).LoadSubjects(Session().CompanyId()).connected)
            ShowMessageBox(NoServerText(), kTipCaption, MB_OK);
    }
    // These pointers refer to records the cache owns and are not kept beyond this method. The list
    // box gets the name and the id.
    std::vector<const SubjectRec*> sorted;
    for (const auto& [id, s] : Session().Cache().subjects)
        sorted.push_back(s.get());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SubjectRec* a, const SubjectRec* b) { return a->strName < b->strName; });
    for (const SubjectRec* s : sorted)
        m_subject->addItem(s->strName, s->uSubId);
    // Adding the first item to an empty list box selects it. An id that is not in the list gives
    // -1 here, which clears that selection, so the user has to choose a subject instead of getting
    // the first by accident.
    m_subject->setCurrentIndex(m_subject->findData(m_course.uSubId));
}

// Collects the form into a copy and checks it before m_course changes. On a problem the dialog
// stays open with the typed text, and Values() still gives the earlier record.
void CDlgCourseEdit::accept()
{
    // Starting from m_course keeps the fields the form does not show, such as the course id.
    CourseRec c = m_course;
    c.uSubId = m_subject->currentIndex() >= 0 ? m_subject->currentData().toInt() : 0;
    c.strSubName = m_subject->currentIndex() >= 0 ? m_subject->currentText() : QString();
    c.strKeChengName = m_name->text();
    // An empty or unreadable number becomes 0. A cleared lesson count thus reaches CourseProblems
    // as 0.
    c.uKeShi = m_lessons->text().toInt();
    c.uXueFei = m_fee->text().toInt();
    c.uJiaoCaiFei = m_material->text().toInt();
    c.fHoursPerClass = m_hours->text().toFloat();
    const QString problems = CourseProblems(c.uSubId, c.strKeChengName, c.uKeShi, c.fHoursPerClass);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, kTipCaption, MB_OK);
        return;
    }
    m_course = c;
    QDialog::accept();
}

// Describe(this) runs before the members of this class are initialised, so it may store self in
// callbacks but must not read members through it.
CDlgTessel::CDlgTessel(QWidget* parent)
    : CSetupListPage(Describe(this), {}, parent), m_runEditor(RunCourseEditor)
{
    // Set before Fill(), because LoadIfEmpty sends this id to the server.
    m_companyId = Session().CompanyId();
    auto buttons = EditButtons();
    buttons.push_back({QStringLiteral("刷新"), [this] { OnRefresh(); }});
    AddButtons(buttons);
    // The search box has no behaviour of its own: the grid's filter bar filters.
    auto* searchLabel = new QLabel(QStringLiteral("查询内容:"), this);
    searchLabel->setGeometry(NextButtonX(), 12, 70, 20);
    (new QLineEdit(this))->setGeometry(NextButtonX() + 72, 8, 160, 26);
    FollowNotice(this, &CSession::coursesChanged);
    Fill();
}

SetupListDescription<CourseRec> CDlgTessel::Describe(CDlgTessel* self)
{
    SetupListDescription<CourseRec> d;
    d.columns = {FieldColumn(QStringLiteral("科目"), 80, &CourseRec::strSubName),
                 FieldColumn(QStringLiteral("课程"), 200, &CourseRec::strKeChengName),
                 FieldColumn(QStringLiteral("简拼"), 100, &CourseRec::strJianPin),
                 FieldColumn(QStringLiteral("课时"), 100, &CourseRec::uKeShi),
                 FieldColumn(QStringLiteral("学费"), 100, &CourseRec::uXueFei),
                 FieldColumn(QStringLiteral("教材费"), 40, &CourseRec::uJiaoCaiFei),
                 FieldColumn(QStringLiteral("录入操作员"), 80, &CourseRec::strEditOper),
                 FieldColumn(QStringLiteral("录入日期"), 80, &CourseRec::editDate)};
    // The map is looked up at each call instead of being held, so the page follows a cache that
    // appears later. A session without a cache gives null.
    d.FromMap([] { return Session().HasCache() ? &Session().Cache().courses : nullptr; },
              [](const CourseRec& c) { return c.uCourseId; });
    d.loadIfEmpty = [self] { self->LoadIfEmpty(); };
    d.addRight = dlgcourse::kRightAdd;
    d.modifyRight = dlgcourse::kRightModify;
    d.deleteRight = dlgcourse::kRightDelete;
    d.hasRight = [](int right) { return HasRight(right, true); };
    d.modifyPick = {QStringLiteral("请选中你要修改的课程"), kTipCaption, {}, {}};
    d.deletePick = {QStringLiteral("请选中你要删除的课程"), kTipCaption, {}, {}};
    d.add = [self](QWidget*) { return self->Add(); };
    d.modify = [self](CourseRec& course, QWidget*) { return self->Modify(course); };
    d.remove = [self](CourseRec& course, QWidget*) { return self->Remove(course); };
    return d;
}

// Reads the courses from the server when the cache exists but has none. An empty map counts as not
// loaded, so a company without courses is asked for again at each call.
void CDlgTessel::LoadIfEmpty()
{
    if (!Session().HasCache() || !Session().Cache().courses.empty())
        return;
    const SchoolRead read = CSchoolService(this).LoadCourses(m_companyId);
    if (!read.Ok())
        ShowMessageBox(read.error, kTipCaption, MB_OK);
}

// Returns the new course, or null when the editor was cancelled or the service filed nothing.
CourseRec* CDlgTessel::Add()
{
    CourseRec edited;
    if (!m_runEditor(edited, this))
        return nullptr;
    auto course = std::make_unique<CourseRec>();
    course->uCompId = m_companyId;
    TakeEdited(*course, edited);
    // The local record ends with this method. What the page receives is the pointer that AddCourse
    // puts here, and it stays null when none is set.
    CourseRec* filed = nullptr;
    CSchoolService(this).AddCourse(*course, &filed);
    return filed;
}

bool CDlgTessel::Modify(CourseRec& course)
{
    CourseRec edited = course;
    if (!m_runEditor(edited, this))
        return false;
    // The cached course takes the change only once the server has it and its classes.
    CourseRec changed = course;
    // changed starts from the cached course, not from edited, so a runner that alters other fields
    // of its record cannot carry them to the server.
    TakeEdited(changed, edited);
    return CSchoolService(this).ModifyCourse(course, changed);
}

bool CDlgTessel::Remove(CourseRec& course)
{
    return CSchoolService(this).DeleteCourse(course);
}

// The map is emptied first because LoadIfEmpty returns at once while it still holds courses.
void CDlgTessel::OnRefresh()
{
    Session().ReplaceCourses({});
    Fill();
}

std::unique_ptr<QWidget> CreateCoursesPage(QWidget* parent)
{
    return std::make_unique<CDlgTessel>(parent);
}
