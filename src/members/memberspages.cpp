#include "members/memberspages.h"

#include "members/dlgbkcardclsmanage.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterMembersPages()
{
    RegisterPage({.code = 805, .label = "书卡类型管理", .create = [](const NavRequest&) { return CreateCardTypesPage(nullptr); }});
}
