/*
 * Runs the enrolment page: a list of class memberships, chosen by class or by student, with side
 * panels for attendances and payment history. A choice in a picker starts a worker load; its
 * result comes back as a posted message, and event() takes it only if no newer load has started.
 * Commands act on the selected row: they check rights or status, ask through a dialog, then mostly
 * hand a copy of the record to an act. Changed memberships return through the session's notices,
 * which redraw single rows. m_members and m_history own the records that the grids show.
 */
#include "school/students/dlgclsmemmanage.h"

#include "data/dbremote.h"
#include "data/text/pinyin.h"
#include "data/records/records_money.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/schoolservice.h"
#include "school/students/dlgclsmemchangecls.h"
#include "school/students/dlgclsmemedit.h"
#include "school/students/dlgclsmemtuiban.h"
#include "school/students/dlgclsmemzhuanzeng.h"
#include "school/students/dlgkeshijiaozheng.h"
#include "school/students/enrolhistory.h"
#include "school/students/enrolimport.h"
#include "school/students/clsmemacts.h"
#include "school/consultations/schoolpickers.h"
#include "shell/loggedinuser.h"
#include "shell/pageregistry.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/contextmenus.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace dlgclsmemmanage {
namespace {

// The stage travels as the message's WParam and tells event() which payload type to cast to, so
// each PostUm must pair its stage with the matching load struct.
constexpr int kStageMembers = 1;
constexpr int kStageClasses = 2;

// Filled on the worker and handed to the page by shared pointer. generation is the number
// StartLoad gave this load, so event() can tell a superseded result from the current one;
// noConnection keeps the refresh button disabled.
struct MembersLoad {
    int generation = 0;
    bool noConnection = false;
    RecordMap<ClassMemberRec> members;
};
// Classes keyed by branch id, then by class. event() moves each inner map into the session, so the
// payload is spent after one use.
struct ClassesLoad {
    std::map<int, RecordMap<ClassRec>> byBranch;
};

// The tag numbers the grid and gives its control id, 100 + tag: 100 for the members, 101 for
// attendances, 102 for history. The starting rectangle is provisional, since Layout() places the
// grids.
CFilterBarGridCtrl* MakeGrid(int tag, QWidget* page, const std::vector<std::pair<const char*, int>>& columns)
{
    auto* grid = new CFilterBarGridCtrl(tag, page, page);
    grid->Create(QRect(3, 50, 400, 300), page, 100 + tag);
    for (const auto& [name, width] : columns)
        grid->AddColumn(QString::fromUtf8(name), width);
    grid->EnableColumnAutoSize(true);
    grid->View()->verticalHeader()->setFixedWidth(30);
    return grid;
}

} // namespace
} // namespace dlgclsmemmanage

// Has to run before a page is constructed, because the constructor builds the button's menu from
// kMenuClsMem and the right clicks look the menus up by the same ids. The command numbers
// registered here are what RunCommand() receives.
void RegisterClsMemMenus()
{
    RegisterContextMenu(kMenuClsMem, QStringLiteral("CLSMEM"),
                        {{QStringLiteral("缴费历史"), kCmdClsMemHistory},
                         {QStringLiteral("打卡记录"), kCmdClsMemAttendances},
                         {QStringLiteral("学员续费"), kCmdClsMemRenew},
                         {QStringLiteral("课时转赠"), kCmdClsMemGiveLessons},
                         {QStringLiteral("学员调班"), kCmdClsMemTransfer},
                         {QStringLiteral("学员退班"), kCmdClsMemWithdraw},
                         {QStringLiteral("课时矫正"), kCmdClsMemCorrectHours},
                         {QStringLiteral("学员暂停"), kCmdClsMemPause},
                         {QStringLiteral("学员启用"), kCmdClsMemResume},
                         {QStringLiteral("标记结业"), kCmdClsMemFinish},
                         {QStringLiteral("欠费补交"), kCmdClsMemPayArrears}});
    RegisterContextMenu(kMenuEnrolHistory, QStringLiteral("baobanhis"),
                        {{QStringLiteral("删除本次报班"), kCmdHistoryDelete}, {QStringLiteral("修改本次报班"), kCmdHistoryEdit}});
    RegisterContextMenu(kMenuAttendance, QStringLiteral("-打卡历史-"), {{QStringLiteral("删除打卡历史"), 32960}});
}

