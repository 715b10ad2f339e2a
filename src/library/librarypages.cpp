#include "library/librarypages.h"

#include "library/dlgfolio.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterLibraryPages()
{
    RegisterPage({.code = 800, .label = "图书信息管理", .right = NeedsRight(1), .create = [](const NavRequest& r) { return CreateBookListPage(r.argument == 1); }});
}
