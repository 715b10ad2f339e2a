// The upgrade chain on single-workstation files of the older layouts, version 1 to 10.
#include "local_fixture.h"
#include "oldlayout.h"

#include "data/passwordhash.h"
#include "data/records/records_money.h"
#include "local/couponrow.h"
#include "msg_recorder.h"

#include <sqlite3.h>

namespace standalone_upgrade_test {

namespace {

using localtest::Columns;
using localtest::DumpFile;
using localtest::LocalFileTest;
using localtest::Scalar;

// The lists are compared with operator==, so the order of the columns counts as much as their
// names. A column that an upgrade step appends at another position fails the test even when all
// names are present.
const QStringList kMemberV10 = {
    "mem_id",        "mem_cId",   "mem_xm",      "mem_srm",      "mem_birth",  "mem_xb",
    "mem_sfzh",      "mem_lxdh",  "mem_dzyj",    "mem_type_id",  "mem_zcrq",   "mem_dgqsj",
    "mem_jycs",      "mem_zhuangtai", "mem_zhye", "mem_zsye",    "mem_yaJin",  "mem_huifei",
    "mem_leftTimes", "mem_czy",   "mem_mbz",     "mem_mm",       "mem_operDate", "uAsync"};
const QStringList kLoanV10 = {
    "bookbor_lsh",   "bookbor_dzid",  "bookbor_dzCid", "bookbor_dzName", "bookbor_tsid",
    "bookbor_pubid", "bookbor_tsTiaoMa", "bookbor_isbn", "bookbor_tsName", "bookbor_djcrq",
    "bookbor_dyhrq", "bookbor_dhsrq", "bookbor_ixjcs", "bookbor_sfgh",  "bookbor_jcczy",
    "bookbor_xjczy", "bookbor_ghczy", "bookbor_bookstau", "bookbor_mbz", "uAsync"};
const QStringList kUsersV10 = {"uId",     "uLib",       "strName",     "strPwd",       "strNickName", "strPhone",
                               "uRoleId", "strRoleName", "strRoleValue", "uStatu",     "uAsync"};

// Files are built in the layout of a chosen version and then run through CDBLocal's upgrade chain.
// The tests look at the result through plain SQL, and compare whole-file dumps where a failed or
// repeated run must leave the content as it was.
class StandAloneUpgrade : public LocalFileTest {
protected:
    // The caller owns the returned store. Tests that need several files at once or in a loop pass
    // their own name, so that one case does not reuse the file of another.
    std::unique_ptr<CDBLocal> OldFile(int version, const QString& name = QStringLiteral("SYS.db"))
    {
        auto store = NewStore(name);
        std::string error;
        // An EXPECT is used because googletest's fatal ASSERT macros only work in functions
        // returning void; a failed build is recorded, but the store is still returned.
        EXPECT_TRUE(localtest::BuildStandAloneFile(*store, version, error)) << error;
        return store;
    }

