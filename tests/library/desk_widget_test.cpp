// The desk pages offscreen against the real server: what they refuse and say, and what lands
// in which cart.
#include "desk_fixture.h"

#include "data/records/records_library.h"
#include "library/desk/deskcopies.h"
#include "library/desk/deskpicker.h"
#include "library/desk/dlgbookbrow.h"
#include "library/desk/dlgbookreturn.h"
#include "library/sales/dlgbooksale.h"
#include "library/sales/dlgbooksaleset.h"
#include "shell/carts.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

namespace {

using desktest::DeskFixture;
using desktest::kMemberA;
using desktest::kMemberB;
using testsupport::MsgRecorder;
using testsupport::WaitUntil;

// Each test opens its pages by number through the main window and works their own controls.
// Searches and refreshes are answered later, so Answered has to come between starting one and
// checking its effect.
class DeskPages : public DeskFixture {
protected:
    // Processes events while it waits, as this thread has to handle the answers itself. Call it
    // after the load has been started: with nothing outstanding the two counts are equal and it
    // returns true at once.
    template <class Page>
    bool Answered(const Page& page)
    {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return page.LoadsAnswered() == page.LoadsStarted();
        });
    }
    // The handler takes no argument and has to find the card in the picker, so the choice is made
    // first. The card is dereferenced, so cardId must be one CardOf knows.
    template <class Page>
    void Pick(Page& page, int cardId)
    {
        DeskPickerChoose(*page.Picker(), *CardOf(cardId));
        page.OnMemberPicked();
    }
    // Gives an empty string when nothing was said, so a missing message fails the comparison
    // instead of calling back() on an empty list.
    static QString LastText(const MsgRecorder& msgs) { return msgs.Texts().isEmpty() ? QString() : msgs.Texts().back(); }
};

TEST_F(DeskPages, BorrowDeskPicksChecksAndHoldsASingleHit)
{
    MsgRecorder msgs;
    AddCopy(1, "T1", 901);
    // The cast is not checked at run time, so number and class must agree: 801 is the borrowing
    // desk, 802 the return desk, 803 the renewal desk and 804 the sale desk.
    auto& desk = static_cast<CDlgBookBrow&>(*main->Open(801));
    // Every cached card, with its branch's name.
    ASSERT_EQ(desk.Picker()->m_pGrid->rowCount(), 3);
    EXPECT_EQ(desk.Picker()->m_pGrid->CellText(0, 0), QStringLiteral("总馆"));
    EXPECT_EQ(desk.Picker()->m_pGrid->CellText(0, 2), QStringLiteral("会员1(HY1)"));
    EXPECT_EQ(desk.Picker()->m_pGrid->RowTextColor(2), QColor(255, 0, 0)); // the expired card

    Pick(desk, 3); // expired
    EXPECT_EQ(LastText(msgs), QStringLiteral("该账户 超过会员期限 不能借书"));
    EXPECT_EQ(main->CurrentCard(), nullptr);

    Pick(desk, 1);
    ASSERT_EQ(main->CurrentCard(), CardOf(1));
    EXPECT_EQ(desk.LimitField()->text(), "5");
    EXPECT_EQ(desk.OutField()->text(), "0");

    // The refusal of the expired card is still recorded. It is cleared so that the empty check
    // below speaks for this search alone.
    msgs.Clear();
    desk.BarcodeEdit()->setText("T1");
    desk.Finder().Search();
    ASSERT_TRUE(Answered(desk.Finder()));
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
    // A single hit needs no further choice: it goes into the cart as a borrow, the hold is stored
    // as 1/101 and the barcode field is emptied for the next scan.
    ASSERT_EQ(CardOf(1)->cartItems.size(), 1u);
    EXPECT_EQ(CardOf(1)->cartItems[0]->Action(), CART_BORROW);
    EXPECT_EQ(CopyState(1), "1/101");
    EXPECT_EQ(desk.Grid()->GetItemText(0, 6), QStringLiteral("借出"));
    EXPECT_TRUE(desk.BarcodeEdit()->text().isEmpty());
    EXPECT_EQ(main->badges.back(), 1);

    // Another member finds the copy on the shelf but cannot hold it: A's cart keeps it.
    Pick(desk, 2);
    desk.BarcodeEdit()->setText("T1");
    desk.Finder().Search();
    ASSERT_TRUE(Answered(desk.Finder()));
    EXPECT_EQ(LastText(msgs), QStringLiteral("锁定失败，可能因为别的读者先行锁定该图书"));
    EXPECT_TRUE(CardOf(2)->cartItems.empty());
    EXPECT_EQ(CopyState(1), "1/101");
    // Member 1's cart still has an item, so picking member 2 parks that card with its cart instead
    // of dropping it.
    ASSERT_EQ(main->ParkedCards().size(), 1u);
    EXPECT_EQ(CardOf(1)->cartItems.size(), 1u);

    // "查看持书会员" asks the borrowing query for the copy's loans still out.
    desk.Grid()->SelectRow(0);
    desk.ShowHolders();
    ASSERT_EQ(main->queries.size(), 1u);
    EXPECT_EQ(main->queries[0]->uBkId, 1);
    EXPECT_EQ(main->queries[0]->nStatus, 4);
}

