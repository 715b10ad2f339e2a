// The cart window offscreen: its rows, removing and emptying, and the checkout's messages.
#include "cart_fixture.h"

#include "data/records/records_money.h"
#include "library/desk/dlgcar.h"
#include "library/desk/dlgcardetail.h"
#include "library/librarypages.h"
#include "shell/carts.h"
#include "shell/mainservices.h"
#include "shell/memberdialogs.h"
#include "support/msg_recorder.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace carttest;
using testsupport::MsgRecorder;

// Takes the main window's role for the carts: it records badge updates and requests to show the
// cart, and it opens the real cart window through the page registry.
class FakeMainWindow : public QWidget, public CMainWindowServices {
public:
    // Publishes itself as the global main window, so it has to exist before a cart window is
    // opened.
    FakeMainWindow() { g_mainDlg = this; }
    // Stores the count as it is at the moment of the call; the tests read badges.back() for the
    // latest one.
    void UpdateCartBadge() override { badges.push_back(CurrentCartCount()); }
    void ShowCartDetail() override { ++cartShown; }
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec>) override {}
    void UpdateCompanyLabel() override {}
    QWidget* Window() override { return this; }

    // The cart window as the cart command builds it.
    CDlgCarDetail* OpenCart()
    {
        // The entry is used unchecked, so the library pages must be registered before this call.
        const PageEntry* entry = FindPage(kCartWindowCode);
        // The slot is a QPointer and turns null when the window is deleted. A second call
        // therefore reuses a living window, and a call after a finished checkout creates a new
        // one. The slot does not own the window, which is why TearDown deletes one that is left.
        QPointer<QWidget>& slot = WindowSlot(*entry);
        if (!slot)
            slot = entry->create({kCartWindowCode, 0, entry->mode}).release();
        slot->show();
        return static_cast<CDlgCarDetail*>(slot.data());
    }
    QWidget* CartWindow() const { return OpenWindow(kCartWindowCode); }

    std::vector<int> badges;
    int cartShown = 0;
};

// Adds the registered pages, the main window and a scripted payment to the cart data, so a
// checkout runs through without a payment dialog.
class CartWindow : public CartStoreTest {
protected:
    void SetUp() override
    {
        CartStoreTest::SetUp();
        RegisterLibraryPages();
        main = std::make_unique<FakeMainWindow>();
        // Settles in cash; counts the runs.
        previous = SetPaymentRunner([this](PaymentRec& pay, QWidget*) {
            // Splits the total between cash and balance: with a total of 3.00 and balancePart
            // 3.00, cash gets 0 and the balance 3.00. The count and the due sum are recorded
            // before the answer, so a cancelled payment is seen too. settle and balancePart are
            // read at the call, so a test may set them at any time before Checkout.
            ++payments;
            due = ToCents(pay.fTotal);
            pay.fXianJin = pay.fTotal - balancePart;
            pay.fYuE = balancePart;
            return settle;
        });
    }
    void TearDown() override
    {
        // The runner captures this fixture, so the earlier one goes back in before the fixture
        // dies. The window is looked up through main and its page entry, so it is deleted before
        // main is reset and the registry cleared.
        SetPaymentRunner(previous);
        if (QWidget* w = main->CartWindow())
            delete w;
        main.reset();
        ClearPageRegistry();
    }
    void FillCart()
    {
        // Copy 1 is held for the member and copy 3 is lent under serial 4, so the server's rows
        // agree with the two cart entries.
        AddCopy(1, 1);
        const BorrowRec returned = AddLoan(4, 3, "2024-03-10 09:00:00", "2024-03-12"); // 3.00
        // The order matters to the tests: the borrow is row 0 and entry 1, the return is row 1.
        // Both are in place before SetCurrentCart, whose hook makes an open window read the cart.
        Card().cartItems.push_back(CartItem::MakeBorrow(CopyRec(1, 1)));
        Card().cartItems.push_back(CartItem::MakeReturn(returned));
        main->SetCurrentCart(&Card());
    }

