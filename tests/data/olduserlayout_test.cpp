// The operations of the older user-table layout against the real server.
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "test_server.h"

#include <gtest/gtest.h>

namespace {

// Checks password changes and role deletion on the older users and roles tables. Each test writes
// its rows directly with SQL, calls CStaffStore, and then reads the tables back to see what
// changed and what stayed. The rows are chosen so that two companies share a user name or a role
// id, which shows whether an operation stays within one company.
class OldUserLayout : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM users"), 0);
    }
    void AddOldUser(int id, int company, const char* name, const char* password)
    {
        // The password is stored as a hash, the form ChangeUserPassword checks the old password
        // against.
        const std::string hash = HashPassword(QString::fromUtf8(password));
        // An empty hash means hashing failed; stopping here keeps an account without a usable
        // password out of the table.
        ASSERT_FALSE(hash.empty());
        // The name goes through EscapeString because the tests use O'Neil, whose quote would
        // otherwise end the SQL text early.
        ASSERT_EQ(store->ExecuteUtf8(StrFormat("insert into users(uId, uCompId, name, PWD) values(%d, %d, '%s', '%s')",
                                               id, company, store->EscapeString(QString::fromUtf8(name)).c_str(),
                                               hash.c_str())),
                  0)
            << store->GetLastErrorText().toStdString();
    }
    std::string Pwd(int id)
    {
        QString text;
        EXPECT_EQ(store->QueryText(StrFormat("select PWD from users where uId=%d", id), text), 0);
        return text.toStdString();
    }
};

TEST_F(OldUserLayout, APasswordChangesOnlyWithTheOldPasswordAndIsStoredHashed)
{
    AddOldUser(1, 5, "O'Neil", "old-1");
    AddOldUser(2, 6, "O'Neil", "other"); // the same name in another company

    EXPECT_EQ(CStaffStore(*store).ChangeUserPassword("O'Neil", "wrong", "new-1"), -1);
    // GetLastErrorText carries the message for the user on success as well, so the return value
    // has to decide, not whether there is a text.
    EXPECT_EQ(store->GetLastErrorText(), "请重新输入原始密码 原始密码错误");
    EXPECT_TRUE(VerifyPassword("old-1", Pwd(1)));

    EXPECT_EQ(CStaffStore(*store).ChangeUserPassword("O'Neil", "old-1", "new-1"), 0);
    EXPECT_EQ(store->GetLastErrorText(), "修改密码成功 恭喜");
    EXPECT_TRUE(VerifyPassword("new-1", Pwd(1)));
    EXPECT_NE(Pwd(1), "new-1") << "never in clear";
    EXPECT_TRUE(VerifyPassword("other", Pwd(2))) << "the account of the other company keeps its password";

    // An unknown name gets the same code and message as a wrong password.
    EXPECT_EQ(CStaffStore(*store).ChangeUserPassword("nobody", "", "x"), -1);
    EXPECT_EQ(store->GetLastErrorText(), "请重新输入原始密码 原始密码错误");
}

TEST_F(OldUserLayout, AnOldRoleIsDeletedInItsOwnCompanyOnly)
{
    // Keeps the shared role of company 0, which both checks below expect to find.
    ASSERT_EQ(store->ExecuteUtf8("DELETE FROM roles WHERE uCompId <> 0"), 0);
    ASSERT_EQ(store->ExecuteUtf8("insert into roles(uId, uCompId, strName) values(2, 5, 'a'), (2, 6, 'b')"), 0);
    RoleRec rec;
    rec.uId = 2;
    rec.uCompId = 5;
    EXPECT_EQ(CStaffStore(*store).DeleteOldRole(rec), 0) << store->GetLastErrorText().toStdString();
    QString left;
    ASSERT_EQ(store->QueryText("select group_concat(concat(uCompId, ':', uId) order by uCompId) from roles", left), 0);
    EXPECT_EQ(left, "0:1,6:2") << "the shared super user and the other company's role stay";
    rec.uId = 1;
    rec.uCompId = 6;
    // Company 6 has no role 1 of its own, so nothing is deleted and the call still returns 0. The
    // shared role 1 must not be taken in its place.
    EXPECT_EQ(CStaffStore(*store).DeleteOldRole(rec), 0);
    ASSERT_EQ(store->QueryText("select count(*) from roles where uId=1", left), 0);
    EXPECT_EQ(left, "1");
}

} // namespace
