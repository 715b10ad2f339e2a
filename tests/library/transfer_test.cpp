// The transfer of copies between branches: the lists, the transaction against the real server,
// and the window with its workers.
#include "cart_fixture.h"
#include "data/store/circulationstore.h"

#include "data/records/records_money.h"
#include "library/transfers/booktransfer.h"
#include "library/desk/checkout.h"
#include "library/transfers/dlgbookchangelib.h"
#include "platform/worker.h"
#include "support/msg_recorder.h"
#include "support/race.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <barrier>
#include <iostream>
#include <thread>

namespace {

using namespace carttest;
using testsupport::MsgRecorder;

LibBookRec Listed(int id, int status = 0)
{
    LibBookRec c;
    c.lbk_uId = id;
    c.lbk_uLibId = kBranch;
    c.bk_strName = QStringLiteral("书%1").arg(id);
    c.lbk_uBkStatu = status;
    return c;
}

TEST(TransferLists, OneFoundCopyGoesStraightInAndEachCopyIsListedOnce)
{
    BookTransferLists lists;
    EXPECT_EQ(lists.TakeFound({Listed(1, 3)}), QStringList{"书1 未归还，转出时将被强制归还"});
    EXPECT_EQ(lists.Transfer().size(), 1u);
    EXPECT_TRUE(lists.TakeFound({Listed(1), Listed(2)}).isEmpty());
    EXPECT_EQ(lists.Results().size(), 2u);
    lists.MoveToTransfer(-1); // copy 1 again, and copy 2
    EXPECT_TRUE(lists.Results().empty());
    ASSERT_EQ(lists.Transfer().size(), 2u);
    EXPECT_EQ(lists.CountText(), "要调出图书数量 2 ");
    lists.MoveToResults(0);
    EXPECT_EQ(lists.Transfer().front().lbk_uId, 2);
    EXPECT_EQ(lists.Results().size(), 1u);
}

class Transfer : public CartStoreTest {
protected:
    int Move(std::vector<LibBookRec> copies, QString& error)
    {
        return TransferCopies(*store, copies, kOtherBranch, TransferRemark(QStringLiteral("总馆")), error);
    }
    // The checkout of another desk lending the copy to the member.
    int Lend(CDBRemote& desk, int copy)
    {
        MemberCardRec card;
        card.uLibId = kBranch;
        card.uMemId = kMember;
        card.cartItems.push_back(CartItem::MakeBorrow(CopyRec(copy)));
        MemberRec payer = Member();
        PaymentRec pay;
        pay.pMember = &payer;
        CheckoutFailure failure;
        return RunCheckoutTransaction(desk, card, &Type(), pay, g_curUser, failure);
    }
};

TEST_F(Transfer, ALentCopyIsReturnedByForceAndNothingPointsAtTheCopyThatLeft)
{
    AddLoan(4, 1, "2024-03-10 09:00:00", "2024-04-01");
    // A loan of copy id 1 in the other branch is another copy's.
    ASSERT_EQ(Exec("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uLibId, bkbor_uBkId, bkbor_uBkStau) VALUES (4, 2, 1, 3)"), 0);
    AddCopy(2);
    AddCopy(1, 0, kOtherBranch); // the destination's own copy 1: the moved ones get 2 and 3
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_strTiaoma='D1' WHERE lbk_uLibId=2"), 0);
    QString error;
    ASSERT_EQ(Move({Listed(1, 3), Listed(2)}, error), 0) << error.toStdString(); // listed as lent: warned of
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=1"), "0");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', lbk_uId, lbk_strTiaoma, lbk_uBkStatu, lbk_uLockMemId,"
                     " lbk_strRemark) ORDER BY lbk_uId) FROM libBook WHERE lbk_uLibId=2"),
              "1:D1:0:0:旧,2:T1:0:0:旧总馆 转入,3:T2:0:0:旧总馆 转入");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(lbk_uId, ':', lbk_uBkStatu) ORDER BY lbk_uId) FROM bkRecycle"), "1:3,2:0");
    EXPECT_EQ(Loan(4, "bkbor_uBkStau, bkbor_strRemark, bkbor_strRetDate IS NOT NULL"), "0|强制归还入库|1");
    EXPECT_EQ(Scalar("SELECT bkbor_uBkStau FROM bkbrow WHERE bkbor_uLibId=2"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uLibId=1 AND bkbor_uBkStau IN (2,3,4)"), "0");
}

TEST_F(Transfer, ACopyHeldOrderedOrSoldStopsTheWholeTransfer)
{
    struct Case {
        const char* name;
        int status;
        const char* extra; // a statement that puts the copy in the way
        const char* error;
    };
    const Case cases[] = {
        {"held", 1, "", "《书2》(T2) 在会员的小推车中，不能调出"},
        {"sold", 5, "", "《书2》(T2) 已售出，不能调出"},
        {"ordered", 0, "INSERT INTO bkbrow (bkbor_uLsh, bkbor_uLibId, bkbor_uBkId, bkbor_uBkStau) VALUES (9, 1, 2, 2)",
         "《书2》(T2) 已被网上预订，不能调出"},
        {"gone", 0, "DELETE FROM libBook WHERE lbk_uId=2", "《书2》() 已不在本馆"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Exec("DELETE FROM libBook"), 0);
        ASSERT_EQ(Exec("DELETE FROM bkbrow"), 0);
        AddCopy(1);
        AddCopy(2, c.status);
        if (*c.extra) {
            ASSERT_EQ(Exec(c.extra), 0);
        }
        QString error;
        EXPECT_NE(Move({Listed(1), Listed(2)}, error), 0);
        EXPECT_EQ(error.toStdString(), c.error);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=2"), "0");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkRecycle"), "0");
        EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "0");
    }
    // A hold older than 10 minutes may be taken over by anyone: the copy moves, without it.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uBkStatu=1, lbk_uLockMemId=7, lbk_tmLockTime=SUBDATE(now(), INTERVAL 11 MINUTE)"),
              0);
    QString error;
    EXPECT_EQ(Move({Listed(1)}, error), 0) << error.toStdString();
    EXPECT_EQ(Copy(1, "lbk_uBkStatu, lbk_uLockMemId, lbk_tmLockTime IS NULL", kOtherBranch), "0|0|1");
    EXPECT_NE(Move({}, error), 0);
    EXPECT_EQ(error, EmptyTransferText());
}

