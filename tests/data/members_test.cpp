// Members, card types and password hashes against the real server.
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_members.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "statement_count.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <mysql.h>
#include <mysqld_error.h>

#include <functional>

#include <set>
#include <string>

namespace {

// The rarely set texts live in a block of their own: a copy owns its block, so an edit that
// is put back (a failed save restores the copy taken before the editor) loses nothing, and a
// change to the copy never reaches the record it was taken from.
TEST(MemberRareTexts, ACopyOwnsItsTextsAndPuttingItBackRestoresThem)
{
    // The states a record can be in before it is copied. The first case never calls EditRare(), so
    // it also shows that Rare() can be read on a record with no text set. The name is printed when
    // a check fails.
    struct Case {
        const char* name;
        std::function<void(MemberRec&)> set;
    };
    const Case cases[] = {
        {"none set", [](MemberRec&) {}},
        {"school and family", [](MemberRec& m) {
             m.EditRare().strSchool = QStringLiteral("实验小学");
             m.EditRare().strTelMom = QStringLiteral("139");
         }},
        {"password only", [](MemberRec& m) { m.EditRare().mem_strPwd = QStringLiteral("$2b$hash"); }},
    };
    for (const Case& c : cases) {
        MemberRec rec;
        rec.mem_strName = QStringLiteral("张三");
        c.set(rec);
        const MemberRec before = rec;
        rec.EditRare().strSchool = QStringLiteral("改过");
        rec.EditRare().mem_strNickName = QStringLiteral("小张");
        // The edit must not show through the earlier copy. In the second case before still holds
        // 实验小学 while rec holds 改过; in the other two before holds an empty school.
        EXPECT_NE(before.Rare().strSchool, rec.Rare().strSchool) << c.name;
        rec = before;
        EXPECT_EQ(rec.Rare().strSchool, before.Rare().strSchool) << c.name;
        EXPECT_EQ(rec.Rare().mem_strNickName, before.Rare().mem_strNickName) << c.name;
        EXPECT_EQ(rec.Rare().mem_strPwd, before.Rare().mem_strPwd) << c.name;
        EXPECT_EQ(rec.Rare().strTelMom, before.Rare().strTelMom) << c.name;

        // Now the other direction: the copy is edited and its source must stay. rec was just put
        // back, so before still gives the values expected of it.
        MemberRec copy = rec;
        copy.EditRare().strTelMom = QStringLiteral("138");
        EXPECT_EQ(rec.Rare().strTelMom, before.Rare().strTelMom) << c.name;
        // Clearing the password must leave the other rare texts alone, so the 138 set just above
        // has to survive it.
        copy.ClearPassword();
        EXPECT_TRUE(copy.Rare().mem_strPwd.isEmpty()) << c.name;
        EXPECT_EQ(rec.Rare().mem_strPwd, before.Rare().mem_strPwd) << c.name;
        EXPECT_EQ(copy.Rare().strTelMom, QStringLiteral("138")) << c.name;
    }
}

TEST(PasswordHash, HashesWithBcryptAndVerifiesOnlyTheSamePassword)
{
    const std::string a = HashPassword("13800001111");
    const std::string b = HashPassword("13800001111");
    // rfind with position 0 can match only at the very start, so this is a prefix test. A bcrypt
    // text is the 7 characters of this prefix, 22 of salt and 31 of hash, which makes the 60
    // checked next.
    ASSERT_EQ(a.rfind("$2b$10$", 0), 0u) << a;
    EXPECT_EQ(a.size(), 60u);
    EXPECT_NE(a, b); // a salt of its own each time
    // The salt is part of the stored text, so both hashes verify the one password although they
    // differ from each other.
    EXPECT_TRUE(VerifyPassword("13800001111", a));
    EXPECT_TRUE(VerifyPassword("13800001111", b));
    EXPECT_FALSE(VerifyPassword("13800001112", a));
    EXPECT_FALSE(VerifyPassword("", a));

    // In UTF-8 this password is 12 bytes and the shorter one below is its first 9, so the check
    // covers bytes outside ASCII and shows that a leading part of a password is not accepted.
    const std::string chinese = HashPassword("密码口令");
    EXPECT_TRUE(VerifyPassword("密码口令", chinese));
    EXPECT_FALSE(VerifyPassword("密码口", chinese));

    // What is not a hash never verifies, not even against itself.
    for (const char* stored : {"", "13800001111", "*0", "$2b$10$short"})
        EXPECT_FALSE(VerifyPassword(stored, stored)) << stored;
}

// The tables that repeat a member's name but belong to other stores; only the
// columns the rename uses.
const char* const kNameTables[] = {
    "CREATE TABLE IF NOT EXISTS bkbrow (bkbor_uLsh INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " bkbor_uMemLibId INT NOT NULL DEFAULT 0, bkbor_uMemId INT NOT NULL DEFAULT 0,"
    " bkbor_strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS bksale (bs_uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " bs_uLibId INT NOT NULL DEFAULT 0, bs_uMemId INT NOT NULL DEFAULT 0, bs_strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS liushui (ls_uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " ls_uLibId INT NOT NULL DEFAULT 0, ls_uMemId INT NOT NULL DEFAULT 0, ls_strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS t_clsmem (uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY, uLibId INT NOT NULL DEFAULT 0,"
    " uMemId INT NOT NULL DEFAULT 0, strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS t_baobanhis (uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY, uLibId INT NOT NULL DEFAULT 0,"
    " uMemId INT NOT NULL DEFAULT 0, strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS t_daka (uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY, uLibId INT NOT NULL DEFAULT 0,"
    " uMemId INT NOT NULL DEFAULT 0, strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS t_shiting (uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY, uLibId INT NOT NULL DEFAULT 0,"
    " uMemId INT NOT NULL DEFAULT 0, strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS t_zixun (uSeekId INT NOT NULL AUTO_INCREMENT PRIMARY KEY, uLibId INT NOT NULL DEFAULT 0,"
    " uMemId INT NOT NULL DEFAULT 0, strMemName VARCHAR(50) NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS yajin (yj_uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY, yj_uLibId INT NOT NULL DEFAULT 0,"
    " yj_uMemId INT NOT NULL DEFAULT 0, yj_strMemName VARCHAR(50) NOT NULL DEFAULT '')",
};

// Fixture for the tests of CMemberStore: each starts with the tables listed in SetUp present and
// empty, and with helpers that build a plain member or card type. The tests write and read rows
// with SQL of their own, so a store method is not checked merely by another one.
class MemberStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base comes first because the statements below go through the store it provides.
        RemoteStoreTest::SetUp();
        // Creating comes before emptying, since the DELETE loop names these tables and would fail
        // on a missing one. IF NOT EXISTS leaves a table that is already there untouched, rows
        // included; a dropped one, as yajin is in a rename test, is made again.
        for (const char* sql : kNameTables)
            ASSERT_EQ(store->ExecuteUtf8(sql), 0) << store->GetLastErrorText().toStdString();
        // DELETE does not by itself set an AUTO_INCREMENT counter back, so a test must not count
        // on the first new row getting id 1.
        for (const char* table : {"member", "MemType", "memBkCards", "bkbrow", "bkFav", "bkHope", "bksale", "liushui",
                                  "t_clsmem", "t_baobanhis", "t_daka", "t_shiting", "t_zixun", "yajin"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
    }

    // Leaves the id, the card number and the password unset. AddNewMember then fills in the id,
    // builds the number from it and takes the phone as the password; a test that wants something
    // else sets it on the result.
    static MemberRec NewMember(int branch, const QString& name, const QString& phone)
    {
        MemberRec m;
        m.mem_uCompId = 1;
        m.mem_uLibId = branch;
        m.mem_strName = name;
        m.mem_strJianPin = "ZS";
        m.mem_strPhone = phone;
        m.mem_uAddOper = 3;
        m.mem_strAddOper = "前台";
        return m;
    }

    // Leaves mt_uId unset, because AddCardType chooses it within the branch. The two numbers at
    // the end are starting values that the update test later changes.
    static CardTypeRec NewType(int branch, const QString& name)
    {
        CardTypeRec t;
        t.mt_uCompId = 1;
        t.mt_uLibId = branch;
        t.mt_strName = name;
        t.mt_uYouXiaoQi = 12;
        t.mt_uChiShuCount = 3;
        return t;
    }
};

TEST_F(MemberStore, NewMemberGetsItsNumberAndThePhoneAsPasswordStoredAsAHash)
{
    // A known starting point makes the id predictable enough to check. InnoDB accepts a counter
    // only above the largest id present, which the emptied table ensures.
    ASSERT_EQ(store->ExecuteUtf8("ALTER TABLE member AUTO_INCREMENT=42"), 0);
    MemberRec m = NewMember(1, "张三", "13912345678");
    m.mem_strRemark = "O'Neil 的朋友";
    // Set on purpose, so that the check for 0 below proves the add clears the flag.
    m.bNameChanged = 1;
    ASSERT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
    // The server's next id, 42 on a single server; a cluster node steps ids by the node count.
    const int id = m.mem_uId;
    EXPECT_GE(id, 42);
    // With ids stepped by n, the first one at or above 42 is at most 42 + n - 1, so this bound
    // leaves room for steps of up to 10: 51 still passes.
    EXPECT_LT(id, 52);
    // The id is padded to eight digits: 42 gives HY00000042.
    EXPECT_EQ(m.mem_strCardId, StrFormat("HY%08d", id).c_str());
    EXPECT_EQ(m.bNameChanged, 0);
    EXPECT_EQ(m.mem_strAddDate.size(), 10); // the day only
    EXPECT_EQ(m.mem_strAddDate.toStdString(), Scalar("SELECT CURDATE()"));

    // Read from the table directly, because the member loads leave the password out.
    const std::string stored = Scalar(StrFormat("SELECT mem_strPwd FROM member WHERE mem_uId=%d", id));
    EXPECT_EQ(stored.rfind("$2b$", 0), 0u) << stored;
    EXPECT_TRUE(VerifyPassword("13912345678", stored));
    EXPECT_EQ(m.Rare().mem_strPwd.toStdString(), stored); // the clear text is not kept in the record
    // One comparison for the whole row. CONCAT yields NULL if any part is NULL, so this also shows
    // that each of these columns was filled; the apostrophe in the remark shows that texts reach
    // the server unbroken.
    EXPECT_EQ(Scalar("SELECT CONCAT(mem_strCardId, '|', mem_strName, '|', mem_strRemark, '|', mem_strAddOper, '|',"
                     " mem_uAddOper, '|', mem_uCompId) FROM member WHERE mem_uLibId=1 AND mem_uId=" + std::to_string(id)),
              StrFormat("HY%08d|张三|O'Neil 的朋友|前台|3|1", id));

    // A number given by the page is kept; a typed password is what verifies.
    MemberRec n = NewMember(1, "李四", "13900000000");
    n.mem_strCardId = "VIP-7";
    n.EditRare().mem_strPwd = "s3cret";
    ASSERT_EQ(CMemberStore(*store).AddNewMember(n), 0);
    // Only larger, not larger by one, for the same reason as the range above: a cluster steps the
    // ids.
    EXPECT_GT(n.mem_uId, id);
    EXPECT_EQ(n.mem_strCardId, "VIP-7");
    const std::string typed = Scalar(StrFormat("SELECT mem_strPwd FROM member WHERE mem_uId=%d", n.mem_uId));
    EXPECT_TRUE(VerifyPassword("s3cret", typed));
    // The phone serves as the password only when none was typed.
    EXPECT_FALSE(VerifyPassword("13900000000", typed));

    // No phone and no password: no password at all, rather than the hash of an empty one.
    MemberRec e = NewMember(1, "王五", "");
    ASSERT_EQ(CMemberStore(*store).AddNewMember(e), 0);
    EXPECT_EQ(Scalar("SELECT mem_strPwd FROM member WHERE mem_uId=" + std::to_string(e.mem_uId)), "");
}

TEST_F(MemberStore, ResetPasswordStoresTheHashOfTheStoredPhone)
{
    MemberRec m = NewMember(1, "张三", "13912345678");
    // A typed password different from either phone number, so the reset has something visible to
    // replace.
    m.EditRare().mem_strPwd = "old";
    ASSERT_EQ(CMemberStore(*store).AddNewMember(m), 0);
    // The row changes behind the record's back: m still holds 13912345678. That the new number
    // verifies afterwards proves that the reset takes the phone from the table and not from the
    // record it is given.
    ASSERT_EQ(store->ExecuteUtf8("UPDATE member SET mem_strPhone='13700000000'"), 0);
    ASSERT_EQ(CMemberStore(*store).ResetMemberPassword(m), 0) << store->GetLastErrorText().toStdString();
    const std::string stored = Scalar("SELECT mem_strPwd FROM member WHERE mem_uId=" + std::to_string(m.mem_uId));
    EXPECT_TRUE(VerifyPassword("13700000000", stored));
    EXPECT_FALSE(VerifyPassword("old", stored));
}

TEST_F(MemberStore, LoadsKeepTheLaterRowAndLeaveThePasswordOut)
{
    // Row 1 carries a password and a read count of 9 so that the load can be seen to skip both.
    // The sex codes 0, 2 and 1 cover the mapping, and row 3 lies in branch 2, so loading branch 1
    // must give two members.
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_uSex,"
                   " mem_strPwd, mem_dYuE, mem_uReadBkCount, strTelMom) VALUES"
                   " (1, 1, 1, 'HY00000001', '甲', 0, '$2b$10$abc', 12.5, 9, '139'),"
                   " (2, 1, 1, 'HY00000002', '乙', 2, '', 0, 0, ''),"
                   " (3, 1, 2, 'HY00000003', '丙', 1, '', 0, 0, '')"),
              0);
    RecordMap<MemberRec> branch1;
    ASSERT_EQ(CMemberStore(*store).LoadMembers(branch1, 1), 0);
    ASSERT_EQ(branch1.size(), 2u);
    const MemberRec& first = *branch1.at(1);
    EXPECT_EQ(first.mem_strName, "甲");
    EXPECT_EQ(first.strSex, "男");
    EXPECT_FLOAT_EQ(first.mem_dYuE, 12.5f);
    EXPECT_EQ(first.Rare().strTelMom, "139");
    EXPECT_EQ(first.mem_uReadBkCount, 0); // not read
    EXPECT_TRUE(first.Rare().mem_strPwd.isEmpty());
    // The insert names no such column, so 1 is what a loaded member has when nothing else was
    // said.
    EXPECT_EQ(first.bAllowDebt, 1);
    EXPECT_EQ(branch1.at(2)->strSex, "女"); // any code but 0

