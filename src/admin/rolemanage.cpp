#include "admin/rolemanage.h"

#include "data/store/staffstore.h"
#include "data/textutil.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"

namespace {
constexpr int kRightAddRole = 78;
constexpr int kRightChangeRole = 79;
constexpr int kRightDeleteRole = 80;
const QString kNoServer = QStringLiteral("连接服务器失败（可能是网速太慢）");
const QString kTip = QStringLiteral("提示");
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
    role->strAddOper = Session().User().strName;

    auto store = m_openStore();
    if (!store) {
        ShowMessageBox(kNoServer, QString(), MB_OK);
        return nullptr;
    }
    const int rc = CStaffStore(*store).AddRole(*role);
    const QString error = store->GetLastErrorText();
    store->Close();
    if (rc != 0) {
        ShowMessageBox(error, kTip, MB_OK);
        return nullptr;
    }
    return Session().AddRole(*role);
}

bool RoleActions::Change(RoleRec* role)
{
    if (!HasRight(kRightChangeRole, true) || !role)
        return false;
    if (role->uId == 1) {
        ShowMessageBox(QStringLiteral("该角色不允许修改"), kTip, MB_OK);
        return false;
    }
    RoleRec edited = *role;
    if (!m_editor(edited, false))
        return false;

    auto store = m_openStore();
    if (!store) {
        // The edited values stay in the cache, marked as not yet on the server.
        edited.uAsync = 1;
        Session().UpdateRole(role, edited);
        ShowMessageBox(QStringLiteral("网络异常，修改失败"), kTip, MB_OK);
        return true;
    }
    edited.uAsync = 0;
    edited.strEditOper = Session().User().strName;
    // A cached role the server does not have yet is written whole; one read from the server
    // only over what was read.
    const int rc = role->uAsync != 0 ? CStaffStore(*store).UpdateRole(edited) : CStaffStore(*store).EditRole(*role, edited);
    if (rc == 1 && role->uAsync == 0) {
        ShowMessageBox(store->GetLastErrorText(), kTip, MB_OK);
        store->Close();
        return false;
    }
    if (rc != 0)
        edited.uAsync = 1;
    store->Close();
    Session().UpdateRole(role, edited);
    return true;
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
        ShowMessageBox(QStringLiteral("角色【超级用户】不允许删除"), kTip, MB_OK);
        return false;
    }
    auto store = m_openStore();
    if (!store) {
        ShowMessageBox(kNoServer, QStringLiteral("角色删除失败"), MB_OK);
        return false;
    }
    int inUse = 0;
    if (CStaffStore(*store).RoleHasUsers(m_companyId, role->uId, inUse) != 0) {
        ShowMessageBox(QStringLiteral("获取角色信息失败：") + store->GetLastErrorText(), kTip, MB_OK);
        return false;
    }
    if (inUse) {
        ShowMessageBox(QStringLiteral("在用角色不能删除,请先删除该角色的所有用户"), QStringLiteral("删除角色信息失败"), MB_OK);
        return false;
    }
    if (ShowMessageBox(QStringLiteral("是否要删除 %1").arg(role->strName), kTip, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (CStaffStore(*store).DeleteRole(*role) != 0) {
        ShowMessageBox(store->GetLastErrorText(), QStringLiteral("角色删除失败"), MB_OK);
        return false;
    }
    store->Close();
    // The record itself, not its id: a company role may share its id with a built-in one.
    Session().RemoveRole(role);
    return true;
}

int RowAfterDelete(int removedRow, int remaining)
{
    if (remaining <= 0)
        return -1;
    return removedRow < remaining ? removedRow : 0;
}
