// Card cancellation against the real server: the refund is bounded by the deposit the card
// itself holds, a paid-back row never pays again, and a failed step leaves everything as it was.
#include "cardstatus_fixture.h"
#include "data/store/circulationstore.h"
#include "data/store/moneystore.h"

#include "members/cards/cardcancel.h"
#include "members/cards/dlgcardcancel.h"

#include "data/records/records_library.h"
#include "support/commit_faults.h"
#include "widget_support/desk_session.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include <barrier>
#include <iostream>
#include <latch>
#include <thread>

namespace {

using namespace cardstatustest;

class CardCancel : public CardStatusStore {
protected:
    void ShelfCopy(int copy)
    {
        ASSERT_EQ(Exec(StrFormat("insert into libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu)"
                                 " values(%d, %d, %d, 'T%d', 0)",
                                 copy, kCompany, kBranch, copy)),
                  0);
    }
    // A loan of the copy to the card's member, as the checkout writes it.
    static BorrowRec LoanOf(const MemberCardRec& card, int copy)
    {
        LibBookRec book;
        book.lbk_uId = copy;
        book.lbk_uCompId = kCompany;
        book.lbk_uLibId = kBranch;
        book.lbk_strTiaoma = QStringLiteral("T%1").arg(copy);
        MemberCardRec lender = card;
        lender.uBorrowDays = 30;
        return BorrowRec::FromCartLine(book, lender, lender.uLibId, 3);
    }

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
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.uRoleId = 2;
                            u.strRoleValue = QString(60, QLatin1Char('1'));
                            u.strRoleValue[kRightCardCancel] = QLatin1Char('0');
                        }});
    EXPECT_FALSE(command.Run(card, nullptr));
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("注销操作不可撤销，确认要注销该会员[注销会员]的书卡吗?"),
                                         QStringLiteral("该会员尚有未还图书，请归还后再做注销操作"),
                                         QStringLiteral("你没有权限进行此操作")}));
    EXPECT_EQ(CardRow(card.uId), "K500|0|2024-12-31");
}

