// Member carts: the current card, the queue of parked cards, the in-cart tests and the
// entries that hang on the card records.
#include "shell/carts.h"
#include "data/records/records_cards.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace carts_test {

namespace {

// The member id is ten times the card id, so code that took one for the other would find nothing.
std::unique_ptr<MemberCardRec> Card(int id)
{
    auto c = std::make_unique<MemberCardRec>();
    c->uId = id;
    c->uMemId = id * 10;
    return c;
}

// The barcode is the id padded to six digits, BK000005 for id 5. It leaves out the branch, so
// Copy(1, 5) and Copy(2, 5) differ in lbk_uLibId alone.
LibBookRec Copy(int branch, int id)
{
    LibBookRec b;
    b.lbk_uLibId = branch;
    b.lbk_uId = id;
    b.lbk_strTiaoma = QStringLiteral("BK%1").arg(id, 6, 10, QLatin1Char('0'));
    return b;
}

BorrowRec Loan(int serial)
{
    BorrowRec b;
    b.bkbor_uLsh = serial;
    b.bkbor_uLibId = 1;
    return b;
}

std::vector<int> Ids(const std::vector<MemberCardRec*>& cards)
{
    std::vector<int> ids;
    for (const MemberCardRec* c : cards)
        ids.push_back(c->uId);
    return ids;
}

// The carts find their cards by id in the cards the test keeps, as they do in the cache.
class Carts : public ::testing::Test {
protected:
    Carts()
    {
        // Goes over pointers to the three owners, because a unique_ptr cannot be copied into the
        // list.
        for (auto* card : {&a, &b, &c})
            cached[(*card)->uId] = card->get();
    }
    std::unique_ptr<MemberCardRec> a = Card(1), b = Card(2), c = Card(3);
    std::map<int, MemberCardRec*> cached;
    // Asks cached at each call, so a test changes what the carts can see by editing the map. A
    // card that is freed has to be erased from the map first, or the lookup would hand out a
    // dangling pointer.
    CMemberCarts carts{[this](const CartCardKey& key) {
        const auto it = cached.find(key.cardId);
        return it == cached.end() ? nullptr : it->second;
    }};
};

TEST_F(Carts, ServingAnotherMemberParksTheCartAndPickingItAgainBringsItBack)
{
    carts.SetCurrent(a.get());
    EXPECT_EQ(carts.CurrentCard(), a.get());
    EXPECT_TRUE(carts.ParkedCards().empty());

    carts.SetCurrent(b.get());
    EXPECT_EQ(carts.CurrentCard(), b.get());
    EXPECT_EQ(Ids(carts.ParkedCards()), (std::vector<int>{1}));

    // A swap: card 1 leaves the queue to become current and card 2 takes a place in it. FindParked
    // then gives the position in the queue, 0 for card 2, and -1 for a card that is not parked or
    // for null.
    carts.SetCurrent(a.get());
    EXPECT_EQ(carts.CurrentCard(), a.get());
    EXPECT_EQ(Ids(carts.ParkedCards()), (std::vector<int>{2}));
    EXPECT_EQ(carts.FindParked(b.get()), 0);
    EXPECT_EQ(carts.FindParked(c.get()), -1);
    EXPECT_EQ(carts.FindParked(nullptr), -1);
}

TEST_F(Carts, CheckoutsBringTheParkedCartsBackOldestFirst)
{
    carts.SetCurrent(a.get());
    carts.SetCurrent(b.get());
    carts.SetCurrent(c.get());
    EXPECT_EQ(Ids(carts.ParkedCards()), (std::vector<int>{1, 2}));
    // Next() drops the current cart without parking it. With card 3 current and 1, 2 waiting,
    // three calls give 1, then 2, then no card.
    carts.Next();
    EXPECT_EQ(carts.CurrentCard(), a.get());
    carts.Next();
    EXPECT_EQ(carts.CurrentCard(), b.get());
    carts.Next();
    EXPECT_EQ(carts.CurrentCard(), nullptr);
    EXPECT_EQ(carts.CurrentCount(), 0);
    carts.Next(); // an empty queue stays empty
    EXPECT_EQ(carts.CurrentCard(), nullptr);
}

TEST_F(Carts, TheSameMemberAgainKeepsTheCartAndItsEntries)
{
    carts.SetCurrent(a.get());
    a->cartItems.push_back(CartItem::MakeBorrow(Copy(1, 5)));
    auto sameId = Card(1); // another object for the same card, as after a reload
    // The carts compare the card's id and not its address, so this is no change of member: nothing
    // is parked and the first object stays current.
    carts.SetCurrent(sameId.get());
    EXPECT_EQ(carts.CurrentCard(), a.get());
    EXPECT_EQ(carts.CurrentCount(), 1);
    EXPECT_TRUE(carts.ParkedCards().empty());
}

TEST_F(Carts, ClearingTheMemberDropsTheCartWithoutParkingIt)
{
    carts.SetCurrent(a.get());
    a->cartItems.push_back(CartItem::MakeBorrow(Copy(1, 5)));
    carts.SetCurrent(nullptr);
    EXPECT_EQ(carts.CurrentCard(), nullptr);
    EXPECT_TRUE(carts.ParkedCards().empty());
    // The entries hang on the card record itself. Clearing the current card only forgets which
    // card is served, so choosing it again finds the entry still there.
    EXPECT_EQ(a->cartItems.size(), 1u);
    carts.SetCurrent(a.get());
    EXPECT_EQ(carts.CurrentCount(), 1);
}

TEST_F(Carts, ACartNeverWaitsInTheQueueTwice)
{
    // A parked, B current, B dropped, A picked again with no current card: A leaves the queue.
    carts.SetCurrent(a.get());
    carts.SetCurrent(b.get());
    // Dropping card 2 leaves card 1 waiting while nobody is current, the one state in which a card
    // can be picked from the queue with nothing to park in exchange.
    carts.SetCurrent(nullptr);
    carts.SetCurrent(a.get());
    EXPECT_TRUE(carts.ParkedCards().empty());
    carts.SetCurrent(c.get());
    EXPECT_EQ(Ids(carts.ParkedCards()), (std::vector<int>{1}));
    // The first call brings card 1 back and the second must find the queue empty; a second place
    // in the queue would make card 1 appear again.
    carts.Next();
    carts.Next();
    EXPECT_EQ(carts.CurrentCard(), nullptr);
}

TEST_F(Carts, ACardThatAReloadFreedIsNoCartAnyMore)
{
    carts.SetCurrent(a.get());
    carts.SetCurrent(b.get());
    carts.SetCurrent(c.get());
    // Erased from the lookup before the object is freed, the order that the carts rely on.
    cached.erase(1);
    a.reset();
    EXPECT_EQ(Ids(carts.ParkedCards()), (std::vector<int>{2}));
    carts.Next(); // the freed card is skipped
    EXPECT_EQ(carts.CurrentCard(), b.get());
    // The card object still exists here, but what counts is whether the lookup finds it: without
    // that there is no current card and the count is 0.
    cached.erase(2);
    EXPECT_EQ(carts.CurrentCard(), nullptr);
    EXPECT_EQ(carts.CurrentCount(), 0);
    const LibBookRec copy = Copy(1, 5);
    EXPECT_FALSE(carts.IsInCartToBorrow(&copy));
    // Back in the cache (a reload that kept it), the card is the current cart again.
    cached[2] = b.get();
    EXPECT_EQ(carts.CurrentCard(), b.get());
}

TEST_F(Carts, InCartTestsLookAtTheCurrentCartOnly)
{
    EXPECT_FALSE(carts.IsInCartToBorrow(nullptr));
    const LibBookRec lent = Copy(1, 5), bought = Copy(1, 6), otherBranch = Copy(2, 5);
    const BorrowRec returned = Loan(70), renewed = Loan(71);
    a->cartItems.push_back(CartItem::MakeBorrow(lent));
    a->cartItems.push_back(CartItem::MakeBuy(bought));
    a->cartItems.push_back(CartItem::MakeReturn(returned));
    a->cartItems.push_back(CartItem::MakeRenew(renewed));

    // No current card: every test answers no.
    EXPECT_FALSE(carts.IsInCartToBorrow(&lent));
    EXPECT_FALSE(carts.IsInCartToBorrowOrBuy(&bought));
    EXPECT_FALSE(carts.IsInCartToReturn(&returned));

    carts.SetCurrent(a.get());
    struct Case {
        const LibBookRec* copy;
        bool borrow;
        bool borrowOrBuy;
    };
    // A purchase counts in the wider test only, since a copy being bought is not being lent.
    const Case copies[] = {
        {&lent, true, true},
        {&bought, false, true},
        {&otherBranch, false, false}, // the same copy id in another branch is another copy
    };
    for (const Case& k : copies) {
        EXPECT_EQ(carts.IsInCartToBorrow(k.copy), k.borrow) << k.copy->lbk_uLibId << "/" << k.copy->lbk_uId;
        EXPECT_EQ(carts.IsInCartToBorrowOrBuy(k.copy), k.borrowOrBuy) << k.copy->lbk_uLibId << "/" << k.copy->lbk_uId;
    }
    EXPECT_TRUE(carts.IsInCartToReturn(&returned));
    EXPECT_FALSE(carts.IsInCartToReturn(&renewed)); // a renewal is no return
    const BorrowRec unknown = Loan(99);
    EXPECT_FALSE(carts.IsInCartToReturn(&unknown));

    // The entries are still on the first card, but the second card's cart is current and empty.
    carts.SetCurrent(b.get());
    EXPECT_FALSE(carts.IsInCartToBorrow(&lent));
}

TEST(CartEntries, EachEntryOwnsTheRecordOfItsAction)
{
    LibBookRec copy = Copy(1, 5);
    copy.fSalePrice = 12.5f;
    const auto buy = CartItem::MakeBuy(copy);
    // An entry fills the record that belongs to its action and leaves the other null: a purchase
    // has a book copy, a renewal has a loan. Code that reads one has to look at the action or test
    // for null.
    ASSERT_NE(buy->Copy(), nullptr);
    EXPECT_EQ(buy->Action(), CART_BUY);
    EXPECT_FLOAT_EQ(buy->Copy()->fSalePrice, 12.5f);
    EXPECT_NE(buy->Copy(), &copy); // a copy of its own
    EXPECT_EQ(buy->Loan(), nullptr);

    // The loan passed in is a temporary that is gone after this statement, so the entry has to
    // keep a record of its own.
    const auto renew = CartItem::MakeRenew(Loan(3));
    EXPECT_EQ(renew->Action(), CART_RENEW);
    ASSERT_NE(renew->Loan(), nullptr);
    EXPECT_EQ(renew->Copy(), nullptr);
    renew->FreeRecord();
    EXPECT_EQ(renew->Loan(), nullptr);

    // Pins the numbers of the actions, so that reordering the enumeration or adding to its middle
    // fails here.
    EXPECT_EQ(CART_BORROW, 0);
    EXPECT_EQ(CART_RETURN, 1);
    EXPECT_EQ(CART_RENEW, 2);
    EXPECT_EQ(CART_BUY, 3);
}

TEST(CartEntries, ACartStaysWithItsCardObject)
{
    auto card = Card(1);
    card->cartItems.push_back(CartItem::MakeBorrow(Copy(1, 5)));
    card->cartItems.push_back(nullptr); // ignored

    // Copying a card leaves its cart behind, and assigning to a card keeps the cart of the target.
    // An editor can thus work on a copy and write it back without doubling or losing entries. Only
    // a move, as below, carries the cart along.
    MemberCardRec copied = *card; // an editor's working copy
    EXPECT_TRUE(copied.cartItems.empty());
    copied.EditRare().strRemark = QStringLiteral("改过");
    *card = copied; // written back: the cart is still there
    EXPECT_EQ(card->Rare().strRemark, "改过");
    ASSERT_EQ(card->cartItems.size(), 1u);

    MemberCardRec moved = std::move(*card);
    EXPECT_EQ(moved.cartItems.size(), 1u);

    CartItem* first = moved.cartItems[0].get();
    // take() removes the entry and hands over its ownership. The object lives on in taken, so the
    // second call gets a valid pointer that is just not in the list any more, and returns null.
    auto taken = moved.cartItems.take(first);
    EXPECT_EQ(taken.get(), first);
    EXPECT_TRUE(moved.cartItems.empty());
    EXPECT_EQ(moved.cartItems.take(first), nullptr);
}

TEST(CartRelease, OnlyBorrowEntriesHoldCopiesAndEveryCardCountsOnce)
{
    auto a = Card(1), b = Card(2);
    a->cartItems.push_back(CartItem::MakeBorrow(Copy(1, 5)));
    a->cartItems.push_back(CartItem::MakeBuy(Copy(1, 6)));
    a->cartItems.push_back(CartItem::MakeReturn(Loan(9)));
    b->cartItems.push_back(CartItem::MakeBorrow(Copy(1, 7)));

    std::vector<std::vector<int>> calls;
    const HeldCopyReleaser previous = SetHeldCopyReleaser([&](const std::vector<const LibBookRec*>& copies) {
        std::vector<int> ids;
        for (const LibBookRec* c : copies)
            ids.push_back(c->lbk_uId);
        calls.push_back(ids);
    });
    // The first card is listed twice and a null is among them, yet there is one call for all
    // cards, with copies 5 and 7 once each. The purchase of copy 6 and the return hold nothing
    // that must be released.
    ReleaseCarts({a.get(), b.get(), a.get(), nullptr});
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{5, 7}}));
    EXPECT_TRUE(a->cartItems.empty());
    EXPECT_TRUE(b->cartItems.empty());

    ReleaseCarts({a.get()}); // nothing held: the releaser is not called
    EXPECT_EQ(calls.size(), 1u);
    // The releaser set above refers to calls, a local variable, so the earlier one must be back
    // before the test ends.
    SetHeldCopyReleaser(previous);
}

} // namespace

}  // namespace carts_test
