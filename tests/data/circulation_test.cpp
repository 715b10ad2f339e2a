// Loans, readings, online orders, sales and the borrowing statistics against the real server.
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/store/circulationstore.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using BorrowList = std::vector<std::unique_ptr<BorrowRec>>;

// Base for the tests of CCirculationStore. It empties the tables they use before each test, and
// offers helpers that insert rows by plain SQL and read them back by plain SQL, so that only the
// step being tested goes through the store class.
class CirculationStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base must be set up first, because the statements below already run on store.
        RemoteStoreTest::SetUp();
        // A run that was aborted skips TearDown and can leave a trigger behind, which would make
        // updates fail in tests that do not expect it.
        for (const char* sql : {"DROP TRIGGER IF EXISTS copy_refuses", "DROP TRIGGER IF EXISTS sale_refuses"})
            ASSERT_EQ(store->ExecuteUtf8(sql), 0) << store->GetLastErrorText().toStdString();
        for (const char* table : {"bkbrow", "bkSale", "libBook", "member", "memBkCards", "liushui", "users",
                                  "bkShelf", "press"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
    }

    void TearDown() override
    {
        // Runs after a failed test as well, so the refusing triggers do not outlive the test that
        // made them.
        Exec("DROP TRIGGER IF EXISTS copy_refuses");
        Exec("DROP TRIGGER IF EXISTS sale_refuses");
    }

    // Every later update of the table fails, as a lost lock or a full disk would make it.
    void BreakUpdatesOf(const std::string& table, const std::string& trigger)
    {
        // The signal aborts the statement before any row changes, while inserts and deletes on the
        // table still work, so rows can be added after the trigger exists. The trigger name has to
        // be one of the two that SetUp and TearDown drop, or it stays in the database.
        ASSERT_EQ(Exec("CREATE TRIGGER " + trigger + " BEFORE UPDATE ON " + table +
                       " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"),
                  0);
    }

    void AddCopy(int branch, int id, const std::string& barcode, int pubId, double price = 10, int status = 0)
    {
        // Title and ISBN are derived from pubId, so 40 gives 书40 and ISBN40, matching what AddLoan
        // writes for the same title. The barcode is pasted into the SQL text and must not contain
        // a quote.
        ASSERT_EQ(Exec("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_dPrice,"
                       " lbk_uBkStatu, bk_strName, bk_strISBN) VALUES (" +
                       std::to_string(id) + ", 1, " + std::to_string(branch) + ", '" + barcode + "', " +
                       std::to_string(pubId) + ", " + std::to_string(price) + ", " + std::to_string(status) +
                       ", '书" + std::to_string(pubId) + "', 'ISBN" + std::to_string(pubId) + "')"),
                  0);
    }

    void AddMember(int branch, int id)
    {
        // The reading counter is not given, so it takes the column default; the tests rely on it
        // starting at 0.
        ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (" +
                       std::to_string(id) + ", 1, " + std::to_string(branch) + ", '会员')"),
                  0);
    }

    // A loan row as the online client or an earlier desk left it.
    void AddLoan(int branch, int serial, int member, int copy, int pubId, int status, const std::string& date,
                 const std::string& remark = "")
    {
        // The member's branch is set to the loan's branch, and the texts follow from the ids:
        // member 7, copy 5 and title 40 give HY7, T5 and ISBN40. The due date and return date are
        // left out, so checks on a return date see NULL until the store writes one.
        ASSERT_EQ(Exec("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                       " bkbor_strMemCId, bkbor_strMemName, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa,"
                       " bkbor_strBkISBN, bkbor_strBkName, bkbor_uBkStau, bkbor_strBrowDate, bkbor_strRemark) VALUES (" +
                       std::to_string(serial) + ", 1, " + std::to_string(branch) + ", " + std::to_string(branch) +
                       ", " + std::to_string(member) + ", 'HY" + std::to_string(member) + "', '会员" +
                       std::to_string(member) + "', " + std::to_string(copy) + ", " + std::to_string(pubId) +
                       ", 'T" + std::to_string(copy) + "', 'ISBN" + std::to_string(pubId) + "', '书" +
                       std::to_string(pubId) + "', " + std::to_string(status) + ", '" + date + "', '" + remark + "')"),
                  0);
    }

    // Returns the requested columns joined by a bar. CONCAT_WS skips NULL values, so a NULL column
    // disappears together with its bar; wrap it in IFNULL where that matters. Ids repeat between
    // branches, so both parts of the key are needed.
    std::string Copy(int branch, int id, const std::string& columns)
    {
        return Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM libBook WHERE lbk_uLibId=" + std::to_string(branch) +
                      " AND lbk_uId=" + std::to_string(id));
    }

    // Works like Copy, but finds the row by the lending branch and the serial, which is unique
    // only within that branch in these tests.
    std::string Loan(int branch, int serial, const std::string& columns)
    {
        return Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM bkbrow WHERE bkbor_uLibId=" +
                      std::to_string(branch) + " AND bkbor_uLsh=" + std::to_string(serial));
    }

    // The branch is the member's own, which can differ from the one that lends the copy.
    std::string ReadCount(int branch, int member)
    {
        return Scalar("SELECT mem_uReadBkCount FROM member WHERE mem_uLibId=" + std::to_string(branch) +
                      " AND mem_uId=" + std::to_string(member));
    }

    // The loan the checkout builds for member 7 of branch 2 borrowing copy 5 of branch 1.
    static BorrowRec CartLoan(int days)
    {
        // The two branches differ on purpose: the loan row belongs to branch 1, where the copy
        // stands, while the reading counter belongs to the member in branch 2. The apostrophe in
        // the name checks that values are quoted on their way into SQL. The last argument, 3, ends
        // up as the lending operator.
        LibBookRec copy;
        copy.lbk_uId = 5;
        copy.lbk_uCompId = 1;
        copy.lbk_uLibId = 1;
        copy.lbk_uPubBkId = 40;
        copy.lbk_strTiaoma = "T5";
        copy.bk_strISBN = "ISBN40";
        copy.bk_strName = "红楼梦";
        MemberCardRec card;
        card.uLibId = 2;
        card.uMemId = 7;
        card.strMemName = "O'Neil 张";
        card.strMemCId = "HY00000007";
        card.uBorrowDays = days;
        return BorrowRec::FromCartLine(copy, card, card.uLibId, 3);
    }
};

