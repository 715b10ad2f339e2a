// The catalogue dictionaries against the real server.
#include "data/dbremote.h"
#include "data/records/records_catalog.h"
#include "data/records/records_money.h"
#include "data/store/catalogstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "test_server.h"
#include "wait.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <sqlite3.h>

#include <functional>
#include <atomic>
#include <thread>

namespace {

// Fixture for the dictionary tests: each test begins with empty tables, writes through
// CCatalogStore on the base class's store connection, and checks the outcome either by listing
// records back or by direct SQL, so a mistake in the listing code cannot hide one in the writing
// code.
class CatalogStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // The tests expect exact ids such as 1 for the first shelf of a branch, so rows left by an
        // earlier test would shift them. A failed ASSERT in SetUp makes gtest skip the test body.
        for (const char* sql : {"DELETE FROM bkShelf", "DELETE FROM bkCls", "DELETE FROM press", "DELETE FROM variants",
                                "DELETE FROM bkHope"})
            ASSERT_EQ(store->ExecuteUtf8(sql), 0) << store->GetLastErrorText().toStdString();
    }

    // For queries whose answer is a number, such as COUNT. std::stoi throws on text that does not
    // start with one.
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

    // Leaves uId unset, so the store has to assign it. The description is built from the name but
    // differs from it, which lets a check notice the two columns being swapped.
    static ShelfRec Shelf(int branch, const QString& name, int parent = 0)
    {
        ShelfRec s;
        s.uLibId = branch;
        s.uCompId = 1;
        s.strName = name;
        s.uPId = parent;
        s.strDesc = name + QStringLiteral("的说明");
        return s;
    }

    // Returns the id that AddShelf wrote back into the record, or -1 on failure, which matches no
    // id a test expects. EXPECT is used because gtest's ASSERT macros only compile in functions
    // returning void.
    int AddShelfId(int branch, const QString& name)
    {
        ShelfRec s = Shelf(branch, name);
        const int rc = CCatalogStore(*store).AddShelf(s);
        EXPECT_EQ(rc, 0) << store->GetLastErrorText().toStdString();
        return rc == 0 ? s.uId : -1;
    }

    // Works like AddShelfId for a dictionary value. cls picks the dictionary, while the id comes
    // from the serial of the whole branch.
    int AddVariantId(int branch, int cls, const QString& name)
    {
        VariantRec v;
        v.var_uLibId = branch;
        v.var_uClsId = cls;
        v.var_strName = name;
        const int rc = CCatalogStore(*store).AddVariant(v);
        EXPECT_EQ(rc, 0) << store->GetLastErrorText().toStdString();
        return rc == 0 ? v.var_uId : -1;
    }

    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks. The root category has the code "-" and an empty parent, and top-level categories
    // name "-" as their parent.
    void AddCategory(int branch, const char* code, const char* parent, const char* name = "分类")
    {
        BookClsRec c;
        c.bkCls_strId = QString::fromUtf8(code);
        c.bkCls_strPId = QString::fromUtf8(parent);
        c.bkCls_strName = QString::fromUtf8(name);
        c.bkCls_uLibId = branch;
        ASSERT_EQ(CCatalogStore(*store).SaveCategory(c), 0) << store->GetLastErrorText().toStdString();
    }

    // Reads the parent straight from the table. The code is pasted into the SQL unescaped, so pass
    // only plain codes without quotes or backslashes.
    std::string ParentOf(int branch, const char* code)
    {
        return Scalar(StrFormat("SELECT bkCls_strPId FROM bkCls WHERE bkCls_uLibId=%d AND bkCls_strId='%s'", branch,
                                code));
    }
};

