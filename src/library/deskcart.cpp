/*
 * Links the desks to the main window's current card, current cart and borrowing query; without a
 * main window the look-up gives null and the other functions do nothing.
 */
#include "library/deskcart.h"

#include "data/records_cards.h"
#include "data/records_library.h"
#include "data/textutil.h"
#include "library/desklogic.h"
#include "shell/mainservices.h"
#include "shell/pageregistry.h"
#include "shell/session.h"

MemberCardRec* DeskCurrentCard() { return g_mainDlg ? g_mainDlg->CurrentCard() : nullptr; }

void DeskMakeCartCurrent(MemberCardRec* card)
{
    // Without a main window there are no carts to choose.
    if (g_mainDlg)
        Session().SetCurrentCart(card);
}

void DeskShowHolders(const LibBookRec& copy)
{
    if (!g_mainDlg)
        return;
    // The move below hands the filter over to the query, so it must be filled completely before
    // that call.
    auto filter = std::make_unique<BorrowQueryFilterRec>();
    filter->uBkId = copy.lbk_uId;
    filter->nStatus = kBorrowReturnAnnounced; // 3 or 4: still out
    g_mainDlg->OpenBorrowQuery(std::move(filter));
}