CDlgClsMemManage::CDlgClsMemManage(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("报名管理"));
    ApplyWindowBackground(this);
    // Branch 0 stands for no session cache. FillClassPicker() sets this again whenever it refills,
    // so class loads use the branch whose classes the picker offers.
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_btnAdd = new QPushButton(QStringLiteral("添加"), this);
    m_btnAdd->setGeometry(3, 8, 70, 28);
    m_btnOperate = new QPushButton(QStringLiteral("操作"), this);
    m_btnOperate->setGeometry(78, 8, 70, 28);
    auto* studentLabel = new QLabel(QStringLiteral("学员:"), this);
    studentLabel->setGeometry(160, 12, 40, 20);
    m_cmbStudent = new CCombGrid(this);
    m_cmbStudent->InitGrid();
    m_cmbStudent->setGeometry(200, 8, 160, 28);
    auto* classLabel = new QLabel(QStringLiteral("班级"), this);
    classLabel->setGeometry(370, 12, 40, 20);
    m_cmbClass = new CCombGrid(this);
    m_cmbClass->InitGrid();
    m_cmbClass->setGeometry(410, 8, 160, 28);
    m_btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    m_btnRefresh->setGeometry(580, 8, 70, 28);
    // The template keeps "导入" hidden.
    m_btnImport = new QPushButton(QStringLiteral("导入"), this);
    m_btnImport->setGeometry(655, 8, 70, 28);
    m_btnImport->hide();

    m_cmbStudent->m_pGrid->SetColumns(
        {QStringLiteral("校区"), QStringLiteral("学员"), QStringLiteral("性别"), QStringLiteral("联系电话")});
    // Columns count from 0, so 1 is the student's name here and the class name in the class picker
    // below.
    m_cmbStudent->m_nTextCol = 1;
    m_cmbClass->m_pGrid->SetColumns(
        {QStringLiteral("课程名"), QStringLiteral("班级名"), QStringLiteral("班级简拼"), QStringLiteral("授课老师")});
    m_cmbClass->m_nTextCol = 1;
    FillStudentPicker();

    m_gridMembers = dlgclsmemmanage::MakeGrid(0, this,
                                              {{"班级名称", 160}, {"学员姓名", 60}, {"登记人", 60}, {"登记时间", 90}, {"总课次", 50},
                                               {"消耗", 50}, {"剩余", 50}, {"授课", 50}, {"状态", 50}});
    m_gridAttend = dlgclsmemmanage::MakeGrid(1, this, {{"学员姓名", 20}, {"打卡日期", 60}});
    m_gridHistory = dlgclsmemmanage::MakeGrid(2, this,
                                              {{"学员姓名", 30}, {"金额", 30}, {"报班", 30}, {"赠送", 30}, {"消耗", 30}, {"报班日期", 40},
                                               {"开始日期", 40}, {"结束日期", 40}, {"备注", 120}});
    // Ties each history row to the address of its record, which is how SelectedHistory() finds the
    // record behind the current row. The rows must therefore be cleared before, or together with,
    // the records in m_history.
    m_historyRows = std::make_unique<CRecordRows<ClassMemberRec>>(*m_gridHistory);
    m_gridAttend->hide();
    m_gridHistory->hide();

    if (auto menu = BuildContextMenu(kMenuClsMem, m_btnOperate)) {
        // The unique_ptr has to let go here: it would otherwise delete the menu at the end of this
        // block, and QPushButton::setMenu takes no ownership that would prevent it.
        QMenu* owned = menu.release();
        m_btnOperate->setMenu(owned);
        // From the button, the attendance command reads the records without opening the panel; the
        // same command from the right-click menu goes through RunCommand(), which opens it.
        connect(owned, &QMenu::triggered, this, [this](QAction* a) {
            if (a->data().toInt() == kCmdClsMemAttendances)
                OnShowAttendances(false);
            else
                RunCommand(a->data().toInt());
        });
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgClsMemManage::OnEnrol);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgClsMemManage::Refresh);
    connect(m_btnImport, &QPushButton::clicked, this, &CDlgClsMemManage::OnImport);
    connect(m_cmbClass, &CCombGrid::selEndOk, this,
            [this] { LoadByClass(static_cast<int>(m_cmbClass->m_nSelItemData)); });
    connect(m_cmbStudent, &CCombGrid::selEndOk, this,
            [this] { LoadByStudent(static_cast<int>(m_cmbStudent->m_nSelItemData)); });
    // A double click with no record selected, as in an empty list, starts a new enrolment instead
    // of showing attendances.
    connect(m_gridMembers, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (SelectedRecord())
            OnShowAttendances(true);
        else
            OnEnrol();
    });
    // TrackContextMenu() gives 0 when nothing was chosen, so 0 cannot serve as a command id.
    auto rightClick = [this](int menu) {
        const int command = TrackContextMenu(menu, QCursor::pos(), this);
        if (command != 0)
            RunCommand(command);
    };
    // The helper is captured by value because it is a local of the constructor; a reference to it
    // would dangle by the time a grid is clicked.
    connect(m_gridMembers, &CFilterBarGridCtrl::gridRightClicked, this, [=](int, int) { rightClick(kMenuClsMem); });
    connect(m_gridAttend, &CFilterBarGridCtrl::gridRightClicked, this, [=](int, int) { rightClick(kMenuAttendance); });
    connect(m_gridHistory, &CFilterBarGridCtrl::gridRightClicked, this,
            [=](int, int) { rightClick(kMenuEnrolHistory); });

    // The student picker lists every cached branch, so a member change in whichever branch refills
    // it. The class picker holds the current branch only and ignores class changes elsewhere.
    connect(&Session(), &CSession::membersChanged, this, [this](int, const QList<int>&) { FillStudentPicker(); });
    connect(&Session(), &CSession::branchesReloaded, this, [this] {
        FillStudentPicker();
        FillClassPicker();
    });
    connect(&Session(), &CSession::classMembersChanged, this, &CDlgClsMemManage::OnClassMembersChanged);
    connect(&Session(), &CSession::classesChanged, this, [this](int branchId, const QList<int>&) {
        if (Session().HasCache() && branchId == Session().Cache().curBranchId)
            FillClassPicker();
    });

    // The company's classes into the cache, then the class picker.
    const WindowHandle owner = m_reg.Handle();
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    // The worker gets the window handle and the company id by value and never touches the page,
    // which may close before the read ends. A failed read posts nothing, and the picker then waits
    // for a later notice.
    StartWorker([owner, companyId] {
        auto load = std::make_shared<dlgclsmemmanage::ClassesLoad>();
        if (CSchoolService().Read([&](CDBRemote& store) { return LoadCompanyClasses(store, companyId, load->byBranch); }).Ok())
            PostUm(owner, UM_LOAD_DONE, dlgclsmemmanage::kStageClasses, 0, load);
    });
    Layout();
}

CDlgClsMemManage::~CDlgClsMemManage() = default;

