#include "library/deskcart.h"

#include "data/records_library.h"
#include "shell/mainservices.h"
#include "shell/pageregistry.h"

MemberCardRec* DeskCurrentCard() { return g_mainDlg ? g_mainDlg->CurrentCard() : nullptr; }

void DeskMakeCartCurrent(MemberCardRec* card)
{
    if (!g_mainDlg)
        return;
    g_mainDlg->SetCurrentCart(card);
    g_mainDlg->UpdateCartBadge();
}

void DeskCartGrew()
{
    if (!g_mainDlg)
        return;
    g_mainDlg->UpdateCartBadge();
    // The cart window rebuilds its rows from the current cart.
    const PageEntry* entry = FindPage(kCartWindowCode);
    QWidget* window = g_mainDlg->OpenWindow(kCartWindowCode);
    if (entry && entry->cartChanged && window)
        entry->cartChanged(*window, g_mainDlg->CurrentCard());
}

void DeskShowHolders(const LibBookRec& copy)
{
    if (!g_mainDlg)
        return;
    auto filter = std::make_unique<BorrowQueryFilterRec>();
    filter->uBkId = copy.lbk_uId;
    filter->nStatus = kBorrowReturnAnnounced; // 3 or 4: still out
    g_mainDlg->OpenBorrowQuery(std::move(filter));
}