TEST_F(DeskPages, ForcedReturnClosesTheLoanAndShelvesTheCopy)
{
    MsgRecorder msgs;
    // The copy and its loan are separate rows, so both get status 3 here. The forced return has to
    // change both.
    AddCopy(5, "T5", 905, 3);
    AddLoan(10, kMemberB, 5, "T5", 905, 3);
    auto& desk = static_cast<CDlgBookBrow&>(*main->Open(801));
    Pick(desk, 1);
    desk.BarcodeEdit()->setText("T5");
    desk.Finder().Search();
    ASSERT_TRUE(Answered(desk.Finder()));
    // The single hit is lent: it stays out of the cart.
    EXPECT_EQ(LastText(msgs), QStringLiteral("你选择的图书当前全部被借出（售出），请下次再借"));
    EXPECT_TRUE(CardOf(1)->cartItems.empty());

    msgs.Clear();
    desk.ForceReturnSelected();
    EXPECT_EQ(LastText(msgs), QStringLiteral("请先选中图书"));
    desk.Grid()->SelectRow(0);
    // The No covers the next question only. The second call below is answered Yes, which is why
    // the loan is still 3 after the first call and closed after the second.
    msgs.Answer(IDNO);
    desk.ForceReturnSelected();
    EXPECT_EQ(Scalar("SELECT bkbor_uBkStau FROM bkbrow WHERE bkbor_uLsh=10"), "3");
    desk.ForceReturnSelected(); // answered Yes
    // Counted since the Clear: the request to select a row, the question answered No, the same
    // question again, and the success. Answering No adds no message of its own.
    ASSERT_EQ(msgs.Texts().size(), 4);
    // Member 1 is picked at the desk, but the question names member 2, whose loan it is.
    EXPECT_TRUE(msgs.Texts()[2].contains(QStringLiteral("会员姓名：会员2")));
    EXPECT_EQ(msgs.Texts()[3], QStringLiteral("强制归还成功"));
    // Reads as status 0, returned by operator 7, return date set.
    EXPECT_EQ(Scalar("SELECT CONCAT(bkbor_uBkStau, '/', bkbor_uRetunOper, '/', bkbor_strRetDate IS NOT NULL) FROM"
                     " bkbrow WHERE bkbor_uLsh=10"),
              "0/7/1");
    EXPECT_EQ(CopyState(5), "0/0");
    EXPECT_EQ(desk.Grid()->GetItemText(0, 6), QStringLiteral("在馆"));
    desk.ForceReturnSelected();
    EXPECT_EQ(LastText(msgs), QStringLiteral("本书不是【借出】状态，不能强制归还！"));
}