TEST_F(CatalogStore, ShelfIdsAreASerialPerBranchAndTheLargestIsReused)
{
    EXPECT_EQ(AddShelfId(1, QStringLiteral("A区")), 1);
    EXPECT_EQ(AddShelfId(1, QStringLiteral("B区")), 2);
    // Branch 1 already holds ids 1 and 2, yet branch 2 starts at 1: the largest id is looked up
    // within the branch.
    EXPECT_EQ(AddShelfId(2, QStringLiteral("甲架")), 1);
    EXPECT_EQ(AddShelfId(1, QStringLiteral("C区")), 3);

    // One more than the largest: a deleted largest id comes back, a deleted middle one does not.
    ASSERT_EQ(CCatalogStore(*store).DeleteShelf(1, 3), 0);
    EXPECT_EQ(AddShelfId(1, QStringLiteral("C区新")), 3);
    ASSERT_EQ(CCatalogStore(*store).DeleteShelf(1, 2), 0);
    // Ids 1 and 3 are left in the branch, so the next is 3 + 1 = 4 and the gap at 2 stays open.
    EXPECT_EQ(AddShelfId(1, QStringLiteral("D区")), 4);

    // The added shelf carries everything the record held, a quote in the name as typed.
    ShelfRec s = Shelf(2, QStringLiteral("儿童'绘本\\架"), 1);
    // Branch 2 already has shelf 1, so this one becomes 2, the second in the list, with shelf 1 as
    // its parent. The name holds a quote and one backslash, both of which would come back changed
    // if the SQL were not escaped properly.
    ASSERT_EQ(CCatalogStore(*store).AddShelf(s), 0);
    std::vector<std::unique_ptr<ShelfRec>> list;
    ASSERT_EQ(CCatalogStore(*store).ListShelves(list, 2), 0);
    ASSERT_EQ(list.size(), 2u);
    const ShelfRec& got = *list[1];
    EXPECT_EQ(got.uId, 2);
    EXPECT_EQ(got.strName, s.strName);
    EXPECT_EQ(got.uPId, 1);
    EXPECT_EQ(got.strDesc, s.strDesc);
    EXPECT_EQ(got.uLibId, 2);
    EXPECT_EQ(got.uCompId, 1);
    EXPECT_EQ(got.uAsync, 0);
    // The record never had an edit date set by the test, so the value must be supplied while the
    // row is being added.
    EXPECT_NE(Scalar("SELECT tmLstEditDate FROM bkShelf WHERE uLibId=2 AND uId=2"), "<null>");
}

TEST_F(CatalogStore, SavingAShelfAddsWithoutIdAndReplacesWithOne)
{
    ShelfRec fresh = Shelf(1, QStringLiteral("新书架"));
    ASSERT_EQ(CCatalogStore(*store).SaveShelf(fresh), 0);
    EXPECT_EQ(fresh.uId, 1);

    // An imported shelf keeps its id; the serial goes on after it.
    ShelfRec imported = Shelf(1, QStringLiteral("旧书架"));
    imported.uId = 7;
    ASSERT_EQ(CCatalogStore(*store).SaveShelf(imported), 0);
    // The largest id is now the imported 7, so the serial continues at 8 and does not fill 2 to 6.
    EXPECT_EQ(AddShelfId(1, QStringLiteral("下一个")), 8);

    // A save with an id replaces the whole row.
    ShelfRec replaced;
    replaced.uId = 7;
    replaced.uLibId = 1;
    replaced.uCompId = 3;
    replaced.strName = QStringLiteral("改名");
    // The description and parent were left at their defaults on purpose. Reading back an empty
    // description and parent 0 shows that nothing of the old row was merged in.
    ASSERT_EQ(CCatalogStore(*store).SaveShelf(replaced), 0);
    EXPECT_EQ(Scalar("SELECT CONCAT(strName,'|',strDesc,'|',uCompId,'|',uPId) FROM bkShelf WHERE uLibId=1 AND uId=7"),
              "改名||3|0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkShelf WHERE uLibId=1"), 3);
}

