#include "library/librarypages.h"

#include "library/dlgcar.h"
#include "library/dlgcardetail.h"
#include "library/dlgfolio.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterLibraryPages()
{
    RegisterPage({.code = kSmallCartCode, .kind = PageKind::Hidden,
                  .create = [](const NavRequest&) { return std::make_unique<CDlgCar>(); }});
    RegisterPage({.code = kCartWindowCode, .kind = PageKind::Window,
                  .create = [](const NavRequest&) { return CreateCartWindow(); },
                  .activated = [](QWidget& page, const NavRequest&) { static_cast<CDlgCarDetail&>(page).RefreshCart(); },
                  .cartChanged = [](QWidget& page, MemberCardRec*) { static_cast<CDlgCarDetail&>(page).RefreshCart(); }});
    RegisterPage({.code = 800, .label = "图书信息管理", .right = NeedsRight(1), .create = [](const NavRequest& r) { return CreateBookListPage(r.argument == 1); }});
}
