/*
 * Shows one branch's cached members in a grid and reloads members from the server without blocking
 * the window. StartLoad hands the reading to a worker, whose results come back as UM_LOAD_DONE
 * events. TakeLoadPart turns each into small steps queued in m_work, which change the session's
 * cache, fill the grid and copy the card table. The load lasts from StartLoad to EndLoad, with
 * m_loading set and the refresh button disabled. The add, modify and delete buttons work through
 * CMemberService and leave the rows to the session's membersChanged notice, which OnMembersChanged
 * turns into redrawn, added or dropped rows.
 */
#include "members/members/dlgmembermanage.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "members/members/dlgmembermerge.h"
#include "members/members/memberlistlogic.h"
#include "members/memberservice.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/cachefiles.h"
#include "shell/loggedinuser.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include <cstdint>
#include <optional>

namespace dlgmembermanage {
constexpr int kRightAdd = 18;
constexpr int kRightModify = 19;
constexpr int kRightDelete = 20;
} // namespace dlgmembermanage

namespace {
const QString kWarn = QStringLiteral("警告");
// UM_LOAD_DONE of the card table's rewrite, after the two stages of the member load.
constexpr int kStageCardsSaved = 3;

} // namespace

// m_rows is built from *m_grid, so m_grid has to stay declared before it in the class. Its two
// lambdas translate between a record and its id, the second by a fresh lookup in the cache.
CDlgMemberManage::CDlgMemberManage(QWidget* parent)
    : QWidget(parent), m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)),
      m_grid(new CFilterBarGridCtrl(1, this)),
      m_rows(*m_grid, {},
             {[](const MemberRec& m) { return m.mem_uId; },
              [this](int id) { return ListedMember(id); }})
{
    ApplyWindowBackground(this);
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_companyId = Session().HasCache() ? Session().Cache().companyId : 0;

    auto* btnAdd = new QPushButton(QStringLiteral("添加"), this);
    auto* btnModify = new QPushButton(QStringLiteral("修改"), this);
    auto* btnDelete = new QPushButton(QStringLiteral("删除"), this);
    auto* btnReset = new QPushButton(QStringLiteral("重置密码"), this);
    auto* btnMerge = new QPushButton(QStringLiteral("会员合并"), this);
    // Buttons are 75 wide at a pitch of 83: the six start at 8, 91, 174, 257, 340 and 423, so the
    // last one ends at 498.
    int x = 8;
    for (QPushButton* b : {btnAdd, btnModify, btnDelete, btnReset, m_btnRefresh, btnMerge}) {
        b->setGeometry(x, 12, 75, 26);
        x += 83;
    }
    connect(btnAdd, &QPushButton::clicked, this, &CDlgMemberManage::OnAdd);
    connect(btnModify, &QPushButton::clicked, this, &CDlgMemberManage::OnModify);
    connect(btnDelete, &QPushButton::clicked, this, &CDlgMemberManage::OnDelete);
    connect(btnReset, &QPushButton::clicked, this, &CDlgMemberManage::OnResetPassword);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgMemberManage::OnRefresh);
    connect(btnMerge, &QPushButton::clicked, this, &CDlgMemberManage::OnMerge);

    m_grid->Create(QRect(2, 50, 400, 300), this, 1);
    // The loop below runs over the column names, so this array needs at least as many widths as
    // MemberListColumns returns names.
    const int widths[] = {60, 60, 40, 80, 80, 60, 100};
    const QStringList columns = MemberListColumns();
    for (int c = 0; c < columns.size(); ++c)
        m_grid->SetColumnAlignment(m_grid->AddColumn(columns[c], widths[c]), Qt::AlignCenter);
    m_grid->EnableColumnAutoSize(true);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (m_grid->GetCurSelRow() >= 0)
            OnModify();
        else
            OnAdd();
    });
    connect(&Session(), &CSession::membersChanged, this, &CDlgMemberManage::OnMembersChanged);
    // Nothing is filled from the cache here: the list is filled once the load's first stage has
    // been adopted.
    StartLoad();
}

CDlgMemberManage::~CDlgMemberManage() = default;

// ---- the list ----

void CDlgMemberManage::ShowRow(int row, const MemberRec& m)
{
    const QStringList texts = MemberListTexts(m);
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
}