TEST_F(CardCancel, TheDepositIsFoundByTheCardElseByTheMembersNumber)
{
    // Rows of older issues stand under the member's number; a card finds its own row first,
    // else that one, unless another card of the member bears the member's number itself.
    struct Case {
        const char* what;
        int ownRow;          // deposit under the card's number (0: none)
        int memberRow;       // deposit under the member's number (0: none)
        bool twinCard;       // another card of the member is numbered with the member's number
        const char* shown;   // "押金金额:" / refund start
        int refund;
        bool cancelled;
        const char* memberRowAfter; // the member's row: whose number, paid back, state
    };
    const Case cases[] = {
        {"own row only", 80, 0, false, "80/80", 80, true, ""},
        {"member's row only", 0, 120, false, "120/120", 120, true, "card|120|1"},
        {"member's row, refund above it", 0, 120, false, "120/120", 150, false, "member|0|0"},
        {"own row wins over the member's", 60, 120, false, "60/60", 60, true, "member|0|0"},
        {"member's row claimed by the twin card", 0, 120, true, "/0", 0, true, "member|0|0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Exec("delete from yajin"), 0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
        ASSERT_EQ(Exec("delete from memBkCards"), 0);
        const std::string number = StrFormat("KD%02d", ++n);
        MemberCardRec& card = StoredCard(number.c_str(), "2024-12-31", c.ownRow);
        if (c.twinCard)
            StoredCard(memberNo.toUtf8().constData(), "2024-12-31", 0);
        if (c.memberRow > 0) {
            ASSERT_EQ(Exec(StrFormat("insert into yajin(yj_uLibId, yj_uMemId, yj_strMemCid, yj_uYaJin, yj_uStatu)"
                                     " values(%d, %d, '%s', %d, 0)",
                                     kBranch, memberId, memberNo.toUtf8().constData(), c.memberRow)),
                      0);
        }
        QString shown;
        msgs.Clear();
        EXPECT_EQ(Command(c.refund, &shown).Run(card, nullptr), c.cancelled) << msgs.Texts().join('|').toStdString();
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        // The member's row, once paid back, names the card it went back for.
        if (c.memberRow > 0) {
            EXPECT_EQ(Scalar("select concat_ws('|', if(yj_strMemCid='" + number +
                             "', 'card', 'member'), yj_uPayBack, yj_uStatu) from yajin where yj_uYaJin=120"),
                      c.memberRowAfter);
        }
        if (c.cancelled && c.refund > 0) {
            EXPECT_EQ(CashFlows(), StrFormat("1#-%d.00|3|%s|书卡注销 退押金%d.00 ", c.refund, number.c_str(), c.refund));
        } else if (!c.cancelled) {
            EXPECT_EQ(CashFlows(), "0#");
        }
    }
}

TEST_F(CardCancel, ALoanAtAnotherDeskWhileTheDialogIsOpenStopsTheCancellation)
{
    MemberCardRec& card = StoredCard("K600", "2024-12-31", 100);
    ShelfCopy(61);
    auto other = Connect();
    ASSERT_TRUE(other);
    CardCancelCommand command;
    command.runDialog = [&](CDlgBKCardLogout& dlg) {
        // The books were counted before the dialog; another desk lends one now.
        BorrowRec loan = LoanOf(card, 61);
        EXPECT_EQ(CCirculationStore(*other).BorrowBook(loan), 0) << other->GetLastErrorText().toStdString();
        dlg.HandedBackCheck()->setChecked(true);
        dlg.accept();
        return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    EXPECT_FALSE(command.Run(card, nullptr));
    EXPECT_EQ(msgs.Texts().last(), BooksOutRefusal());
    EXPECT_EQ(CardRow(card.uId), "K600|0|2024-12-31");
    EXPECT_EQ(DepositOf("K600"), "100|0|0");
    EXPECT_EQ(CashFlows(), "0#");
    EXPECT_EQ(card.uStatu, kCardNormal);
}

TEST_F(CardCancel, CancellingWhileAnotherDeskLendsNeverLeavesABookOutOnACancelledCard)
{
    MemberCardRec& card = StoredCard("K700", "2024-12-31", 100);
    ShelfCopy(71);
    auto other = Connect();
    ASSERT_TRUE(other);
    constexpr int kRounds = 30;
    int wrong = 0, cancelled = 0, lent = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=0 where uId=%d", card.uId)), 0);
        ASSERT_EQ(Exec("update yajin set yj_uStatu=0, yj_uPayBack=0"), 0);
        ASSERT_EQ(Exec("update libBook set lbk_uBkStatu=0"), 0);
        ASSERT_EQ(Exec("delete from bkbrow"), 0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
        const std::unique_ptr<DepositRec> deposit = CMoneyStore(*store).GetCardDeposit(kCompany, kBranch, memberId, card.strMemCId);
        ASSERT_TRUE(deposit);
        CardStepFailure fa;
        MemberCardRec written;
        int rb = -1;
        std::latch start(2);
        std::thread desk([&] {
            start.arrive_and_wait();
            BorrowRec loan = LoanOf(card, 71);
            rb = CCirculationStore(*other).BorrowBook(loan);
        });
        start.arrive_and_wait();
        fa = WriteCardCancellation(*store, card, deposit.get(), 100, QString(), written);
        desk.join();
        const bool closed = Scalar(StrFormat("select uStatu from memBkCards where uId=%d", card.uId)) == "9";
        const int out = std::stoi(Scalar("select count(*) from bkbrow where bkbor_uBkStau=3"));
        EXPECT_NE(fa.Failed(), closed) << fa.text.toStdString();
        EXPECT_EQ(rb == 0, out == 1);
        EXPECT_FALSE(closed && out > 0) << "round " << round;
        if (closed) {
            EXPECT_EQ(CashFlows(), "1#-100.00|3|K700|书卡注销 退押金100.00 ");
        } else {
            EXPECT_EQ(fa.text, BooksOutRefusal());
        }
        wrong += closed && out > 0;
        cancelled += closed;
        lent += out;
    }
    EXPECT_EQ(wrong, 0);
    std::cout << "[race] cancel against a loan: " << kRounds << " rounds, " << cancelled << " cancelled, " << lent
              << " lent, " << wrong << " wrong\n";
}

// On a cluster a lock holds on its own node only. A cancellation on one node and a loan on
// another, each held at its commit until the other is there too, reach the cluster's
// certification together, each having decided from what it saw before the other: only a row
// that both write makes one of them fail there and run again. Without it both stood, and the
// card was cancelled with the book out.
TEST_F(CardCancel, OnTwoClusterNodesACancellationAndALoanCommittingTogetherNeverLeaveABookOutOnACancelledCard)
{
    if (testsupport::ClusterNodePort(2) == 0)
        GTEST_SKIP() << "no cluster: run scripts/test --galera";
    MemberCardRec& card = StoredCard("K800", "2024-12-31", 0);
    ShelfCopy(81);
    auto canceller = Connect(2);
    auto lender = Connect(3);
    ASSERT_TRUE(canceller && lender);
    constexpr int kRounds = 10;
    int wrong = 0, cancelled = 0, lent = 0, together = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(StrFormat("round %d", round));
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=0 where uId=%d", card.uId)), 0);
        ASSERT_EQ(Exec("update libBook set lbk_uBkStatu=0"), 0);
        ASSERT_EQ(Exec("delete from bkbrow"), 0);
        // Each desk's first commit waits for the other's; a desk that ends without one lets
        // the other go on.
        std::barrier atCommit(2);
        auto holdFirstCommit = [&](CDBRemote& desk, bool& held) {
            held = false;
            desk.SetStatementHook([&](const std::string& sql, CDBRemote::StatementPoint point) {
                if (held || point != CDBRemote::StatementPoint::Before || sql.rfind("commit", 0) != 0)
                    return;
                held = true;
                atCommit.arrive_and_wait();
            });
        };
        bool cancelHeld = false, loanHeld = false;
        holdFirstCommit(*canceller, cancelHeld);
        holdFirstCommit(*lender, loanHeld);
        int rb = -1;
        std::thread desk([&] {
            BorrowRec loan = LoanOf(card, 81);
            rb = CCirculationStore(*lender).BorrowBook(loan);
            if (!loanHeld)
                atCommit.arrive_and_drop();
        });
        MemberCardRec written;
        const CardStepFailure fa = WriteCardCancellation(*canceller, card, nullptr, 0, QString(), written);
        if (!cancelHeld)
            atCommit.arrive_and_drop();
        desk.join();
        canceller->SetStatementHook({});
        lender->SetStatementHook({});
        const bool closed = Scalar(StrFormat("select uStatu from memBkCards where uId=%d", card.uId)) == "9";
        const int out = std::stoi(Scalar("select count(*) from bkbrow where bkbor_uBkStau=3"));
        EXPECT_NE(fa.Failed(), closed) << fa.text.toStdString();
        EXPECT_EQ(rb == 0, out == 1) << lender->GetLastErrorText().toStdString();
        EXPECT_FALSE(closed && out > 0) << "the card was cancelled with the book out";
        wrong += closed && out > 0;
        cancelled += closed;
        lent += out;
        together += cancelHeld && loanHeld;
    }
    EXPECT_EQ(together, kRounds) << "the two did not reach their commits together";
    EXPECT_EQ(wrong, 0);
    std::cout << "[race] cancel on node 2 against a loan on node 3, committing together: " << kRounds << " rounds, "
              << cancelled << " cancelled, " << lent << " lent, " << wrong << " wrong\n";
}

} // namespace

namespace {

// A cancellation whose commit meets a killed connection or a cut line closes the card and pays
// its deposit back once, and the desk is told it succeeded.
TEST_F(CardCancel, ACancellationWhoseCommitIsLostOrCutRefundsOnceAndIsToldDone)
{
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    MemberCardRec* card = nullptr;
    std::string number;
    testsupport::RunUnderEachCommitFault(
        *proxy, 3,
        [&](int n) {
            number = StrFormat("L%03d", n);
            card = &StoredCard(number.c_str(), "2024-12-31", 80);
            msgs.Clear();
        },
        [&](int) {
            EXPECT_TRUE(Command(-1).Run(*card, nullptr)) << msgs.Texts().join('|').toStdString();
            EXPECT_EQ(card->uStatu, kCardClosed);
            EXPECT_EQ(CardRow(card->uId), number + "|9|2024-12-31");
            EXPECT_EQ(DepositOf(number.c_str()), "80|80|1");
            EXPECT_EQ(Scalar("select count(*) from liushui where ls_strMemCId='" + number + "'"), "1");
        });
    EXPECT_EQ(proxy->Cuts(), 12);
}

} // namespace
