/*
 * Turns the session's cart, deposit, caption and navigation notices into calls on the main window
 * and its open pages, and passes the pages' cart questions on to the session. A notice arrives at
 * a lambda connected in the constructor and ends either in a virtual of the derived window or in a
 * round over the window table. The rounds work from a snapshot of the open windows and check each
 * one again before calling its hook.
 */
#include "shell/mainservices.h"

#include "data/records/records_library.h"
#include "data/rights.h"
#include "platform/messages.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"

CMainWindowServices* g_mainDlg = nullptr;

CMainWindowServices::CMainWindowServices() : m_listener(std::make_unique<QObject>())
{
    // A main window starts with no carts.
    Session().ResetCarts();
    // The connections come after the reset above, so that reset cannot reach the pure virtuals of
    // a window still under construction.
    QObject::connect(&Session(), &CSession::cartChanged, m_listener.get(), [this] { UpdateCartBadge(); });
    QObject::connect(&Session(), &CSession::currentCartChanged, m_listener.get(), [this](int, int, bool badge) {
        if (badge)
            UpdateCartBadge();
        NotifyCartChanged();
    });
    QObject::connect(&Session(), &CSession::depositsChanged, m_listener.get(), [this] { RefreshDepositPage(); });
    QObject::connect(&Session(), &CSession::companyCaptionChanged, m_listener.get(), [this] { UpdateCompanyLabel(); });
    QObject::connect(&Session(), &CSession::navCommandAsked, m_listener.get(),
                     [this](int code) { PostUm(Window(), UM_NAV_COMMAND, code, 0); });
    QObject::connect(&Session(), &CSession::cartWindowAsked, m_listener.get(), [this] { ShowCartDetail(); });
    QObject::connect(&Session(), &CSession::borrowQueryAsked, m_listener.get(), [this](const BorrowQueryFilterRec& filter) {
        // The notice only lends its filter, while the page takes ownership, hence the copy.
        OpenBorrowQuery(std::make_unique<BorrowQueryFilterRec>(filter));
    });
    Session().MainWindowOpened();
}

CMainWindowServices::~CMainWindowServices()
{
    // Cuts the connections before the carts are reset: the derived window is already gone here, so
    // a notice must no longer reach its virtuals.
    m_listener.reset();
    Session().MainWindowClosed();
    Session().ResetCarts();
    if (g_mainDlg == this)
        g_mainDlg = nullptr;
}

bool CMainWindowServices::HasRight(int position, bool showMessage) const { return ::HasRight(position, showMessage); }

int CMainWindowServices::SetCurrentCart(MemberCardRec* card)
{
    Session().SetCurrentCart(card, CSession::Badge::Stays);
    return 1;
}

void CMainWindowServices::NextCart() { Session().NextCart(); }

int CMainWindowServices::FindParkedCart(const MemberCardRec* card) const { return Session().FindParkedCart(card); }

bool CMainWindowServices::IsInCartToBorrow(const LibBookRec* copy) const { return Session().Carts().IsInCartToBorrow(copy); }

bool CMainWindowServices::IsInCartToBorrowOrBuy(const LibBookRec* copy) const
{
    return Session().Carts().IsInCartToBorrowOrBuy(copy);
}

bool CMainWindowServices::IsInCartToReturn(const BorrowRec* loan) const { return Session().Carts().IsInCartToReturn(loan); }

MemberCardRec* CMainWindowServices::CurrentCard() const { return Session().CurrentCard(); }

std::vector<MemberCardRec*> CMainWindowServices::ParkedCards() const { return Session().ParkedCards(); }

int CMainWindowServices::CurrentCartCount() const { return Session().CurrentCartCount(); }

QWidget* CMainWindowServices::OpenWindow(int code) const
{
    const PageEntry* entry = FindPage(code);
    // A command that shares a window is looked up under the owner's code: with sharesWindowOf 3,
    // code 5 finds slot 3. An unregistered code is tried as it stands.
    const auto it = m_windows.find(entry ? WindowCodeOf(*entry) : code);
    return it == m_windows.end() ? nullptr : it->second.data();
}

std::vector<std::pair<QWidget*, const PageEntry*>> CMainWindowServices::OpenWindows() const
{
    std::vector<std::pair<QWidget*, const PageEntry*>> open;
    // Slots are keyed by the owner's code, so the entry found is the owner's, not that of a
    // command sharing the window. Slots of closed windows stay in the map as null and are skipped.
    for (const auto& [code, window] : m_windows)
        if (window)
            if (const PageEntry* entry = FindPage(code))
                open.emplace_back(window.data(), entry);
    return open;
}

void CMainWindowServices::Broadcast(PageEvent event)
{
    // Windows are looked up again for each call: a page may close another while it reacts.
    for (const auto& [window, entry] : OpenWindows())
        if (entry->notify && OpenWindow(entry->code) == window)
            entry->notify(*window, event);
}

void CMainWindowServices::NotifyCartChanged()
{
    // A page that answers by choosing its member again must not start another round.
    if (m_bNotifying)
        return;
    m_bNotifying = true;
    // The current card is read afresh for each page, so pages later in the round see a card chosen
    // during it.
    for (const auto& [window, entry] : OpenWindows())
        if (entry->cartChanged && OpenWindow(entry->code) == window)
            entry->cartChanged(*window, Session().CurrentCard());
    m_bNotifying = false;
}
