/*
 * Runs the roll call: the user picks a class, moves students between three lists and confirms,
 * which sends the attendance to the web service to deduct lessons. Database and most web work runs
 * on workers that post UM_LOAD_DONE with a stage number, and event takes each result on the
 * window's thread. The lists live in m_lists; a change is made there first and ShowLists then
 * brings the widgets into line. Class loads carry a sequence number so late replies can be told
 * apart, and m_deductPending keeps the dialog open while a deduction runs.
 */
#include "school/rollcall/dlgdaka.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/rights.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/rollcall/rollcallload.h"
#include "school/rollcall/webapi.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The right needed to change the number of lessons; without it the box stays disabled at 1.
constexpr int kCountRight = 104;
constexpr int kMaxDropHeight = 300;

// QDialog makes its buttons auto-default, so without setAutoDefault(false) the Enter key in a text
// field could press one of these and move students.
QPushButton* SmallButton(const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setAutoDefault(false);
    b->setFixedWidth(40);
    return b;
}

// Both class pickers share these columns, and FillClassPickers adds its cells in the same order.
void InitClassPicker(CCombGrid* picker)
{
    picker->InitGrid();
    picker->m_pGrid->SetColumns({QStringLiteral("课程"), QStringLiteral("班级"), QStringLiteral("简拼"),
                                 QStringLiteral("教师")});
    picker->m_pGrid->setColumnWidth(0, 80);
    picker->m_pGrid->setColumnWidth(1, 180);
    picker->m_pGrid->setColumnWidth(2, 80);
    picker->m_pGrid->setColumnWidth(3, 80);
    picker->m_nDropWidth = 300;
    picker->m_nTextCol = 1;
}

// The popup grows with its rows, up to 300 pixels.
void FitDropHeight(CCombGrid* picker)
{
    const int rowHeight = picker->m_pGrid->verticalHeader()->defaultSectionSize();
    // With rows of 24 pixels, 10 rows give 290; 11 would give 314 and are held at 300.
    picker->m_nDropHeight = std::min(rowHeight * picker->m_pGrid->rowCount() + 50, kMaxDropHeight);
}

// Brings the list to the entries by their serials (shown: the serials of its rows): a move takes
// rows out of one list and adds them at the end of another, so only the rows between the
// unchanged head and tail are replaced and the rest keep their items.
void ShowList(QListWidget* list, std::vector<int>& shown, const std::vector<RollCallEntry>& entries, int selected,
              bool candidates)
{
    // Removing and inserting rows moves the current row, and the signal would write those passing
    // values into m_lists. The selection goes the other way here, from m_lists to the widget.
    const QSignalBlocker block(list);
    const size_t had = shown.size();
    const size_t wanted = entries.size();
    size_t head = 0;
    while (head < had && head < wanted && shown[head] == entries[head].serial)
        ++head;
    // The tail may only use rows the head has not taken, or a row would count twice. Shown 1 2 3 4
    // against wanted 1 3 4 gives head 1 and tail 2, so just the row of serial 2 is removed and
    // nothing is inserted.
    size_t tail = 0;
    while (tail < had - head && tail < wanted - head && shown[had - 1 - tail] == entries[wanted - 1 - tail].serial)
        ++tail;
    // A list that stays empty is left alone: clearing it again still resets and repaints it.
    if (head == 0 && tail == 0 && had > 0) {
        list->clear();
    } else {
        // Runs from the last replaced row down to head, so a removal does not shift the rows still
        // to go. takeItem hands the item to the caller, hence the delete.
        for (size_t row = had - tail; row-- > head;)
            delete list->takeItem(static_cast<int>(row));
    }
    // Follows the widget step by step: shown must list exactly the serials on screen, since the
    // next call compares against it.
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(head), shown.end() - static_cast<std::ptrdiff_t>(tail));
    // The new rows go in as one insertion, so the view lays them out once.
    QStringList texts;
    std::vector<int> serials;
    texts.reserve(static_cast<qsizetype>(wanted - tail - head));
    serials.reserve(wanted - tail - head);
    for (size_t i = head; i < wanted - tail; ++i) {
        texts << entries[i].Text(candidates);
        serials.push_back(entries[i].serial);
    }
    if (!texts.isEmpty())
        list->insertItems(static_cast<int>(head), texts);
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(head), serials.begin(), serials.end());
    // Set last, once the row numbers are final; -1 leaves no row current.
    list->setCurrentRow(selected);
}

