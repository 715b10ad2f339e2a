#include "school/schoolpages.h"

#include "school/dlgdaka.h"
#include "shell/pageregistry.h"

void RegisterSchoolPages()
{
    // 课后消课: no right; rights 98 and 104 are checked inside.
    RegisterPage({.code = 1140, .kind = PageKind::Modal,
                  .run = [](QWidget* parent, const NavRequest&) { RunRollCall(parent); }});
}
