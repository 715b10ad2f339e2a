// A morning at the desk, through the whole program on the real server: two copies lent, one
// returned past its due day with its fee paid partly from the balance, one sold for cash; the tree's commands open
// the desks, the top bar's cart button the cart window, and the real payment dialog takes the
// money each time.
#include "program_fixture.h"

#include "app/navigation.h"
#include "data/text/textutil.h"
#include "library/desk/dlgbookbrow.h"
#include "library/desk/dlgbookreturn.h"
#include "library/sales/dlgbooksale.h"
#include "library/sales/dlgbooksaleset.h"
#include "library/desk/deskcopies.h"
#include "library/desk/dlgcardetail.h"
#include "library/librarypages.h"
#include "members/money/dlgpay.h"
#include "members/memberspages.h"
#include "platform/clock.h"
#include "ui/combgrid.h"
#include "ui/dlgremind.h"
#include "ui/filterbargrid.h"
#include "shell/session.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace morning_test {

namespace {

using namespace programtest;
using testsupport::WaitUntil;

constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kMember = 7;
constexpr int kCard = 1;
constexpr int kClerk = 3;

// What the payment dialog showed when it came up.
struct PayScreen {
    bool balanceTicked = false;
    QString balance;
    bool cashTicked = false;
    QString cash;
    QString toCollect;
};

class MorningAtTheDesk : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        SetClockSource([this] { return now.isValid() ? now : QDateTime::currentDateTime(); });
        ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName, lb_strShortName) VALUES (1, 1, '总馆', '总馆')"), 0);
        // Half a yuan a day, one and a half a day past the due day, two weeks, 20% off a purchase.
        ASSERT_EQ(Exec("INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uShouFeiMode, mt_dFeiYong,"
                       " mt_dChaoQiJs, mt_uChiShuCount, mt_uRenewTimes, mt_uChiShuDay, mt_fZheKou)"
                       " VALUES (1, 1, 1, '月卡', 0, 0.5, 1.5, 5, 1, 14, 0.8)"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin,"
                       " mem_dYuE) VALUES (7, 1, 1, 'HY00000007', '李雷', 'LL', 8)"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uTypeId,"
                       " strTpName, uStatu, strExpDate) VALUES (1, 1, 1, 7, 'K0007', '李雷', 'LL', 1, '月卡', 0, '2999-12-31')"),
                  0);
        // A second member, served while the first one's cart waits.
        ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin,"
                       " mem_dYuE) VALUES (8, 1, 1, 'HY00000008', '韩梅梅', 'HMM', 0)"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uTypeId,"
                       " strTpName, uStatu, strExpDate) VALUES (2, 1, 1, 8, 'K0008', '韩梅梅', 'HMM', 1, '月卡', 0, '2999-12-31')"),
                  0);
        for (int id = 1; id <= 4; ++id)
            ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                                     " bk_dPrice, lbk_uBkStatu, bk_strName, bk_strISBN) VALUES (%d, 1, 1, 'TS000%d', %d,"
                                     " 30, 0, '书%d', '97871000000%d')",
                                     id, id, 500 + id, id, id)),
                      0);
        LogIn(kCompany, QStringLiteral("Pellam演示公司"), kBranch, kClerk, QStringLiteral("王老师"));
        if (HasFatalFailure())
            return;
        RegisterMembersPages();
        RegisterLibraryPages();
        OpenMainWindow();
    }

    MemberCardRec* Card(int card = kCard) const { return Session().Cache().FindCachedCard(card, kBranch); }

    // The borrowing desk opened from the tree.
    CDlgBookBrow* OpenBorrowDesk()
    {
        dlg->LeftNav()->PostNavCommand(QStringLiteral("bkBorrow"));
        QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
        return qobject_cast<CDlgBookBrow*>(dlg->OpenWindow(801));
    }

    // Scans a copy into the desk's current cart and waits for the entry.
    void ScanIntoCart(CDlgBookBrow& desk, int card, const char* barcode)
    {
        SCOPED_TRACE(barcode);
        const std::size_t before = Card(card)->cartItems.size();
        Scan(desk.BarcodeEdit(), QString::fromLatin1(barcode));
        EXPECT_TRUE(WaitUntil([&] { return Card(card)->cartItems.size() == before + 1; }))
            << recorder.Texts().join(" / ").toStdString();
    }

    // Types the card number into a desk's member picker and takes the row it finds.
    static void PickMember(CCombGrid& picker, const QString& cardNumber)
    {
        picker.m_edit->setFocus();
        picker.m_edit->clear();
        SendText(picker.m_edit, cardNumber);
        SendKey(picker.m_edit, Qt::Key_Return);
    }

    // Scans a barcode into a desk's barcode field (Enter searches).
    static void Scan(QLineEdit* edit, const QString& barcode)
    {
        edit->setFocus();
        edit->clear();
        SendText(edit, barcode);
        SendKey(edit, Qt::Key_Return);
    }

    // The top bar's cart button opens the cart window.
    CDlgCarDetail* OpenCart()
    {
        dlg->TopBar()->PostNavCommand(QStringLiteral("btnCar"));
        QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
        return qobject_cast<CDlgCarDetail*>(dlg->OpenWindow(kCartWindowCode));
    }

    // Presses "去结算"; the payment dialog is shown to look, then settled with OK.
    PayScreen CheckOut(CDlgCarDetail* cart, const std::function<void(CDlgPay&)>& look = {})
    {
        PayScreen seen;
        int payments = 0;
        ModalDriver driver([&](QWidget* modal) {
            auto* pay = qobject_cast<CDlgPay*>(modal);
            if (!pay) {
                ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
                modal->close();
                return;
            }
            ++payments;
            seen.balanceTicked = pay->ChannelBox(kPayBalance)->isChecked();
            seen.balance = pay->ChannelEdit(kPayBalance)->text();
            seen.cashTicked = pay->ChannelBox(kPayCash)->isChecked();
            seen.cash = pay->ChannelEdit(kPayCash)->text();
            seen.toCollect = pay->ToCollectLabel()->text();
            if (look)
                look(*pay);
            pay->OkButton()->click();
        });
        QPointer<CDlgCarDetail> window = cart;
        cart->CheckoutButton()->click();
        EXPECT_EQ(payments, 1);
        // A settled cart window goes; the next cart (none here) is current.
        EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }));
        EXPECT_EQ(dlg->OpenWindow(kCartWindowCode), nullptr);
        EXPECT_TRUE(Card()->cartItems.empty());
        EXPECT_EQ(dlg->CurrentCard(), nullptr);
        EXPECT_TRUE(dlg->ParkedCards().empty());
        EXPECT_EQ(dlg->TopBar()->ControlText(QStringLiteral("btnCar")), FormatCartBadge(0));
        return seen;
    }

    std::string Rows(const std::string& columns, const char* table, const char* order)
    {
        return Scalar(StrFormat("SELECT GROUP_CONCAT(CONCAT_WS('|', %s) ORDER BY %s SEPARATOR ' / ') FROM %s",
                                columns.c_str(), order, table));
    }
    std::string Copies() { return Rows("lbk_uId, lbk_uBkStatu, lbk_uBrowTimes", "libBook", "lbk_uId"); }
    std::string Loans()
    {
        return Rows("bkbor_uBkId, bkbor_uMemLibId, bkbor_uMemId, bkbor_strMemCId, bkbor_strBkTiaoMa, bkbor_uBkStau,"
                    " TIMESTAMPDIFF(MINUTE, bkbor_strBrowDate, NOW()) < 10, DATEDIFF(bkbor_strYHuanDate, bkbor_strBrowDate), bkbor_uBrowOper,"
                    " bkbor_strRetDate IS NOT NULL,"
                    " bkbor_uRetunOper",
                    "bkbrow", "bkbor_uBkId");
    }
    std::string CashFlow()
    {
        return Rows("ls_uLibId, ls_uMemId, ls_strMemName, ls_fYuE, ls_fXianJin, ls_fZfb + ls_fWx + ls_fXyk + ls_fJjk,"
                    " ls_fDaiJinQuan, ls_uOperId, ls_strMemo",
                    "liushui", "ls_uId");
    }
    std::string Balance() { return Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"); }

    // Invalid: the system clock, which the server's own now() also reads.
    QDateTime now;
};

