// The member list against the real server: the load of every branch's members into the cache
// in place and into the cache file, and the guards that refuse a delete, one case per guard.
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "members/cards/cardissue.h"
#include "members/members/dlgmembermanage.h"
#include "members/members/memberlistlogic.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "shell/businessact.h"
#include "shell/cachefiles.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <mysql.h>

#include <cstdint>

namespace memberlist_store_test {

namespace {

using testsupport::MsgRecorder;

// The fixture's session covers branches 1 and 2 of company 1. Rows given another branch number,
// such as 7 below, stand for branches this session does not hold.
constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;

// The helpers split a member into its two places: Stored writes the server row alone, Cached also
// puts the record into the session. A test sets the two at odds by changing the server with plain
// SQL afterwards, then checks which side the page or the guard went by.
class MemberList : public testsupport::RemoteStoreTest {
protected:
    // The base set-up runs first, then the login opens the session at kBranch with both branches,
    // so records of either branch can be put into the cache by the tests.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch, kOtherBranch},
                            .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                            }});
    }
    // g_localStore is a global that the load test fills. Dropping it here, which also happens when
    // an ASSERT ends the test body early, keeps a later test from finding that test's cache file
    // still open.
    void TearDown() override { g_localStore.reset(); }
    // Writes the member to the server and leaves the session cache alone. The id comes back in the
    // record passed to AddNewMember, so the return value is only meaningful when that call gave 0.
    int Stored(int branch, const char* name, const char* phone = "")
    {
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = branch;
        m.mem_strName = QString::fromUtf8(name);
        m.mem_strPhone = QString::fromUtf8(phone);
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        return m.mem_uId;
    }
    // Puts the member on the server and into the session. The row is read back rather than built
    // here, so the cached record holds what the server stored, including columns that Stored did
    // not set, such as the card number.
    int Cached(int branch, const char* name, const char* phone = "")
    {
        const int id = Stored(branch, name, phone);
        auto rec = CMemberStore(*store).GetMember(kCompany, branch, id);
        EXPECT_NE(rec, nullptr);
        // Records in the session carry no password, so the one just read is cleared before the
        // record is put there.
        rec->ClearPassword();
        Session().PutMember(*rec);
        return id;
    }

    // Being a field of the fixture, the recorder exists before SetUp runs and also collects
    // messages from set-up and page loads. A test that counts messages therefore calls Clear just
    // before the step it is about.
    MsgRecorder msgs;
};