TEST_F(CirculationStore, ALoanWritesTheRowTheMembersCounterAndTheCopy)
{
    // Both branches hold a copy with the same id and the same barcode, so an update that leaves
    // out the branch would show up in the second row.
    AddCopy(1, 5, "T5", 40);
    AddCopy(2, 5, "T5", 40); // the same barcode in another branch stays on its shelf
    AddMember(2, 7);
    BorrowRec loan = CartLoan(30);
    ASSERT_EQ(loan.bkbor_uBkStau, kBorrowLent);

    ASSERT_EQ(CCirculationStore(*store).BorrowBook(loan), 0) << store->GetLastErrorText().toStdString();
    // The store writes the new serial back into the record; the checks below and the later return
    // depend on it.
    ASSERT_GT(loan.bkbor_uLsh, 0);
    EXPECT_EQ(Loan(1, loan.bkbor_uLsh,
                   "bkbor_uCompId, bkbor_uMemLibId, bkbor_uMemId, bkbor_strMemName, bkbor_strMemCId, bkbor_uBkId,"
                   " lbk_uPubBkId, bkbor_strBkISBN, bkbor_strBkTiaoMa, bkbor_strBkName, bkbor_uBrowOper, bkbor_uBkStau,"
                   " bkbor_uRenewTime"),
              "1|2|7|O'Neil 张|HY00000007|5|40|ISBN40|T5|红楼梦|3|3|0");
    // The due date is the server's today plus the day count.
    EXPECT_EQ(Loan(1, loan.bkbor_uLsh, "bkbor_strYHuanDate"),
              Scalar("SELECT DATE_FORMAT(DATE_ADD(CURDATE(), INTERVAL 30 DAY), '%Y-%m-%d')"));
    EXPECT_EQ(Loan(1, loan.bkbor_uLsh, "DATE(bkbor_strBrowDate) = CURDATE()"), "1");
    // Counted on the member's row in branch 2, although the loan itself is stored under branch 1.
    EXPECT_EQ(ReadCount(2, 7), "1");
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu, lbk_uBrowTimes, lbk_strEditDate IS NOT NULL"), "3|1|1");
    EXPECT_EQ(Copy(2, 5, "lbk_uBkStatu, lbk_uBrowTimes"), "0|0");

    // The copy is out: lending it again is refused and writes nothing.
    BorrowRec twice = CartLoan(7);
    // A refusal returns 1 with an error text, and neither the counter nor the loan table may show
    // a trace of the attempt.
    EXPECT_EQ(CCirculationStore(*store).BorrowBook(twice), 1);
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "图书状态错误");
    EXPECT_EQ(ReadCount(2, 7), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow"), "1");

    // Back on the shelf, the next loan gets another serial from the server.
    ASSERT_EQ(CCirculationStore(*store).ReturnBook(loan), 0) << store->GetLastErrorText().toStdString();
    BorrowRec again = CartLoan(7);
    ASSERT_EQ(CCirculationStore(*store).BorrowBook(again), 0);
    EXPECT_NE(again.bkbor_uLsh, loan.bkbor_uLsh);
    // The counter adds up loans made and does not go down when a book comes back, so it is now 2.
    EXPECT_EQ(ReadCount(2, 7), "2");
    EXPECT_EQ(Copy(1, 5, "lbk_uBrowTimes"), "2");
}

// The update must pick the copy by its id. Going by barcode would mark copy 6 as lent although
// nobody took it.
TEST_F(CirculationStore, ABarcodeSharedByTwoCopiesLendsOnlyTheLoansCopy)
{
    AddCopy(1, 5, "T5", 40);
    AddCopy(1, 6, "T5", 41); // typed twice at the branch
    AddMember(2, 7);
    BorrowRec loan = CartLoan(30);
    ASSERT_EQ(CCirculationStore(*store).BorrowBook(loan), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu, lbk_uBrowTimes"), "3|1");
    EXPECT_EQ(Copy(1, 6, "lbk_uBkStatu, lbk_uBrowTimes"), "0|0");
}

TEST_F(CirculationStore, AFailingCopyUpdateLeavesLoanCounterAndCopyAsTheyWere)
{
    AddCopy(1, 5, "T5", 40);
    AddMember(2, 7);
    // Only the copy update is refused. Writes to the loan and member tables still succeed, so the
    // checks below prove that such writes are undone and not merely that they failed.
    BreakUpdatesOf("libBook", "copy_refuses");
    // The store method has to work in both settings: on its own it must leave no transaction open,
    // and inside a caller's transaction the caller does the rollback.
    for (bool callerTransaction : {false, true}) {
        SCOPED_TRACE(callerTransaction ? "in the checkout's transaction" : "on its own");
        if (callerTransaction) {
            ASSERT_EQ(store->Begin(), 0);
        }
        BorrowRec loan = CartLoan(30);
        EXPECT_NE(CCirculationStore(*store).BorrowBook(loan), 0);
        // The reason must still be readable after the failed call, as the desk has nothing else to
        // show.
        EXPECT_FALSE(store->GetLastErrorText().isEmpty());
        if (callerTransaction)
            store->Rollback();
        EXPECT_FALSE(store->InTransaction());
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow"), "0");
        EXPECT_EQ(ReadCount(2, 7), "0");
        EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu, lbk_uBrowTimes"), "0|0");
    }
}

// The same serial exists in two branches, so a renewal that forgot the branch would move the due
// date of both loans.
TEST_F(CirculationStore, RenewalsCountFromTheOldDueDateInTheirOwnBranchOnly)
{
    BorrowRec r;
    r.bkbor_uLsh = 9;
    r.bkbor_uLibId = 1;
    r.bkbor_uMemId = 7;
    r.bkbor_uBkStau = kBorrowLent;
    r.bkbor_strBrowDate = "2024-02-01 10:00:00";
    r.bkbor_strYHuanDate = "2024-03-10"; // long overdue
    ASSERT_EQ(CCirculationStore(*store).ReplaceBorrowRow(r), 0) << store->GetLastErrorText().toStdString();
    BorrowRec other = r;
    other.bkbor_uLibId = 2;
    ASSERT_EQ(CCirculationStore(*store).ReplaceBorrowRow(other), 0);
    // An empty return date is stored as NULL, while the given borrowing time is kept and not
    // replaced by the current time.
    EXPECT_EQ(Loan(1, 9, "IFNULL(bkbor_strRetDate, 'none'), bkbor_strBrowDate"), "none|2024-02-01 10:00:00");

    // 2024-03-10 plus 30 days is 2024-04-09: 21 days to the end of March and 9 more. Counting from
    // today would give a different date, since the loan is long overdue.
    r.uBorrowDays = 30;
    r.bkbor_strRenewOper = "王'五";
    ASSERT_EQ(CCirculationStore(*store).RenewBorrow(r), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Loan(1, 9, "bkbor_strYHuanDate, bkbor_uRenewTime, bkbor_strRenewOper, bkbor_uBkStau"),
              "2024-04-09|1|王'五|3");
    // The base date is taken from the record and not from the row, so the test carries the new due
    // date over by hand before it renews again. The renewal count, in contrast, goes up in the row
    // itself.
    r.bkbor_strYHuanDate = "2024-04-09";
    ASSERT_EQ(CCirculationStore(*store).RenewBorrow(r), 0);
    EXPECT_EQ(Loan(1, 9, "bkbor_strYHuanDate, bkbor_uRenewTime"), "2024-05-09|2");
    EXPECT_EQ(Loan(2, 9, "bkbor_strYHuanDate, bkbor_uRenewTime"), "2024-03-10|0");

    // Without a due date the renewal counts from today.
    r.bkbor_strYHuanDate.clear();
    r.uBorrowDays = 14;
    ASSERT_EQ(CCirculationStore(*store).RenewBorrow(r), 0);
    EXPECT_EQ(Loan(1, 9, "bkbor_strYHuanDate"), Scalar("SELECT DATE_ADD(CURDATE(), INTERVAL 14 DAY)"));
}

TEST_F(CirculationStore, AReturnPutsTheCopyBackAndClosesItsLoan)
{
    AddCopy(1, 5, "T5", 40, 10, 3);
    AddLoan(1, 4, 7, 5, 40, kBorrowLent, "2024-05-01 09:00:00");
    // Serial, branch, copy and operator are all that is filled in; the return needs nothing else
    // from the record.
    BorrowRec loan;
    loan.bkbor_uLsh = 4;
    loan.bkbor_uLibId = 1;
    loan.bkbor_uBkId = 5;
    loan.bkbor_uRetunOper = 6;
    ASSERT_EQ(CCirculationStore(*store).ReturnBook(loan), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), "0");
    // Closing the loan sets status 0, the operator who took the book back and a return time of the
    // server's current day.
    EXPECT_EQ(Loan(1, 4, "bkbor_uBkStau, bkbor_uRetunOper, DATE(bkbor_strRetDate) = CURDATE()"), "0|6|1");
}

