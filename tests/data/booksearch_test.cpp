// The desks' substring search through the server's pieces against the plain LIKE over the
// branch's rows, before and after copies change by every path.
#include "data/text/copysearch.h"
#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/store/bookstore.h"
#include "data/text/textutil.h"
#include "race.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <mysql.h>

namespace {

// A text of up to three characters stays whole, and a longer one yields each window of three once,
// in the order of first appearance, since comparing vectors also compares order. 红楼梦红楼梦 has four
// windows, the last equal to the first, so three pieces remain. Characters are counted as code
// points, not UTF-16 units: 𠀀a𠀀 takes five QChars but is three characters and stays one piece.
TEST(SearchPieces, ShortTextsAreOnePieceLongerOnesTheirDistinctThreeCharacterPieces)
{
    struct Case {
        QString text;
        std::vector<QString> pieces;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("红楼"), {QStringLiteral("红楼")}},
        {QStringLiteral("𠀀a𠀀"), {QStringLiteral("𠀀a𠀀")}},
        {QStringLiteral("红楼梦红楼梦"), {QStringLiteral("红楼梦"), QStringLiteral("楼梦红"), QStringLiteral("梦红楼")}},
        {QStringLiteral("a𠀀bc"), {QStringLiteral("a𠀀b"), QStringLiteral("𠀀bc")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchPieces(c.text), c.pieces) << c.text.toStdString();
}

// Runs the same text through SearchBranchCopies and through a plain LIKE statement, and compares
// the rows as strings. The tests change libBook in between, so a search index that missed a change
// shows up as a difference between the two lists.
class BookSearch : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM libBook"), 0) << store->GetLastErrorText().toStdString();
        // Branch 1 of company 1 and branch 2 of company 2 hold the same texts: 130 copies with
        // the shared title, then the odd ones.
        for (int branch : {1, 2}) {
            // Even numbers get the shared title, so each branch has 65 copies of 红楼梦, more than
            // one page of 50. Odd ones get their own title, such as 西游记13. Copy 12 has barcode
            // T0012 and ISBN 9787506360012, both of which are searched for below.
            ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, bk_strName,"
                                     " bk_strJianPin, bk_strISBN) SELECT seq, %d, %d, CONCAT('T', LPAD(seq, 4, '0')),"
                                     " IF(seq MOD 2 = 0, '红楼梦', CONCAT('西游记', seq)), IF(seq MOD 2 = 0, 'HLM', 'XYJ'),"
                                     " CONCAT('978750636', LPAD(seq, 4, '0')) FROM seq_1_to_130",
                                     branch, branch)),
                      0);
            // These rows hold LIKE's own characters, accents, four-byte characters, outer spaces
            // and empty fields. StrFormat turns %% into %, and a backslash is escaped once for C++
            // and once for SQL, so copy 202 is stored as C:\路径\书. Ids from 201 stay clear of the
            // 130 above.
            ASSERT_EQ(Exec(StrFormat(
                          "INSERT INTO libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, bk_strName, bk_strJianPin,"
                          " bk_strISBN) VALUES (201, %d, %d, 'W%%1', '100%%纯棉', 'BFZCM', ''),"
                          " (202, %d, %d, 'a_b', 'C:\\\\路径\\\\书', 'LJS', '978-7-5063'),"
                          " (203, %d, %d, 'x%%y_z\\\\w', 'Café Straße', 'CS', ''),"
                          " (204, %d, %d, 'Z204', '𠀀字典', 'ZD', ''), (205, %d, %d, 'Z205', '𠁀', '', ''),"
                          " (206, %d, %d, 'Z206', 'ab ', ' ab', ''), (207, %d, %d, '', '', '', ''),"
                          " (208, %d, %d, 'Z208', 'Harry Potter', 'harry', '')",
                          branch, branch, branch, branch, branch, branch, branch, branch, branch, branch, branch, branch,
                          branch, branch, branch, branch)),
                      0);
        }
    }

    // The search as it ran before the pieces: the LIKE over the branch's rows.
    std::vector<std::string> Scanned(int branch, const QString& text, int page)
    {
        // The texts include %, _, a backslash and a quote. Unescaped, they would act as wildcards
        // or end the SQL literal, and the scan would no longer be a plain substring match to
        // measure against.
        const std::string t = store->EscapeLike(text);
        std::vector<std::unique_ptr<LibBookRec>> list;
        // The left joins keep copies that have no shelf, press or class. Pages are 50 rows long,
        // so page 1 becomes "limit 50,50".
        EXPECT_EQ(CBookStore(*store).ListCopiesBySql(
                      list, StrFormat("select libbook.*, bkshelf.strName as strShelfName, press.ps_strName,"
                                      " bkcls.bkCls_strName from libbook left join bkshelf on bkshelf.uLibId=%d and"
                                      " bkshelf.uId=libbook.lbk_uShuJiaId left join press on"
                                      " press.ps_uId=libbook.bk_uPressId left join bkcls on bkcls.bkCls_uLibId=%d and"
                                      " bkcls.bkCls_strId=libbook.lbk_strBkClsId where libbook.lbk_uLibId=%d  and"
                                      " (lbk_strTiaoma like '%%%s%%' or bk_strISBN like '%%%s%%' or bk_strName like"
                                      " '%%%s%%' or bk_strJianPin like '%%%s%%') limit %d,50;",
                                      branch, branch, branch, t.c_str(), t.c_str(), t.c_str(), t.c_str(), page * 50)),
                  0);
        return Rows(list);
    }

    std::vector<std::string> Searched(int branch, const QString& text, int page)
    {
        std::vector<std::unique_ptr<LibBookRec>> list;
        EXPECT_EQ(CBookStore(*store).SearchBranchCopies(list, branch, text, page), 0) << store->GetLastErrorText().toStdString();
        return Rows(list);
    }

    // Reduces a record to branch, id, barcode and name, as in "1/12/T0012/红楼梦", so that two lists
    // compare by content and order and a failure prints readable rows. The joined shelf, press and
    // class names are not compared.
    static std::vector<std::string> Rows(const std::vector<std::unique_ptr<LibBookRec>>& list)
    {
        std::vector<std::string> rows;
        for (const auto& b : list)
            rows.push_back(StrFormat("%d/%d/", b->lbk_uLibId, b->lbk_uId) + b->lbk_strTiaoma.toStdString() + "/" +
                           b->bk_strName.toStdString());
        return rows;
    }

    // Every text of the table, both branches, the first two pages: the same rows in the same order.
    void ExpectSearchAsScan(const char* when)
    {
        // The texts range from one character to more than three, so both whole-text and
        // multi-piece searches run. Some differ from the stored text only in case or accent, such
        // as hlm and cafe. 新, 新书, Q1 and T9 match nothing as filled and find rows only after the
        // changes.
        static const char* const texts[] = {
            "红", "红楼", "红楼梦", "楼梦", "西游记1", "记12", "HLM", "hlm", "h", "XYJ", "978", "9787506360012",
            "7506360", "T00", "T0012", "t01", "5", "0", "%", "_", "\\", "%纯", "100%", "a_b", "x%y", "_z\\", "\\w",
            "\\路径\\", "𠀀", "𠁀字", "字典", "cafe", "CAFÉ", "straße", "STRASSE", " ", "ab ", " ab", "b ", "没有的书",
            "%' or '1'='1", "a", "Harry Potter", "rry P", "新", "新书", "Q1", "T9",
        };
        for (const char* text : texts)
            for (int branch : {1, 2})
                for (int page : {0, 1}) {
                    const QString t = QString::fromUtf8(text);
                    EXPECT_EQ(Searched(branch, t, page), Scanned(branch, t, page))
                        << when << ": \"" << text << "\" branch " << branch << " page " << page;
                }
    }
};