TEST_F(DeskPages, TheNonMemberBuysButNeverBorrows)
{
    MsgRecorder msgs;
    AddCopy(1, "T1", 901);
    auto& sale = static_cast<CDlgBookSale&>(*main->Open(804));
    auto& desk = static_cast<CDlgBookBrow&>(*main->Open(801));
    // Ticking the box makes a card with member id -1 the current one and locks the picker. The
    // borrowing desk, open at the same time, shows no name for it.
    sale.NonMemberBox()->setChecked(true);
    MemberCardRec* buyer = main->CurrentCard();
    ASSERT_TRUE(buyer);
    EXPECT_EQ(buyer->uMemId, -1);
    EXPECT_EQ(sale.NameField()->text(), QStringLiteral("非会员"));
    EXPECT_FALSE(sale.Picker()->isEnabled());
    EXPECT_TRUE(desk.NameField()->text().isEmpty());

    desk.BarcodeEdit()->setText("T1");
    desk.Finder().Search();
    ASSERT_TRUE(Answered(desk.Finder()));
    EXPECT_EQ(LastText(msgs), QStringLiteral("请选择要借书的会员"));
    EXPECT_TRUE(buyer->cartItems.empty());
    EXPECT_EQ(CopyState(1), "0/0");

    // The sale desk lists the copy and buys it at the agreed price, without a hold.
    sale.BarcodeEdit()->setText("T1");
    sale.Finder().Search();
    ASSERT_TRUE(Answered(sale.Finder()));
    ASSERT_EQ(sale.Grid()->GetRowCount(), 1);
    // Takes the place of showing the dialog and waiting for a user: it enters the total, accepts
    // and hands back the result as a closed dialog would.
    sale.SetDialogRunner([](CDlgBookSaleSet& dialog) {
        dialog.TotalEdit()->setText("45.5");
        dialog.accept();
        return dialog.result();
    });
    sale.BuyCopy(0);
    ASSERT_EQ(buyer->cartItems.size(), 1u);
    EXPECT_EQ(buyer->cartItems[0]->Action(), CART_BUY);
    EXPECT_FLOAT_EQ(buyer->cartItems[0]->Copy()->fSalePrice, 45.5f);
    // The sale shows in the grid and in the cart only. The stored copy stays 0/0, unlike a borrow,
    // which holds it at once.
    EXPECT_EQ(sale.Grid()->GetItemText(0, 6), QStringLiteral("售出"));
    EXPECT_EQ(CopyState(1), "0/0");
    FreeNonMemberCard(nullptr); // nothing to free
    // The card stops being the current cart before it is freed, so the main window does not keep a
    // pointer to it. buyer must not be used after this.
    main->SetCurrentCart(nullptr);
    FreeNonMemberCard(buyer);
}

// Clearing the buyer empties the picker, the name and the discount; the sex and the card type
// stay as they were.
TEST_F(DeskPages, ClearingTheBuyerEmptiesTheNameAndTheDiscount)
{
    MsgRecorder msgs;
    auto& sale = static_cast<CDlgBookSale&>(*main->Open(804));
    CardOf(1)->uMemSex = 1;
    Pick(sale, 1);
    ASSERT_EQ(sale.NameField()->text(), QStringLiteral("会员1"));
    ASSERT_EQ(sale.TypeField()->text(), QStringLiteral("月卡"));
    ASSERT_EQ(sale.DiscountField()->text(), QStringLiteral("0.80"));
    const QString sex = sale.SexField()->text();
    // Were the field empty from the start, the comparison below would also pass for a field that
    // had been cleared.
    ASSERT_FALSE(sex.isEmpty());

    sale.SetMember(nullptr);
    EXPECT_TRUE(sale.Picker()->GetText().isEmpty());
    EXPECT_TRUE(sale.NameField()->text().isEmpty());
    EXPECT_TRUE(sale.DiscountField()->text().isEmpty());
    EXPECT_EQ(sale.SexField()->text(), sex);
    EXPECT_EQ(sale.TypeField()->text(), QStringLiteral("月卡"));
    EXPECT_FALSE(sale.NonMemberBox()->isChecked());
    EXPECT_TRUE(sale.Picker()->isEnabled());
    main->SetCurrentCart(nullptr);
}

