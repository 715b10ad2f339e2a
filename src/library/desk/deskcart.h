#pragma once
// The desks' side of the session's carts: the current card, and choosing a member's cart.

struct MemberCardRec;
class QWidget;

// The card of the current cart, or null (no main window, or none).
MemberCardRec* DeskCurrentCard();
// Makes the card's cart current (the previous one is parked); the badge follows.
void DeskMakeCartCurrent(MemberCardRec* card);
struct LibBookRec;
// Whether a cart holds the copy to borrow, or to borrow or buy (none without a main window).
bool DeskCartsBorrow(const LibBookRec& copy);
bool DeskCartsBorrowOrBuy(const LibBookRec& copy);
// "查看持书会员": the borrowing query on the copy's loans still out.
void DeskShowHolders(const LibBookRec& copy);
