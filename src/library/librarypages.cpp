/*
 * Fills the page registry with the library's screens, each under a numeric command code with the
 * right it asks for, where it asks for one. Nothing is built while registering: an entry carries
 * functions that create or run its page later, and some entries add hooks for activation, cart
 * changes or page events. The hooks receive the page as a plain QWidget and downcast it unchecked,
 * so the class named in a hook must match what that entry's create function returns. The hook that
 * gives back held copies is installed here too.
 */
#include "library/librarypages.h"

#include "library/catalogue/dlgbasesettings.h"
#include "library/desk/dlgcar.h"
#include "library/desk/dlgcardetail.h"
#include "library/catalogue/dlgfolio.h"
#include "library/desk/dlgbookbrow.h"
#include "library/desk/dlgbookreturn.h"
#include "library/sales/dlgbooksale.h"
#include "library/catalogue/dlgbookhope.h"
#include "library/desk/dlgnetbill.h"
#include "library/desk/checkout.h"
#include "library/queries/dlgquerybrow.h"
#include "library/queries/dlgquerybrowrank.h"
#include "library/sales/dlgquerysale.h"
#include "library/queries/dlgquerywarning.h"
#include "data/records/records_library.h"
#include "shell/carts.h"
#include "shell/pageregistry.h"

#include <QWidget>

// The stored functions run long after this one has returned, so they capture nothing and read the
// code, mode and argument from the request they are given. The base data entries work that way:
// kBaseDataFirstCode + 2 passes 2 to RunBaseSettings.
void RegisterLibraryPages()
{
    // Carts still open when the session ends give their copies back.
    SetHeldCopyReleaser([](const std::vector<const LibBookRec*>& copies) { ReleaseCopyHolds(copies, 0); });
    RegisterPage({.code = kSmallCartCode, .kind = PageKind::Hidden,
                  .create = [](const NavRequest&) { return std::make_unique<CDlgCar>(); }});
    RegisterPage({.code = kCartWindowCode, .kind = PageKind::Window,
                  .create = [](const NavRequest&) { return CreateCartWindow(); },
                  .activated = [](QWidget& page, const NavRequest&) { static_cast<CDlgCarDetail&>(page).RefreshCart(); }});
    // Only an argument of exactly 1 gives the list page true; a plain menu command with another
    // value gives false.
    RegisterPage({.code = 800, .label = "图书信息管理", .right = NeedsRight(1), .create = [](const NavRequest& r) { return CreateBookListPage(r.argument == 1); }});
    RegisterPage({.code = 801, .label = "图书借阅", .right = NeedsRight(8),
                  .create = [](const NavRequest&) { return CreateBorrowDesk(nullptr); },
                  .cartChanged = [](QWidget& page, MemberCardRec* card) { static_cast<CDlgBookBrow&>(page).OnCartChanged(card); },
                  .notify =
                      [](QWidget& page, PageEvent event) {
                          // Other events are ignored, so a new PageEvent has no effect on this
                          // desk until it is handled here.
                          if (event == PageEvent::ClearMemberPicker)
                              static_cast<CDlgBookBrow&>(page).ClearPicker();
                      }});
    // One page for returns and renewals: the command sets its mode and the tab label.
    const auto returnDesk = [](int code, const char* label, int right, int mode) {
        // 802 is registered with 0 as its window to share and 803 names 802, so both commands lead
        // to one page. Create gives that page its first mode, and activated sets the mode again
        // from the request, which lets a page built for returns switch to renewals.
        RegisterPage({.code = code, .label = label, .right = NeedsRight(right), .mode = mode,
                      .sharesWindowOf = code == 802 ? 0 : 802,
                      .create = [](const NavRequest& request) { return CreateReturnDesk(request.mode, nullptr); },
                      .activated = [](QWidget& page, const NavRequest& request) { static_cast<CDlgBookReturn&>(page).SetMode(request.mode); },
                      .cartChanged = [](QWidget& page, MemberCardRec* card) { static_cast<CDlgBookReturn&>(page).OnCartChanged(card); }});
    };
    returnDesk(802, "图书归还", 9, CDlgBookReturn::kModeReturn);
    returnDesk(803, "图书续借", 10, CDlgBookReturn::kModeRenew);
    RegisterPage({.code = 804, .label = "图书销售", .right = NeedsRight(11),
                  .create = [](const NavRequest&) { return CreateSaleDesk(nullptr); },
                  .cartChanged = [](QWidget& page, MemberCardRec* card) { static_cast<CDlgBookSale&>(page).OnCartChanged(card); }});
    // The catalogue base data: one window, its tab chosen by the command; no right asked.
    for (int code = kBaseDataFirstCode; code <= kBaseDataFirstCode + 3; ++code)
        RegisterPage({.code = code, .kind = PageKind::Modal,
                      .run = [](QWidget* parent, const NavRequest& r) { RunBaseSettings(parent, r.code - kBaseDataFirstCode); }});
    // Asks for right 8, the same one as the borrowing desk at 801, so granting or removing it
    // affects both pages.
    RegisterPage({.code = 1300, .label = "网上订单", .right = NeedsRight(8),
                  .create = [](const NavRequest&) { return CreateNetBillPage(nullptr); }});
    RegisterPage({.code = 1310, .label = "希望书单", .right = NeedsBothRights(16, 11),
                  .create = [](const NavRequest&) { return CreateBookHopePage(nullptr); }});
    RegisterPage({.code = kBorrowQueryCode, .label = "借阅查询", .right = NeedsRight(74),
                  .create = [](const NavRequest&) { return CreateBorrowQueryPage(); },
                  .runFilter =
                      [](QWidget& page, std::unique_ptr<BorrowQueryFilterRec> filter) {
                          // The page must be a CDlgQueryBrow, which is what CreateBorrowQueryPage
                          // has to deliver.
                          auto& query = static_cast<CDlgQueryBrow&>(page);
                          // The filter's ownership passes to the page, so it must not be read here
                          // afterwards. It is set before RunQuery so that the query works with the
                          // new conditions.
                          query.SetFilter(std::move(filter));
                          query.RunQuery();
                      }});
    RegisterPage({.code = 812, .label = "销售账单", .right = NeedsRight(75), .create = [](const NavRequest&) { return CreateSaleQueryPage(); }});
    RegisterPage({.code = 814, .label = "借阅排行", .right = NeedsRight(77), .create = [](const NavRequest&) { return CreateBorrowRankPage(); }});
    RegisterPage({.code = kWarningsCode, .kind = PageKind::Modal,
                  .run = [](QWidget* parent, const NavRequest& request) {
                      // The dialog lives on the stack and exec returns only when it is closed, so
                      // the start tab has to be set before that call.
                      CDlgQueryWarning dlg(parent);
                      dlg.SetStartTab(request.argument);
                      dlg.exec();
                  }});
}
