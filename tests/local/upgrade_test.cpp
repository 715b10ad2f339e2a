// The upgrade chain on cache files: a file without a version row is brought to version 11.
#include "local_fixture.h"
#include "oldlayout.h"

#include "local/localschema.h"

#include <sqlite3.h>

namespace upgrade_test {

namespace {

using localtest::Columns;
using localtest::LocalFileTest;
using localtest::Scalar;

// The member table of a cache file before version 11: no nickname.
const char* const kMemberV10 =
    "DROP TABLE member;"
    "CREATE TABLE member (mem_uId integer unsigned NOT NULL, mem_uLibId integer NOT NULL, mem_uCompId integer,"
    " mem_strCardId varchar(30), mem_strName varchar(100), mem_strJianPin varchar(100), mem_strBirth varchar(30),"
    " mem_uSex integer unsigned, mem_strShenFenz varchar(20), mem_strPhone varchar(100), mem_strEmail varchar(100),"
    " mem_uStatu integer DEFAULT '0', mem_uReadBkCount integer DEFAULT '0', mem_dYuE float, mem_strPwd varchar(30),"
    " uReferrer integer, strInfoFrom varchar(50), strReferrer varchar(30), mem_strAddDate date,"
    " mem_uAddOper integer unsigned, mem_strAddOper varchar(30), mem_strEditDate datetime,"
    " mem_uEditOper integer unsigned, mem_strEditOper varchar(30), strAddr varchar(100), mem_strRemark varchar,"
    " uAsync integer, PRIMARY KEY (mem_uId, mem_uLibId));";

// Neither row names its columns, so each must list 27 values in the order of the table above. The
// rows differ where a copy could go astray: member 8 has a quote in its name, status 9 instead of
// the default 0, and empty strings where member 7 has text.
const char* const kTwoMembers =
    "INSERT INTO member VALUES(7, 2, 1, 'HY00000007', '张三', 'zs', '2015-03-01', 1, '110', '13800000007', 'a@b.c',"
    " 0, 4, 12.5, '', 3, '朋友', '李四', '2024-01-02', 1, 'admin', '2024-02-03 10:00:00', 1, 'admin', '北京', '备注', 1);"
    "INSERT INTO member VALUES(8, 3, 1, 'HY00000008', 'O''Neil', 'on', '', 0, '', '', '', 9, 0, 0, '', 0, '', '', '',"
    " 1, 'admin', '', 1, 'admin', '', '', 1);";

class CacheUpgrade : public LocalFileTest {
protected:
    // A cache file of the layout before version 11, with no version row and two members.
    std::unique_ptr<CDBLocal> OldCacheFile()
    {
        // The store starts in the current layout and only member and DBINFO are put back, so the
        // other tables need no upgrade. Failures are reported with EXPECT because gtest's ASSERT
        // macros return without a value and don't compile in a function that returns one.
        auto store = NewCacheFile();
        EXPECT_EQ(store->ExecuteUtf8(kMemberV10), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(store->ExecuteUtf8(kTwoMembers), 0) << store->GetLastErrorText().toStdString();
        // The version lives under key 1, so clearing the table removes it. The key 4 row is there
        // to show that the upgrade leaves other rows alone.
        EXPECT_EQ(store->ExecuteUtf8("delete from DBINFO;"
                                     "insert into DBINFO values(4, '2024-05-06 07:08:09');"),
                  0);
        return store;
    }

    static QStringList CurrentColumns()
    {
        // The names keep the order of kCacheMemberColumns, so comparing with this list checks
        // column positions as well as presence.
        QStringList names;
        for (const char* c : kCacheMemberColumns)
            names << c;
        return names;
    }
};

TEST_F(CacheUpgrade, AFileWithoutAVersionRowGetsTheNicknameColumnAndVersionEleven)
{
    auto store = OldCacheFile();
    // Proves the old layout is really in place; on a table that already had the nickname the
    // checks below would show nothing.
    ASSERT_EQ(Columns(*store, "member").size(), 27);

    // UpgradeDB returns the version the file has reached, not an error code, so a chain that stops
    // early shows up as a lower number.
    EXPECT_EQ(store->UpgradeDB(), 11) << store->GetLastErrorText().toStdString();

    const QStringList columns = Columns(*store, "member");
    EXPECT_EQ(columns, CurrentColumns());
    EXPECT_EQ(columns.indexOf("mem_strNickName"), columns.indexOf("mem_strJianPin") + 1);

    EXPECT_EQ(Scalar(*store, "select count(*) from member"), "2");
    // In SQLite a NULL operand makes the whole || result NULL, hence the ifnull around the
    // nickname, which the old row never had. The empty field between zs and the birth date is that
    // nickname; values shifted by one column would show up here.
    EXPECT_EQ(Scalar(*store, "select mem_strName || '|' || mem_strJianPin || '|' || ifnull(mem_strNickName, '') || '|' ||"
                             " mem_strBirth || '|' || mem_dYuE || '|' || strReferrer || '|' || mem_strRemark || '|' ||"
                             " uAsync from member where mem_uId=7"),
              "张三|zs||2015-03-01|12.5|李四|备注|1");
    EXPECT_EQ(Scalar(*store, "select mem_strName || mem_uStatu from member where mem_uId=8 and mem_uLibId=3"), "O'Neil9");

    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=1"), "11");
    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=4"), "2024-05-06 07:08:09")
        << "the synchronisation times stay";
    EXPECT_EQ(localtest::SchemaNames(*store, "table"),
              (QStringList{"DBINFO", "member", "membkcards", "memtype", "press", "t_teacher"}))
        << "no temporary table is left";

    // The key of the rebuilt table still makes a copied member replace its row.
    ASSERT_EQ(store->ExecuteUtf8("replace into member(mem_uId, mem_uLibId, mem_strName) values(7, 2, '张三丰')"), 0);
    // Member 7 of library 2 exists already, so the replace must overwrite it. Had the rebuild lost
    // the primary key on mem_uId and mem_uLibId, the count would be 3.
    EXPECT_EQ(Scalar(*store, "select count(*) from member"), "2");
}

TEST_F(CacheUpgrade, ACurrentCacheIsLeftAlone)
{
    auto store = NewCacheFile();
    ASSERT_EQ(store->ExecuteUtf8("insert into member(mem_uId, mem_uLibId, mem_strNickName) values(1, 1, '小明')"), 0);
    // The stored CREATE statements serve as a fingerprint of the schema: even a rebuild to the
    // same columns with different wording would change this text.
    const std::string before = Scalar(*store, "select group_concat(sql, ';') from sqlite_master");
    EXPECT_EQ(store->UpgradeDB(), 11);
    EXPECT_EQ(Scalar(*store, "select group_concat(sql, ';') from sqlite_master"), before);
    EXPECT_EQ(Scalar(*store, "select mem_strNickName from member"), "小明");
}

TEST_F(CacheUpgrade, ANicknameColumnThatIsAlreadyThereKeepsItsValues)
{
    auto store = NewCacheFile();
    // Only the version row goes, while the table keeps its current layout. The step then runs on a
    // table that has the column, and must not blank the nickname as it would for an old file.
    ASSERT_EQ(store->ExecuteUtf8("insert into member(mem_uId, mem_uLibId, mem_strNickName) values(1, 1, '小明');"
                                 "delete from DBINFO where iKey=1;"),
              0);
    EXPECT_EQ(store->UpgradeDB(), 11);
    EXPECT_EQ(Columns(*store, "member"), CurrentColumns());
    EXPECT_EQ(Scalar(*store, "select mem_strNickName from member"), "小明");
}

TEST_F(CacheUpgrade, AFailedStepLeavesTheFileAtItsVersionAndUnchanged)
{
    // A stand-alone member table has no mem_uId: the copy fails.
    auto store = NewCacheFile();
    ASSERT_EQ(store->ExecuteUtf8("DROP TABLE member; CREATE TABLE member(mem_id INTEGER PRIMARY KEY, mem_xm text);"
                                 "insert into member values(1, '旧');"
                                 "delete from DBINFO where iKey=1;"),
              0);
    // With no version row the file counts as version 10, so 10 here means that the step to 11 did
    // not take effect.
    EXPECT_EQ(store->UpgradeDB(), 10);
    EXPECT_TRUE(store->GetLastErrorText().contains("mem_uId")) << store->GetLastErrorText().toStdString();
    // Columns, row and version are checked separately: a step that failed after dropping the
    // table, or after writing the version, would be caught by one of them.
    EXPECT_EQ(Columns(*store, "member"), (QStringList{"mem_id", "mem_xm"}));
    EXPECT_EQ(Scalar(*store, "select mem_xm from member"), "旧");
    EXPECT_EQ(Scalar(*store, "select count(*) from DBINFO where iKey=1"), "0");
    // SQLite refuses a BEGIN inside an open transaction, so success here shows that the failed
    // step ended its own.
    EXPECT_EQ(store->ExecuteUtf8("BEGIN;"), 0) << "no transaction is left open";
}

TEST_F(CacheUpgrade, AFileOfAnotherLayoutStopsAtItsVersionUnchanged)
{
    // A cache file claiming an old stand-alone version has none of the tables the steps need.
    for (int version : {1, 3, 5, 9}) {
        SCOPED_TRACE(version);
        // Each version gets a file of its own, so no round sees what an earlier one left,
        // including the transaction opened at its end.
        auto store = NewCacheFile(QStringLiteral("old%1.db").arg(version));
        ASSERT_EQ(store->SetVersion(version), 0);
        // The dump is taken after SetVersion, so the version row belongs to the state that must
        // survive.
        const std::string before = localtest::DumpFile(*store);
        // The result equals the starting version, so the very first step of the chain has to fail,
        // whichever version the file claims.
        EXPECT_EQ(store->UpgradeDB(), version);
        EXPECT_FALSE(store->GetLastErrorText().isEmpty());
        EXPECT_EQ(localtest::DumpFile(*store), before);
        EXPECT_EQ(store->ExecuteUtf8("BEGIN;"), 0) << "no transaction is left open";
    }
}

TEST_F(CacheUpgrade, RecreatingTheMemberTableLeadsBackToACompleteCopy)
{
    auto store = NewCacheFile();
    // Key 4 and key 2 get the same time on purpose: afterwards only key 4 may be gone, since the
    // emptied table concerns the member copy alone.
    ASSERT_EQ(store->ExecuteUtf8("insert into member(mem_uId, mem_uLibId) values(1, 1);"
                                 "insert into DBINFO values(4, '2024-05-06 07:08:09');"
                                 "insert into DBINFO values(2, '2024-05-06 07:08:09');"),
              0);
    ASSERT_EQ(store->RecreateMemberTable(), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar(*store, "select count(*) from member"), "0");
    // RecreateMemberTable builds the 27-column table without the nickname, which is why the
    // UpgradeDB call below is still needed.
    EXPECT_EQ(Columns(*store, "member").size(), 27);
    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=4"), "") << "all members are copied again";
    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=2"), "2024-05-06 07:08:09");

    // The next start brings it to the current layout.
    EXPECT_EQ(store->UpgradeDB(), 11);
    EXPECT_EQ(Columns(*store, "member"), CurrentColumns());
}

TEST_F(CacheUpgrade, AStepOpensAClosedStoreAndClosesItAgain)
{
    auto store = OldCacheFile();
    store->Close();
    // Called directly, a step returns 0 on success, unlike UpgradeDB, which returns a version.
    EXPECT_EQ(store->UpgradeTo11(), 0) << store->GetLastErrorText().toStdString();
    // The step must restore the state it found. The store therefore has to be opened again before
    // the queries below can run.
    EXPECT_FALSE(store->IsOpen());
    ASSERT_EQ(store->Open(), 0);
    EXPECT_EQ(Columns(*store, "member"), CurrentColumns());
    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=1"), "11");
}

TEST_F(CacheUpgrade, DuplicateBarcodesAreCountedPerRow)
{
    auto store = NewStore();
    // A failed query gives -1, which keeps it apart from the 0 of an empty table checked next.
    EXPECT_EQ(store->CountDupBarcodes(), -1) << "no book table";
    ASSERT_EQ(store->ExecuteUtf8("create table bookinfo(book_id integer primary key, book_tm text);"), 0);
    EXPECT_EQ(store->CountDupBarcodes(), 0);
    ASSERT_EQ(store->ExecuteUtf8("insert into bookinfo(book_tm) values('A'),('A'),('A'),('B'),('C'),('C');"), 0);
    // Every row that shares its barcode counts: three A and two C make 5, and the single B adds
    // nothing. Counting only surplus copies would give 3, counting repeated barcodes 2.
    EXPECT_EQ(store->CountDupBarcodes(), 5);
}

} // namespace

}  // namespace upgrade_test
