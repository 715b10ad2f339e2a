/*
 * Lists consultations in a grid: m_list owns the records and m_rows leads from a grid row back to
 * its record. StartLoad reads the list on a worker thread and posts it to event(), which takes it
 * over only when its generation number still matches m_nGeneration. The row actions fetch the
 * selected record, run a dialog through a replaceable runner where one is needed, hand the change
 * to CSchoolService and redraw the row once that reports success. Deleting reloads the whole list
 * instead.
 */
#include "school/consultations/dlgzixunmanage.h"
#include "school/schoolservice.h"

#include "school/pagebuttons.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "data/payment.h"
#include "data/records/records_money.h"
#include "data/text/pinyin.h"
#include "shell/loggedinuser.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/students/dlgclsmemedit.h"
#include "shell/cachefiles.h"
#include "shell/memberdialogs.h"
#include "school/students/clsmemacts.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

const QString kWarning = QStringLiteral("警告");

// Zero-based index into the columns the constructor adds: the name is 0, so the stars, sixth in
// line, are 5. Moving that column means changing this number and the order of the texts in
// ShowRow.
constexpr int kStarsColumn = 5; // "意向度"
constexpr int kRightNew = 62;
constexpr int kRightAddOn = 63;
} // namespace

namespace dlgzixunmanage {
constexpr int kRightDelete = 64;
} // namespace dlgzixunmanage

namespace {
constexpr int kRightTrial = 66;
constexpr int kRightEnrol = 70;
constexpr int kMemberMergeCode = 8080;

// What the worker hands to event(), with the generation it was started under. The two flags say
// which parts may be taken over, so an empty list that was read can be told from one that must not
// be used.
struct ConsultLoad {
    int generation = 0;
    bool listed = false;
    std::vector<std::unique_ptr<ConsultationRec>> list;
    bool classes = false;
    std::map<int, RecordMap<ClassRec>> classMap;
};

} // namespace

// order is written only on the path that returns true; after a cancel, or when the dialog has no
// student, the caller's order is as it was.
bool RunEnrolDialogForStudent(int memberId, EnrolmentOrder& order, QWidget* parent)
{
    CDlgClsMemEdit dlg(nullptr, parent);
    dlg.PresetStudent(memberId);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    if (!dlg.HasStudent()) {
        ShowMessageBox(QStringLiteral("找不到学员账户，报班失败"), kErrorCaption, MB_OK);
        return false;
    }
    order = dlg.BuildOrder();
    return true;
}