    MsgRecorder recorder;
    std::unique_ptr<FakeMainWindow> main;
    PaymentRunner previous;
    int payments = 0;
    qint64 due = 0;
    bool settle = true;
    Money balancePart;
};

TEST_F(CartWindow, ShowsTheCurrentCartAndFollowsIt)
{
    // Opened before a cart exists, so the same window is seen empty, then filled, then empty
    // again.
    CDlgCarDetail* window = main->OpenCart();
    EXPECT_EQ(window->windowTitle(), "空小推车");
    EXPECT_FALSE(window->CheckoutButton()->isEnabled());
    FillCart(); // the cart-changed hook refreshes the open window
    ASSERT_EQ(window->Grid()->GetRowCount(), 2);
    EXPECT_EQ(window->windowTitle(), "李雷 的小推车(借阅操作请在10分钟内完成)");
    EXPECT_EQ(window->CardNumberField()->text(), "C001");
    EXPECT_EQ(window->Grid()->GetItemText(0, 0), "T1");
    EXPECT_EQ(window->Grid()->GetItemText(0, 2), "借书");
    EXPECT_EQ(window->Grid()->GetItemText(1, 2), "还书");
    EXPECT_EQ(window->Grid()->GetItemText(1, 3), "3.00");
    // 300 cents is the return's 3.00 alone; the borrow entry adds nothing to the total.
    EXPECT_EQ(ToCents(window->CartTotal()), 300);
    EXPECT_TRUE(window->RemoveButton()->isEnabled());
    main->SetCurrentCart(nullptr);
    EXPECT_EQ(window->Grid()->GetRowCount(), 0);
    EXPECT_FALSE(window->EmptyButton()->isEnabled());
}

// The top row (buttons, card number, member name) lies whole inside the window as it opens.
TEST_F(CartWindow, TheTopRowFitsTheWindow)
{
    // The window opens first and is filled afterwards, so the check runs with a real member's
    // title, number and name in it.
    CDlgCarDetail* window = main->OpenCart();
    FillCart();
    // Direct children only, because geometry() is relative to the parent; a nested widget's
    // numbers could not be compared with the window's width.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Widgets that start below the checkout button's bottom edge belong to lower rows and are
        // left out.
        if (child->isHidden() || child->geometry().top() > window->CheckoutButton()->geometry().bottom())
            continue;
        SCOPED_TRACE(child->metaObject()->className());
        // QRect::right() is left + width - 1, so in a window 800 wide the last column inside is
        // 799.
        EXPECT_LE(child->geometry().right(), window->width() - 1);
    }
}

TEST_F(CartWindow, TheSmallCartWindowOpensTheCartWindowOnADoubleClick)
{
    const PageEntry* entry = FindPage(kSmallCartCode);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, PageKind::Hidden);
    std::unique_ptr<QWidget> small = entry->create({kSmallCartCode, 0, 0});
    // The count must be exactly 1: the single presses that belong to a double click may not open
    // the cart as well.
    QTest::mouseDClick(small.get(), Qt::LeftButton);
    EXPECT_EQ(main->cartShown, 1);
}

TEST_F(CartWindow, RemovingABorrowEntryGivesTheCopyBack)
{
    FillCart();
    CDlgCarDetail* window = main->OpenCart();
    // Nothing is selected yet, so this run ends in the hint and leaves the cart as it is.
    window->OnRemoveSelected();
    EXPECT_EQ(recorder.Texts().back(), "请选中你要移除的图书");
    window->Grid()->SelectRow(0);
    // Applies to the next question; the later removal sets no answer and gets the recorder's yes.
    recorder.Answer(IDNO);
    window->OnRemoveSelected();
    EXPECT_EQ(recorder.Texts().back(), "是否真的放弃借阅《书1》这本书？");
    EXPECT_EQ(Card().cartItems.size(), 2u);
    window->Grid()->SelectRow(0);
    window->OnRemoveSelected(); // answered yes
    EXPECT_EQ(Card().cartItems.size(), 1u);
    // The copy went in with status 1, so 0 shows that the removal released the hold on the server
    // and not just the entry in the cart.
    EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "0");
    EXPECT_EQ(window->Grid()->GetRowCount(), 1);
    EXPECT_EQ(main->badges.back(), 1);
    window->OnEmptyCart();
    EXPECT_TRUE(Card().cartItems.empty());
    EXPECT_EQ(Copy(3, "lbk_uBkStatu"), "3"); // a return entry holds nothing
    EXPECT_EQ(main->badges.back(), 0);
}

