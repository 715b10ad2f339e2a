/*
 * Lists the members of a branch and adds, edits, deletes and resets them on the server, keeping
 * the shared cache in step. Loading runs on a worker that reports back through UM_LOAD_DONE
 * events: the first part fills the cache and the grid, the next brings the other branches'
 * members, and a last event says the card table is saved. m_loading covers this whole chain and
 * blocks a second load. Rows carry the member's id, and the handlers look the record up in the
 * cache when they need it.
 */
#include "members/dlgmembermanage.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/rights.h"
#include "data/textutil.h"
#include "members/dlgmembermerge.h"
#include "members/memberlistlogic.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/cachefiles.h"
#include "shell/memberdialogs.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

// HasRight is asked for these numbers by OnAdd, OnModify and OnDelete.
constexpr int kRightAdd = 18;
constexpr int kRightModify = 19;
constexpr int kRightDelete = 20;
const QString kNoServer = QStringLiteral("连接服务器失败（可能是网速太慢）");
const QString kError = QStringLiteral("错误");
const QString kWarn = QStringLiteral("警告");
const QString kTip = QStringLiteral("提示");
// UM_LOAD_DONE of the card table's rewrite, after the two stages of the member load.
constexpr int kStageCardsSaved = 3;

} // namespace

CDlgMemberManage::CDlgMemberManage(QWidget* parent)
    : QWidget(parent), m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)),
      m_grid(new CFilterBarGridCtrl(1, this))
{
    ApplyWindowBackground(this);
    // Without a cache both ids stay 0, and StartLoad then returns at once, so the page opens
    // empty.
    m_branchId = g_appCache ? g_appCache->curBranchId : 0;
    m_companyId = g_appCache ? g_appCache->companyId : 0;

    auto* btnAdd = new QPushButton(QStringLiteral("添加"), this);
    auto* btnModify = new QPushButton(QStringLiteral("修改"), this);
    auto* btnDelete = new QPushButton(QStringLiteral("删除"), this);
    auto* btnReset = new QPushButton(QStringLiteral("重置密码"), this);
    auto* btnMerge = new QPushButton(QStringLiteral("会员合并"), this);
    // The step of 83 is a width of 75 and a gap of 8, which puts the six buttons at 8, 91, 174,
    // 257, 340 and 423.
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
    // Read by column index, so there must be a width for every name that MemberListColumns
    // returns.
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

void CDlgMemberManage::FillList()
{
    m_grid->RemoveAll();
    // Uses the page's own m_branchId, which stays on the branch being shown until a refresh or an
    // add takes over the current one.
    const BranchCache* branch = g_appCache ? g_appCache->FindBranch(m_branchId) : nullptr;
    if (!branch)
        return;
    for (const auto& [id, m] : branch->members)
        if (m)
            ShowRow(m_grid->AddRow(static_cast<quintptr>(id)), *m);
}

// ---- loading ----

void CDlgMemberManage::StartLoad()
{
    if (m_loading || !g_appCache)
        return;
    m_loading = true;
    m_btnRefresh->setEnabled(false);
    // The worker gets copies of the window handle and the ids, not the page's this pointer, so it
    // never reads the page's members from its own thread.
    const WindowHandle owner = m_registration.Handle();
    const int companyId = m_companyId;
    const int branchId = m_branchId;
    // The worker reads into records of its own; the cache changes here, on UM_LOAD_DONE.
    StartWorker([owner, companyId, branchId] { RunMemberLoad(owner, companyId, branchId); });
}

void CDlgMemberManage::OnRefresh()
{
    if (m_loading || !g_appCache)
        return;
    // The rows go at once, and the list stays empty until the first part arrives. The branch is
    // read again here, so a refresh follows a change of the current branch.
    m_grid->RemoveAll();
    m_branchId = g_appCache->curBranchId;
    StartLoad();
}

void CDlgMemberManage::TakeLoadPart(const UmEvent& um)
{
    // This event is known by its WParam alone and is handled before the payload is looked at. The
    // parts of the load are told apart by part->stage instead.
    if (um.WParam() == kStageCardsSaved) {
        EndLoad();
        return;
    }
    const MemberLoadPayload* payload = um.PayloadAs<MemberLoadPayload>();
    // The payload is const, but get() still gives a part that may be changed, which lets the
    // member records be moved out below instead of copied.
    MemberLoadPart* part = payload ? payload->get() : nullptr;
    if (!part || !g_appCache) {
        EndLoad();
        return;
    }
    if (part->failed) {
        MsgBox(part->error, part->caption, MB_OK);
        EndLoad();
        return;
    }
    if (part->stage == 1) {
        AdoptBranchMembers(*g_appCache, m_branchId, std::move(part->members));
        // Returns without EndLoad: the user can already work with the list while the refresh
        // button stays disabled for the parts still to come.
        FillList();
        return;
    }
    // Any part whose stage is not 1 lands here. The grid is not refilled, since it shows only the
    // page's branch.
    AdoptOtherBranchMembers(*g_appCache, m_branchId, std::move(part->members));
    // The card table is rewritten off the window thread; the load ends when it is written.
    if (!StartSavingCachedCardsToLocal(m_registration.Handle(), kStageCardsSaved))
        EndLoad();
}

// Every way out of a load must come through here, or the button stays disabled and later refreshes
// return without doing anything.
void CDlgMemberManage::EndLoad()
{
    m_loading = false;
    m_btnRefresh->setEnabled(true);
}

// ---- buttons ----

void CDlgMemberManage::OnAdd()
{
    if (!g_appCache)
        return;
    m_branchId = g_appCache->curBranchId;
    if (!HasRight(kRightAdd, true))
        return;
    MemberRec rec;
    int existing = 0;
    // A nonzero existing ends the add even though the editor was confirmed, so nothing is inserted
    // in that case.
    if (!RunMemberEditor(rec, this, existing) || existing != 0)
        return;
    // Branch and company are set after the editor has run, so they come from the page and the
    // cache whatever the editor left in the record.
    rec.mem_uLibId = m_branchId;
    rec.mem_uCompId = g_appCache->companyId;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(kNoServer, kWarn, MB_OK);
        return;
    }
    if (store->AddNewMember(rec) != 0) {
        MsgBox(store->GetLastErrorText(), kError, MB_OK);
        return;
    }
    // The cache keeps no password.
    rec.ClearPassword();
    const int id = rec.mem_uId;
    auto cached = std::make_unique<MemberRec>(rec);
    // The reference stays valid as long as cached owns the record, so the row is filled before
    // ownership goes to the cache in the last line.
    const MemberRec& shown = *cached;
    const int row = m_grid->AddRow(static_cast<quintptr>(id));
    ShowRow(row, shown);
    g_appCache->PutCachedMember(std::move(cached));
}

