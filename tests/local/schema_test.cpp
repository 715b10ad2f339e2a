// The cache file that init.dll builds, and the built-in stand-alone schema with its seed rows.
#include "local_fixture.h"

#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "local/localschema.h"
#include "msg_recorder.h"
#include "platform/debugout.h"

#include <QFile>

#include <sqlite3.h>

namespace {

using localtest::Columns;
using localtest::LocalFileTest;
using localtest::Scalar;
using localtest::SchemaNames;

using CacheSchema = LocalFileTest;

// The expected lists are compared with their order, so a table or column that moves in the script
// fails here as surely as one that is missing.
TEST_F(CacheSchema, InitScriptBuildsTheVersionElevenCache)
{
    auto store = NewCacheFile();
    EXPECT_EQ(SchemaNames(*store, "table"),
              (QStringList{"DBINFO", "member", "membkcards", "memtype", "press", "t_teacher"}));
    // One row whose key is 1 and whose value is 11 gives "1:1=11"; a second version row would
    // change the count and the joined text.
    EXPECT_EQ(Scalar(*store, "select count(*) || ':' || group_concat(iKey || '=' || strValue) from DBINFO"), "1:1=11");
    int version = 0;
    EXPECT_EQ(store->GetVersion(version), 0);
    EXPECT_EQ(version, 11);
    // UpgradeDB answers with the version reached, not with 0 for success; a cache already at 11
    // has no step left and reports 11.
    EXPECT_EQ(store->UpgradeDB(), 11);

    QStringList expected;
    for (const char* c : kCacheMemberColumns)
        expected << c;
    EXPECT_EQ(Columns(*store, "member"), expected);
    // This table spells its sync column Async, where the other writers below use uAsync; last()
    // needs a list that is not empty.
    EXPECT_EQ(Columns(*store, "membkcards").last(), "Async");
    // These are as many columns as the t_teacher writer below names in its statement.
    EXPECT_EQ(Columns(*store, "t_teacher").size(), 30);
}

// Two sources declare the member table: the init script and CacheMemberTableSql. Both are built in
// files of their own and compared column by column, so a change to one must be made in the other.
TEST_F(CacheSchema, TheUpgradeBuildsTheSameMemberTableAsTheScript)
{
    auto cache = NewCacheFile();
    auto other = NewStore("other.db");
    ASSERT_EQ(other->ExecuteUtf8(CacheMemberTableSql("member", true)), 0);
    // Gives one text per column with its name, type, not-null flag, default and key position, in
    // declared order. Rows of a query result count from 1 to nRow, and a null result gives an
    // empty list.
    auto declared = [](CDBLocal& s) {
        QStringList out;
        auto r = s.QueryTable("PRAGMA table_info(member);");
        for (int i = 1; r && i <= r->nRow; ++i) {
            auto row = r->GetRow(i);
            out << row->GetString("name") + " " + row->GetString("type") + " " + row->GetString("notnull") + " " +
                       row->GetString("dflt_value") + " " + row->GetString("pk");
        }
        return out;
    };
    EXPECT_EQ(declared(*cache), declared(*other));
}

// The statements of the cache writers: a server row copied again replaces its copy.
struct WriterCase {
    // Names the table for the trace and for the row count.
    const char* table;
    const char* statement; // %d is the changing value
    // Reads back the text that changes between the two runs, not the key.
    const char* keyOf;     // a select of the stored value
};

// SQLite's replace removes an old row only when the new one collides with a primary key or unique
// index. Without the right key on a table, the second run would add a row and the count would be
// 2.
TEST_F(CacheSchema, TheKeysMakeEveryCacheWriterReplaceItsRow)
{
    // Each statement keeps its key values fixed and changes one text through %d. It goes through
    // StrFormat, so a literal percent sign in it would have to be doubled.
    const WriterCase cases[] = {
        {"press",
         "replace INTO press(ps_uId,ps_strName,ps_strJianPin,ps_strIsbn,ps_strCity,uAsync) "
         "VALUES(3,'出版社%d','cbs','7-1','北京',1);",
         "select ps_strName from press"},
        {"t_teacher",
         "replace INTO t_teacher(uTeacherId,uCompId,strCardId,strName,strJianPin,uSex,bTeacher,strShenFenZheng,"
         "birthDay,strPhone,strPwd,strAddr,uJiaoYuBeiJing,joinDate,strPolitics,strMinZu,strLibId,uRoleId,strRoleName,"
         "strRoleValue,uStatu,addDate,uAddOper,strAddOper,editDate,uEditOper,strEditOper,strRemark,bAllowLogin,uAsync) "
         "VALUES(4,1,'JG004','王%d','w',0,1,'','','139','','',0,'','','','1,2',2,'r','01',0,'',1,'a','',1,'a','',1,1);",
         "select strName from t_teacher"},
        {"memtype",
         "replace INTO memtype(mt_uCompId,mt_uLibId,mt_uId,mt_strName,mt_uYouXiaoQi,mt_uYajin,mt_uHuifei,mt_uPower,"
         "mt_uShouFeiMode,mt_dFeiYong,mt_uTimes,mt_dChaoQiJs,mt_uChiShuCount,mt_uRenewTimes,mt_uChiShuDay,mt_dLostBei,"
         "mt_fZheKou,mt_uHoliday,mt_uOperId,mt_strOperDate,uAsync) "
         "VALUES(1,2,5,'卡%d',12,100,0,0,0,1.5,0,0.1,3,1,30,2.0,0.85,0 ,1,'',1);",
         "select mt_strName from memtype"},
        {"member",
         "replace INTO member(mem_uId,mem_uLibId,mem_uCompId,mem_strCardId,mem_strName,mem_strJianPin,mem_strNickName,"
         "mem_strBirth,mem_uSex,mem_strShenFenz,mem_strPhone,mem_strEmail,mem_uStatu,mem_uReadBkCount,mem_dYuE,"
         "mem_strPwd,uReferrer,strInfoFrom,strReferrer,mem_strAddDate,mem_uAddOper,mem_strAddOper,mem_strEditDate,"
         "mem_uEditOper,mem_strEditOper,strAddr,mem_strRemark,uAsync) "
         "VALUES(8,2,1,'HY00000008','李%d','l','','',1,'','138','',0,0,0.000000,'',0,'','','',1,'a','',1,'a','','',1);",
         "select mem_strName from member"},
        {"membkcards",
         "replace INTO membkcards(uId,uCompId,uLibId,uMemId,strMemCId,strMemName,strJianPin,uMemSex,strMemPhone,uTypeId,"
         "strTpName,uStatu,uLeftTimes,strAddDate,uAddOper,strAddOper,strExpDate,uSaleTeacher,uRenewTeacher,"
         "strRenewDate,strEditDate,uEditOper,strEditOper,strRemark,Async) values (9, 1 , 2 , 8 ,'HY00000008','卡主%d' ,"
         "'k' ,1  ,'138',5 ,'t' ,0 ,0 ,'',1,'a','', 0, 0,'','',1, 'a', '',1) ;",
         "select strMemName from membkcards"},
    };
    // One file serves all the cases, since each of them writes to a table of its own.
    auto store = NewCacheFile();
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.table);
        // The first round inserts, for example, 出版社1; the second writes 出版社2 under the same key.
        for (int n = 1; n <= 2; ++n)
            ASSERT_EQ(store->ExecuteUtf8(StrFormat(c.statement, n)), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(Scalar(*store, std::string("select count(*) from ") + c.table), "1");
        // The last byte is enough: the text is UTF-8, but the digit at its end takes a single
        // byte.
        EXPECT_EQ(Scalar(*store, c.keyOf).back(), '2') << "the later copy wins";
    }
    // The memtype statement leaves mt_uChiShuXz out, so the column's default must supply the
    // value. A replace writes a whole new row, so it would not carry over an earlier value either.
    EXPECT_EQ(Scalar(*store, "select mt_uChiShuXz from memtype"), "0") << "a limit the writer never fills reads 0";
}

