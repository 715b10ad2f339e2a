// Shared titles and branch copies against the real server.
#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/store/bookstore.h"
#include "data/text/textutil.h"
#include "race.h"
#include "test_server.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <set>
#include <atomic>
#include <thread>

namespace {

// Gives each test empty book tables and short helpers over CBookStore. Copy only builds a record,
// Added also stores it, and Status and Lock look at or change the hold on a stored copy.
class BookStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base part comes first because the deletes below already need the open store.
        RemoteStoreTest::SetUp();
        // With the tables emptied, serial ids start at 1 again and counts over a whole table see
        // only the rows of the running test.
        for (const char* sql : {"DELETE FROM libBook", "DELETE FROM bkRecycle", "DELETE FROM pubBook"})
            ASSERT_EQ(store->ExecuteUtf8(sql), 0) << store->GetLastErrorText().toStdString();
    }

    // std::stoi throws when the text does not begin with a number, so the query has to return a
    // numeric value.
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

    static LibBookRec Copy(int branch, const QString& barcode, const QString& name = QStringLiteral("活着"))
    {
        LibBookRec b;
        b.lbk_uCompId = 1;
        b.lbk_uLibId = branch;
        b.lbk_uAddOperId = 3;
        b.lbk_strTiaoma = barcode;
        b.bk_strName = name;
        b.bk_strISBN = QStringLiteral("9787506365437");
        b.bk_strAuthor = QStringLiteral("余华");
        b.bk_dPrice = 20.0f;
        return b;
    }

    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value. The returned record carries the id and barcode that AddBookCopy filled in.
    LibBookRec Added(int branch, const QString& barcode = QString(), const QString& name = QStringLiteral("活着"))
    {
        LibBookRec b = Copy(branch, barcode, name);
        EXPECT_EQ(CBookStore(*store).AddBookCopy(b), 0) << store->GetLastErrorText().toStdString();
        return b;
    }

    // Returns status and holder in one string, for example "1/7" for a copy held by member 7 and
    // "0/8" for one back on the shelf whose last holder was 8.
    std::string Status(const LibBookRec& b)
    {
        return Scalar(StrFormat("SELECT CONCAT(lbk_uBkStatu, '/', lbk_uLockMemId) FROM libBook WHERE lbk_uLibId=%d AND"
                                " lbk_uId=%d",
                                b.lbk_uLibId, b.lbk_uId));
    }

    // Sets the member on a duplicate of the record, so one stored copy can be tried for several
    // members in turn. The result is 1 when the hold is granted and 0 when it is not.
    int Lock(const LibBookRec& b, int member)
    {
        LibBookRec r = b;
        r.uHoldForMemId = member;
        return CBookStore(*store).LockBookCopy(r);
    }
};