    static std::string Password(CDBLocal& store, const std::string& sql) { return Scalar(store, sql); }
};

// Each starting version from 1 to 9 has to arrive at the same layout. Where the expected data
// differs, the comparison on version shows from which layout on a value exists or a repair no
// longer applies.
TEST_F(StandAloneUpgrade, EveryOldVersionReachesTheLayoutOfVersionTen)
{
    for (int version = 1; version <= 9; ++version) {
        SCOPED_TRACE(version);
        auto store = OldFile(version, QStringLiteral("v%1.db").arg(version));

        // Step 10 needs the cache's member layout, so a stand-alone file ends at 10.
        EXPECT_EQ(store->UpgradeDB(), 10) << store->GetLastErrorText().toStdString();
        // UpgradeDB returns the version reached, not a success flag, so 10 comes together with an
        // error text from the step that could not run.
        EXPECT_TRUE(store->GetLastErrorText().contains("mem_uId")) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=1"), "10");
        // SQLite refuses BEGIN inside an open transaction, so this pair succeeds only if the chain
        // has closed its own.
        EXPECT_EQ(store->ExecuteUtf8("BEGIN; ROLLBACK;"), 0) << "no transaction is left open";

        // Layout.
        EXPECT_EQ(Columns(*store, "member"), kMemberV10);
        EXPECT_EQ(Columns(*store, "bookBrow"), kLoanV10);
        EXPECT_EQ(Columns(*store, "USERS"), kUsersV10);
        EXPECT_EQ(Columns(*store, "membertype").size(), 18);
        EXPECT_EQ(Columns(*store, "coupons").size(), 14);
        EXPECT_EQ(Columns(*store, "bookInfo").last(), "book_uStatu");
        EXPECT_EQ(Columns(*store, "bookCls").size(), 6);
        EXPECT_EQ(Columns(*store, "POW"), (QStringList{"uPowId", "strDesc", "uGroup"}));
        EXPECT_TRUE(localtest::SchemaNames(*store, "table").contains("bkHope"));
        EXPECT_TRUE(localtest::SchemaNames(*store, "table").filter("upg_").isEmpty()) << "no temporary table is left";
        // SQLite resolves the columns of a view when it is queried, so a view left pointing at a
        // renamed column shows up only by reading it. Scalar's error text starts with "<error";
        // rfind with position 0 tests just that prefix, and npos means the query worked.
        for (const char* view : {"bookView", "BookBrowView", "liushuiview", "fullMemView"})
            EXPECT_EQ(Scalar(*store, std::string("select count(*) from ") + view).rfind("<error", 0), std::string::npos)
                << view;

        // Members: card numbers from version 3 on, cancellation marked where the chain passed
        // the member repairs, passwords kept but hashed, the phone only where there was none.
        EXPECT_EQ(Scalar(*store, "select count(*) from member"), "3");
        // The layouts of versions 1 and 2 bring no card number, and the chain leaves it empty
        // instead of inventing one.
        EXPECT_EQ(Scalar(*store, "select ifnull(mem_cId,'') from member where mem_id=2"), version >= 3 ? "HY002" : "");
        // State 3 becomes 9 only in files that start at version 5 or below. A file of version 5
        // ends with 9, one of version 6 keeps its 3.
        EXPECT_EQ(Scalar(*store, "select mem_zhuangtai from member where mem_id=1"), version <= 5 ? "9" : "3");
        EXPECT_EQ(Scalar(*store, "select mem_zhye from member where mem_id=3"), "12.5");
        EXPECT_TRUE(VerifyPassword("13800000001", Password(*store, "select mem_mm from member where mem_id=1")));
        EXPECT_TRUE(VerifyPassword("abc123", Password(*store, "select mem_mm from member where mem_id=2")));
        // Member 2 had a password, so the phone number must not have replaced it.
        EXPECT_FALSE(VerifyPassword("13900000002", Password(*store, "select mem_mm from member where mem_id=2")));
        EXPECT_EQ(Scalar(*store, "select ifnull(mem_mm,'') from member where mem_id=3"), "");
        EXPECT_TRUE(VerifyPassword("secret", Password(*store, "select strPwd from USERS where uId=1")));
        // In SQL || binds tighter than IS, so this tests the joined string. Joining with NULL
        // gives NULL, hence 1 means that at least one of the two names is NULL, not necessarily
        // both.
        EXPECT_EQ(Scalar(*store, "select strName || strRoleName is null from USERS"), "1");

        // Loans and sales carry the member and the book; old loan states take the new values.
        EXPECT_EQ(Scalar(*store, "select bookbor_bookstau || bookbor_dzName || bookbor_tsTiaoMa from bookBrow"
                                 " where bookbor_lsh=1"),
                  "3O'Neil9787111111111");
        // The expected text is the three columns run together: state 0, the member's name and the
        // book's title.
        EXPECT_EQ(Scalar(*store, "select bookbor_bookstau || bookbor_dzName || bookbor_tsName from bookBrow"
                                 " where bookbor_lsh=2"),
                  "0张三单册书");
        EXPECT_EQ(Scalar(*store, "select mem_name from liushui"), "O'Neil");
        // The deposit row takes its card number from the member, so it is filled exactly where the
        // members have one, from version 3 on.
        EXPECT_EQ(Scalar(*store, "select mem_cid is null or mem_cid = '' from YaJin"), version >= 3 ? "0" : "1");

        // The book of three copies: its own row keeps the open loan, the first new one holds
        // the sale, the second is on the shelf; each counts one copy.
        EXPECT_EQ(Scalar(*store, "select group_concat(book_tm || ':' || book_uStatu || ':' || book_izcs || book_ijcs ||"
                                 " book_iscs || ':' || book_ijccs || ':' || uAsync, ' ') from"
                                 " (select * from bookInfo where book_mc='三册书' order by book_id)"),
                  "9787111111111:3:100:5:1 9787111111111-1:5:100:0:1 9787111111111-2:0:100:5:1");
        // The join goes through bk_id while the second value is the barcode stored in the sale
        // itself; both must name the same new copy. A sale moved by id alone would still show the
        // barcode of the original book.
        EXPECT_EQ(Scalar(*store, "select b.book_tm || ':' || s.bs_tsTiaoMa || ':' || s.bs_dzName || ':' || s.uAsync"
                                 " from BookSale s join bookInfo b on b.book_id = s.bk_id"),
                  "9787111111111-1:9787111111111-1:张三:1");
        // The copies are inserted after the existing books, so the highest book_id belongs to the
        // last one.
        EXPECT_EQ(Scalar(*store, "select tiaoma from bookView where id=(select max(book_id) from bookInfo)"),
                  "9787111111111-2");
        EXPECT_EQ(Scalar(*store, "select dengji from bookView where tiaoma='9787111111111-1'"), "2020-01-02 03:04:05")
            << "a copy keeps the registration date of its book";

        // Dictionaries and vouchers.
        EXPECT_EQ(Scalar(*store, "select count(*) from POW"), version <= 5 ? "21" : "18");
        EXPECT_EQ(Scalar(*store, "select mem_type_fZheKou || ':' || mem_type_uHoliday || ':' || mem_type_fjbs"
                                 " from membertype"),
                  "0.0:1:1.5");
        // The voucher table is created by the step from version 5 to 6, so only files that start
        // at 6 or later bring a voucher to keep.
        EXPECT_EQ(Scalar(*store, "select count(*) from coupons"), version >= 6 ? "1" : "0");

        // Running the chain again changes nothing.
        const std::string after = DumpFile(*store);
        // The second run again tries the step that fails at version 10, so the equal dump also
        // shows that this failure writes nothing.
        EXPECT_EQ(store->UpgradeDB(), 10);
        EXPECT_EQ(DumpFile(*store), after);
    }
}

// One way to make a single upgrade step fail, with the SQL that clears the obstacle so that the
// chain can go on.
struct BrokenStep {
    // The version the step starts from, which is also the version the file must still have after
    // the failure.
    int version;
    const char* breakSql;
    // Only the beginning of the error text is compared with this, so whatever follows it is left
    // open.
    const char* message;
    const char* repairSql;
    const char* notice = ""; // what the caller is asked to show, or nothing
};

// For each case the file is brought to the version before the failing step, broken and upgraded.
// The content must equal the dump taken just before, and after the repair the same store must go
// through to version 10.
TEST_F(StandAloneUpgrade, AFailedStepStopsAtTheLastGoodVersionAndARerunContinues)
{
    // A step is broken either by removing something it expects or by occupying a name it wants to
    // create. Tables and indexes share one namespace in SQLite, so an index called coupons blocks
    // the table of that name, and dropping its table taken removes the index as well. The views
    // put back by the repairs can be plain selects, since the step they serve drops them.
    const BrokenStep cases[] = {
        {1, "DROP TABLE POW;", "升级权限列表失败",
         "CREATE TABLE POW(POW_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, DESCRIB varchar(100), POW_VALUE INTEGER);"},
        {2, "CREATE TABLE upg_member(x);", "创建临时表失败", "DROP TABLE upg_member;"},
        {3, "DROP VIEW liushuiview;", "删除liushui旧视图失败", "CREATE VIEW liushuiview AS SELECT * FROM liushui;"},
        {4, "DROP VIEW BookBrowView;", "删除旧视图失败", "CREATE VIEW BookBrowView AS SELECT * FROM bookBrow;"},
        {5, "CREATE TABLE upg_member(x);", "创建临时表失败", "DROP TABLE upg_member;"},
        {5, "CREATE TABLE taken(x); CREATE INDEX coupons ON taken(x);", "创建代金券表失败", "DROP TABLE taken;",
         "创建代金券表失败"},
        {6, "CREATE TABLE upg_membertype(x);", "创建临时表失败", "DROP TABLE upg_membertype;"},
        {7, "CREATE TABLE sysParm(x);", "创建系统参数表失败", "DROP TABLE sysParm;"},
        {8, "DROP VIEW BookBrowView;", "删除旧视图失败", "CREATE VIEW BookBrowView AS SELECT * FROM bookBrow;"},
    };
    for (const BrokenStep& c : cases) {
        SCOPED_TRACE(c.version);
        // Broken two steps ahead where possible, so that the steps before it complete.
        const int start = std::max(1, c.version - 2);
        // The file is named by the position of the case, not by its version, because version 5
        // occurs twice.
        auto store = OldFile(start, QStringLiteral("broken%1.db").arg(&c - cases));
        for (int v = start; v < c.version; ++v) {
            using Step = int (CDBLocal::*)();
            // Entry v - 1 holds the step from v to v + 1. A case for version 8 starts at 6 and
            // runs UpgradeTo7 and UpgradeTo8; the case for version 1 runs no step at all.
            const Step steps[] = {&CDBLocal::UpgradeTo2, &CDBLocal::UpgradeTo3, &CDBLocal::UpgradeTo4,
                                  &CDBLocal::UpgradeTo5, &CDBLocal::UpgradeTo6, &CDBLocal::UpgradeTo7,
                                  &CDBLocal::UpgradeTo8, &CDBLocal::UpgradeTo9};
            ASSERT_EQ(((*store).*steps[v - 1])(), 0) << store->GetLastErrorText().toStdString();
        }
        ASSERT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=1"), std::to_string(c.version));
        // The file is broken only after the earlier steps have run, so that they cannot trip over
        // the obstacle or remove it.
        ASSERT_EQ(store->ExecuteUtf8(c.breakSql), 0);
        // The member repairs run on every file at version 5 or below; apply them first so the
        // comparison sees only what the failed step might have left.
        if (c.version <= 5)
            FailureIsHarmless(store->MarkCancelledMembers());
        // The dump is taken with the obstacle already in place; otherwise the break itself would
        // count as a difference.
        const std::string before = DumpFile(*store);

        // The recorder has to exist before UpgradeDB runs, or a message box shown during the
        // upgrade would not be recorded.
        testsupport::MsgRecorder boxes;
        EXPECT_EQ(store->UpgradeDB(), c.version);
        EXPECT_TRUE(store->GetLastErrorText().startsWith(QString::fromUtf8(c.message)))
            << store->GetLastErrorText().toStdString();
        EXPECT_EQ(DumpFile(*store), before) << "the failed step left nothing behind";
        // The store shows nothing; the caller is handed the text to show.
        EXPECT_TRUE(boxes.Shown().empty());
        // A case without a notice has an empty string, whose first character is the terminating
        // zero, so an empty list is expected for it.
        EXPECT_EQ(store->TakeNotices(), *c.notice ? QStringList{QString::fromUtf8(c.notice)} : QStringList{});
        // TakeNotices hands the texts over and forgets them, so the caller does not show one
        // twice.
        EXPECT_TRUE(store->TakeNotices().isEmpty());

        ASSERT_EQ(store->ExecuteUtf8(c.repairSql), 0);
        EXPECT_EQ(store->UpgradeDB(), 10) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(Columns(*store, "member"), kMemberV10);
    }
}

TEST_F(StandAloneUpgrade, StepNineIsOneTransaction)
{
    // A barcode that the split of the three-copy book wants is taken: the failure comes after
    // the tables, passwords and views were done, and all of it is undone.
    auto store = OldFile(9);
    // The split keeps the old barcode for the first copy and gives the others -1 and -2. The clash
    // therefore comes at the last copy, after the row for -1.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO bookInfo(book_id, book_tm, book_mc) VALUES(9, '9787111111111-2', '占号');"),
              0);
    const std::string before = DumpFile(*store);