    // One id twice: the later row takes the entry.
    RecordMap<MemberRec> twice;
    // A UNION takes its column names from the first SELECT, so the second needs no alias. The
    // result has just two columns, which also shows that the reader copes when the other fields
    // are absent.
    ASSERT_EQ(CMemberStore(*store).LoadMembersBySql(twice, "SELECT mem_uId, '旧' AS mem_strName FROM member WHERE mem_uId=1"
                                             " UNION ALL SELECT mem_uId, '新' FROM member WHERE mem_uId=1"),
              0);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice.at(1)->mem_strName, "新");

    std::vector<std::unique_ptr<MemberRec>> list;
    // The list keeps the order of the query, which is why the descending sort puts member 3 first.
    ASSERT_EQ(CMemberStore(*store).ListMembersBySql(list, "SELECT * FROM member ORDER BY mem_uId DESC"), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->mem_uId, 3);
    // A statement the server refuses is reported as 1, not as the server's own error number.
    EXPECT_EQ(CMemberStore(*store).ListMembersBySql(list, "SELECT * FROM no_such_table"), 1);

    // The lookup is bound to the company and not to the branch: asked from branch 1, it still
    // finds member 3 of branch 2. An id that does not exist gives an empty result.
    auto got = CMemberStore(*store).GetMember(1, 1, 3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->mem_uLibId, 2);
    EXPECT_FALSE(CMemberStore(*store).GetMember(1, 1, 99));
    EXPECT_FALSE(CMemberStore(*store).GetMember(2, 2, 3)); // another company's member 3 is not this one
}