// Walks through the copy statuses. Status 0 can be lent to anyone, and status 1 only to the member
// named in lbk_uLockMemId. The lent case names member 7 as holder too, which shows that the
// holder's id does not help once the status is 3.
TEST_F(CirculationStore, ACopyIsLentOnlyFromTheShelfOrTheMembersOwnHold)
{
    AddMember(2, 7);
    struct Case {
        const char* what;
        int status, holder;
        bool lent;
    };
    const Case cases[] = {
        {"on the shelf", 0, 0, true},       {"held by the member", 1, 7, true},
        {"held by another member", 1, 8, false}, {"lent", 3, 7, false},
        {"sold", 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copy and loan are made anew for every case, since a successful loan changes both.
        Exec("DELETE FROM libBook");
        Exec("DELETE FROM bkbrow");
        AddCopy(1, 5, "T5", 40, 10, c.status);
        // Needs no WHERE clause, because the table holds just the one copy.
        Exec("UPDATE libBook SET lbk_uLockMemId=" + std::to_string(c.holder));
        BorrowRec loan = CartLoan(30);
        EXPECT_EQ(CCirculationStore(*store).BorrowBook(loan), c.lent ? 0 : 1);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkbrow"), c.lent ? "1" : "0");
        // A refused copy must keep the status it had, for example 5 for a sold one.
        EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), std::to_string(c.lent ? 3 : c.status));
    }
}

// Freeing the copy on the strength of the old loan would put it on the shelf in the books while
// loan 5 is still open. The return therefore has to check that its own loan is still out, not just
// that the copy is lent.
TEST_F(CirculationStore, AStaleReturnLeavesACopyLentAgainAlone)
{
    AddCopy(1, 5, "T5", 40, 10, 3);
    AddLoan(1, 4, 7, 5, 40, kBorrowReturned, "2024-05-01 09:00:00"); // returned at another desk
    AddLoan(1, 5, 8, 5, 40, kBorrowLent, "2024-05-02 09:00:00");     // and lent to the next member
    BorrowRec stale;
    stale.bkbor_uLsh = 4;
    stale.bkbor_uLibId = 1;
    stale.bkbor_uBkId = 5;
    stale.bkbor_uRetunOper = 6;
    EXPECT_EQ(CCirculationStore(*store).ReturnBook(stale), 1);
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "图书状态错误");
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), "3");
    // The operator stays 0, so the refused return did not touch the closed loan either.
    EXPECT_EQ(Loan(1, 4, "bkbor_uRetunOper"), "0");
    EXPECT_EQ(Loan(1, 5, "bkbor_uBkStau"), "3");
}

TEST_F(CirculationStore, AnOnlineOrderMovedOnByAnotherDeskIsNotMovedAgain)
{
    AddCopy(1, 5, "T5", 40, 10, 1);
    AddLoan(1, 1, 7, 5, 40, kBorrowOrderedOnline, "2024-05-01 09:00:00");
    BorrowList orders;
    ASSERT_EQ(CCirculationStore(*store).ListOnlineOrders(orders, 1), 0);
    ASSERT_EQ(orders.size(), 1u);
    // A copy of the listed order, so both desks act on the same earlier view. Its status still
    // matches what a cancellation asks for, and the refusal can only come from the row in the
    // database.
    const BorrowRec seen = *orders[0];
    ASSERT_EQ(CCirculationStore(*store).DeliverOnlineOrder(seen), 0); // one desk hands it over
    EXPECT_EQ(CCirculationStore(*store).CancelOnlineOrder(seen), 1);  // the other still saw it waiting
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "图书状态错误");
    EXPECT_EQ(Loan(1, 1, "bkbor_uBkStau"), "3");
    // A cancellation that went through would set the copy to 0 while the member already has it.
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), "3");
}