// Four kinds of member meet one load: cached and changed on the server, cached and deleted there,
// stored but not cached, and stored in another branch. Constructing the page starts the load;
// nothing else in the test asks for it.
TEST_F(MemberList, TheLoadRefreshesEveryBranchInPlaceAndWritesTheCacheFile)
{
    QTemporaryDir dir;
    g_localStore = std::make_unique<CDBLocal>(dir.filePath(QStringLiteral("comp.cach")));
    ASSERT_EQ(g_localStore->Create(), 0);
    // Run as a script on the new file despite its suffix. The cache file needs its tables before
    // the load writes to it; membkcards is read back at the end.
    ASSERT_EQ(g_localStore->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")), 0);
    const int kept = Cached(kBranch, "张三");
    // The pointer is taken before the load, so that the test can tell a record updated in place
    // from one replaced by a new object with the same id.
    MemberRec* held = g_appCache->FindCachedMember(kept);
    // Plain SQL bypasses the session: the cached phone stays empty while the server has
    // 13911112222, and the load has to bring the number over.
    ASSERT_EQ(Exec(StrFormat("update member set mem_strPhone='13911112222' where mem_uId=%d", kept)), 0);
    const int gone = Cached(kBranch, "旧会员");
    ASSERT_EQ(Exec(StrFormat("delete from member where mem_uId=%d", gone)), 0);
    const int fresh = Stored(kBranch, "李四");
    const int other = Stored(kOtherBranch, "王五");
    // A member of branch 7, which the session does not hold. The load has to get past this row
    // without a message.
    Stored(7, "未缓存分馆");
    // This card goes into the session only and gets no row on the server. The single membkcards
    // row expected at the end shows that the cache file was written with it.
    auto card = std::make_unique<MemberCardRec>();
    card->uId = 77;
    card->uLibId = kBranch;
    card->uMemId = kept;
    Session().PutCard(*card);

    CDlgMemberManage page;
    // The constructor returns before the load is done. Checks made earlier could meet a cache that
    // is only partly refreshed.
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));

    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(g_appCache->FindCachedMember(kept), held); // the same record, new values
    EXPECT_EQ(held->mem_strPhone, QStringLiteral("13911112222"));
    // Refreshing a kept record in place must not bring the password back into the session, where
    // Cached had cleared it.
    EXPECT_TRUE(held->Rare().mem_strPwd.isEmpty());
    EXPECT_EQ(g_appCache->FindCachedMember(gone), nullptr);
    ASSERT_NE(g_appCache->FindCachedMember(fresh), nullptr);
    EXPECT_EQ(g_appCache->FindBranch(kOtherBranch)->FindMember(other)->mem_strName, QStringLiteral("王五"));
    // The grid shows the current branch: the kept and the new member make 2 rows. The deleted one
    // has left and 王五 belongs to branch 2, though the cache holds him.
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // The name column adds the pinyin initials, 张三 giving ZS. The number column shows the card
    // number made from the id padded to eight digits, so id 7 would read HY00000007.
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("张三(ZS)"));
    EXPECT_EQ(page.Grid()->GetItemText(1, 0), QString::asprintf("HY%08d", fresh));
    auto rows = g_localStore->QueryTable("select uId from membkcards");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->nRow, 1);
}

