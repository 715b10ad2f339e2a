// The online orders page: its selection rules, and its steps against the real server, where a
// row that another desk or the online client moved on meanwhile is left alone.
#include "cart_fixture.h"
#include "data/store/circulationstore.h"

#include "library/desk/dlgnetbill.h"
#include "library/desk/netbilllogic.h"
#include "support/msg_recorder.h"
#include "widget_support/grid_select.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <atomic>
#include <thread>

namespace {

using namespace carttest;
using testsupport::MsgRecorder;
using BorrowList = std::vector<std::unique_ptr<BorrowRec>>;

// Sets nothing but the status, so the rule cases below differ in that one field and need no
// database.
BorrowRec Order(int status)
{
    BorrowRec b;
    b.bkbor_uBkStau = status;
    return b;
}

TEST(OnlineOrderRules, EachCommandNeedsRowsOfOneStatusOnly)
{
    const BorrowRec ordered = Order(kBorrowOrderedOnline), announced = Order(kBorrowReturnAnnounced);
    struct Case {
        const char* name;
        std::vector<const BorrowRec*> rows;
        bool handOut, receive;
    };
    // The empty selection has its own case because "every row is ordered" holds trivially for zero
    // rows, and both answers must still be false. The mixed case shows that one row of the other
    // status is enough to switch both commands off.
    const Case cases[] = {
        {"nothing selected", {}, false, false},
        {"ordered only", {&ordered, &ordered}, true, false},
        {"announced only", {&announced}, false, true},
        {"one of each disables all three", {&ordered, &announced}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = OnlineOrderSelection::Of(c.rows);
        EXPECT_EQ(s.CanHandOut(), c.handOut);
        EXPECT_EQ(s.CanReceive(), c.receive);
    }
    // The old remark is kept in front, then come a space and the reason with its fixed wording in
    // brackets, so an earlier note on the loan survives a release.
    EXPECT_EQ(ForcedReleaseRemark(QStringLiteral("周末取"), QStringLiteral("长时间未取书")),
              QStringLiteral("周末取 (长时间未取书 强制解锁释放)"));
    EXPECT_EQ(OnlineOrderStatusText(kBorrowOrderedOnline), QStringLiteral("预借(j)-->"));
    EXPECT_EQ(OnlineOrderStatusText(kBorrowReturnAnnounced), QStringLiteral("<--预还(h)"));
}

// Runs the page against the suite's database with a user of role 1 logged in. Tests write loans
// and copies by SQL, drive the page's own methods, then read both tables back, since a step has to
// move the loan and its copy together.
class NetBill : public CartStoreTest {
protected:
    void SetUp() override
    {
        CartStoreTest::SetUp();
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    }
    // Loan `serial` of copy `copy` in the online status; the copy carries the same status.
    void AddOrder(int serial, int copy, int status, const char* remark = "")
    {
        // The copy is written with the loan's status so that the pair starts out in agreement; a
        // later difference then comes from the step under test or from an UPDATE in the test.
        // `copy` also gives the barcode and title: copy 2 is T2 and 书2.
        AddCopy(copy, status);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId,"
                                 " bkbor_uMemId, bkbor_strMemCId, bkbor_strMemName, bkbor_uBkId, bkbor_strBkTiaoMa,"
                                 " bkbor_strBkName, bkbor_uBkStau, bkbor_strBrowDate, bkbor_strRemark) VALUES (%d, 1,"
                                 " %d, %d, %d, 'C001', '李雷', %d, 'T%d', '书%d', %d, '2024-03-12 09:00:00', '%s')",
                                 serial, kBranch, kBranch, kMember, copy, copy, copy, status, remark)),
                  0);
    }
    static void Select(CDlgNetBill& page, std::initializer_list<int> rows) { SelectGridRows(*page.Grid(), rows); }
    // Finds the row by the loan's serial, so a test need not rely on the list order or on rows
    // staying put after others leave. Gives -1 when the page no longer holds the loan.
    static int RowOfSerial(const CDlgNetBill& page, int serial)
    {
        for (int r = 0; r < page.Grid()->GetRowCount(); ++r)
            if (page.RowOrder(r)->bkbor_uLsh == serial)
                return r;
        return -1;
    }
    MsgRecorder recorder;
};