TEST_F(BookSearch, FindsWhatTheScanFindsAfterEveryKindOfChange)
{
    ExpectSearchAsScan("as filled");
    EXPECT_EQ(Searched(1, QStringLiteral("红楼梦"), 1).size(), 15u) << "65 copies: a full page, then the rest";

    // The editor's write, a status write, writes by other statements, a move to another
    // branch, the import's replace, deletes.
    std::vector<std::unique_ptr<LibBookRec>> found;
    ASSERT_EQ(CBookStore(*store).FindBranchCopiesByBarcode(found, 1, QStringLiteral("T0012")), 0);
    ASSERT_EQ(found.size(), 1u);
    // The new title shares no character with 红楼梦, so copy 12 must drop out of the searches for the
    // old title as well as turn up under 新书 and cafe.
    found[0]->bk_strName = QStringLiteral("新书 Café");
    ASSERT_EQ(CBookStore(*store).UpdateBookCopy(*found[0]), 0) << store->GetLastErrorText().toStdString();
    // These statements go past CBookStore, so the search has to follow the table itself. The
    // status write touches no searched column, and copy 208 changes only in letter case. Copy 18
    // moves to branch 2 under id 300, because id 18 is already taken there.
    for (const char* sql : {"UPDATE libBook SET lbk_uBkStatu=3 WHERE lbk_uLibId=1 AND lbk_uId=14",
                            "UPDATE libBook SET lbk_strTiaoma='Q1' WHERE lbk_uLibId=1 AND lbk_uId=16",
                            "UPDATE libBook SET bk_strName='harry potter' WHERE lbk_uLibId=1 AND lbk_uId=208",
                            "UPDATE libBook SET bk_strName='b ' WHERE lbk_uLibId=1 AND lbk_uId=206",
                            "UPDATE libBook SET lbk_uLibId=2, lbk_uId=300 WHERE lbk_uLibId=1 AND lbk_uId=18",
                            "DELETE FROM libBook WHERE lbk_uLibId=1 AND lbk_uId IN (20, 22)"})
        ASSERT_EQ(Exec(sql), 0) << sql;
    found.clear();
    ASSERT_EQ(CBookStore(*store).FindBranchCopiesByBarcode(found, 1, QStringLiteral("T0024")), 0);
    ASSERT_EQ(found.size(), 1u);
    found[0]->bk_strName = QStringLiteral("新的红楼");
    found[0]->lbk_strTiaoma = QStringLiteral("T9");
    // Branch and id are unchanged, so this replaces copy 24 and adds no second row. The old
    // barcode T0024 must stop matching, while 红楼 still finds the copy through its new title.
    ASSERT_EQ(CBookStore(*store).ReplaceBookCopy(*found[0]), 0) << store->GetLastErrorText().toStdString();
    found.clear();
    ASSERT_EQ(CBookStore(*store).FindBranchCopiesByBarcode(found, 1, QStringLiteral("T0026")), 0);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(CBookStore(*store).DeleteBookCopy(found[0].get()), 0) << store->GetLastErrorText().toStdString();
    ExpectSearchAsScan("after the changes");

    // A database of before the pieces: loading the schema again gives its copies theirs.
    ASSERT_EQ(Exec("DELETE FROM libBookGram"), 0);
    auto admin = Connect();
    ASSERT_TRUE(admin);
    // The schema file holds many statements, which the client library accepts in one call only
    // with this option on. It is set on a separate connection, so store keeps its usual behaviour.
    ASSERT_EQ(mysql_set_server_option(admin->Handle(), MYSQL_OPTION_MULTI_STATEMENTS_ON), 0);
    EXPECT_EQ(testsupport::RunSqlFile(admin->Handle(), TESSEL_SOURCE_DIR "/server/schema.sql"), "");
    // The copies were changed before the pieces were rebuilt, so the rebuild has to work from the
    // present rows, including the renamed, moved and replaced ones.
    ExpectSearchAsScan("after the upgrade");
}

