#pragma once
// The desks' side of the main window's carts: the current card, and telling the badge and an
// open cart window that entries were added.

struct MemberCardRec;
class QWidget;

// The card of the current cart, or null (no main window, or none).
MemberCardRec* DeskCurrentCard();
// Makes the card's cart current (the previous one is parked) and updates the badge.
void DeskMakeCartCurrent(MemberCardRec* card);
// After entries went into the current cart: the badge, and the cart window when it is open.
void DeskCartGrew();
struct LibBookRec;
// "查看持书会员": the borrowing query on the copy's loans still out.
void DeskShowHolders(const LibBookRec& copy);
// The member's books out (CountMemberBooksOut on a connection of its own); false after
// showing why not (no server, or the count failed).
bool DeskCountBooksOut(const MemberCardRec& card, int& out);