// A reading inside the library is opened and closed in one step, so it adds to the member's
// counter but leaves the copy's status and loan count alone.
TEST_F(CirculationStore, InLibraryReadingsTakeTheNextSerialOfTheirBranch)
{
    AddCopy(1, 5, "T5", 40);
    AddMember(1, 7);
    // If serials were counted over all branches, the first reading of branch 1 would get 8 and not
    // 1.
    AddLoan(2, 7, 8, 1, 41, kBorrowLent, "2024-05-01 09:00:00"); // serials of another branch do not count
    BorrowRec reading = CartLoan(30);
    // CartLoan names branch 2, but this test's member 7 is in branch 1, and the counter is looked
    // up by the branch in the record.
    reading.bkbor_uMemLibId = 1;
    for (int expected : {1, 2}) {
        BorrowRec r = reading;
        ASSERT_EQ(CCirculationStore(*store).AddInLibraryReading(r), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(r.bkbor_uLsh, expected);
    }
    // Status 0 and three dates of today: borrowed, due and returned. The 30 days in the record
    // have no effect on a reading.
    EXPECT_EQ(Loan(1, 1, "bkbor_uBkStau, bkbor_uMemId, bkbor_strMemName, bkbor_strBkTiaoMa, lbk_uPubBkId,"
                         " bkbor_strBkISBN, bkbor_strYHuanDate = CURDATE(), DATE(bkbor_strBrowDate) = CURDATE(),"
                         " bkbor_strRetDate IS NOT NULL"),
              "0|7|O'Neil 张|T5|40|ISBN40|1|1|1");
    EXPECT_EQ(ReadCount(1, 7), "2");
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu, lbk_uBrowTimes"), "0|0");
}

// One row describes one step of an online order, so that a single test can run the three steps
// through the same checks.
struct OnlineStep {
    const char* name;
    // The three steps share this signature, which is what allows the test to pick the method from
    // the table.
    int (CCirculationStore::*method)(const BorrowRec&);
    int required;   // the loan status the step starts from
    int loanAfter;  // the loan's status after it
    int copyAfter;  // the copy's status after it
};

// The copy ends up as lent, 3, only after a delivery. Cancelling and checking in both put it back
// on the shelf with 0.
const OnlineStep kOnlineSteps[] = {
    {"deliver", &CCirculationStore::DeliverOnlineOrder, kBorrowOrderedOnline, kBorrowLent, 3},
    {"cancel", &CCirculationStore::CancelOnlineOrder, kBorrowOrderedOnline, kBorrowReturned, 0},
    {"check in", &CCirculationStore::CheckInOnlineReturn, kBorrowReturnAnnounced, kBorrowReturned, 0},
};

TEST_F(CirculationStore, OnlineOrdersMoveLoanAndCopyTogetherAndRefuseTheWrongStatus)
{
    for (const OnlineStep& step : kOnlineSteps) {
        SCOPED_TRACE(step.name);
        Exec("DELETE FROM bkbrow");
        Exec("DELETE FROM libBook");
        // The copy starts in the state that fits the loan: 2 while it is ordered online, 4 while
        // its return is announced.
        AddCopy(1, 5, "T5", 40, 10, step.required == kBorrowOrderedOnline ? 2 : 4);
        AddLoan(1, 4, 7, 5, 40, step.required, "2024-05-01 09:00:00");
        BorrowList orders;
        ASSERT_EQ(CCirculationStore(*store).ListOnlineOrders(orders, 1), 0);
        ASSERT_EQ(orders.size(), 1u);
        BorrowRec rec = *orders[0];
        rec.bkbor_strRemark = "会员'取消";

        // Tries three statuses that are wrong for the step; for a step that needs 2 these are 0, 3
        // and 4. Here the record is out of date while the row is right, the reverse of the test
        // with two desks, and this must be refused as well.
        for (int wrong : {0, 3, step.required == 2 ? 4 : 2}) {
            BorrowRec stale = rec;
            stale.bkbor_uBkStau = wrong;
            EXPECT_EQ((CCirculationStore(*store).*step.method)(stale), 1) << wrong;
            EXPECT_EQ(store->GetLastErrorText().toStdString(), "图书状态错误");
        }
        // The refused attempts must leave the loan where it was, or the proper call below would
        // start from the wrong status.
        EXPECT_EQ(Loan(1, 4, "bkbor_uBkStau"), std::to_string(step.required));

        ASSERT_EQ((CCirculationStore(*store).*step.method)(rec), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(Loan(1, 4, "bkbor_uBkStau, bkbor_strEditDate IS NOT NULL"), std::to_string(step.loanAfter) + "|1");
        EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), std::to_string(step.copyAfter));
        // Only the cancellation keeps a reason; the check-in writes no return data.
        EXPECT_EQ(Loan(1, 4, "bkbor_strRemark, IFNULL(bkbor_strRetDate, 'none'), bkbor_uRetunOper"),
                  std::string(step.method == &CCirculationStore::CancelOnlineOrder ? "会员'取消" : "") + "|none|0");
        // Each step closes the transaction it works in, on success too.
        EXPECT_FALSE(store->InTransaction());
    }
}

// The loan and the copy have to change together. If the loan alone became returned, the copy would
// stay reserved with no order to release it.
TEST_F(CirculationStore, AFailingCopyUpdateKeepsTheOnlineOrderWaiting)
{
    AddCopy(1, 5, "T5", 40, 10, 2);
    AddLoan(1, 4, 7, 5, 40, kBorrowOrderedOnline, "2024-05-01 09:00:00");
    BreakUpdatesOf("libBook", "copy_refuses");
    BorrowList orders;
    ASSERT_EQ(CCirculationStore(*store).ListOnlineOrders(orders, 1), 0);
    ASSERT_EQ(orders.size(), 1u);
    orders[0]->bkbor_strRemark = "缺货";
    EXPECT_EQ(CCirculationStore(*store).CancelOnlineOrder(*orders[0]), 1);
    EXPECT_FALSE(store->InTransaction());
    // The part after the bar is empty: the reason is rolled back together with the status.
    EXPECT_EQ(Loan(1, 4, "bkbor_uBkStau, bkbor_strRemark"), "2|");
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), "2");
}