TEST_F(BookSearch, DesksChangingNeighbouringCopiesNeverWaitForEachOther)
{
    auto other = Connect();
    ASSERT_TRUE(other);
    // Changes title and barcode together. Both desks write the same title in a round, so their
    // copies share pieces, while the barcodes differ: round 13 on copy 46 gives 改名13 and R46-13.
    auto rename = [](CDBRemote& desk, int id, int round) {
        return desk.ExecuteUtf8(StrFormat("UPDATE libBook SET bk_strName='改名%d', lbk_strTiaoma='R%d-%d' WHERE"
                                          " lbk_uLibId=1 AND lbk_uId=%d",
                                          round, id, round, id)) == 0;
    };
    for (int round = 0; round < 30; ++round) {
        // Ten pairs of adjacent ids, 40/41 up to 58/59, are used three times over the 30 rounds.
        // Round 13 takes 46 and 47. Later rounds therefore also replace the pieces that earlier
        // rounds wrote.
        const int id = 40 + 2 * (round % 10);
        const auto [a, b] = testsupport::RaceTogether([&] { return rename(*store, id, round); },
                                                      [&] { return rename(*other, id + 1, round); });
        // A deadlock or a lock timeout makes one of the two statements fail, so both must succeed
        // in every round.
        EXPECT_TRUE(a && b) << "round " << round << ": " << store->GetLastErrorText().toStdString() << " / "
                            << other->GetLastErrorText().toStdString();
    }

    // The other desk writes while this one's change of the copy beside it is still open; a lock
    // wait would end its statement with an error at once.
    ASSERT_EQ(other->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout=1"), 0);
    ASSERT_EQ(store->Begin(), 0);
    // From here until the commit, this transaction holds its locks on copy 60 and on whatever the
    // change wrote for the search.
    ASSERT_TRUE(rename(*store, 60, 99));
    EXPECT_TRUE(rename(*other, 61, 99)) << other->GetLastErrorText().toStdString();
    // The new copy has the title of the uncommitted change and a barcode that begins with R60-99,
    // so nearly all its three-character pieces equal those just written for copy 60. Id 150 is
    // free, as the fill uses 1 to 130 and 201 to 208.
    EXPECT_EQ(other->ExecuteUtf8("INSERT INTO libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, bk_strName)"
                                 " VALUES (150, 1, 1, 'R60-99x', '改名99')"),
              0)
        << other->GetLastErrorText().toStdString();
    ASSERT_EQ(store->Commit(), 0);
    // Both desks' writes are committed now. 改名 matches copies 40 to 61 and 150, which is 23 rows,
    // so page 0 holds them all. R60-99 matches copies 60 and 150.
    for (const char* text : {"改名", "改名99", "R6", "R60-99"})
        EXPECT_EQ(Searched(1, QString::fromUtf8(text), 0), Scanned(1, QString::fromUtf8(text), 0)) << text;
}

} // namespace