// What a new class choice takes out of the cache and the lists: freed on a worker of its own,
// so the window does not spend the wait on it and the new rows find the memory free.
struct FormerRows {
    RecordMap<ClassMemberRec> members;
    RecordMap<TrialLessonRec> trials;
    std::vector<RollCallEntry> classList, attendance;
};

} // namespace

CDlgDaKa::CDlgDaKa(QWidget* parent) : QDialog(parent)
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("课后消课"));
    // Taken once, so the guard, the class loads and the deduction all stay with the branch the
    // dialog was opened in. It is 0 without a cache.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    auto* grid = new QGridLayout(this);

    m_class = new CCombGrid(this);
    InitClassPicker(m_class);
    m_teacher = new CCombGrid(this);
    m_teacher->InitGrid();
    m_teacher->m_pGrid->SetColumns({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("电话")});
    for (int c = 0; c < 3; ++c)
        m_teacher->m_pGrid->setColumnWidth(c, 80);
    m_teacher->m_nDropWidth = 200;
    m_teacher->m_nTextCol = 1;
    m_makeUpClass = new CCombGrid(this);
    InitClassPicker(m_makeUpClass);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("上课班级:"), this));
    top->addWidget(m_class, 2);
    top->addWidget(new QLabel(QStringLiteral("上课老师:"), this));
    top->addWidget(m_teacher, 1);
    top->addWidget(new QLabel(QStringLiteral("点名时间:"), this));
    // Holds the moment of opening and does not run on; OnConfirm sends the time as it stands in
    // the box.
    m_time = new QDateTimeEdit(ClockNow(), this);
    m_time->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    top->addWidget(m_time);
    grid->addLayout(top, 0, 0, 1, 5);

    m_classList = new QListWidget(this);
    m_attendance = new QListWidget(this);
    m_candidates = new QListWidget(this);
    // One line each: the lists need not measure every item of a large class.
    for (QListWidget* list : {m_classList, m_attendance, m_candidates})
        list->setUniformItemSizes(true);
    // Grid columns 0, 2 and 4 hold the three lists, columns 1 and 3 the arrows that move rows
    // between neighbours.
    grid->addWidget(new QLabel(QStringLiteral("班级名单"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("出勤名单"), this), 1, 2);
    auto* makeUpHead = new QHBoxLayout;
    makeUpHead->addWidget(new QLabel(QStringLiteral("补课班级:"), this));
    makeUpHead->addWidget(m_makeUpClass, 1);
    grid->addLayout(makeUpHead, 1, 4);
    grid->addWidget(m_classList, 2, 0);
    grid->addWidget(m_attendance, 2, 2);
    auto* candidateBox = new QVBoxLayout;
    candidateBox->addWidget(new QLabel(QStringLiteral("补课候选"), this));
    candidateBox->addWidget(m_candidates);
    grid->addLayout(candidateBox, 2, 4);

    auto* leftMoves = new QVBoxLayout;
    m_btnClassOne = SmallButton(">", this);
    m_btnClassAll = SmallButton(">>", this);
    m_btnBackOne = SmallButton("<", this);
    m_btnBackAll = SmallButton("<<", this);
    for (QPushButton* b : {m_btnClassOne, m_btnClassAll, m_btnBackOne, m_btnBackAll})
        leftMoves->addWidget(b);
    grid->addLayout(leftMoves, 2, 1);
    auto* rightMoves = new QVBoxLayout;
    // The candidates stand to the right of the attendance, so here "<" adds to the attendance and
    // ">" takes out of it, the reverse of the left column.
    m_btnCandOne = SmallButton("<", this);
    m_btnCandAll = SmallButton("<<", this);
    m_btnMakeUpOne = SmallButton(">", this);
    m_btnMakeUpAll = SmallButton(">>", this);
    for (QPushButton* b : {m_btnCandOne, m_btnCandAll, m_btnMakeUpOne, m_btnMakeUpAll})
        rightMoves->addWidget(b);
    grid->addLayout(rightMoves, 2, 3);

    auto* options = new QGridLayout;
    options->addWidget(new QLabel(QStringLiteral("本节内容:"), this), 0, 0);
    m_content = new QLineEdit(this);
    options->addWidget(m_content, 0, 1, 1, 3);
    options->addWidget(new QLabel(QStringLiteral("本次消课:"), this), 1, 0);
    m_times = new QSpinBox(this);
    m_times->setRange(1, 100);
    m_times->setValue(1);
    // Only the box is locked: OnConfirm still reads its value, which is then the 1 set above.
    m_times->setEnabled(UserHasRight(Session().User(), kCountRight));
    options->addWidget(m_times, 1, 1);
    options->addWidget(new QLabel(QStringLiteral("次"), this), 1, 2);
    m_push = new QCheckBox(QStringLiteral("推送消课消息"), this);
    m_teacherLog = new QCheckBox(QStringLiteral("记录教师上课"), this);
    m_closeOnSuccess = new QCheckBox(QStringLiteral("成功后关闭本窗口"), this);
    for (QCheckBox* c : {m_push, m_teacherLog, m_closeOnSuccess})
        c->setChecked(true);
    options->addWidget(m_push, 2, 0);
    options->addWidget(m_teacherLog, 2, 1);
    options->addWidget(m_closeOnSuccess, 2, 2);
    m_confirm = new QPushButton(QStringLiteral("确认消课"), this);
    // Enter in the content field must not start a deduction.
    m_confirm->setAutoDefault(false);
    options->addWidget(m_confirm, 3, 3);
    grid->addLayout(options, 3, 0, 1, 3);

    m_photo = new QLabel(QStringLiteral("点击加载上课照片"), this);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setMinimumSize(200, 120);
    m_photo->setScaledContents(true);
    // A QLabel has no click signal, so eventFilter watches its mouse events.
    m_photo->installEventFilter(this);
    grid->addWidget(m_photo, 3, 4);

    // The item data is the class id that FillClassPickers stored with the row.
    connect(m_class, &CCombGrid::selEndOk, this, [this] { OnClassChosen(static_cast<int>(m_class->m_nSelItemData)); });
    connect(m_makeUpClass, &CCombGrid::selEndOk, this,
            [this] { OnMakeUpClassChosen(static_cast<int>(m_makeUpClass->m_nSelItemData)); });
    connect(m_teacher, &CCombGrid::selEndOk, this, [this] { m_teacherId = static_cast<int>(m_teacher->m_nSelItemData); });
    // A typed name is sent with teacher id 0.
    connect(m_teacher, &CCombGrid::editChange, this, [this] { m_teacherId = 0; });
    connect(m_confirm, &QPushButton::clicked, this, &CDlgDaKa::OnConfirm);
    // The eight arrows share Move; the flag picks between the one-row and the whole-list form.
    connect(m_btnClassOne, &QPushButton::clicked, this, [this] { Move(&RollCallLists::ClassToAttendance, false); });
    connect(m_btnClassAll, &QPushButton::clicked, this, [this] { Move(&RollCallLists::ClassToAttendance, true); });
    connect(m_btnBackOne, &QPushButton::clicked, this, [this] { Move(&RollCallLists::AttendanceToClass, false); });
    connect(m_btnBackAll, &QPushButton::clicked, this, [this] { Move(&RollCallLists::AttendanceToClass, true); });
    connect(m_btnCandOne, &QPushButton::clicked, this, [this] { Move(&RollCallLists::CandidatesToAttendance, false); });
    connect(m_btnCandAll, &QPushButton::clicked, this, [this] { Move(&RollCallLists::CandidatesToAttendance, true); });
    connect(m_btnMakeUpOne, &QPushButton::clicked, this, [this] { Move(&RollCallLists::MakeUpToCandidates, false); });
    connect(m_btnMakeUpAll, &QPushButton::clicked, this, [this] { Move(&RollCallLists::MakeUpToCandidates, true); });
    // Carries the user's selection into m_lists, where the moves and ButtonsFor read it. Changes
    // made by ShowList do not come through here, as it blocks the signals.
    connect(m_classList, &QListWidget::currentRowChanged, this, [this](int row) {
        m_lists.classSel = row;
        UpdateButtons();
    });
    connect(m_attendance, &QListWidget::currentRowChanged, this, [this](int row) {
        m_lists.attendanceSel = row;
        UpdateButtons();
    });
    connect(m_candidates, &QListWidget::currentRowChanged, this, [this](int row) {
        m_lists.candidateSel = row;
        UpdateButtons();
    });
    // Puts the buttons in the state for lists that are still empty.
    UpdateButtons();

    const WindowHandle owner = m_reg.Handle();
    // Phone and password are copied here, so the worker need not read the session.
    const QString phone = Session().User().strPhone;
    const QString password = Session().TypedPassword();
    // A refused login shows its message but still posts the stage, so event sets m_loginDone
    // either way.
    StartWorker([owner, phone, password] {
        QString cookie, refusal;
        if (!WebApiLogin(phone, password, cookie, refusal))
            PostMessageBox(owner, refusal, QStringLiteral("提示"), MB_OK);
        PostUm(owner, UM_LOAD_DONE, kStageLogin, 0, cookie);
    });
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    // Decided on the window's thread and passed by value: only what the cache lacks is asked for.
    const bool loadClasses = branch && branch->classes.empty();
    const bool loadTeachers = Session().HasCache() && Session().Cache().teachers.empty();
    const int branchId = m_branchId;
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    StartWorker([owner, branchId, companyId, loadClasses, loadTeachers] {
        RollCallLoadThread(owner, branchId, companyId, loadClasses, loadTeachers);
    });
}