// Fills in one go: with SIZE_MAX the count never runs out, so m_filling is false on return. A
// sliced fill still queued in m_work then finds nothing left to do and adds no second set of rows.
void CDlgMemberManage::FillList()
{
    StartFill();
    FillSome(SIZE_MAX);
}

// The record belongs to the cache, so the pointer is for immediate use; look it up again after
// anything that may change the cache.
MemberRec* CDlgMemberManage::ListedMember(int memberId) const
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    return branch ? branch->FindMember(memberId) : nullptr;
}

// Each id is judged by whether it has a row and whether it has a record. Both: redrawn. Row only:
// the member has left the branch. Record only: a row is appended, unless the running fill will
// still reach it. With m_fillNext 300 and m_fillLast 900, id 500 is left to the fill, while 200
// (already passed) and 950 (beyond its end) get their rows here.
void CDlgMemberManage::OnMembersChanged(int branchId, const QList<int>& memberIds)
{
    if (branchId != m_branchId)
        return;
    // A load's own notices: its fill follows.
    if (memberIds.isEmpty()) {
        if (!m_loading)
            Relist();
        return;
    }
    bool gone = false;
    for (const int id : memberIds) {
        const int row = m_rows.RowOfId(id);
        const MemberRec* member = ListedMember(id);
        if (row >= 0 && member)
            ShowRow(row, *member);
        else if (row >= 0)
            gone = true;
        // A fill in progress lists it when it gets there.
        else if (member && !(m_filling && id >= m_fillNext && id <= m_fillLast))
            ShowRow(m_grid->AddRow(static_cast<quintptr>(id)), *member);
    }
    // Done once after the loop, so row numbers don't shift while the other ids are being handled.
    if (gone)
        Relist();
}

// The selection is remembered as an id because row numbers may change with the refill. If that
// member is gone, no row is selected again.
void CDlgMemberManage::Relist()
{
    const int selected = m_rows.IdAt(m_grid->GetCurSelRow());
    FillList();
    if (const int row = m_rows.RowOfId(selected); selected != 0 && row >= 0)
        m_grid->SelectRow(row);
}

// Notes the first and last id to list and adds no rows itself. The emptiness test has to come
// before begin() and rbegin() are read; with no branch or no members m_filling stays false and
// FillSome reports completion at once.
void CDlgMemberManage::StartFill()
{
    m_grid->RemoveAll();
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    m_filling = branch && !branch->members.empty();
    if (m_filling) {
        m_fillNext = branch->members.begin()->first;
        m_fillLast = branch->members.rbegin()->first;
    }
}

// Lists the next slice and remembers where to go on. With ids 3, 7, 9, 12 and a count of 2, the
// first call adds 3 and 7, sets m_fillNext to 9 and returns false; the second adds 9 and 12 and
// returns true.
bool CDlgMemberManage::FillSome(std::size_t count)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    if (!branch)
        m_filling = false;
    if (!m_filling)
        return true;
    // By id, not iterator: the map may change between slices. A member added meanwhile has
    // its row already.
    auto it = branch->members.lower_bound(m_fillNext);
    // An entry without a record adds no row but still uses up count, so the length of a slice
    // stays bounded.
    for (; it != branch->members.end() && it->first <= m_fillLast && count > 0; ++it, --count)
        if (it->second)
            ShowRow(m_grid->AddRow(static_cast<quintptr>(it->first)), *it->second);
    if (it == branch->members.end() || it->first > m_fillLast)
        m_filling = false;
    else
        m_fillNext = it->first;
    return !m_filling;
}

// ---- loading ----

void CDlgMemberManage::StartLoad()
{
    if (m_loading || !Session().HasCache())
        return;
    m_loading = true;
    m_btnRefresh->setEnabled(false);
    // The worker gets copies of plain values and a window handle, not the page itself, so
    // everything it needs from the session is read here first.
    const WindowHandle owner = m_registration.Handle();
    const int companyId = m_companyId;
    const int branchId = m_branchId;
    const std::vector<int> others = OtherCachedBranchIds(Session().Cache(), branchId);
    // The worker reads into records of its own; the cache changes here, on UM_LOAD_DONE.
    StartWorker([owner, companyId, branchId, others] { RunMemberLoad(owner, companyId, branchId, others); });
}

