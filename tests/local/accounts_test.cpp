// The account tables of stand-alone files: users, roles, rights, data banks, login log.
#include "local_fixture.h"

#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/text/textutil.h"
#include "local/localrecords.h"
#include "local/sqltext.h"
#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/protect.h"

#include <sqlite3.h>

namespace {

using localtest::LocalFileTest;
using localtest::Scalar;

// Account methods of the local store run against these tables under a fixed clock, and the results
// are checked both through the store's own readers and with raw SQL, which shows what was really
// written. The fixture builds the tables in standalone.db before each test. Two tests need another
// layout: the password change uses a second store that creates and seeds its own tables, and the
// rights test replaces ROLES with one that has other columns. Several tests drop or rename a table
// on purpose to force a failure.
const char* const kAccountTables =
    "CREATE TABLE users (uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, uCompId integer, strLibId text,"
    " strName varchar(30), strPwd varchar(50) NOT NULL, strNickName varchar(30), strPhone varchar(20),"
    " uRoleId INTEGER, strRoleName varchar(30), strRoleValue varchar(200), uStatu char, uAsync tinyint DEFAULT 1);"
    "CREATE TABLE ROLES (uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, strName varchar(100), strValue varchar(200),"
    " strAddDate varchar(20), strAddOper varchar(30), strEditOper varchar(30), strEditDate varchar(20),"
    " uStatu integer, strRemark varchar(200), uAsync tinyint DEFAULT 1);"
    "CREATE TABLE POW (uPowId INTEGER PRIMARY KEY UNIQUE, strDesc varchar(100), uGroup INTEGER);"
    "CREATE TABLE USERS_POW (id INTEGER PRIMARY KEY AUTOINCREMENT, USR_ID integer, SUBID integer, ROLE_ID integer);"
    "CREATE TABLE dbank (ID INTEGER PRIMARY KEY AUTOINCREMENT, SUB text, DbName text);"
    "CREATE TABLE usrlog (UID INTEGER PRIMARY KEY, strName varchar(50), strPwd varchar(30), REMBER tinyint DEFAULT 0,"
    " LOGINTIME datetime, uRoleId integer, uStatu integer);";

class LocalAccounts : public LocalFileTest {
protected:
    // The clock is fixed before any store call, so stamped dates can be compared exactly, as
    // "2024-06-01 09:30:00".
    void SetUp() override
    {
        LocalFileTest::SetUp();
        SetProtectKeyPath(Path("protect.key"));
        SetClockSource([] { return QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0)); });
        store = NewStore("standalone.db");
        ASSERT_EQ(store->ExecuteUtf8(kAccountTables), 0) << store->GetLastErrorText().toStdString();
    }
    // The clock source and the key path outlive the fixture object, so without this later tests in
    // the same process would still run on the fixed time and this test's key file.
    void TearDown() override
    {
        SetClockSource({});
        SetProtectKeyPath(QString());
    }

    RoleRec Role(const QString& name, const QString& value)
    {
        RoleRec r;
        r.strName = name;
        r.strValue = value;
        r.strAddOper = "admin";
        return r;
    }

    std::unique_ptr<CDBLocal> store;
};

