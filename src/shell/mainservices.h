#pragma once
// The main window's services as the module pages see them: rights, the member carts and the
// cart badge, the borrowing query, the deposit page and the borrowing desk's picker, the cart
// window. app/'s main window implements the window-bound ones; the carts and the telling of
// the open pages live here, on the windows the main window keeps in its page table. Pages
// reach the main window through the session's notices (shell/session.h), which these services
// answer, and through their page entries; g_mainDlg is app/'s. The carts are the session's:
// the badge and the open pages follow its notices.

#include "shell/carts.h"
#include "shell/pageregistry.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class CMainWindowServices {
public:
    CMainWindowServices();
    CMainWindowServices(const CMainWindowServices&) = delete;
    CMainWindowServices& operator=(const CMainWindowServices&) = delete;
    virtual ~CMainWindowServices();

    // ---- rights: the test on the logged-in user (role 1 holds every right) ----
    bool HasRight(int position, bool showMessage) const;

    // ---- member carts ----
    // Makes the card's cart current (null: none) and tells the open pages; the badge is
    // left to the caller. Always 1.
    int SetCurrentCart(MemberCardRec* card);
    // The oldest parked cart (or none) becomes current; badge and open pages follow.
    void NextCart();
    int FindParkedCart(const MemberCardRec* card) const;
    bool IsInCartToBorrow(const LibBookRec* copy) const;
    bool IsInCartToBorrowOrBuy(const LibBookRec* copy) const;
    bool IsInCartToReturn(const BorrowRec* loan) const;
    // The card whose cart is the current cart, or null; the parked cards, oldest first.
    MemberCardRec* CurrentCard() const;
    std::vector<MemberCardRec*> ParkedCards() const;
    int CurrentCartCount() const;
    // The top bar's cart button shows the number of entries of the current cart. It follows
    // the session's cart notices by itself.
    virtual void UpdateCartBadge() = 0;
    // The cart window (command 970), built once, shown centred.
    virtual void ShowCartDetail() = 0;

    // ---- pages ----
    // The borrowing query tab (right 74), built once; a filter is handed to the page, which
    // runs it.
    virtual void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter) = 0;
    // The deposits page reloads for the current branch (after a card cancellation).
    void RefreshDepositPage() { Broadcast(PageEvent::RefreshDeposits); }
    // The borrowing desk empties its member picker.
    void ClearBorrowPicker() { Broadcast(PageEvent::ClearMemberPicker); }
    // The top bar shows the company and the current branch again.
    virtual void UpdateCompanyLabel() = 0;
    // The main window: parent of the pages' dialogs, receiver of their UM_NAV_COMMAND.
    virtual QWidget* Window() = 0;

    // The open window of a command (its own or the one it shares), or null.
    QWidget* OpenWindow(int code) const;

protected:
    // The slot of the window that a command opens; it clears itself when the window goes.
    QPointer<QWidget>& WindowSlot(const PageEntry& entry) { return m_windows[WindowCodeOf(entry)]; }
    // Every open window with the entry that built it.
    std::vector<std::pair<QWidget*, const PageEntry*>> OpenWindows() const;
    void Broadcast(PageEvent event);
    // Tells the open pages (cartChanged) about the current card.
    void NotifyCartChanged();

private:
    // Holds the connections to the session's notices while this main window lives.
    std::unique_ptr<QObject> m_listener;
    std::map<int, QPointer<QWidget>> m_windows;
    bool m_bNotifying = false;
};

// The main window while it runs; null before and after.
extern CMainWindowServices* g_mainDlg;