TEST_F(CirculationStore, TheDesksQuestionsCountOnlyWhatIsStillOut)
{
    // One loan for each status, plus one of a member with the same id in another branch. Ids alone
    // do not identify a member.
    AddLoan(1, 1, 7, 5, 40, kBorrowReturned, "2024-01-01 09:00:00");
    AddLoan(1, 2, 7, 6, 40, kBorrowLent, "2024-02-01 09:00:00");
    AddLoan(1, 3, 7, 8, 41, kBorrowReturnAnnounced, "2024-02-01 09:00:00");
    AddLoan(1, 4, 7, 9, 42, kBorrowOrderedOnline, "2024-02-01 09:00:00");
    AddLoan(2, 5, 7, 5, 40, kBorrowLent, "2024-02-01 09:00:00"); // another member branch

    // Starts at -1 so that a call which returns 0 without setting the result is noticed.
    int out = -1;
    ASSERT_EQ(CCirculationStore(*store).CountMemberBooksOut(1, 7, out), 0);
    // Lent and return-announced books are still with the member and count. An order not yet
    // delivered and a returned book do not.
    EXPECT_EQ(out, 2);
    int all = -1;
    ASSERT_EQ(CCirculationStore(*store).CountMemberBorrows(1, 7, all), 0);
    EXPECT_EQ(all, 4);
    // An unknown member is no error: the call succeeds and the count is 0.
    ASSERT_EQ(CCirculationStore(*store).CountMemberBorrows(1, 99, all), 0);
    EXPECT_EQ(all, 0);

    // Of a returned and an open loan of one title, the open one is reported.
    BorrowRec ask;
    ask.bkbor_uMemLibId = 1;
    ask.bkbor_uMemId = 7;
    ask.bkbor_uLibId = 1;
    ask.lbk_uPubBkId = 40;
    ASSERT_EQ(CCirculationStore(*store).GetMemberBorrowOfTitle(ask), 0);
    EXPECT_EQ(ask.bkbor_uLsh, 2);
    EXPECT_EQ(ask.bkbor_uBkStau, kBorrowLent);
    EXPECT_EQ(ask.bkbor_strBrowDate.toStdString(), "2024-02-01 09:00:00");
    BorrowRec never = ask;
    // The serial is reset because it is the only sign of a hit. The call returns 0 when nothing is
    // found, and a serial left over from an earlier answer would look like a loan.
    never.bkbor_uLsh = 0;
    never.lbk_uPubBkId = 77;
    ASSERT_EQ(CCirculationStore(*store).GetMemberBorrowOfTitle(never), 0);
    EXPECT_EQ(never.bkbor_uLsh, 0);

    // An announced return still counts as open, since the book has not arrived. When there is no
    // open loan the result is an empty pointer, which a caller has to test before using it.
    auto open = CCirculationStore(*store).GetOpenBorrowOfBook(1, 8);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->bkbor_uLsh, 3);
    EXPECT_FALSE(CCirculationStore(*store).GetOpenBorrowOfBook(1, 5)); // only returned there
}

TEST_F(CirculationStore, AForcedReturnClosesOnlyTheOpenLoanOfTheCopy)
{
    // Earlier loans of the same copy, already closed, with a remark of their own and no return
    // date. An update that looked at the copy alone would overwrite both on all three rows.
    for (int serial : {1, 2, 3})
        AddLoan(1, serial, 7, 5, 40, kBorrowReturned, "2024-01-0" + std::to_string(serial) + " 09:00:00", "old");
    AddLoan(1, 4, 7, 5, 40, kBorrowLent, "2024-02-01 09:00:00");
    AddLoan(2, 5, 7, 5, 40, kBorrowLent, "2024-02-01 09:00:00"); // copy 5 of another branch
    // Only the copy's id and branch are filled in; the open loan is found from these two.
    LibBookRec copy;
    copy.lbk_uId = 5;
    copy.lbk_uLibId = 1;
    ASSERT_EQ(CCirculationStore(*store).ForceReturn(copy), 0);
    EXPECT_EQ(Loan(1, 4, "bkbor_uBkStau, bkbor_strRemark, bkbor_strRetDate IS NOT NULL"), "0|强制归还入库|1");
    for (int serial : {1, 2, 3})
        EXPECT_EQ(Loan(1, serial, "bkbor_strRemark, IFNULL(bkbor_strRetDate, 'none')"), "old|none");
    EXPECT_EQ(Loan(2, 5, "bkbor_uBkStau"), "3");
    // Unlike ReturnBook, which answers 1 when the loan is already closed, a forced return with
    // nothing to close succeeds.
    ASSERT_EQ(CCirculationStore(*store).ForceReturn(copy), 0); // nothing open any more: nothing changes
}

TEST_F(CirculationStore, TheBorrowingQueryFiltersAndNamesTheCopy)
{
    // Shelf 3 exists in both branches under different names, so a lookup without the branch could
    // return B架 or list a loan twice.
    ASSERT_EQ(Exec("INSERT INTO bkShelf (uId, uLibId, uCompId, strName) VALUES (3, 1, 1, 'A架'), (3, 2, 1, 'B架')"), 0);
    ASSERT_EQ(Exec("INSERT INTO press (ps_uId, ps_strName) VALUES (11, '人民文学')"), 0);
    AddCopy(1, 5, "T5", 40);
    // Only the copy of loan 1 has a row in libBook. The copies of loans 2 and 3 are absent, and
    // both loans must still be listed.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uShuJiaId=3, bk_uPressId=11, bk_strAuthor='曹雪芹' WHERE lbk_uId=5"), 0);
    AddLoan(1, 1, 7, 5, 40, kBorrowReturned, "2024-01-10 09:00:00");
    AddLoan(1, 2, 7, 6, 41, kBorrowLent, "2024-02-10 09:00:00");
    AddLoan(1, 3, 8, 8, 42, kBorrowReturnAnnounced, "2024-03-10 09:00:00");
    AddLoan(2, 4, 7, 5, 40, kBorrowLent, "2024-02-10 09:00:00");
    // Renamed so that loan 2 no longer fits the search for 书4_ below, which leaves loans 1 and 3
    // as its matches.
    ASSERT_EQ(Exec("UPDATE bkbrow SET bkbor_strBkName='100%纯' WHERE bkbor_uLsh=2"), 0);

    struct Case {
        const char* name;
        // Changes a fresh filter, so a case states only what it restricts and leaves the rest at
        // the defaults, which match everything.
        std::function<void(BorrowQueryFilterRec&)> set;
        std::vector<int> serials;
    };
    // Status 4 stands for all books still out and so finds loan 2, which is lent, as well as loan
    // 3. The from bound is inclusive: a loan at exactly 2024-02-10 09:00:00 is found. The
    // underscore acts as the SQL wildcard for one character, and a lone quote must find nothing
    // and cause no error.
    const Case cases[] = {
        {"everything", [](BorrowQueryFilterRec&) {}, {1, 2, 3}},
        {"still out", [](BorrowQueryFilterRec& f) { f.nStatus = 4; }, {2, 3}},
        {"returned", [](BorrowQueryFilterRec& f) { f.nStatus = 0; }, {1}},
        {"member", [](BorrowQueryFilterRec& f) { f.uMemId = 7; }, {1, 2}},
        {"copy and barcode", [](BorrowQueryFilterRec& f) { f.uBkId = 6; f.strTiaoma = "T6"; }, {2}},
        {"period", [](BorrowQueryFilterRec& f) { f.strFrom = "2024-02-01"; f.strTo = "2024-03-01"; }, {2}},
        {"from alone", [](BorrowQueryFilterRec& f) { f.strFrom = "2024-02-10 09:00:00"; }, {2, 3}},
        {"to alone is ignored", [](BorrowQueryFilterRec& f) { f.strTo = "2024-01-01"; }, {1, 2, 3}},
        {"search", [](BorrowQueryFilterRec& f) { f.strSearch = "ISBN42"; }, {3}},
        {"underscore keeps its meaning", [](BorrowQueryFilterRec& f) { f.strSearch = "书4_"; }, {1, 3}},
        {"quote", [](BorrowQueryFilterRec& f) { f.strSearch = "'"; }, {}},
    };
    for (const Case& c : cases) {
        BorrowQueryFilterRec f;
        c.set(f);
        BorrowList list;
        ASSERT_EQ(CCirculationStore(*store).QueryBorrows(list, 1, f), 0) << c.name << store->GetLastErrorText().toStdString();
        std::vector<int> serials;
        for (const auto& b : list)
            serials.push_back(b->bkbor_uLsh);
        // Sorted because the test does not fix the order of the result.
        std::sort(serials.begin(), serials.end());
        EXPECT_EQ(serials, c.serials) << c.name;
    }

    BorrowQueryFilterRec f;
    f.uBkId = 5;
    BorrowList list;
    ASSERT_EQ(CCirculationStore(*store).QueryBorrows(list, 1, f), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->bk_strAuthor.toStdString(), "曹雪芹");
    // The name comes from shelf 3 of branch 1, not from the shelf with the same id in branch 2.
    EXPECT_EQ(list[0]->strShelfName.toStdString(), "A架");
    EXPECT_EQ(list[0]->ps_strName.toStdString(), "人民文学");
}