void CDlgMemberManage::OnModify()
{
    if (!HasRight(kRightModify, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        MsgBox(QStringLiteral("请选中您要修改的会员"), kError, MB_OK);
        return;
    }
    MemberRec* rec = g_appCache ? g_appCache->FindCachedMember(static_cast<int>(m_grid->GetRowData(row))) : nullptr;
    if (!rec)
        return;
    // The editor changes the cached record in place. This copy is put back on a cancel, a missing
    // connection or a failed update, so the cache never keeps values the server did not take.
    const MemberRec before = *rec;
    int existing = 0;
    if (!RunMemberEditor(*rec, this, existing)) {
        *rec = before;
        return;
    }
    auto store = OpenRemoteStore();
    if (!store) {
        *rec = before;
        MsgBox(kNoServer, kError, MB_OK);
        return;
    }
    rec->bNameChanged = 0;
    // The text of the error is read from the same store after the transaction has ended, and the
    // record is restored before the message box appears.
    if (RunTransaction(*store, [&] { return store->UpdateMember(*rec); }) != 0) {
        *rec = before;
        MsgBox(store->GetLastErrorText(), kError, MB_OK);
        return;
    }
    ShowRow(row, *rec);
}

void CDlgMemberManage::OnDelete()
{
    if (!HasRight(kRightDelete, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0 || !g_appCache) {
        MsgBox(QStringLiteral("请选中你要删除的会员"), kWarn, MB_OK);
        return;
    }
    const int memberId = static_cast<int>(m_grid->GetRowData(row));
    const MemberRec* listed = g_appCache->FindCachedMember(memberId);
    // The member's own branch is preferred for the check; the page's branch stands in when the
    // member is not in the cache.
    const int branchId = listed ? listed->mem_uLibId : m_branchId;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(kNoServer, kError, MB_OK);
        return;
    }
    // Four outcomes are handled here: a refusal and a failed query end the delete, AskTrials needs
    // a yes to go on, and anything else goes straight to the final question.
    const MemberDeleteCheck check = CheckMemberDelete(*store, *g_appCache, memberId, branchId);
    if (check.verdict == MemberDeleteVerdict::Refused || check.verdict == MemberDeleteVerdict::QueryFailed) {
        MsgBox(check.text, check.caption, MB_OK);
        return;
    }
    if (check.verdict == MemberDeleteVerdict::AskTrials && MsgBox(check.text, check.caption, MB_YESNO) != IDYES)
        return;
    // From here on the member must be in the current branch; if it is not found there, the delete
    // ends without a message.
    const MemberRec* member = g_appCache->FindCurBranchMember(memberId);
    if (!member)
        return;
    if (MsgBox(QStringLiteral("是否要删除 会员【%1】？").arg(member->mem_strName), kWarn, MB_YESNO) != IDYES)
        return;
    if (store->DeleteMember(member->mem_uLibId, member->mem_uId) != 0) {
        MsgBox(store->GetLastErrorText(), kError, MB_OK);
        return;
    }
    // A deleted member leaves the cache too, so that no picker offers it.
    g_appCache->RemoveCachedMember(memberId);
    // Rebuilt from the cache, which no longer has the member. The pointer member is not used after
    // the removal above.
    FillList();
}

void CDlgMemberManage::OnResetPassword()
{
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        MsgBox(QStringLiteral("请选中要重置密码的会员"), kTip, MB_OK);
        return;
    }
    const QString failed = QStringLiteral("重置密码失败");
    // An id that is not found in the current branch is reported as a binding error, the same as a
    // missing cache.
    const MemberRec* member =
        g_appCache ? g_appCache->FindCurBranchMember(static_cast<int>(m_grid->GetRowData(row))) : nullptr;
    if (!member) {
        MsgBox(QStringLiteral("数据绑定错误"), failed, MB_OK);
        return;
    }
    // The question comes before the connection is opened, so a no costs no wait for the server.
    if (MsgBox(QStringLiteral("是否真的要重置 %1 的登陆密码？").arg(member->mem_strName), kTip, MB_YESNO) != IDYES)
        return;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(kNoServer, failed, MB_OK);
        return;
    }
    if (store->ResetMemberPassword(*member) != 0) {
        MsgBox(store->GetLastErrorText(), failed, MB_OK);
        return;
    }
    MsgBox(QStringLiteral("密码已经被重置成会员手机号"), QStringLiteral("重置密码成功"), MB_OK);
}

void CDlgMemberManage::OnMerge()
{
    ShowMemberMerge();
}

// ---- window ----

bool CDlgMemberManage::event(QEvent* e)
{
    // The cast below is valid only for this event type; everything else goes to QWidget. Messages
    // of this type other than UM_LOAD_DONE are taken as handled and dropped.
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE)
        TakeLoadPart(um);
    return true;
}

void CDlgMemberManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The grid keeps 50 pixels free above for the buttons and 50 below: a page of 800 by 600 gets
    // a grid of 796 by 500. qMax stops a tiny page from giving a negative size.
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 100));
}

std::unique_ptr<QWidget> CreateMemberListPage(QWidget* parent)
{
    return std::make_unique<CDlgMemberManage>(parent);
}
