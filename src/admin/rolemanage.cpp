/*
 * Guards and runs the three changes to roles. Each act checks its right first, then refuses what
 * is not allowed, then lets the editor or a question decide, and only at the end calls
 * CAdminService with the given store opener.
 */
#include "admin/rolemanage.h"

#include "admin/adminservice.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/msgtexts.h"

namespace {
constexpr int kRightAddRole = 78;
constexpr int kRightChangeRole = 79;
constexpr int kRightDeleteRole = 80;
} // namespace

RoleActions::RoleActions(int companyId, Editor editor, StoreOpener openStore)
    : m_companyId(companyId), m_editor(std::move(editor)), m_openStore(std::move(openStore))
{
}

RoleRec* RoleActions::Add()
{
    if (!HasRight(kRightAddRole, true))
        return nullptr;
    auto role = std::make_unique<RoleRec>();
    if (!m_editor(*role, true))
        return nullptr;
    // Set after the editor has run, so the stored name is that of the logged-in user whatever the
    // editor put there.
    role->strAddOper = Session().User().strName;
    return CAdminService(nullptr, m_openStore).AddRole(*role);
}

bool RoleActions::Change(RoleRec* role)
{
    if (!HasRight(kRightChangeRole, true) || !role)
        return false;
    if (role->uId == 1) {
        ShowMessageBox(QStringLiteral("该角色不允许修改"), kTipCaption, MB_OK);
        return false;
    }
    // The editor works on a copy, so a cancel leaves the listed role unchanged.
    RoleRec edited = *role;
    if (!m_editor(edited, false))
        return false;
    return CAdminService(nullptr, m_openStore).ChangeRole(role, std::move(edited));
}

bool RoleActions::Delete(const RoleRec* role)
{
    if (!HasRight(kRightDeleteRole, true))
        return false;
    if (!role) {
        ShowMessageBox(QStringLiteral("请选择你要删除的角色"), QStringLiteral("没选中你要删除的角色 "), MB_OK);
        return false;
    }
    if (role->uId == 1) {
        ShowMessageBox(QStringLiteral("角色【超级用户】不允许删除"), kTipCaption, MB_OK);
        return false;
    }
    // The service asks the question through the callback; the name is copied so that the text does
    // not depend on the record.
    const QString name = role->strName;
    return CAdminService(nullptr, m_openStore).DeleteRole(*role, m_companyId, [&name] {
        return ShowMessageBox(QStringLiteral("是否要删除 %1").arg(name), kTipCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
}

// With five entries, removing row 2 leaves four and selects 2, the entry that moved up; removing
// row 4 selects 0.
int RowAfterDelete(int removedRow, int remaining)
{
    if (remaining <= 0)
        return -1;
    return removedRow < remaining ? removedRow : 0;
}