// The rows that carry member 7's name: in its branch 1, in branch 2, and member 8's in branch 1.
struct NameColumn {
    const char* table;
    const char* name;
    // The column with the member's own branch. In bkbrow that is bkbor_uMemLibId, which is
    // separate from the bkbor_uLibId that the same table also has.
    const char* branch;
    const char* member;
    // True where a rename must reach the member's rows in all branches of the company, false where
    // it stops at the member's own branch.
    bool everyBranch;
};

// The order matters: the failing rename test takes entry 0 as a library table and entry 6 as a
// school table. The spelling of membkcards and t_clsmem matters too, since SetUp compares these
// names to decide which rows need a key.
const NameColumn kNameColumns[] = {
    {"membkcards", "strMemName", "uLibId", "uMemId", false},
    {"bkbrow", "bkbor_strMemName", "bkbor_uMemLibId", "bkbor_uMemId", false},
    {"bkFav", "strMemName", "uLibId", "uMemId", false},
    {"bkHope", "strMemName", "uLib", "uMemId", false},
    {"bksale", "bs_strMemName", "bs_uLibId", "bs_uMemId", false},
    {"liushui", "ls_strMemName", "ls_uLibId", "ls_uMemId", false},
    {"t_clsmem", "strMemName", "uLibId", "uMemId", true},
    {"t_baobanhis", "strMemName", "uLibId", "uMemId", true},
    {"t_daka", "strMemName", "uLibId", "uMemId", true},
    {"t_shiting", "strMemName", "uLibId", "uMemId", true},
    {"t_zixun", "strMemName", "uLibId", "uMemId", true},
    {"yajin", "yj_strMemName", "yj_uLibId", "yj_uMemId", true},
};