// The runners start as the real dialogs and can be replaced through the setters. m_rows is
// initialised from *m_grid, which works because the header declares m_grid first: members are
// initialised in the order of declaration, whatever this list says. The load starts last, when the
// grid, the menu and the buttons it touches exist.
CDlgZiXunManage::CDlgZiXunManage(QWidget* parent)
    : QWidget(parent),
      m_grid(new CFilterBarGridCtrl(-1, this, this)),
      m_menu(new QMenu(this)),
      m_runConsultEditor(RunConsultEditor),
      m_runTrialEditor(RunTrialEditor),
      m_runEnrolDialog(RunEnrolDialogForStudent)
{
    setWindowTitle(QStringLiteral("咨询管理"));
    ApplyWindowBackground(this);
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // The flag is true for the actions that need a selected row. m_rowButtons, passed last, is the
    // list UpdateButtons later switches on and off.
    AddPageButtons(this,
                   {
                       {"新生咨询", [this] { OnNew(); }, false},
                       {"增补咨询", [this] { OnAddOn(); }, true},
                       {"修改咨询", [this] { OnModify(); }, true},
                       {"删除", [this] { OnDelete(); }, true},
                       {"刷新", [this] { OnRefresh(); }, false},
                       {"安排试听", [this] { OnArrangeTrial(); }, true},
                       {"报班", [this] { OnEnrol(); }, true},
                       {"学员合并", [this] { OnMerge(); }, false},
                   },
                   m_rowButtons);
    // Menu 293.
    m_menu->addAction(QStringLiteral("新生咨询"), this, &CDlgZiXunManage::OnNew);
    m_menu->addAction(QStringLiteral("修改咨询"), this, &CDlgZiXunManage::OnModify);
    m_menu->addAction(QStringLiteral("增补咨询"), this, &CDlgZiXunManage::OnAddOn);
    m_menu->addAction(QStringLiteral("删除咨询"), this, &CDlgZiXunManage::OnDelete);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("同步状态"), this, &CDlgZiXunManage::OnSyncState);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("试听安排"), this, &CDlgZiXunManage::OnArrangeTrial);
    m_menu->addAction(QStringLiteral("报班登记"), this, &CDlgZiXunManage::OnEnrol);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("编辑学员"), this, &CDlgZiXunManage::OnEditStudent);

    m_grid->Create(QRect(2, 50, 400, 300), this);
    for (const auto& [name, width] : std::vector<std::pair<const char*, int>>{
             {"学员姓名", 60}, {"联系电话", 60}, {"性别", 20}, {"咨询科目", 60}, {"目前状态", 40}, {"意向度", 60},
             {"咨询方式", 40}, {"沟通", 30}, {"跟进老师", 40}, {"最近沟通", 40}, {"下次跟进", 40}})
        m_grid->AddColumn(QString::fromUtf8(name), width);
    m_grid->SetColumnTextColor(kStarsColumn, kIntentionStarsColor);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
    connect(m_grid, &CFilterBarGridCtrl::gridClicked, this, [this](int, int) { UpdateButtons(); });
    // A double click on a record adds a follow-up for the same student and subject; with no record
    // selected it starts a blank consultation.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (Selected())
            OnAddOn();
        else
            OnNew();
    });
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int) {
        UpdateButtons();
        const bool selected = Selected() != nullptr;
        // Without a selection one entry stays usable, the new consultation. It is recognised by
        // its text, so a change of that label in the constructor has to be made here as well.
        for (QAction* action : m_menu->actions())
            if (!action->isSeparator())
                action->setEnabled(selected || action->text() == QStringLiteral("新生咨询"));
        m_menu->popup(QCursor::pos());
    });
    UpdateButtons();
    StartLoad();
}

CDlgZiXunManage::~CDlgZiXunManage() = default;

// ---- the list ----

void CDlgZiXunManage::StartLoad()
{
    if (!Session().HasCache())
        return;
    // The phone and sex columns read the cached members; local loads run on this thread.
    const BranchCache* branch = Session().Cache().FindBranch(m_nBranchId);
    // An empty map counts as not loaded yet, so a branch that already has members in the cache
    // skips this.
    if (branch && branch->members.empty())
        LoadLocalMembers(true);
    if (branch && branch->cards.empty())
        LoadLocalCards();
    // Raising the number makes a load that is still running stale. If the first load carries 1 and
    // a refresh starts load 2, the result of 1 is dropped in event() even when it arrives last.
    const int generation = ++m_nGeneration;
    m_bLoading = true;
    // The worker gets copies of these values and a window handle, not the page itself, which may
    // be closed before the read ends.
    const WindowHandle owner = m_reg.Handle();
    const int branchId = m_nBranchId;
    const int companyId = Session().Cache().companyId;
    // The classes are asked for only when the branch has none cached, which spares the query on
    // later refreshes.
    const bool classes = branch && branch->classes.empty();
    StartWorker([=] {
        ConsultationsRead read = CSchoolService().ReadConsultations(branchId, companyId, classes);
        if (!read.connected)
            return;
        // ConsultLoad holds unique_ptrs and so cannot be copied; the shared_ptr around it can
        // travel with the message.
        auto load = std::make_shared<ConsultLoad>();
        load->generation = generation;
        load->listed = read.listed;
        load->list = std::move(read.list);
        load->classes = read.classesRead;
        load->classMap = std::move(read.classes);
        PostUm(owner, UM_LOAD_DONE, 0, 0, load);
    });
}