// A scan in the destination must find one copy: a barcode it has already stops the whole transfer.
TEST_F(Transfer, ACopyWhoseBarcodeTheDestinationHasStopsTheTransfer)
{
    AddCopy(1);
    AddCopy(2);
    AddCopy(1, 0, kOtherBranch);
    QString error;
    EXPECT_NE(Move({Listed(2), Listed(1)}, error), 0);
    EXPECT_EQ(error.toStdString(), "《书1》(T1) 条码重复");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(lbk_uId ORDER BY lbk_uId) FROM libBook WHERE lbk_uLibId=1"), "1,2");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=2"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkRecycle"), "0");
}

// Listed on the shelf, lent at another desk while the librarian answers the confirmation: the
// transfer names the copy and moves nothing; the loan stays open.
TEST_F(Transfer, ACopyLentSinceItWasListedStopsTheTransfer)
{
    AddCopy(1);
    AddCopy(2);
    const std::vector<LibBookRec> listed{Listed(1), Listed(2)};
    // The other desk's checkout, while the question is open.
    auto other = Connect();
    ASSERT_TRUE(other);
    ASSERT_EQ(Lend(*other, 2), 0);

    QString error;
    EXPECT_NE(Move(listed, error), 0);
    EXPECT_EQ(error.toStdString(), "《书2》(T2) 列出后已被借出，请重新查找");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=2"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkRecycle"), "0");
    EXPECT_EQ(Copy(2, "lbk_uBkStatu"), "3");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(bkbor_uBkId, ':', bkbor_uBkStau)) FROM bkbrow"), "2:3");
}

