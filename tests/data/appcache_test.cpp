/*
 * Checks the in-memory cache of branches, members and cards, first with hand-built records and
 * then with rows loaded from a database. The login test feeds a comma-separated list through a
 * global string and reads back the allowed branches and the current one. The look-up test gives
 * two branches a member with the same id, so each search shows which branch it prefers. The last
 * test lets COrgStore fill the cache for the company set in it beforehand.
 */
#include "data/appcache.h"
#include "data/store/orgstore.h"

#include <gtest/gtest.h>

namespace {

TEST(AppCacheLogin, ParsesTheAllowedBranches)
{
    struct Case {
        const char* list;
        int defaultBranch;
        std::vector<unsigned int> allowed;
        int current;
    };
    // The outer commas of ",3,5," add no ids, and "3,,x" yields 3 and 0. With a default of 0 the
    // first allowed id becomes current; a default of 9 stays even though only 7 is allowed.
    const Case cases[] = {
        {",3,5,", 0, {3, 5}, 3},
        {"3,,x", 0, {3, 0}, 3},
        {"", 0, {}, 0},
        {",7,", 9, {7}, 9}, // the account's default branch stays current
    };
    for (const Case& c : cases) {
        AppCache cache;
        // Input and output at once: parsing reads the default from here and may replace it.
        cache.curBranchId = c.defaultBranch;
        g_userBranchIds = QString::fromUtf8(c.list);
        cache.ParseAllowedBranches();
        EXPECT_EQ(cache.allowedBranchIds, c.allowed) << c.list;
        EXPECT_EQ(cache.curBranchId, c.current) << c.list;
    }
    // The list is global and would otherwise reach later tests in the same process.
    g_userBranchIds.clear();
}

TEST(AppCacheLookUps, MembersAndCardsByBranch)
{
    AppCache cache;
    for (int id : {2, 7}) {
        auto b = std::make_unique<BranchCache>(id);
        b->branch = std::make_unique<BranchRec>();
        b->branch->lb_strName = id == 2 ? "城东分馆" : "城西校区";
        b->branch->lb_strShortName = id == 2 ? "城东" : "城西";
        auto m = std::make_unique<MemberRec>();
        m->mem_uId = 11;
        m->mem_uLibId = id;
        m->mem_strName = id == 2 ? "张三" : "李四";
        b->members[11] = std::move(m);
        cache.branches[id] = std::move(b);
    }
    EXPECT_EQ(cache.FindCachedMember(11)->mem_uLibId, 2); // the first branch holding the id
    EXPECT_EQ(cache.FindCachedMemberByName("李四")->mem_uLibId, 7);
    EXPECT_EQ(cache.FindBranchByName("城西")->branchId, 7);
    // Names match whole: "城" begins both short names and still finds nothing.
    EXPECT_EQ(cache.FindBranchByName("城"), nullptr);
    EXPECT_EQ(cache.FindCurBranchMember(11), nullptr); // no current branch
    cache.curBranchId = 7;
    EXPECT_EQ(cache.FindCurBranchMember(11)->mem_strName, "李四");

    auto card = std::make_unique<MemberCardRec>();
    card->uId = 4;
    card->uLibId = 7;
    card->uMemId = 11;
    cache.branches[7]->cards[4] = std::move(card);
    EXPECT_EQ(cache.FindCurBranchCardOfMember(11)->uId, 4);
    EXPECT_EQ(cache.FindCachedCard(4, 2), nullptr);
    // The card leads to its member through branch and member id together, so the result is branch
    // 7's member 11 and not the one in branch 2.
    EXPECT_EQ(cache.FindCachedMemberOfCard(*cache.FindCachedCard(4, 7))->mem_strName, "李四");

    auto stray = std::make_unique<MemberRec>();
    stray->mem_uLibId = 99;
    // Branch 99 is not in the cache, so there is nowhere to put the member and the call reports
    // false.
    EXPECT_FALSE(cache.PutCachedMember(std::move(stray)));
    // Only the first match is taken out and ownership passes to the caller; the member with the
    // same id in branch 7 remains.
    auto moved = cache.RemoveCachedMember(11);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->mem_uLibId, 2);
    EXPECT_EQ(cache.FindCachedMember(11)->mem_uLibId, 7);
}

} // namespace

#include "data/dbremote.h"
#include "test_server.h"

namespace {
class AppCacheBranches : public testsupport::RemoteStoreTest {};

TEST_F(AppCacheBranches, LoadsTheCompanysBranchesOnly)
{
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName) VALUES (21, 8, '甲馆'), (22, 8, '乙馆'),"
                                 " (23, 9, '别家')"),
              0);
    AppCache cache;
    cache.companyId = 7;
    // A company without branches is a success with an empty cache, not an error.
    ASSERT_EQ(COrgStore(*store).LoadBranchesIntoCache(cache), 0);
    EXPECT_TRUE(cache.branches.empty());
    cache.companyId = 8;
    ASSERT_EQ(COrgStore(*store).LoadBranchesIntoCache(cache), 0);
    ASSERT_EQ(cache.branches.size(), 2u);
    EXPECT_EQ(cache.FindBranch(22)->branch->lb_strName, "乙馆");
    EXPECT_EQ(cache.FindBranch(23), nullptr);
}
} // namespace