TEST_F(NetBill, ListsTheBranchsOnlineRowsAndEnablesCommandsByTheSelection)
{
    AddOrder(1, 1, kBorrowOrderedOnline);
    AddOrder(2, 2, kBorrowReturnAnnounced);
    AddOrder(3, 3, kBorrowLent); // an ordinary loan is no online order
    CDlgNetBill page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(0, 7), QStringLiteral("预借(j)-->"));
    EXPECT_EQ(page.Grid()->GetItemText(0, 2), QStringLiteral("LL"));
    EXPECT_EQ(page.Grid()->GetRowTextColor(0), QColor(0, 0, 200));
    EXPECT_EQ(page.Grid()->GetItemText(1, 7), QStringLiteral("<--预还(h)"));
    // Nothing is selected when the page opens, so the command starts disabled.
    EXPECT_FALSE(page.HandOutButton()->isEnabled());
    Select(page, {0, 1});
    EXPECT_FALSE(page.HandOutButton()->isEnabled());
    EXPECT_FALSE(page.ReceiveButton()->isEnabled());
    EXPECT_FALSE(page.ReleaseButton()->isEnabled());
    Select(page, {1});
    EXPECT_TRUE(page.ReceiveButton()->isEnabled());
    EXPECT_FALSE(page.HandOutButton()->isEnabled());
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

TEST_F(NetBill, AHandOutLeavesAnOrderThatMovedOnMeanwhileAndSaysSo)
{
    AddOrder(1, 1, kBorrowOrderedOnline);
    AddOrder(2, 2, kBorrowOrderedOnline);
    CDlgNetBill page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // Another desk releases order 2 after this page showed it.
    ASSERT_EQ(Exec("UPDATE bkbrow SET bkbor_uBkStau=0, bkbor_strRemark='别处' WHERE bkbor_uLsh=2"), 0);
    // The copy is changed along with the loan, as a finished release would leave them. The page
    // has not reloaded, so it still holds order 2 as ordered and lets it be selected for the
    // hand-out.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uBkStatu=0 WHERE lbk_uId=2"), 0);
    Select(page, {0, 1});
    page.HandOut();
    // The orders are decided one by one: order 1 goes from 2 to 3 in both tables although order 2
    // in the same call is refused.
    EXPECT_EQ(Loan(1, "bkbor_uBkStau"), "3");
    EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "3");
    EXPECT_EQ(Loan(2, "bkbor_uBkStau, bkbor_strRemark"), "0|别处");
    EXPECT_EQ(Copy(2, "lbk_uBkStatu"), "0");
    // Only the refusal is reported; the successful hand-out of order 1 adds no message.
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text,
              QStringLiteral("《书2》的订单已被其他人处理（状态已改变），本条没有修改，请刷新后再试"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("提示"));
    // The handed-out row left; the refused one stays until the next reload.
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(RowOfSerial(page, 2), 0);
    page.Reload();
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
}

TEST_F(NetBill, AReceiptMovesAnnouncedReturnsBackToTheShelf)
{
    AddOrder(1, 1, kBorrowReturnAnnounced);
    AddOrder(2, 2, kBorrowOrderedOnline);
    CDlgNetBill page;
    // This mixed selection would disable the button, but calling Receive() directly goes past it,
    // so the step must pick out the fitting rows itself. Order 2 stays at 2 without a message,
    // unlike an order whose status changed behind the page.
    Select(page, {RowOfSerial(page, 1), RowOfSerial(page, 2)});
    page.Receive(); // only the announced row is received
    EXPECT_EQ(Loan(1, "bkbor_uBkStau"), "0");
    EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "0");
    EXPECT_EQ(Loan(2, "bkbor_uBkStau"), "2");
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

TEST_F(NetBill, AForcedReleaseNeedsAReasonAndAppendsItToTheRemark)
{
    AddOrder(1, 1, kBorrowOrderedOnline, "周末取");
    AddOrder(2, 2, kBorrowOrderedOnline);
    CDlgNetBill page;
    Select(page, {0, 1});
    QStringList shownTitles;
    // The runner stands in for showing the dialog and returns its result code, so the test can
    // work the dialog without a user. It must be set before ForceRelease() is called.
    page.SetDialogRunner([&](CDlgForceReturn& dlg) {
        for (int i = 0; i < dlg.Titles()->count(); ++i)
            shownTitles << dlg.Titles()->item(i)->text();
        dlg.accept(); // an empty reason is refused and the dialog stays
        // A new QDialog has result 0, which is Rejected, so a refused accept() leaves that value
        // in place.
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("解锁原因必须填写！")});
        dlg.ReasonBox()->setCurrentIndex(0);
        dlg.accept();
        return dlg.result();
    });
    // The online client picks order 2 up as handed out while the dialog waits.
    ASSERT_EQ(Exec("UPDATE bkbrow SET bkbor_uBkStau=3 WHERE bkbor_uLsh=2"), 0);
    // The page loaded its rows before the update above, so to the release the change looks the
    // same as one made while the dialog was open.
    page.ForceRelease();
    EXPECT_EQ(shownTitles, (QStringList{QStringLiteral("书2"), QStringLiteral("书1")}));
    EXPECT_EQ(Loan(1, "bkbor_uBkStau, bkbor_strRemark"), "0|周末取 (长时间未取书 强制解锁释放)");
    EXPECT_EQ(Copy(1, "lbk_uBkStatu"), "0");
    EXPECT_EQ(Loan(2, "bkbor_uBkStau, bkbor_strRemark"), "3|");
    // Only the loan was updated above, so copy 2 still has status 2. It must stay there: a loan
    // that has moved on stops the change to its copy too, even though the copy's own status still
    // fits.
    EXPECT_EQ(Copy(2, "lbk_uBkStatu"), "2");
    ASSERT_EQ(recorder.Texts().size(), 2);
    EXPECT_TRUE(recorder.Texts()[1].contains(QStringLiteral("《书2》的订单已被其他人处理")));
}

