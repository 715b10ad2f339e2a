// The stand-alone catalogue and cash-flow operations of the local store, on a generated
// stand-alone file.
#include "local_fixture.h"
#include "standalone_file.h"

#include "data/records/records_library.h"
#include "data/records/records_money.h"
#include "local/oldrows.h"

#include <map>

namespace {

// Every test starts from a newly generated SYS.MDB, opened through the CDBLocal under test. The
// literal ids, names and counts expected below follow from the shape that SetUp passes to the
// generator, so a change to the shape means going through the tests too.
class StandaloneTables : public localtest::LocalFileTest {
protected:
    void SetUp() override
    {
        LocalFileTest::SetUp();
        testsupport::StandaloneShape shape;
        // Twelve books make 13 the next free book id, six cash-flow rows make 7 the next ls_ID,
        // and two open loans are what the filter on state 3 finds.
        shape.books = 12;
        shape.members = 6;
        shape.borrows = 8;
        shape.openLoans = 2;
        shape.sales = 2;
        shape.cashFlow = 6;
        shape.covers = 0;
        testsupport::StandaloneFigures figures;
        // A fatal assertion in SetUp makes googletest skip the test body, so no test goes on to
        // use a store that was not opened.
        ASSERT_EQ(testsupport::WriteStandaloneFile(Path(QStringLiteral("SYS.MDB")), shape, figures), "");
        store = std::make_unique<CDBLocal>(Path(QStringLiteral("SYS.MDB")));
        ASSERT_EQ(store->Open(), 0);
    }
    std::unique_ptr<CDBLocal> store;
};

TEST_F(StandaloneTables, BooksAreAddedOnceByBarcodeAndReadBackThroughTheView)
{
    auto book = store->GetBookByBarcode(QStringLiteral("T0000003"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->lbk_uId, 3);
    EXPECT_EQ(book->bk_strName, "书名2");
    EXPECT_EQ(book->strShelfName, "001");
    EXPECT_EQ(book->strLanguageName, "英文");

    LibBookRec copy = *book;
    // With the id cleared, the barcode is all that can identify the copy as a duplicate.
    copy.lbk_uId = 0;
    EXPECT_EQ(store->AddBook(copy, true), 1);
    EXPECT_EQ(store->GetLastErrorText(), "条码重复");
    EXPECT_EQ(localtest::Scalar(*store, "select count(*) from bookInfo"), "12");

    // Without an id: the next row id, not yet sent; with one: that id, sent.
    copy.lbk_strTiaoma = QStringLiteral("NEW1");
    ASSERT_EQ(store->AddBook(copy, true), 0) << store->GetLastErrorText().toStdString();
    // AddBook writes the id it assigned back into the caller's record.
    EXPECT_EQ(copy.lbk_uId, 13);
    EXPECT_EQ(localtest::Scalar(*store, "select uAsync from bookInfo where book_id=13"), "1");
    LibBookRec withId = copy;
    // The record was copied after the insert, so it carries id 13 and barcode NEW1; both have to
    // change before it can be added as another book.
    withId.lbk_uId = 40;
    withId.lbk_strTiaoma = QStringLiteral("NEW2");
    withId.bk_uPressId = -1;
    ASSERT_EQ(store->AddBook(withId, false), 0);
    // The three values are uAsync, book_cbs and the title; book_cbs holds 0 although the record
    // was given a press id of -1.
    EXPECT_EQ(localtest::Scalar(*store, "select uAsync || ' ' || book_cbs || ' ' || book_mc from bookInfo where"
                                        " book_id=40"),
              "0 0 书名2");
    auto back = store->GetBookById(40);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lbk_strTiaoma, "NEW2");
    EXPECT_EQ(back->bk_strISBN, book->bk_strISBN);

    int count = 0;
    ASSERT_EQ(store->CountBooks(count), 0);
    // Twelve generated books plus ids 13 and 40; the gap between the ids does not count.
    EXPECT_EQ(count, 14);
    ASSERT_EQ(store->CountSearchBooks(count, QStringLiteral("NEW")), 0);
    EXPECT_EQ(count, 2);
    std::vector<std::unique_ptr<LibBookRec>> page;
    ASSERT_EQ(store->GetBooksPage(page, QString(), 0, 5), 0);
    ASSERT_EQ(page.size(), 5u);
    // The page starts at the highest id, not at the first row.
    EXPECT_EQ(page[0]->lbk_uId, 40);
    int last = 0;
    ASSERT_EQ(store->GetLastBookId(last), 0);
    EXPECT_EQ(last, 40);
    ASSERT_EQ(store->DeleteBook(back.get()), 0);
    EXPECT_FALSE(store->GetBookById(40));
}

TEST_F(StandaloneTables, OldRowReadersFollowTheLayout)
{
    std::vector<std::unique_ptr<OldMemberEntry>> members;
    ASSERT_EQ(store->ListOldMembers(members, "SELECT * from fullMemView"), 0);
    ASSERT_EQ(members.size(), 6u);
    EXPECT_EQ(members[1]->member.mem_strName, "读者2");
    EXPECT_EQ(members[1]->member.mem_uSex, 0); // "男"
    EXPECT_EQ(members[0]->member.mem_uSex, 1);
    EXPECT_EQ(members[1]->type.mt_uId, 3);
    EXPECT_EQ(members[1]->type.mt_strName, "VIP卡");
    EXPECT_EQ(members[1]->type.mt_uChiShuCount, 10);
    EXPECT_EQ(members[1]->type.mt_uLibId, 0) << "no column of the old layout reads as -1";

    std::vector<std::unique_ptr<BorrowRec>> loans;
    ASSERT_EQ(store->ListOldBorrows(loans, "select * from BookBrowView where bookbor_bookstau=3"), 0);
    ASSERT_EQ(loans.size(), 2u);
    EXPECT_EQ(loans[0]->bkbor_strBkTiaoMa, "T0000001");
    EXPECT_EQ(loans[0]->bkbor_strBkISBN, "9780000000001");
    EXPECT_EQ(loans[0]->bkbor_strRetDate, "");

    std::vector<std::unique_ptr<SaleRec>> sales;
    ASSERT_EQ(store->ListOldSales(sales, "select * from bookSale"), 0);
    ASSERT_EQ(sales.size(), 2u);
    EXPECT_FLOAT_EQ(sales[1]->bs_dSPrice, 15.5f);
    // A failed query is reported by a non-zero return, and the store's error text starts with a
    // fixed prefix that names the operation.
    EXPECT_NE(store->ListOldSales(sales, "select * from noSuchTable"), 0);
    EXPECT_TRUE(store->GetLastErrorText().startsWith("售书信息获取失败,错误原因：\r\n"));

    std::map<QString, int> types;
    ASSERT_EQ(store->GetCardTypes(types), 0);
    // The map's operator[] would insert 0 for a missing name, so an absent card type fails here as
    // 0 instead of 2.
    EXPECT_EQ(types[QStringLiteral("次卡")], 2);
}

TEST_F(StandaloneTables, CashFlowRowsAreReadByTheirColumnNames)
{
    std::vector<std::unique_ptr<CashFlowRec>> list;
    ASSERT_EQ(store->QueryCashFlow(list, QStringLiteral("2023-01-01"), QStringLiteral("2024-01-01"), QString()), 0);
    ASSERT_EQ(list.size(), 6u);
    const CashFlowRec& first = *list[0];
    EXPECT_EQ(first.ls_strMemCId, "00000001") << "no card number: the member id in eight digits";
    EXPECT_EQ(first.ls_strMemJianPin, "DZ1");
    EXPECT_EQ(first.ls_strDate, "2023-01-02 08:30:00");
    EXPECT_EQ(first.ls_strMemo, "充值1");
    EXPECT_FLOAT_EQ(first.ls_fXianJin, 10.1f);

    CashFlowRec add = first;
    add.ls_uId = 0;
    // With all three amounts at zero AddCashFlow still returns 0 but writes nothing, so success
    // alone does not mean that a row exists.
    add.ls_fXianJin = add.ls_fYuE = add.ls_fDaiJinQuan = 0;
    ASSERT_EQ(store->AddCashFlow(add), 0);
    EXPECT_EQ(add.ls_uId, 0) << "no money, no row";
    add.ls_fXianJin = 3.5f;
    ASSERT_EQ(store->AddCashFlow(add), 0);
    EXPECT_EQ(add.ls_uId, 7);
    EXPECT_EQ(localtest::Scalar(*store, "select uAsync || ' ' || xianjin from liushui where ls_ID=7"), "1 3.5");
    // Replacing keeps row 7 and turns its uAsync from 1 to 0, while the add without an id left it
    // at 1.
    add.ls_fXianJin = 4;
    ASSERT_EQ(store->ReplaceCashFlow(add), 0);
    EXPECT_EQ(localtest::Scalar(*store, "select uAsync || ' ' || xianjin from liushui where ls_ID=7"), "0 4.0");

    // Clearing destroys the record that first refers to; add is a copy and stays valid.
    list.clear();
    ASSERT_EQ(store->QueryCashFlow(list, QStringLiteral("2023-01-01"), QStringLiteral("2024-01-01"),
                                   QStringLiteral("C000003")),
              0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->ls_uMemId, 3);
}

} // namespace