CDlgDaKa::~CDlgDaKa() = default;

// QDialog sends both Escape and the window's close button here, so not passing the call on keeps
// the dialog open.
void CDlgDaKa::reject()
{
    // The reply of a deduction under way must still store its time for the repeat guard.
    if (!m_deductPending)
        QDialog::reject();
}

// Each row carries its class id, which the choice handlers get back. Without a branch both pickers
// just end up empty.
void CDlgDaKa::FillClassPickers()
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    for (CCombGrid* picker : {m_class, m_makeUpClass}) {
        picker->m_pGrid->RemoveAll();
        if (!branch)
            continue;
        for (const auto& [id, cls] : branch->classes) {
            picker->m_pGrid->AddRow({cls->strCourseName, cls->strClsName, cls->strClsJianPin, cls->strTeacher}, nullptr, id);
            // Fitted again after each row, so the last call sets the height for the full list.
            FitDropHeight(picker);
        }
    }
}

void CDlgDaKa::FillTeacherPicker()
{
    m_teacher->m_pGrid->RemoveAll();
    if (!Session().HasCache())
        return;
    for (const auto& [id, t] : Session().Cache().teachers) {
        // The teacher id travels with the row and becomes m_teacherId when the row is chosen.
        m_teacher->m_pGrid->AddRow({t->strCardId, t->strName, t->strPhone}, nullptr, id);
        FitDropHeight(m_teacher);
    }
}

