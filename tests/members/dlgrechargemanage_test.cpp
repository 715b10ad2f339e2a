// Recharge: the refusals and texts, the posting against the real server, and the page.
#include "data/store/memberstore.h"
#include "members/money/dlgrecharge.h"
#include "members/money/dlgrechargemanage.h"
#include "members/money/rechargelogic.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "shell/businessact.h"
#include "shell/session.h"
#include "support/app_globals.h"
#include "support/commit_faults.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <latch>
#include <thread>

namespace dlgrechargemanage_test {

namespace {

using testsupport::MsgRecorder;

// The session logs in under these ids and the fixture's member row carries them, so a lookup in
// the current branch finds that member.
constexpr int kCompany = 1;
constexpr int kBranch = 1;

// Checks functions that need neither a login nor a server. The two refusals are separate: one
// looks at the paid amount alone, the other at amount plus bonus, so one input can trip either,
// both or neither.
TEST(RechargeLogic, RefusalsMemoAndFlow)
{
    struct Case {
        int amount, bonus;
        const char* amountRefusal;
        const char* totalRefusal;
        const char* memo;
    };
    // -5 + 0 trips both refusals, while 10 - 50 = -40 trips only the total. 10 - 10 = 0 passes,
    // because a zero total is not negative. With no bonus the memo still ends in a space, and that
    // space is part of the expected text.
    const Case cases[] = {
        {100, 0, "", "", "会员充值100.00 "},
        {100, 20, "", "", "会员充值100.00  赠送20.00"},
        {0, 0, "充值金额必须大于0", "", "会员充值0.00 "},
        {-5, 0, "充值金额必须大于0", "充值不能为负数", "会员充值-5.00 "},
        {10, -50, "", "充值不能为负数", "会员充值10.00  赠送-50.00"},
        {10, -5, "", "", "会员充值10.00  赠送-5.00"},
        {10, -10, "", "", "会员充值10.00  赠送-10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " + " << c.bonus);
        const Money amount = Money::FromYuan(c.amount), bonus = Money::FromYuan(c.bonus);
        EXPECT_EQ(RechargeAmountRefusal(amount), QString::fromUtf8(c.amountRefusal));
        EXPECT_EQ(RechargeTotalRefusal(amount, bonus), QString::fromUtf8(c.totalRefusal));
        EXPECT_EQ(RechargeMemo(amount, bonus), QString::fromUtf8(c.memo));
    }
    // Member, company and branch get different ids, so a flow that copied the wrong one would fail
    // the checks below.
    MemberRec m;
    m.mem_uId = 7;
    m.mem_uCompId = 2;
    m.mem_uLibId = 3;
    m.mem_strCardId = QStringLiteral("HY00000007");
    m.mem_strName = QStringLiteral("李雷");
    const CashFlowRec flow = MakeRechargeFlow(m, Money::FromYuan(100), Money::FromYuan(20));
    EXPECT_EQ(flow.ls_uAction, kCashFlowRecharge);
    // Only the 100 paid counts as cash: 100.00 is 10000 cents. The bonus of 20 is in neither the
    // cash nor the balance figure of the row.
    EXPECT_EQ(ToCents(flow.ls_fXianJin), 10000);
    EXPECT_EQ(ToCents(flow.ls_fYuE), 0);
    EXPECT_EQ(flow.ls_uMemId, 7);
    EXPECT_EQ(flow.ls_uLibId, 3);
    EXPECT_TRUE(flow.ls_strDate.isEmpty()); // the server's now
}

// A refresh has to update a cached member in place, because other code may still hold a pointer to
// that record.
TEST(RechargeLogic, RefreshKeepsTheRecordsOthersPointAt)
{
    testsupport::AppGlobals globals;
    testsupport::LogIn({.branches = std::vector<int>{kBranch}});
    RecordMap<MemberRec>& cached = g_appCache->branches[kBranch]->members;
    for (int id : {1, 2}) {
        MemberRec m;
        m.mem_uId = id;
        m.mem_uLibId = kBranch;
        Session().PutMember(m);
    }
    MemberRec* kept = cached[1].get();
    RecordMap<MemberRec> loaded;
    // The load holds member 1 with a new balance and a new member 3, but no member 2. The cache
    // should then update 1, drop 2 and add 3, which leaves two records.
    loaded[1] = std::make_unique<MemberRec>();
    loaded[1]->mem_dYuE = 12.5f;
    loaded[3] = std::make_unique<MemberRec>();
    ASSERT_TRUE(Session().RefreshMembers(kBranch, std::move(loaded)));
    ASSERT_EQ(cached.size(), 2u);
    // The address must be unchanged. The next check reads through the old pointer, which is valid
    // only if the refresh kept the object and did not swap in the loaded one.
    EXPECT_EQ(cached[1].get(), kept);
    EXPECT_EQ(ToCents(kept->mem_dYuE), 1250);
    EXPECT_EQ(cached.count(2), 0u);
    EXPECT_EQ(cached.count(3), 1u);
}

// Each test starts with a logged-in operator and one member stored on the server with no money.
class Recharge : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base class supplies `store`, which the member insert below needs, so its set-up goes
        // first.
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                // The posting test reads this id back from the journal row as the
                                // operator.
                                u.uTeacherId = 3;
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("王老师");
                            }});
        member.mem_uCompId = kCompany;
        member.mem_uLibId = kBranch;
        member.mem_strName = QStringLiteral("李雷");
        member.mem_strPhone = QStringLiteral("13900000001");
        // Nothing here sets the member's id, yet the queries below search by it, so this call has
        // to fill it in. A failure is fatal, and the test body is then skipped.
        ASSERT_EQ(CMemberStore(*store).AddNewMember(member), 0) << store->GetLastErrorText().toStdString();
    }
    // Asks the server and not the record in memory, so a test can compare the two. The result is
    // text with two decimals, such as "120.00".
    std::string StoredBalance() { return Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", member.mem_uId)); }
    std::string FlowCount() { return Scalar(StrFormat("select count(*) from liushui where ls_uMemId=%d", member.mem_uId)); }

    // Texts pile up over the whole test, so a test that checks them in stages calls Clear()
    // between the stages.
    MsgRecorder recorder;
    MemberRec member;
};

