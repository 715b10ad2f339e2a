/*
 * Connects the members dialogs to the shell. One call installs three runners, through which other
 * code can open the payment, card renewal and member editor dialogs without including them, and
 * then registers the pages by command code. Each registration carries a factory that builds its
 * page on request, so nothing is created at this point. Some entries also name a right, and the
 * deposits page takes a refresh event.
 */
#include "members/memberspages.h"

#include "members/cards/dlgbkcardclsmanage.h"
#include "members/cards/dlgbkcardmanage.h"
#include "members/cards/dlgbkcardxuqi.h"
#include "members/money/dlgliushui.h"
#include "members/money/dlgcouponsmanage.h"
#include "members/members/dlgmemberedit.h"
#include "members/members/dlgmembermanage.h"
#include "members/members/dlgmembermerge.h"
#include "members/money/dlgpay.h"
#include "members/money/dlgrechargemanage.h"
#include "members/money/dlgyajinmanage.h"
#include "shell/memberdialogs.h"
#include "shell/pageregistry.h"

#include <QSpinBox>
#include <QWidget>

void RegisterMembersPages()
{
    SetPaymentRunner([](PaymentRec& pay, QWidget* parent) { return CDlgPay(&pay, parent).exec() == QDialog::Accepted; });
    SetCardRenewalRunner([](MemberCardRec& card, const CardTypeRec& type, QWidget* parent, int& months) {
        // The dialog works on card through a pointer, so the months are reckoned from this copy of
        // the card as it was before the dialog opened. On a cancel, months keeps the caller's
        // value.
        const MemberCardRec read = card;
        CDlgBKCardXuQi dlg(&card, &type, parent);
        if (dlg.DoModal() != IDOK)
            return false;
        months = RenewalBasisOf(read, type, dlg.PeriodsSpin()->value()).months;
        return true;
    });
    // existing carries a member id back only when the editor was opened for a new record (mem_uId
    // 0); for a record that already has an id it is always 0.
    SetMemberEditorRunner([](MemberRec& rec, QWidget* parent, int& existing) { CDlgMemberEdit dlg(&rec, parent); const bool ok = dlg.exec() == QDialog::Accepted; existing = rec.mem_uId == 0 ? dlg.m_nMemberId : 0; return ok; });
    RegisterPage({.code = 805, .label = "书卡类型管理", .create = [](const NavRequest&) { return CreateCardTypesPage(nullptr); }});
    RegisterPage({.code = 806, .label = "会员书卡管理", .create = [](const NavRequest& r) { return CreateCardListPage(r.argument, nullptr); }});
    RegisterPage({.code = 807, .label = "押金管理", .right = NeedsRight(21),
                  .create = [](const NavRequest&) { return CreateDepositsPage(nullptr); },
                  .notify = [](QWidget& page, PageEvent event) {
                      // The cast is unchecked: it relies on this entry's own factory having made
                      // the page, so the two must change together.
                      if (event == PageEvent::RefreshDeposits)
                          static_cast<CDlgYaJinManage&>(page).Reload();
                  }});
    RegisterPage({.code = 1275, .label = "代金券管理", .right = NeedsRight(39),
                  .create = [](const NavRequest&) { return CreateCouponsPage(nullptr); }});
    RegisterPage({.code = 809, .label = "会员管理", .right = NeedsRight(17), .create = [](const NavRequest&) { return CreateMemberListPage(nullptr); }});
    // Registered as a window of its own, and the dialog is constructed here directly.
    RegisterPage({.code = kMemberMergeCommand, .kind = PageKind::Window, .label = "会员合并", .right = NeedsRight(108), .create = [](const NavRequest&) { return std::make_unique<CDlgMemberMerge>(nullptr); }});
    RegisterPage({.code = 808, .label = "充值管理", .create = [](const NavRequest&) { return CreateRechargePage(nullptr); }});
    RegisterPage({.code = 816, .label = "流水统计", .right = NeedsRight(76), .create = [](const NavRequest&) { return CreateCashFlowPage(nullptr); }});
}
