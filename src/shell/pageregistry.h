#pragma once
// The registry through which each module puts its pages and dialogs behind their navigation
// commands: one entry per command holds what the main window needs to open it (kind, tab
// label, right, builder) and the hooks through which the main window's services reach the
// open page. A module registers its pages with one Register... function of its own; a new
// page costs one RegisterPage line. A command without an entry opens nothing.

#include <functional>
#include <memory>
#include <vector>

class QWidget;
struct BorrowQueryFilterRec;
struct MemberCardRec;

// One command as the page or dialog sees it: the code, the UM_NAV_COMMAND argument, the
// entry's mode and the main window.
struct NavRequest {
    int code = 0;
    int argument = 0;
    int mode = 0;
    // The main window that opens it (a page's target for its own commands).
    QWidget* window = nullptr;
};

enum class PageKind {
    Tab,    // a tab page of the main window, built once and re-activated
    Modal,  // a dialog run modally on each command
    Window, // a modeless window owned by the main window, built once, shown centred
    Hidden, // a window built hidden when the main window starts (its code is never posted)
};

// The rights a command needs (positions into the logged-in user's strRoleValue).
struct RightRule {
    enum Kind { None, One, Both, Either } kind = None;
    int first = -1;
    int second = -1;
};
constexpr RightRule NeedsRight(int position) { return {RightRule::One, position, -1}; }
constexpr RightRule NeedsBothRights(int first, int second) { return {RightRule::Both, first, second}; }
// Either right opens it; the refusal is "没有权限" (caption "提示").
constexpr RightRule NeedsEitherRight(int first, int second) { return {RightRule::Either, first, second}; }

// What the main window tells every open page; a page acts on the events that concern it.
enum class PageEvent {
    BranchSwitched,    // the current branch changed (enrolment page: refill the student picker)
    RefreshDeposits,   // after a card cancellation (deposits page: reload for the current branch)
    ClearMemberPicker, // borrowing desk: empty the member picker's list
};

struct PageEntry {
    int code = 0;
    PageKind kind = PageKind::Tab;
    const char* label = nullptr; // tab label (UTF-8)
    RightRule right{};
    int mode = 0; // handed to the page in NavRequest::mode (return desk: 1 return, 2 renew)
    // Commands that share one window name the code of the entry that owns it (0: its own).
    int sharesWindowOf = 0;
    // Tab, Window, Hidden: builds the window; the main window owns it from then on. The
    // argument counts only when the page is first built.
    std::function<std::unique_ptr<QWidget>(const NavRequest& request)> create{};
    // Modal: runs the dialog over parent.
    std::function<void(QWidget* parent, const NavRequest& request)> run{};
    // After every activation by a command.
    std::function<void(QWidget& page, const NavRequest& request)> activated{};
    // The current cart's card changed (null: none): the desks show it, the cart window
    // rebuilds from it.
    std::function<void(QWidget& page, MemberCardRec* card)> cartChanged{};
    std::function<void(QWidget& page, PageEvent event)> notify{};
    // The borrowing query: take the filter over and run the query.
    std::function<void(QWidget& page, std::unique_ptr<BorrowQueryFilterRec> filter)> runFilter{};
};

// Codes that the main window's own services open.
constexpr int kBorrowQueryCode = 810; // OpenBorrowQuery
constexpr int kWarningsCode = 818;    // the reminders, at start-up and from a home tile
constexpr int kCartWindowCode = 970;  // ShowCartDetail

// Replaces an earlier entry of the same code. An entry without its builder (create for a
// window, run for a dialog) is dropped.
void RegisterPage(PageEntry entry);
// The entry of a code, or null.
const PageEntry* FindPage(int code);
// Every entry, in code order.
std::vector<const PageEntry*> RegisteredPages();
// Drops every entry (tests).
void ClearPageRegistry();

// The code whose window the command opens: its own, or the one it shares.
int WindowCodeOf(const PageEntry& entry);

// The rule's test on the logged-in user, with the refusal when showMessage is set; true without a rule.
bool RightRulePasses(const RightRule& rule, bool showMessage);
