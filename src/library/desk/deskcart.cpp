#include "library/desk/deskcart.h"

#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/text/textutil.h"
#include "library/desk/desklogic.h"
#include "shell/pageregistry.h"
#include "shell/session.h"

namespace {
// The carts are the session's; without a main window there are none to use.
bool DeskHasCarts() { return Session().HasMainWindow(); }
} // namespace

MemberCardRec* DeskCurrentCard() { return DeskHasCarts() ? Session().CurrentCard() : nullptr; }

bool DeskCartsBorrow(const LibBookRec& copy) { return DeskHasCarts() && Session().Carts().IsInCartToBorrow(&copy); }

bool DeskCartsBorrowOrBuy(const LibBookRec& copy)
{
    return DeskHasCarts() && Session().Carts().IsInCartToBorrowOrBuy(&copy);
}

void DeskMakeCartCurrent(MemberCardRec* card)
{
    // Without a main window there are no carts to choose.
    if (DeskHasCarts())
        Session().SetCurrentCart(card);
}

void DeskShowHolders(const LibBookRec& copy)
{
    BorrowQueryFilterRec filter;
    filter.uBkId = copy.lbk_uId;
    filter.nStatus = kBorrowReturnAnnounced; // 3 or 4: still out
    emit Session().borrowQueryAsked(filter);
}