TEST(DeskCopyGrid, PricesShowInYuanAndCents)
{
    CFilterBarGridCtrl grid;
    auto rows = SetupDeskCopyGrid(grid);
    // The first entry spells out std::pair because the bare braces after it give no type to
    // deduce. The float nearest 12.345 lies slightly above it, at about 12.3450003, so two
    // decimals give 12.35.
    for (const auto& [price, text] : {std::pair{59.7f, "59.70"}, {20.0f, "20.00"}, {0.0f, "0.00"}, {12.345f, "12.35"}}) {
        LibBookRec copy;
        copy.bk_dPrice = price;
        const int row = AddDeskCopyRow(rows, copy);
        EXPECT_EQ(grid.GetItemText(row, 7), QString::fromUtf8(text)) << price;
    }
    EXPECT_EQ(grid.GetColumnName(7), QStringLiteral("单价"));
}

TEST_F(DeskPages, PurchaseDialogTakesOnlyAPriceOfZeroOrMore)
{
    MsgRecorder msgs;
    // Set before the dialog is built, as the dialog opens with this card's discount already
    // applied: 50 x 0.8 = 40.00.
    main->SetCurrentCart(CardOf(1)); // card type discount 0.8
    LibBookRec copy;
    copy.lbk_uId = 3;
    copy.bk_dPrice = 50;
    CDlgBookSaleSet dialog(&copy);
    EXPECT_EQ(dialog.DiscountEdit()->text(), "0.80");
    EXPECT_EQ(dialog.TotalEdit()->text(), "40.00");

    dialog.DiscountEdit()->clear();
    // Typed as keys because QLineEdit emits textEdited for typing but not for setText or clear.
    QTest::keyClicks(dialog.DiscountEdit(), "0");
    EXPECT_EQ(dialog.TotalEdit()->text(), "50.00"); // no discount: the price
    dialog.TotalEdit()->setText("33.00");
    QTest::keyClicks(dialog.DiscountEdit(), ".");
    EXPECT_EQ(dialog.TotalEdit()->text(), "33.00"); // "0." is still being typed
    // Now the field reads 0.5, a complete number, so the total is worked out again as 50 x 0.5 =
    // 25.00 and replaces the 33.00 entered by hand.
    QTest::keyClicks(dialog.DiscountEdit(), "5");
    EXPECT_EQ(dialog.TotalEdit()->text(), "25.00");
    dialog.DiscountEdit()->clear();
    QTest::keyClicks(dialog.DiscountEdit(), "-1");
    EXPECT_EQ(LastText(msgs), QStringLiteral("折扣不能是负数"));
    // The field returns to the last discount that was accepted, not to the empty text it had just
    // before the typing.
    EXPECT_EQ(dialog.DiscountEdit()->text(), "0.5");
    EXPECT_EQ(dialog.TotalEdit()->text(), "25.00");

    // One dialog takes all three attempts: a refusal neither closes it nor writes a price into the
    // copy, so it can still accept the 0 that follows.
    for (const char* typed : {"abc", "-3", ""}) {
        SCOPED_TRACE(typed);
        msgs.Clear();
        dialog.TotalEdit()->setText(typed);
        dialog.accept();
        EXPECT_EQ(LastText(msgs), QStringLiteral("折后总价必须是不小于0的数字"));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_FLOAT_EQ(copy.fSalePrice, 0);
    }
    dialog.TotalEdit()->setText("0");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DeskPages, AScannedLoanGoesOnlyIntoItsBorrowersCart)
{
    MsgRecorder msgs;
    AddCopy(5, "T5", 905, 3);
    AddLoan(10, kMemberB, 5, "T5", 905, 3);
    auto& desk = static_cast<CDlgBookReturn&>(*main->Open(802));
    Pick(desk, 1); // member A: no loans
    ASSERT_TRUE(Answered(desk));
    EXPECT_EQ(desk.Grid()->GetRowCount(), 0);

    desk.BarcodeEdit()->setText("T5");
    desk.Refresh();
    ASSERT_TRUE(Answered(desk));
    EXPECT_EQ(LastText(msgs), QStringLiteral("该图书由其他会员（会员2）借阅，不能加入当前会员的小推车"));
    EXPECT_TRUE(CardOf(1)->cartItems.empty());

    // With no member chosen, the scan picks the borrower and fills the borrower's cart.
    main->SetCurrentCart(nullptr);
    // Dropping the current cart also clears the member on the page, which the next scan depends on
    // to choose the borrower itself.
    EXPECT_EQ(desk.MemberId(), 0);
    msgs.Clear();
    desk.BarcodeEdit()->setText("T5");
    desk.Refresh();
    ASSERT_TRUE(Answered(desk));
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
    ASSERT_EQ(main->CurrentCard(), CardOf(2));
    ASSERT_EQ(CardOf(2)->cartItems.size(), 1u);
    EXPECT_EQ(CardOf(2)->cartItems[0]->Action(), CART_RETURN);
    EXPECT_TRUE(desk.BarcodeEdit()->text().isEmpty());
    // The loan is still open on the server, but the list leaves out what is already in the cart,
    // so it cannot be added twice.
    EXPECT_EQ(desk.Grid()->GetRowCount(), 0);

    // A reload does not list the loan the cart holds.
    desk.Refresh();
    ASSERT_TRUE(Answered(desk));
    EXPECT_EQ(desk.Grid()->GetRowCount(), 0);
}

