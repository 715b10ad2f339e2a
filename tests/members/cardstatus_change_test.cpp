// Card status changes and the replacement of a lost card against the real server, and the
// card list's menu running these flows under the user's rights.
#include "cardstatus_fixture.h"

#include "members/cards/cardstatus.h"
#include "members/cards/dlgbkcardmanage.h"
#include "members/cards/dlgcardstatus.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <QLineEdit>

namespace {

using namespace cardstatustest;

// The rule takes the current time as an argument, so these cases need neither a server nor the
// fixture's clock. A suspension is measured from the card's last edit time up to now and added to
// the end of the expiry day.
TEST(CardStatusRules, EnablingExtendsTheExpiryByTheTimeSuspended)
{
    struct Case {
        const char* expiry;
        const char* edited;
        QDateTime now;
        const char* expected;
    };
    // The first two cases differ by two hours and land a day apart. At 09:00 the suspension lasted
    // 9 days 23 hours, and 06-30 23:00 plus that is 07-10 22:00. At 11:00 it lasted 10 days 1
    // hour, which reaches 07-11 00:00 and so counts as the next day.
    const Case cases[] = {
        // 9 days 23 hours after 2024-06-30 23:00.
        {"2024-06-30", "2024-06-01 10:00:00", QDateTime(QDate(2024, 6, 11), QTime(9, 0)), "2024-07-10"},
        {"2024-06-30", "2024-06-01 10:00:00", QDateTime(QDate(2024, 6, 11), QTime(11, 0)), "2024-07-11"},
        // No readable edit time, or one after now: the expiry stays.
        {"2024-06-30", "", QDateTime(QDate(2024, 6, 11), QTime(9, 0)), "2024-06-30"},
        {"2024-06-30", "garbage", QDateTime(QDate(2024, 6, 11), QTime(9, 0)), "2024-06-30"},
        {"2024-06-30", "2024-06-12 10:00:00", QDateTime(QDate(2024, 6, 11), QTime(9, 0)), "2024-06-30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnabledCardExpiry(QString::fromUtf8(c.expiry), QString::fromUtf8(c.edited), c.now).toStdString(),
                  c.expected)
            << c.edited;
}

using CardStatusFlows = CardStatusStore;

// Suspending stamps the card's edit time, and enabling later reads that stamp as the start of the
// suspension. The clock therefore has to move between the two steps, or there is no time to add.
TEST_F(CardStatusFlows, SuspendThenEnableExtendsTheExpiry)
{
    MemberCardRec& card = StoredCard("S001", "2024-06-30", 0);
    ASSERT_TRUE(ChangeListedCardStatus(CardMenuEntry::Suspend, card));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("是否要停用“注销会员”的书卡")});
    // The row reads number, status, expiry. Status 2 is suspended, 1 lost and 0 normal; suspending
    // alone leaves the expiry as it was.
    EXPECT_EQ(CardRow(card.uId), "S001|2|2024-06-30");
    EXPECT_EQ(card.strEditDate, QStringLiteral("2024-06-01 10:00:00"));

    SetClock(QDateTime(QDate(2024, 6, 11), QTime(9, 0)));
    // The refusal answers just the next question; the second attempt below goes through without
    // another answer being set.
    msgs.Answer(IDNO);
    EXPECT_FALSE(ChangeListedCardStatus(CardMenuEntry::Enable, card));
    EXPECT_EQ(card.uStatu, kCardSuspended);
    EXPECT_EQ(card.strExpDate, QStringLiteral("2024-06-30"));

    // From 06-01 10:00 to 06-11 09:00 is 9 days 23 hours, which carries the expiry from 06-30 to
    // 07-10. The row and the record in memory must both show it.
    ASSERT_TRUE(ChangeListedCardStatus(CardMenuEntry::Enable, card));
    EXPECT_EQ(CardRow(card.uId), "S001|0|2024-07-10");
    EXPECT_EQ(card.uStatu, kCardNormal);
    EXPECT_EQ(card.strExpDate, QStringLiteral("2024-07-10"));