// Takes the worker's result on the page's side. A UmEvent is consumed here even when its content
// is not used; other events go on to QWidget.
bool CDlgZiXunManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<ConsultLoad>>();
    // Drops other messages, a payload of another type and results of a load that a later StartLoad
    // has replaced.
    if (um.Msg() != UM_LOAD_DONE || !load || (*load)->generation != m_nGeneration)
        return true;
    m_bLoading = false;
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
    // Tested again although StartLoad did so before the read: the classes may have been cached in
    // the meantime, and those are kept.
    if ((*load)->classes && branch && branch->classes.empty())
        Session().AdoptClasses(std::move((*load)->classMap));
    // Taken over only into an empty list, so the assignment does not destroy records that rows
    // still show.
    if (m_list.empty() && (*load)->listed) {
        m_list = std::move((*load)->list);
        const ConsultationRec* last = nullptr;
        // One row stands for a run of neighbours with the same student and subject, and the first
        // of the run is the one shown; the others stay in m_list without a row. This depends on
        // the order of the list: student and subject pairs (7,2), (7,2), (7,3), (7,2) give three
        // rows, because the last pair is compared with (7,3) alone.
        for (const auto& rec : m_list) {
            if (last && last->uMemId == rec->uMemId && last->uSubId == rec->uSubId)
                continue;
            ShowRow(m_rows.Add(*rec), *rec);
            last = rec.get();
        }
    }
    UpdateButtons();
    return true;
}

// Writes all the cells of one existing row. Phone and sex come from the cached member, not from
// the consultation, and stay blank when the member is not cached.
void CDlgZiXunManage::ShowRow(int row, const ConsultationRec& rec)
{
    const MemberRec* member = Session().HasCache() ? Session().Cache().FindCachedMember(rec.uMemId) : nullptr;
    const int days = ConsultationAgeDays(rec.seekDate, ClockNow().date());
    // The order must match the columns added in the constructor, since the index in this list is
    // the column number.
    const QStringList texts{NameWithInitials(rec.strMemName),
                            member ? member->mem_strPhone : QString(),
                            member ? SexText(member->mem_uSex) : QString(),
                            rec.strSubName,
                            ConsultationStatusText(rec.uStatu),
                            IntentionStars(rec.uLevl),
                            rec.strSeekMode,
                            QString::number(rec.uZxCnt),
                            NameWithInitials(rec.strTeacher),
                            ConsultationAgeText(days),
                            rec.strNextTime};
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
    // Uses the same day count as the age text, so the colour and the text of a row agree.
    m_grid->SetRowTextColor(row, ConsultationRowColor(days, rec.uStatu));
}

ConsultationRec* CDlgZiXunManage::RowRecord(int row) const
{
    return m_rows.At(row);
}

// The actions test the result for null before they use it, also when a row is selected, because a
// row may have no record behind it.
ConsultationRec* CDlgZiXunManage::Selected() const
{
    return RowRecord(m_grid->GetCurSelRow());
}

// Searches from the top and returns the first match; a student with consultations on several
// subjects can have several rows. Rows without a record are passed over.
int CDlgZiXunManage::RowOfStudent(int memberId) const
{
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        if (const ConsultationRec* rec = RowRecord(row); rec && rec->uMemId == memberId)
            return row;
    return -1;
}

void CDlgZiXunManage::UpdateButtons()
{
    const bool selected = m_grid->GetCurSelRow() >= 0;
    for (QPushButton* b : m_rowButtons)
        b->setEnabled(selected);
}

void CDlgZiXunManage::OnRefresh()
{
    // Read again here so that a refresh follows a change of the current branch.
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // The rows go before the records, so that no row is left tied to a record the next line
    // destroys.
    m_rows.Clear();
    m_list.clear();
    UpdateButtons();
    StartLoad();
}

// ---- consultations ----

void CDlgZiXunManage::OnNew()
{
    if (!HasRight(kRightNew, true))
        return;
    // The form starts blank and the id is 0, where OnModify passes the uSeekId of the record being
    // changed.
    ConsultForm form;
    if (m_runConsultEditor(form, 0, this))
        AddConsultation(form);
}