// Adds two members with the same old name and their rows in each table of kNameColumns. Because
// the names are equal, a rename that matched by name instead of by id would be seen on member 8.
class MemberRename : public MemberStore {
protected:
    void SetUp() override
    {
        // Must run first: it empties the tables, so the fixed ids 7 and 8 cannot meet rows of an
        // earlier test.
        MemberStore::SetUp();
        ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES"
                       " (7, 1, 1, '旧名'), (8, 1, 1, '旧名')"),
                  0);
        // The company's branches, where the school and deposit rows of its members lie.
        ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId) VALUES (1, 1), (2, 1)"), 0);
        // memBkCards needs its own ids: (branch, id) is its key; a student has one membership per class.
        int id = 0;
        // Three rows for each of the 12 tables. The first statement becomes INSERT INTO membkcards
        // (uId, uLibId, uMemId, strMemName) VALUES (1, 1, 7, '旧名').
        for (const NameColumn& c : kNameColumns) {
            for (auto [branch, member] : {std::pair{1, 7}, std::pair{2, 7}, std::pair{1, 8}}) {
                const std::string table = c.table;
                const std::string key = table == "membkcards" ? "uId, " : table == "t_clsmem" ? "uClsId, " : "";
                // The counter moves only for the two tables that need a key and is shared by them:
                // membkcards gets 1 to 3 and t_clsmem 4 to 6.
                const std::string keyValue = key.empty() ? "" : std::to_string(++id) + ", ";
                ASSERT_EQ(Exec("INSERT INTO " + std::string(c.table) + " (" + key + c.branch + ", " + c.member + ", " +
                               c.name + ") VALUES (" + keyValue + std::to_string(branch) + ", " +
                               std::to_string(member) + ", '旧名')"),
                          0)
                    << c.table;
            }
        }
    }

    // Reads a single value, so it relies on SetUp having written just one row for each pair of
    // branch and member in a table.
    std::string NameAt(const NameColumn& c, int branch, int member)
    {
        return Scalar("SELECT " + std::string(c.name) + " FROM " + c.table + " WHERE " + c.branch + "=" +
                      std::to_string(branch) + " AND " + c.member + "=" + std::to_string(member));
    }

    // Starts from the stored record, so that UpdateMember writes the other fields back as they
    // were. The changed flag is left to the caller, because whether the name is copied on depends
    // on it.
    MemberRec Member7(const QString& name)
    {
        auto m = CMemberStore(*store).GetMember(1, 1, 7);
        // EXPECT and not ASSERT, because a fatal check cannot return from a function that has a
        // result. If the member is missing, the test is marked failed and goes on with an empty
        // record.
        EXPECT_TRUE(m);
        MemberRec r = m ? *m : MemberRec();
        r.mem_strName = name;
        return r;
    }
};