// Rebuilds the picker from the session's cache and leaves it empty when there is none. The row's
// data is the member id, which comes back as m_nSelItemData when a student is chosen. Students of
// other branches are listed too, after those of the current one.
void CDlgClsMemManage::FillStudentPicker()
{
    m_cmbStudent->m_pGrid->RemoveAll();
    if (!Session().HasCache())
        return;
    for (const BranchCache* branch : CachedBranchesCurrentFirst()) {
        const QString branchName = CachedBranchName(*branch);
        for (const auto& [id, m] : branch->members) {
            if (!m)
                continue;
            // The stored initials win; they are worked out from the name only when the record has
            // none, so the text in brackets is there for searching either way.
            const QString initials = m->mem_strJianPin.isEmpty() ? PinyinInitials(m->mem_strName) : m->mem_strJianPin;
            m_cmbStudent->m_pGrid->AddRow({branchName, QStringLiteral("%1(%2)").arg(m->mem_strName, initials),
                                           SexText(m->mem_uSex), m->mem_strPhone},
                                          nullptr, m->mem_uId);
        }
    }
    FitPickerPopup(m_cmbStudent);
}

// Also moves the page to the session's current branch. m_nBranchId must change together with the
// rows, because StartLoad() sends it with the chosen class and Listed() compares records with it.
void CDlgClsMemManage::FillClassPicker()
{
    m_cmbClass->m_pGrid->RemoveAll();
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    if (const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr)
        for (const auto& [id, cls] : branch->classes)
            if (cls)
                m_cmbClass->m_pGrid->AddRow({cls->strCourseName, cls->strClsName, cls->strClsJianPin,
                                             QStringLiteral("%1(%2)").arg(cls->strTeacher, PinyinInitials(cls->strTeacher))},
                                            nullptr, cls->uClassId);
    FitPickerPopup(m_cmbClass);
}

// The mode and the class id are kept as members so that Refresh() can repeat the load and Listed()
// can judge records arriving later.
void CDlgClsMemManage::LoadByClass(int classId)
{
    m_bByClass = true;
    m_nClassId = classId;
    StartLoad();
}

// A student who is not in the cache leaves the mode and the present list untouched. Unlike a class
// load, this one is bound to the company and not to a branch, so the list can hold memberships
// from several branches.
void CDlgClsMemManage::LoadByStudent(int memberId)
{
    if (!Session().HasCache() || !Session().Cache().FindCachedMember(memberId))
        return;
    m_bByClass = false;
    m_nMemberId = memberId;
    StartLoad();
}

// In student mode the picker's present item is taken first, provided it is still cached; otherwise
// the last loaded student is read again. In class mode the last loaded class is simply repeated.
void CDlgClsMemManage::Refresh()
{
    if (!m_bByClass) {
        const int id = static_cast<int>(m_cmbStudent->m_nSelItemData);
        if (id != 0 && Session().HasCache() && Session().Cache().FindCachedMember(id))
            m_nMemberId = id;
    }
    StartLoad();
}

// Empties the list and the attendances at once and reads the memberships on a worker. Every start
// raises the generation: if load 4 is still running when load 5 starts, the result of 4 is dropped
// in event() even when it arrives last.
void CDlgClsMemManage::StartLoad()
{
    m_btnRefresh->setEnabled(false);
    m_gridMembers->RemoveAll();
    m_members.clear();
    m_gridAttend->RemoveAll();
    m_attendances.clear();
    // Each load fills a map of its own; only the latest one's rows are taken.
    const int generation = ++m_nLoadGeneration;
    ++m_nLoadsRunning;
    const WindowHandle owner = m_reg.Handle();
    // The choice is copied to locals so that the worker's lambda captures plain values. Reading
    // the members from the worker would race with the page and could mix one load's mode with
    // another's id.
    const bool byClass = m_bByClass;
    const int branchId = m_nBranchId;
    const int classId = m_nClassId;
    const int memberId = m_nMemberId;
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    StartWorker([=] {
        auto load = std::make_shared<dlgclsmemmanage::MembersLoad>();
        load->generation = generation;
        const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
            return byClass ? CSchoolStore(store).LoadClassMembers(load->members, branchId, classId)
                           : CSchoolStore(store).LoadClassMembersOfMember(load->members, companyId, memberId);
        });
        // The payload is still posted without a connection, because event() has to count this load
        // as ended. Both paths post exactly one message per load.
        if (!read.connected) {
            PostMessageBox(owner, kNoServerText, QStringLiteral("获取报班信息失败"), MB_OK);
            load->noConnection = true;
            PostUm(owner, UM_LOAD_DONE, dlgclsmemmanage::kStageMembers, 1, load);
            return;
        }
        PostUm(owner, UM_LOAD_DONE, dlgclsmemmanage::kStageMembers, read.rc, load);
    });
}

// Receives the workers' results on the page's own thread. Posted messages other than UM_LOAD_DONE
// are swallowed here, while ordinary Qt events go on to QWidget.
bool CDlgClsMemManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    if (um.WParam() == dlgclsmemmanage::kStageClasses) {
        const auto* load = um.PayloadAs<std::shared_ptr<dlgclsmemmanage::ClassesLoad>>();
        // The class picker follows the session's notice.
        if (load)
            for (auto& [branchId, classes] : (*load)->byBranch)
                Session().RefreshClasses(branchId, std::move(classes));
        return true;
    }
    const auto* load = um.PayloadAs<std::shared_ptr<dlgclsmemmanage::MembersLoad>>();
    // Counted down before the generation check, so superseded loads are subtracted as well and the
    // counter returns to 0 once all have reported.
    --m_nLoadsRunning;
    if (!load || (*load)->generation != m_nLoadGeneration)
        return true;
    // Without a connection "刷新" stays disabled until another choice.
    if (!(*load)->noConnection)
        m_btnRefresh->setEnabled(true);
    m_members = std::move((*load)->members);
    FillMemberGrid();
    return true;
}