// Each widget has its own slot in m_shown with the serials it displays. Rows changed outside this
// method would leave that slot wrong, and the next comparison would remove the wrong items.
void CDlgDaKa::ShowLists()
{
    ShowList(m_classList, m_shown[0], m_lists.classList, m_lists.classSel, false);
    ShowList(m_attendance, m_shown[1], m_lists.attendance, m_lists.attendanceSel, false);
    ShowList(m_candidates, m_shown[2], m_lists.candidates, m_lists.candidateSel, true);
    UpdateButtons();
}

void CDlgDaKa::UpdateButtons()
{
    const RollCallButtons b = ButtonsFor(m_lists);
    m_btnClassOne->setEnabled(b.classOne);
    m_btnClassAll->setEnabled(b.classAll);
    m_btnBackOne->setEnabled(b.backOne);
    m_btnBackAll->setEnabled(b.backAll);
    // The makeUpBack pair belongs to the buttons that return make-up students from the attendance
    // to the candidates.
    m_btnMakeUpOne->setEnabled(b.makeUpBackOne);
    m_btnMakeUpAll->setEnabled(b.makeUpBackAll);
    m_btnCandOne->setEnabled(b.candidateOne);
    m_btnCandAll->setEnabled(b.candidateAll);
}

// The lists are shown again whether or not the move changed anything; ShowList then finds no
// difference and leaves the rows alone.
void CDlgDaKa::Move(bool (RollCallLists::*move)(bool), bool all)
{
    (m_lists.*move)(all);
    ShowLists();
}

