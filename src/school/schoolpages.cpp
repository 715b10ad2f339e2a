/*
 * Enters the school's pages and modal dialogs in the page registry under numeric codes. Each entry
 * carries a lambda that is called later, not while registering: create builds and returns a page,
 * run opens a modal dialog over the parent it is given. A right, where the entry has one, is
 * stored beside the lambda. The student page also takes an event callback, which refills its
 * pickers.
 */
#include "school/schoolpages.h"

#include "school/setup/dlgclassmanage.h"
#include "school/setup/dlgclassroom.h"
#include "school/setup/dlgcourse.h"
#include "school/setup/dlgsubject.h"
#include "school/setup/dlgtimeband.h"
#include "school/rollcall/dlgdaka.h"
#include "school/students/dlgclsmemmanage.h"
#include "school/staff/dlgteachermanage.h"
#include "school/rollcall/dlgarrive.h"
#include "school/consultations/dlgshitingmanage.h"
#include "school/consultations/dlgzixunmanage.h"
#include "school/reports/dlgquerydaka.h"
#include "school/reports/dlgbaobiaoxiaoke.h"
#include "school/reports/dlgbaobiaobaoban.h"
#include "school/reports/dlgqueryyeji.h"
#include "shell/pageregistry.h"

#include <QWidget>

void RegisterSchoolPages()
{
    // Set-up: classrooms, courses, subjects, classes, time bands.
    RegisterPage({.code = 1000, .label = "教室管理", .create = [](const NavRequest&) { return CreateClassroomsPage(nullptr); }});
    // The right is part of the entry and not of the create lambda, so who may open the page is
    // changed here. An entry without one, such as 1000 or 1450, puts no condition in the table.
    RegisterPage({.code = 1010, .label = "课程管理", .right = NeedsRight(53),
                  .create = [](const NavRequest&) { return CreateCoursesPage(nullptr); }});
    // A modal entry gives run instead of create and has no label: no page is handed back, and the
    // dialog gets the parent it opens over.
    RegisterPage({.code = 1020, .kind = PageKind::Modal, .run = [](QWidget* parent, const NavRequest&) { RunSubjectManage(parent); }});
    RegisterPage({.code = 1030, .label = "班级管理", .right = NeedsRight(57),
                  .create = [](const NavRequest&) { return CreateClassesPage(nullptr); }});
    RegisterPage({.code = 1040, .kind = PageKind::Modal, .run = [](QWidget* parent, const NavRequest&) { RunTimeBandManage(parent); }});
    // 课后消课: no right; rights 98 and 104 are checked inside.
    RegisterPage({.code = 1140, .kind = PageKind::Modal,
                  .run = [](QWidget* parent, const NavRequest&) { RunRollCall(parent); }});
    // Enrolment and the student page.
    RegisterClsMemMenus();
    RegisterPage({.code = 1120, .label = "报名管理", .right = NeedsRight(69),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgClsMemManage>(); },
                  .notify = [](QWidget& page, PageEvent event) {
                      // The pickers are refilled on a branch switch alone; other events leave the
                      // page as it is.
                      if (event != PageEvent::BranchSwitched)
                          return;
                      // The cast holds because the create lambda of this same entry builds a
                      // CDlgClsMemManage. If create ever returns another type, this callback must
                      // change with it.
                      auto& students = static_cast<CDlgClsMemManage&>(page);
                      students.FillClassPicker();
                      students.FillStudentPicker();
                  }});
    // Consultations, trial lessons, the arrival list.
    RegisterPage({.code = 1100, .label = "咨询管理", .right = NeedsRight(61),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgZiXunManage>(); }});
    RegisterPage({.code = 1110, .label = "试听管理", .right = NeedsRight(65),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgShiTingManage>(); }});
    RegisterPage({.code = 1450, .label = "当前未到", .create = [](const NavRequest&) { return std::make_unique<CDlgArrive>(); }});
    RegisterPage({.code = 1400, .label = "教工管理", .right = NeedsRight(kRightTeacherPage),
                  .create = [](const NavRequest&) { return CreateTeacherPage(nullptr); }});
    // Attendance query, reports and staff performance.
    RegisterPage({.code = 820, .label = "上课记录", .right = NeedsRight(73),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgQueryDaKa>(); }});
    RegisterPage({.code = 825, .label = "教工业绩", .right = NeedsRight(89),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgQueryYeJi>(); }});
    // The condition here names two rights, 94 and 95, so it is built by NeedsEitherRight and not
    // by NeedsRight.
    RegisterPage({.code = 1440, .label = "消课报表", .right = NeedsEitherRight(94, 95),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgBaoBiaoXiaoKe>(); }});
    RegisterPage({.code = 1470, .label = "报班报表", .right = NeedsRight(102),
                  .create = [](const NavRequest&) { return std::make_unique<CDlgBaoBiaoBaoBan>(); }});
}
