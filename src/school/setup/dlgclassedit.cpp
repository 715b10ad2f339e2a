/*
 * Implements two modal dialogs: one edits a class, the other picks the cycle, day and time of a
 * single time band. Lists are filled from the session cache where it has them; otherwise a staged
 * load runs, and its messages reach event(), which files the records into the cache and fills the
 * box from there. The class dialog opens the band dialog through m_runBand and keeps the records
 * in m_bands, with the grid rows bound to them. Nothing is saved here: after OK the caller takes
 * form, course and bands with TakeResult.
 */
#include "school/setup/dlgclassedit.h"

#include "data/appcache.h"
#include "data/store/schoolstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "school/setup/timebandlogic.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The values above 0 tag load steps and come back as WParam of UM_LOAD_DONE, by which event()
// picks the list to fill. kNoServer tags no step; the switch in event() has no case for it and
// would ignore it.
enum Stage { kNoServer = 0, kCourses = 1, kTeachers = 2, kRooms = 3, kBands = 4, kTimeBands = 9 };

// The references carry the starting values in and are written after OK alone, so Cancel leaves the
// caller's variables as they were.
bool RunBandEditor(int& mode, int& day, QString& time, QWidget* parent)
{
    CDlgClsTimeBandEdit dlg(mode, day, time, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    mode = dlg.Mode();
    day = dlg.Day();
    time = dlg.Time();
    return true;
}

// Fills the list with (name, id) pairs sorted by name and selects the id.
void FillSorted(QComboBox* list, std::vector<std::pair<QString, int>> items, int selectedId)
{
    // The comparison looks at the name alone; the stable sort keeps entries of equal name in the
    // order they came in.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list->clear();
    for (const auto& [name, id] : items)
        list->addItem(name, id);
    // findData gives -1 for an id the list doesn't have, and index -1 leaves the box without a
    // selection, which ReadForm turns into id 0.
    list->setCurrentIndex(list->findData(selectedId));
}

QDateTimeEdit* DatePicker(const QDateTime& value, QWidget* parent)
{
    auto* edit = new QDateTimeEdit(value, parent);
    edit->setDisplayFormat(kDayFormat);
    edit->setCalendarPopup(true);
    return edit;
}
} // namespace

// ---- one band ----

CDlgClsTimeBandEdit::CDlgClsTimeBandEdit(int mode, int day, const QString& time, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_day(day), m_time(time), m_modeList(new QComboBox(this)),
      m_dayList(new QComboBox(this)), m_timeList(new QComboBox(this))
{
    ApplyWindowBackground(this);
    setWindowTitle(time.isEmpty() ? QStringLiteral("添加班级上课时段") : QStringLiteral("编辑班级上课时段"));
    m_modeList->addItems({QStringLiteral("日循环"), QStringLiteral("周循环"), QStringLiteral("月循环")});
    // A cycle outside 0 to 2 opens as weekly: mode 5 gives index 1, mode 2 stays 2. The index is
    // set before currentIndexChanged is connected, so this doesn't clear the day passed in.
    m_modeList->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : 1);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("循环:"), m_modeList);
    form->addRow(QStringLiteral("日期:"), m_dayList);
    form->addRow(QStringLiteral("时间:"), m_timeList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgClsTimeBandEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgClsTimeBandEdit::reject);
    // A day index means something else under another cycle, so a change of cycle drops the day
    // chosen before.
    connect(m_modeList, &QComboBox::currentIndexChanged, this, [this](int) { FillDays(-1); });
    FillDays(day);
    if (Session().HasCache() && !Session().Cache().timeBands.empty()) {
        FillTimes();
        return;
    }
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    StartStagedLoad(m_reg.Handle(),
                    {MapLoadStep<TimeBandRec>(kTimeBands,
                                              [companyId](CDBRemote& store, RecordMap<TimeBandRec>& map) {
                                                  return CSchoolStore(store).ListTimeBands(map, companyId);
                                              })},
                    -1);
}