TEST_F(BookStore, CopyIdsAreASerialPerBranchWithBarcodesForCopiesWithoutOne)
{
    const LibBookRec first = Added(1);
    EXPECT_EQ(first.lbk_uId, 1);
    // The generated barcode is BK followed by the copy's id padded to six digits, so id 42 gives
    // BK000042. A barcode typed in is kept, but the copy still uses up an id.
    EXPECT_EQ(first.lbk_strTiaoma.toStdString(), "BK000001");
    const LibBookRec kept = Added(1, QStringLiteral("9787506365437"));
    EXPECT_EQ(kept.lbk_uId, 2);
    EXPECT_EQ(kept.lbk_strTiaoma.toStdString(), "9787506365437");
    EXPECT_EQ(Added(2).lbk_uId, 1);

    // The next id is the largest in the branch plus one: after 41 comes 42, and the unused numbers
    // 1 to 40 are not filled in.
    ASSERT_EQ(Exec("INSERT INTO libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma) VALUES (41, 1, 3, 'X41')"), 0);
    const LibBookRec next = Added(3);
    EXPECT_EQ(next.lbk_uId, 42);
    EXPECT_EQ(next.lbk_strTiaoma.toStdString(), "BK000042");
    EXPECT_EQ(Scalar("SELECT CONCAT(lbk_strTiaoma, '/', bk_strName, '/', lbk_uAddOperId) FROM libBook WHERE"
                     " lbk_uLibId=3 AND lbk_uId=42"),
              "BK000042/活着/3");

    // The largest id freed by a delete is given again; the bin keeps both deletions.
    ASSERT_EQ(CBookStore(*store).DeleteBookCopy(&next), 0) << store->GetLastErrorText().toStdString();
    const LibBookRec again = Added(3);
    EXPECT_EQ(again.lbk_uId, 42);
    ASSERT_EQ(CBookStore(*store).DeleteBookCopy(&again), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkRecycle WHERE lbk_uLibId=3 AND lbk_uId=42"), 2);
}

TEST_F(BookStore, TwoConnectionsRacingForACopyIdNeverShareOne)
{
    auto other = Connect();
    ASSERT_TRUE(other);
    // The first connection's new row is not committed yet when the second one adds.
    ASSERT_EQ(store->Begin(), 0);
    LibBookRec a = Copy(1, QString());
    ASSERT_EQ(CBookStore(*store).AddBookCopy(a), 0) << store->GetLastErrorText().toStdString();
    LibBookRec b = Copy(1, QString());
    // Starts at a value that is neither success nor the refusal code, so a thread that never got
    // its result would not look like a successful add.
    int rcB = -1;
    // Atomic because this thread polls it while the other one may be writing it.
    std::atomic<bool> doneB{false};
    // Asked for before the thread starts, since from then on the racer is using that connection.
    const unsigned long otherId = testsupport::ConnectionId(*other);
    std::thread racer([&] {
        rcB = CBookStore(*other).AddBookCopy(b);
        doneB = true;
    });
    // Returns once the second insert is waiting for the lock or has already finished. Without this
    // wait the commit could come before the second add had begun, and the two would not overlap.
    testsupport::WaitUntilWaitingOnLock(otherId, "INSERT INTO libBook", [&] { return doneB.load(); });
    ASSERT_EQ(store->Commit(), 0);
    // Only after the join may rcB and b be read here, as they are plain variables written by the
    // other thread.
    racer.join();

    EXPECT_EQ(a.lbk_uId, 1);
    // Both endings are accepted: the second add gets the next id, 2, or it fails and its record
    // keeps id 0. The row counts below follow from which one happened.
    if (rcB == 0) {
        EXPECT_EQ(b.lbk_uId, 2);
    } else {
        EXPECT_EQ(b.lbk_uId, 0) << "a failed add leaves the record as it was";
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=1"), rcB == 0 ? 2 : 1);
    // As many distinct ids as rows means that no two copies share one.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT lbk_uId) FROM libBook WHERE lbk_uLibId=1"), rcB == 0 ? 2 : 1);
    // A blank row of a failed add never stays behind.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook WHERE bk_strName=''"), 0);
}

TEST_F(BookStore, ABarcodeTheBranchHasAlreadyIsRefused)
{
    Added(1, QStringLiteral("2000001"));
    // This copy has id 2 but carries the barcode that id 3 would be given. The last case below
    // adds a copy without a barcode, is assigned BK000003 and collides with it.
    Added(1, QStringLiteral("BK000003"));
    auto other = Connect();
    ASSERT_TRUE(other);
    const struct {
        const char* what;
        int branch;
        const char* barcode;
        bool refused;
    } cases[] = {
        {"the branch's barcode typed again", 1, "2000001", true},
        {"the same barcode in another branch", 2, "2000001", false},
        {"an empty barcode whose BK number a typed one has", 1, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibBookRec b = Copy(c.branch, QString::fromUtf8(c.barcode));
        // Counted anew in each round, because the accepted case adds a row that the next
        // comparison has to include.
        const int rows = Count("SELECT COUNT(*) FROM libBook");
        const int rc = CBookStore(*store).AddBookCopy(b);
        if (c.refused) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(store->GetLastErrorText().toStdString(), "条码重复");
            EXPECT_EQ(b.lbk_uId, 0);
            EXPECT_EQ(b.lbk_strTiaoma.toStdString(), c.barcode) << "a refused add leaves the record as it was";
            EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook"), rows);
        } else {
            EXPECT_EQ(rc, 0) << store->GetLastErrorText().toStdString();
            EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook"), rows + 1);
        }
    }
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(lbk_strTiaoma ORDER BY lbk_uId) FROM libBook WHERE lbk_uLibId=1"),
              "2000001,BK000003");

    // A copy another desk added after this transaction's first read counts too.
    ASSERT_EQ(store->Begin(), 0);
    // The order is the point: this read comes first, then the other desk's add, then our own. A
    // duplicate check that relied on what the transaction saw here would miss the new copy.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=1"), 2);
    LibBookRec first = Copy(1, QStringLiteral("3000001"));
    ASSERT_EQ(CBookStore(*other).AddBookCopy(first), 0) << other->GetLastErrorText().toStdString();
    LibBookRec again = Copy(1, QStringLiteral("3000001"));
    EXPECT_EQ(CBookStore(*store).AddBookCopy(again), 1);
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "条码重复");
    // Ends the transaction opened above. The other desk's copy was added over its own connection
    // and is not undone, so one row remains.
    ASSERT_EQ(store->Rollback(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook WHERE lbk_strTiaoma='3000001'"), 1);
}

TEST_F(BookStore, TwoDesksAddingOneBarcodeAtOnceSaveOneCopy)
{
    auto other = Connect();
    ASSERT_TRUE(other);
    // A single race may happen not to overlap, so it is repeated, each round with a fresh barcode
    // such as R0 or R1 to keep the rounds independent.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const QString barcode = QStringLiteral("R%1").arg(round);
        LibBookRec a = Copy(1, barcode);
        LibBookRec b = Copy(1, barcode);
        // Each side works on its own connection and its own record; sharing either between the
        // threads would itself be a race.
        const auto [addedA, addedB] = testsupport::RaceTogether([&] { return CBookStore(*store).AddBookCopy(a) == 0; },
                                                                [&] { return CBookStore(*other).AddBookCopy(b) == 0; });
        // Exactly one side may succeed. Equal values would mean two copies with one barcode, or
        // none at all.
        EXPECT_NE(addedA, addedB);
        // The error text belongs to a connection, so it is read from the one whose add was
        // refused.
        CDBRemote& refused = addedA ? *other : *store;
        EXPECT_EQ(refused.GetLastErrorText().toStdString(), "条码重复");
        EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM libBook WHERE lbk_uLibId=1 AND lbk_strTiaoma='%s'",
                                  barcode.toStdString().c_str())),
                  1);
    }
}