// Closed loans stay out of these lists, and an open loan stays in even when its copy has been
// removed, because the book can still be brought back.
TEST_F(CirculationStore, TheReturnDeskFindsOpenLoansAndKeepsTheirOwnTitleId)
{
    AddCopy(1, 5, "T5", 40);
    AddLoan(1, 1, 7, 5, 40, kBorrowLent, "2024-02-10 09:00:00");
    AddLoan(1, 2, 7, 6, 41, kBorrowLent, "2024-02-10 09:00:00"); // its copy row is gone
    AddLoan(1, 3, 7, 5, 40, kBorrowReturned, "2024-01-10 09:00:00");

    BorrowList byBarcode;
    ASSERT_EQ(CCirculationStore(*store).ListOpenBorrowsOfBookInCompany(byBarcode, 1, "T5"), 0)
        << store->GetLastErrorText().toStdString();
    ASSERT_EQ(byBarcode.size(), 1u);
    EXPECT_EQ(byBarcode[0]->bkbor_uLsh, 1);
    BorrowList byIsbn;
    // The same argument accepts a barcode or an ISBN, so the desk can scan either.
    ASSERT_EQ(CCirculationStore(*store).ListOpenBorrowsOfBookInCompany(byIsbn, 1, "ISBN41"), 0);
    ASSERT_EQ(byIsbn.size(), 1u);
    // Both the loan table and the copy table have a column of this name. The loan's own value must
    // win, since the copy's is missing when its row is gone.
    EXPECT_EQ(byIsbn[0]->lbk_uPubBkId, 41);

    BorrowList inBranch;
    ASSERT_EQ(CCirculationStore(*store).ListOpenBorrowsOfBookInBranch(inBranch, 1, "ISBN40"), 0);
    EXPECT_EQ(inBranch.size(), 1u);
    BorrowList ofMember;
    ASSERT_EQ(CCirculationStore(*store).ListOpenBorrowsOfMember(ofMember, 1, 7), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(ofMember.size(), 2u);
    // Loan 1 still has its copy row and loan 2 does not, so this covers the title id with and
    // without a match.
    for (const auto& b : ofMember)
        EXPECT_EQ(b->lbk_uPubBkId, b->bkbor_uLsh == 1 ? 40 : 41);
}

// ---- sales ----

class SalesStore : public CirculationStore {
protected:
    SaleRec Sale(int branch, int copy, const QString& title, float price)
    {
        // The barcode follows from the copy id, so copy 5 gives T5 as the AddCopy calls use it.
        // The title id is fixed at 40, which is why the tests add copies of that title.
        SaleRec s;
        s.bs_uCompId = 1;
        s.bs_uLibId = branch;
        s.bs_uBkId = copy;
        s.bs_uPubId = 40;
        s.bs_strTiaoMa = "T" + QString::number(copy);
        s.bs_strIsbn = "ISBN40";
        s.bs_strBkName = title;
        s.bs_strBkJianPin = "HLM";
        s.bs_uMemId = 7;
        s.bs_strMemName = "张三";
        s.bs_strMemCId = "HY00000007";
        s.bs_dSPrice = price;
        s.bs_uSaleOper = 3;
        s.bs_uStatu = 1; // the sale sets its own status
        return s;
    }

    std::string SaleRow(int branch, int id, const std::string& columns)
    {
        // Sales are numbered per branch, so the id alone would not single out a row.
        return Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM bkSale WHERE bs_uLibId=" + std::to_string(branch) +
                      " AND bs_uId=" + std::to_string(id));
    }

    // The sales query's record of the one sale of branch 1.
    SaleRec Listed()
    {
        // Goes through ListSales with every filter empty, so the record is the one the sales page
        // would pass on to a refund. With an empty list it returns a blank record, and the test
        // fails on the size check without reading past the end.
        std::vector<std::unique_ptr<SaleRec>> list;
        EXPECT_EQ(CCirculationStore(*store).ListSales(list, 1, 1, 0, "", "", "", ""), 0);
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? SaleRec() : *list[0];
    }
};

