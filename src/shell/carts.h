#pragma once
// Which member's cart the desks are filling, and the carts of other members put aside
// meanwhile. The carts themselves hang on the cached card records (MemberCardRec::cartItems).
// The carts keep card ids, never card pointers: a reload of the cache may free a record, and
// a card that is gone simply is no cart any more.

#include <deque>
#include <functional>
#include <vector>

struct BorrowRec;
struct LibBookRec;
struct MemberCardRec;

// A card as the carts know it: its branch and its id.
struct CartCardKey {
    int branchId = 0;
    int cardId = 0;
    bool operator==(const CartCardKey&) const = default;
};

// The card record of a key, or null when no such card is cached.
using CartCardLookup = std::function<MemberCardRec*(const CartCardKey& key)>;
// Looks the card up in the session's cache.
MemberCardRec* FindCachedCartCard(const CartCardKey& key);

// The buyers without a card at the sale desk: each ticking of "非会员" makes a new card of
// member id -1 with a negative card id, which no cache reload knows or frees. Its cart key
// finds it here until the checkout frees it.
MemberCardRec* NewNonMemberCard(int companyId, int branchId);
// Frees a card NewNonMemberCard made (any other card is left alone).
void FreeNonMemberCard(const MemberCardRec* card);
bool IsNonMemberCard(const MemberCardRec* card);

class CMemberCarts {
public:
    explicit CMemberCarts(CartCardLookup lookup = FindCachedCartCard) : m_lookup(std::move(lookup)) {}

    // The current card's record, or null (none, or no longer cached).
    MemberCardRec* CurrentCard() const;
    // The parked cards that are still cached, oldest first.
    std::vector<MemberCardRec*> ParkedCards() const;

    // Makes the card's cart current (null: none). Another current card is parked first;
    // the same card id keeps the current card. A card that becomes current leaves the
    // queue, so no cart waits in it twice.
    void SetCurrent(const MemberCardRec* card);
    // The oldest parked card that is still cached becomes current, or none.
    void Next();
    // Index in the queue of the first card with the card's id, or -1.
    int FindParked(const MemberCardRec* card) const;

    // Entries of the current cart, 0 without a current card.
    int CurrentCount() const;
    // The current cart holds a borrow entry for the same copy (branch and copy id).
    bool IsInCartToBorrow(const LibBookRec* copy) const;
    // The current cart holds a borrow or a buy entry for the same copy.
    bool IsInCartToBorrowOrBuy(const LibBookRec* copy) const;
    // The current cart holds a return entry for the same loan serial.
    bool IsInCartToReturn(const BorrowRec* loan) const;

private:
    CartCardLookup m_lookup;
    bool m_hasCurrent = false;
    CartCardKey m_current;
    std::deque<CartCardKey> m_parked;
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
