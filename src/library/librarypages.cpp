#include "library/librarypages.h"

#include "library/dlgcar.h"
#include "library/dlgcardetail.h"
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
}