TEST_F(SalesStore, SalesTakeTheirBranchsSerialAndMarkTheCopySold)
{
    AddCopy(1, 5, "T5", 40);
    AddCopy(1, 6, "T6", 40);
    AddCopy(2, 5, "T5", 40);
    // The expected serials are 1, 1 and 2: the sale in branch 2 starts its own count and does not
    // push branch 1 forward.
    const std::pair<int, int> sales[] = {{1, 5}, {2, 5}, {1, 6}};
    const int expected[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SaleRec s = Sale(sales[i].first, sales[i].second, "红楼'梦", 25.5f);
        ASSERT_EQ(CCirculationStore(*store).SellBook(s), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(s.bs_uId, expected[i]);
        // The record came in with status 1, so this shows that the store sets the status itself.
        EXPECT_EQ(s.bs_uStatu, kSaleSold);
        EXPECT_EQ(Copy(sales[i].first, sales[i].second, "lbk_uBkStatu"), "5");
    }
    // Reads back the second sale of branch 1, with the quote in the title intact and the price
    // kept to two decimals.
    EXPECT_EQ(SaleRow(1, 2, "bs_uCompId, bs_uBkId, bs_uPubId, bs_strTiaoMa, bs_strIsbn, bs_strBkName, bs_strBkJianPin,"
                            " bs_uMemId, bs_strMemName, bs_strMemCId, bs_dSPrice, bs_uStatu, bs_uSaleOper,"
                            " DATE(bs_strSaleDate) = CURDATE(), bs_tmLstEdit IS NOT NULL"),
              "1|6|40|T6|ISBN40|红楼'梦|HLM|7|张三|HY00000007|25.50|0|3|1|1");
}

TEST_F(SalesStore, ARefundPutsTheCopyBackAndBooksTheMoneyOut)
{
    // Staff are t_teacher rows; the old users table of the same ids names nobody here.
    Exec("DELETE FROM t_teacher");
    // Operator 3 sells and operator 6 refunds. The users rows added below carry another name for
    // the same ids, so a lookup in that table would be seen at once.
    ASSERT_EQ(Exec("INSERT INTO t_teacher (uTeacherId, uCompId, strName) VALUES (3, 1, '收银员'), (6, 1, '店长'),"
                   " (8, 2, '别家')"),
              0);
    ASSERT_EQ(Exec("INSERT INTO users (uId, uCompId, strName) VALUES (3, 1, '旧账号'), (6, 1, '旧账号')"), 0);
    // Runs once with money paid back and once without. Both must return the copy, but only the
    // first may leave a cash entry.
    for (float refund : {12.5f, 0.0f}) {
        SCOPED_TRACE(refund);
        Exec("DELETE FROM bkSale");
        Exec("DELETE FROM libBook");
        Exec("DELETE FROM liushui");
        AddCopy(1, 5, "T5", 40);
        SaleRec sold = Sale(1, 5, "红楼梦", 25.5f);
        ASSERT_EQ(CCirculationStore(*store).SellBook(sold), 0);

        // The refund is built on the listed record and not on the one used for selling, since that
        // is where a column missing from the query would be lost on rewriting.
        SaleRec s = Listed();
        EXPECT_EQ(s.strSaleOperName.toStdString(), "收银员");
        s.bs_uStatu = kSaleReturned;
        s.bs_dTuiPrice = refund;
        s.bs_strTuiDate = "2024-06-01";
        s.bs_uTuiOper = 6;
        s.strTuiOperName = "店长";
        s.bs_strMemo = "破损";
        ASSERT_EQ(CCirculationStore(*store).RefundBookSale(s), 0) << store->GetLastErrorText().toStdString();
        EXPECT_FALSE(store->InTransaction());
        EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), "0");
        // The listed record carries what the sale wrote, so the rewrite keeps it.
        EXPECT_EQ(SaleRow(1, 1, "bs_uStatu, bs_dTuiPrice, bs_strTuiDate, bs_uTuiOper, bs_strMemo, bs_strIsbn,"
                                " bs_strBkJianPin, bs_uPubId, bs_uSaleOper"),
                  (refund > 0 ? "1|12.50" : "1|0.00") + std::string("|2024-06-01|6|破损|ISBN40|HLM|40|3"));
        EXPECT_EQ(Listed().strTuiOperName.toStdString(), "店长");
        if (refund > 0) {
            // Money going out is booked as a negative amount, here -12.50. The member's initials
            // ZS and the memo with the title are made by the store; the sale record holds neither
            // in this form.
            EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_uLibId, ls_uMemId, ls_strMemCId, ls_strMemName, ls_strMemJianPin,"
                             " ls_fXianJin, ls_uOperId, ls_strOperName, ls_strMemo) FROM liushui"),
                      "1|7|HY00000007|张三|ZS|-12.50|6|店长|退书-《红楼梦》");
        } else {
            // A refund of 0 writes no cash row at all, not a row with a zero amount.
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui"), "0");
        }
        // A second refund of the same sale (another desk, a double click) pays nothing out.
        EXPECT_EQ(CCirculationStore(*store).RefundBookSale(s), 1);
        // The second call finds the sale already returned in the database and refuses, which keeps
        // the cash table at one entry for one refund.
        EXPECT_EQ(store->GetLastErrorText().toStdString(), "销售记录已被其他操作修改，请刷新后重试");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui"), refund > 0 ? "1" : "0");
    }
}

