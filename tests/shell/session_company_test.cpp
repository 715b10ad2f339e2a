// The session's company records (branches, roles, accounts): a changed branch keeps what it
// holds, and roles and accounts are told apart by their record, not by an id they may share.
#include "data/appcache.h"
#include "shell/session.h"
#include "support/app_globals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so every test begins with newly made globals.
class SessionCompanyTest : public ::testing::Test {
protected:
    testsupport::AppGlobals globals;
};

TEST_F(SessionCompanyTest, AChangedBranchKeepsItsObjectAndWhatItHolds)
{
    BranchRec first;
    first.lb_uId = 3;
    first.lb_strName = QStringLiteral("总馆");
    QSignalSpy notices(&Session(), &CSession::branchesChanged);
    // The spy was set up before this call, so the count of 2 further down takes in both the first
    // put and the changed one.
    const BranchRec* cached = Session().PutBranch(first);
    ASSERT_NE(cached, nullptr);
    BranchCache* branch = Session().Cache().FindBranch(3);
    ASSERT_NE(branch, nullptr);
    MemberRec member;
    member.mem_uId = 8;
    member.mem_uLibId = 3;
    const MemberRec* held = Session().PutMember(member);

    first.lb_strName = QStringLiteral("晨光分馆");
    // A put for a known id writes into the existing record. The BranchCache around it is not
    // replaced either, which is why the member put into it is still found at the same address.
    EXPECT_EQ(Session().PutBranch(first), cached);
    EXPECT_EQ(Session().Cache().FindBranch(3), branch);
    EXPECT_EQ(cached->lb_strName, QStringLiteral("晨光分馆"));
    EXPECT_EQ(branch->FindMember(8), held);
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(1).at(0).value<QList<int>>(), QList<int>{3});

    EXPECT_TRUE(Session().RemoveBranch(3));
    EXPECT_EQ(Session().Cache().FindBranch(3), nullptr);
    // Removing what is already gone returns false and sends no notice: two puts and one removal
    // make the three counted next.
    EXPECT_FALSE(Session().RemoveBranch(3));
    EXPECT_EQ(notices.count(), 3);
}

TEST_F(SessionCompanyTest, RolesAndAccountsAreToldApartByTheirRecord)
{
    RoleRec builtIn;
    builtIn.uId = 2;
    builtIn.strName = QStringLiteral("馆员");
    // A copy of the built-in role, so both carry id 2 and differ in company and name. A lookup by
    // id alone could change the wrong one.
    RoleRec own = builtIn;
    own.uCompId = 1;
    own.strName = QStringLiteral("前台");
    const RoleRec* a = Session().AddRole(builtIn);
    const RoleRec* b = Session().AddRole(own);
    // Starts after both roles were added; the two notices counted below are the one update and the
    // one removal that succeeded.
    QSignalSpy notices(&Session(), &CSession::rolesChanged);

    RoleRec renamed = *b;
    renamed.strName = QStringLiteral("收银");
    EXPECT_TRUE(Session().UpdateRole(b, renamed));
    EXPECT_EQ(a->strName, QStringLiteral("馆员"));
    EXPECT_EQ(b->strName, QStringLiteral("收银"));

    EXPECT_TRUE(Session().RemoveRole(b));
    ASSERT_EQ(Session().Cache().roles.size(), 1u);
    EXPECT_EQ(Session().Cache().roles.front().get(), a);
    // A role no longer cached takes nothing and tells nobody.
    EXPECT_FALSE(Session().UpdateRole(b, renamed));
    EXPECT_FALSE(Session().RemoveRole(b));
    EXPECT_EQ(notices.count(), 2);

    UserRec user;
    user.uId = 5;
    const UserRec* cachedUser = Session().AddUser(user);
    // Has the same id as the cached account but is another object. The first update is refused for
    // that reason; the second passes the cached pointer and goes through.
    UserRec stranger = user;
    stranger.strNickName = QStringLiteral("林晓燕");
    EXPECT_FALSE(Session().UpdateUser(&stranger, stranger));
    EXPECT_TRUE(Session().UpdateUser(cachedUser, stranger));
    EXPECT_EQ(cachedUser->strNickName, QStringLiteral("林晓燕"));
}

TEST_F(SessionCompanyTest, AFreshCacheTakesThePlaceOfTheOldOneAndHandsItBack)
{
    Session().SetCompany(5, QStringLiteral("阳光书屋"));
    auto fresh = std::make_unique<AppCache>();
    // Keeps the address for the checks, as fresh is empty once it has been moved.
    const AppCache* made = fresh.get();
    std::unique_ptr<AppCache> old = Session().ReplaceCache(std::move(fresh));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->companyId, 5);
    EXPECT_EQ(&Session().Cache(), made);
    EXPECT_EQ(Session().CompanyId(), 0);
    // Takes the cache out without putting another in. The returned owner is a temporary, so this
    // cache is destroyed at the end of the statement.
    EXPECT_EQ(Session().ReplaceCache(nullptr).get(), made);
    EXPECT_FALSE(Session().HasCache());
    // With no cache in place there is nothing to hand back. The company id is part of the cache,
    // so it returns to 5 together with it.
    EXPECT_EQ(Session().ReplaceCache(std::move(old)), nullptr);
    EXPECT_EQ(Session().CompanyId(), 5);
}

TEST_F(SessionCompanyTest, TheAccountsBranchListGivesTheAllowedBranchesAndACurrentOneWhenNoneIs)
{
    QSignalSpy notices(&Session(), &CSession::currentBranchChanged);
    // The commas at both ends yield no ids, and the order of the list is kept. As no branch is
    // current, the first one, 5, becomes current and one notice is sent.
    Session().SetAllowedBranches(QStringLiteral(",5,9,1,"));
    EXPECT_EQ(g_userBranchIds, QStringLiteral(",5,9,1,"));
    EXPECT_EQ(Session().Cache().allowedBranchIds, (std::vector<unsigned int>{5, 9, 1}));
    EXPECT_EQ(Session().CurBranchId(), 5);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toInt(), 5);

    // A current branch stays; the list is read afresh, not added to.
    Session().SetCurrentBranch(1);
    Session().SetAllowedBranches(QStringLiteral(",3,"));
    EXPECT_EQ(Session().Cache().allowedBranchIds, (std::vector<unsigned int>{3}));
    // The current branch stays 1 although the new list does not contain it. The second notice
    // comes from SetCurrentBranch; reading the list again sends none.
    EXPECT_EQ(Session().CurBranchId(), 1);
    EXPECT_EQ(notices.count(), 2);
}

} // namespace