TEST_F(BookStore, HoldsFollowTheHolderAndTheServersTenMinutes)
{
    const LibBookRec b = Added(1, QStringLiteral("A001"));
    EXPECT_EQ(Lock(b, 7), 1);
    EXPECT_EQ(Status(b), "1/7");
    EXPECT_EQ(Lock(b, 7), 1) << "the holder may hold again";
    EXPECT_EQ(Lock(b, 8), 0) << "another member within 10 minutes";
    EXPECT_EQ(Status(b), "1/7");
    // Another member's release leaves the hold alone.
    EXPECT_EQ(CBookStore(*store).UnlockBookCopy(b, 8), 0);
    EXPECT_EQ(Status(b), "1/7");

    // The lock time is shifted with the server's own NOW(), so the clock of the machine running
    // the test plays no part. Nine minutes is still inside the limit, eleven is past it.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_tmLockTime = NOW() - INTERVAL 9 MINUTE WHERE lbk_strTiaoma='A001'"), 0);
    EXPECT_EQ(Lock(b, 8), 0);
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_tmLockTime = NOW() - INTERVAL 11 MINUTE WHERE lbk_strTiaoma='A001'"), 0);
    EXPECT_EQ(Lock(b, 8), 1) << "a hold older than 10 minutes is taken over";
    EXPECT_EQ(Status(b), "1/8");
    // The first member's cart drops its entry: the hold taken over stays.
    EXPECT_EQ(CBookStore(*store).UnlockBookCopy(b, 7), 0);
    EXPECT_EQ(Status(b), "1/8");

    // The holder's release puts the copy back on the shelf and keeps the holder recorded;
    // anyone may hold it at once.
    EXPECT_EQ(CBookStore(*store).UnlockBookCopy(b, 8), 1);
    EXPECT_EQ(Status(b), "0/8");
    EXPECT_EQ(Lock(b, 9), 1);

    // Lent, ordered, announced, sold: never held, never released; an unknown barcode or another branch neither.
    for (int status : {2, 3, 4, 5}) {
        // Member 9 is stored as the holder and is also the one asking. A refusal therefore comes
        // from the status and not from another member's hold.
        ASSERT_EQ(Exec(StrFormat("UPDATE libBook SET lbk_uBkStatu=%d, lbk_uLockMemId=9 WHERE lbk_strTiaoma='A001'",
                                 status)),
                  0);
        EXPECT_EQ(Lock(b, 9), 0) << status;
        EXPECT_EQ(CBookStore(*store).UnlockBookCopy(b, 9), 0) << status;
        EXPECT_EQ(Status(b), StrFormat("%d/9", status));
    }
    LibBookRec elsewhere = b;
    elsewhere.lbk_uLibId = 2;
    EXPECT_EQ(Lock(elsewhere, 9), 0);
    elsewhere = b;
    elsewhere.lbk_strTiaoma = QStringLiteral("A001' or '1'='1");
    EXPECT_EQ(Lock(elsewhere, 9), 0);
}