TEST_F(CatalogStore, DeletingShelfZeroRemovesNothingAndTheBranchIsEmptiedByName)
{
    AddShelfId(1, QStringLiteral("A"));
    AddShelfId(1, QStringLiteral("B"));
    AddShelfId(2, QStringLiteral("C"));
    // Id 0 is what marks a record as not yet stored, so a delete with it must be refused with an
    // error and must not be taken as a wildcard for the branch.
    EXPECT_NE(CCatalogStore(*store).DeleteShelf(1, 0), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkShelf"), 3);
    ASSERT_EQ(CCatalogStore(*store).DeleteAllShelvesOfBranch(1), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkShelf WHERE uLibId=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkShelf WHERE uLibId=2"), 1);
}

// Two workstations adding in the same branch at once. A holds its new row in an open
// transaction; B, which must wait for it, gives up after a second with an error.
struct RaceCase {
    // One row of the race table. The text members are pasted into SQL as they stand, so they must
    // be valid isolation, table and column names; what only labels a failure.
    const char* what;
    const char* isolation;
    // Runs one add on the given connection, returns its result code and hands the id out by
    // reference. The id means something only when the code is 0.
    std::function<int(CDBRemote&, int& id)> add;
    const char* table;
    const char* idColumn;
    const char* branchColumn;
};

// Takes the connection as a parameter so that each simulated workstation adds through its own
// server session. The branch is fixed at 1, which the checks in the race tests rely on.
int RaceAddShelf(CDBRemote& s, int& id)
{
    ShelfRec r;
    r.uLibId = 1;
    r.uCompId = 1;
    r.strName = QStringLiteral("并发");
    const int rc = CCatalogStore(s).AddShelf(r);
    id = r.uId;
    return rc;
}

// The counterpart for dictionary values, with the same fixed branch 1, so both kinds of add can
// run through the same race code.
int RaceAddVariant(CDBRemote& s, int& id)
{
    VariantRec v;
    v.var_uLibId = 1;
    v.var_uClsId = 2;
    v.var_strName = QStringLiteral("中文");
    const int rc = CCatalogStore(s).AddVariant(v);
    id = v.var_uId;
    return rc;
}

// Both isolation levels are tried because InnoDB locks differently under them: repeatable read
// also locks gaps between index entries, while read committed mostly locks only the rows
// themselves. The id rule has to hold under either.
const RaceCase kRaces[] = {
    {"shelf, repeatable read", "REPEATABLE READ", RaceAddShelf, "bkShelf", "uId", "uLibId"},
    {"shelf, read committed", "READ COMMITTED", RaceAddShelf, "bkShelf", "uId", "uLibId"},
    {"variant, repeatable read", "REPEATABLE READ", RaceAddVariant, "variants", "var_uId", "var_uLibId"},
    {"variant, read committed", "READ COMMITTED", RaceAddVariant, "variants", "var_uId", "var_uLibId"},
};

TEST_F(CatalogStore, RacingAddsInOneBranchGiveTheSecondAnErrorNotATwin)
{
    for (const RaceCase& c : kRaces) {
        SCOPED_TRACE(c.what);
        // Two cases share each table, so it is emptied every round; otherwise A would not get id 1
        // in the second.
        ASSERT_EQ(store->ExecuteUtf8(StrFormat("DELETE FROM %s", c.table)), 0);
        auto a = Connect();
        auto b = Connect();
        ASSERT_TRUE(a && b);
        for (CDBRemote* s : {a.get(), b.get()})
            ASSERT_EQ(s->ExecuteUtf8(StrFormat("SET SESSION TRANSACTION ISOLATION LEVEL %s", c.isolation)), 0);
        // The timeout is in seconds and applies to B's session only. Without it the test would sit
        // through the server's much longer default wait in every round.
        ASSERT_EQ(b->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout=1"), 0);

        // The race depends on A's add joining this open transaction. If the add committed by
        // itself, A's locks would be gone before B starts and B would simply get id 2.
        ASSERT_EQ(a->Begin(), 0);
        int idA = 0, idB = 0;
        ASSERT_EQ(c.add(*a, idA), 0) << a->GetLastErrorText().toStdString();
        EXPECT_EQ(idA, 1);
        // This runs on the same thread that holds A's transaction open, so B cannot be released by
        // a commit; it returns only when its own wait ends in an error.
        EXPECT_NE(c.add(*b, idB), 0);
        EXPECT_FALSE(b->GetLastErrorText().isEmpty());
        // By default InnoDB rolls back just the timed-out statement and leaves the transaction
        // open. The add therefore has to end its own transaction, or B's next call would run
        // inside the old one.
        EXPECT_FALSE(b->InTransaction());
        ASSERT_EQ(a->Commit(), 0);

        EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM %s WHERE %s=1", c.table, c.branchColumn)), 1);
        // B tries again and gets the next id.
        ASSERT_EQ(c.add(*b, idB), 0) << b->GetLastErrorText().toStdString();
        // A's committed row has id 1, so the retry computes 1 + 1 = 2. This also shows that B's
        // connection is still usable after the timeout.
        EXPECT_EQ(idB, 2);
    }
}

// The same race with A committing while B waits: B must then either fail or take the next
// id; two rows never share one.
TEST_F(CatalogStore, ARaceDecidedWhileWaitingNeverMakesTwoRowsWithOneId)
{
    for (const RaceCase& c : kRaces) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store->ExecuteUtf8(StrFormat("DELETE FROM %s", c.table)), 0);
        auto a = Connect();
        auto b = Connect();
        ASSERT_TRUE(a && b);
        for (CDBRemote* s : {a.get(), b.get()})
            ASSERT_EQ(s->ExecuteUtf8(StrFormat("SET SESSION TRANSACTION ISOLATION LEVEL %s", c.isolation)), 0);
        ASSERT_EQ(a->Begin(), 0);
        int idA = 0, idB = 0;
        ASSERT_EQ(c.add(*a, idA), 0) << a->GetLastErrorText().toStdString();

        int rcB = -1;
        // Polled by the main thread while B is still running, hence atomic. rcB and idB are plain
        // variables because they are read only after join.
        std::atomic<bool> doneB{false};
        // Fetched before the thread starts, since from then on the connection belongs to the
        // thread and must not be used from here.
        const unsigned long idOfB = testsupport::ConnectionId(*b);
        std::thread other([&] {
            rcB = c.add(*b, idB);
            doneB = true;
        });
        // Decided while B waits on A's lock (or, if B never waits, once it is done).
        testsupport::WaitUntilWaitingOnLock(idOfB, std::string("INSERT INTO ") + c.table, [&] { return doneB.load(); });
        // Ends A's transaction and releases its locks, so a waiting B can go on and finish; the
        // join below depends on it.
        ASSERT_EQ(a->Commit(), 0);
        other.join();

        // Both outcomes are allowed. If B succeeds it must have counted A's row and taken 2; if it
        // fails it must say why.
        if (rcB == 0) {
            EXPECT_EQ(idB, 2);
        } else {
            EXPECT_FALSE(b->GetLastErrorText().isEmpty());
        }
        // Rows minus distinct ids is 0 when no id is shared. Two rows both holding id 1 would give
        // 2 - 1 = 1.
        EXPECT_EQ(Scalar(StrFormat("SELECT COUNT(*) - COUNT(DISTINCT %s) FROM %s WHERE %s=1", c.idColumn, c.table,
                                   c.branchColumn)),
                  "0");
        // A's row is always there; B's is there exactly when its add reported success, so a failed
        // add may not leave a row behind.
        EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM %s", c.table)), rcB == 0 ? 2 : 1);
    }
}

TEST_F(CatalogStore, CategoriesAreSavedByBranchAndExactCode)
{
    BookClsRec c;
    c.bkCls_strId = "I";
    c.bkCls_strName = QStringLiteral("文学");
    c.bkCls_strPId = "-";
    // 1.5, 0.25 and 2.0 have exact binary forms, so a difference after the round trip is not a
    // rounding effect.
    c.bkCls_dZuJin = 1.5f;
    c.bkCls_dChaoQiZuJin = 0.25f;
    c.bkCls_uLibId = 1;
    ASSERT_EQ(CCatalogStore(*store).SaveCategory(c), 0);
    c.bkCls_strName = QStringLiteral("文学'小说");
    c.bkCls_dZuJin = 2.0f;
    // Same branch and code as the first save, so this must overwrite the row and not add a second.
    ASSERT_EQ(CCatalogStore(*store).SaveCategory(c), 0);
    // "i" is another code than "I"; branch 2 has its own "I".
    AddCategory(1, "i", "-", "小写");
    AddCategory(2, "I", "-", "别馆文学");

    std::vector<std::unique_ptr<BookClsRec>> list;
    ASSERT_EQ(CCatalogStore(*store).ListCategories(list, 1), 0);
    // Four saves leave two rows in branch 1: "I", written twice, and "i". A comparison that
    // ignores case would have merged them into one.
    ASSERT_EQ(list.size(), 2u);
    const BookClsRec& got = *list[0];
    EXPECT_EQ(got.bkCls_strId, "I");
    EXPECT_EQ(got.bkCls_strName, QStringLiteral("文学'小说"));
    EXPECT_EQ(got.bkCls_strPId, "-");
    EXPECT_FLOAT_EQ(got.bkCls_dZuJin, 2.0f);
    EXPECT_FLOAT_EQ(got.bkCls_dChaoQiZuJin, 0.25f);
    EXPECT_EQ(got.bkCls_uLibId, 1);
    EXPECT_EQ(list[1]->bkCls_strName, QStringLiteral("小写"));
}

TEST_F(CatalogStore, CategoryListComesByParentThenCode)
{
    // Added in mixed order on purpose, so a list in order of insertion would not pass.
    AddCategory(1, "K", "-");
    AddCategory(1, "I2", "I");
    AddCategory(1, "-", "", "所有分类");
    AddCategory(1, "I", "-");
    AddCategory(1, "I1", "I");
    AddCategory(1, "A", "-");
    std::vector<std::unique_ptr<BookClsRec>> list;
    ASSERT_EQ(CCatalogStore(*store).ListCategories(list, 1), 0);
    std::vector<std::string> order;
    for (const auto& c : list)
        order.push_back(c->bkCls_strPId.toStdString() + ">" + c->bkCls_strId.toStdString());
    // Each entry reads parent>code. The root comes first because its parent is empty, then the
    // children of "-", then those of "I"; within one parent the code decides, so I1 precedes I2.
    EXPECT_EQ(order, (std::vector<std::string>{">-", "->A", "->I", "->K", "I>I1", "I>I2"}));
}

TEST_F(CatalogStore, DeletingACategoryMovesItsChildrenUpToItsParent)
{
    // Both branches get the same tree, so a delete or move that forgets the branch condition shows
    // up in branch 2.
    for (int branch : {1, 2}) {
        AddCategory(branch, "-", "", "所有分类");
        AddCategory(branch, "A", "-");
        AddCategory(branch, "A1", "A");
        AddCategory(branch, "A2", "A");
        AddCategory(branch, "A11", "A1");
        AddCategory(branch, "B", "-");
    }
    BookClsRec a;
    a.bkCls_strId = "A";
    a.bkCls_strPId = "-";
    a.bkCls_uLibId = 1;
    ASSERT_EQ(CCatalogStore(*store).DeleteCategory(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=1 AND bkCls_strId='A'"), 0);
    EXPECT_EQ(ParentOf(1, "A1"), "-");
    EXPECT_EQ(ParentOf(1, "A2"), "-");
    EXPECT_EQ(ParentOf(1, "A11"), "A1") << "grandchildren stay where they are";
    // The other branch's tree of the same codes is untouched.
    EXPECT_EQ(ParentOf(2, "A"), "-");
    EXPECT_EQ(ParentOf(2, "A1"), "A");

    // A stale record: the children follow the parent the server holds.
    BookClsRec stale;
    stale.bkCls_strId = "A1";
    stale.bkCls_strPId = "B";
    stale.bkCls_uLibId = 1;
    ASSERT_EQ(CCatalogStore(*store).DeleteCategory(stale), 0);
    // A1 itself moved under "-" in the first delete, while the stale record still claims "B". A11
    // ending up under "-" shows that the parent was read from the table and not taken from the
    // record.
    EXPECT_EQ(ParentOf(1, "A11"), "-");
    // Moving the children and deleting the row belong together, and no transaction may be left
    // open on the shared connection afterwards.
    EXPECT_FALSE(store->InTransaction());
}

TEST_F(CatalogStore, AnEmptyCategoryCodeDeletesNothingAndTheBranchIsEmptiedByName)
{
    AddCategory(1, "-", "", "所有分类");
    AddCategory(1, "A", "-");
    AddCategory(2, "-", "", "所有分类");
    BookClsRec none;
    none.bkCls_uLibId = 1;
    // The code was left empty, so the record names no category. The call must fail, and all three
    // rows stay.
    EXPECT_NE(CCatalogStore(*store).DeleteCategory(none), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls"), 3);
    ASSERT_EQ(CCatalogStore(*store).DeleteAllCategoriesOfBranch(1), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=2"), 1);
}

TEST_F(CatalogStore, PublishersAreSharedAddedAndUpdatedAsTyped)
{
    PublisherRec p;
    p.ps_strName = QStringLiteral("O'Reilly\\东南");
    p.ps_strJianPin = "OREILLYDN";
    p.ps_strIsbn = "7-5641";
    p.ps_strCity = QStringLiteral("南京");
    ASSERT_EQ(CCatalogStore(*store).AddPress(p), 0) << store->GetLastErrorText().toStdString();
    EXPECT_GT(p.ps_uId, 0);
    PublisherRec q;
    q.ps_strName = QStringLiteral("中华书局");
    ASSERT_EQ(CCatalogStore(*store).AddPress(q), 0);
    // Only growth is checked, so the test does not depend on where publisher ids begin.
    EXPECT_GT(q.ps_uId, p.ps_uId);

    q.ps_strJianPin = "ZHSJ";
    q.ps_strIsbn = "7-101";
    q.ps_strCity = QStringLiteral("北京");
    // q was added with nothing but a name; the update fills in the other columns under the same
    // id.
    ASSERT_EQ(CCatalogStore(*store).UpdatePress(q), 0);

    std::vector<std::unique_ptr<PublisherRec>> list;
    ASSERT_EQ(CCatalogStore(*store).ListPresses(list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->ps_strName, p.ps_strName);
    EXPECT_EQ(list[0]->ps_strJianPin, p.ps_strJianPin);
    EXPECT_EQ(list[1]->ps_uId, q.ps_uId);
    EXPECT_EQ(list[1]->ps_strJianPin, "ZHSJ");
    EXPECT_EQ(list[1]->ps_strIsbn, "7-101");
    EXPECT_EQ(list[1]->ps_strCity, QStringLiteral("北京"));
    // Covers both ways of writing: p was only added, q was added and then updated, and each must
    // carry an edit time.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM press WHERE ps_tmLstEdit IS NULL"), 0);

    EXPECT_NE(CCatalogStore(*store).DeletePress(0), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM press"), 2);
    ASSERT_EQ(CCatalogStore(*store).DeletePress(p.ps_uId), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM press"), 1);
}

TEST_F(CatalogStore, DictionaryValuesShareOneSerialPerBranch)
{
    EXPECT_EQ(AddVariantId(1, kVarLanguage, QStringLiteral("中文")), 1);
    EXPECT_EQ(AddVariantId(1, kVarEdition, QStringLiteral("第1版")), 2);
    EXPECT_EQ(AddVariantId(2, kVarEdition, QStringLiteral("第1版")), 1);
    // The serial runs across dictionaries: language took 1, edition 2, and the next language gets
    // 3, not 2. Branch 2 counts separately.
    EXPECT_EQ(AddVariantId(1, kVarLanguage, QStringLiteral("英文")), 3);

    // The largest id comes back after its delete.
    ASSERT_EQ(CCatalogStore(*store).DeleteVariant(1, 3), 0);
    // The largest id left is 2, so 3 is handed out again, this time to a value of a different
    // dictionary.
    EXPECT_EQ(AddVariantId(1, kVarFormat, QStringLiteral("16开")), 3);

    std::vector<std::unique_ptr<VariantRec>> langs;
    ASSERT_EQ(CCatalogStore(*store).ListVariants(langs, 1, kVarLanguage), 0);
    // Only the first language value is left: id 3 was deleted as a language and now belongs to a
    // format, and id 2 is an edition.
    ASSERT_EQ(langs.size(), 1u);
    EXPECT_EQ(langs[0]->var_uId, 1);
    EXPECT_EQ(langs[0]->var_strName, QStringLiteral("中文"));
    EXPECT_EQ(langs[0]->var_uClsId, kVarLanguage);
    EXPECT_EQ(langs[0]->var_uLibId, 1);
}

TEST_F(CatalogStore, ReplacingAValueAddsWithoutIdAndOverwritesWithOne)
{
    VariantRec v;
    v.var_uLibId = 1;
    v.var_uClsId = kVarHoldingType;
    v.var_strName = QStringLiteral("普通图书");
    ASSERT_EQ(CCatalogStore(*store).ReplaceVariant(v), 0);
    EXPECT_EQ(v.var_uId, 1);

    VariantRec imported;
    imported.var_uId = 5;
    imported.var_uLibId = 1;
    imported.var_uClsId = kVarAttachment;
    imported.var_strName = QStringLiteral("光盘");
    ASSERT_EQ(CCatalogStore(*store).ReplaceVariant(imported), 0);
    imported.var_uClsId = kVarFormat;
    imported.var_strName = QStringLiteral("精装'本");
    // Same branch and id but another dictionary. The row is identified by branch and id alone, so
    // the value moves from the attachments to the formats and no second row appears.
    ASSERT_EQ(CCatalogStore(*store).ReplaceVariant(imported), 0);
    EXPECT_EQ(Scalar("SELECT CONCAT(var_uClsId,'|',var_strName) FROM variants WHERE var_uLibId=1 AND var_uId=5"),
              "4|精装'本");
    // Follows the imported id 5, leaving 2 to 4 unused.
    EXPECT_EQ(AddVariantId(1, kVarEdition, QStringLiteral("第2版")), 6);

    v.var_strName = QStringLiteral("期刊");
    ASSERT_EQ(CCatalogStore(*store).RenameVariant(v), 0);
    EXPECT_EQ(Scalar("SELECT var_strName FROM variants WHERE var_uLibId=1 AND var_uId=1"), "期刊");
}

TEST_F(CatalogStore, DeletingValueZeroRemovesNothingAndTheBranchIsEmptiedByName)
{
    AddVariantId(1, 0, QStringLiteral("甲"));
    AddVariantId(1, 1, QStringLiteral("乙"));
    AddVariantId(2, 0, QStringLiteral("丙"));
    // Branch 0 is tried as well, so that two zeros together are not taken as "everything".
    // Dictionary number 0, by contrast, is a valid one, as the rows above show.
    for (int branch : {0, 1}) {
        SCOPED_TRACE(branch);
        EXPECT_NE(CCatalogStore(*store).DeleteVariant(branch, 0), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM variants"), 3);
    }
    ASSERT_EQ(CCatalogStore(*store).DeleteAllVariantsOfBranch(1), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM variants WHERE var_uLibId=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM variants WHERE var_uLibId=2"), 1);
}

TEST_F(CatalogStore, PurchaseWishesOfABranchComeMemberByMember)
{
    ASSERT_EQ(Exec("INSERT INTO bkHope (uId, uLib, uMemId, strMemCId, strMemName, strBkName, strBkIsbn, strBkPress,"
                   " strBkAuthor, addDate, strRemark, uStatu, editDate, strEditOper) VALUES"
                   " (1, 1, 9, 'HY00000009', '王五', '三体', '9787536692930', '重庆出版社', '刘慈欣',"
                   "  '2024-03-01 10:00:00', '想看', 2, '2024-03-02 11:00:00', '管理员'),"
                   " (2, 1, 3, 'HY00000003', '张三', '活着', '', '', '余华', '2024-03-01 09:00:00', '', 0, NULL, ''),"
                   " (3, 2, 1, 'HY00000001', '李四', '围城', '', '', '钱钟书', NULL, '', 0, NULL, ''),"
                   " (4, 1, 3, 'HY00000003', '张三', '许三观卖血记', '', '', '余华', NULL, '', 1, NULL, '')"),
              0);
    std::vector<std::unique_ptr<PurchaseWishRec>> list;
    ASSERT_EQ(CCatalogStore(*store).ListPurchaseWishes(list, 1), 0);
    // Row 3 belongs to branch 2 and drops out. Member 3's wishes, rows 2 and 4, come before member
    // 9's row 1, although that has the lowest id.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->uId, 2);
    EXPECT_EQ(list[1]->uId, 4);
    const PurchaseWishRec& w = *list[2];
    EXPECT_EQ(w.uId, 1);
    EXPECT_EQ(w.uLib, 1);
    EXPECT_EQ(w.uMemId, 9);
    EXPECT_EQ(w.strMemCId, "HY00000009");
    EXPECT_EQ(w.strMemName, QStringLiteral("王五"));
    EXPECT_EQ(w.strBkName, QStringLiteral("三体"));
    EXPECT_EQ(w.strBkIsbn, "9787536692930");
    EXPECT_EQ(w.strBkPress, QStringLiteral("重庆出版社"));
    EXPECT_EQ(w.strBkAuthor, QStringLiteral("刘慈欣"));
    EXPECT_EQ(w.addDate, "2024-03-01 10:00:00");
    EXPECT_EQ(w.strRemark, QStringLiteral("想看"));
    EXPECT_EQ(w.uStatu, 2);
    EXPECT_EQ(w.editDate, "2024-03-02 11:00:00");
    EXPECT_EQ(w.strEditOper, QStringLiteral("管理员"));

    // A failing statement gives the server's error code.
    std::vector<std::unique_ptr<PurchaseWishRec>> none;
    // 1146 is MySQL's code for a table that does not exist. It must reach the caller unchanged,
    // with the list left empty.
    EXPECT_EQ(CCatalogStore(*store).ListPurchaseWishesBySql(none, "SELECT * FROM no_such_table"), 1146);
    EXPECT_TRUE(none.empty());
}

TEST_F(CatalogStore, OldWorkstationRowsAreReadUnderTheirOwnColumnNames)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const char* setup =
        "CREATE TABLE shujia(shuJia_id, shuJia_p_id, uAsync, shuJia_name, shuJia_desc);"
        "INSERT INTO shujia VALUES(4, 2, 1, '文学架', '二楼');"
        "CREATE TABLE publisher(publish_id, publish_mc, publish_pym, publish_isbn, publish_city, uAsync);"
        "INSERT INTO publisher VALUES(8, '译林出版社', 'YLCBS', '7-5447', '南京', 1);"
        "CREATE TABLE variants(var_cls_id, var_id, var_mc, uAsync);"
        "INSERT INTO variants VALUES(2, 6, '英文', 1);";
    ASSERT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // The inner block destroys the results before the database is closed; sqlite3_close
        // refuses to close a connection that still has unfinalized statements.
        lumSqliteResult shelves(db), presses(db), values(db);
        ASSERT_EQ(shelves.Exec("select * from shujia"), 0);
        ASSERT_EQ(presses.Exec("select * from publisher"), 0);
        ASSERT_EQ(values.Exec("select * from variants"), 0);

        // Each table holds one row, fetched as number 1. The old tables have no branch column, so
        // the caller passes the branch, here 5, and it must end up in uLibId.
        const ShelfRec s = ShelfRec::FromOldLocalRow(*shelves.GetRow(1), 5);
        EXPECT_EQ(s.uId, 4);
        EXPECT_EQ(s.uPId, 2);
        EXPECT_EQ(s.uAsync, 1);
        EXPECT_EQ(s.strName, QStringLiteral("文学架"));
        EXPECT_EQ(s.strDesc, QStringLiteral("二楼"));
        EXPECT_EQ(s.uLibId, 5);

        // No branch is passed here, because publishers are shared between branches.
        const PublisherRec p = PublisherRec::FromOldLocalRow(*presses.GetRow(1));
        EXPECT_EQ(p.ps_uId, 8);
        EXPECT_EQ(p.ps_strName, QStringLiteral("译林出版社"));
        EXPECT_EQ(p.ps_strJianPin, "YLCBS");
        EXPECT_EQ(p.ps_strIsbn, "7-5447");
        EXPECT_EQ(p.ps_strCity, QStringLiteral("南京"));
        EXPECT_EQ(p.uAsync, 1);

        // In this table the dictionary number comes before the id. The distinct values 2 and 6
        // would reveal a mix-up of the two.
        const VariantRec v = VariantRec::FromOldLocalRow(*values.GetRow(1), 5);
        EXPECT_EQ(v.var_uClsId, 2);
        EXPECT_EQ(v.var_uId, 6);
        EXPECT_EQ(v.var_strName, QStringLiteral("英文"));
        EXPECT_EQ(v.uAsync, 1);
        EXPECT_EQ(v.var_uLibId, 5);
    }
    sqlite3_close(db);
}

// The demo database: server/demo.sql loaded over the schema.
class DemoCatalogue : public testsupport::RemoteStoreTest {
protected:
    // Runs once for the suite, so its tests share one loaded database and see each other's
    // changes. The base version is hidden by this one and must be called first, since the script
    // needs the schema in place.
    static void SetUpTestSuite()
    {
        RemoteStoreTest::SetUpTestSuite();
        if (!db->Ok())
            return;
        std::string error;
        MYSQL* conn = testsupport::ConnectAdmin(error, db->Name().c_str(), true);
        if (conn) {
            error = testsupport::RunSqlFile(conn, TESSEL_SOURCE_DIR "/server/demo.sql");
            mysql_close(conn);
        }
        // Holds the connection error if no connection was made, otherwise the result of running
        // the script; empty means the demo data loaded.
        loadError = error;
    }
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Repeated for every test, so a demo script that did not load is reported as such and not
        // as a string of puzzling mismatches.
        ASSERT_EQ(loadError, "");
    }
    // Static because it is filled before any test object exists.
    static std::string loadError;
};
std::string DemoCatalogue::loadError;

TEST_F(DemoCatalogue, TheUnspentDemoVouchersPayToday)
{
    std::vector<std::unique_ptr<CouponRec>> usable;
    // Asks with the current date, so the demo vouchers have to be usable on whatever day the test
    // runs. Exactly two codes are expected, in this order.
    ASSERT_EQ(CMoneyStore(*store).ListUsableCoupons(usable, 1, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))), 0)
        << store->GetLastErrorText().toStdString();
    std::vector<std::string> codes;
    for (const auto& c : usable)
        codes.push_back(c->co_strSN.toStdString());
    EXPECT_EQ(codes, (std::vector<std::string>{"DJQ20260002", "DJQ20260003"}));
}

TEST_F(DemoCatalogue, EachBranchHasAConsistentCatalogue)
{
    EXPECT_EQ(Scalar("SELECT cmp_strCompName FROM companys WHERE cmp_uCompId=1"), "Pellam演示公司");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(lb_uId ORDER BY lb_uId) FROM librarys WHERE lb_uCompId=1"), "1,2");
    for (int branch : {1, 2}) {
        SCOPED_TRACE(branch);
        // The root's parent must be an empty string and not NULL: CONCAT with a NULL argument
        // gives NULL, and the comparison would fail.
        EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(bkCls_strName,'|',bkCls_strPId) FROM bkCls WHERE bkCls_uLibId=%d"
                                   " AND bkCls_strId='-'",
                                   branch)),
                  "所有分类|");
        // Every parent of a category or shelf exists in the same branch.
        EXPECT_EQ(Scalar(StrFormat("SELECT COUNT(*) FROM bkCls c WHERE c.bkCls_uLibId=%d AND c.bkCls_strId<>'-' AND"
                                   " NOT EXISTS (SELECT 1 FROM bkCls p WHERE p.bkCls_uLibId=c.bkCls_uLibId AND"
                                   " p.bkCls_strId=c.bkCls_strPId)",
                                   branch)),
                  "0");
        // A parent of 0 marks a top-level shelf, so those are left out of the search for missing
        // parents.
        EXPECT_EQ(Scalar(StrFormat("SELECT COUNT(*) FROM bkShelf s WHERE s.uLibId=%d AND s.uPId<>0 AND NOT EXISTS"
                                   " (SELECT 1 FROM bkShelf p WHERE p.uLibId=s.uLibId AND p.uId=s.uPId)",
                                   branch)),
                  "0");
        // Six distinct numbers between 0 and 5 mean that each of the dictionaries 0 to 5 has at
        // least one value in this branch.
        EXPECT_EQ(Scalar(StrFormat("SELECT COUNT(DISTINCT var_uClsId) FROM variants WHERE var_uLibId=%d AND"
                                   " var_uClsId BETWEEN 0 AND 5",
                                   branch)),
                  "6");
        // The serials go on after the demo rows.
        ShelfRec s;
        s.uLibId = branch;
        s.uCompId = 1;
        s.strName = QStringLiteral("试用书架");
        ASSERT_EQ(CCatalogStore(*store).AddShelf(s), 0) << store->GetLastErrorText().toStdString();
        // The new shelf must hold the largest id of its branch, and an id above 1 shows that demo
        // shelves were there before it.
        EXPECT_EQ(std::to_string(s.uId), Scalar(StrFormat("SELECT MAX(uId) FROM bkShelf WHERE uLibId=%d", branch)));
        EXPECT_GT(s.uId, 1);
    }
    // Checked once outside the loop, since publishers do not belong to a branch. A lower bound
    // lets the demo list grow.
    EXPECT_GE(std::stoi(Scalar("SELECT COUNT(*) FROM press")), 12);
}

} // namespace