// Checks the choice, fills in the class's teacher, starts loading its students and empties the
// lists. The students arrive later through event in two stages, members and then trials.
void CDlgDaKa::OnClassChosen(int classId)
{
    m_classId = classId;
    if (!RollCallGuardPasses(m_branchId, m_classId, Session().User())) {
        // OnConfirm reads 0 as no class chosen, so a refused class cannot be confirmed.
        m_classId = 0;
        m_class->SetText(QString());
        return;
    }
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    if (!branch)
        return;
    const auto it = branch->classes.find(classId);
    if (it == branch->classes.end())
        return;
    // The text goes in before the id: the editChange handler sets m_teacherId to 0, so an id set
    // first could be lost.
    m_teacher->SetText(it->second->strTeacher);
    m_teacherId = it->second->uTeacherId;
    m_teacher->m_nSelItemData = m_teacherId;

    // The load starts first: the lists are emptied while it connects. A load still running for
    // an earlier choice is discarded when it arrives.
    const qintptr sequence = ++m_classLoad;
    const WindowHandle owner = m_reg.Handle();
    const int branchId = m_branchId;
    StartWorker([owner, branchId, classId, sequence] { RollCallClassThread(owner, branchId, classId, sequence); });
    auto former = std::make_shared<FormerRows>();
    // Swaps an empty map into the cache and takes the former records out, so they can be freed
    // together with the list entries made from them.
    Session().ReplaceClassMembers(m_branchId, {}, &former->members);
    Session().ReplaceTrialLessons(m_branchId, {}, &former->trials);
    former->classList.swap(m_lists.classList);
    former->attendance.swap(m_lists.attendance);
    // Assigning an empty FormerRows frees the rows on the worker, even if this method's own
    // pointer is the last to go.
    StartWorker([former] { *former = FormerRows(); });
    m_lists.Clear();
    ShowLists();
    m_classList->setFocus();
}

// Loads on the window's thread, unlike the main class, so replies cannot overtake each other and
// no sequence number is needed.
void CDlgDaKa::OnMakeUpClassChosen(int classId)
{
    m_makeUpClassId = classId;
    m_lists.candidates.clear();
    m_lists.candidateSel = -1;
    // Shown empty before the load, so after a failure the former class's students are not left
    // standing under the new choice.
    ShowLists();
    RecordMap<ClassMemberRec> members;
    QString error;
    if (!LoadMakeUpMembers(m_branchId, classId, members, error)) {
        ShowMessageBox(error, QStringLiteral("获取补课班级学员失败"), MB_OK);
        return;
    }
    for (const auto& [id, m] : members)
        m_lists.candidates.emplace_back(AttendanceEntry::MakeUp, *m, ++m_lastSerial);
    // Selects the first candidate, or -1 for an empty class.
    m_lists.candidateSel = m_lists.candidates.empty() ? -1 : 0;
    ShowLists();
}

