#include "members/memberspages.h"

#include "members/dlgrechargemanage.h"
#include "shell/pageregistry.h"

void RegisterMembersPages()
{
    RegisterPage({.code = 808, .label = "充值管理", .create = [](const NavRequest&) { return CreateRechargePage(nullptr); }});
}