void CDlgZiXunManage::OnAddOn()
{
    if (!HasRight(kRightAddOn, true))
        return;
    const ConsultationRec* sel = Selected();
    if (!sel) {
        ShowMessageBox(QStringLiteral("请选中你要增补的记录"), kWarning, MB_OK);
        return;
    }
    // What the editor needs from the selected record is copied into the form first; sel is not
    // used once the dialog has opened.
    ConsultForm form;
    form.memberId = sel->uMemId;
    form.memberName = sel->strMemName;
    form.subjectId = sel->uSubId;
    form.subjectName = sel->strSubName;
    if (m_runConsultEditor(form, 0, this))
        AddConsultation(form);
}

// Shared by OnNew and OnAddOn. Completes the record with the operator, branch, company and
// follow-up state, which do not come from the form, stores it and then brings the grid up to date.
void CDlgZiXunManage::AddConsultation(const ConsultForm& form)
{
    auto rec = std::make_unique<ConsultationRec>();
    ApplyConsultForm(form, *rec, true);
    rec->uAddOper = Session().User().uTeacherId;
    rec->strAddOper = Session().User().strName;
    rec->uLibId = m_nBranchId;
    rec->uCompId = Session().HasCache() ? Session().Cache().companyId : 0;
    rec->uStatu = kConsultFollowUp;
    // On failure the record is freed on return, and neither m_list nor the grid has changed.
    if (!CSchoolService(this).AddConsultation(*rec))
        return;
    // The student's row shows the new consultation and counts it, as a refresh would.
    const int row = RowOfStudent(rec->uMemId);
    // The old count has to be read before Rebind, after which the row leads to the new record. A
    // row that shows 3 gives the new record 4.
    if (row >= 0)
        rec->uZxCnt = RowRecord(row)->uZxCnt + 1;
    // rec is empty after the move, hence the pointer taken from the list. It stays valid when the
    // vector grows, because only the unique_ptrs move, not the records. The record shown before
    // remains in m_list without a row.
    m_list.push_back(std::move(rec));
    ConsultationRec* added = m_list.back().get();
    if (row >= 0)
        m_rows.Rebind(row, *added);
    // A student without a row gets a new one, and Add supplies its number.
    ShowRow(row >= 0 ? row : m_rows.Add(*added), *added);
}

void CDlgZiXunManage::OnModify()
{
    ConsultationRec* rec = Selected();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中要修改的项"), kTipCaption, MB_OK);
        return;
    }
    ConsultForm form = ConsultFormOf(*rec);
    if (!m_runConsultEditor(form, rec->uSeekId, this))
        return;
    // The change is made on a copy. The service receives the old and the new state together, and
    // the listed record takes the new one only after success, so a failed save leaves the row as
    // it was.
    ConsultationRec edited = *rec;
    ApplyConsultForm(form, edited, false);
    if (!CSchoolService(this).ModifyConsultation(*rec, edited))
        return;
    *rec = edited;
    ShowRow(m_grid->GetCurSelRow(), *rec);
}

void CDlgZiXunManage::OnDelete()
{
    if (!HasRight(dlgzixunmanage::kRightDelete, true))
        return;
    if (m_grid->GetCurSelRow() < 0) {
        ShowMessageBox(QStringLiteral("请选中您要删除的咨询"), kWarning, MB_OK);
        return;
    }
    // A row can be selected and still have no record; that case gets a message of its own, apart
    // from the one for no selection.
    const ConsultationRec* rec = Selected();
    if (!rec) {
        ShowMessageBox(QStringLiteral("咨询删除失败：数据绑定错误"), kWarning, MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("是否真的要删除该条咨询记录？"), kTipCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!CSchoolService(this).DeleteConsultation(*rec))
        return;
    // Reloads rather than removing the single row: an older consultation of the same student and
    // subject has no row so far and can now take its place.
    OnRefresh();
}

void CDlgZiXunManage::OnSyncState()
{
    ConsultationRec* rec = Selected();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中要同步的学员"), kTipCaption, MB_OK);
        return;
    }
    // The service gets the listed record itself, and the row is redrawn from it when the call
    // succeeds.
    if (CSchoolService(this).SyncConsultation(*rec))
        ShowRow(m_grid->GetCurSelRow(), *rec);
}