TEST_F(BookStore, DeleteGoesThroughTheRecycleBinOrNotAtAll)
{
    // A null record is answered with code 1 and an error text that callers can show.
    EXPECT_EQ(CBookStore(*store).DeleteBookCopy(nullptr), 1);
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "参数错误：对象为空");

    LibBookRec b = Added(1, QStringLiteral("D001"));
    // Set on the record only, not in the stored row. Finding it in the bin later shows that the
    // bin row is written from the record passed in.
    b.bk_strGjISSN = QStringLiteral("1000-0001");
    // An old date makes the last check meaningful: a bin row that merely took over the copy's date
    // would fail it.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_strAddDate='2020-01-01 08:00:00' WHERE lbk_strTiaoma='D001'"), 0);

    // A bin row that cannot be written keeps the copy.
    LibBookRec tooLong = b;
    // A barcode of 100 characters makes the write to the bin fail. The bin row comes first and its
    // failure stops the delete, so the copy stays and the bin remains empty.
    tooLong.lbk_strTiaoma = QString(100, QLatin1Char('x'));
    EXPECT_NE(CBookStore(*store).DeleteBookCopy(&tooLong), 0);
    EXPECT_TRUE(store->GetLastErrorText().startsWith(QStringLiteral("添加到回收站失败")))
        << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook WHERE lbk_strTiaoma='D001'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkRecycle"), 0);

    ASSERT_EQ(CBookStore(*store).DeleteBookCopy(&b), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM libBook WHERE lbk_strTiaoma='D001'"), 0);
    EXPECT_EQ(Scalar("SELECT CONCAT(bk_strName, '/', bk_strGjISSN, '/', lbk_uEditOperId) FROM bkRecycle"),
              "活着/1000-0001/0");
    // The bin row's added-at time is the moment of deletion.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkRecycle WHERE lbk_strAddDate > NOW() - INTERVAL 1 HOUR"), 1);
}

TEST_F(BookStore, PreparedTitleInsertAndTheExistsCheck)
{
    // The quote at the end would break a statement that pasted the name in unescaped, so the
    // check, the insert and the later search all have to treat it as data.
    const QString name = QStringLiteral("围城'");
    const QString isbn = QStringLiteral("9787020024759");
    EXPECT_EQ(CBookStore(*store).PubBookExists(name, isbn), 0);
    PubBookRec t;
    t.bk_strName = name;
    t.bk_strISBN = isbn;
    t.bk_strAuthor = QStringLiteral("钱钟书");
    t.bk_dPrice = 39.5;
    t.bk_uPublishId = 1;
    // 1000 characters go in and 600 are stored, as CHAR_LENGTH shows below. It counts characters,
    // not bytes, and this one takes three bytes in UTF-8.
    t.bk_strJianJie = QString(1000, QChar(0x4e66));
    t.bk_uBkStatu = 1;
    ASSERT_EQ(CBookStore(*store).AddPubBookPrepared(t), 0) << store->GetLastErrorText().toStdString();
    // The new id is written back into the record.
    EXPECT_GT(t.bk_uId, 0);
    EXPECT_EQ(CBookStore(*store).PubBookExists(name, isbn), 1);
    // The same title text with another ISBN does not count as existing; both have to match.
    EXPECT_EQ(CBookStore(*store).PubBookExists(name, QStringLiteral("9787020024766")), 0);
    EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(bk_strAuthor, '/', bk_dPrice, '/', CHAR_LENGTH(bk_strJianJie)) FROM"
                               " pubBook WHERE bk_uId=%d",
                               t.bk_uId)),
              "钱钟书/39.5/600");

    // The same title text and ISBN find the stored title instead of adding one.
    PubBookRec same = t;
    // With the id cleared, an equal id afterwards can only come from the look-up.
    same.bk_uId = 0;
    ASSERT_EQ(CBookStore(*store).FindOrAddPubBook(same), 0);
    EXPECT_EQ(same.bk_uId, t.bk_uId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pubBook"), 1);
}