// Calls CheckMemberDelete directly, without a page, and compares both the verdict and the exact
// text. EXPECT lets the remaining cases run after a mismatch, while a failing ASSERT in the set-up
// ends the whole test.
TEST_F(MemberList, EachGuardRefusesTheDelete)
{
    // An empty setup means no SQL is run. Otherwise it is a format with one %d, which takes the id
    // of the member made for that case. An allowed delete has an empty text.
    struct Case {
        const char* what;
        const char* setup; // %d: the member id
        bool cacheCard;
        MemberDeleteVerdict verdict;
        const char* text;
    };
    // Several refusals stand beside a near neighbour that is allowed: a live card and a cancelled
    // one, a deposit held and one paid back, a book out and one returned. The balances 0.5 and -3
    // both refuse, so neither a fraction below one nor a debt may pass as zero.
    const Case cases[] = {
        {"nothing held", "", false, MemberDeleteVerdict::Allowed, ""},
        {"card in this branch's cache", "", true, MemberDeleteVerdict::Refused, "该会员有借书卡 ，不允许删除"},
        {"live card in another branch",
         "insert into memBkCards(uCompId, uLibId, uMemId, uStatu) values(1, 2, %d, 0)", false,
         MemberDeleteVerdict::Refused, "该会员有借书卡 ，不允许删除"},
        {"cancelled card", "insert into memBkCards(uCompId, uLibId, uMemId, uStatu) values(1, 2, %d, 9)", false,
         MemberDeleteVerdict::Allowed, ""},
        // Branch 3 was the company's and is deleted: its rows still name their company.
        {"live card in a deleted branch", "insert into memBkCards(uCompId, uLibId, uMemId, uStatu) values(1, 3, %d, 0)",
         false, MemberDeleteVerdict::Refused, "该会员有借书卡 ，不允许删除"},
        {"live card of another company's member of the id",
         "insert into memBkCards(uCompId, uLibId, uMemId, uStatu) values(2, 9, %d, 0)", false, MemberDeleteVerdict::Allowed,
         ""},
        {"balance", "update member set mem_dYuE=0.5 where mem_uId=%d", false, MemberDeleteVerdict::Refused,
         "该会员还有余额，不允许删除"},
        {"debt", "update member set mem_dYuE=-3 where mem_uId=%d", false, MemberDeleteVerdict::Refused,
         "该会员还有余额，不允许删除"},
        {"deposit held", "insert into yajin(yj_uLibId, yj_uMemId, yj_uYaJin, yj_uStatu) values(1, %d, 100, 0)", false,
         MemberDeleteVerdict::Refused, "该会员还有押金未退，不允许删除"},
        {"deposit held in a deleted branch",
         "insert into yajin(yj_uCompId, yj_uLibId, yj_uMemId, yj_uYaJin, yj_uStatu) values(1, 3, %d, 100, 0)", false,
         MemberDeleteVerdict::Refused, "该会员还有押金未退，不允许删除"},
        {"deposit of another company's branch", "insert into yajin(yj_uLibId, yj_uMemId, yj_uYaJin) values(9, %d, 100)",
         false, MemberDeleteVerdict::Allowed, ""},
        {"deposit paid back", "insert into yajin(yj_uLibId, yj_uMemId, yj_uYaJin, yj_uStatu) values(1, %d, 100, 1)",
         false, MemberDeleteVerdict::Allowed, ""},
        {"book out", "insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau) values(1,1,%d,3)",
         false, MemberDeleteVerdict::Refused, "该会员还有未还的图书，不允许删除"},
        {"book returned", "insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau) values(1,1,%d,0)",
         false, MemberDeleteVerdict::Allowed, ""},
        {"finished class", "insert into t_clsmem(uCompId, uLibId, uClsId, uMemId, uStatu) values(1, 2, 5, %d, 4)", false,
         MemberDeleteVerdict::Refused, "该生有未结业课程，禁止删除"},
        {"trial lesson", "insert into t_shiting(uLibId, uMemId) values(1, %d)", false, MemberDeleteVerdict::AskTrials,
         "该生有试听数据，是否还要删除？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs for each case, ahead of the librarys rows with their fixed ids, so that one case's
        // rows do not decide the next one's verdict. An empty string means it succeeded.
        ASSERT_EQ(db->StartTest(), "");
        // The company's branches: its member's rows in any of them count.
        ASSERT_EQ(Exec("insert into librarys(lb_uId, lb_uCompId) values(1, 1), (2, 1), (9, 2)"), 0);
        // The session outlives the database's restart. Without this, the card cached by an earlier
        // case could refuse the delete of a later member that happens to get the same id.
        Session().ReplaceCards(kBranch, {});
        const int id = Stored(kBranch, "待删");
        if (*c.setup) {
            ASSERT_EQ(Exec(StrFormat(c.setup, id)), 0);
        }
        // The card is put into the cache with no server row behind it, so the refusal in this case
        // can only come from the cache.
        if (c.cacheCard) {
            auto card = std::make_unique<MemberCardRec>();
            card->uId = 5;
            card->uLibId = kBranch;
            card->uMemId = id;
            Session().PutCard(*card);
        }
        const MemberDeleteCheck check = CheckMemberDelete(*store, *g_appCache, id, kBranch);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.text, QString::fromUtf8(c.text));
    }
}

