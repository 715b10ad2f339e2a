/*
 * Looks up the check-ins of a student, a class or both in one branch and deletes selected ones.
 * Choosing a member loads his memberships into the summary grid; a click there sets the class
 * filter, which Query combines with the member to fill the detail grid. These reads run on worker
 * threads that never touch the window: each posts UM_LOAD_DONE to its handle, and event takes the
 * result over on the UI thread. Memberships and details are accepted only if they carry the newest
 * generation. DeleteSelected works directly on the UI thread and then corrects the loaded records
 * instead of reading them again.
 */
#include "school/reports/dlgquerydaka.h"

#include "data/readfailures.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/rollcall/checkindelete.h"
#include "school/consultations/schoolpickers.h"
#include "school/students/dlgclsmemlogic.h"
#include "school/schoolservice.h"
#include "school/consultations/schoolpickers.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include <set>

namespace dlgquerydaka {
namespace {

const QString kDeleteFailed = QStringLiteral("删除打卡记录失败");

// Sent as the WParam of UM_LOAD_DONE, so that event can tell which payload type to expect. The
// values only have to differ from each other.
constexpr int kStageMembers = 0;
constexpr int kStageDetails = 2;
constexpr int kStageMemberships = 4;

// The load structs are filled by a worker and travel to the window in a shared_ptr, which keeps
// the records alive until the message has been handled.
struct MembersLoad {
    int branchId = 0;
    RecordMap<MemberRec> members;
};
// The generation is the value of m_nGeneration when the load was started; event compares it with
// the current one to recognise an outdated result.
struct MembershipsLoad {
    int generation = 0;
    RecordMap<ClassMemberRec> memberships;
};
struct DetailsLoad {
    int generation = 0;
    RecordList<AttendanceRec> records;
};

// The tag also determines the last argument of Create, 102 for the summary grid and 101 for the
// detail grid. The rectangle is only a starting value, since resizeEvent places both grids.
CFilterBarGridCtrl* MakeGrid(int tag, QWidget* page, const std::vector<std::pair<const char*, int>>& columns)
{
    auto* grid = new CFilterBarGridCtrl(tag, page, page);
    grid->Create(QRect(2, 50, 400, 200), page, 100 + tag);
    for (const auto& [name, width] : columns)
        grid->AddColumn(QString::fromUtf8(name), width);
    grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->EnableColumnAutoSize(true);
    return grid;
}

} // namespace
} // namespace dlgquerydaka

namespace {

// A read that left its list empty says why: an empty list is not one with no rows.
void TellFailedRead(WindowHandle owner, const SchoolRead& read, const QString& list)
{
    // This runs on the worker threads, hence the window handle and PostMessageBox where the UI
    // thread uses ShowMessageBox. A missing connection is told first and with its own text,
    // because there is then no result code worth reporting.
    if (!read.connected) {
        PostMessageBox(owner, kNoServerText, kTipCaption, MB_OK);
        return;
    }
    ReadFailures failed;
    if (failed.Note(read.rc, list, read.error) != 0)
        PostMessageBox(owner, failed.Text(), kErrorCaption, MB_OK);
}

} // namespace