TEST_F(Recharge, OneTransactionAndASecondAfterAFailureCountsOnlyItself)
{
    // 100 paid plus 20 bonus credits 120. The call also updates the record passed in, which the
    // next check reads as 12000 cents.
    ASSERT_EQ(PostRecharge(*store, member, Money::FromYuan(100), Money::FromYuan(20)), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(ToCents(member.mem_dYuE), 12000);
    EXPECT_EQ(StoredBalance(), "120.00");
    // The fields are joined into one string: action 1, cash 100.00, nothing from the balance,
    // operator 3, and the memo, the only one of these fields that shows the bonus.
    EXPECT_EQ(Scalar(StrFormat("select concat(ls_uAction, '|', ls_fXianJin, '|', ls_fYuE, '|', ls_uOperId, '|', ls_strMemo)"
                               " from liushui where ls_uMemId=%d", member.mem_uId)),
              "1|100.00|0.00|3|会员充值100.00  赠送20.00");

    // The journal row cannot be written: nothing changes, the cached balance included.
    const QString cardId = member.mem_strCardId;
    // The overlong card id forces the failure. The stored balance must stay 120.00 and the journal
    // at one row, so both writes stand or fall together.
    member.mem_strCardId = QString(300, QLatin1Char('X'));
    EXPECT_NE(PostRecharge(*store, member, Money::FromYuan(50), Money()), 0);
    EXPECT_EQ(ToCents(member.mem_dYuE), 12000);
    EXPECT_EQ(StoredBalance(), "120.00");
    EXPECT_EQ(FlowCount(), "1");

    // With the real card id back, 10 - 5 adds 5 and gives 125.00. Had the failed 50 been left
    // pending and committed along with this one, the balance would be 175.00 with three rows.
    member.mem_strCardId = cardId;
    ASSERT_EQ(PostRecharge(*store, member, Money::FromYuan(10), Money::FromYuan(-5)), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(StoredBalance(), "125.00");
    EXPECT_EQ(FlowCount(), "2");
}

TEST_F(Recharge, PageRechargesTheSelectedMember)
{
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    CDlgRechargeManage page;
    page.resize(600, 400);
    page.show();
    page.OnRefresh();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);

    // No row is selected yet, so the page must answer with the hint. No dialog runner has been set
    // at this point either.
    page.OnRecharge();
    EXPECT_EQ(recorder.Texts(), QStringList({QStringLiteral("先从列表中选中要充值的会员")}));
    recorder.Clear();

    page.Grid()->SelectRow(0);
    // The runner stands in for showing the dialog modally: it receives the dialog the page built,
    // works its fields and hands the result back to the page.
    page.SetDialogRunner([](CDlgRecharge& dlg) {
        dlg.show();
        dlg.OkButton()->click(); // amount 0 is refused, the dialog stays
        EXPECT_TRUE(dlg.isVisible());
        dlg.AmountEdit()->setText(QStringLiteral("100"));
        dlg.BonusEdit()->setText(QStringLiteral("20"));
        dlg.OkButton()->click();
        return dlg.result();
    });
    page.OnRecharge();
    // The first text comes from the click with amount 0, the second from the accepted click. The
    // sum reported is 120.00, bonus included, not the 100.00 paid.
    EXPECT_EQ(recorder.Texts(), QStringList({QStringLiteral("充值金额必须大于0"),
                                             QStringLiteral("李雷 成功充值120.00 \r\n 当前账户余额为120.00")}));
    EXPECT_EQ(page.Grid()->GetItemText(0, 3), QStringLiteral("120.00"));
    EXPECT_EQ(StoredBalance(), "120.00");
}

// Amounts the money columns cannot hold to the cent are refused, naming the field; nothing is
// credited.
TEST_F(Recharge, AmountsNotHeldToTheCentAreRefusedNamingTheField)
{
    struct Case {
        const char* amount;
        const char* bonus;
        const char* text;
    };
    // A whole amount can fail too: a 32-bit float has no 16777217, only 16777216 and 16777218. In
    // the last row the amount is fine and the bonus is not, so the text must name the bonus.
    const Case cases[] = {
        {"1234567.89", "0", "本次充值的金额1234567.89超出可记录的范围，不能精确到分"},
        {"2097153.01", "0", "本次充值的金额2097153.01超出可记录的范围，不能精确到分"},
        {"16777217", "0", "本次充值的金额16777217超出可记录的范围，不能精确到分"},
        {"99999999.99", "0", "本次充值的金额99999999.99超出可记录的范围，不能精确到分"},
        {"9999999999.99", "0", "本次充值的金额9999999999.99超出可记录的范围，不能精确到分"},
        {"100", "1234567.89", "本次赠送的金额1234567.89超出可记录的范围，不能精确到分"},
    };
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    CDlgRechargeManage page;
    page.show();
    page.OnRefresh();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    page.Grid()->SelectRow(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        recorder.Clear();
        // Set anew for each case, because the lambda reads the current case by reference.
        page.SetDialogRunner([&](CDlgRecharge& dlg) {
            dlg.show();
            dlg.AmountEdit()->setText(QString::fromUtf8(c.amount));
            dlg.BonusEdit()->setText(QString::fromUtf8(c.bonus));
            dlg.OkButton()->click();
            // A refusal leaves the dialog open. The runner returns all the same, so the page gets
            // a result that was never accepted.
            EXPECT_TRUE(dlg.isVisible());
            return dlg.result();
        });
        page.OnRecharge();
        EXPECT_EQ(recorder.Texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(StoredBalance(), "0.00");
    }
}

TEST_F(Recharge, TwoDesksRechargingOneMemberEachKeepTheServersBalance)
{
    // 30 at one desk, 50 + 5 at the other, on 10.00: the row ends at 95.00, and the desk that
    // committed last caches 95.00.
    auto other = Connect();
    ASSERT_TRUE(other);
    constexpr int kRounds = 20;
    int stale = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=10 where mem_uId=%d", member.mem_uId)), 0);
        MemberRec a = member, b = member;
        a.mem_dYuE = b.mem_dYuE = 10;
        int ra = -1, rb = -1;
        // Both threads wait here until the other has arrived, so that the two postings overlap as
        // far as possible.
        std::latch start(2);
        std::thread racer([&] {
            start.arrive_and_wait();
            rb = PostRecharge(*other, b, Money::FromYuan(50), Money::FromYuan(5));
        });
        start.arrive_and_wait();
        ra = PostRecharge(*store, a, Money::FromYuan(30), Money());
        // `rb` and `b` belong to the racer until this join. The ASSERTs come after it because
        // leaving the test with a joinable thread would end the process.
        racer.join();
        ASSERT_EQ(ra, 0) << store->GetLastErrorText().toStdString();
        ASSERT_EQ(rb, 0) << other->GetLastErrorText().toStdString();
        EXPECT_EQ(StoredBalance(), "95.00");
        const qint64 ca = ToCents(a.mem_dYuE), cb = ToCents(b.mem_dYuE);
        // Each desk holds what the row held after its own commit, or later.
        EXPECT_TRUE(ca == 4000 || ca == 9500) << ca;
        // 10 + 55 = 65 if this desk committed first, and 95 if it committed last. The first desk
        // likewise holds 40 or 95.
        EXPECT_TRUE(cb == 6500 || cb == 9500) << cb;
        // Whoever committed last must have seen both recharges, so the larger figure has to be
        // 95.00. Anything less means that desk worked out its balance from an old one.
        stale += std::max(ca, cb) != 9500;
    }
    EXPECT_EQ(stale, 0);
    std::cout << "[race] two recharges: " << kRounds << " rounds, " << stale << " stale\n";
}

TEST_F(Recharge, ARechargeElsewhereWhileTheDialogIsOpenShowsInThePage)
{
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=10 where mem_uId=%d", member.mem_uId)), 0);
    auto other = Connect();
    ASSERT_TRUE(other);
    CDlgRechargeManage page;
    page.show();
    page.OnRefresh();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    page.Grid()->SelectRow(0);
    page.SetDialogRunner([&](CDlgRecharge& dlg) {
        dlg.show();
        // The other desk's recharge lands while this desk types.
        MemberRec there = member;
        // The server goes from 10 to 65 here, while the page still shows the 10.00 it loaded.
        // Adding this desk's 30 to the page's figure would give 40.00 and not 95.00.
        EXPECT_EQ(PostRecharge(*other, there, Money::FromYuan(50), Money::FromYuan(5)), 0) << other->GetLastErrorText().toStdString();
        dlg.AmountEdit()->setText(QStringLiteral("30"));
        dlg.OkButton()->click();
        return dlg.result();
    });
    page.OnRecharge();
    EXPECT_EQ(StoredBalance(), "95.00");
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("李雷 成功充值30.00 \r\n 当前账户余额为95.00")});
    EXPECT_EQ(page.Grid()->GetItemText(0, 3), QStringLiteral("95.00"));
    EXPECT_EQ(ToCents(g_appCache->FindCurBranchMember(member.mem_uId)->mem_dYuE), 9500);
}