// Rebuilds all rows from m_members. The selection is remembered by record id, since row numbers
// shift when records come or go; if the record has left the list, nothing is reselected.
void CDlgClsMemManage::FillMemberGrid()
{
    const int selected = m_gridMembers->GetCurSelRow();
    const int selectedId = selected < 0 ? 0 : static_cast<int>(m_gridMembers->GetRowData(selected));
    m_gridMembers->RemoveAll();
    for (const auto& [id, rec] : m_members) {
        const int row = m_gridMembers->AddRow(static_cast<quintptr>(id));
        ShowMemberRow(row, *rec);
    }
    if (const int row = selectedId != 0 ? RowOf(selectedId) : -1; row >= 0)
        m_gridMembers->SelectRow(row);
}

// Tells whether the current choice would have listed this record. By student, the member alone
// decides. By class, the branch must match too and the status must lie between normal and paused,
// both included. An id of 0 means nothing was chosen yet and matches no record.
bool CDlgClsMemManage::Listed(const ClassMemberRec& rec) const
{
    if (!m_bByClass)
        return m_nMemberId != 0 && rec.uMemId == m_nMemberId;
    return m_nClassId != 0 && rec.uClsId == m_nClassId && rec.uLibId == m_nBranchId && rec.uStatu >= kClsMemNormal &&
           rec.uStatu <= kClsMemPaused;
}

// Keeps the shown list in step with the session without a new load. ids names the changed
// memberships; an empty list means that the whole branch was reloaded. Notices for a branch not in
// the cache are ignored.
void CDlgClsMemManage::OnClassMembersChanged(int branchId, const QList<int>& ids)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
    if (!branch)
        return;
    // A record shown takes the values; a new one joins when the list would hold it (or when
    // this page's own act made it); one gone leaves.
    auto take = [this](const ClassMemberRec& rec) {
        // operator[] adds an empty slot for an unknown id, and that emptiness marks the record as
        // new. A record that does not belong is erased again, since FillMemberGrid() and others
        // dereference each entry unchecked. The slot reference is dead after the erase, hence the
        // return.
        auto& slot = m_members[rec.uId];
        if (!slot && !m_bOwnAct && !Listed(rec)) {
            m_members.erase(rec.uId);
            return;
        }
        // An existing record is overwritten in place, so pointers handed out by SelectedRecord()
        // stay valid through an update.
        if (slot)
            *slot = rec;
        else
            slot = std::make_unique<ClassMemberRec>(rec);
        RedrawRecord(*slot);
    };
    if (ids.isEmpty()) {
        // A whole load of the branch: what it holds of the shown records is the server's now.
        for (const auto& [id, rec] : branch->classMembers)
            if (rec && m_members.count(id))
                take(*rec);
        return;
    }
    bool gone = false;
    for (const int id : ids) {
        const auto it = branch->classMembers.find(id);
        if (it != branch->classMembers.end() && it->second)
            take(*it->second);
        else
            gone = m_members.erase(id) != 0 || gone;
    }
    if (gone)
        FillMemberGrid();
}

// Runs one act with m_bOwnAct raised, so a membership it creates is shown even if it lies outside
// the current choice, such as a new enrolment in another class. The flag covers only notices
// delivered before RunStudentAct() returns.
bool CDlgClsMemManage::RunAct(CClsMemAct& act, const QString& connectCaption)
{
    // What the act files joins the list whatever the list was loaded for.
    m_bOwnAct = true;
    const bool done = CSchoolService(this).RunStudentAct(act, connectCaption);
    m_bOwnAct = false;
    return done;
}

// Fills one row in the column order given to MakeGrid(). The remaining lessons are derived: 48 in
// total with 12 consumed shows 36. The class teacher comes from the cached class and stays blank
// if the class is not cached; the third column is the teacher stored in the membership itself.
void CDlgClsMemManage::ShowMemberRow(int row, const ClassMemberRec& rec)
{
    const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(rec.uClsId) : nullptr;
    const QStringList texts{rec.strClsName,
                            QStringLiteral("%1(%2)").arg(rec.strMemName, PinyinInitials(rec.strMemName)),
                            rec.strTeacher,
                            rec.addDate,
                            QString::number(rec.uTotalKeShi),
                            QString::number(rec.uCostTimes),
                            QString::number(rec.uTotalKeShi - rec.uCostTimes),
                            cls ? cls->strTeacher : QString(),
                            ClassMemberStatusText(rec.uStatu)};
    for (int column = 0; column < texts.size(); ++column)
        m_gridMembers->SetItemValue(row, column, texts[column]);
    // Any status other than 0 greys the whole row.
    m_gridMembers->SetRowTextColor(row, rec.uStatu != 0 ? QColor(200, 200, 200) : QColor(0, 0, 0));
}

int CDlgClsMemManage::RowOf(int id) const
{
    for (int row = 0; row < m_gridMembers->GetRowCount(); ++row)
        if (static_cast<int>(m_gridMembers->GetRowData(row)) == id)
            return row;
    return -1;
}

// Updates the record's row, or appends one at the end if it has none yet. Appending leaves the
// other rows and the selection alone, which a full rebuild would not.
void CDlgClsMemManage::RedrawRecord(const ClassMemberRec& rec)
{
    int row = RowOf(rec.uId);
    if (row < 0)
        row = m_gridMembers->AddRow(static_cast<quintptr>(rec.uId));
    ShowMemberRow(row, rec);
}

// Returns a pointer into m_members, or null when no row is selected or the row's id is unknown. A
// finished load replaces the map and frees the record, so a caller that opens a dialog should work
// on a copy.
ClassMemberRec* CDlgClsMemManage::SelectedRecord() const
{
    const int row = m_gridMembers->GetCurSelRow();
    if (row < 0)
        return nullptr;
    auto it = m_members.find(static_cast<int>(m_gridMembers->GetRowData(row)));
    return it == m_members.end() ? nullptr : it->second.get();
}