// Rebuilds the day list for the chosen cycle. A day past the end falls back to the first entry:
// with seven names, day 9 becomes 0 and day 6 stays. -1 passes through and means no day. The daily
// cycle has no day to choose, so its list is disabled.
void CDlgClsTimeBandEdit::FillDays(int day)
{
    const int mode = m_modeList->currentIndex();
    const QStringList names = ClassBandDayNames(mode);
    m_dayList->clear();
    m_dayList->addItems(names);
    m_dayList->setEnabled(mode != 0);
    if (day >= static_cast<int>(names.size()))
        day = 0;
    // Adding items to an empty combo box selects the first one by itself, so the index is set
    // afterwards, even to -1.
    m_dayList->setCurrentIndex(names.isEmpty() ? -1 : day);
}

// The times are offered as texts without ids, and the current one is found again by comparing
// m_time with them. If no cached band gives that text, indexOf returns -1 and nothing is selected.
void CDlgClsTimeBandEdit::FillTimes()
{
    QStringList texts;
    if (Session().HasCache())
        for (const auto& [id, band] : Session().Cache().timeBands)
            texts << TimeBandText(*band);
    texts.sort();
    m_timeList->clear();
    m_timeList->addItems(texts);
    m_timeList->setCurrentIndex(static_cast<int>(texts.indexOf(m_time)));
}

bool CDlgClsTimeBandEdit::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE && um.WParam() == kTimeBands && Session().HasCache()) {
        // Filing comes first because FillTimes reads the cache, not the message.
        AdoptIfEmpty(Session().Cache().timeBands, um, [](auto bands) { Session().ReplaceTimeBands(std::move(bands)); });
        FillTimes();
    }
    return true;
}

void CDlgClsTimeBandEdit::accept()
{
    const int mode = m_modeList->currentIndex();
    const int day = m_dayList->currentIndex();
    const QString time = m_timeList->currentText();
    const QString problem = ClassBandEditorProblem(mode, day, time);
    if (!problem.isEmpty()) {
        ShowMessageBox(problem, kTipCaption, MB_OK);
        return;
    }
    // The members change only after the check, so after Cancel the getters still give the starting
    // values. The daily cycle stores -1 whatever the disabled list shows.
    m_mode = mode;
    m_day = mode == 0 ? -1 : day;
    m_time = time;
    QDialog::accept();
}

// ---- the class ----

