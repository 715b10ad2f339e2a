/*
 * Lists the current branch's members in a grid and runs a recharge for the selected one. OnRefresh
 * loads the members and hands them to the session; the grid is filled by ShowMembers when the
 * session's membersChanged notice comes back. OnRecharge takes the amounts from the dialog, runs
 * them as a CRechargeAct and reports the outcome, and the changed balance reaches the row by the
 * same notice. m_branchId ties the two paths together, as notices for another branch are ignored.
 */
#include "members/money/dlgrechargemanage.h"

#include "data/appcache.h"
#include "data/records/records_members.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"
#include "members/money/dlgrecharge.h"
#include "members/money/rechargelogic.h"
#include "members/memberservice.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kRechargeRight = 24;
} // namespace

// Builds the page without loading: the grid stays empty until a refresh or a matching notice.
// m_rows takes a reference to the grid, so m_grid must stay declared before it in the class.
CDlgRechargeManage::CDlgRechargeManage(QWidget* parent)
    : QWidget(parent), m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)),
      m_btnRecharge(new QPushButton(QStringLiteral("充值"), this)), m_grid(new CFilterBarGridCtrl(-1, this)),
      m_rows(*m_grid, {},
             {[](const MemberRec& m) { return m.mem_uId; },
              [](int id) -> const MemberRec* {
                  // Finds the member by id in the cache of the moment, so no record pointer has to
                  // be kept here across a refresh.
                  return Session().HasCache() ? Session().Cache().FindCurBranchMember(id) : nullptr;
              }})
{
    ApplyWindowBackground(this);
    m_btnRefresh->setGeometry(8, 8, 75, 24);
    m_btnRecharge->setGeometry(91, 8, 75, 24);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgRechargeManage::OnRefresh);
    connect(m_btnRecharge, &QPushButton::clicked, this, &CDlgRechargeManage::OnRecharge);
    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    m_grid->AddColumn(QStringLiteral("会员卡号"), 70);
    m_grid->AddColumn(QStringLiteral("会员姓名"), 100);
    m_grid->AddColumn(QStringLiteral("联系电话"), 100);
    m_grid->AddColumn(QStringLiteral("账户余额"), 80);
    m_grid->AddColumn(QStringLiteral("注册日期"), 80);
    m_grid->AddColumn(QStringLiteral("备注"), 100);
    m_grid->EnableColumnAutoSize(true);
    // The cell of the double click is ignored; OnRecharge works on the grid's current selection,
    // as it does for the button.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) { OnRecharge(); });
    connect(&Session(), &CSession::membersChanged, this, &CDlgRechargeManage::ShowMembers);
}

CDlgRechargeManage::~CDlgRechargeManage() = default;

void CDlgRechargeManage::OnRefresh()
{
    m_rows.Clear();
    // Must be set before RefreshMembers below, since ShowMembers drops notices whose branch
    // differs from it. The rows are already cleared, so a failed load leaves an empty grid.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    RecordMap<MemberRec> loaded;
    const MemberRead read = CMemberService(this).LoadBranchMembers(m_branchId, loaded);
    if (!read.connected) {
        ShowMessageBox(kNoServerText, QStringLiteral("提示"), MB_OK);
        return;
    }
    if (!read.Ok())
        return;
    // The rows follow from the session's notice.
    Session().RefreshMembers(m_branchId, std::move(loaded));
}

void CDlgRechargeManage::ShowMembers(int branchId, const QList<int>& ids)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
    if (branchId != m_branchId || !branch)
        return;
    // No ids means the whole branch may have changed, so all rows are rebuilt from the cache.
    if (ids.isEmpty()) {
        m_rows.Clear();
        for (const auto& [id, member] : branch->members)
            m_rows.Add(*member, RechargeGridTexts(*member));
        return;
    }
    // Named members are rewritten in their existing rows, which keeps the row order. With ids 7
    // and 9 and a row only for 7, that row gets new texts and 9 adds nothing.
    for (int row = 0; row < m_grid->GetRowCount(); ++row) {
        const int id = m_rows.IdAt(row);
        const MemberRec* member = ids.contains(id) ? branch->FindMember(id) : nullptr;
        if (!member)
            continue;
        const QStringList texts = RechargeGridTexts(*member);
        for (int c = 0; c < texts.size(); ++c)
            m_grid->SetItemValue(row, c, texts[c]);
    }
}

void CDlgRechargeManage::OnRecharge()
{
    if (!HasRight(kRechargeRight, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("先从列表中选中要充值的会员"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const MemberRec* member = m_rows.At(row);
    if (!member) {
        ShowMessageBox(QStringLiteral("会员信息获取失败"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgRecharge dlg(*member, this);
    // A runner set by SetDialogRunner replaces the modal loop, but its result is judged the same
    // way.
    const int result = m_runDialog ? m_runDialog(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    // The act works on its own copy of the member, so act.Member() carries the new balance for the
    // success text.
    CRechargeAct act(*member, dlg.Amount(), dlg.Bonus());
    const ActResult run = CMemberService(this).RunQuietly(act);
    // The dialog judges the amount alone; a negative total is caught here. An amount of 50 with a
    // bonus of -60 ends at this step, before anything is written.
    if (run.step == ActStep::Check) {
        ShowMessageBox(run.message.text, run.message.caption, run.message.flags);
        return;
    }
    if (run.step == ActStep::Connect) {
        ShowMessageBox(kNoServerText, QStringLiteral("提示"), MB_OK);
        return;
    }
    if (!run.Ok()) {
        ShowMessageBox(run.message.text, QStringLiteral("错误"), MB_OK);
        return;
    }
    // The row follows from the session's notice.
    ShowMessageBox(RechargeSuccessText(act.Member(), dlg.Amount(), dlg.Bonus()), QStringLiteral("充值成功"), MB_OK);
}

void CDlgRechargeManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect's bottom() is one less than top plus height: for buttons at 8 with height 24 it is 31,
    // so the edge is 32. The grid then starts at 40 and ends 8 above the page's lower edge; qMax
    // keeps a tiny page from giving negative sizes.
    const int bottom = m_btnRefresh->geometry().bottom() + 1;
    m_grid->setGeometry(8, bottom + 8, qMax(0, width() - 16), qMax(0, height() - bottom - 16));
}

std::unique_ptr<QWidget> CreateRechargePage(QWidget* parent)
{
    return std::make_unique<CDlgRechargeManage>(parent);
}
