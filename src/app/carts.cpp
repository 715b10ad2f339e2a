/*
 * Tracks whose cart is current and which carts wait in a queue, answers what the current cart
 * holds, and empties carts after handing their held copies to an installed releaser. The card
 * pointers are not owned here, so Forget must be called before a card record is freed.
 */
#include "app/carts.h"

#include "data/records_cards.h"

#include <algorithm>
#include <set>

void CMemberCarts::SetCurrent(MemberCardRec* card)
{
    if (m_pCurCard && card && card->uId == m_pCurCard->uId)
        return;
    if (m_pCurCard && card)
        m_parkedCards.push_back(m_pCurCard);
    // With A current and B parked, choosing B first makes the queue [B, A]; B is then found at 0
    // and erased, which leaves [A] with B current.
    if (card) {
        const int at = FindParked(card);
        if (at >= 0)
            m_parkedCards.erase(m_parkedCards.begin() + at);
    }
    // Dropping the current card (null) does not park it: its entries stay on the card.
    m_pCurCard = card;
}

// The card that was current is not parked; a caller that wants it back in the queue must use
// SetCurrent instead.
void CMemberCarts::Next()
{
    if (m_parkedCards.empty()) {
        m_pCurCard = nullptr;
        return;
    }
    m_pCurCard = m_parkedCards.front();
    m_parkedCards.pop_front();
}

int CMemberCarts::FindParked(const MemberCardRec* card) const
{
    if (!card)
        return -1;
    for (std::size_t i = 0; i < m_parkedCards.size(); ++i)
        if (m_parkedCards[i]->uId == card->uId)
            return static_cast<int>(i);
    return -1;
}

void CMemberCarts::Forget(const MemberCardRec* card)
{
    if (!card)
        return;
    if (m_pCurCard == card)
        m_pCurCard = nullptr;
    // Compares addresses, unlike FindParked, which compares ids: it is this very record that goes
    // away.
    std::erase(m_parkedCards, card);
}

int CMemberCarts::CurrentCount() const { return m_pCurCard ? static_cast<int>(m_pCurCard->cartItems.size()) : 0; }

namespace {

// Copy ids are counted per branch, so a copy is its branch and its id.
bool SameCopy(const LibBookRec& a, const LibBookRec& b) { return a.lbk_uId == b.lbk_uId && a.lbk_uLibId == b.lbk_uLibId; }

bool HasCopyEntry(const MemberCardRec* card, const LibBookRec* copy, bool orBuy)
{
    if (!card || !copy)
        return false;
    for (const auto& item : card->cartItems) {
        const bool kind = item->Action() == CART_BORROW || (orBuy && item->Action() == CART_BUY);
        if (kind && item->Copy() && SameCopy(*item->Copy(), *copy))
            return true;
    }
    return false;
}

HeldCopyReleaser& TheReleaser()
{
    // One releaser for the whole program, created empty on first use.
    static HeldCopyReleaser releaser;
    return releaser;
}

} // namespace

bool CMemberCarts::IsInCartToBorrow(const LibBookRec* copy) const { return HasCopyEntry(m_pCurCard, copy, false); }

bool CMemberCarts::IsInCartToBorrowOrBuy(const LibBookRec* copy) const { return HasCopyEntry(m_pCurCard, copy, true); }

bool CMemberCarts::IsInCartToReturn(const BorrowRec* loan) const
{
    if (!m_pCurCard || !loan)
        return false;
    return std::any_of(m_pCurCard->cartItems.begin(), m_pCurCard->cartItems.end(), [loan](const auto& item) {
        return item->Action() == CART_RETURN && item->Loan() && item->Loan()->bkbor_uLsh == loan->bkbor_uLsh;
    });
}

HeldCopyReleaser SetHeldCopyReleaser(HeldCopyReleaser releaser)
{
    HeldCopyReleaser previous = std::move(TheReleaser());
    TheReleaser() = std::move(releaser);
    return previous;
}

// A card with a borrow, a buy and a return entry, passed twice, yields one copy: that of the
// borrow entry.
std::vector<const LibBookRec*> HeldCopies(const std::vector<MemberCardRec*>& cards)
{
    std::vector<const LibBookRec*> held;
    std::set<const MemberCardRec*> seen;
    for (const MemberCardRec* card : cards) {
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
    // The copies are collected and handed over while the entries still exist, since the pointers
    // are taken from them.
    const std::vector<const LibBookRec*> held = HeldCopies(cards);
    if (!held.empty() && TheReleaser())
        TheReleaser()(held);
    for (MemberCardRec* card : cards)
        if (card)
            card->cartItems.clear();
}