CDlgClassEdit::CDlgClassEdit(const ClassRec* cls, QWidget* parent)
    : QDialog(parent), m_runBand(RunBandEditor), m_course(new QComboBox(this)), m_name(new QLineEdit(this)),
      m_teacher(new QComboBox(this)), m_room(new QComboBox(this)), m_planNum(new QLineEdit(this)),
      m_lessons(new QLineEdit(this)), m_fee(new QLineEdit(this)), m_memo(new QLineEdit(this)),
      m_bandGrid(new CFilterBarGridCtrl(2, this)),
      m_bandRows(*m_bandGrid,
                 {{QStringLiteral("日期"), 80, [](const ClassTimeBandRec& b) { return QVariant(ClassBandDayText(b)); }},
                  {QStringLiteral("时间"), 200, [](const ClassTimeBandRec& b) { return QVariant(ClassBandTimeText(b)); }}})
{
    ApplyWindowBackground(this);
    if (cls) {
        // m_classId stays 0 for a new class; further down it decides whether there are stored
        // bands to load.
        m_classId = cls->uClassId;
        m_form = ClassFormOf(*cls);
    } else {
        m_form.start = m_form.end = ClockNow();
    }
    setWindowTitle(m_form.name.isEmpty() ? QStringLiteral("新增班级") : QStringLiteral("修改班级"));
    m_name->setText(m_form.name);
    m_planNum->setText(QString::number(m_form.planNum));
    m_lessons->setText(QString::number(m_form.lessons));
    m_fee->setText(QString::number(m_form.fee));
    m_memo->setText(m_form.memo);
    for (QLineEdit* whole : {m_planNum, m_lessons})
        whole->setValidator(new QIntValidator(0, 100000000, whole));
    // The fee goes into payments as money: the range where every yuan is held.
    m_fee->setValidator(new QIntValidator(0, kMaxWholeMoney, m_fee));
    // The pickers are made here and not in the initializer list because they need the dates of
    // m_form, which is filled above.
    m_start = DatePicker(m_form.start, this);
    m_end = DatePicker(m_form.end, this);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("课程:"), m_course);
    form->addRow(QStringLiteral("班级名称:"), m_name);
    form->addRow(QStringLiteral("默认老师:"), m_teacher);
    form->addRow(QStringLiteral("默认教室:"), m_room);
    form->addRow(QStringLiteral("计划人数:"), m_planNum);
    form->addRow(QStringLiteral("计划课次:"), m_lessons);
    form->addRow(QStringLiteral("学费:"), m_fee);
    form->addRow(QStringLiteral("开始时间:"), m_start);
    form->addRow(QStringLiteral("结束时间:"), m_end);
    form->addRow(QStringLiteral("备注:"), m_memo);
    layout->addLayout(form);
    auto* bandRow = new QHBoxLayout;
    bandRow->addWidget(new QLabel(QStringLiteral("上课时段:"), this));
    bandRow->addStretch();
    const std::pair<const char*, void (CDlgClassEdit::*)()> bandButtons[] = {
        {"+", &CDlgClassEdit::OnAddBand}, {"E", &CDlgClassEdit::OnEditBand}, {"-", &CDlgClassEdit::OnRemoveBand}};
    for (const auto& [text, slot] : bandButtons) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setFixedWidth(30);
        connect(b, &QPushButton::clicked, this, slot);
        bandRow->addWidget(b);
    }
    layout->addLayout(bandRow);
    m_bandGrid->setMinimumHeight(140);
    layout->addWidget(m_bandGrid);
    // A double click edits the selected band; with no row selected it adds one.
    connect(m_bandGrid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (m_bandGrid->GetCurSelRow() >= 0)
            OnEditBand();
        else
            OnAddBand();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgClassEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgClassEdit::reject);
    // activated is sent for the user's choice, not when FillSorted sets the index. With
    // currentIndexChanged, opening a stored class would overwrite its lessons and fee with those
    // of the course.
    connect(m_course, &QComboBox::activated, this, &CDlgClassEdit::OnCourseChosen);
    // The choice goes into m_form at once so that a later FillTeachers or FillRooms selects it
    // again.
    connect(m_teacher, &QComboBox::activated, this,
            [this](int i) { m_form.teacherId = m_teacher->itemData(i).toInt(); });
    connect(m_room, &QComboBox::activated, this, [this](int i) { m_form.roomId = m_room->itemData(i).toInt(); });

    // What the cache already holds is shown at once; the rest comes from a loader of its own,
    // filed into the cache here on the window thread.
    std::vector<LoadStep> steps;
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    if (Session().HasCache() && Session().Cache().courses.empty())
        steps.push_back(MapLoadStep<CourseRec>(kCourses, [companyId](CDBRemote& s, RecordMap<CourseRec>& m) {
            return CSchoolStore(s).ListCourses(m, companyId);
        }));
    else
        FillCourses();
    if (Session().HasCache() && Session().Cache().teachers.empty())
        steps.push_back(MapLoadStep<TeacherRec>(kTeachers, [companyId](CDBRemote& s, RecordMap<TeacherRec>& m) {
            return CStaffStore(s).LoadTeachers(m, companyId);
        }));
    else
        FillTeachers();
    if (branch && branch->classrooms.empty())
        steps.push_back(MapLoadStep<ClassroomRec>(kRooms, [branchId](CDBRemote& s, RecordMap<ClassroomRec>& m) {
            return CSchoolStore(s).ListClassrooms(m, branchId);
        }));
    else
        FillRooms();
    // A new class has no stored bands to fetch. An empty std::any stands for a failed read, after
    // which no band is added. The list travels in a shared_ptr because std::any needs a copyable
    // value and event() can then move the records out of it.
    if (m_classId != 0) {
        const int classId = m_classId;
        steps.push_back({kBands, [branchId, classId](CDBRemote& s) -> std::any {
                             auto bands = std::make_shared<ClassBandList>();
                             if (CSchoolStore(s).ListClassTimeBands(*bands, branchId, classId) != 0)
                                 return {};
                             return bands;
                         }});
    }
    if (!steps.empty())
        StartStagedLoad(m_reg.Handle(), std::move(steps), kNoServer);
}