TEST(CopyTitle, OnlyTheIsbnABarcodeCarriesBecomesTheCopysIsbn)
{
    // An ISBN is taken from 13 digits that begin with 978, optionally followed by a hyphen and a
    // number. "9787111111111-12" gives 9787111111111; 12 or 14 digits, a bare hyphen or a letter
    // after it give none.
    const struct {
        const char* barcode;
        const char* isbn;
    } cases[] = {
        // The copies split from one title keep its ISBN, so a scan of the ISBN lists them all.
        {"9787111111111", "9787111111111"}, {"9787111111111-1", "9787111111111"},
        {"9787111111111-12", "9787111111111"},
        // Numbers that merely begin with 978 are none.
        {"978711111111", ""}, {"97871111111112", ""}, {"978711111111X", ""}, {"9787111111111-", ""},
        {"9787111111111-A", ""}, {"9787111111111_1", ""}, {"BK000001", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode);
        LibBookRec copy;
        copy.lbk_strTiaoma = QString::fromUtf8(c.barcode);
        // The call also changes its argument: the ISBN found is put into the copy as well as into
        // the title, and both are checked below.
        const PubBookRec title = PubBookRec::FromLibBook(copy);
        EXPECT_EQ(copy.bk_strISBN.toStdString(), c.isbn);
        EXPECT_EQ(title.bk_strISBN.toStdString(), c.isbn);
    }
}

TEST_F(BookStore, LinkingACopyCompletesOnlyOpenTitlesAndOnlyTheirEmptyFields)
{
    // Two companies' copies of one title share the title record.
    LibBookRec a = Copy(1, QStringLiteral("9787506365437"));
    // With ISBN, author and price empty, the ISBN has to come from the barcode, and the new title
    // has gaps for the next copy to fill.
    a.bk_strISBN.clear();
    a.bk_strAuthor.clear();
    a.bk_dPrice = 0;
    // The word NULL as text counts as no date and is cleared by the link.
    a.bk_strPubDate = QStringLiteral("NULL");
    ASSERT_EQ(CBookStore(*store).LinkPubBook(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(a.bk_strISBN.toStdString(), "9787506365437") << "the 978 barcode becomes the ISBN";
    EXPECT_TRUE(a.bk_strPubDate.isEmpty());
    const int title = a.lbk_uPubBkId;
    ASSERT_GT(title, 0);

    LibBookRec b = Copy(5, QStringLiteral("B9"));
    // A copy from another company and branch, with the same name and ISBN, must lead to the title
    // that already exists.
    b.lbk_uCompId = 2;
    b.bk_strAuthor = QStringLiteral("余华");
    b.bk_dPrice = 28.0f;
    b.bk_strKeyWord = QStringLiteral("小说");
    // The title gets a picture flag and a tag that the copy does not share. Afterwards the flag
    // has reached the copy, while the title has kept its own tag.
    ASSERT_EQ(Exec(StrFormat("UPDATE pubBook SET bk_hasPic=1, bk_strTag='经典' WHERE bk_uId=%d", title)), 0);
    b.bk_strTag = QStringLiteral("别的标签");
    ASSERT_EQ(CBookStore(*store).LinkPubBook(b), 0);
    EXPECT_EQ(b.lbk_uPubBkId, title);
    EXPECT_EQ(b.lbk_hasPic, 1);
    // Author, price and keyword were empty and are taken from the copy; the tag was filled and
    // stays.
    EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(bk_strAuthor,'/',bk_dPrice,'/',bk_strKeyWord,'/',bk_strTag) FROM pubBook"
                               " WHERE bk_uId=%d",
                               title)),
              "余华/28/小说/经典");

    // Filled fields stay; a price of 0 never overwrites.
    LibBookRec c = Copy(1, QStringLiteral("C1"));
    // Author and price differ from the title's filled ones, and only the summary is new, so only
    // the summary may change.
    c.bk_strAuthor = QStringLiteral("别人");
    c.bk_dPrice = 0;
    c.bk_strJianJie = QStringLiteral("简介");
    ASSERT_EQ(CBookStore(*store).LinkPubBook(c), 0);
    EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(bk_strAuthor,'/',bk_dPrice,'/',bk_strJianJie) FROM pubBook WHERE"
                               " bk_uId=%d",
                               title)),
              "余华/28/简介");

    // A closed title is never changed; another ISBN is another title.
    ASSERT_EQ(Exec(StrFormat("UPDATE pubBook SET bk_uBkStatu=0, bk_strGnCn='' WHERE bk_uId=%d", title)), 0);
    LibBookRec d = Copy(1, QStringLiteral("D1"));
    d.bk_strGnCn = QStringLiteral("I247.5");
    ASSERT_EQ(CBookStore(*store).LinkPubBook(d), 0);
    EXPECT_EQ(d.lbk_uPubBkId, title);
    EXPECT_EQ(Scalar(StrFormat("SELECT bk_strGnCn FROM pubBook WHERE bk_uId=%d", title)), "");
    LibBookRec e = Copy(1, QStringLiteral("E1"));
    e.bk_strISBN = QStringLiteral("9787506394314");
    ASSERT_EQ(CBookStore(*store).LinkPubBook(e), 0);
    // The name is the same and only the ISBN differs, which is enough for a separate title.
    EXPECT_NE(e.lbk_uPubBkId, title);

    // An old 10-digit ISBN reads back as empty.
    ASSERT_EQ(Exec("INSERT INTO pubBook(bk_strName, bk_strISBN) VALUES ('旧书', '7506365437')"), 0);
    std::vector<std::unique_ptr<PubBookRec>> found;
    ASSERT_EQ(CBookStore(*store).FindPubBooks(found, QStringLiteral("旧书")), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->bk_strISBN.isEmpty());

    // Carries an id and nothing to write; the update then reports success.
    PubBookRec nothing;
    nothing.bk_uId = title;
    EXPECT_EQ(CBookStore(*store).UpdatePubBook(nothing), 0);
}

