#pragma once
// Which member's cart the desks are filling, and the carts of other members put aside
// meanwhile. The carts themselves hang on the cached card records (MemberCardRec::cartItems).

#include <deque>
#include <functional>
#include <vector>

struct BorrowRec;
struct LibBookRec;
struct MemberCardRec;

class CMemberCarts {
public:
    MemberCardRec* CurrentCard() const { return m_pCurCard; }
    // Oldest first.
    const std::deque<MemberCardRec*>& ParkedCards() const { return m_parkedCards; }

    // Makes the card's cart current (null: none). Another current card is parked first;
    // the same card id keeps the current object. A card that becomes current leaves the
    // queue, so no cart waits in it twice.
    void SetCurrent(MemberCardRec* card);
    // The oldest parked card becomes current, or none when the queue is empty.
    void Next();
    // Index in the queue of the first card with the card's id, or -1.
    int FindParked(const MemberCardRec* card) const;
    // Drops a card that is about to be freed from the current place and the queue.
    void Forget(const MemberCardRec* card);

    // Entries of the current cart, 0 without a current card.
    int CurrentCount() const;
    // The current cart holds a borrow entry for the same copy (branch and copy id).
    bool IsInCartToBorrow(const LibBookRec* copy) const;
    // The current cart holds a borrow or a buy entry for the same copy.
    bool IsInCartToBorrowOrBuy(const LibBookRec* copy) const;
    // The current cart holds a return entry for the same loan serial.
    bool IsInCartToReturn(const BorrowRec* loan) const;

private:
    MemberCardRec* m_pCurCard = nullptr;
    std::deque<MemberCardRec*> m_parkedCards;
};

// Releases on the server the holds of copies that borrow entries took (buy entries hold
// nothing). The copies store installs it; without one nothing is released.
using HeldCopyReleaser = std::function<void(const std::vector<const LibBookRec*>& copies)>;
// Installs the releaser and returns the previous one.
HeldCopyReleaser SetHeldCopyReleaser(HeldCopyReleaser releaser);

// The copies held by the borrow entries of the cards' carts; a card given twice counts once.
std::vector<const LibBookRec*> HeldCopies(const std::vector<MemberCardRec*>& cards);
// Hands the held copies of the cards to the releaser (one call, none when nothing is held),
// then empties the carts.
void ReleaseCarts(const std::vector<MemberCardRec*>& cards);