// A recharge whose commit meets a killed connection or a cut line is done once, the desk is told
// it succeeded, and the session holds the server's balance.
TEST_F(Recharge, ACommitLostOrCutRechargesOnceAndTellsTheDesk)
{
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    // The act is built from the cached member, so the session must hold it before the first round.
    Session().PutMember(member);
    int rounds = 0;
    std::unique_ptr<CRechargeAct> act;
    // The first callback builds a fresh act from the cached member, and the second runs it under
    // the fault.
    testsupport::RunUnderEachCommitFault(
        *proxy, 3, [&](int) { act = std::make_unique<CRechargeAct>(*g_appCache->FindCurBranchMember(member.mem_uId), Money::FromYuan(10), Money()); },
        [&](int) {
            ++rounds;
            const ActResult result = CActRunner().Run(*act);
            EXPECT_TRUE(result.Ok()) << result.message.text.toStdString();
            // Totals grow with the rounds: after round 2 there must be 2 rows, 20.00 on the server
            // and 2000 cents in the cache. A recharge posted twice after a lost commit would show
            // as one row and 10.00 too many.
            EXPECT_EQ(FlowCount(), std::to_string(rounds));
            EXPECT_EQ(StoredBalance(), StrFormat("%d.00", 10 * rounds));
            EXPECT_EQ(ToCents(g_appCache->FindCurBranchMember(member.mem_uId)->mem_dYuE), 1000 * rounds);
        });
    // One cut per round proves that the fault really struck each time, so no round passed on an
    // undisturbed connection.
    EXPECT_EQ(proxy->Cuts(), rounds);
    std::cout << "[outcome] recharge: " << rounds << " acts with a fault at the commit, " << FlowCount()
              << " cash rows, balance " << StoredBalance() << "\n";
}

} // namespace

}  // namespace dlgrechargemanage_test