// The common entry for the button's menu and all three right-click menus. Unknown command numbers
// are ignored.
void CDlgClsMemManage::RunCommand(int command)
{
    switch (command) {
    case kCmdClsMemHistory:
        OnShowHistory();
        break;
    case kCmdClsMemAttendances:
        OnShowAttendances(true);
        break;
    case kCmdClsMemRenew:
        OnRenew();
        break;
    case kCmdClsMemPause:
        OnStatusCommand(StatusCommand::kPause);
        break;
    case kCmdClsMemResume:
        OnStatusCommand(StatusCommand::kResume);
        break;
    case kCmdClsMemFinish:
        OnStatusCommand(StatusCommand::kFinish);
        break;
    case kCmdClsMemPayArrears:
        OnPayArrears();
        break;
    case kCmdClsMemWithdraw:
        OnWithdraw();
        break;
    case kCmdClsMemGiveLessons:
        OnGiveLessons();
        break;
    case kCmdClsMemTransfer:
        OnTransferClass();
        break;
    case kCmdClsMemCorrectHours:
        OnCorrectHours();
        break;
    case kCmdHistoryDelete:
        OnDeleteHistory();
        break;
    case kCmdHistoryEdit:
        OnEditHistory();
        break;
    case kCmdClsMemDeleteAttendances:
        OnDeleteAttendances();
        break;
    default:
        break;
    }
}

bool CDlgClsMemManage::CommitOrder(EnrolmentOrder& order)
{
    CEnrolmentAct act(order);
    return RunAct(act, kErrorCaption);
}

// Nothing is written by the dialog itself: it only builds the order, and CommitOrder() writes it.
// The student is checked before the order is built, so an order without one never reaches the act.
void CDlgClsMemManage::OnEnrol()
{
    if (!RightRulePasses(NeedsRight(70), true))
        return;
    CDlgClsMemEdit dlg(nullptr, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!dlg.HasStudent()) {
        ShowMessageBox(QStringLiteral("找不到学员账户，报班失败"), kErrorCaption, MB_OK);
        return;
    }
    EnrolmentOrder order = dlg.BuildOrder();
    CommitOrder(order);
}

void CDlgClsMemManage::OnRenew()
{
    ClassMemberRec* rec = ChosenRecord(false, "请选中您要续费的学员", "数据绑定错误，请联系软件厂商处理", kTipCaption);
    if (!rec)
        return;
    // The dialog keeps a pointer to this copy while it is open. The page's own record could be
    // freed meanwhile by a load that ends.
    const ClassMemberRec selected = *rec;
    CDlgClsMemEdit dlg(&selected, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The order is built before the student check here, because a missing student is not final for
    // a renewal: the block below reads him from the server and completes the order.
    EnrolmentOrder order = dlg.BuildOrder();
    if (!dlg.HasStudent()) {
        std::unique_ptr<MemberRec> member;
        if (!CSchoolService(this)
                 .Read([&](CDBRemote& store) {
                     // The callback returns 0 whatever it finds, so the result of the read speaks
                     // only about the connection. A missing member shows as a null pointer and
                     // gets its own message.
                     member = CMemberStore(store).GetMember(selected.uCompId, selected.uLibId, selected.uMemId);
                     return 0;
                 })
                 .connected) {
            ShowMessageBox(kNoServerText, kErrorCaption, MB_OK);
            return;
        }
        if (!member) {
            ShowMessageBox(QStringLiteral("获取学员账号信息失败"), kErrorCaption, MB_OK);
            return;
        }
        // The member's own values replace those in the enrolment, so the membership and the
        // balance being charged belong to the same student. The session gets him too, which lets
        // later lookups find him in the cache.
        order.student = *member;
        order.enrol.uMemId = member->mem_uId;
        order.enrol.strMemName = member->mem_strName;
        order.enrol.strMemCId = member->mem_strCardId;
        order.enrol.uCompId = member->mem_uCompId;
        Session().PutMember(*member);
    }
    CommitOrder(order);
}

void CDlgClsMemManage::OnStatusCommand(StatusCommand command)
{
    ClassMemberRec* rec = SelectedRecord();
    if (!rec) {
        const char* text = command == StatusCommand::kPause    ? "选中您要暂停的学员"
                           : command == StatusCommand::kResume ? "选中您要启用的学员"
                                                               : "请选中您要标记的会员";
        ShowMessageBox(QString::fromUtf8(text), kTipCaption, MB_OK);
        return;
    }
    int newStatus = 0;
    // An empty refusal means the command is allowed, and only then is newStatus used.
    const QString refusal = StatusCommandRefusal(command, *rec, newStatus);
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, kTipCaption, MB_OK);
        return;
    }
    CMemberStatusAct act(*rec, newStatus, StatusCommandCaption(command), Session().User());
    RunAct(act, StatusCommandCaption(command));
}