TEST_F(MemberRename, ReachesTheMembersBranchInLibraryTablesAndEveryBranchInSchoolTables)
{
    // The apostrophe has to survive in the member row and in each table the name is copied to.
    MemberRec m = Member7("新'名");
    m.bNameChanged = 1;
    ASSERT_EQ(CMemberStore(*store).UpdateMember(m), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT mem_strName FROM member WHERE mem_uId=7"), "新'名");
    for (const NameColumn& c : kNameColumns) {
        EXPECT_EQ(NameAt(c, 1, 7), "新'名") << c.table;
        // For member 7's row in branch 2, bkbrow keeps 旧名 while t_daka takes the new name.
        EXPECT_EQ(NameAt(c, 2, 7), c.everyBranch ? "新'名" : "旧名") << c.table;
        EXPECT_EQ(NameAt(c, 1, 8), "旧名") << c.table;
    }
    EXPECT_EQ(Scalar("SELECT mem_strName FROM member WHERE mem_uId=8"), "旧名");
}

TEST_F(MemberRename, WithTheFlagClearOnlyTheMemberRowChanges)
{
    MemberRec m = Member7("新名");
    // A rare text is saved by the same call, flag or no flag.
    m.EditRare().strSchool = "实验小学";
    ASSERT_EQ(CMemberStore(*store).UpdateMember(m), 0);
    EXPECT_EQ(Scalar("SELECT CONCAT(mem_strName, '|', strSchool) FROM member WHERE mem_uId=7"), "新名|实验小学");
    // Branch 1 is enough here: with the flag set, the name would have changed there in each of the
    // tables.
    for (const NameColumn& c : kNameColumns)
        EXPECT_EQ(NameAt(c, 1, 7), "旧名") << c.table;
}

TEST_F(MemberRename, AFailingCopyUndoesTheWholeChange)
{
    // With this table gone, one of the copies must fail after the update has begun.
    ASSERT_EQ(Exec("DROP TABLE yajin"), 0);
    MemberRec m = Member7("新名");
    m.bNameChanged = 1;
    EXPECT_NE(CMemberStore(*store).UpdateMember(m), 0);
    // The error text has to outlast the rollback, or the caller would have nothing to show.
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    // A transaction left open would take in whatever is sent next on this connection.
    EXPECT_FALSE(store->InTransaction());
    EXPECT_EQ(Scalar("SELECT mem_strName FROM member WHERE mem_uId=7"), "旧名");
    // One library table and one school table, the latter in the other branch, stand for the copies
    // that had to be undone.
    EXPECT_EQ(NameAt(kNameColumns[0], 1, 7), "旧名");
    EXPECT_EQ(NameAt(kNameColumns[6], 2, 7), "旧名");
}

TEST_F(MemberStore, ReplaceMemberHashesAClearPasswordAndStaysInsideItsBranch)
{
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (5, 2, 2, '别馆会员')"), 0);
    MemberRec old = NewMember(1, "赵六", "13600000000");
    old.mem_uId = 5;
    old.mem_strCardId = "HY00000005";
    old.strSex = "女";
    old.EditRare().mem_strPwd = "1234";
    // Unlike a new member, a replaced one keeps the date it is given, time of day included. The
    // balance and the read count are written too, although a load does not read the count.
    old.mem_strAddDate = "2019-05-01 10:11:12";
    old.mem_dYuE = 30.5f;
    old.mem_uReadBkCount = 4;
    ASSERT_EQ(CMemberStore(*store).ReplaceMember(old), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT CONCAT(mem_strName, '|', mem_uSex, '|', mem_dYuE, '|', mem_uReadBkCount, '|',"
                     " mem_strAddDate) FROM member WHERE mem_uLibId=1 AND mem_uId=5"),
              "赵六|1|30.50|4|2019-05-01 10:11:12");
    EXPECT_TRUE(VerifyPassword("1234", Scalar("SELECT mem_strPwd FROM member WHERE mem_uLibId=1 AND mem_uId=5")));
    // The other branch's member of the same id (another company's) is still there.
    EXPECT_EQ(Scalar("SELECT mem_strName FROM member WHERE mem_uLibId=2 AND mem_uId=5"), "别馆会员");

    // Written again, a hash stays the same hash.
    const std::string hash = Scalar("SELECT mem_strPwd FROM member WHERE mem_uLibId=1 AND mem_uId=5");
    // Hashing again would draw a new salt and give a different text, so an equal text proves that
    // a value which is already a hash is stored as it is. The second call also shows that an
    // existing row of this branch and id is overwritten.
    old.EditRare().mem_strPwd = QString::fromStdString(hash);
    old.strSex = "男";
    ASSERT_EQ(CMemberStore(*store).ReplaceMember(old), 0);
    EXPECT_EQ(Scalar("SELECT mem_strPwd FROM member WHERE mem_uLibId=1 AND mem_uId=5"), hash);
    EXPECT_EQ(Scalar("SELECT mem_uSex FROM member WHERE mem_uLibId=1 AND mem_uId=5"), "0");
}

// A database an import that kept the old files' ids left with member 5 in two branches of
// company 1 (张三 of branch 1, 王五 of branch 2) and in company 2: loading the schema again gives
// 王五 an id of its own, once, and every row of branch 2 that named 5 and carries his name names
// him; branch 1 and the other company keep theirs, and no member of the company takes an id of
// another any more.
TEST_F(MemberStore, MembersSharingAnIdInTheirCompanyAreRenumberedOnceAndTheirRowsFollow)
{
    // The rows below need the older schema: once the current one is loaded, a second member with
    // the same id in a company is refused, as the last check shows. An empty text means that the
    // load succeeded.
    ASSERT_EQ(LoadOlderSchema(), "");
    ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId) VALUES (1, 1), (2, 1), (3, 2)"), 0);
    // 赵六 has an id nobody else in company 1 uses and keeps it, but he names 王五 as his referrer by
    // id 5, a reference that has to follow the renumbering.
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strCardId, uReferrer, strReferrer)"
                   " VALUES (5, 1, 1, '张三', 'HY00000005', 0, ''), (5, 1, 2, '王五', 'HY00000005', 0, ''),"
                   " (6, 1, 2, '赵六', 'HY00000006', 5, '王五'), (5, 2, 3, '外司', 'HY00000005', 0, '')"),
              0);
    // One row per branch in each table, all with member id 5, so only the branch and the name tell
    // whose row it is. Branch 3 belongs to company 2 and must come through unchanged.
    for (const char* sql : {
             "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName) VALUES (1, 1, 1, 5, 'A', '张三'),"
             " (1, 1, 2, 5, 'B', '王五'), (1, 2, 3, 5, 'C', '外司')",
             "INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_strMemName) VALUES"
             " (1, 1, 1, 1, 5, '张三'), (2, 1, 1, 2, 5, '王五'), (3, 2, 3, 3, 5, '外司')",
             "INSERT INTO liushui (ls_uCompId, ls_uLibId, ls_uMemId, ls_strMemName) VALUES (1, 1, 5, '张三'), (1, 2, 5, '王五'),"
             " (2, 3, 5, '外司')",
             "INSERT INTO yajin (yj_uId, yj_uLibId, yj_uMemId, yj_strMemName) VALUES (1, 1, 5, '张三'), (1, 2, 5, '王五'),"
             " (1, 3, 5, '外司')",
             "INSERT INTO t_clsmem (uCompId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 1, 70, 5, '张三'),"
             " (1, 2, 71, 5, '王五'), (2, 3, 72, 5, '外司')",
             "INSERT INTO t_daka (uId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 1, 70, 5, '张三'), (1, 2, 71, 5, '王五'),"
             " (1, 3, 72, 5, '外司')",
             "INSERT INTO t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 1, 70, 5, '张三'),"
             " (1, 2, 71, 5, '王五'), (2, 3, 72, 5, '外司')",
         })
        ASSERT_EQ(Exec(sql), 0) << sql;
    ASSERT_EQ(LoadSchemaAgain(), "");

    // Looked up by name, since the new id is chosen during the load and the test cannot know it
    // beforehand.
    const std::string wang = Scalar("SELECT mem_uId FROM member WHERE mem_strName='王五'");
    ASSERT_NE(wang, "5");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(mem_uId ORDER BY mem_uLibId) FROM member WHERE mem_strName IN ('张三', '外司')"),
              "5,5");
    // The card number and the referrer are joined without a separator. Were the new id 7, the
    // result would be HY000000050,HY000000067: 王五 has no referrer, and 赵六 now refers to 7.
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(mem_strCardId, uReferrer ORDER BY mem_strCardId) FROM member WHERE mem_strName IN ('王五', '赵六')"),
              "HY000000050,HY00000006" + wang) << "the printed number stays";
    // Each table's rows per branch, as "branch:member".
    const std::string branch2 = "2:" + wang;
    // With a new id of 7, each query must give 1:5,2:7,3:5.
    for (const char* sql : {
             "SELECT GROUP_CONCAT(uLibId, ':', uMemId ORDER BY uLibId) FROM memBkCards",
             "SELECT GROUP_CONCAT(bkbor_uMemLibId, ':', bkbor_uMemId ORDER BY bkbor_uMemLibId) FROM bkbrow",
             "SELECT GROUP_CONCAT(ls_uLibId, ':', ls_uMemId ORDER BY ls_uLibId) FROM liushui",
             "SELECT GROUP_CONCAT(yj_uLibId, ':', yj_uMemId ORDER BY yj_uLibId) FROM yajin",
             "SELECT GROUP_CONCAT(uLibId, ':', uMemId ORDER BY uLibId) FROM t_clsmem",
             "SELECT GROUP_CONCAT(uLibId, ':', uMemId ORDER BY uLibId) FROM t_daka",
             "SELECT GROUP_CONCAT(uLibId, ':', uMemId ORDER BY uLibId) FROM t_baobanhis",
         })
        EXPECT_EQ(Scalar(sql), "1:5," + branch2 + ",3:5") << sql;
    // The move is recorded as branch, old id and new id.
    EXPECT_EQ(Scalar("SELECT CONCAT(im_uLibId, ':', im_uOldId, ':', im_uNewId) FROM importmap WHERE im_strKind='member'"),
              "2:5:" + wang);

    // Loaded again, nothing moves; the server's next member comes after the new id; a repeat is refused.
    ASSERT_EQ(LoadSchemaAgain(), "");
    EXPECT_EQ(Scalar("SELECT mem_uId FROM member WHERE mem_strName='王五'"), wang);
    MemberRec fresh = NewMember(1, "新会员", "13700000000");
    ASSERT_EQ(CMemberStore(*store).AddNewMember(fresh), 0) << store->GetLastErrorText().toStdString();
    EXPECT_GT(fresh.mem_uId, std::stoi(wang));
    // 王五 is in branch 2 and this row is for branch 1, so only a key on company and id, without the
    // branch, can refuse it.
    EXPECT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId) VALUES (" + wang + ", 1, 1)"), ER_DUP_ENTRY);
}

