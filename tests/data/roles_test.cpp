// Roles, right items and the user table against the real server.
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Checks that CStaffStore keeps roles apart by company, copies role changes into staff accounts
// and backs out of failed writes. SetUp clears what an earlier test may have left, keeping the
// rows of company 0, whose role 1 the tests expect to find. NewRole builds a record in memory, and
// AddRole then stores it and writes the new number back into it. Results are mostly read back with
// plain SQL through Scalar, so a fault in the store's own reading cannot hide a bad write.
class RoleStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, because the deletes below already use store.
        RemoteStoreTest::SetUp();
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM roles WHERE uCompId <> 0"), 0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM t_teacher"), 0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM users"), 0);
    }
    // uId is left at its default here, so a number found in the record later was put there by
    // AddRole.
    RoleRec NewRole(int company, const char* name, const char* value)
    {
        RoleRec r;
        r.uCompId = company;
        r.strName = QString::fromUtf8(name);
        r.strValue = QString::fromUtf8(value);
        r.strAddOper = "admin";
        return r;
    }
};

TEST_F(RoleStore, RolesAreNumberedFromTwoPerCompany)
{
    RoleRec a = NewRole(5, "馆员", "0110");
    ASSERT_EQ(CStaffStore(*store).AddRole(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(a.uId, 2);
    RoleRec b = NewRole(5, "店长", "1111");
    ASSERT_EQ(CStaffStore(*store).AddRole(b), 0);
    EXPECT_EQ(b.uId, 3);
    // Company 6 starts again at 2 although company 5 has reached 3, so the count runs per company.
    RoleRec c = NewRole(6, "老师", "0001");
    ASSERT_EQ(CStaffStore(*store).AddRole(c), 0);
    EXPECT_EQ(c.uId, 2);

    std::vector<std::unique_ptr<RoleRec>> list;
    ASSERT_EQ(CStaffStore(*store).ListRoles(list, 5), 0);
    std::vector<std::pair<int, int>> ids;
    for (const auto& r : list)
        ids.push_back({r->uCompId, r->uId});
    // Sorting makes the comparison independent of the order in which ListRoles returns the rows.
    std::sort(ids.begin(), ids.end());
    // The list for company 5 also holds role 1 of company 0, while role 2 of company 6 stays out.
    EXPECT_EQ(ids, (std::vector<std::pair<int, int>>{{0, 1}, {5, 2}, {5, 3}}));
    const auto super = std::find_if(list.begin(), list.end(), [](const auto& r) { return r->uId == 1; });
    EXPECT_EQ((*super)->strName, "超级用户");
}

TEST_F(RoleStore, ARoleChangeReachesItsCompanysAccountsOnly)
{
    RoleRec a = NewRole(5, "馆员", "0110");
    ASSERT_EQ(CStaffStore(*store).AddRole(a), 0);
    RoleRec b = NewRole(5, "店长", "1111");
    ASSERT_EQ(CStaffStore(*store).AddRole(b), 0); // id 3
    // One account matches role 3 in company 5. The second differs in role and the third in
    // company, so an update that filters by just one of the two keys would change a wrong row.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO t_teacher (uCompId, uTeacherId, strName, uRoleId, strRoleValue) VALUES"
                                 " (5, 1, 'a', 3, 'old'), (5, 2, 'b', 2, 'old'), (6, 1, 'c', 3, 'old')"),
              0);
    // The quote would break the SQL text if the name were not escaped, both in roles and in the
    // copy kept in t_teacher.
    b.strName = "店长's";
    b.strValue = "1011";
    b.strEditOper = "admin";
    ASSERT_EQ(CStaffStore(*store).UpdateRole(b), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(uCompId,':',uTeacherId,'=',strRoleValue) ORDER BY uCompId, uTeacherId)"
                     " FROM t_teacher"),
              "5:1=1011,5:2=old,6:1=old");
    EXPECT_EQ(Scalar("SELECT strRoleName FROM t_teacher WHERE uCompId=5 AND uTeacherId=1"), "店长's");

    // A failing second step leaves both tables as they were.
    ASSERT_EQ(store->ExecuteUtf8("ALTER TABLE t_teacher MODIFY strRoleValue VARCHAR(4) NOT NULL DEFAULT ''"), 0);
    // Ten characters do not fit the column just narrowed to four, so the copy into t_teacher fails
    // while the role's own row could still take the value.
    b.strValue = "1111111111";
    EXPECT_NE(CStaffStore(*store).UpdateRole(b), 0);
    // The value of the earlier successful update is still there, which shows that the role's row
    // was rolled back too.
    EXPECT_EQ(Scalar("SELECT strValue FROM roles WHERE uCompId=5 AND uId=3"), "1011");
    EXPECT_FALSE(store->InTransaction());
    // SetUp deletes rows but does not restore column widths, so the test widens the column again
    // itself.
    ASSERT_EQ(store->ExecuteUtf8("ALTER TABLE t_teacher MODIFY strRoleValue VARCHAR(500) NOT NULL DEFAULT ''"), 0);
}