// Looks up the open arrears and the student first, then leaves the payment to the act. The status
// check comes before the read, so memberships not in arrears cost no connection.
void CDlgClsMemManage::OnPayArrears()
{
    const ClassMemberRec* selected = SelectedRecord();
    if (!selected) {
        ShowMessageBox(QStringLiteral("请选中您要补交的会员"), kTipCaption, MB_OK);
        return;
    }
    if (selected->uStatu != kClsMemArrears) {
        ShowMessageBox(QStringLiteral("非欠费状态"), kTipCaption, MB_OK);
        return;
    }
    // A copy: a load that ends while the payment dialog waits replaces the page's records.
    ClassMemberRec rec = *selected;
    ArrearsDue due;
    MemberRec student;
    // What the payment dialog asks for; the act marks the arrears paid under its lock first.
    bool found = false;
    const SchoolRead read = CSchoolService(this).Read([&](CDBRemote& store) {
        // 0 is a found row, 1 means none and a negative value is a failure of the store. The last
        // two show their message here and leave found false, so the method ends below without a
        // second message or a payment.
        const int rc = FindUnpaidArrears(store, rec, due);
        if (rc != 0) {
            ShowMessageBox(rc < 0 ? store.GetLastErrorText() : QStringLiteral("数据关联错误，未查询到欠费详情"), kTipCaption, MB_OK);
            return 0;
        }
        found = StudentCopy(store, rec, student, kTipCaption);
        return 0;
    });
    if (!read.connected) {
        ShowMessageBox(kNoServerText, kTipCaption, MB_OK);
        return;
    }
    if (!found)
        return;
    CArrearsAct act(rec, due, student);
    RunAct(act, kTipCaption);
}

// Reads the attendances of the selected membership into the side grid. The old rows go before the
// read, so a failure leaves the grid empty and not filled with another student's records. Once
// opened, the panel stays.
void CDlgClsMemManage::OnShowAttendances(bool showPanel)
{
    ClassMemberRec* rec = SelectedRecord();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中您要查看的会员"), kTipCaption, MB_OK);
        return;
    }
    if (showPanel && !m_bAttendPanel) {
        m_bAttendPanel = true;
        Layout();
    }
    m_nCurrentId = rec->uId;
    m_gridAttend->RemoveAll();
    m_attendances.clear();
    if (const SchoolRead read = CSchoolService(this).ReadMembershipAttendances(*rec, m_attendances); !read.Ok()) {
        ShowMessageBox(read.error, kErrorCaption, MB_OK);
        return;
    }
    for (const auto& a : m_attendances)
        m_gridAttend->AddRow({a->strMemName, a->daKaDate}, a->uId);
}

void CDlgClsMemManage::OnShowHistory()
{
    if (!m_bHistoryPanel) {
        m_bHistoryPanel = true;
        Layout();
    }
    // The rows go before the records, because each row refers to its record by address. The panel
    // has already opened at this point, so it appears empty when no membership is selected.
    m_historyRows->Clear();
    m_history.clear();
    ClassMemberRec* rec = SelectedRecord();
    if (!rec) {
        ShowMessageBox(QStringLiteral("请选中您要查看的会员"), kTipCaption, MB_OK);
        return;
    }
    m_nCurrentId = rec->uId;
    if (const SchoolRead read = CSchoolService(this).ReadMembershipHistory(*rec, m_history); !read.Ok()) {
        ShowMessageBox(read.error, kErrorCaption, MB_OK);
        return;
    }
    FillHistoryGrid();
}

void CDlgClsMemManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

// Places the three grids by hand. At 1000 x 600 with both panels open, top is 38; the members get
// 743 x 417, the history lies below them from y 457 with height 139, and the attendances take x
// 752 with width 247 over the full height.
void CDlgClsMemManage::Layout()
{
    const int w = width();
    const int h = height();
    const int top = m_btnAdd ? m_btnAdd->geometry().bottom() + 1 + 2 : 50;
    int listW = w - 6;
    int listH = h - top - 6;
    if (m_bAttendPanel) {
        // The members and the history share this width, since the attendance column runs beside
        // both. A panel not yet opened takes no space.
        listW = (3 * w - 27) / 4;
        m_gridAttend->setGeometry(3 + listW + 6, top, (w - 9) / 4, h - top - 4);
        m_gridAttend->show();
    }
    if (m_bHistoryPanel) {
        listH = (h - top - 6) * 3 / 4;
        m_gridHistory->setGeometry(3, top + listH + 2, listW, listH / 3);
        m_gridHistory->show();
    }
    // The lower bound of 10 keeps the size positive when the window is smaller than the margins
    // and the buttons need.
    m_gridMembers->setGeometry(3, top, std::max(listW, 10), std::max(listH, 10));
}

// ---- history, moves and corrections ----

bool CDlgClsMemManage::StudentCopy(CDBRemote& store, const ClassMemberRec& rec, MemberRec& out, const QString& caption)
{
    // The cached student is preferred and saves a read. One fetched from the server is put into
    // the session as well. On false the message has already been shown and out is unchanged, so
    // callers just stop.
    if (const MemberRec* cached = Session().HasCache() ? Session().Cache().FindCachedMember(rec.uMemId) : nullptr) {
        out = *cached;
        return true;
    }
    auto member = CMemberStore(store).GetMember(rec.uCompId, rec.uLibId, rec.uMemId);
    if (!member) {
        ShowMessageBox(store.GetLastErrorText(), caption, MB_OK);
        return false;
    }
    out = *member;
    Session().PutMember(*member);
    return true;
}

void CDlgClsMemManage::FillHistoryGrid()
{
    m_historyRows->Clear();
    for (const auto& h : m_history) {
        // A row with a non-zero mode and no lesson consumed shows "未启用" in both date columns;
        // after the first consumed lesson its dates appear. left(10) cuts a stamp to the length of
        // a yyyy-MM-dd date.
        const bool notStarted = h->uMode != 0 && h->uCostTimes == 0;
        const QString from = notStarted ? QStringLiteral("未启用") : h->strFromDate.left(10);
        const QString to = notStarted ? QStringLiteral("未启用") : h->strToDate.left(10);
        m_historyRows->Add(*h, {h->strMemName, QString::number(h->uXueFei), QString::number(h->uTotalKeShi),
                                QString::number(h->uZengSongKeci), QString::number(h->uCostTimes), h->addDate.left(10),
                                from, to, h->strRemark});
    }
}