TEST_F(MemberStore, DeletesNeedAnIdAndEmptyingABranchIsItsOwnCall)
{
    // Card type 1 exists in both branches, so a delete that ignored the branch would remove one
    // row too many.
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uLibId) VALUES (1, 1), (2, 1), (3, 2)"), 0);
    ASSERT_EQ(Exec("INSERT INTO MemType (mt_uId, mt_uLibId) VALUES (1, 1), (2, 1), (1, 2)"), 0);

    // An id of 0 is refused with an error text and must not be taken to mean the whole branch. The
    // counts below show that nothing was removed.
    EXPECT_NE(CMemberStore(*store).DeleteMember(1, 0), 0);
    EXPECT_NE(CMemberStore(*store).DeleteCardType(1, 0), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM member"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MemType"), "3");

    ASSERT_EQ(CMemberStore(*store).DeleteMember(1, 2), 0);
    // The branch comes first, then the id: this removes type 1 of branch 2 and leaves type 1 of
    // branch 1.
    ASSERT_EQ(CMemberStore(*store).DeleteCardType(2, 1), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(mem_uId ORDER BY mem_uId) FROM member"), "1,3");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(mt_uLibId, ':', mt_uId) ORDER BY mt_uLibId, mt_uId) FROM MemType"),
              "1:1,1:2");

    ASSERT_EQ(CMemberStore(*store).DeleteAllMembersOfBranch(1), 0);
    ASSERT_EQ(CMemberStore(*store).DeleteAllCardTypesOfBranch(1), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(mem_uId) FROM member"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MemType"), "0");
}