// A member's loans that cannot be read are told, not shown as a member without loans.
TEST_F(DeskPages, TheReturnDeskTellsALoanListItCouldNotRead)
{
    MsgRecorder msgs;
    auto& desk = static_cast<CDlgBookReturn&>(*main->Open(802));
    // With the table renamed, reads of the loans fail while the connection and the other tables
    // keep working.
    ASSERT_EQ(Exec("rename table bkbrow to bkbrow_gone"), 0);
    Pick(desk, 1);
    // A load that failed still counts as answered, so this wait ends.
    ASSERT_TRUE(Answered(desk));
    EXPECT_EQ(desk.Grid()->GetRowCount(), 0);
    // The pick's other reads of the loans say so in their own words; the list is told once.
    const QStringList told =
        msgs.Texts().filter(QRegularExpression(QStringLiteral("^在借图书读取失败，列表显示为空并不表示没有记录：\r\n")));
    EXPECT_EQ(told.size(), 1) << msgs.Texts().join('|').toStdString();
}

TEST_F(DeskPages, RenewalDeskRefusesALoanRenewedAsOftenAsTheTypeAllows)
{
    MsgRecorder msgs;
    AddCopy(5, "T5", 905, 3);
    AddCopy(6, "T6", 906, 3);
    AddLoan(10, kMemberA, 5, "T5", 905, 3, 1); // renewed once: the type allows one
    AddLoan(11, kMemberA, 6, "T6", 906, 3, 0);
    // One class serves both desks. With the return desk already open, the renewal desk still has
    // to come up in its own mode.
    main->Open(802);
    auto& desk = static_cast<CDlgBookReturn&>(*main->Open(803));
    EXPECT_EQ(desk.Mode(), CDlgBookReturn::kModeRenew);
    Pick(desk, 1);
    ASSERT_TRUE(Answered(desk));
    ASSERT_EQ(desk.Grid()->GetRowCount(), 2);
    // One refusal does not stop the rest: loan 10 has used its single renewal and stays listed,
    // while loan 11 moves into the cart, leaving one row.
    desk.RenewAll();
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("续借次数越限")});
    ASSERT_EQ(CardOf(1)->cartItems.size(), 1u);
    EXPECT_EQ(CardOf(1)->cartItems[0]->Action(), CART_RENEW);
    EXPECT_EQ(CardOf(1)->cartItems[0]->Loan()->bkbor_uLsh, 11);
    EXPECT_EQ(desk.Grid()->GetRowCount(), 1);
}

} // namespace
