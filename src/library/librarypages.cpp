#include "library/librarypages.h"

#include "library/dlgcardetail.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterLibraryPages()
{
    RegisterPage({.code = kCartWindowCode, .kind = PageKind::Window,
                  .create = [](const NavRequest&) { return CreateCartWindow(); },
                  .activated = [](QWidget& page, const NavRequest&) { static_cast<CDlgCarDetail&>(page).RefreshCart(); },
                  .cartChanged = [](QWidget& page, MemberCardRec*) { static_cast<CDlgCarDetail&>(page).RefreshCart(); }});
}