CDlgQueryDaKa::CDlgQueryDaKa(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("上课记录"));
    ApplyWindowBackground(this);
    // Taken once and kept for the life of the window: the member list, the queries and the
    // deletion all use this branch, even if the session's current branch changes. It is 0 when
    // there is no cache.
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    auto* memberLabel = new QLabel(QStringLiteral("会员:"), this);
    memberLabel->setGeometry(8, 14, 40, 20);
    m_cmbMember = new CCombGrid(this);
    m_cmbMember->InitGrid();
    m_cmbMember->setGeometry(50, 10, 180, 26);
    m_cmbMember->m_pGrid->SetColumns(
        {QStringLiteral("学员卡号"), QStringLiteral("学员姓名"), QStringLiteral("简拼"), QStringLiteral("联系电话")});
    m_cmbMember->m_nTextCol = 1;
    m_btnQuery = new QPushButton(QStringLiteral("查询"), this);
    m_btnQuery->setGeometry(240, 10, 70, 26);
    m_btnExport = new QPushButton(QStringLiteral("导出"), this);
    m_btnExport->setGeometry(318, 10, 80, 26);
    m_btnDelete = new QPushButton(QStringLiteral("删除打卡记录"), this);
    m_btnDelete->setGeometry(406, 10, 110, 26);
    m_lblDetail = new QLabel(QStringLiteral("打卡明细:"), this);

    m_gridSummary = dlgquerydaka::MakeGrid(2, this,
                                           {{"学员证号", 80}, {"学员姓名", 80}, {"课程", 80}, {"总课时", 80}, {"消耗课时", 80},
                                            {"剩余课时", 80}, {"状态", 80}});
    m_gridDetail = dlgquerydaka::MakeGrid(1, this,
                                          {{"学员证号", 80}, {"学员姓名", 80}, {"简拼", 40}, {"打卡班级", 80}, {"授课教师", 80},
                                           {"打卡时间", 80}, {"备注", 80}});

    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgQueryDaKa::Query);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgQueryDaKa::Export);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgQueryDaKa::DeleteSelected);
    // The item data of a picker row is the member id that FillMemberPicker stored with it.
    connect(m_cmbMember, &CCombGrid::selEndOk, this,
            [this] { ChooseMember(static_cast<int>(m_cmbMember->m_nSelItemData)); });
    connect(m_gridSummary, &CFilterBarGridCtrl::gridClicked, this, [this](int, int row) { OnSummaryClick(row); });
    // A single click only sets the class filter and the export mode; a double click on a row also
    // runs the query for that class at once. The row data is the class id, and a negative row
    // means that no row was hit.
    connect(m_gridSummary, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) {
        if (row < 0)
            return;
        m_nClassId = static_cast<int>(m_gridSummary->GetRowData(row));
        Query();
    });
    connect(m_gridDetail, &CFilterBarGridCtrl::gridClicked, this, [this](int, int) { OnDetailClick(); });
    connect(m_gridDetail, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) { OnDetailClick(); });

    // The branch's members, when the cache has none yet.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    if (branch && !branch->members.empty()) {
        FillMemberPicker();
    } else {
        const WindowHandle owner = m_reg.Handle();
        const int branchId = m_nBranchId;
        // Each increment needs exactly one UM_LOAD_DONE, because event counts down once per
        // message. A worker therefore has to post even when its read failed.
        ++m_nRunning;
        // Captures plain values and not this, as the window may be closed while the read is still
        // running.
        StartWorker([owner, branchId] {
            auto load = std::make_shared<dlgquerydaka::MembersLoad>();
            load->branchId = branchId;
            CSchoolService().ReadBranchStudents(branchId, load->members);
            PostUm(owner, UM_LOAD_DONE, dlgquerydaka::kStageMembers, 0, load);
        });
    }
}

void CDlgQueryDaKa::FillMemberPicker()
{
    m_cmbMember->m_pGrid->RemoveAll();
    // Looks the branch up by the stored id and not as the current one, so the picker matches the
    // branch that the queries use. Without a cache or branch the picker stays empty.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
    if (branch)
        for (const auto& [id, m] : branch->members) {
            if (!m)
                continue;
            // The initials are written into the cached record itself, so they are worked out once
            // and found ready at the next fill.
            if (m->mem_strJianPin.isEmpty())
                m->mem_strJianPin = PinyinInitials(m->mem_strName);
            m_cmbMember->m_pGrid->AddRow({m->mem_strCardId, m->mem_strName, m->mem_strJianPin, m->mem_strPhone},
                                         nullptr, m->mem_uId);
        }
    FitPickerPopup(m_cmbMember);
}

void CDlgQueryDaKa::ChooseMember(int memberId)
{
    m_nMemberId = memberId;
    m_memberships.clear();
    m_gridSummary->RemoveAll();
    // Outdates every load still under way, so details or memberships requested for the previous
    // member are dropped when they arrive.
    const int generation = ++m_nGeneration;
    ++m_nRunning;
    const WindowHandle owner = m_reg.Handle();
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    StartWorker([owner, companyId, memberId, generation] {
        auto load = std::make_shared<dlgquerydaka::MembershipsLoad>();
        load->generation = generation;
        const SchoolRead read = CSchoolService().ReadMembershipsOfStudent(companyId, memberId, load->memberships);
        TellFailedRead(owner, read, QStringLiteral("学员的报班"));
        // Rows read before a failure are thrown away, so a partial list cannot pass for the
        // student's complete memberships. The empty load is still posted to keep m_nRunning
        // balanced.
        if (!read.Ok())
            load->memberships.clear();
        PostUm(owner, UM_LOAD_DONE, dlgquerydaka::kStageMemberships, 0, load);
    });
    m_btnQuery->setFocus();
}