    EXPECT_EQ(store->UpgradeDB(), 9);
    EXPECT_EQ(store->GetLastErrorText(), "条码重复：9787111111111-2");
    EXPECT_EQ(DumpFile(*store), before);
    // The column is still called PWD and still holds the plain text. If the change to strPwd had
    // survived the rollback, this query would give an error text.
    EXPECT_EQ(Scalar(*store, "select PWD from USERS"), "secret") << "the old layout, untouched";

    // Renaming book 9 frees the wanted barcode without deleting a row.
    ASSERT_EQ(store->ExecuteUtf8("UPDATE bookInfo SET book_tm='X9' WHERE book_id=9;"), 0);
    EXPECT_EQ(store->UpgradeDB(), 10) << "a rerun after the repair completes";
    // Book 9 has another title, so only the original and its two new copies are counted.
    EXPECT_EQ(Scalar(*store, "select count(*) from bookInfo where book_mc='三册书'"), "3");
}

TEST_F(StandAloneUpgrade, DuplicateBarcodesStopStepNineUnlessTheBooksAreRenumbered)
{
    auto store = OldFile(9);
    // Book 3 takes over a barcode already in use, and the count becomes 2: it covers all books
    // that share a barcode, not just the surplus one.
    ASSERT_EQ(store->ExecuteUtf8("UPDATE bookInfo SET book_tm='A002' WHERE book_id=3;"), 0);
    EXPECT_EQ(store->CountDupBarcodes(), 2);
    const std::string before = DumpFile(*store);

    EXPECT_EQ(store->UpgradeDB(), 9);
    // Without renumbering, the step ends with SQLite's own constraint message, and its changes are
    // rolled back.
    EXPECT_TRUE(store->GetLastErrorText().contains("UNIQUE")) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(DumpFile(*store), before);

    // The choice is held by the store and has to be set before UpgradeDB; the failed run left the
    // file at version 9, so the same store can simply run again.
    store->SetRenumberDuplicateBarcodes(true);
    EXPECT_EQ(store->UpgradeDB(), 10) << store->GetLastErrorText().toStdString();
    // Renumbering comes before the split: the three books get BK000001 to BK000003 in the order of
    // book_id, and the copies of the first add -1 and -2 to its new barcode. The ISBN is left
    // alone, which keeps the books recognisable.
    EXPECT_EQ(Scalar(*store, "select group_concat(book_tm || '/' || book_isbn, ' ') from"
                             " (select * from bookInfo order by book_id)"),
              "BK000001/9787111111111 BK000002/7-111 BK000003/ BK000001-1/9787111111111 BK000001-2/9787111111111");
    // A loan stores the barcode as text, so it has to be changed along with the book.
    EXPECT_EQ(Scalar(*store, "select bookbor_tsTiaoMa from bookBrow where bookbor_lsh=1"), "BK000001");
}

TEST_F(StandAloneUpgrade, FurtherLoansAndSalesMoveToCopiesOfTheirOwn)
{
    auto store = OldFile(9);
    // The counts have to match the rows: four copies are two loans, one sale and one left on the
    // shelf. The added loan uses the old state 2, which the upgrade turns into 3.
    ASSERT_EQ(store->ExecuteUtf8("UPDATE bookInfo SET book_izcs=4, book_ijcs=2 WHERE book_id=1;"
                                 "INSERT INTO bookBrow(bookbor_lsh, bookbor_dzid, bookbor_tsid, bookbor_bookstau)"
                                 " VALUES(5, 3, 1, 2);"),
              0);
    ASSERT_EQ(store->UpgradeDB(), 10) << store->GetLastErrorText().toStdString();
    // Each entry is barcode, state and book_ijccs. The original keeps the first loan, -1 takes the
    // second, -2 is the sold copy with state 5, and -3 stays on the shelf with state 0.
    EXPECT_EQ(Scalar(*store, "select group_concat(book_tm || ':' || book_uStatu || ':' || book_ijccs, ' ') from"
                             " (select * from bookInfo where book_mc='三册书' order by book_id)"),
              "9787111111111:3:4 9787111111111-1:3:5 9787111111111-2:5:0 9787111111111-3:0:4");
    // Loan 5 is found under state 3 although it was inserted with 2. It now names the copy -1,
    // while loan 1 keeps the original barcode.
    EXPECT_EQ(Scalar(*store, "select group_concat(bookbor_lsh || '>' || bookbor_tsTiaoMa || '>' || uAsync, ' ')"
                             " from bookBrow where bookbor_bookstau=3"),
              "1>9787111111111>1 5>9787111111111-1>1");
    // Loans are given copies before sales: with one loan the sale went to -1, with two it moves on
    // to -2.
    EXPECT_EQ(Scalar(*store, "select bs_tsTiaoMa from BookSale"), "9787111111111-2");
}

TEST_F(StandAloneUpgrade, VouchersAreReadByPositionFromTheNewTable)
{
    // Version 6 is the oldest layout whose file holds a voucher.
    auto store = OldFile(6);
    ASSERT_EQ(store->UpgradeDB(), 10);
    SqliteTable table;
    int rows = 0, cols = 0;
    QString message;
    ASSERT_EQ(store->GetTableA("select * from coupons;", table, rows, cols, message), 0);
    // The row count leaves out the header, so the only voucher is row 1 of the table, not row 0.
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(CouponRecFromTableRow(table.get(), 0, cols), nullptr) << "row 0 holds the column names";
    auto c = CouponRecFromTableRow(table.get(), 1, cols);
    ASSERT_NE(c, nullptr);
    // The reader goes by position, so each field below also checks the column order of the new
    // table. Two columns swapped by the upgrade would show up as values in the wrong fields.
    EXPECT_EQ(c->co_uId, 4);
    EXPECT_EQ(c->co_strSN, "DJ0001");
    EXPECT_EQ(c->co_strChk, "chk");
    EXPECT_EQ(c->co_uType, 1);
    EXPECT_EQ(c->co_uValue, 20);
    EXPECT_EQ(c->co_strValDate, "2025-12-31");
    EXPECT_EQ(c->co_uPubUsrId, 1);
    EXPECT_EQ(c->co_strPubUsrName, "admin");
    EXPECT_EQ(c->co_strPubDate, "2024-01-01");
    EXPECT_EQ(c->co_uCostMemID, 2);
    EXPECT_EQ(c->co_strCostMemName, "O'Neil");
    EXPECT_EQ(c->co_strCostDate, "2024-02-01");
    EXPECT_EQ(c->co_strRemark, "券");
    // The table has 14 columns; 13 is one short, and the reader returns null rather than a partly
    // filled record.
    EXPECT_EQ(CouponRecFromTableRow(table.get(), 1, 13), nullptr) << "too few columns";
}

// ---- the repairs on their own ----

TEST_F(StandAloneUpgrade, TheProbeReadsTheStorageClassOfTheFirstRow)
{
    auto store = NewStore();
    // The columns have no declared type, so SQLite stores each value with its own storage class. A
    // declared type could convert it, such as 1 into text, and the probe would see something else.
    ASSERT_EQ(store->ExecuteUtf8("create table t(a, b); create table empty(a, b);"), 0);
    struct Case {
        const char* value;
        int type;
    };
    for (const Case& c : {Case{"1", SQLITE_INTEGER}, Case{"1.5", SQLITE_FLOAT}, Case{"'x'", SQLITE_TEXT},
                          Case{"x'00'", SQLITE_BLOB}, Case{"NULL", SQLITE_NULL}}) {
        // The table is emptied first, so that the new row is the first one. Column index 1 means
        // b, since a holds the 0.
        ASSERT_EQ(store->ExecuteUtf8(std::string("delete from t; insert into t values(0, ") + c.value + ");"), 0);
        int type = 0;
        EXPECT_EQ(store->ProbeColumnType("t", 1, type), 0);
        EXPECT_EQ(type, c.type) << c.value;
    }
    // SQLite's type codes run from 1 to 5, so a 7 that is still there shows that the probe wrote
    // nothing.
    int type = 7;
    EXPECT_EQ(store->ProbeColumnType("empty", 1, type), 0);
    EXPECT_EQ(type, 7) << "no row: the type stays";
    // A missing table returns 1, whereas an empty one returns 0; the caller's type is left alone
    // in both cases.
    EXPECT_EQ(store->ProbeColumnType("missing", 1, type), 1);
    EXPECT_EQ(type, 7);
}

TEST_F(StandAloneUpgrade, AMemberTableWithNumbersInItsSecondColumnIsReshaped)
{
    auto store = NewStore();
    // The number 1001 in the second column is what calls for the repair, and the view is there to
    // show that rebuilding the table does not break what reads from it.
    ASSERT_EQ(store->ExecuteUtf8(
                  "create table member(mem_id INTEGER PRIMARY KEY, mem_cId INTEGER, mem_xm, mem_srm, mem_birth, mem_xb,"
                  " mem_sfzh, mem_lxdh, mem_dzyj, mem_type_id, mem_zcrq, mem_dgqsj, mem_jycs, mem_zhuangtai, mem_zhye,"
                  " mem_zsye, mem_yaJin, mem_huifei, mem_leftTimes, mem_czy, mem_mbz, mem_mm);"
                  "create view names as select mem_xm from member;"
                  "insert into member(mem_id, mem_cId, mem_xm, mem_zhuangtai) values(1, 1001, '张三', 3);"),
              0);
    EXPECT_EQ(store->ReshapeMemberTable(), 0) << store->GetLastErrorText().toStdString();
    // Only the shape is repaired: the table still has 22 columns, without the mem_operDate and
    // uAsync of version 10.
    EXPECT_EQ(Columns(*store, "member").size(), 22);
    // typeof shows that 1001 is now stored as text; the value alone would read the same either
    // way.
    EXPECT_EQ(Scalar(*store, "select typeof(mem_cId) || mem_cId || mem_xm from member"), "text1001张三")
        << "the card numbers stay";
    EXPECT_EQ(Scalar(*store, "select mem_xm from names"), "张三") << "views over the table still read";

    // Now the second column holds text: nothing more to repair.
    const std::string before = DumpFile(*store);
    EXPECT_EQ(store->ReshapeMemberTable(), 0);
    EXPECT_EQ(DumpFile(*store), before);

    EXPECT_EQ(store->MarkCancelledMembers(), 0);
    // The state 3 inserted above becomes 9, the change expected of old files in the version test.
    EXPECT_EQ(Scalar(*store, "select mem_zhuangtai from member"), "9");
}

TEST_F(StandAloneUpgrade, AnEmptyMemberTableIsLeftAsItIs)
{
    auto store = NewStore();
    // Without a row there is no stored value to judge the column by, so even the INTEGER
    // declaration does not set off the repair. This also keeps it off a table that has just three
    // columns.
    ASSERT_EQ(store->ExecuteUtf8("create table member(mem_id INTEGER PRIMARY KEY, mem_cId INTEGER, mem_xm);"), 0);
    const std::string before = DumpFile(*store);
    EXPECT_EQ(store->ReshapeMemberTable(), 0);
    EXPECT_EQ(DumpFile(*store), before);
    EXPECT_NE(NewStore("none.db")->ReshapeMemberTable(), 0) << "no member table: the repair reports the failure";
}

TEST_F(StandAloneUpgrade, RenumberingOnItsOwnCommitsOrLeavesNothing)
{
    auto store = OldFile(9);
    // The numbers follow book_id and are padded to three digits after the prefix. Called directly,
    // the renumbering needs no upgrade around it to be saved.
    EXPECT_EQ(store->RenumberBarcodes("N", 3), 0);
    EXPECT_EQ(Scalar(*store, "select group_concat(book_tm, ' ') from (select * from bookInfo order by book_id)"),
              "N001 N002 N003");
    auto none = NewStore("nobooks.db");
    EXPECT_NE(none->RenumberBarcodes("N", 3), 0) << "a file without books reports the failure";
}

} // namespace

}  // namespace standalone_upgrade_test
