#pragma once

#include "data/rights.h"
// The main window's command table, the rights test of the logged-in user, and the registry
// through which each module puts its pages and dialogs behind their commands. A command
// whose page is not registered passes its rights test and opens nothing.

#include <functional>
#include <memory>
#include <span>

class QWidget;
struct BorrowQueryFilterRec;
struct MemberCardRec;
struct TeacherRec;

// ---- rights ----

// Role 1 holds every right; otherwise a position is granted when it lies inside the rights
// text and its character there is not '0'. Negative positions are refused.
// UserHasRight and HasRight live in data/rights.h: pages of every subsystem test rights.

// ---- the command table ----

// The page slots of the main window, one per kind of page.
enum class PageSlot {
    None,
    Folio,
    Borrow,
    Return,
    Sale,
    CardType,
    Card,
    Deposit,
    Recharge,
    Member,
    BorrowQuery,
    SaleQuery,
    BorrowRank,
    CashFlow,
    Attendance,
    Performance,
    ClassRoom,
    Course,
    Class,
    Consult,
    Trial,
    Enrol,
    Coupons,
    Objs,
    NetBill,
    Wish,
    Teacher,
    Branch,
    Home,
    Consumption,
    Arrive,
    LoginLog,
    EnrolReport,
    CarDetail, // the modeless cart window
    CarWnd,    // the small hidden cart window
    Count,
};

enum class CommandAction {
    Tab,          // a tab page, built once and re-activated
    BorrowQuery,  // the borrowing query tab, with its own rights test
    Modal,        // a registered dialog, run modally on each command
    About,        // the About box
    Lock,         // the lock screen
    Close,        // close the main window, with its confirmation
    ToggleTree,   // show or hide the navigation tree
    SwitchBranch, // the branch selector's item, index in the argument
    CartWindow,   // the modeless cart window
};

// The rights a command needs.
struct RightRule {
    enum Kind { None, One, Both, Either } kind = None;
    int first = -1;
    int second = -1;
};

struct CommandRow {
    int code;
    CommandAction action;
    PageSlot slot;
    const char* label; // tab label (UTF-8), or null
    RightRule right;
    int mode; // return desk: 1 return, 2 renew; base settings: the first tab; else 0
};

std::span<const CommandRow> CommandTable();
// The row of a code, or null for codes that do nothing (0, unknown, or posted but idle).
const CommandRow* FindCommandRow(int code);

// The row's rights test on g_curUser, with the row's refusal when showMessage is set;
// true for rows without a test.
bool CommandRightPasses(const CommandRow& row, bool showMessage);

// ---- the registry of the modules' pages ----

// One command as the page or dialog sees it: the code, the UM_NAV_COMMAND argument and
// the row's mode.
struct NavRequest {
    int code = 0;
    int argument = 0;
    int mode = 0;
};

// Services of the main window that a page takes part in.
enum class PageEvent {
    RefreshCart,       // cart window: rebuild from the current cart
    BranchSwitched,    // enrolment page: refill the student picker
    RefreshDeposits,   // deposits page: reload for the current branch
    ClearMemberPicker, // borrowing desk: empty the member picker's list
};

// What a module registers for one page slot (designated initializers read best). Only
// create is required.
struct PageHooks {
    // Builds the page; the main window owns it from then on. The argument counts only
    // when the page is first built.
    std::function<std::unique_ptr<QWidget>(const NavRequest& request)> create{};
    // After every activation by a command (the return desk takes its mode here).
    std::function<void(QWidget& page, const NavRequest& request)> activated{};
    // The desks: the current cart's card changed (null: none).
    std::function<void(QWidget& page, MemberCardRec* card)> setMember{};
    std::function<void(QWidget& page, PageEvent event)> notify{};
    // The borrowing query: take the filter over and run the query.
    std::function<void(QWidget& page, std::unique_ptr<BorrowQueryFilterRec> filter)> runFilter{};
};

// Runs a modal dialog (or, for 8080, the member merge window) over parent.
using ModalRunner = std::function<void(QWidget* parent, const NavRequest& request)>;

// Both replace an earlier registration of the same slot or code.
void RegisterPage(PageSlot slot, PageHooks hooks);
void RegisterModal(int code, ModalRunner run);
const PageHooks* FindPageHooks(PageSlot slot);
const ModalRunner* FindModalRunner(int code);
// Drops every registration (tests).
void ClearPageRegistry();