TEST_F(MorningAtTheDesk, LendReturnLateAndSell)
{
    // ---- 10:00: two copies lent ----
    dlg->LeftNav()->PostNavCommand(QStringLiteral("bkBorrow"));
    QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
    auto* borrow = qobject_cast<CDlgBookBrow*>(dlg->OpenWindow(801));
    ASSERT_NE(borrow, nullptr);
    EXPECT_EQ(dlg->TabCtrl()->currentWidget(), borrow);
    PickMember(*borrow->Picker(), QStringLiteral("K0007"));
    ASSERT_EQ(dlg->CurrentCard(), Card());
    EXPECT_EQ(borrow->NameField()->text(), QStringLiteral("李雷"));
    EXPECT_EQ(borrow->LimitField()->text(), "5");
    EXPECT_EQ(borrow->OutField()->text(), "0");
    for (const char* barcode : {"TS0001", "TS0002"}) {
        SCOPED_TRACE(barcode);
        const std::size_t before = Card()->cartItems.size();
        Scan(borrow->BarcodeEdit(), QString::fromLatin1(barcode));
        // The single hit goes into the cart by itself.
        ASSERT_TRUE(WaitUntil([&] { return Card()->cartItems.size() == before + 1; }));
    }
    EXPECT_EQ(dlg->TopBar()->ControlText(QStringLiteral("btnCar")), FormatCartBadge(2));
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(lbk_uId, ':', lbk_uBkStatu, '/', lbk_uLockMemId) ORDER BY lbk_uId)"
                     " FROM libBook"),
              "1:1/7,2:1/7,3:0/0,4:0/0");

    CDlgCarDetail* cart = OpenCart();
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->Grid()->GetRowCount(), 2);
    EXPECT_EQ(cart->Grid()->GetItemText(0, 2), QStringLiteral("借书"));
    EXPECT_EQ(cart->Grid()->GetItemText(1, 3), "0.00");
    // Lending costs nothing now: the dialog opens settled, no question is asked.
    const PayScreen lent = CheckOut(cart);
    EXPECT_EQ(lent.toCollect, "0.00");
    EXPECT_EQ(recorder.Texts(), QStringList());
    // Lent now by the server's clock, due in 14 days; nothing to pay, so no cash-flow row.
    EXPECT_EQ(Loans(), "1|1|7|K0007|TS0001|3|1|14|3|0|0 / 2|1|7|K0007|TS0002|3|1|14|3|0|0");
    EXPECT_EQ(Copies(), "1|3|1 / 2|3|1 / 3|0|0 / 4|0|0");
    EXPECT_EQ(CashFlow(), "<null>");
    EXPECT_EQ(Balance(), "8.00");
    EXPECT_EQ(Scalar("SELECT mem_uReadBkCount FROM member WHERE mem_uId=7"), "2");

    // ---- three days past the due day, just before midnight: one copy back, late ----
    // 17 whole days of rent at 0.50 and 3 days past the due time (23:00) at 1.50: 13.00.
    const QDate due = QDate::fromString(QString::fromStdString(Scalar("SELECT MIN(bkbor_strYHuanDate) FROM bkbrow")),
                                        QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(due.isValid());
    now = QDateTime(due.addDays(3), QTime(23, 59, 59));
    dlg->LeftNav()->PostNavCommand(QStringLiteral("bkReturn"));
    QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
    auto* returns = qobject_cast<CDlgBookReturn*>(dlg->OpenWindow(802));
    ASSERT_NE(returns, nullptr);
    EXPECT_EQ(dlg->TabCtrl()->tabText(dlg->TabCtrl()->currentIndex()), QStringLiteral("图书归还"));
    PickMember(*returns->Picker(), QStringLiteral("K0007"));
    ASSERT_EQ(dlg->CurrentCard(), Card());
    ASSERT_TRUE(WaitUntil([&] { return returns->LoadsAnswered() == returns->LoadsStarted() && returns->Grid()->GetRowCount() == 2; }));
    EXPECT_EQ(returns->OutField()->text(), "2");
    Scan(returns->BarcodeEdit(), QStringLiteral("TS0001"));
    ASSERT_TRUE(WaitUntil([&] { return Card()->cartItems.size() == 1; }));
    EXPECT_EQ(Card()->cartItems[0]->Action(), CART_RETURN);
    EXPECT_EQ(dlg->TopBar()->ControlText(QStringLiteral("btnCar")), FormatCartBadge(1));

    cart = OpenCart();
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->Grid()->GetRowCount(), 1);
    EXPECT_EQ(cart->Grid()->GetItemText(0, 0), "TS0001");
    EXPECT_EQ(cart->Grid()->GetItemText(0, 2), QStringLiteral("还书"));
    EXPECT_EQ(cart->Grid()->GetItemText(0, 3), "13.00");
    // The balance of 8.00 goes first, the rest is cash.
    const PayScreen returned = CheckOut(cart);
    EXPECT_TRUE(returned.balanceTicked);
    EXPECT_EQ(returned.balance, "8.00");
    EXPECT_TRUE(returned.cashTicked);
    EXPECT_EQ(returned.cash, "5.00");
    EXPECT_EQ(returned.toCollect, "0.00");
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("确认 钱、券都已收妥？")});
    EXPECT_EQ(Loans(), "1|1|7|K0007|TS0001|0|1|14|3|1|3 / 2|1|7|K0007|TS0002|3|1|14|3|0|0");
    EXPECT_EQ(Copies(), "1|0|1 / 2|3|1 / 3|0|0 / 4|0|0");
    EXPECT_EQ(CashFlow(), "1|7|李雷|8.00|5.00|0.00|0.00|3|还书 ");
    EXPECT_EQ(Balance(), "0.00");
    EXPECT_EQ(ToCents(Session().Cache().FindCachedMember(kMember)->mem_dYuE), 0);

    // ---- the same day: a copy sold at the card's discount, in cash ----
    recorder.Clear();
    dlg->LeftNav()->PostNavCommand(QStringLiteral("bkBuy"));
    QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
    auto* sale = qobject_cast<CDlgBookSale*>(dlg->OpenWindow(804));
    ASSERT_NE(sale, nullptr);
    PickMember(*sale->Picker(), QStringLiteral("K0007"));
    ASSERT_EQ(dlg->CurrentCard(), Card());
    EXPECT_EQ(sale->DiscountField()->text(), "0.80");
    Scan(sale->BarcodeEdit(), QStringLiteral("TS0003"));
    ASSERT_TRUE(WaitUntil([&] { return sale->Finder().LoadsAnswered() == sale->Finder().LoadsStarted(); }));
    ASSERT_EQ(sale->Grid()->GetRowCount(), 1);
    EXPECT_TRUE(Card()->cartItems.empty()); // a single hit is not bought by itself
    QString proposed;
    {
        ModalDriver agree([&](QWidget* modal) {
            auto* price = qobject_cast<CDlgBookSaleSet*>(modal);
            ASSERT_NE(price, nullptr) << modal->metaObject()->className();
            proposed = price->TotalEdit()->text();
            price->accept();
        });
        sale->Grid()->SelectRow(0);
        sale->BuySelected();
        EXPECT_EQ(agree.Count(), 1);
    }
    EXPECT_EQ(proposed, "24.00");
    ASSERT_EQ(Card()->cartItems.size(), 1u);
    EXPECT_EQ(Card()->cartItems[0]->Action(), CART_BUY);
    // The notice "已加入小推车" fades out by itself.
    EXPECT_TRUE(WaitUntil([&] { return sale->findChildren<CDlgRemind*>().isEmpty() && OtherVisibleWindows().empty(); }));

    cart = OpenCart();
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->Grid()->GetRowCount(), 1);
    EXPECT_EQ(cart->Grid()->GetItemText(0, 2), QStringLiteral("买书"));
    EXPECT_EQ(cart->Grid()->GetItemText(0, 3), "24.00");
    // No balance left: nothing is ticked until the cash box is.
    QString collectAfterCash;
    const PayScreen sold = CheckOut(cart, [&](CDlgPay& pay) {
        pay.ChannelBox(kPayCash)->click();
        collectAfterCash = pay.ToCollectLabel()->text();
    });
    EXPECT_FALSE(sold.balanceTicked);
    EXPECT_FALSE(sold.cashTicked);
    EXPECT_EQ(sold.toCollect, "24.00");
    EXPECT_EQ(collectAfterCash, "0.00");
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("确认 钱、券都已收妥？")});
    EXPECT_EQ(Rows("bs_uLibId, bs_uBkId, bs_uPubId, bs_strTiaoMa, bs_strBkName, bs_uMemId, bs_strMemName, bs_strMemCId,"
                   " bs_dSPrice, bs_uStatu, bs_uSaleOper",
                   "bkSale", "bs_uId"),
              "1|3|503|TS0003|书3|7|李雷|K0007|24.00|0|3");
    EXPECT_EQ(Copies(), "1|0|1 / 2|3|1 / 3|5|0 / 4|0|0");
    EXPECT_EQ(CashFlow(), "1|7|李雷|8.00|5.00|0.00|0.00|3|还书  / "
                          "1|7|李雷|0.00|24.00|0.00|0.00|3|买书 ");
    EXPECT_EQ(Balance(), "0.00");
    // The second loan is still out and nothing else was touched.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uBkStau=3"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM qiankuan"), "0");
    EXPECT_TRUE(OtherVisibleWindows().empty());
}