void CDlgQueryDaKa::OnSummaryClick(int row)
{
    m_nExportMode = 2;
    m_btnExport->setText(QStringLiteral("导出汇总"));
    // A click beside the rows switches the export to the summary but keeps the class filter chosen
    // before.
    if (row >= 0)
        m_nClassId = static_cast<int>(m_gridSummary->GetRowData(row));
}

void CDlgQueryDaKa::OnDetailClick()
{
    m_nExportMode = 1;
    m_btnExport->setText(QStringLiteral("导出明细"));
}

void CDlgQueryDaKa::Query()
{
    m_attendances.clear();
    m_gridDetail->RemoveAll();
    // m_nMemberId keeps the last choice even when the user empties the picker's text, so it is
    // reset here; the query then goes by class alone. In both filters 0 means not chosen.
    if (m_cmbMember->GetText().trimmed().isEmpty())
        m_nMemberId = 0;
    if (m_nMemberId == 0 && m_nClassId == 0) {
        ShowMessageBox(QStringLiteral("学员和班级至少选择一个"), kTipCaption, MB_OK);
        return;
    }
    // The worker gets copies, since the UI thread may change the fields while the read is running.
    const int branchId = m_nBranchId, memberId = m_nMemberId, classId = m_nClassId;
    const int generation = ++m_nGeneration;
    ++m_nRunning;
    const WindowHandle owner = m_reg.Handle();
    StartWorker([owner, branchId, memberId, classId, generation] {
        auto load = std::make_shared<dlgquerydaka::DetailsLoad>();
        load->generation = generation;
        const SchoolRead read = CSchoolService().ReadAttendances(branchId, memberId, classId, load->records);
        TellFailedRead(owner, read, QStringLiteral("打卡记录"));
        if (read.connected && read.rc != 0)
            load->records.clear();
        // Only a read that answered can say that there are no check-ins.
        PostUm(owner, UM_LOAD_DONE, dlgquerydaka::kStageDetails, read.Ok() ? 1 : 0, load);
    });
}

bool CDlgQueryDaKa::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    // Other messages of this kind are consumed without effect.
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    // Counted down before looking at the stage or the generation, because an outdated result also
    // ends a load that was counted at its start.
    --m_nRunning;
    if (um.WParam() == dlgquerydaka::kStageMembers) {
        const auto* load = um.PayloadAs<std::shared_ptr<dlgquerydaka::MembersLoad>>();
        const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
        // The cache may have received its members from elsewhere while the worker was reading;
        // those are kept and the loaded ones dropped. The picker is filled from the cache in
        // either case.
        if (load && branch && branch->members.empty())
            Session().ReplaceMembers(m_nBranchId, std::move((*load)->members));
        FillMemberPicker();
    } else if (um.WParam() == dlgquerydaka::kStageMemberships) {
        const auto* load = um.PayloadAs<std::shared_ptr<dlgquerydaka::MembershipsLoad>>();
        // Choosing two members quickly gives, say, generations 3 and 4. When the load with 3
        // arrives, m_nGeneration is already 4, so it is ignored and only the second member's
        // classes are shown.
        if (load && (*load)->generation == m_nGeneration) {
            m_memberships = std::move((*load)->memberships);
            FillSummary();
        }
    } else if (um.WParam() == dlgquerydaka::kStageDetails) {
        const auto* load = um.PayloadAs<std::shared_ptr<dlgquerydaka::DetailsLoad>>();
        if (load && (*load)->generation == m_nGeneration) {
            m_attendances = std::move((*load)->records);
            // FillDetails reports an empty list as nothing found, so after a failed read, with
            // LParam 0, it must not run. The failure has already been told by the worker.
            if (um.LParam() != 0)
                FillDetails();
        }
    }
    return true;
}

void CDlgQueryDaKa::FillSummary()
{
    m_gridSummary->RemoveAll();
    // The sixth text is the lessons left, total minus used: 40 and 12 give 28. The class id goes
    // along as row data, which the click handlers turn into the class filter.
    for (const auto& [id, m] : m_memberships)
        m_gridSummary->AddRow({m->strMemCId, m->strMemName, m->strClsName, QString::number(m->uTotalKeShi),
                               QString::number(m->uCostTimes), QString::number(m->uTotalKeShi - m->uCostTimes),
                               ClassMemberStatusText(m->uStatu)},
                              static_cast<quintptr>(m->uClsId));
}

