// The member list against the real server: the load of every branch's members into the cache
// in place and into the cache file, and the guards that refuse a delete, one case per guard.
#include "members/dlgmembermanage.h"
#include "members/memberlistlogic.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"
#include "local/dblocal.h"
#include "shell/cachefiles.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;

class MemberList : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        g_appCache->companyId = kCompany;
        g_appCache->curBranchId = kBranch;
        g_appCache->branches[kBranch] = std::make_unique<BranchCache>(kBranch);
        g_appCache->branches[kOtherBranch] = std::make_unique<BranchCache>(kOtherBranch);
        g_curUser.uRoleId = 1;
    }
    void TearDown() override { g_localStore.reset(); }
    int Stored(int branch, const char* name, const char* phone = "")
    {
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = branch;
        m.mem_strName = QString::fromUtf8(name);
        m.mem_strPhone = QString::fromUtf8(phone);
        EXPECT_EQ(store->AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        return m.mem_uId;
    }
    int Cached(int branch, const char* name, const char* phone = "")
    {
        const int id = Stored(branch, name, phone);
        auto rec = store->GetMember(id);
        EXPECT_NE(rec, nullptr);
        rec->ClearPassword();
        g_appCache->PutCachedMember(std::move(rec));
        return id;
    }

    MsgRecorder msgs;
};

TEST_F(MemberList, TheLoadRefreshesEveryBranchInPlaceAndWritesTheCacheFile)
{
    QTemporaryDir dir;
    g_localStore = std::make_unique<CDBLocal>(dir.filePath(QStringLiteral("comp.cach")));
    ASSERT_EQ(g_localStore->Create(), 0);
    ASSERT_EQ(g_localStore->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")), 0);
    const int kept = Cached(kBranch, "张三");
    MemberRec* held = g_appCache->FindCachedMember(kept);
    ASSERT_EQ(Exec(StrFormat("update member set mem_strPhone='13911112222' where mem_uId=%d", kept)), 0);
    const int gone = Cached(kBranch, "旧会员");
    ASSERT_EQ(Exec(StrFormat("delete from member where mem_uId=%d", gone)), 0);
    const int fresh = Stored(kBranch, "李四");
    const int other = Stored(kOtherBranch, "王五");
    Stored(7, "未缓存分馆");
    auto card = std::make_unique<MemberCardRec>();
    card->uId = 77;
    card->uLibId = kBranch;
    card->uMemId = kept;
    g_appCache->FindBranch(kBranch)->cards[77] = std::move(card);

    CDlgMemberManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));

    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(g_appCache->FindCachedMember(kept), held); // the same record, new values
    EXPECT_EQ(held->mem_strPhone, QStringLiteral("13911112222"));
    EXPECT_TRUE(held->Rare().mem_strPwd.isEmpty());
    EXPECT_EQ(g_appCache->FindCachedMember(gone), nullptr);
    ASSERT_NE(g_appCache->FindCachedMember(fresh), nullptr);
    EXPECT_EQ(g_appCache->FindBranch(kOtherBranch)->FindMember(other)->mem_strName, QStringLiteral("王五"));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("张三(ZS)"));
    EXPECT_EQ(page.Grid()->GetItemText(1, 0), QString::asprintf("HY%08d", fresh));
    auto rows = g_localStore->QueryTable("select uId from membkcards");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->nRow, 1);
}

TEST_F(MemberList, EachGuardRefusesTheDelete)
{
    struct Case {
        const char* what;
        const char* setup; // %d: the member id
        bool cacheCard;
        MemberDeleteVerdict verdict;
        const char* text;
    };
    const Case cases[] = {
        {"nothing held", "", false, MemberDeleteVerdict::Allowed, ""},
        {"card in this branch's cache", "", true, MemberDeleteVerdict::Refused, "该会员有借书卡 ，不允许删除"},
        {"live card in another branch",
         "insert into memBkCards(uCompId, uLibId, uMemId, uStatu) values(1, 2, %d, 0)", false,
         MemberDeleteVerdict::Refused, "该会员有借书卡 ，不允许删除"},
        {"cancelled card", "insert into memBkCards(uCompId, uLibId, uMemId, uStatu) values(1, 2, %d, 9)", false,
         MemberDeleteVerdict::Allowed, ""},
        {"balance", "update member set mem_dYuE=0.5 where mem_uId=%d", false, MemberDeleteVerdict::Refused,
         "该会员还有余额，不允许删除"},
        {"debt", "update member set mem_dYuE=-3 where mem_uId=%d", false, MemberDeleteVerdict::Refused,
         "该会员还有余额，不允许删除"},
        {"deposit held", "insert into yajin(yj_uLibId, yj_uMemId, yj_uYaJin, yj_uStatu) values(1, %d, 100, 0)", false,
         MemberDeleteVerdict::Refused, "该会员还有押金未退，不允许删除"},
        {"deposit paid back", "insert into yajin(yj_uLibId, yj_uMemId, yj_uYaJin, yj_uStatu) values(1, %d, 100, 1)",
         false, MemberDeleteVerdict::Allowed, ""},
        {"book out", "insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau) values(1,1,%d,3)",
         false, MemberDeleteVerdict::Refused, "该会员还有未还的图书，不允许删除"},
        {"book returned", "insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau) values(1,1,%d,0)",
         false, MemberDeleteVerdict::Allowed, ""},
        {"finished class", "insert into t_clsmem(uLibId, uClsId, uMemId, uStatu) values(2, 5, %d, 4)", false,
         MemberDeleteVerdict::Refused, "该生有未结业课程，禁止删除"},
        {"trial lesson", "insert into t_shiting(uLibId, uMemId) values(1, %d)", false, MemberDeleteVerdict::AskTrials,
         "该生有试听数据，是否还要删除？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(db->StartTest(), "");
        g_appCache->FindBranch(kBranch)->cards.clear();
        const int id = Stored(kBranch, "待删");
        if (*c.setup) {
            ASSERT_EQ(Exec(StrFormat(c.setup, id)), 0);
        }
        if (c.cacheCard) {
            auto card = std::make_unique<MemberCardRec>();
            card->uId = 5;
            card->uLibId = kBranch;
            card->uMemId = id;
            g_appCache->FindBranch(kBranch)->cards[5] = std::move(card);
        }
        const MemberDeleteCheck check = CheckMemberDelete(*store, *g_appCache, id, kBranch);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.text, QString::fromUtf8(c.text));
    }
}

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
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("该会员还有余额，不允许删除"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId=%d", id)), "1");

    // Without the balance it asks, and Yes deletes the row and the cached member.
    ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=0 where mem_uId=%d", id)), 0);
    msgs.Clear();
    page.OnDelete();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("是否要删除 会员【有余额】？"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId=%d", id)), "0");
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    EXPECT_EQ(g_appCache->FindCachedMember(id), nullptr);
}

TEST_F(MemberList, ResetGivesTheMemberTheHashOfItsPhone)
{
    const int id = Cached(kBranch, "重置", "13955556666");
    ASSERT_EQ(Exec(StrFormat("update member set mem_strPwd='' where mem_uId=%d", id)), 0);
    CDlgMemberManage page;
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));
    page.Grid()->SelectRow(0);
    msgs.Clear();
    page.OnResetPassword();
    ASSERT_EQ(msgs.Shown().size(), 2u);
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("重置密码成功"));
    const std::string hash = Scalar(StrFormat("select mem_strPwd from member where mem_uId=%d", id));
    EXPECT_EQ(hash.rfind("$2", 0), 0u) << hash;
}

} // namespace
