/*
 * Keeps one current cart and a queue of parked ones as pairs of branch and card id, turned into
 * records again at each use. The entries stay on the card records, so switching carts moves only
 * keys. Cards of buyers without membership live in a map of their own for the whole process, and
 * the sign of the card id decides whether that map or the session's cache is searched. Emptying
 * carts first hands their borrowed copies to an installed releaser.
 */
#include "shell/carts.h"

#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "shell/session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

CartCardKey KeyOf(const MemberCardRec& card) { return {card.uLibId, card.uId}; }

struct NonMemberCards {
    RecordMap<MemberCardRec> cards; // by their negative ids
    // Counts down and is not reset when a card is freed: the first card gets -1, the next -2, so
    // an old key cannot find a later buyer's card.
    int lastId = 0;
};

NonMemberCards& TheNonMemberCards()
{
    static NonMemberCards cards;
    return cards;
}

} // namespace

MemberCardRec* NewNonMemberCard(int companyId, int branchId)
{
    NonMemberCards& all = TheNonMemberCards();
    auto card = std::make_unique<MemberCardRec>();
    card->uId = --all.lastId;
    card->uMemId = -1;
    card->strMemName = QStringLiteral("非会员");
    card->uTypeId = 0;
    card->uCompId = companyId;
    card->uLibId = branchId;
    MemberCardRec* made = card.get();
    // The map owns the record; the returned pointer is good until FreeNonMemberCard erases it.
    all.cards[made->uId] = std::move(card);
    return made;
}

void FreeNonMemberCard(const MemberCardRec* card)
{
    if (card && card->uId < 0)
        TheNonMemberCards().cards.erase(card->uId);
}

// Goes by the member id, whereas freeing and lookup go by the negative card id.
bool IsNonMemberCard(const MemberCardRec* card) { return card && card->uMemId == -1; }

MemberCardRec* FindCachedCartCard(const CartCardKey& key)
{
    if (key.cardId < 0) {
        const auto& cards = TheNonMemberCards().cards;
        const auto it = cards.find(key.cardId);
        // The branch must match as well, as it does for cached cards.
        return it != cards.end() && it->second->uLibId == key.branchId ? it->second.get() : nullptr;
    }
    return Session().HasCache() ? Session().Cache().FindCachedCard(key.cardId, key.branchId) : nullptr;
}

MemberCardRec* CMemberCarts::CurrentCard() const { return m_hasCurrent ? m_lookup(m_current) : nullptr; }

std::vector<MemberCardRec*> CMemberCarts::ParkedCards() const
{
    std::vector<MemberCardRec*> cards;
    for (const CartCardKey& key : m_parked)
        if (MemberCardRec* card = m_lookup(key))
            cards.push_back(card);
    return cards;
}

void CMemberCarts::SetCurrent(const MemberCardRec* card)
{
    if (m_hasCurrent && card && KeyOf(*card) == m_current)
        return;
    // With A current and B, C parked, choosing B first makes the queue B, C, A; the erase below
    // then leaves C, A with B current.
    if (m_hasCurrent && card)
        m_parked.push_back(m_current);
    if (card)
        std::erase(m_parked, KeyOf(*card));
    // Dropping the current card (null) does not park it: its entries stay on the card.
    m_hasCurrent = card != nullptr;
    m_current = card ? KeyOf(*card) : CartCardKey{};
}

void CMemberCarts::Next()
{
    // The cart being left is not parked. Clearing it first also means that a queue with no cached
    // card left ends with no current cart.
    m_hasCurrent = false;
    m_current = {};
    // A parked card that a reload took away is no cart any more.
    while (!m_parked.empty()) {
        const CartCardKey key = m_parked.front();
        m_parked.pop_front();
        if (m_lookup(key)) {
            m_hasCurrent = true;
            m_current = key;
            return;
        }
    }
}

int CMemberCarts::FindParked(const MemberCardRec* card) const
{
    if (!card)
        return -1;
    // The position counts parked keys whose card is gone, which ParkedCards leaves out, so it is
    // not an index into that list.
    const auto at = std::find(m_parked.begin(), m_parked.end(), KeyOf(*card));
    return at == m_parked.end() ? -1 : static_cast<int>(at - m_parked.begin());
}

int CMemberCarts::CurrentCount() const
{
    const MemberCardRec* card = CurrentCard();
    return card ? static_cast<int>(card->cartItems.size()) : 0;
}

namespace {

// Copy ids are counted per branch, so a copy is its branch and its id.
bool SameCopy(const LibBookRec& a, const LibBookRec& b) { return a.lbk_uId == b.lbk_uId && a.lbk_uLibId == b.lbk_uLibId; }

bool HasCopyEntry(const MemberCardRec* card, const LibBookRec* copy, bool orBuy)
{
    if (!card || !copy)
        return false;
    for (const auto& item : card->cartItems) {
        // Return entries never match, even when they concern the same copy.
        const bool kind = item->Action() == CART_BORROW || (orBuy && item->Action() == CART_BUY);
        if (kind && item->Copy() && SameCopy(*item->Copy(), *copy))
            return true;
    }
    return false;
}

// One releaser serves the whole process; it is an empty function until one is installed, which
// ReleaseCarts tests before calling.
HeldCopyReleaser& TheReleaser()
{
    static HeldCopyReleaser releaser;
    return releaser;
}

} // namespace

bool CMemberCarts::IsInCartToBorrow(const LibBookRec* copy) const { return HasCopyEntry(CurrentCard(), copy, false); }

bool CMemberCarts::IsInCartToBorrowOrBuy(const LibBookRec* copy) const { return HasCopyEntry(CurrentCard(), copy, true); }

bool CMemberCarts::IsInCartToReturn(const BorrowRec* loan) const
{
    const MemberCardRec* card = CurrentCard();
    if (!card || !loan)
        return false;
    return std::any_of(card->cartItems.begin(), card->cartItems.end(), [loan](const auto& item) {
        // Compared by serial, so a different record of the same loan still matches.
        return item->Action() == CART_RETURN && item->Loan() && item->Loan()->bkbor_uLsh == loan->bkbor_uLsh;
    });
}

HeldCopyReleaser SetHeldCopyReleaser(HeldCopyReleaser releaser)
{
    // The old releaser is moved out before it is replaced, so a caller can put it back later.
    HeldCopyReleaser previous = std::move(TheReleaser());
    TheReleaser() = std::move(releaser);
    return previous;
}

std::vector<const LibBookRec*> HeldCopies(const std::vector<MemberCardRec*>& cards)
{
    std::vector<const LibBookRec*> held;
    std::set<const MemberCardRec*> seen;
    for (const MemberCardRec* card : cards) {
        // Repeats are judged by card, not by copy: a copy entered in two different carts is listed
        // twice.
        if (!card || !seen.insert(card).second)
            continue;
        for (const auto& item : card->cartItems)
            if (item->Action() == CART_BORROW && item->Copy())
                held.push_back(item->Copy());
    }
    return held;
}

void ReleaseCarts(const std::vector<MemberCardRec*>& cards)
{
    // The list has to be built and handed over before the loop below, since clearing removes the
    // entries it is read from.
    const std::vector<const LibBookRec*> held = HeldCopies(cards);
    if (!held.empty() && TheReleaser())
        TheReleaser()(held);
    // Runs even when no releaser is installed, and a card given twice is merely cleared again.
    for (MemberCardRec* card : cards)
        if (card)
            card->cartItems.clear();
}