// The script must take effect as a whole or not at all. Its copy gets a second press table at the
// end, so the error comes after the script's own tables were created and all of them have to be
// undone.
TEST_F(CacheSchema, AFailingInitScriptLeavesTheNewFileWithoutTables)
{
    QFile source(localtest::InitScriptPath());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The altered script is a copy in the test's own folder; the real one is only read.
    const QString broken = Path("init.dll");
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(source.readAll() + "\nCREATE TABLE press (x);\n");
    // Closing writes out what QFile still buffers, before RunScript opens the same path.
    out.close();

    auto store = NewStore();
    EXPECT_EQ(store->RunScript(broken), SQLITE_ERROR);
    EXPECT_TRUE(SchemaNames(*store, "table").isEmpty());
}

// ---- built-in stand-alone schema ----

class BuiltInSchema : public LocalFileTest {
protected:
    // Builds a complete database in the order the steps need: the password first, because SeedData
    // writes the administrator's row from it, then the tables, the views and the rows. It uses
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<CDBLocal> Seeded(const QString& initialPassword = QString())
    {
        auto store = NewStore();
        store->SetInitialUserPassword(initialPassword);
        EXPECT_EQ(store->CreateTables(), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(store->CreateViews(), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(store->SeedData(), 0) << store->GetLastErrorText().toStdString();
        return store;
    }
    // Records the message boxes raised during a test; an empty Shown() means that the store left
    // the reporting to its caller.
    testsupport::MsgRecorder boxes;
};

TEST_F(BuiltInSchema, TheListsBuildTheWholeStandAloneDatabase)
{
    auto store = Seeded();
    EXPECT_EQ(SchemaNames(*store, "table").size(), 21);
    EXPECT_EQ(SchemaNames(*store, "view"), (QStringList{"BookBrowView", "bookView", "fullMemView", "liushuiview"}));
    // The list has one entry more than there are tables: an empty text closes it, so 22 entries
    // build 21 tables.
    EXPECT_EQ(BuiltInTableList().size(), 22u);
    EXPECT_TRUE(BuiltInTableList().back().empty());

    // Values are compared as text. The 275 categories are the root, 22 classes under it and 252
    // subdivisions. The role's 4294967295 is 2^32-1, all 32 bits set, which includes each of the
    // 21 rights from 1 to 1048576.
    const std::pair<const char*, const char*> counts[] = {
        {"select count(*) from bookCls", "275"},
        {"select count(*) from bookCls where bookCls_fl=1", "22"},
        {"select count(*) from bookCls where bookCls_sfbz is not null or bookCls_cqsfbz is not null", "0"},
        {"select count(*) from variants", "17"},
        {"select count(*) from shuJia", "5"},
        {"select count(*) from publisher", "2"},
        {"select count(*) from USERS", "1"},
        {"select count(*) from ROLES", "1"},
        {"select VER from DBINFO", "9.0"},
        {"select count(*) from POW", "21"},
        {"select UROLE || ':' || P_VALUE from ROLES", "超级用户:4294967295"},
        {"select NAME || ':' || role_id || ':' || locked from USERS", "admin:1:0"},
        {"select group_concat(var_mc, '/') from variants where var_cls_id=4", "8开/16开/24开/32开"},
        {"select shuJia_p_id || ':' || shuJia_name from shuJia where shuJia_id=3", "2:001"},
        {"select ifnull(shuJia_p_id, 'root') from shuJia where shuJia_id=1", "root"},
        {"select publish_pym from publisher where publish_mc='清华大学出版社'", "qhdxcbs"},
    };
    for (const auto& [sql, want] : counts)
        EXPECT_EQ(Scalar(*store, sql), want) << sql;
    EXPECT_TRUE(boxes.Shown().empty());
}

// Category ids run through the tree depth first, each class followed by its subdivisions, so a
// category inserted in the middle shifts every later id. The check of the first letters leaves out
// the root, whose name begins with a hyphen instead of a class letter.
TEST_F(BuiltInSchema, TheCategoryTreeIsTheClassificationsFirstTwoLevels)
{
    auto store = Seeded();
    const std::pair<int, const char*> rows[] = {
        {1, "-所有分类"},
        {2, "A-马克思主义、列宁主义、毛泽东思想、邓小平理论"},
        {3, "A1-马克思、恩格斯著作"},
        {11, "B-哲学、宗教"},
        {17, "B-4-哲学教育与普及"},
        {47, "D34-各国共产党"},
        {111, "I-文学"},
        {117, "I5-各国文学"},
        {225, "T-工业技术"},
        {241, "TP-自动化技术、计算机技术"},
        {268, "Z-综合性图书"},
        {275, "Z8-图书目录、文摘、索引"},
    };
    for (const auto& [id, name] : rows)
        EXPECT_EQ(Scalar(*store, StrFormat("select bookCls_mc from bookCls where bookCls_id=%d", id)), name) << id;
    EXPECT_EQ(Scalar(*store, "select ifnull(bookCls_fl, 'none') from bookCls where bookCls_id=1"), "none");

    // Every subdivision hangs under its class, whose code starts it.
    EXPECT_EQ(Scalar(*store, "select count(*) from bookCls c join bookCls p on c.bookCls_fl = p.bookCls_id "
                             "where p.bookCls_id > 1 and substr(c.bookCls_mc, 1, 1) <> substr(p.bookCls_mc, 1, 1)"),
              "0");
    // The gaps show the size of each class: A has id 2 and B has 11, so A's subdivisions take the
    // eight ids 3 to 10.
    const char* const classIds = "2,11,27,42,61,73,85,92,111,120,132,145,157,163,171,191,212,225,246,251,255,268";
    EXPECT_EQ(Scalar(*store, "select group_concat(bookCls_id) from (select bookCls_id from bookCls "
                             "where bookCls_fl=1 order by bookCls_id)"),
              classIds);
    // In LIKE the underscore stands for any one character, so a name passes only if something
    // follows a hyphen; a bare "A-" would be counted.
    EXPECT_EQ(Scalar(*store, "select count(*) from bookCls where bookCls_mc not like '%-_%'"), "0")
        << "every name has a caption";
}

TEST_F(BuiltInSchema, TheRightsAreRewrittenWithTheirPowersOfTwo)
{
    auto store = Seeded();
    // Ids start at 1, but names and bits start at 0: right 20 is kRightNames[19] with the value 1
    // << 19 = 524288.
    for (int i = 1; i <= 21; ++i) {
        EXPECT_EQ(Scalar(*store, StrFormat("select DESCRIB || ':' || POW_VALUE from POW where POW_ID=%d", i)),
                  std::string(kRightNames[i - 1]) + ":" + std::to_string(1 << (i - 1)));
    }
    // The same right written out, so that a shift in the name list, which the loop above would
    // follow, still fails.
    EXPECT_EQ(Scalar(*store, "select DESCRIB || ':' || POW_VALUE from POW where POW_ID=20"), "设置系统参数:524288");

    // Spoils every name and adds a 22nd row, so that SeedRights has both to repair and to remove.
    ASSERT_EQ(store->ExecuteUtf8("update POW set DESCRIB='x'; insert into POW(DESCRIB) values('extra');"), 0);
    EXPECT_EQ(store->SeedRights(), 0);
    // If the extra row stayed beside the 21 restored names, the count would be 22.
    EXPECT_EQ(Scalar(*store, "select count(*) from POW where DESCRIB <> 'x'"), "21");
}

// Creating a view proves little, since SQLite resolves its tables and columns only when it is
// read. Each view is therefore queried over one row of each kind.
TEST_F(BuiltInSchema, EveryViewButTheOldMemberViewCanBeRead)
{
    auto store = Seeded();
    // The numbers are ids of seeded rows: publisher 2, shelf 3, category 241, user 1. The loan and
    // the cash-flow entry refer to the book and member just inserted, which get id 1 in their
    // fresh tables.
    ASSERT_EQ(store->ExecuteUtf8("insert into bookInfo(book_tm, book_mc, book_gclxid, book_cbs, book_szsj, book_fl, "
                                 "book_lrczyid) values('B1', '书', 1, 2, 3, 241, 1);"
                                 "insert into member(mem_cId, mem_xm) values('HY1', '读者');"
                                 "insert into bookBrow(bookbor_dzid, bookbor_tsid) values(1, 1);"
                                 "insert into liushui(mem_id, Oper_id) values(1, 1);"),
              0);
    // In SQL a null operand makes the whole || text null, so one join that finds no row spoils the
    // entire result, not just its own part.
    EXPECT_EQ(Scalar(*store, "select tiaoma || fenlei || guancang || pubname || shuja || opername from bookView"),
              "B1TP-自动化技术、计算机技术图书清华大学出版社001admin");
    EXPECT_EQ(Scalar(*store, "select mem_cId || book_tm || publish_mc || shuJia_name from BookBrowView"),
              "HY1B1清华大学出版社001");
    EXPECT_EQ(Scalar(*store, "select mem_xm || oper from liushuiview"), "读者admin");
    // The view exists, as the list of views shows, but its select fails, which QueryTable reports
    // as a null result.
    EXPECT_EQ(store->QueryTable("select * from fullMemView"), nullptr);
}

TEST_F(BuiltInSchema, TheAdministratorGetsAHashOfTheConfiguredPasswordOrNone)
{
    auto without = Seeded();
    EXPECT_EQ(Scalar(*without, "select PWD from USERS where NAME='admin'"), "") << "no password built in";

    // A second file name keeps this database apart from the one Seeded() made under the default
    // name.
    auto with = NewStore("with.db");
    with->SetInitialUserPassword("246810");
    ASSERT_EQ(with->CreateTables(), 0);
    ASSERT_EQ(with->SeedData(), 0);
    const std::string stored = Scalar(*with, "select PWD from USERS where NAME='admin'");
    // The stored text must differ from the password and still verify against it; the first check
    // alone would accept any garbage.
    EXPECT_NE(stored, "246810");
    EXPECT_TRUE(VerifyPassword("246810", stored));
}

// Both halves make a late step fail and expect three things: the earlier work is undone, the
// reason can still be read after the rollback, and no box is shown.
TEST_F(BuiltInSchema, AFailingListRollsBackAndGivesTheReason)
{
    auto store = NewStore();
    ASSERT_EQ(store->ExecuteUtf8("create table sysParm(x);"), 0); // the last table of the list
    EXPECT_EQ(store->CreateTables(), SQLITE_ERROR);
    EXPECT_EQ(SchemaNames(*store, "table"), QStringList{"sysParm"}) << "none of the earlier tables stays";
    EXPECT_EQ(store->GetLastErrorText(), "table [sysParm] already exists");
    EXPECT_TRUE(boxes.Shown().empty()) << "the caller shows it";

    // The failing seed row carries the administrator's hash: only the reason is logged.
    boxes.Clear();
    std::string debug;
    // The sink writes into debug by reference, so the previous sink has to be put back while that
    // string still exists.
    DebugSink previous = SetDebugSink([&](const std::string& text) { debug += text; });
    auto seeds = NewStore("seeds.db");
    seeds->SetInitialUserPassword("654321");
    ASSERT_EQ(seeds->CreateTables(), 0);
    // Without its table the administrator's insert must fail, and that is the statement that
    // contains the hash.
    ASSERT_EQ(seeds->ExecuteUtf8("drop table USERS;"), 0);
    EXPECT_EQ(seeds->SeedData(), SQLITE_ERROR);
    SetDebugSink(previous);
    // The category table itself exists but is empty, so the seed lists stand or fall together.
    EXPECT_EQ(Scalar(*seeds, "select count(*) from bookCls"), "0");
    EXPECT_EQ(seeds->GetLastErrorText(), "no such table: USERS");
    EXPECT_TRUE(boxes.Shown().empty());
    // A bcrypt hash starts with "$2"; finding it in the log would mean that the failing statement
    // was written out with its values.
    EXPECT_EQ(debug.find("$2"), std::string::npos) << debug;
}

} // namespace