// Two roles count as the same when their strValue matches, whatever their names. The refusal
// returns 1, names both roles in the error text and adds no row.
TEST_F(LocalAccounts, ARoleWithTheRightsOfAnExistingOneIsRefused)
{
    RoleRec first = Role("馆员", "0110");
    ASSERT_EQ(store->AddRole(first), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(first.uId, 1);
    EXPECT_EQ(Scalar(*store, "select strAddDate || '|' || uStatu from ROLES where uId=1"), "2024-06-01 09:30:00|0");

    // The quote must pass through the check and come out in the message as it was typed.
    RoleRec same = Role("O'Hara", "0110");
    EXPECT_EQ(store->AddRole(same), 1);
    EXPECT_EQ(store->GetLastErrorText(), "已经存在角色【馆员】和要添加的【O'Hara】角色权限一样");
    EXPECT_EQ(Scalar(*store, "select count(*) from ROLES"), "1");

    // A role copied with its id keeps it; a role marked for upload gets a new one.
    RoleRec kept = Role("店长", "1111");
    kept.uId = 7;
    ASSERT_EQ(store->AddRole(kept), 0);
    EXPECT_EQ(kept.uId, 7);
    RoleRec fresh = Role("'; drop table ROLES; --", "1000");
    fresh.uId = 9;
    // With uAsync set the given id 9 is dropped, and the table hands out the one after its
    // highest, 7, which gives 8.
    fresh.uAsync = 1;
    ASSERT_EQ(store->AddRole(fresh), 0);
    EXPECT_EQ(fresh.uId, 8);
    EXPECT_EQ(Scalar(*store, "select strName from ROLES where uId=8"), "'; drop table ROLES; --");

    std::vector<std::unique_ptr<RoleRec>> roles;
    ASSERT_EQ(store->GetRoles(roles), 0);
    ASSERT_EQ(roles.size(), 3u);
    // The rows come back as ids 1, 7 and 8, so index 1 is the role that kept its own id.
    EXPECT_EQ(roles[1]->strName, "店长");
    EXPECT_EQ(roles[1]->strAddOper, "admin");
}

// A role's name and rights are also stored in the rows of its users, so UpdateRole has to change
// both tables together or neither.
TEST_F(LocalAccounts, ARoleChangeReachesItsUsersOnlyAndIsAllOrNothing)
{
    // User a holds role 2 and must follow the change; user b holds role 3 and shows that the
    // update goes no further.
    ASSERT_EQ(store->ExecuteUtf8("insert into ROLES(uId, strName, strValue) values(2, '旧', '01');"
                                 "insert into users(strName, strPwd, uRoleId, strRoleName, strRoleValue) values"
                                 " ('a', '', 2, '旧', '01'), ('b', '', 3, '别的', '11');"),
              0);
    RoleRec role = Role("新", "0111");
    role.uId = 2;
    ASSERT_EQ(store->UpdateRole(role), 0) << store->GetLastErrorText().toStdString();
    // UpdateRole writes the edit time into the caller's record as well as into the row.
    EXPECT_EQ(role.strEditDate, "2024-06-01 09:30:00");
    EXPECT_EQ(Scalar(*store, "select strName || strValue || strEditDate from ROLES where uId=2"),
              "新01112024-06-01 09:30:00");
    EXPECT_EQ(Scalar(*store, "select group_concat(strName || strRoleName || strRoleValue) from users"),
              "a新0111,b别的11");

    // When the users cannot follow, the role stays as it was.
    ASSERT_EQ(store->ExecuteUtf8("alter table users rename to users_gone;"), 0);
    RoleRec again = Role("再改", "1");
    again.uId = 2;
    EXPECT_NE(store->UpdateRole(again), 0);
    EXPECT_EQ(Scalar(*store, "select strName from ROLES where uId=2"), "新");

    // Both outputs start with stale values, so the later checks prove that a successful call
    // clears the error and sets inUse either way.
    bool inUse = true;
    QString error = "x";
    EXPECT_NE(store->RoleHasUsers(2, inUse, error), 0);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(store->ExecuteUtf8("alter table users_gone rename to users;"), 0);
    EXPECT_EQ(store->RoleHasUsers(2, inUse, error), 0);
    EXPECT_TRUE(inUse);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(store->RoleHasUsers(5, inUse, error), 0);
    EXPECT_FALSE(inUse);

    // The role goes although user a still holds it: DeleteRole does not refuse, so a caller that
    // cares has to ask RoleHasUsers first. Id 0 matches no role and still counts as success.
    EXPECT_EQ(store->DeleteRole(2), 0);
    EXPECT_EQ(store->DeleteRole(0), 0);
    EXPECT_EQ(Scalar(*store, "select count(*) from ROLES"), "0");
}

TEST_F(LocalAccounts, UsersKeepOnlyPasswordHashes)
{
    // Must come before AddUser, which hashes this password and takes no notice of the record's own
    // strPwd.
    store->SetInitialUserPassword("135790");
    UserRec u;
    u.uCompId = 4;
    u.strLibId = "1,2";
    u.strName = "张老师";
    u.strPwd = "ignored";
    u.uRoleId = 2;
    u.uAsync = 1;
    ASSERT_EQ(store->AddUser(u), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(u.uId, 1);
    const std::string first = Scalar(*store, "select strPwd from users where uId=1");
    EXPECT_TRUE(VerifyPassword("135790", first)) << "new accounts get the configured first password";
    EXPECT_EQ(first.find("135790"), std::string::npos);
    EXPECT_EQ(Scalar(*store, "select uStatu from users where uId=1"), "0");

    UserRec byName;
    ASSERT_EQ(store->GetUserByName("张老师", byName), 0);
    EXPECT_EQ(byName.uId, 1);
    EXPECT_EQ(byName.uCompId, 0) << "the login reader leaves company and branches out";
    UserRec nobody;
    // A stale id shows that a failed lookup resets the record. An unknown name returns 1, while
    // GetUserById below returns 0 for an unknown id, so there the caller has to look at uId.
    nobody.uId = 5;
    EXPECT_EQ(store->GetUserByName("nobody", nobody), 1);
    EXPECT_EQ(nobody.uId, 0);

    byName.strPwd = "新密码";
    byName.strPhone = "139";
    // The flag decides whether strPwd is hashed and stored. With false the other fields are still
    // written and the old hash stays.
    ASSERT_EQ(store->UpdateUser(byName, true), 0);
    EXPECT_TRUE(VerifyPassword("新密码", Scalar(*store, "select strPwd from users where uId=1")));
    byName.strPwd = "not stored";
    byName.strNickName = "小张";
    ASSERT_EQ(store->UpdateUser(byName, false), 0);
    EXPECT_TRUE(VerifyPassword("新密码", Scalar(*store, "select strPwd from users where uId=1")));

    UserRec byId;
    ASSERT_EQ(store->GetUserById(1, byId), 0);
    EXPECT_EQ(byId.strNickName, "小张");
    EXPECT_EQ(byId.strPhone, "139");
    EXPECT_EQ(store->GetUserById(99, byId), 0);
    EXPECT_EQ(byId.uId, 0) << "nothing found leaves an empty record";

    std::vector<std::unique_ptr<UserRec>> users;
    ASSERT_EQ(store->GetUsers(users), 0);
    ASSERT_EQ(users.size(), 1u);
    // The updates above were made from a record whose company was 0, yet 4 is still stored:
    // UpdateUser leaves company and branches alone.
    EXPECT_EQ(users[0]->uCompId, 4);
    EXPECT_EQ(users[0]->strLibId, "1,2");

    EXPECT_EQ(store->DeleteUser(0), 0);
    EXPECT_EQ(Scalar(*store, "select count(*) from users"), "1") << "id 0 deletes nobody";
    EXPECT_EQ(store->DeleteUser(1), 0);
    EXPECT_EQ(Scalar(*store, "select count(*) from users"), "0");
}

TEST_F(LocalAccounts, AFailedPasswordWriteNeverLogsTheHash)
{
    std::string debug;
    // The sink refers to the local string, so the previous one has to be put back before this test
    // returns.
    DebugSink previous = SetDebugSink([&](const std::string& text) { debug += text; });
    ASSERT_EQ(store->ExecuteUtf8("drop table users;"), 0);
    UserRec u;
    u.uId = 1;
    u.strPwd = "secret";
    EXPECT_NE(store->UpdateUser(u, true), 0);
    store->SetInitialUserPassword("123456");
    EXPECT_NE(store->AddUser(u), 0);
    SetDebugSink(previous);
    // Something must have been logged, or the two searches below would pass without proving
    // anything.
    EXPECT_FALSE(debug.empty());
    // The stored hashes are bcrypt text, which begins with "$2".
    EXPECT_EQ(debug.find("$2"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("secret"), std::string::npos);
}

TEST_F(LocalAccounts, APasswordChangeChecksTheOldPassword)
{
    auto builtIn = NewStore("builtin.db");
    // Set before SeedData, so that the seeded admin account gets this password.
    builtIn->SetInitialUserPassword("111111");
    ASSERT_EQ(builtIn->CreateTables(), 0);
    ASSERT_EQ(builtIn->SeedData(), 0);

    struct Case {
        const char* name;
        const char* oldPwd;
        int result;
        const char* message;
    };
    // The order matters, since all cases run on one store: the third changes the password to
    // 222222, and the fourth then fails with the old one.
    const Case cases[] = {
        {"ghost", "111111", -1, "没找到\"ghost\"这个用户名  出错啦"},
        {"admin", "wrong", -1, "请重新输入原始密码 原始密码错误"},
        {"admin", "111111", 0, "修改密码成功 恭喜"},
        {"admin", "111111", -1, "请重新输入原始密码 原始密码错误"}, // changed by the case before
    };
    for (const Case& c : cases) {
        // The text is appended to what the caller's string already holds, so the prefix must still
        // be there afterwards.
        QString message = "前:";
        EXPECT_EQ(builtIn->ChangePassword(c.name, c.oldPwd, "222222", message), c.result) << c.name << c.oldPwd;
        EXPECT_EQ(message, QStringLiteral("前:") + c.message);
    }
    EXPECT_TRUE(VerifyPassword("222222", Scalar(*builtIn, "select PWD from USERS where NAME='admin'")));

    // SQLite ignores case in table names, so USERS finds this layout's users table, but not the
    // columns the password change reads.
    QString message;
    EXPECT_EQ(store->ChangePassword("admin", "x", "y", message), -1) << "this layout has no PWD column";
    EXPECT_EQ(message, "获取表格失败（用户）");
}

TEST_F(LocalAccounts, RightsUserRightsAndDataBanks)
{
    // The user rights query takes the role's name from UROLE by ROLE_ID, which the ROLES table of
    // the fixture does not have.
    ASSERT_EQ(store->ExecuteUtf8("insert into POW values(1, '借书', 2), (2, '还书', 2);"
                                 "drop table ROLES;"
                                 "create table ROLES(ROLE_ID integer primary key, UROLE text);"
                                 "insert into ROLES values(3, '馆员');"),
              0);
    std::vector<std::unique_ptr<RightRec>> rights;
    ASSERT_EQ(store->GetRights(rights), 0);
    ASSERT_EQ(rights.size(), 2u);
    EXPECT_EQ(rights[1]->uId, 2);
    EXPECT_EQ(rights[1]->strDesc, "还书");
    EXPECT_EQ(rights[1]->uGroup, 2);

    // The id 0 is only a placeholder: AddDbank writes the new row's id back into the entry.
    DbankEntry bank{0, "分馆", "lib2.db"};
    ASSERT_EQ(store->AddDbank(bank), 0);
    EXPECT_EQ(bank.id, 1);
    DbankEntry other{0, "总馆", "lib1.db"};
    ASSERT_EQ(store->AddDbank(other), 0);

    int grant = 0;
    // Ties user 5 to the first bank with role 3. The id returned in grant is what DeleteUserRight
    // takes later.
    ASSERT_EQ(store->AddUserRight(5, bank.id, 3, grant), 0);
    EXPECT_EQ(grant, 1);
    std::vector<UserRightEntry> granted;
    ASSERT_EQ(store->GetUserRights(5, granted), 0);
    ASSERT_EQ(granted.size(), 1u);
    EXPECT_EQ(granted[0].id, 1);
    EXPECT_EQ(granted[0].sub, "分馆");
    EXPECT_EQ(granted[0].roleName, "馆员");

    std::vector<DbankEntry> banks;
    QString error;
    // User 0 lists all banks, while a real user id lists those granted to that user: for user 5
    // just lib2.db.
    ASSERT_EQ(store->GetDbanks(banks, 0, error), 0);
    EXPECT_EQ(banks.size(), 2u);
    // Emptied first, so that the next count belongs to the next call alone.
    banks.clear();
    ASSERT_EQ(store->GetDbanks(banks, 5, error), 0);
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0].dbName, "lib2.db");

    ASSERT_EQ(store->DeleteUserRight(grant), 0);
    granted.clear();
    ASSERT_EQ(store->GetUserRights(5, granted), 0);
    EXPECT_TRUE(granted.empty());

    ASSERT_EQ(store->DeleteDbank(other.id, error), 0);
    EXPECT_TRUE(error.isEmpty());
    // With the table gone, both the delete and the rights query, which needs the bank's name, have
    // to report a failure.
    ASSERT_EQ(store->ExecuteUtf8("drop table dbank;"), 0);
    EXPECT_NE(store->DeleteDbank(1, error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(store->GetUserRights(5, granted), 0) << "a failed query is not reported as success";
}

TEST_F(LocalAccounts, TheLoginLogReadsNewestFirst)
{
    // The password of the newer row is stored in protected form and that of the older one as plain
    // text, so one load shows both outcomes: the first reads back as "pw", the second as empty
    // with the rest of its record intact.
    const QString kept = ProtectText("pw");
    ASSERT_FALSE(kept.isEmpty());
    // The %q doubles any quote in the protected text, so it cannot end the SQL literal early.
    ASSERT_EQ(store->ExecuteUtf8(SqlText("insert into usrlog values(1, '旧', 'clear', 0, '2024-01-01 08:00:00', 1, 1),"
                                         " (2, '新', '%q', 1, '2024-03-01 08:00:00', 2, 0);",
                                         WideToUtf8(kept).c_str())),
              0);
    std::vector<std::unique_ptr<SavedLoginRec>> log;
    ASSERT_EQ(store->GetLoginLog(log), 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]->strUsrName, "新");
    EXPECT_EQ(log[0]->strPwd, "pw");
    EXPECT_EQ(log[0]->bRember, 1);
    EXPECT_EQ(log[0]->uRoleId, 2);
    EXPECT_EQ(log[1]->strUsrName, "旧");
    EXPECT_EQ(log[1]->strPwd, "") << "a value that is not protected is no password";
    EXPECT_EQ(log[1]->uStatu, 1);
}

} // namespace