TEST_F(CartWindow, ACancelledPaymentWritesNothing)
{
    FillCart();
    CDlgCarDetail* window = main->OpenCart();
    // Makes the runner return false, as when the user closes the payment without paying.
    settle = false;
    window->Checkout();
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(due, 300);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Card().cartItems.size(), 2u);
    // The one row is the loan FillCart inserted; a written borrow would make it 2.
    EXPECT_EQ(Count("bkbrow"), "1");
    EXPECT_EQ(Count("liushui"), "0");
    EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "1");
}

TEST_F(CartWindow, ACheckoutSettlesTheCartTakesTheServersBalanceAndMovesToTheNextCart)
{
    // Copied before FillCart, so card 2 starts with an empty cart of its own.
    auto parked = std::make_unique<MemberCardRec>(Card());
    parked->uId = 2;
    // The pointer to the cached record is kept to compare it with the current card after the
    // checkout.
    MemberCardRec* next = Session().PutCard(*parked);
    main->SetCurrentCart(next);
    FillCart(); // parks card 2
    // Another desk recharged the member meanwhile: the server holds 150, the cache 100.
    ASSERT_EQ(Exec("UPDATE member SET mem_dYuE=150"), 0);
    // Equals the whole bill, so nothing is paid in cash and the balance has to fall by 3.00.
    balancePart = Money::FromYuan(3);
    // A QPointer, because the window deletes itself after a successful checkout; the wait at the
    // end sees it turn null.
    QPointer<CDlgCarDetail> window = main->OpenCart();
    window->Checkout();
    EXPECT_EQ(recorder.Texts(), QStringList());
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_fYuE, ls_strMemo) FROM liushui"), "3.00|借书 还书 ");
    // 150.00 - 3.00 = 147.00. Reckoning from the cached 100 would give 9700 cents, so the number
    // shows whose balance was used.
    EXPECT_EQ(ToCents(Member().mem_dYuE), 14700);
    EXPECT_TRUE(Card().cartItems.empty());
    EXPECT_EQ(main->CurrentCard(), next);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return window.isNull(); }));
}

// Each price is held to the cent, their sum is not held by a float: the request and the
// balance the statement moves carry the cents summed.
TEST_F(CartWindow, ACheckoutTotalArrivesInTheRequestAndTheBalanceToTheCent)
{
    // In the first cart both prices round to their own cent, but floats of this size lie 1/64
    // apart and their float sum becomes 140000.0625, which is 14000006 cents, one too few. The
    // next two carts lose a cent the same way; the last is a small sum without that effect.
    const struct {
        float first, second;
        qint64 totalCents;
    } carts[] = {
        {70000.03f, 70000.04f, 14000007},
        {100000.00f, 65536.35f, 16553635},
        {131072.00f, 0.07f, 13107207},
        {9.99f, 0.01f, 1000},
    };
    // Pays all from the balance, so the total shows up in the member's row. The returned runner is
    // dropped on purpose: TearDown puts back the one saved in SetUp.
    SetPaymentRunner([this](PaymentRec& pay, QWidget*) {
        due = ToCents(pay.fTotal);
        pay.fYuE = pay.fTotal;
        return true;
    });
    for (const auto& c : carts) {
        SCOPED_TRACE(c.totalCents);
        // Copies 5 and 6 are added anew in each round, and the balance is reset in both the table
        // and the cache.
        ASSERT_EQ(Exec("DELETE FROM libBook"), 0);
        ASSERT_EQ(Exec("UPDATE member SET mem_dYuE=300000"), 0);
        Member().mem_dYuE = 300000;
        AddCopy(5);
        AddCopy(6);
        for (const auto& [id, price] : {std::pair{5, c.first}, std::pair{6, c.second}}) {
            LibBookRec bought = CopyRec(id);
            bought.fSalePrice = price;
            Card().cartItems.push_back(CartItem::MakeBuy(bought));
        }
        main->SetCurrentCart(&Card());
        QPointer<CDlgCarDetail> window = main->OpenCart();
        window->Checkout();
        EXPECT_EQ(recorder.Texts(), QStringList());
        EXPECT_EQ(due, c.totalCents);
        // First cart: 300000.00 - 140000.07 leaves 159999.93.
        EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member"), CentsText(30000000 - c.totalCents));
        // The next round must open a fresh window; one still alive would be reused through its
        // slot.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return window.isNull(); }));
    }
}