bool CDlgClassEdit::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    // Other messages, and loads that arrive without a cache, are dropped as handled.
    if (um.Msg() != UM_LOAD_DONE || !Session().HasCache())
        return true;
    switch (um.WParam()) {
    case kCourses:
        AdoptIfEmpty(Session().Cache().courses, um, [](auto courses) { Session().ReplaceCourses(std::move(courses)); });
        FillCourses();
        break;
    case kTeachers:
        AdoptIfEmpty(Session().Cache().teachers, um, [](auto teachers) { Session().ReplaceTeachers(std::move(teachers)); });
        FillTeachers();
        break;
    case kRooms:
        if (const BranchCache* branch = Session().Cache().GetCurBranch())
            AdoptIfEmpty(branch->classrooms, um, [&](auto rooms) { Session().ReplaceClassrooms(branch->branchId, std::move(rooms)); });
        FillRooms();
        break;
    case kBands:
        if (const auto* bands = um.PayloadAs<std::shared_ptr<ClassBandList>>(); bands && *bands) {
            // The read state is taken before the loop below, which moves the records out of the
            // list and leaves empty pointers behind.
            for (const auto& [id, band] : ClassBandReadsOf(**bands))
                m_readBands[id] = band;
            for (auto& band : **bands) {
                // The row is added while band still owns the record. The move passes on ownership,
                // not the object, so the row stays bound to the same record. Bands the user added
                // before the load came back stay in front.
                m_bandRows.Add(*band);
                m_bands.push_back(std::move(band));
            }
        }
        break;
    default:
        break;
    }
    return true;
}

// Also copies the selected course, so that TakeResult has it even if the user never touches the
// list. Lessons, fee and hours are left alone here; only OnCourseChosen takes them from the
// course.
void CDlgClassEdit::FillCourses()
{
    std::vector<std::pair<QString, int>> items;
    for (const auto& [id, c] : Session().Cache().courses)
        items.emplace_back(c->strKeChengName, id);
    FillSorted(m_course, std::move(items), m_form.courseId);
    const auto it = Session().Cache().courses.find(m_form.courseId);
    if (m_form.courseId != 0 && it != Session().Cache().courses.end() && it->second)
        m_selectedCourse = *it->second;
}

void CDlgClassEdit::FillTeachers()
{
    std::vector<std::pair<QString, int>> items;
    for (const auto& [id, t] : Session().Cache().teachers)
        items.emplace_back(t->strName, id);
    FillSorted(m_teacher, std::move(items), m_form.teacherId);
}

void CDlgClassEdit::FillRooms()
{
    std::vector<std::pair<QString, int>> items;
    if (const BranchCache* branch = Session().Cache().GetCurBranch())
        for (const auto& [id, r] : branch->classrooms)
            items.emplace_back(r->strName, id);
    FillSorted(m_room, std::move(items), m_form.roomId);
}

void CDlgClassEdit::OnCourseChosen(int index)
{
    m_form.courseId = m_course->itemData(index).toInt();
    // If the cache doesn't have the course, only courseId changes. Otherwise its lessons and fee
    // replace what stands in the fields, typed values included.
    const auto it = Session().Cache().courses.find(m_form.courseId);
    if (it == Session().Cache().courses.end() || !it->second)
        return;
    const CourseRec& c = *it->second;
    m_selectedCourse = c;
    m_lessons->setText(QString::number(c.uKeShi));
    m_fee->setText(QString::number(c.uXueFei));
    // The hours have no field in the dialog, so they go into m_form directly, and ReadForm carries
    // them along by starting from m_form.
    m_form.hoursPerClass = c.fHoursPerClass;
}

// Returns null after telling the user why: noneText when no row is selected, unboundText when the
// row has no record.
ClassTimeBandRec* CDlgClassEdit::SelectedBand(const QString& noneText, const QString& unboundText,
                                              const QString& caption)
{
    const int row = m_bandGrid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(noneText, kTipCaption, MB_OK);
        return nullptr;
    }
    ClassTimeBandRec* band = m_bandRows.At(row);
    if (!band)
        ShowMessageBox(unboundText, caption, MB_OK);
    return band;
}