TEST_F(RoleStore, DeletesPowersAndUsers)
{
    RoleRec a = NewRole(5, "馆员", "0110");
    ASSERT_EQ(CStaffStore(*store).AddRole(a), 0);
    RoleRec none = NewRole(5, "x", "");
    EXPECT_NE(CStaffStore(*store).DeleteRole(none), 0); // id 0 never empties the company
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM roles WHERE uCompId=5"), "1");
    ASSERT_EQ(CStaffStore(*store).DeleteRole(a), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM roles WHERE uCompId=5"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM roles WHERE uCompId=0"), "1");

    std::vector<std::unique_ptr<RightRec>> rights;
    ASSERT_EQ(CStaffStore(*store).ListPowers(rights), 0);
    ASSERT_FALSE(rights.empty());
    // The right is looked up by its id, so the test does not depend on its place in the list.
    const auto merge = std::find_if(rights.begin(), rights.end(), [](const auto& r) { return r->uId == 108; });
    ASSERT_NE(merge, rights.end());
    EXPECT_EQ((*merge)->strDesc, "会员合并");

    UserRec u;
    u.uCompId = 5;
    u.strName = "o'user";
    u.strPwd = "typed";
    u.uRoleId = 2;
    // An account is given only a role that is there.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO roles (uId, uCompId, strName) VALUES (2, 5, 'r')"), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO companys (cmp_uCompId, cmp_strCompName) VALUES (5, '公司5')"), 0);
    ASSERT_EQ(CStaffStore(*store).AddUser(u), 0);
    EXPECT_GT(u.uId, 0);
    // The stored text is checked with VerifyPassword, not compared with the typed password.
    EXPECT_TRUE(VerifyPassword("typed", Scalar(StrFormat("SELECT strPwd FROM users WHERE uId=%d", u.uId))));
    // The name is taken in its own company only.
    for (const auto& [company, name, taken] : {std::tuple{5, "o'user", 1}, {5, "o'use", 0}, {6, "o'user", 0}})
        EXPECT_EQ(CStaffStore(*store).UserNameExists(company, name), taken) << company << name;
    // Starting at -1 shows that the call really wrote its answer, since both 0 and 1 are valid
    // results.
    int flag = -1;
    ASSERT_EQ(CStaffStore(*store).RoleHasUsers(5, 2, flag), 0);
    EXPECT_EQ(flag, 1);
    // The user added above holds role 2 in company 5, which must not count for the same role
    // number in company 6.
    ASSERT_EQ(CStaffStore(*store).RoleHasUsers(6, 2, flag), 0);
    EXPECT_EQ(flag, 0);
    // A staff account holding the role counts as well.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO t_teacher (uCompId, uTeacherId, strName, uRoleId) VALUES (6, 1, 't', 2)"), 0);
    ASSERT_EQ(CStaffStore(*store).RoleHasUsers(6, 2, flag), 0);
    EXPECT_EQ(flag, 1);
    u.strNickName = "小王";
    ASSERT_EQ(CStaffStore(*store).UpdateUser(u), 0);
    EXPECT_EQ(Scalar(StrFormat("SELECT strNickName FROM users WHERE uId=%d", u.uId)), "小王");
}

TEST_F(RoleStore, ARefusedRoleLeavesNoBlankRow)
{
    RoleRec tooLong = NewRole(5, "", "1,2");
    // 601 characters are meant to be more than the name column takes, so the write fails inside
    // AddRole.
    tooLong.strName = QString(601, QChar(u'角'));
    EXPECT_NE(CStaffStore(*store).AddRole(tooLong), 0);
    EXPECT_FALSE(store->InTransaction());
    // The record must not carry a number for a role that was not stored.
    EXPECT_EQ(tooLong.uId, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM roles WHERE uCompId=5"), "0");
}

} // namespace
