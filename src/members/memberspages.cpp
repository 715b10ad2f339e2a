#include "members/memberspages.h"

#include "members/dlgbkcardclsmanage.h"
#include "members/dlgbkcardmanage.h"
#include "members/dlgrechargemanage.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterMembersPages()
{
    RegisterPage({.code = 805, .label = "书卡类型管理", .create = [](const NavRequest&) { return CreateCardTypesPage(nullptr); }});
    RegisterPage({.code = 806, .label = "会员书卡管理", .create = [](const NavRequest& r) { return CreateCardListPage(r.argument, nullptr); }});
    RegisterPage({.code = 808, .label = "充值管理", .create = [](const NavRequest&) { return CreateRechargePage(nullptr); }});
}