void CDlgZiXunManage::OnEditStudent()
{
    ConsultationRec* rec = Selected();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中要编辑的学员"), kTipCaption, MB_OK);
        return;
    }
    const MemberRec* cached = Session().HasCache() ? Session().Cache().FindCachedMember(rec->uMemId) : nullptr;
    if (!cached)
        return;
    // The editor works on the server's row: the cached one lacks the school, grade and family
    // fields, and a save is conditioned on what the editor showed. The cache takes it after the commit.
    MemberRec read;
    const SchoolRead loaded = CSchoolService(this).ReadStudentToEdit(*cached, read);
    // Two failures share this exit: without a connection the fixed text is shown, otherwise the
    // error that came with the non-zero rc.
    if (!loaded.connected || loaded.rc != 0) {
        ShowMessageBox(loaded.connected ? loaded.error : kNoServerText, QStringLiteral("错误"), MB_OK);
        return;
    }
    // read stays as the server gave it while the editor changes member; ModifyStudent needs both
    // to compare them.
    MemberRec member = read;
    int existing = 0;
    if (!RunMemberEditor(member, this, existing))
        return;
    // Has to be set after the editor has closed and before the save, which receives member with
    // this flag.
    member.bNameChanged = member.mem_strName != read.mem_strName;
    if (!CSchoolService(this).ModifyStudent(read, member))
        return;
    // The consultation carries its own copy of the name, so it is updated here; ShowRow looks up
    // phone and sex in the cache by itself.
    rec->strMemName = member.mem_strName;
    ShowRow(m_grid->GetCurSelRow(), *rec);
}

void CDlgZiXunManage::OnMerge()
{
    // Opens nothing itself: it emits the code as a navigation request on the session.
    emit Session().navCommandAsked(kMemberMergeCode);
}

// ---- on to a trial lesson or an enrolment ----

void CDlgZiXunManage::OnArrangeTrial()
{
    if (!HasRight(kRightTrial, true))
        return;
    ConsultationRec* rec = Selected();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中要安排试听的学员"), kTipCaption, MB_OK);
        return;
    }
    // Only the student is preset; the rest of the trial lesson is left to the editor.
    TrialForm form;
    form.memberId = rec->uMemId;
    form.memberName = rec->strMemName;
    if (!m_runTrialEditor(form, this))
        return;
    TrialLessonRec trial = NewTrialLesson(form, Session().HasCache() ? Session().Cache().companyId : 0, Session().User());
    // The service receives the consultation along with the trial, and the row is redrawn from that
    // record afterwards.
    if (!CSchoolService(this).ArrangeTrial(*rec, trial))
        return;
    ShowRow(m_grid->GetCurSelRow(), *rec);
}

void CDlgZiXunManage::OnEnrol()
{
    if (!HasRight(kRightEnrol, true))
        return;
    ConsultationRec* rec = Selected();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中您要报班的学员"), kErrorCaption, MB_OK);
        return;
    }
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    EnrolmentOrder order;
    if (!m_runEnrolDialog(rec->uMemId, order, this))
        return;
    // The money is settled before any transaction opens; a cancel writes nothing.
    CConsultEnrolmentAct act(*rec, order);
    // When the act fails or is cancelled, the row is left as it stands.
    if (!CSchoolService(this).RunStudentAct(act, kErrorCaption))
        return;
    ShowRow(m_grid->GetCurSelRow(), *rec);
}

void CDlgZiXunManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Leaves 2 pixels at the left, right and bottom and 50 at the top for the buttons: a page of
    // 500 by 400 gives a grid of 496 by 348. qMax keeps a very small page from producing negative
    // sizes.
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 52));
}
