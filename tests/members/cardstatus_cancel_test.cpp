// Card cancellation against the real server: the refund is bounded by the deposit the card
// itself holds, a paid-back row never pays again, and a failed step leaves everything as it was.
#include "cardstatus_fixture.h"

#include "members/cardcancel.h"
#include "members/dlgcardcancel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

namespace {

using namespace cardstatustest;

class CardCancel : public CardStatusStore {
protected:
    // The command with the dialog's refund typed (or left as it starts when negative) and OK.
    CardCancelCommand Command(int refund, QString* shown = nullptr)
    {
        CardCancelCommand command;
        command.runDialog = [refund, shown](CDlgBKCardLogout& dlg) {
            if (shown)
                *shown = dlg.DepositLabel()->text() + QStringLiteral("/") + QString::number(dlg.RefundSpin()->value());
            if (refund >= 0)
                dlg.RefundSpin()->setValue(refund);
            dlg.HandedBackCheck()->setChecked(true);
            dlg.accept();
            return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        };
        return command;
    }
};

TEST_F(CardCancel, EachCardRefundsAtMostItsOwnDeposit)
{
    MemberCardRec& big = StoredCard("K200", "2024-12-31", 200);
    MemberCardRec& small = StoredCard("K050", "2024-12-31", 50);

    // The small card's 50 bounds it, though the member's first row holds 200.
    QString shown;
    EXPECT_FALSE(Command(100, &shown).Run(small, nullptr));
    EXPECT_EQ(shown, QStringLiteral("50/50"));
    EXPECT_EQ(msgs.Texts().last(), QStringLiteral("退还押金大于用户实际押金 \r\n"));
    EXPECT_EQ(CardRow(small.uId), "K050|0|2024-12-31");
    EXPECT_EQ(CashFlows(), "0#");
    EXPECT_EQ(small.uStatu, kCardNormal);

    msgs.Clear();
    ASSERT_TRUE(Command(-1).Run(small, nullptr)) << msgs.Texts().join('|').toStdString();
    EXPECT_EQ(small.uStatu, kCardClosed);
    EXPECT_EQ(CardRow(small.uId), "K050|9|2024-12-31");
    EXPECT_EQ(DepositOf("K050"), "50|50|1");
    EXPECT_EQ(DepositOf("K200"), "200|0|0");

    ASSERT_TRUE(Command(150, &shown).Run(big, nullptr));
    EXPECT_EQ(shown, QStringLiteral("200/200"));
    EXPECT_EQ(DepositOf("K200"), "200|150|1");
    EXPECT_EQ(CashFlows(), "2#-50.00|3|K050|书卡注销 退押金50.00 ,-150.00|3|K200|书卡注销 退押金150.00 ");
}

TEST_F(CardCancel, APaidBackDepositNeverPaysAgain)
{
    MemberCardRec& card = StoredCard("K300", "2024-12-31", 200);
    ASSERT_TRUE(Command(-1).Run(card, nullptr));
    ASSERT_EQ(CashFlows(), "1#-200.00|3|K300|书卡注销 退押金200.00 ");

    // The cancelled card, still listed until a refresh: its row shows paid back, and nothing more goes.
    QString shown;
    EXPECT_FALSE(Command(200, &shown).Run(card, nullptr));
    EXPECT_EQ(shown, QStringLiteral("已退还/0"));
    EXPECT_TRUE(Command(-1).Run(card, nullptr));
    EXPECT_EQ(DepositOf("K300"), "200|200|1");
    EXPECT_EQ(CashFlows(), "1#-200.00|3|K300|书卡注销 退押金200.00 ");

    // A card without a deposit row refunds nothing either.
    MemberCardRec& bare = StoredCard("K000", "2024-12-31", 0);
    msgs.Clear();
    EXPECT_FALSE(Command(10, &shown).Run(bare, nullptr));
    EXPECT_EQ(shown, QStringLiteral("/0"));
    EXPECT_EQ(msgs.Texts().last(), QStringLiteral("退还押金大于用户实际押金 \r\n"));
}

TEST_F(CardCancel, ARowPaidBackWhileTheDialogWasOpenRollsTheWholeCancellationBack)
{
    MemberCardRec& card = StoredCard("K400", "2024-12-31", 120);
    CardCancelCommand command;
    command.runDialog = [this](CDlgBKCardLogout& dlg) {
        // Another desk pays the row back after this dialog read it.
        EXPECT_EQ(Exec("update yajin set yj_uStatu=1, yj_uPayBack=120 where yj_strMemCid='K400'"), 0);
        dlg.HandedBackCheck()->setChecked(true);
        dlg.accept();
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    EXPECT_FALSE(command.Run(card, nullptr));
    EXPECT_TRUE(msgs.Texts().last().startsWith(QStringLiteral("退还押金操作失败："))) << msgs.Texts().last().toStdString();
    EXPECT_EQ(CardRow(card.uId), "K400|0|2024-12-31");
    EXPECT_EQ(CashFlows(), "0#");
    EXPECT_EQ(card.uStatu, kCardNormal);
}

TEST_F(CardCancel, BooksStillOutOrNoRightStopBeforeTheDialog)
{
    MemberCardRec& card = StoredCard("K500", "2024-12-31", 100);
    ASSERT_EQ(Exec(StrFormat("insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau)"
                             " values(%d, %d, %d, 4)",
                             kBranch, kBranch, memberId)),
              0);
    CardCancelCommand command;
    command.runDialog = [](CDlgBKCardLogout&) -> int {
        ADD_FAILURE() << "the dialog must not open";
        return IDCANCEL;
    };
    EXPECT_FALSE(command.Run(card, nullptr));
    g_curUser.uRoleId = 2;
    g_curUser.strRoleValue = QString(60, QLatin1Char('1'));
    g_curUser.strRoleValue[kRightCardCancel] = QLatin1Char('0');
    EXPECT_FALSE(command.Run(card, nullptr));
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("注销操作不可撤销，确认要注销该会员[注销会员]的书卡吗?"),
                                         QStringLiteral("该会员尚有未还图书，请归还后再做注销操作"),
                                         QStringLiteral("你没有权限进行此操作")}));
    EXPECT_EQ(CardRow(card.uId), "K500|0|2024-12-31");
}

} // namespace