TEST_F(MemberStore, CardTypesAreNumberedPerBranchAndKeepEveryField)
{
    CardTypeRec a = NewType(1, "月卡");
    CardTypeRec b = NewType(1, "次卡");
    CardTypeRec c = NewType(2, "月卡");
    ASSERT_EQ(CMemberStore(*store).AddCardType(a), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(CMemberStore(*store).AddCardType(b), 0);
    ASSERT_EQ(CMemberStore(*store).AddCardType(c), 0);
    EXPECT_EQ(a.mt_uId, 1);
    EXPECT_EQ(b.mt_uId, 2);
    EXPECT_EQ(c.mt_uId, 1); // another branch counts from 1
    // The caller opened no transaction, so none may be left open after the adds.
    EXPECT_FALSE(store->InTransaction());

    // The largest deleted, its id is given again.
    ASSERT_EQ(CMemberStore(*store).DeleteCardType(1, 2), 0);
    // Type 1 is the largest left in branch 1, so the next id is 1 + 1 = 2.
    CardTypeRec d = NewType(1, "馆内阅读卡");
    ASSERT_EQ(CMemberStore(*store).AddCardType(d), 0);
    EXPECT_EQ(d.mt_uId, 2);

    // The values differ from those NewType gave, for example 12 becomes 6 and 3 becomes 4, so a
    // field the update forgot would show when it is read back.
    d.mt_strName = "O'Hara 卡";
    d.mt_uYouXiaoQi = 6;
    d.mt_uYajin = 100;
    d.mt_uHuifei = 50;
    d.mt_uPower = 7;
    d.mt_uShouFeiMode = 2;
    d.mt_dFeiYong = 0.5f;
    d.mt_uTimes = 10;
    d.mt_dChaoQiJs = 0.2f;
    d.mt_uChiShuCount = 4;
    d.mt_uRenewTimes = 2;
    d.mt_uChiShuDay = 30;
    d.mt_dLostBei = 1.5f;
    d.mt_fZheKou = 0.85f;
    d.mt_uHoliday = 1;
    ASSERT_EQ(CMemberStore(*store).UpdateCardType(d), 0);

    std::map<int, std::unique_ptr<CardTypeRec>> types;
    ASSERT_EQ(CMemberStore(*store).LoadCardTypes(types, 1), 0);
    ASSERT_EQ(types.size(), 2u);
    const CardTypeRec& r = *types.at(2);
    EXPECT_EQ(r.mt_strName, "O'Hara 卡");
    EXPECT_EQ(r.mt_uLibId, 1);
    EXPECT_EQ(r.mt_uCompId, 0); // not read by this reader
    EXPECT_EQ(r.mt_uYouXiaoQi, 6);
    EXPECT_EQ(r.mt_uYajin, 100);
    EXPECT_EQ(r.mt_uHuifei, 50);
    EXPECT_EQ(r.mt_uPower, 7);
    EXPECT_EQ(r.mt_uShouFeiMode, 2);
    // Compared as floats with a small tolerance, since values such as 0.2 and 0.85 below have no
    // exact binary form.
    EXPECT_FLOAT_EQ(r.mt_dFeiYong, 0.5f);
    EXPECT_EQ(r.mt_uTimes, 10);
    EXPECT_FLOAT_EQ(r.mt_dChaoQiJs, 0.2f);
    EXPECT_EQ(r.mt_uChiShuCount, 4);
    EXPECT_EQ(r.mt_uRenewTimes, 2);
    EXPECT_EQ(r.mt_uChiShuDay, 30);
    EXPECT_FLOAT_EQ(r.mt_dLostBei, 1.5f);
    EXPECT_FLOAT_EQ(r.mt_fZheKou, 0.85f);
    EXPECT_EQ(r.mt_uHoliday, 1);
    EXPECT_NE(Scalar("SELECT mt_tmEditDate FROM MemType WHERE mt_uLibId=1 AND mt_uId=2"), "<null>");

    std::vector<std::unique_ptr<CardTypeRec>> list;
    // The three types are a and d in branch 1 and c in branch 2. Here the company is filled in,
    // which the load by branch leaves at 0.
    ASSERT_EQ(CMemberStore(*store).ListCardTypesBySql(list, "select * from memtype order by mt_uLibId, mt_uId"), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->mt_uCompId, 1);
}

TEST_F(MemberStore, ACardTypeWithCardsCountsThemWhateverTheirStatus)
{
    // Two cards of type 3 in branch 1, one with status 0 and one with 9, both of which count. The
    // card of type 4 and the one in branch 2 must not.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, uTypeId, uStatu) VALUES"
                   " (1, 1, 3, 0), (2, 1, 3, 9), (3, 1, 4, 0), (1, 2, 3, 0)"),
              0);
    // Starts at a value no count can have, so a call that succeeded without setting it would be
    // noticed.
    int count = -1;
    ASSERT_EQ(CMemberStore(*store).CountCardsOfType(count, 3, 1), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(CMemberStore(*store).CountCardsOfType(count, 5, 1), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(MemberStore, TwoWorkstationsAddingACardTypeAtOnceNeverShareAnId)
{
    // The first workstation's insert is not committed yet; the second must not take the same id.
    auto other = Connect();
    ASSERT_TRUE(other);
    // Both connections run in this one thread, so the first cannot commit while the second waits.
    // The wait has to end by timeout, and one second keeps the test short.
    ASSERT_EQ(other->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout=1"), 0);
    // AddCardType has to join the transaction its caller opened. If it committed by itself, the
    // lock would be gone and the second add below would succeed.
    ASSERT_EQ(store->Begin(), 0);
    CardTypeRec a = NewType(1, "甲");
    ASSERT_EQ(CMemberStore(*store).AddCardType(a), 0);
    CardTypeRec b = NewType(1, "乙");
    EXPECT_NE(CMemberStore(*other).AddCardType(b), 0);
    // The failed add must undo its own transaction, so that the same connection can be used again
    // for the third type.
    EXPECT_FALSE(other->InTransaction());
    ASSERT_EQ(store->Commit(), 0);

    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(mt_uId, mt_strName)) FROM MemType"), "1甲");
    CardTypeRec c = NewType(1, "丙");
    // With the first insert committed, the second workstation now sees id 1 and takes 2.
    ASSERT_EQ(CMemberStore(*other).AddCardType(c), 0);
    EXPECT_EQ(c.mt_uId, 2);
    // The key refuses a second row of one id in a branch, whoever computed it.
    EXPECT_NE(Exec("INSERT INTO MemType (mt_uId, mt_uLibId) VALUES (2, 1)"), 0);
}

TEST_F(MemberStore, ANewMemberIsFiveStatementsWithTheServersDay)
{
    MemberRec m = NewMember(1, "李四", "13912340000");
    // Begin, the insert that gives back id and day, the update of the fields, the act's token, commit.
    EXPECT_EQ(StatementsSent(*store, [&] { ASSERT_EQ(CMemberStore(*store).AddNewMember(m), 0); }), 5);
    EXPECT_EQ(m.mem_strAddDate.toStdString(), Scalar("SELECT CURDATE()"));
    EXPECT_EQ(m.mem_strCardId, FormatMemberNo(m.mem_uId));
}

} // namespace