void CDlgDaKa::OnLoadPhoto()
{
    FileDialogRequest req;
    req.title = QStringLiteral("加载课堂照片");
    req.filter = QStringLiteral("JPG Files(*.Jpg)|*.Jpg||");
    req.defaultExt = QStringLiteral("Jpg");
    req.defaultName = QStringLiteral("文件名");
    m_photoPath = RunFileDialog(req);
    // An empty path also drops a photo chosen earlier, and OnConfirm then skips the upload.
    if (m_photoPath.isEmpty()) {
        m_photo->setPixmap(QPixmap());
        m_photo->setText(QStringLiteral("点击加载上课照片"));
    } else {
        m_photo->setPixmap(QPixmap(m_photoPath));
    }
}

// Checks everything first and changes no state until all checks pass, so a refusal leaves the
// dialog ready for another try.
void CDlgDaKa::OnConfirm()
{
    if (m_deductPending)
        return;
    QString stamp;
    const QString photoName = QStringLiteral("%1-%2").arg(m_classId).arg(NowStamp(stamp));
    // Asked again although OnClassChosen did so: the dialog may have been open for long, and a
    // deduction may have been made since then.
    if (!RollCallGuardPasses(m_branchId, m_classId, Session().User()))
        return;
    DeductRequest req;
    req.rollCallTime = m_time->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (m_classId == 0) {
        ShowMessageBox(QStringLiteral("请选择点名班级"), QStringLiteral("没选择点名班级"), MB_OK);
        return;
    }
    if (m_lists.attendance.empty()) {
        ShowMessageBox(QStringLiteral("请添加出勤学员"), QStringLiteral("没出勤学员"), MB_OK);
        return;
    }
    req.pushMsg = m_push->isChecked();
    req.memo = m_content->text();
    // The content is the memo sent with the request; it may be empty only when no message is
    // pushed.
    if (req.pushMsg && req.memo.isEmpty()) {
        ShowMessageBox(QStringLiteral("请填写本节课程内容"), QStringLiteral("本节内容为空"), MB_OK);
        return;
    }
    if (!WebApiAddressSet()) {
        ShowMessageBox(WebApiAddressMissingText(), QStringLiteral("提示"), MB_OK);
        return;
    }
    req.photoName = photoName;
    req.times = m_times->value();
    // Teacher id and name go together; a chosen class or teacher row supplies the id, a typed name
    // goes with 0.
    req.parms = BuildAttendanceArray(m_lists.Attendance(), m_teacherId, m_teacher->GetText());

    // The requests run on a worker, so a slow or dead service leaves the window responsive;
    // the dialog stays open until the reply (or the HTTP layer's timeout) is in.
    m_deductPending = true;
    m_confirm->setEnabled(false);
    const WindowHandle owner = m_reg.Handle();
    // Copies for the worker: the user can go on changing the dialog while the requests run.
    const QString cookie = m_cookie;
    const QString photoPath = m_photoPath;
    const int branchId = m_branchId;
    const int classId = m_classId;
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    StartWorker([owner, cookie, photoPath, branchId, classId, companyId, req] {
        // The photo goes up first, under the name the request carries; the deduction follows
        // whatever comes of it.
        if (!photoPath.isEmpty())
            WebApiUploadPhoto(branchId, classId, companyId, req.photoName, photoPath);
        // The class id travels with the reply, because another class may be chosen in the meantime
        // and OnDeducted must store the time for this one.
        PostUm(owner, UM_LOAD_DONE, kStageDeducted, classId, WebApiDeduct(cookie, req));
    });
}