// The guard is repeated before the grid is cleared: StartLoad would return early for the same
// reasons and leave an empty list behind.
void CDlgMemberManage::OnRefresh()
{
    if (m_loading || !Session().HasCache())
        return;
    m_grid->RemoveAll();
    m_branchId = Session().Cache().curBranchId;
    StartLoad();
}

namespace {
// Records a slice takes: a slice runs for a few milliseconds, these bound one step of it.
constexpr std::size_t kAdoptStep = 512;
constexpr std::size_t kRowStep = 256;
constexpr std::size_t kCardStep = 1024;
} // namespace

// Runs on the window thread. A queued step returns true when it is finished and false to be called
// again, and later steps wait for it. Each path through here has to lead to EndLoad in the end, or
// the refresh button stays disabled and no further load can start.
void CDlgMemberManage::TakeLoadPart(const UmEvent& um)
{
    if (um.WParam() == kStageCardsSaved) {
        EndLoad();
        return;
    }
    const MemberLoadPayload* payload = um.PayloadAs<MemberLoadPayload>();
    // The payload handle is copied because the event is gone by the time the queued steps run; the
    // lambdas that capture it keep the data alive.
    MemberLoadPayload part = payload ? *payload : nullptr;
    // Taken in order behind what an earlier stage still has to do.
    if (!part || !Session().HasCache()) {
        m_work.Add([this] {
            EndLoad();
            return true;
        });
        return;
    }
    if (part->failed) {
        m_work.Add([this, part] {
            ShowMessageBox(part->error, part->caption, MB_OK);
            EndLoad();
            return true;
        });
        return;
    }
    if (part->stage == 1) {
        // Held by shared_ptr because the step is called repeatedly and has to find its progress
        // again. The members are moved out of the payload, so it must not be read for them
        // afterwards.
        auto adoption = std::make_shared<MemberAdoption>(MemberAdoption::OfBranch(m_branchId, std::move(part->members)));
        m_work.Add([adoption, branchId = m_branchId] {
            return Session().StepMembers(branchId, [&adoption](AppCache& cache) { return adoption->Step(cache, kAdoptStep); });
        });
        // Queued rather than called directly: StartFill takes its id bounds from the branch's map,
        // which is complete only after the adoption step.
        m_work.Add([this] {
            StartFill();
            return true;
        });
        m_work.Add([this] { return FillSome(kRowStep); });
        return;
    }
    auto adoption = std::make_shared<MemberAdoption>();
    m_work.Add([this, adoption, part] {
        if (!Session().HasCache())
            return true;
        // The branches are those cached once the page's branch is in.
        *adoption = MemberAdoption::OfOtherBranches(Session().Cache(), m_branchId, std::move(part->members));
        return true;
    });
    m_work.Add([adoption] {
        return Session().StepMembers(0, [&adoption](AppCache& cache) { return adoption->Step(cache, kAdoptStep); });
    });
    // The card table is rewritten off the window thread; the load ends when it is written.
    auto copy = std::make_shared<std::optional<CardTableCopy>>();
    m_work.Add([copy] {
        if (!g_localStore || !Session().HasCache())
            return true;
        // Created on the first call, so the copy starts only after the adoption queued before it.
        // With no local store or cache it stays empty, and the next step ends the load directly.
        if (!*copy)
            copy->emplace();
        return (*copy)->Step(kCardStep);
    });
    m_work.Add([this, copy] {
        // If the save starts, the load stays open until its kStageCardsSaved message arrives;
        // otherwise no message will come and it ends here.
        if (!*copy || !StartSavingCardCopyToLocal(m_registration.Handle(), kStageCardsSaved, std::move(**copy)))
            EndLoad();
        return true;
    });
}

void CDlgMemberManage::EndLoad()
{
    m_loading = false;
    m_btnRefresh->setEnabled(true);
}

// ---- buttons ----