TEST_F(MorningAtTheDesk, CartsLeftOpenAtTheCloseGiveTheirCopiesBack)
{
    CDlgBookBrow* borrow = OpenBorrowDesk();
    ASSERT_NE(borrow, nullptr);
    PickMember(*borrow->Picker(), QStringLiteral("K0007"));
    ASSERT_EQ(dlg->CurrentCard(), Card(1));
    ScanIntoCart(*borrow, 1, "TS0001");
    // The second member's cart becomes current, the first one's waits.
    PickMember(*borrow->Picker(), QStringLiteral("K0008"));
    ASSERT_EQ(dlg->CurrentCard(), Card(2));
    ASSERT_EQ(dlg->ParkedCards(), std::vector<MemberCardRec*>{Card(1)});
    ScanIntoCart(*borrow, 2, "TS0002");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(lbk_uId, ':', lbk_uBkStatu, '/', lbk_uLockMemId) ORDER BY lbk_uId)"
                     " FROM libBook"),
              "1:1/7,2:1/8,3:0/0,4:0/0");

    // The program closes with both carts unsettled; the question is answered "yes".
    recorder.Clear();
    recorder.Answer(IDYES);
    dlg->close();
    EXPECT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(Card(1)->cartItems.empty());
    EXPECT_TRUE(Card(2)->cartItems.empty());
    EXPECT_EQ(Copies(), "1|0|0 / 2|0|0 / 3|0|0 / 4|0|0");
    Settle();
    dlg.reset();

    // At once, in the next session, each copy goes to the other member and is lent.
    OpenMainWindow();
    borrow = OpenBorrowDesk();
    ASSERT_NE(borrow, nullptr);
    recorder.Clear();
    PickMember(*borrow->Picker(), QStringLiteral("K0008"));
    ASSERT_EQ(dlg->CurrentCard(), Card(2));
    ScanIntoCart(*borrow, 2, "TS0001");
    EXPECT_EQ(recorder.Texts(), QStringList());
    CDlgCarDetail* cart = OpenCart();
    ASSERT_NE(cart, nullptr);
    int payments = 0;
    {
        ModalDriver driver([&](QWidget* modal) {
            ++payments;
            if (auto* pay = qobject_cast<CDlgPay*>(modal))
                pay->OkButton()->click();
            else
                modal->close();
        });
        QPointer<CDlgCarDetail> window = cart;
        cart->CheckoutButton()->click();
        EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }));
    }
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(bkbor_uBkId, ':', bkbor_uMemId, '/', bkbor_uBkStau)) FROM bkbrow"), "1:8/3");
    EXPECT_EQ(Copies(), "1|3|1 / 2|0|0 / 3|0|0 / 4|0|0");
}

} // namespace

}  // namespace morning_test