TEST_F(NetBill, ACancelledReleaseAndAMissingRightChangeNothing)
{
    AddOrder(1, 1, kBorrowOrderedOnline);
    CDlgNetBill page;
    Select(page, {0});
    // A cancelled dialog ends the release silently; both messages expected at the end come from
    // the two calls made without the right.
    page.SetDialogRunner([](CDlgForceReturn&) { return int(QDialog::Rejected); });
    page.ForceRelease();
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 0; }});
    // right 14 held, 15 not
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QStringLiteral("111111111111111"); }});
    // The runner still answers Rejected, so an unchanged loan would not prove that the right was
    // checked; the message does.
    page.ForceRelease();
    // The selected row is ordered, not announced, and would otherwise be skipped silently. The
    // message shows that the missing right is reported even when no row fits.
    page.Receive();
    EXPECT_EQ(Loan(1, "bkbor_uBkStau"), "2");
    EXPECT_EQ(recorder.Texts(), (QStringList{QStringLiteral("你没有权限进行此操作"), QStringLiteral("你没有权限进行此操作")}));
}

// Two desks hand out and release the same order at once: exactly one of them moves it, and loan
// and copy always end in the same state.
TEST_F(NetBill, TwoDesksRacingForOneOrderMoveItOnce)
{
    constexpr int kRounds = 40;
    // Each thread gets its own connection, as two separate desks would have.
    auto other = Connect();
    int bothWon = 0, noneWon = 0, split = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Both tables are emptied so that loan 1 and copy 1 can be inserted afresh in each round.
        Exec("DELETE FROM bkbrow");
        Exec("DELETE FROM libBook");
        AddOrder(1, 1, kBorrowOrderedOnline);
        BorrowList orders;
        ASSERT_EQ(CCirculationStore(*store).ListOnlineOrders(orders, kBranch), 0);
        ASSERT_EQ(orders.size(), 1u);
        // Both threads read this one record, which `orders` owns and keeps alive until after the
        // joins. Both therefore start from the same view of the order, with status 2.
        const BorrowRec* seen = orders[0].get();
        // A starting gate: each thread adds one and spins until the count is 2. Without it the
        // first could finish before the second had started, and the round would test no race.
        std::atomic<int> go{0};
        OnlineStepOutcome a, b;
        std::thread first([&] {
            ++go;
            while (go < 2) {}
            a = RunOnlineStep(*store, OnlineStep::HandOut, {seen});
        });
        std::thread second([&] {
            ++go;
            while (go < 2) {}
            b = RunOnlineStep(*other, OnlineStep::Release, {seen}, QStringLiteral("长时间未取书"));
        });
        first.join();
        second.join();
        // With one order each `done` holds at most one entry, so the sum is 1 when exactly one
        // desk won. The outcomes are read only after both joins, when no thread writes them any
        // more.
        const std::size_t wins = a.done.size() + b.done.size();
        bothWon += wins == 2;
        noneWon += wins == 0;
        const std::string loan = Loan(1, "bkbor_uBkStau"), copy = Copy(1, "lbk_uBkStatu");
        // A won hand-out leaves 3 in both tables and a won release leaves 0 in both; a loan at 3
        // with its copy at 0 would count as split.
        split += loan != copy;
    }
    RecordProperty("rounds", kRounds);
    EXPECT_EQ(bothWon, 0);
    EXPECT_EQ(noneWon, 0);
    EXPECT_EQ(split, 0);
}

} // namespace