// Copy 5 is lent and copy 6 is sold by the first call. Neither may be sold, so the table ends with
// the single sale that succeeded.
TEST_F(SalesStore, ACopyLentOrSoldCannotBeSold)
{
    AddCopy(1, 5, "T5", 40, 10, 3);
    AddCopy(1, 6, "T6", 40);
    SaleRec lent = Sale(1, 5, "红楼梦", 25.5f);
    EXPECT_EQ(CCirculationStore(*store).SellBook(lent), 1);
    SaleRec first = Sale(1, 6, "红楼梦", 25.5f);
    ASSERT_EQ(CCirculationStore(*store).SellBook(first), 0);
    SaleRec again = Sale(1, 6, "红楼梦", 25.5f);
    EXPECT_EQ(CCirculationStore(*store).SellBook(again), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bkSale"), "1");
}

TEST_F(SalesStore, AFailedSaleUpdateLeavesTheCopySoldAndNoMoneyBooked)
{
    AddCopy(1, 5, "T5", 40);
    SaleRec s = Sale(1, 5, "红楼梦", 25.5f);
    ASSERT_EQ(CCirculationStore(*store).SellBook(s), 0);
    // Added after the sale, so only the refund runs into it.
    BreakUpdatesOf("bkSale", "sale_refuses");
    s.bs_uStatu = kSaleReturned;
    s.bs_dTuiPrice = 12.5f;
    EXPECT_NE(CCirculationStore(*store).RefundBookSale(s), 0);
    EXPECT_FALSE(store->InTransaction());
    // The copy would be back on the shelf if its update were kept without the sale's. Sale, copy
    // and cash entry have to succeed or fail as one.
    EXPECT_EQ(Copy(1, 5, "lbk_uBkStatu"), "5");
    EXPECT_EQ(SaleRow(1, 1, "bs_uStatu"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui"), "0");
}

TEST_F(SalesStore, TheSalesQueryCombinesItsFilters)
{
    const char* rows[][4] = {
        // title, initials, buyer, date
        {"红楼梦", "HLM", "张三", "2024-03-05 10:00:00"},
        {"红楼梦", "HLM", "李四", "2024-04-05 10:00:00"},
        {"西游记", "XYJ", "张三", "2024-03-06 10:00:00"},
    };
    // The subquery numbers the rows 1, 2 and 3 in table order, and the cases below name the sales
    // by these ids.
    for (const auto& r : rows)
        ASSERT_EQ(Exec(std::string("INSERT INTO bkSale (bs_uId, bs_uLibId, bs_strBkName, bs_strBkJianPin, bs_strMemName,"
                                   " bs_strSaleDate) SELECT IFNULL(MAX(bs_uId),0)+1, 1, '") +
                       r[0] + "', '" + r[1] + "', '" + r[2] + "', '" + r[3] + "' FROM bkSale WHERE bs_uLibId=1"),
                  0);
    // Marks the third sale as returned, which separates the open sales from all sales of the same
    // buyer.
    ASSERT_EQ(Exec("UPDATE bkSale SET bs_uStatu=1 WHERE bs_uId=3"), 0);
    // Same title and the same id in another branch; it must not turn up in any case below.
    ASSERT_EQ(Exec("INSERT INTO bkSale (bs_uId, bs_uLibId, bs_strBkName) VALUES (1, 2, '红楼梦')"), 0);

    struct Case {
        const char* name;
        int openOnly;
        QString member, book, from, to;
        std::vector<int> ids;
    };
    // One text matches the title or its initials, in any letter case, so xyj finds 西游记. Buyer and
    // title match on a part of the text. With both dates empty the period is ignored, but a from
    // without a to gives an empty result.
    const Case cases[] = {
        {"all of the branch", 0, "", "", "", "", {1, 2, 3}},
        {"book text and period", 0, "", "红楼", "2024-03-01", "2024-03-31", {1}},
        {"initials", 0, "", "xyj", "", "", {3}},
        {"buyer", 0, "张", "", "", "", {1, 3}},
        {"open only", 1, "张三", "", "", "", {1}},
        {"empty to matches nothing", 0, "", "", "2024-01-01", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<SaleRec>> list;
        EXPECT_EQ(CCirculationStore(*store).ListSales(list, 1, 1, c.openOnly, c.member, c.book, c.from, c.to), 0);
        std::vector<int> ids;
        for (const auto& s : list)
            ids.push_back(s->bs_uId);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST_F(SalesStore, RankingsCountMembersLoansInThePeriodWithTheLendingBranchsPrices)
{
    // The prices make the sums easy to trace: each loan of copy 5 counts 30 and each of copy 6
    // counts 20. A join without the branch would bring in the 1000.
    AddCopy(1, 5, "T5", 40, 30);
    AddCopy(1, 6, "T6", 41, 20);
    AddCopy(2, 5, "X5", 99, 1000); // the same copy id in another branch must not be priced in
    AddLoan(1, 1, 7, 5, 40, kBorrowReturned, "2024-03-02 09:00:00");
    AddLoan(1, 2, 7, 5, 40, kBorrowLent, "2024-03-05 09:00:00");
    AddLoan(1, 3, 7, 6, 41, kBorrowReturned, "2024-03-06 09:00:00");
    AddLoan(1, 4, 8, 6, 41, kBorrowReturned, "2024-03-07 09:00:00");
    AddLoan(1, 5, 0, 5, 40, kBorrowReturned, "2024-03-07 09:00:00");  // no member
    AddLoan(1, 6, -1, 5, 40, kBorrowReturned, "2024-03-07 09:00:00"); // no member
    AddLoan(1, 7, 8, 5, 40, kBorrowReturned, "2024-01-07 09:00:00");  // before the period
    AddLoan(2, 8, 8, 5, 99, kBorrowReturned, "2024-03-07 09:00:00");  // another branch

    BorrowList members;
    ASSERT_EQ(CCirculationStore(*store).ListMemberBorrowRanking(members, 1, "2024-03-01", "2024-04-01"), 0)
        << store->GetLastErrorText().toStdString();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->bkbor_uMemId, 7);
    EXPECT_EQ(members[0]->bkbor_strMemCId.toStdString(), "HY7");
    EXPECT_EQ(members[0]->cnt, 3);
    // Member 7 borrowed copy 5 twice and copy 6 once in the period: 30 + 30 + 20 = 80. The row
    // with the higher count comes first.
    EXPECT_EQ(members[0]->val, 80);
    EXPECT_EQ(members[1]->bkbor_uMemId, 8);
    EXPECT_EQ(members[1]->cnt, 1);
    EXPECT_EQ(members[1]->val, 20);

    // Bounds are exclusive; without bounds every loan of the branch counts.
    BorrowList titles;
    // Loan 1 was made at exactly this moment and drops out, so title 40 keeps only loan 2. The
    // loans without a member are left out here too; otherwise its count would be 3.
    ASSERT_EQ(CCirculationStore(*store).ListBookBorrowRanking(titles, 1, "2024-03-02 09:00:00", ""), 0);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0]->bkbor_strBkISBN.toStdString(), "ISBN41");
    EXPECT_EQ(titles[0]->cnt, 2);
    EXPECT_EQ(titles[0]->val, 40);
    EXPECT_EQ(titles[1]->bkbor_strBkName.toStdString(), "书40");
    EXPECT_EQ(titles[1]->cnt, 1);
    BorrowList everything;
    ASSERT_EQ(CCirculationStore(*store).ListMemberBorrowRanking(everything, 1, "", ""), 0);
    ASSERT_EQ(everything.size(), 2u);
    // Without a period member 8 also gets the January loan, which makes two.
    EXPECT_EQ(everything[1]->cnt, 2);

    // A card whose member borrowed only before the period is listed; cancelled cards never are.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, uMemId, uStatu) VALUES (1, 1, 7, 0), (2, 1, 8, 0),"
                   " (3, 1, 9, 9), (4, 1, 10, 1), (1, 2, 11, 0)"),
              0);
    std::vector<std::unique_ptr<MemberCardRec>> idle;
    // Member 7 borrowed within the period, so card 1 drops out, and card 3 has the cancelled
    // status 9. Card 4 has status 1 and no loans and is listed. The card of branch 2 stays out
    // although its member has no loans either.
    ASSERT_EQ(CCirculationStore(*store).ListCardsWithoutBorrows(idle, 1, "2024-02-01", "2024-03-07"), 0)
        << store->GetLastErrorText().toStdString();
    std::vector<int> ids;
    for (const auto& c : idle)
        ids.push_back(c->uId);
    std::sort(ids.begin(), ids.end());
    // The date alone means midnight, so member 8's loan at 09:00 on 2024-03-07 falls after the
    // end, and the January loan lies before the start.
    EXPECT_EQ(ids, (std::vector<int>{2, 4})); // member 8's loans are on the bounds or outside
}

} // namespace