// Runs the same guard through the page: first a refusal, then a confirmed delete of the same
// selected row. The server row, the grid and the cache are checked, as a delete has to reach all
// three.
TEST_F(MemberList, APageDeleteRefusedByAGuardKeepsTheMemberAndSaysWhy)
{
    const int id = Cached(kBranch, "有余额");
    ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=12 where mem_uId=%d", id)), 0);
    CDlgMemberManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    page.Grid()->SelectRow(0);
    msgs.Clear();
    page.OnDelete();
    // One message means the refusal came in place of the confirming question, not after it.
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("该会员还有余额，不允许删除"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId=%d", id)), "1");

    // Without the balance it asks, and Yes deletes the row and the cached member.
    ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=0 where mem_uId=%d", id)), 0);
    msgs.Clear();
    // The balance was set to 0 on the server and the list was not loaded again, so the guard has
    // to judge by the stored balance and not by what the list holds.
    page.OnDelete();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("是否要删除 会员【有余额】？"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId=%d", id)), "0");
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    EXPECT_EQ(g_appCache->FindCachedMember(id), nullptr);
}

// 张三 is member 5 of branch 1 and holds a balance; 王五 was member 5 of branch 2 too, as an import
// that kept the old files' ids left them, until the schema gave him an id of his own. Working at
// branch 2, 修改 opens 王五 and 删除 deletes 王五: 张三 stays, on the server and in the session.
TEST_F(MemberList, AtTheOtherBranchTheMemberOfARepeatedOldIdIsEditedAndDeletedAsItself)
{
    // The key has to go first, or the server would reject the second member 5 of the company
    // inserted below.
    ASSERT_EQ(Exec("ALTER TABLE member DROP KEY IF EXISTS member_company_id"), 0);
    ASSERT_EQ(Exec("insert into librarys(lb_uId, lb_uCompId) values(1, 1), (2, 1)"), 0);
    ASSERT_EQ(Exec("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strCardId, mem_dYuE) values"
                   " (5, 1, 1, '张三', 'HY00000005', 12), (5, 1, 2, '王五', 'W5', 0)"),
              0);
    // Applying the schema over the existing rows is the step that gives the repeated id a new
    // number. An empty string means it went through.
    ASSERT_EQ(LoadSchemaAgain(), "");
    testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch, kOtherBranch}, .current = kOtherBranch,
                        .user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    for (const int branch : {kBranch, kOtherBranch}) {
        RecordMap<MemberRec> members;
        ASSERT_EQ(CMemberStore(*store).LoadMembers(members, branch), 0);
        for (auto& [id, m] : members)
            Session().PutMember(*m);
    }
    // The new id is the schema's choice, so it is looked up by name. If it were still 5, the
    // checks below could not tell the two members apart.
    const int wang = std::stoi(Scalar("select mem_uId from member where mem_strName='王五'"));
    ASSERT_NE(wang, 5);

    CDlgMemberManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    // The card number W5 is unchanged although the id is new, and 张三 is absent because the grid
    // shows branch 2.
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), QStringLiteral("W5"));
    page.Grid()->SelectRow(0);
    // Takes the path from row to record: the row data is the member id, and the cache lookup by
    // that id must yield 王五 and not the 张三 of branch 1.
    const MemberRec* edited = g_appCache->FindCachedMember(static_cast<int>(page.Grid()->GetRowData(0)));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->mem_strName, QStringLiteral("王五"));
    msgs.Clear();
    page.OnDelete();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("是否要删除 会员【王五】？"));
    // No where clause: the whole table is listed, so the expected text also proves that exactly
    // one member is left.
    EXPECT_EQ(Scalar("select group_concat(concat(mem_uLibId, ':', mem_uId, ':', mem_strName)) from member"), "1:5:张三");
    EXPECT_EQ(g_appCache->FindCachedMember(wang), nullptr);
    ASSERT_NE(g_appCache->FindCachedMember(5), nullptr);
    EXPECT_EQ(g_appCache->FindCachedMember(5)->mem_strName, QStringLiteral("张三"));
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
}