    // Enabling a lost card leaves its expiry.
    ASSERT_TRUE(ChangeListedCardStatus(CardMenuEntry::ReportLoss, card));
    ASSERT_TRUE(ChangeListedCardStatus(CardMenuEntry::Enable, card));
    EXPECT_EQ(CardRow(card.uId), "S001|0|2024-07-10");
}

// The refusals come before any confirmation question, so the message list holds just the four
// refusals.
TEST_F(CardStatusFlows, ExpiredOrCancelledCardsKeepTheirStatus)
{
    // This expiry is the day before the fixture's starting date of 2024-06-01. The reference is
    // still used after the next card is stored, so the fixture must keep its records in place when
    // it adds one.
    MemberCardRec& expired = StoredCard("S002", "2024-05-31", 0);
    MemberCardRec& closed = StoredCard("S003", "2024-12-31", 0);
    // The status is changed in memory alone. The refusal thus follows from the record passed in,
    // and the row checked at the end still holds 0.
    closed.uStatu = kCardClosed;
    for (const CardMenuEntry entry : {CardMenuEntry::Suspend, CardMenuEntry::Enable, CardMenuEntry::ReportLoss})
        EXPECT_FALSE(ChangeListedCardStatus(entry, expired));
    EXPECT_FALSE(ChangeListedCardStatus(CardMenuEntry::Enable, closed));
    const QString expiredText = QStringLiteral("超期用户只允许续期或者注销操作");
    EXPECT_EQ(msgs.Texts(), QStringList({expiredText, expiredText, expiredText, QStringLiteral("注销用户不能启用")}));
    EXPECT_EQ(CardRow(expired.uId), "S002|0|2024-05-31");
    EXPECT_EQ(CardRow(closed.uId), "S003|0|2024-12-31");
}

TEST_F(CardStatusFlows, ALostCardTakesAUniqueNewNumberAndKeepsItsDeposit)
{
    MemberCardRec& card = StoredCard("L001", "2024-12-31", 80);
    StoredCard("L002", "2024-12-31", 0);
    CardReplaceCommand replace;
    QString typed;
    QStringList dialogMessages;
    // Stands in for the modal loop: a refused number leaves the dialog open for the next one, so
    // one run tries a blank number, the card's own number and then the typed one. The typed number
    // is captured by reference and must be set before each run that reaches the dialog.
    replace.runDialog = [&](CDlgCardReplace& dlg) {
        for (const QString& number : {QStringLiteral("  "), QStringLiteral("L001"), typed}) {
            dlg.NewCardEdit()->setText(number);
            dlg.accept();
        }
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };

    // The card is still normal here, so the command stops before the dialog; otherwise the blank
    // number would have added its own message.
    EXPECT_FALSE(replace.Run(card, nullptr));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("挂失卡才能补卡")});
    ASSERT_TRUE(ChangeListedCardStatus(CardMenuEntry::ReportLoss, card));
    EXPECT_EQ(CardRow(card.uId), "L001|1|2024-12-31");

    // Another card of the branch carries the number: refused, nothing changes.
    msgs.Clear();
    typed = QStringLiteral("L002");
    EXPECT_FALSE(replace.Run(card, nullptr));
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("新卡号不能为空"), QStringLiteral("新卡号和原始卡号重复"),
                                         QStringLiteral("卡号“L002”已被本馆其他书卡使用，请换一个新卡号")}));
    EXPECT_EQ(CardRow(card.uId), "L001|1|2024-12-31");
    EXPECT_EQ(card.strMemCId, QStringLiteral("L001"));
    EXPECT_EQ(card.uStatu, kCardLost);

    // The surrounding spaces must be trimmed before the number is stored, as the row below holds
    // plain L009.
    typed = QStringLiteral(" L009 ");
    ASSERT_TRUE(replace.Run(card, nullptr));
    EXPECT_EQ(CardRow(card.uId), "L009|0|2024-12-31");
    EXPECT_EQ(card.strMemCId, QStringLiteral("L009"));
    EXPECT_EQ(card.uStatu, kCardNormal);
    // The deposit row moves to the new number with its 80 unspent, so it can still be found by the
    // card's number. The member's own number stays as it was.
    EXPECT_EQ(DepositOf("L009"), "80|0|0");
    EXPECT_EQ(Scalar(StrFormat("select mem_strCardId from member where mem_uId=%d", memberId)), memberNo.toStdString());
}

