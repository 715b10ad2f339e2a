#include "shell/mainservices.h"

#include "shell/loggedinuser.h"

CMainWindowServices* g_mainDlg = nullptr;

CMainWindowServices::~CMainWindowServices()
{
    if (g_mainDlg == this)
        g_mainDlg = nullptr;
}

bool CMainWindowServices::HasRight(int position, bool showMessage) const { return ::HasRight(position, showMessage); }

int CMainWindowServices::SetCurrentCart(MemberCardRec* card)
{
    m_carts.SetCurrent(card);
    NotifyCartChanged();
    return 1;
}

void CMainWindowServices::NextCart()
{
    m_carts.Next();
    UpdateCartBadge();
    NotifyCartChanged();
}

QWidget* CMainWindowServices::OpenWindow(int code) const
{
    const PageEntry* entry = FindPage(code);
    const auto it = m_windows.find(entry ? WindowCodeOf(*entry) : code);
    return it == m_windows.end() ? nullptr : it->second.data();
}

std::vector<std::pair<QWidget*, const PageEntry*>> CMainWindowServices::OpenWindows() const
{
    std::vector<std::pair<QWidget*, const PageEntry*>> open;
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
    for (const auto& [window, entry] : OpenWindows())
        if (entry->cartChanged && OpenWindow(entry->code) == window)
            entry->cartChanged(*window, m_carts.CurrentCard());
    m_bNotifying = false;
}