// An open list follows what other pages do to its members: a rename in the card editor shows
// at once, a member gone elsewhere leaves, and the selected member stays selected.
TEST_F(MemberList, AnOpenListFollowsOtherPagesAndKeepsTheSelection)
{
    // Stored first, so 李四 takes row 0 and 张三 row 1. The later removal of row 0 then moves the
    // selected member up by one.
    const int leaving = Cached(kBranch, "李四");
    const int renamed = Cached(kBranch, "张三");
    MemberCardRec card;
    card.uCompId = kCompany;
    card.uLibId = kBranch;
    card.uMemId = renamed;
    card.strMemName = QStringLiteral("张三");
    card.strMemCId = QStringLiteral("K0001");
    ASSERT_EQ(CCardStore(*store).AddCard(card), 0) << store->GetLastErrorText().toStdString();
    MemberCardRec* cachedCard = Session().PutCard(card);
    ASSERT_NE(cachedCard, nullptr);

    CDlgMemberManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    page.Grid()->SelectRow(1);

    // memberRead keeps the member as it was read, while member takes the form's values. The form
    // is filled from the member first, so the name is the one thing that changes.
    CardEdit edit;
    edit.card = *cachedCard;
    edit.memberRead = *g_appCache->FindCachedMember(renamed);
    edit.member = edit.memberRead;
    CardMemberForm form = CardFormFromMember(edit.member);
    form.name = QStringLiteral("王小明");
    CardFormToMember(form, edit.member, g_curUser);
    edit.writeMember = true;
    edit.remark = QStringLiteral("改名");
    CCardEditAct act(std::move(edit));
    ASSERT_TRUE(CActRunner().Run(act).Ok()) << msgs.Texts().join(QStringLiteral("|")).toStdString();
    // The list was not told to reload. The new initials WXM show that they follow the new name
    // rather than the old ZS.
    EXPECT_EQ(page.Grid()->GetItemText(1, 1), QStringLiteral("王小明(WXM)"));
    EXPECT_EQ(page.Grid()->GetCurSelRow(), 1);

    // Removed from the session alone, as another page's delete would appear to this list. The
    // selection must go from row 1 to row 0 with its member; keeping the row number would point
    // past the end.
    ASSERT_TRUE(Session().RemoveMember(leaving));
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetRowData(0), static_cast<quintptr>(renamed));
    EXPECT_EQ(page.Grid()->GetCurSelRow(), 0);
}

TEST_F(MemberList, ResetGivesTheMemberTheHashOfItsPhone)
{
    const int id = Cached(kBranch, "重置", "13955556666");
    // Emptying the stored password first means that the hash found at the end can only have been
    // written by the reset.
    ASSERT_EQ(Exec(StrFormat("update member set mem_strPwd='' where mem_uId=%d", id)), 0);
    CDlgMemberManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));
    page.Grid()->SelectRow(0);
    msgs.Clear();
    page.OnResetPassword();
    // Two messages are expected, and the success caption is on the second, at index 1.
    ASSERT_EQ(msgs.Shown().size(), 2u);
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("重置密码成功"));
    const std::string hash = Scalar(StrFormat("select mem_strPwd from member where mem_uId=%d", id));
    // rfind from position 0 can match only at the very start, so this tests for a prefix. \"$2\"
    // is how bcrypt hashes begin.
    EXPECT_EQ(hash.rfind("$2", 0), 0u) << hash;
}