// A number another card carries is told in the open dialog, its field selected for the next
// one: the clerk types only the number again.
TEST_F(CardStatusFlows, ANumberInUseKeepsTheReplacementDialogOpenWithTheNumberSelected)
{
    MemberCardRec& card = StoredCard("K001", "2024-12-31", 0);
    StoredCard("K002", "2024-12-31", 0);
    ASSERT_TRUE(ChangeListedCardStatus(CardMenuEntry::ReportLoss, card));
    msgs.Clear();
    CardReplaceCommand replace;
    bool stayedOpen = false;
    bool marked = false;
    replace.runDialog = [&](CDlgCardReplace& dlg) {
        // Without showing the dialog, the visibility check below would fail even when the refusal
        // kept it open.
        dlg.show();
        dlg.NewCardEdit()->setText(QStringLiteral("K002"));
        dlg.accept();
        // A result of 0 is also what a rejected dialog returns, so visibility is what tells an
        // open dialog from a closed one.
        stayedOpen = dlg.isVisible() && dlg.result() == 0;
        // Setting the text from code selects nothing, so a selection here can come only from the
        // refusal.
        marked = dlg.focusWidget() == dlg.NewCardEdit() && dlg.NewCardEdit()->selectedText() == QStringLiteral("K002");
        dlg.NewCardEdit()->setText(QStringLiteral("K003"));
        dlg.accept();
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(replace.Run(card, nullptr));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(marked);
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("卡号“K002”已被本馆其他书卡使用，请换一个新卡号")});
    EXPECT_EQ(CardRow(card.uId), "K003|0|2024-12-31");
    EXPECT_EQ(card.strMemCId, QStringLiteral("K003"));
}

// The menu acts on the selected row, so the card is stored before the page is built and row 0 is
// selected before the first entry runs.
TEST_F(CardStatusFlows, TheCardListMenuRunsTheFlowsUnderTheirRights)
{
    MemberCardRec& card = StoredCard("M001", "2024-12-31", 0);
    CDlgBKCardManage page;
    page.Grid()->SelectRow(0);
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.uRoleId = 2;
                            // Rights are read by position in this string: all are refused except
                            // the one at index 35.
                            u.strRoleValue = QString(60, QLatin1Char('0'));
                            u.strRoleValue[35] = QLatin1Char('1');
                        }});

    page.OnCardMenu(CardMenuEntry::Cancel);     // right 38
    page.OnCardMenu(CardMenuEntry::ReportLoss); // right 37
    page.OnCardMenu(CardMenuEntry::Replace);    // no right; a normal card
    page.OnCardMenu(CardMenuEntry::Suspend);    // right 35 held
    // Replace passes the rights check and is stopped by the card's status instead, which shows in
    // its different message.
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("你没有权限进行此操作"), QStringLiteral("你没有权限进行此操作"),
                                         QStringLiteral("挂失卡才能补卡"), QStringLiteral("是否要停用“注销会员”的书卡")}));
    EXPECT_EQ(CardRow(card.uId), "M001|2|2024-12-31");
    // The grid and the counters must follow the change without the test reloading the page.
    EXPECT_EQ(page.Grid()->GetItemText(0, 7), QStringLiteral("停用(2)"));
    EXPECT_EQ(page.Counters().suspended, 1);
}

} // namespace