void CDlgClassEdit::OnAddBand()
{
    // Weekly with no day; the empty time gives the band dialog its title for adding.
    int mode = 1, day = -1;
    QString time;
    if (!m_runBand(mode, day, time, this))
        return;
    auto band = std::make_unique<ClassTimeBandRec>();
    SetClassBandFromEditor(*band, mode, day, time);
    band->uChangeMark = ClassTimeBandRec::kNew;
    // The row is added before the push_back, after which band is null.
    m_bandRows.Add(*band);
    m_bands.push_back(std::move(band));
}

void CDlgClassEdit::OnEditBand()
{
    ClassTimeBandRec* band = SelectedBand(QStringLiteral("先选中要修改的项"), QStringLiteral("数据关联出错"),
                                          QStringLiteral("修改上课时间段"));
    if (!band)
        return;
    const int row = m_bandGrid->GetCurSelRow();
    // The editor works on copies, so Cancel leaves the record and its mark alone.
    int mode = band->uMode, day = band->uDay;
    QString time = ClassBandTimeText(*band);
    if (!m_runBand(mode, day, time, this))
        return;
    SetClassBandFromEditor(*band, mode, day, time);
    MarkClassBandChanged(*band);
    m_bandRows.Show(row);
}

void CDlgClassEdit::OnRemoveBand()
{
    ClassTimeBandRec* band = SelectedBand(QStringLiteral("先选中要删除的项"), QStringLiteral("数据关联错误"),
                                          QStringLiteral("删除时间段"));
    if (!band)
        return;
    TakeClassBandOut(m_bands, band);
    // The grid shows the bands that stay, in list order; a deleted one waits for the save.
    m_bandRows.Clear();
    // Deleted bands stay in m_bands but get no row, so rows and list positions can differ: with
    // three bands and the second marked deleted, row 1 shows m_bands[2]. Go from row to record
    // through m_bandRows.At.
    for (const auto& b : m_bands)
        if (b->uChangeMark != ClassTimeBandRec::kDeleted)
            m_bandRows.Add(*b);
}

ClassForm CDlgClassEdit::ReadForm() const
{
    ClassForm f = m_form;
    // Without a selection the id is 0 and the name empty, even if m_form holds an id the list
    // didn't offer.
    f.courseId = m_course->currentIndex() >= 0 ? m_course->currentData().toInt() : 0;
    f.courseName = m_course->currentIndex() >= 0 ? m_course->currentText() : QString();
    f.name = m_name->text();
    f.teacherId = m_teacher->currentIndex() >= 0 ? m_teacher->currentData().toInt() : 0;
    f.teacher = m_teacher->currentIndex() >= 0 ? m_teacher->currentText() : QString();
    f.roomId = m_room->currentIndex() >= 0 ? m_room->currentData().toInt() : 0;
    f.room = m_room->currentIndex() >= 0 ? m_room->currentText() : QString();
    f.planNum = m_planNum->text().toInt();
    f.lessons = m_lessons->text().toInt();
    f.fee = m_fee->text().toInt();
    f.start = m_start->dateTime();
    f.end = m_end->dateTime();
    f.memo = m_memo->text();
    return f;
}

void CDlgClassEdit::accept()
{
    const ClassForm f = ReadForm();
    const QString problems = ClassFormProblems(f, ClockNow());
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, kTipCaption, MB_OK);
        return;
    }
    // Set before the dialog closes, because TakeResult reads m_form and not the fields. A failed
    // check above leaves m_form as it was.
    m_form = f;
    QDialog::accept();
}

// Call it once, after OK: the bands are moved out, deleted ones included, and a second call would
// give an empty list. The grid rows still refer to records that now belong to the result, so the
// grid is not to be used afterwards.
ClassEditResult CDlgClassEdit::TakeResult()
{
    ClassEditResult r{m_form, m_selectedCourse, std::move(m_bands), m_readBands};
    m_bands.clear();
    return r;
}