// Separates two failures: no row selected, and a selected row whose record cannot be found. A null
// return means the user has already been told. The pointer belongs to the page's lists.
ClassMemberRec* CDlgClsMemManage::ChosenRecord(bool history, const char* noRow, const char* noRecord,
                                               const QString& caption)
{
    CFilterBarGridCtrl* grid = history ? m_gridHistory : m_gridMembers;
    if (grid->GetCurSelRow() < 0) {
        ShowMessageBox(QString::fromUtf8(noRow), caption, MB_OK);
        return nullptr;
    }
    ClassMemberRec* rec = history ? SelectedHistory() : SelectedRecord();
    if (!rec)
        ShowMessageBox(QString::fromUtf8(noRecord), caption, MB_OK);
    return rec;
}

// For commands that only a membership in normal status may start. It checks the page's present
// copy of the status and returns null after showing the reason.
ClassMemberRec* CDlgClsMemManage::NormalSelected(const char* noRow, const char* notNormal,
                                                 const QString& notNormalCaption)
{
    ClassMemberRec* rec = SelectedRecord();
    if (!rec) {
        ShowMessageBox(QString::fromUtf8(noRow), kTipCaption, MB_OK);
        return nullptr;
    }
    if (rec->uStatu != kClsMemNormal) {
        ShowMessageBox(QString::fromUtf8(notNormal), notNormalCaption, MB_OK);
        return nullptr;
    }
    return rec;
}

ClassMemberRec* CDlgClsMemManage::SelectedHistory() const
{
    const ClassMemberRec* shown = m_historyRows->Current();
    // Compares addresses against the records that m_history holds now, so only a pointer it still
    // owns is returned, and as a record the caller may change.
    for (const auto& h : m_history)
        if (shown && h.get() == shown)
            return h.get();
    return nullptr;
}

