/*
 * Binds the administration's navigation codes to their pages and dialogs in the page registry. A
 * page entry has a create function that returns the new page, a modal entry a run function that
 * gets the parent widget. Both are only handed over here, so a page or dialog is built when its
 * function is called.
 */
#include "admin/adminpages.h"

#include "admin/libmanage.h"
#include "admin/loginlog.h"
#include "admin/mainpreview.h"
#include "admin/modifypwd.h"
#include "admin/objcls.h"
#include "admin/objsmanage.h"
#include "admin/syssettings.h"
#include "admin/usrsettings.h"
#include "shell/pageregistry.h"
#include "shell/session.h"

void RegisterAdminPages()
{
    // This is the only entry that uses its request: the home page gets the request's window.
    RegisterPage({.code = 1420, .label = "首页", .create = [](const NavRequest& request) {
                      return CreateHomePage(request.window, nullptr);
                  }});
    RegisterPage({.code = 1410, .label = "校区管理", .right = NeedsRight(88),
                  .create = [](const NavRequest&) { return CreateBranchesPage(nullptr); }});
    RegisterPage({.code = 1460, .label = "登录日志", .right = NeedsRight(97),
                  .create = [](const NavRequest&) { return CreateLoginLogPage(nullptr); }});
    RegisterPage({.code = 1277, .label = "物品管理", .create = [](const NavRequest&) { return CreateObjsManagePage(nullptr); }});
    RegisterPage({.code = 900, .kind = PageKind::Modal, .right = NeedsRight(81),
                  .run = [](QWidget* parent, const NavRequest&) { RunUsrSettingsDialog(parent); }});
    RegisterPage({.code = 930, .kind = PageKind::Modal,
                  .run = [](QWidget* parent, const NavRequest&) { RunModifyPwdDialog(parent); }});
    RegisterPage({.code = 980, .kind = PageKind::Modal, .right = NeedsRight(84),
                  .run = [](QWidget* parent, const NavRequest&) {
                      // The callback lets the dialog announce a new company caption without
                      // knowing who displays it.
                      RunSysSettingsDialog(parent, [] { emit Session().companyCaptionChanged(); });
                  }});
    RegisterPage({.code = 1276, .kind = PageKind::Modal,
                  .run = [](QWidget* parent, const NavRequest&) { RunObjClsDialog(parent); }});
}