TEST_F(CartWindow, TheNonMemberCartIsPaidWithoutDebtAndItsCardIsFreed)
{
    // The sale desk's buyer without a card.
    MemberCardRec* card = NewNonMemberCard(1, kBranch);
    // Taken before the checkout, because the card is freed there and its pointer may not be used
    // afterwards.
    const CartCardKey key{kBranch, card->uId};
    AddCopy(5);
    LibBookRec bought = CopyRec(5);
    bought.fSalePrice = 12;
    card->cartItems.push_back(CartItem::MakeBuy(bought));
    main->SetCurrentCart(card);
    // Neither 0 nor 1, so the test also fails if the runner is never called.
    int allowDebt = -1;
    QString payerNumber;
    SetPaymentRunner([&](PaymentRec& pay, QWidget*) {
        allowDebt = pay.pMember->bAllowDebt;
        payerNumber = pay.pMember->mem_strCardId;
        pay.fXianJin = pay.fTotal;
        return true;
    });
    QPointer<CDlgCarDetail> window = main->OpenCart();
    EXPECT_EQ(window->CardNumberField()->text(), "非会员");
    window->Checkout();
    EXPECT_EQ(allowDebt, 0);
    EXPECT_EQ(payerNumber, "--------");
    // A sale without a member is booked under member number -1, in bkSale and in liushui alike.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', bs_uMemId, bs_dSPrice) FROM bkSale"), "-1|12.00");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_uMemId, ls_strMemName, ls_fXianJin, ls_strMemo) FROM liushui"),
              "-1|非会员|12.00|买书 ");
    EXPECT_EQ(FindCachedCartCard(key), nullptr);
    EXPECT_EQ(main->CurrentCard(), nullptr);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return window.isNull(); }));
}

TEST_F(CartWindow, AFailedCheckoutNamesTheEntryAndKeepsTheCart)
{
    FillCart();
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uBkStatu=5 WHERE lbk_uId=1"), 0); // sold meanwhile
    CDlgCarDetail* window = main->OpenCart();
    window->Checkout();
    const QStringList texts = recorder.Texts();
    // Two messages in order: the reason with the number of the failing entry, then the general
    // failure.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "执行第1条，添加借书记录时失败，失败原因：\r\n《书1》(T1) 图书状态错误");
    EXPECT_EQ(texts[1], "结算失败");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Card().cartItems.size(), 2u);
    EXPECT_EQ(main->CurrentCard(), &Card());
    EXPECT_EQ(Count("liushui"), "0");
    // The return after the failing entry is not booked either; its loan is still lent.
    EXPECT_EQ(Loan(4, "bkbor_uBkStau"), "3");

    // An overdue renewal is refused before any money is asked for.
    recorder.Clear();
    // Due on 5 March with the clock at 14 March, so the loan is overdue.
    const BorrowRec late = AddLoan(5, 4, "2024-03-01 09:00:00", "2024-03-05");
    Card().cartItems.push_back(CartItem::MakeRenew(late));
    // The entry was pushed straight into cartItems, which calls no hook, so the window has to be
    // told to read the cart again.
    window->RefreshCart();
    window->Checkout();
    // Still the one run from the first checkout; the second stopped before the payment.
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(recorder.Texts(), QStringList{"《书4》已超期，续借前请先还书并交纳超期费用"});
}

} // namespace