void CDlgDaKa::OnDeducted(int classId, const std::string& reply)
{
    // Released before the message box, so the dialog can be used or closed again once that is
    // answered.
    m_deductPending = false;
    m_confirm->setEnabled(true);
    QString now;
    // Stored before the reply is read, so it does not depend on the outcome.
    CfgWriteDakaLastDeduction(m_branchId, classId, NowText(0, now, 0));
    const DeductOutcome outcome = ReadDeductReply(reply);
    if (outcome.show)
        ShowMessageBox(outcome.text, outcome.caption, MB_OK);
    // Closes only on success, so after a failure the attendance is still there for another
    // attempt.
    if (outcome.success && m_closeOnSuccess->isChecked())
        accept();
}

bool CDlgDaKa::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_photo && e->type() == QEvent::MouseButtonRelease) {
        OnLoadPhoto();
        // The release is used up here and does not reach the label.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// WParam names the stage. LParam is the load's sequence number for members and trials, and the
// class id for a deduction.
bool CDlgDaKa::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    switch (static_cast<int>(um.WParam())) {
    case kStageClasses:
        // The cache may have been filled by someone else since the load began; then the loaded map
        // is dropped and the pickers are filled from what is there.
        if (const auto* loaded = um.PayloadAs<ClassMapPtr>(); loaded && *loaded && branch && branch->classes.empty())
            Session().RefreshClasses(m_branchId, std::move(**loaded));
        FillClassPickers();
        break;
    case kStageTeachers:
        if (const auto* loaded = um.PayloadAs<TeacherMapPtr>(); loaded && *loaded && Session().HasCache() && Session().Cache().teachers.empty())
            Session().ReplaceTeachers(std::move(**loaded));
        FillTeacherPicker();
        break;
    case kStageClassMembers:
        // After choosing class A (load 1) and then B (load 2), m_classLoad is 2, so A's rows,
        // arriving with 1, are dropped.
        if (um.LParam() != m_classLoad || !branch)
            break;
        if (const auto* loaded = um.PayloadAs<ClassMemberMapPtr>(); loaded && *loaded) {
            // The rows move into the cache first and the entries are then built from the cached
            // records, not from the emptied map.
            Session().ReplaceClassMembers(m_branchId, std::move(**loaded));
            m_lists.classList.reserve(m_lists.classList.size() + branch->classMembers.size());
            for (const auto& [id, m] : branch->classMembers)
                m_lists.classList.emplace_back(AttendanceEntry::Regular, *m, ++m_lastSerial);
            if (!m_lists.classList.empty())
                m_lists.classSel = 0;
            // The same worker posts the trials next: the lists show both at once then.
        }
        break;
    case kStageTrials:
        if (um.LParam() != m_classLoad || !branch)
            break;
        if (const auto* loaded = um.PayloadAs<TrialMapPtr>(); loaded && *loaded) {
            Session().ReplaceTrialLessons(m_branchId, std::move(**loaded));
            m_lists.classList.reserve(m_lists.classList.size() + branch->trialLessons.size());
            for (const auto& [id, t] : branch->trialLessons)
                m_lists.classList.emplace_back(*t, ++m_lastSerial);
        }
        // Runs even without a payload: the members added in the stage before have not been shown
        // yet.
        ShowLists();
        break;
    case kStageLogin:
        if (const auto* cookie = um.PayloadAs<QString>())
            m_cookie = *cookie;
        m_loginDone = true;
        break;
    case kStageDeducted:
        // Without a text payload OnDeducted is not called, and it is the one place that clears
        // m_deductPending.
        if (const auto* reply = um.PayloadAs<std::string>())
            OnDeducted(static_cast<int>(um.LParam()), *reply);
        break;
    default:
        break;
    }
    // Messages of this type stop here, whatever their stage.
    return true;
}

// Runs modally and returns once the dialog has closed. Workers still busy then hold only a window
// handle and copies, not the dialog itself.
void RunRollCall(QWidget* parent)
{
    CDlgDaKa dlg(parent);
    dlg.exec();
}