// A transfer and a checkout of the same copy at two desks, released together: never both.
TEST_F(Transfer, ATransferAndABorrowOfOneCopyNeverBothGoThrough)
{
    constexpr int kRounds = 30;
    std::unique_ptr<CDBRemote> desks[2] = {Connect(), Connect()};
    ASSERT_TRUE(desks[0] && desks[1]);
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const char* table : {"libBook", "bkbrow", "bkRecycle", "liushui"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        AddCopy(1);
        int moved = -1, lent = -1;
        QString error;
        std::barrier start(2);
        std::thread borrower([&] {
            start.arrive_and_wait();
            lent = Lend(*desks[1], 1);
        });
        start.arrive_and_wait();
        moved = TransferCopies(*desks[0], {Listed(1)}, kOtherBranch, TransferRemark(QStringLiteral("总馆")), error);
        borrower.join();
        const bool oneWon = (moved == 0) != (lent == 0);
        const bool closedUnannounced = Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_strRemark='强制归还入库'") != "0";
        if (!oneWon || closedUnannounced || (moved != 0 && !error.contains(QStringLiteral("《书1》"))))
            ++wrong;
    }
    std::cout << "[race] transfer against a borrow of one copy: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// Listed as lent, then returned and lent again at another desk while the confirmation is open:
// the loan open now is not the one the transfer announced to return by force. Nothing moves and
// the new loan stays open.
TEST_F(Transfer, ACopyLentAgainSinceItWasListedAsLentIsNotTakenFromTheNewBorrower)
{
    BorrowRec first = AddLoan(4, 1, "2024-03-10 09:00:00", "2024-04-01");
    const std::vector<LibBookRec> listed{Listed(1, 3)};
    auto other = Connect();
    ASSERT_TRUE(other);
    first.bkbor_uRetunOper = 3;
    ASSERT_EQ(CCirculationStore(*other).ReturnBook(first), 0) << other->GetLastErrorText().toStdString();
    ASSERT_EQ(Lend(*other, 1), 0);

    QString error;
    EXPECT_NE(Move(listed, error), 0);
    EXPECT_EQ(error.toStdString(), "《书1》(T1)已被其他操作修改，请刷新后重试");
    EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=2"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_strRemark='强制归还入库'"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uBkStau=3 AND bkbor_uLsh<>4"), "1");
}

// The same at two desks released together, many rounds: either the announced loan is returned by
// force and the copy moves (the other desk's return and loan then fail), or the copy stays with
// its new loan open; never a new loan closed by force.
TEST_F(Transfer, ATransferOfALentCopyAndItsReturnAndNewLoanNeverCloseTheNewLoan)
{
    constexpr int kRounds = 30;
    std::unique_ptr<CDBRemote> desks[2] = {Connect(), Connect()};
    ASSERT_TRUE(desks[0] && desks[1]);
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const char* table : {"libBook", "bkbrow", "bkRecycle", "liushui"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        BorrowRec first = AddLoan(4, 1, "2024-03-10 09:00:00", "2024-04-01");
        first.bkbor_uRetunOper = 3;
        QString error;
        const auto [moved, lentAgain] = testsupport::RaceTogether(
            [&] {
                return TransferCopies(*desks[0], {Listed(1, 3)}, kOtherBranch, TransferRemark(QStringLiteral("总馆")),
                                      error) == 0;
            },
            [&] { return CCirculationStore(*desks[1]).ReturnBook(first) == 0 && Lend(*desks[1], 1) == 0; });
        const std::string forced = Scalar("SELECT IFNULL(GROUP_CONCAT(bkbor_uLsh), '') FROM bkbrow WHERE"
                                          " bkbor_strRemark='强制归还入库'");
        const std::string open = Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uLibId=1 AND bkbor_uBkStau=3");
        // Returned before the transfer locked the copy, then moved: no loan was closed by force.
        const bool ok = moved ? (!lentAgain && (forced == "4" || forced.empty()) && open == "0")
                              : (lentAgain && forced.empty() && open == "1" && Copy(1, "lbk_uBkStatu") == "3");
        if (!ok)
            ++wrong;
    }
    std::cout << "[race] transfer of a lent copy against its return and a new loan: " << kRounds << " rounds, "
              << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

TEST_F(Transfer, TheWindowSearchesAndMovesOnWorkersAndReportsByMessage)
{
    MsgRecorder recorder;
    AddCopy(1, 3);
    CDlgBookChangeLib dlg;
    EXPECT_EQ(dlg.windowTitle(), "总馆 图书调出");
    ASSERT_EQ(dlg.BranchPicker()->count(), 2); // none chosen, and the other branch
    dlg.OnFind();
    EXPECT_EQ(recorder.Texts().back(), "查找内容不能为空");
    dlg.BranchPicker()->setCurrentIndex(1);
    dlg.OnConfirm();
    EXPECT_EQ(recorder.Texts().back(), EmptyTransferText()); // nothing to move is not "成功调出"

    dlg.SearchEdit()->setText(QStringLiteral(" T1 "));
    dlg.OnFind();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dlg.Lists().Transfer().size() == 1; }));
    EXPECT_EQ(recorder.Texts().back(), "书1 未归还，转出时将被强制归还");
    EXPECT_EQ(dlg.CountLabel()->text(), "要调出图书数量 1 ");
    dlg.OnConfirm(); // confirmed by the recorder's yes
    ASSERT_TRUE(testsupport::WaitUntil([&] { return recorder.Texts().back() == "成功调出"; }));
    EXPECT_TRUE(dlg.Lists().Transfer().empty());
    EXPECT_EQ(Copy(1, "lbk_uBkStatu", kOtherBranch), "0");
    EXPECT_TRUE(recorder.Texts().contains("下面图书将被转入到【分馆】,\r\n该操作不可撤回，是否真的要转入？"));
    WaitForWorkers();
}

} // namespace