void CDlgClsMemManage::OnDeleteHistory()
{
    if (!RightRulePasses(NeedsRight(106), true))
        return;
    ClassMemberRec* selected = ChosenRecord(true, "先选中要删除的报班历史", "数据绑定错误，找不到对应的报班历史", kErrorCaption);
    if (!selected)
        return;
    // The copy outlives the record: the entry is erased from m_history after the act, while its
    // ids are still needed to find the membership.
    const ClassMemberRec h = *selected;
    if (const Refusal r = HistoryDeleteRefusal(h); r.Refused()) {
        ShowMessageBox(r.text, r.caption, MB_OK);
        return;
    }
    if (ShowMessageBox(HistoryDeleteQuestion(h), QStringLiteral("删除报班历史将会同时删除推介学员的赠送课次！"),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // A referral gift needs a second confirmation, because deleting it leaves the referred
    // student's own enrolment in place.
    if (h.uBaoBanType == kEnrolReferralGift &&
        ShowMessageBox(QStringLiteral("删除赠送课时 不会删除推介的报班课次\r\n如果要一并删除被推介学员的报班课次，请到被推介学员的"
                              "报班历史中删除\r\n是否继续？"),
               kTipCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // This second check comes after the questions and before the act, so a refusal here still
    // leaves everything unwritten.
    if (const Refusal r = HistoryDeleteLateRefusal(h); r.Refused()) {
        ShowMessageBox(r.text, r.caption, MB_OK);
        return;
    }
    CHistoryUndoAct act(h);
    if (!RunAct(act, kErrorCaption))
        return;
    // The grid row still refers to the freed record until FillHistoryGrid() clears the rows, so
    // the two calls must stay together.
    std::erase_if(m_history, [&](const auto& rec) { return rec->uId == h.uId; });
    FillHistoryGrid();
    // The membership lost the lessons (the session's notice shows it), or is gone when none
    // were left: the session never held it, so the page takes it out itself.
    if (act.Membership())
        return;
    // Matched by class and member, because h.uId is the id of the history row and not of the
    // membership. The break is required: the erase invalidates the iterator.
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (it->second->uClsId == h.uClsId && it->second->uMemId == h.uMemId) {
            m_members.erase(it);
            FillMemberGrid();
            break;
        }
}

void CDlgClsMemManage::OnEditHistory()
{
    if (!RightRulePasses(NeedsRight(107), true))
        return;
    ClassMemberRec* selected =
        ChosenRecord(true, "请选中你要修改的报班历史", "数据绑定错误，没有找到相应的报班历史", kTipCaption);
    if (!selected)
        return;
    ClassMemberRec h = *selected;
    // The edit mark is set on the copy only and cleared again before the copy goes back into the
    // list, so the listed record never carries it.
    h.bEdit = 1;
    CDlgClsMemEdit dlg(&h, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const ClassMemberRec edited = dlg.BuildOrder().enrol;
    // Stays empty when the correction leaves the payment alone; it is filled below only if the
    // payment has to be redone.
    MemberRec student;
    const bool redo = CorrectionRedoesPayment(h, edited);
    if (redo) {
        {
            std::unique_ptr<CashFlowRec> old;
            QString error;
            if (!CSchoolService(this)
                     .Read([&](CDBRemote& store) {
                         old = CMoneyStore(store).GetCashFlowEntry(h.uFkId);
                         // The error text is taken inside the callback, where the store is at
                         // hand, and shown after the read has ended.
                         if (!old)
                             error = store.GetLastErrorText();
                         return 0;
                     })
                     .connected) {
                ShowMessageBox(kNoServerText, kErrorCaption, MB_OK);
                return;
            }
            if (!old) {
                ShowMessageBox(error, QStringLiteral("获取付款流水失败"), MB_OK);
                return;
            }
            // The student is found through the old payment's member id, since it is that account
            // the balance part returns to. He must be cached; otherwise the correction stops with
            // nothing written.
            const MemberRec* cached =
                Session().HasCache() ? Session().Cache().FindCachedMember(old->ls_uMemId) : nullptr;
            if (!cached) {
                ShowMessageBox(QStringLiteral("找不到会员数据"), QStringLiteral("数据关联错误"), MB_OK);
                return;
            }
            // The old payment's balance part comes back before the new one is taken: the
            // dialog may spend it. Only a copy is raised; the cache follows the server.
            student = *cached;
            // With 100 on the account and 30 of the old payment taken from it, the copy holds 130,
            // which is what the new payment can draw on.
            student.mem_dYuE = (Money::FromRecord(student.mem_dYuE) + Money::FromRecord(old->ls_fYuE)).ToRecord();
        }
    }
    CHistoryCorrectionAct act(h, edited, redo, student);
    if (!RunAct(act, kErrorCaption))
        return;
    // The act's own version of the row is taken over and not the dialog's, so the grid shows the
    // record as the act left it.
    h = act.History();
    h.bEdit = 0;
    *selected = h;
    FillHistoryGrid();
}

// The dialog settles refund, paid amount and mode; the act then writes them. Only a membership in
// normal status gets this far.
void CDlgClsMemManage::OnWithdraw()
{
    if (!RightRulePasses(NeedsRight(72), true))
        return;
    ClassMemberRec* rec = NormalSelected("请选中要退班的学员", "非正常状态学员不能退班", QStringLiteral("当前状态不支持退班"));
    if (!rec)
        return;
    // A copy: a load that ends while the dialog waits replaces the page's records.
    ClassMemberRec selected = *rec;
    CDlgClsMemTuiBan dlg(selected, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The act lowers the refund only by lessons consumed beyond what the dialog counted.
    selected.uCostTimes = dlg.Counted();
    CWithdrawalAct act(selected, dlg.Refund(), dlg.Paid(), dlg.Mode(), Session().User());
    if (!RunAct(act, kTipCaption))
        return;
    // Compares the refund agreed in the dialog with the one the act recorded. The note is empty
    // when there is nothing to tell, and it can be built only after the act has succeeded.
    if (const QString note = LoweredRefundNote(dlg.Refund(), act.Record().uTuiFei); !note.isEmpty())
        ShowMessageBox(note, kTipCaption, MB_OK);
}

void CDlgClsMemManage::OnGiveLessons()
{
    ClassMemberRec* rec = NormalSelected("请选中要转增课时的会员", "非正常状态班课不能转增！", kTipCaption);
    if (!rec)
        return;
    m_nCurrentId = rec->uId;
    const ClassMemberRec giver = *rec;
    CDlgClsMemZhuanZeng dlg(giver, this);
    // The giver's row follows the session's notice of the lessons he has left.
    dlg.exec();
}

void CDlgClsMemManage::OnTransferClass()
{
    if (!RightRulePasses(NeedsRight(71), true))
        return;
    ClassMemberRec* rec = NormalSelected("请选中要调班的学员", "非正常状态学员不能调班", QStringLiteral("当前状态不支持调班"));
    if (!rec)
        return;
    const MemberRec* cached = Session().HasCache() ? Session().Cache().FindCachedMember(rec->uMemId) : nullptr;
    if (!cached) {
        ShowMessageBox(QStringLiteral("数据绑定错误"), kTipCaption, MB_OK);
        return;
    }
    // The order is filled in two steps. The old membership and the student are copied before the
    // dialog opens, so a load ending meanwhile cannot free them; the new enrolment and the amounts
    // follow from the dialog's answers.
    ClassTransferOrder order;
    order.old = *rec;
    order.student = *cached;
    CDlgClsMemChangeCls dlg(order.old, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The class is looked up by id after the dialog has closed. No choice and a class no longer
    // cached both end in the same message, before anything is written.
    const ClassRec* cls = Session().Cache().FindCachedClass(dlg.NewClassId());
    if (!cls) {
        ShowMessageBox(QStringLiteral("请选择转入班级"), kTipCaption, MB_OK);
        return;
    }
    // The membership belongs to the new class's branch, which may be another than the page's.
    order.enrol = BuildTransferEnrolment(order.old, *cls, dlg.NewTuition(), dlg.NewMaterial(), dlg.NewLessons(),
                                         dlg.Memo(), cls->uLibId != 0 ? cls->uLibId : m_nBranchId, Session().User());
    order.amount = dlg.Amount();
    order.paidTuition = dlg.PaidTuition();
    order.refundMode = dlg.Mode();
    CClassTransferAct act(order, Session().User());
    RunAct(act, kErrorCaption);
}

void CDlgClsMemManage::OnCorrectHours()
{
    if (!RightRulePasses(NeedsRight(93), true))
        return;
    ClassMemberRec* rec = ChosenRecord(false, "请选中您要矫正课时的学员", "数据绑定错误，请联系软件厂商处理", kTipCaption);
    if (!rec)
        return;
    // The correction takes a membership in whatever status, unlike withdrawal or transfer. The
    // dialog is given the total, consumed and given lessons of this copy.
    ClassMemberRec selected = *rec;
    CDlgKeShiJiaoZheng dlg(this);
    dlg.SetCurrent(selected.uTotalKeShi, selected.uCostTimes, selected.uZengSongKeci);
    if (dlg.exec() != QDialog::Accepted)
        return;
    CHourCorrectionAct act(selected, dlg.Added(), dlg.GivenAdded(), dlg.Reason(), Session().User());
    RunAct(act, QStringLiteral("课时矫正失败"));
}

// The empty read only tests the connection, so a missing server is reported before the import
// starts.
void CDlgClsMemManage::OnImport()
{
    if (!CSchoolService(this).Read([](CDBRemote&) { return 0; }).connected) {
        ShowMessageBox(kNoServerText, kErrorCaption, MB_OK);
        return;
    }
    // The imported students reach the picker through the session's notice.
    RunEnrolmentImport(this);
}
