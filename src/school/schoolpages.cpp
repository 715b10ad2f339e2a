#include "school/schoolpages.h"

#include "school/dlgteachermanage.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterSchoolPages()
{
    RegisterPage({.code = 1400, .label = "教工管理", .right = NeedsRight(kRightTeacherPage),
                  .create = [](const NavRequest&) { return CreateTeacherPage(nullptr); }});
}