void CDlgMemberManage::OnAdd()
{
    if (!Session().HasCache())
        return;
    m_branchId = Session().Cache().curBranchId;
    if (!HasRight(dlgmembermanage::kRightAdd, true))
        return;
    MemberRec rec;
    int existing = 0;
    // A non-zero existing means the entry turned out to be a member already on file, so nothing is
    // added.
    if (!RunMemberEditor(rec, this, existing) || existing != 0)
        return;
    // Set after the editor because FormToMember writes neither the branch nor the company.
    rec.mem_uLibId = m_branchId;
    rec.mem_uCompId = Session().Cache().companyId;
    // The row comes with the session's notice.
    CMemberService(this).AddMember(rec);
}

void CDlgMemberManage::OnModify()
{
    if (!HasRight(dlgmembermanage::kRightModify, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请选中您要修改的会员"), kErrorCaption, MB_OK);
        return;
    }
    const MemberRec* cached =
        Session().HasCache() ? Session().Cache().FindCachedMember(static_cast<int>(m_grid->GetRowData(row))) : nullptr;
    if (!cached)
        return;
    // The editor fills a copy: the cached record changes only after the commit.
    const MemberRec read = *cached;
    // Both versions go to the service: read as the state before editing, rec as the state after
    // it.
    MemberRec rec = read;
    int existing = 0;
    if (!RunMemberEditor(rec, this, existing))
        return;
    CMemberService(this).ModifyMember(read, rec);
}

void CDlgMemberManage::OnDelete()
{
    if (!HasRight(dlgmembermanage::kRightDelete, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0 || !Session().HasCache()) {
        ShowMessageBox(QStringLiteral("请选中你要删除的会员"), kWarn, MB_OK);
        return;
    }
    const int memberId = static_cast<int>(m_grid->GetRowData(row));
    const MemberRec* listed = Session().Cache().FindCachedMember(memberId);
    // Falls back to the page's branch when the record is no longer cached.
    const int branchId = listed ? listed->mem_uLibId : m_branchId;
    const CMemberService service(this);
    // Refused and QueryFailed stop here, AskTrials needs a yes first, and other verdicts go
    // straight on to the question naming the member.
    const MemberDeleteCheck check = service.CheckDelete(memberId, branchId);
    if (check.verdict == MemberDeleteVerdict::Refused || check.verdict == MemberDeleteVerdict::QueryFailed) {
        ShowMessageBox(check.text, check.caption, MB_OK);
        return;
    }
    if (check.verdict == MemberDeleteVerdict::AskTrials && ShowMessageBox(check.text, check.caption, MB_YESNO) != IDYES)
        return;
    // Looked up afresh, since the cache may have changed while the check and its message box were
    // running.
    const MemberRec* member = Session().Cache().FindCurBranchMember(memberId);
    if (!member)
        return;
    if (ShowMessageBox(QStringLiteral("是否要删除 会员【%1】？").arg(member->mem_strName), kWarn, MB_YESNO) != IDYES)
        return;
    // The row leaves with the session's notice.
    service.DeleteMember(*member);
}

void CDlgMemberManage::OnResetPassword()
{
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请选中要重置密码的会员"), kTipCaption, MB_OK);
        return;
    }
    const QString failed = QStringLiteral("重置密码失败");
    const MemberRec* member =
        Session().HasCache() ? Session().Cache().FindCurBranchMember(static_cast<int>(m_grid->GetRowData(row))) : nullptr;
    if (!member) {
        ShowMessageBox(QStringLiteral("数据绑定错误"), failed, MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("是否真的要重置 %1 的登陆密码？").arg(member->mem_strName), kTipCaption, MB_YESNO) != IDYES)
        return;
    CMemberService(this).ResetPassword(*member);
}

void CDlgMemberManage::OnMerge()
{
    ShowMemberMerge();
}

// ---- window ----

bool CDlgMemberManage::event(QEvent* e)
{
    // The type test makes the cast below valid. Each UmEvent counts as handled, even one whose
    // message is not used here.
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE)
        TakeLoadPart(um);
    return true;
}

// Keeps the grid below the button row with a margin of 2 at the sides and bottom: a page of 800 by
// 600 gives a grid of 796 by 548. qMax prevents negative sizes in a tiny window.
void CDlgMemberManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 52));
}

// With a parent given, Qt deletes the page along with it, so the caller must release or destroy
// the pointer before the parent goes.
std::unique_ptr<QWidget> CreateMemberListPage(QWidget* parent)
{
    return std::make_unique<CDlgMemberManage>(parent);
}
