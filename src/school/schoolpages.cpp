#include "school/schoolpages.h"

#include "school/dlgclsmemmanage.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterSchoolPages()
{
    // Enrolment and the student page.
    RegisterClsMemMenus();
    RegisterPage({.code = 1120, .label = "报名管理", .right = NeedsRight(69),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgClsMemManage>(); },
                  .notify = [](QWidget& page, PageEvent event) {
                      if (event != PageEvent::BranchSwitched)
                          return;
                      auto& students = static_cast<CDlgClsMemManage&>(page);
                      students.FillClassPicker();
                      students.FillStudentPicker();
                  }});
}