// The load's adoption a slice at a time ends where the adoption at once ends, whatever the
// slice: kept members keep their record objects and take the loaded values, vanished ones
// leave, new ones come, members of branches not cached are dropped. A member the page adds
// between slices stays.
TEST(MemberAdoptionSteps, SlicesEndAsTheAdoptionAtOnceAndKeepAMemberAddedMeanwhile)
{
    auto member = [](int id, int branch, const char* phone) {
        auto m = std::make_unique<MemberRec>();
        m->mem_uId = id;
        m->mem_uLibId = branch;
        m->mem_strPhone = QString::fromUtf8(phone);
        return m;
    };
    // Builds a fresh cache for each run, so that no run starts from what another adopted. Branch 3
    // holds a member for whom the load brings no row at all.
    auto cacheWithHeld = [&] {
        auto cache = std::make_unique<AppCache>();
        for (int b : {1, 2, 3})
            cache->branches[b] = std::make_unique<BranchCache>(b);
        for (int id : {1, 2, 3})
            cache->branches[1]->members[id] = member(id, 1, "old");
        for (int id : {20, 21})
            cache->branches[2]->members[id] = member(id, 2, "old");
        cache->branches[3]->members[30] = member(30, 3, "old"); // gone from the server
        return cache;
    };
    auto loadedOwn = [&] {
        RecordMap<MemberRec> own;
        for (int id : {2, 3, 4, 5}) // 1 vanished, 4 and 5 new
            own[id] = member(id, 1, "new");
        return own;
    };
    auto loadedOthers = [&] {
        RecordMap<MemberRec> others;
        for (int id : {21, 22, 23})
            others[id] = member(id, 2, "new");
        others[90] = member(90, 9, "new"); // branch 9 is not cached
        return others;
    };
    // Flattens a cache to branch:id:phone entries in map order, so two caches can be compared as
    // one string and a difference can be read in the failure output.
    auto state = [](const AppCache& cache) {
        QStringList out;
        for (const auto& [b, branch] : cache.branches)
            for (const auto& [id, m] : branch->members)
                out << QStringLiteral("%1:%2:%3").arg(b).arg(id).arg(m->mem_strPhone);
        return out.join(QLatin1Char(','));
    };

    auto once = cacheWithHeld();
    ASSERT_TRUE(AdoptBranchMembers(*once, 1, loadedOwn()));
    AdoptOtherBranchMembers(*once, 1, loadedOthers());
    // The result at once serves as the yardstick for the slices, but is itself checked against a
    // literal first. Member 1 left, 2 and 3 changed, 4 and 5 came; in branch 2, 20 left; 30 left
    // branch 3 empty, and 90 had no branch to go to.
    const QString expected = state(*once);
    EXPECT_EQ(expected, QStringLiteral("1:2:new,1:3:new,1:4:new,1:5:new,2:21:new,2:22:new,2:23:new"));

    for (std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
        auto cache = cacheWithHeld();
        // Pointers to one kept member of each branch, taken before the first step, to prove that
        // slicing does not replace the record objects either.
        const MemberRec* held = cache->branches[1]->members[2].get();
        const MemberRec* heldOther = cache->branches[2]->members[21].get();
        auto own = MemberAdoption::OfBranch(1, loadedOwn());
        // Step returns true once the adoption is finished. The counter runs on through both loops,
        // so an adoption that made no progress would fail at 100 instead of hanging the test.
        int steps = 0;
        while (!own.Step(*cache, slice))
            ASSERT_LT(++steps, 100);
        auto others = MemberAdoption::OfOtherBranches(*cache, 1, loadedOthers());
        while (!others.Step(*cache, slice))
            ASSERT_LT(++steps, 100);
        EXPECT_EQ(state(*cache), expected) << slice;
        EXPECT_EQ(cache->FindCachedMember(2), held) << slice;
        EXPECT_EQ(cache->FindCachedMember(21), heldOther) << slice;
    }

    // The page adds a member while the adoption is under way.
    auto cache = cacheWithHeld();
    auto own = MemberAdoption::OfBranch(1, loadedOwn());
    // One step of size 1 must leave work over, otherwise the member below would be added after the
    // adoption and the test would prove nothing.
    ASSERT_FALSE(own.Step(*cache, 1));
    // Member 6 is in neither the old cache nor the load. The remaining steps must not take its
    // absence from the load to mean that it vanished from the server.
    ASSERT_TRUE(cache->PutCachedMember(member(6, 1, "added")));
    while (!own.Step(*cache, 1)) {
    }
    ASSERT_NE(cache->FindCachedMember(6), nullptr);
    EXPECT_EQ(cache->FindCachedMember(6)->mem_strPhone, QStringLiteral("added"));
    // Member 1 still has to leave, so sparing the added member must not come from dropping the
    // removal of vanished ones.
    EXPECT_EQ(cache->FindCachedMember(1), nullptr);
}

} // namespace

}  // namespace memberlist_store_test