void CDlgQueryDaKa::FillDetails()
{
    m_gridDetail->RemoveAll();
    if (m_attendances.empty()) {
        ShowMessageBox(QStringLiteral("没有找到上课记录，请确认该学员是否在您所查询的班级"), kTipCaption, MB_OK);
        return;
    }
    // The check-in id goes along as row data; DeleteSelected collects the ids to delete from
    // there.
    for (const auto& a : m_attendances)
        m_gridDetail->AddRow({a->strMemCId, a->strMemName, PinyinInitials(a->strMemName), a->strClsName, a->strTeacher,
                              a->daKaDate, a->strRemark},
                             static_cast<quintptr>(a->uId));
}

void CDlgQueryDaKa::Export()
{
    // The mode is 0 until one of the grids has been clicked, and nothing is exported before that.
    if (m_nExportMode == 2)
        m_gridSummary->ExportToExcel(QStringLiteral("汇总"), QStringLiteral("sheet1"));
    else if (m_nExportMode == 1)
        m_gridDetail->ExportToExcel(QStringLiteral("明细"), QStringLiteral("sheet1"));
}

void CDlgQueryDaKa::DeleteSelected()
{
    if (!RightRulePasses(NeedsRight(92), true))
        return;
    if (ShowMessageBox(QStringLiteral("删除后不可恢复，是否真的要删除这些选中的打卡记录？"), kTipCaption, MB_YESNO) != IDYES)
        return;
    // The membership of the filtered class is needed because the deletion also changes its count
    // of used lessons. If the class is not among the loaded memberships, nothing is deleted. The
    // pointer leads into m_memberships, which must not be refilled before the new count is written
    // below.
    ClassMemberRec* membership = nullptr;
    for (const auto& [id, m] : m_memberships)
        if (m->uClsId == m_nClassId) {
            membership = m.get();
            break;
        }
    if (!membership) {
        ShowMessageBox(QStringLiteral("数据绑定错误"), dlgquerydaka::kDeleteFailed, MB_OK);
        return;
    }
    CheckInDeletion what{m_nBranchId, m_nClassId, m_nMemberId, {}};
    for (const int row : m_gridDetail->GetSelectedRows())
        what.ids.push_back(static_cast<int>(m_gridDetail->GetRowData(row)));
    CheckInDeletionResult result;
    // On failure the method ends here, leaving the loaded records and both grids as they were.
    if (!CSchoolService(this).DeleteCheckIns(what, result, dlgquerydaka::kDeleteFailed,
                                             QStringLiteral("删除打卡记录失败（同步打卡次数出错）")))
        return;
    // Rows matched only when the student is chosen; the others stay.
    if (result.deleted > 0 || m_nMemberId != 0) {
        const std::set<int> gone(what.ids.begin(), what.ids.end());
        std::erase_if(m_attendances, [&](const auto& a) { return gone.count(a->uId) != 0; });
    }
    // A negative value brings no new count and leaves the old one; 0 is a real count and is taken
    // over.
    if (result.costTimes >= 0)
        membership->uCostTimes = result.costTimes;
    // Both grids are rebuilt from the corrected records. If the used lessons of a class with 40
    // fall from 12 to 11, the summary now shows 29 left instead of 28.
    FillDetails();
    FillSummary();
}

void CDlgQueryDaKa::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = std::max(width() - 4, 10);
    // QRect::bottom lies one pixel above the real lower edge, hence the 1; with the button at 10
    // and 26 high, top is 46.
    const int top = m_btnQuery->geometry().bottom() + 1 + 10;
    // The summary gets a third of the remaining height, but at least 60. At a height of 600 that
    // is 184, which puts the label at 250 and the detail grid at 280 with a height of 318.
    const int labelY = top + std::max((height() - top) / 3, 60) + 20;
    m_gridSummary->setGeometry(2, top, w, std::max(labelY - 20 - top, 10));
    m_lblDetail->setGeometry(4, labelY, 100, 20);
    const int detailTop = labelY + 20 + 10;
    m_gridDetail->setGeometry(2, detailTop, w, std::max(height() - 2 - detailTop, 10));
}