TEST_F(BookStore, CountsPagesAndAnUnchangedWriteBack)
{
    // 160 copies in branch 1: every tenth recommended, every third with a picture, the even ones with a summary.
    ASSERT_EQ(Exec("INSERT INTO libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, bk_strName, bk_strJianPin,"
                   " bk_strISBN, lbk_uTuiJian, lbk_hasPic, bk_strJianJie) SELECT seq, 1, 1, CONCAT('T', seq),"
                   " IF(seq <= 20, '红楼梦', '西游记'), IF(seq <= 20, 'HLM', 'XYJ'), CONCAT('978', seq),"
                   " seq MOD 10 = 0, seq MOD 3 = 0, IF(seq MOD 2 = 0, '简介', '') FROM seq_1_to_160"),
              0);
    // A copy with the same name in another branch, which the counts for branch 1 must leave out.
    ASSERT_EQ(Exec("INSERT INTO libBook(lbk_uId, lbk_uCompId, lbk_uLibId, bk_strName) VALUES (1, 1, 2, '红楼梦')"), 0);

    // "红楼" with the recommended filter leaves copies 10 and 20. "T15" matches T15 and T150 to
    // T159, which makes 11. "hlm" finds the initials HLM regardless of case, and the text with the
    // quote is searched for literally.
    struct Case {
        const char* text;
        int recommended;
        int expected;
    } cases[] = {{"", 0, 160}, {"", 1, 16}, {"红楼", 0, 20}, {"hlm", 0, 20}, {"红楼", 1, 2}, {"T15", 0, 11},
                 {"没有的书", 0, 0}, {"%' or '1'='1", 0, 0}};
    for (const Case& c : cases) {
        // Starts at a value no count can have, so a call that left it untouched would be noticed.
        int n = -1;
        ASSERT_EQ(CBookStore(*store).CountCopies(1, QString::fromUtf8(c.text), c.recommended, n), 0);
        EXPECT_EQ(n, c.expected) << c.text << " " << c.recommended;
    }
    // 53 with a picture, 80 with a summary, 27 with both.
    EXPECT_EQ(CBookStore(*store).CountCopiesMissingInfo(0, 1), 160);
    // Kind 1 asks for copies without a picture: 160 - 53 = 107. Kind 2 asks for those without a
    // summary, the 80 odd ones.
    EXPECT_EQ(CBookStore(*store).CountCopiesMissingInfo(1, 1), 107);
    EXPECT_EQ(CBookStore(*store).CountCopiesMissingInfo(2, 1), 80);
    // Kind 3 asks for copies that lack both. Multiples of 6 up to 160 number 26, so 53 + 80 - 26 =
    // 107 copies have at least one of the two and 53 have neither.
    EXPECT_EQ(CBookStore(*store).CountCopiesMissingInfo(3, 1), 53);
    std::vector<std::unique_ptr<LibBookRec>> missing;
    // The branch comes first here and the kind second, the reverse of CountCopiesMissingInfo. Both
    // are plain integers, so the compiler would not notice a swap.
    ASSERT_EQ(CBookStore(*store).PageCopiesMissingInfo(missing, 1, 3, 0, 100), 0);
    EXPECT_EQ(missing.size(), 53u);

    std::vector<std::unique_ptr<LibBookRec>> page;
    // Pages hold 50 copies and are numbered from 0, so page 2 covers copies 101 to 150.
    ASSERT_EQ(CBookStore(*store).SearchBranchCopies(page, 1, QString(), 2), 0);
    ASSERT_EQ(page.size(), 50u);
    // The set sorts the ids, so its first and last elements are the lowest and highest on the page
    // whatever order the rows came in.
    std::set<int> ids;
    for (const auto& b : page)
        ids.insert(b->lbk_uId);
    EXPECT_EQ(*ids.begin(), 101);
    EXPECT_EQ(*ids.rbegin(), 150);
    page.clear();
    ASSERT_EQ(CBookStore(*store).PageCopies(page, 1, 1, QStringLiteral("红楼"), 0, 10), 0);
    ASSERT_EQ(page.size(), 2u);

    // A copy read and written back unchanged keeps what the editor does not show.
    ASSERT_EQ(Exec("DELETE FROM bkShelf"), 0);
    ASSERT_EQ(Exec("DELETE FROM bkCls"), 0);
    // Shelf 3 exists in both branches, so the shelf name has to be looked up by branch as well as
    // by id.
    ASSERT_EQ(Exec("INSERT INTO bkShelf(uId, uLibId, uCompId, strName) VALUES (3, 1, 1, 'A2 儿童文学架'),"
                   " (3, 2, 1, '别的分馆的架')"),
              0);
    // I2 also exists in lower case and in branch 2. Only a look-up that respects both case and
    // branch gives the name expected below.
    ASSERT_EQ(Exec("INSERT INTO bkCls(bkCls_strId, bkCls_strName, bkCls_uLibId) VALUES ('I2', '中国文学', 1),"
                   " ('i2', '小写代码', 1), ('I2', '别的分馆', 2)"),
              0);
    ASSERT_EQ(Exec("UPDATE libBook SET bk_strGjISSN='1000-0002', bk_cLanguageId=9, bk_cKaiBen=17, lbk_strRemark='破损',"
                   " lbk_hasPic=1, lbk_strBkClsId='I2', lbk_uShuJiaId=3 WHERE lbk_uLibId=1 AND lbk_uId=10"),
              0);
    page.clear();
    // With the recommended filter on, "T10" matches copies 10 and 100. The first one has to be
    // copy 10, the row just updated.
    ASSERT_EQ(CBookStore(*store).PageCopies(page, 1, 1, QStringLiteral("T10"), 0, 10), 0);
    ASSERT_FALSE(page.empty());
    // Refers into the page, so the page must not be cleared while b is in use.
    LibBookRec& b = *page.front();
    EXPECT_EQ(b.strShelfName.toStdString(), "A2 儿童文学架");
    EXPECT_EQ(b.bkCls_strName.toStdString(), "中国文学");
    ASSERT_EQ(CBookStore(*store).UpdateBookCopy(b), 0) << store->GetLastErrorText().toStdString();
    // Each of these columns was given a distinctive value above, so one that the read or the write
    // back dropped would show up as a changed part of the string.
    EXPECT_EQ(Scalar("SELECT CONCAT(bk_strGjISSN,'/',bk_cLanguageId,'/',bk_cKaiBen,'/',lbk_strRemark,'/',lbk_hasPic)"
                     " FROM libBook WHERE lbk_uLibId=1 AND lbk_uId=10"),
              "1000-0002/9/17/破损/1");
}

} // namespace
