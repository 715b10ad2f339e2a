// The member merge against the real server: every reference moves to the kept member, the
// balances and deposits add up, the merged member is gone, the cache follows the commit, and
// a merge into the member itself or a failing step writes nothing.
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "fake_mainwindow.h"

#include "members/members/dlgmembermerge.h"
#include "members/members/membermerge.h"
#include "members/memberspages.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_library.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <mysql.h>

#include <iostream>
#include <latch>
#include <thread>

namespace membermerge_store_test {

namespace {

using testsupport::MsgRecorder;

// The session stands at kBranch. Most kept members are made there, and merged ones partly in
// kOtherBranch, to show what a merge does across two branches.
constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;

// The tests hand MergeMemberList a list whose first id is the member to keep; the others are
// merged into it in order. Server rows are checked with SQL and the session through g_appCache,
// because the two are updated separately and may differ after a failure.
class MemberMerge : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch, kOtherBranch}, .current = kBranch});
    }
    // A stored and cached member with the balance, and in its branch a card, a loan, a
    // payment, an arrears row, a used voucher and a deposit of the given amount.
    int Member(int branch, const char* name, const char* phone, int sex, const char* remark, double balance,
               int deposit)
    {
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = branch;
        m.mem_strName = QString::fromUtf8(name);
        m.mem_strPhone = QString::fromUtf8(phone);
        m.mem_uSex = static_cast<std::uint8_t>(sex);
        m.mem_strRemark = QString::fromUtf8(remark);
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        const int id = m.mem_uId;
        // The balance is set by SQL after the insert, written as money text so that the column
        // gets the decimal amount. The record is then given the same figure, so that server and
        // cache start equal.
        EXPECT_EQ(Exec(StrFormat("update member set mem_dYuE=%s where mem_uId=%d", MoneyText(balance).c_str(), id)), 0);
        m.mem_dYuE = static_cast<float>(balance);
        EXPECT_EQ(Exec(StrFormat("insert into memBkCards(uCompId, uLibId, uMemId, strMemCId) values(%d,%d,%d,'C%d')",
                                 kCompany, branch, id, id)), 0);
        EXPECT_EQ(Exec(StrFormat("insert into bkbrow(bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId)"
                                 " values(%d,%d,%d,%d)", kCompany, branch, branch, id)), 0);
        EXPECT_EQ(Exec(StrFormat("insert into liushui(ls_uCompId, ls_uLibId, ls_uMemId, ls_fXianJin)"
                                 " values(%d,%d,%d,10)", kCompany, branch, id)), 0);
        EXPECT_EQ(Exec(StrFormat("insert into qiankuan(uCompId, uLibId, uMemId, fQianKuan) values(%d,%d,%d,5)",
                                 kCompany, branch, id)), 0);
        // The voucher row has no branch column: it names its member by company and co_uCostMemID
        // alone.
        EXPECT_EQ(Exec(StrFormat("insert into coupons(co_uCompId, co_strSN, co_uCostMemID) values(%d,'V%d',%d)",
                                 kCompany, id, id)), 0);
        // The row is written even for a deposit of 0. Each member made here thus starts with six
        // references: card, loan, payment, arrears, voucher and deposit.
        EXPECT_EQ(Exec(StrFormat("insert into yajin(yj_uCompId, yj_uLibId, yj_uMemId, yj_uYaJin) values(%d,%d,%d,%d)",
                                 kCompany, branch, id, deposit)), 0);
        m.ClearPassword();
        Session().PutMember(m);
        auto card = std::make_unique<MemberCardRec>();
        // Adding 1000 to the member id gives the cached card an id that a test can work out later,
        // to find the card after its member has gone.
        card->uId = 1000 + id;
        card->uLibId = branch;
        card->uMemId = id;
        Session().PutCard(*card);
        return id;
    }
    // How many rows of all reference tables still name the member.
    int References(int id)
    {
        // Counts over MemberReferences(), the program's own list of tables and columns, so a table
        // added to that list is counted here without a change. It filters by member id alone and
        // not by company.
        int total = 0;
        for (const MemberReference& ref : MemberReferences())
            total += std::stoi(Scalar(StrFormat("select count(*) from %s where %s=%d", ref.table, ref.column, id)));
        return total;
    }

    MsgRecorder msgs;
};

// Merges two members into one and checks rows, sums, profile fields and the cache. The kept member
// lacks phone and remark, so the test can see which of the merged members fills them.
TEST_F(MemberMerge, EveryReferenceMovesAndTheSumsAddUp)
{
    const int k = Member(kBranch, "张三", "", 2, "", 20, 100);
    const int m1 = Member(kOtherBranch, "张三", "13900000001", 1, "老会员", 30.5, 50);
    const int m2 = Member(kBranch, "张三", "13900000002", 0, "历史报班数据导入", -4.25, 0);
    // Six rows for each of the three members, 18 in all. The same total must name the kept member
    // afterwards, which shows that no row was lost or folded away.
    const int before = References(k) + References(m1) + References(m2);

    const MergeOutcome out = MergeMemberList(*store, Session(), {k, m1, m2});

    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.merged, 2);
    EXPECT_EQ(References(m1), 0);
    EXPECT_EQ(References(m2), 0);
    EXPECT_EQ(References(k), before);
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId in (%d,%d)", m1, m2)), "0");
    // The balance is 20 + 30.5 - 4.25 = 46.25. Phone and sex come from m1, which stands before m2
    // in the list; m2's phone does not replace one already taken.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_strPhone, mem_uSex, mem_dYuE, mem_strJianPin) from member"
                               " where mem_uId=%d", k)),
              "13900000001|1|46.25|ZS");
    // The remark carried over is prefixed with the number of the member it came from. The text on
    // m2, 历史报班数据导入, is not carried over.
    EXPECT_EQ(Scalar(StrFormat("select mem_strRemark from member where mem_uId=%d", k)),
              StrFormat("HY%08d 备注:老会员", m1));
    // Deposits 100 + 50 + 0 give 150, payments 3 x 10 give 30.00 and arrears 3 x 5 give 15.00. The
    // rows stay separate; it is their sums that are compared.
    EXPECT_EQ(Scalar(StrFormat("select sum(yj_uYaJin) from yajin where yj_uMemId=%d", k)), "150");
    EXPECT_EQ(Scalar(StrFormat("select sum(ls_fXianJin) from liushui where ls_uMemId=%d", k)), "30.00");
    EXPECT_EQ(Scalar(StrFormat("select sum(fQianKuan) from qiankuan where uMemId=%d", k)), "15.00");
    // The loans keep their branch but name the kept member's branch as the borrower's.
    EXPECT_EQ(Scalar(StrFormat("select group_concat(distinct bkbor_uMemLibId) from bkbrow where bkbor_uMemId=%d", k)),
              "1");
    // Cards keep the branch they were issued in: two from branch 1 and m1's from branch 2, though
    // the kept member belongs to branch 1.
    EXPECT_EQ(Scalar(StrFormat("select group_concat(uLibId order by uLibId) from memBkCards where uMemId=%d", k)),
              "1,1,2");

    // The cache follows: kept member's values, merged ones gone, their cards renamed.
    const MemberRec* kept = g_appCache->FindCachedMember(k);
    ASSERT_NE(kept, nullptr);
    // mem_dYuE is a float, so it is compared in whole cents: 46.25 becomes 4625.
    EXPECT_EQ(ToCents(kept->mem_dYuE), 4625);
    EXPECT_EQ(kept->mem_strPhone, QStringLiteral("13900000001"));
    EXPECT_EQ(g_appCache->FindCachedMember(m1), nullptr);
    EXPECT_EQ(g_appCache->FindCachedMember(m2), nullptr);
    // The cached card keeps its id and its branch; what changes is the member it names.
    EXPECT_EQ(g_appCache->FindCachedCard(1000 + m1, kOtherBranch)->uMemId, k);
    EXPECT_EQ(out.removed.size(), 2u);
}

// A branch deleted since the rows were written leaves the company's list of branches, not the
// rows: they move by their own company, and another company's member of the same id keeps his.
TEST_F(MemberMerge, RowsOfADeletedBranchMoveByTheirCompanyAndAnotherCompanysStay)
{
    // Neither 9 nor 8 is among the session's branches, so a merge that looked for rows by those
    // branches would miss both. The company column is what tells them apart.
    constexpr int kDeletedBranch = 9, kOtherCompany = 2, kOtherCompanysBranch = 8;
    const int k = Member(kBranch, "张三", "", 2, "", 0, 0);
    const int m = Member(kOtherBranch, "张三", "13900000001", 1, "", 0, 0);
    // branch is null where the table has no branch column, as with coupons; the insert below then
    // leaves that column out.
    struct Table {
        const char *name, *company, *branch, *member;
    };
    // Every table whose rows name a member and their own company (a loan is found by its
    // borrower's branch, which the member still has).
    const Table tables[] = {
        {"membkcards", "uCompId", "uLibId", "uMemId"},       {"bksale", "bs_uCompId", "bs_uLibId", "bs_uMemId"},
        {"liushui", "ls_uCompId", "ls_uLibId", "ls_uMemId"}, {"t_baobanhis", "uCompId", "uLibId", "uMemId"},
        {"t_clsmem", "uCompId", "uLibId", "uMemId"},         {"t_shiting", "uCompId", "uLibId", "uMemId"},
        {"t_zixun", "uCompId", "uLibId", "uMemId"},          {"yajin", "yj_uCompId", "yj_uLibId", "yj_uMemId"},
        {"qiankuan", "uCompId", "uLibId", "uMemId"},         {"coupons", "co_uCompId", nullptr, "co_uCostMemID"},
        {"libbook", "lbk_uCompId", "lbk_uLibId", "lbk_uLockMemId"},
        {"bkrecycle", "lbk_uCompId", "lbk_uLibId", "lbk_uLockMemId"},
        {"member", "mem_uCompId", "mem_uLibId", "uReferrer"},
        {"t_baobanfx", "uCompId", "uLibId", "uMemId"},
    };
    // Counts by company and member together, since rows of two companies name the same member id
    // in each table.
    const auto rowsNaming = [this](const Table& t, int company, int member) {
        return Scalar(StrFormat("select count(*) from %s where %s=%d and %s=%d", t.name, t.company, company, t.member,
                                member));
    };
    for (const Table& t : tables) {
        // Puts two rows naming m into each table: one of this company in the deleted branch, one
        // of the other company in a branch of its own.
        for (const auto& [company, branch] : {std::pair{kCompany, kDeletedBranch}, {kOtherCompany, kOtherCompanysBranch}}) {
            std::string sql = t.branch ? StrFormat("insert into %s (%s, %s, %s) values (%d, %d, %d)", t.name, t.company,
                                                   t.branch, t.member, company, branch, m)
                                       : StrFormat("insert into %s (%s, %s) values (%d, %d)", t.name, t.company, t.member,
                                                   company, m);
            // A membership is one per class and member: each company's own class.
            if (std::string_view(t.name) == "t_clsmem")
                sql = StrFormat("insert into t_clsmem (uCompId, uLibId, uClsId, uMemId) values (%d, %d, %d, %d)", company,
                                branch, 700 + company, m);
            ASSERT_EQ(Exec(sql), 0) << sql;
        }
    }

    const MergeOutcome out = MergeMemberList(*store, Session(), {k, m});

    ASSERT_FALSE(out.failed) << msgs.Texts().join('|').toStdString();
    // This company's row has to leave m, while the other company's must still name m and must not
    // name k. The last check catches a move that filtered by member id alone.
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(rowsNaming(t, kCompany, m), "0");
        EXPECT_EQ(rowsNaming(t, kOtherCompany, m), "1");
        EXPECT_EQ(rowsNaming(t, kOtherCompany, k), "0");
    }
}

// The list k, m, k would merge the kept member into itself, ending in its deletion. The repeat
// stands after m, so the refusal has to come before the first merge starts, not when the repeat is
// reached.
TEST_F(MemberMerge, TheKeptMemberStandingAgainIsRefusedBeforeAnythingIsWritten)
{
    const int k = Member(kBranch, "李四", "", 2, "", 20, 100);
    const int m = Member(kBranch, "李四", "13900000003", 1, "", 10, 0);
    msgs.Clear();

    const MergeOutcome out = MergeMemberList(*store, Session(), {k, m, k});

    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.merged, 0);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown().front().caption, QStringLiteral("合并失败"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId in (%d,%d)", k, m)), "2");
    // The six rows that Member wrote are all still with m, so no reference was moved before the
    // refusal.
    EXPECT_EQ(References(m), 6);
    EXPECT_NE(g_appCache->FindCachedMember(m), nullptr);
}

// Each merged member is a transaction of its own: m1 goes through and stays merged, m2 fails and
// is rolled back. The result therefore reports a failure and one merged member at the same time.
TEST_F(MemberMerge, AFailingStepRollsBackThatMemberAndLeavesTheCacheAsCommitted)
{
    const int k = Member(kBranch, "王五", "", 2, "", 20, 0);
    const int m1 = Member(kBranch, "王五", "", 1, "", 5, 0);
    const int m2 = Member(kBranch, "王五", "13900000004", 0, "", 7, 0);
    // Moving m2's check-in fails on the server.
    ASSERT_EQ(Exec(StrFormat("insert into t_daka(uLibId, uId, uClsId, uMemId) values(1, 1, 9, %d)", m2)), 0);
    // SIGNAL makes the server reject updates of t_daka. m1 has no check-in and is not affected;
    // m2's merge fails at this table and has to give back what it had already moved.
    ASSERT_EQ(Exec("CREATE TRIGGER daka_refused BEFORE UPDATE ON t_daka FOR EACH ROW"
                   " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'"),
              0);
    msgs.Clear();

    const MergeOutcome out = MergeMemberList(*store, Session(), {k, m1, m2});

    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.merged, 1);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown().front().caption, QStringLiteral("更新打卡记录失败"));
    // 20 + 5 = 25.00 with the sex taken from m1. The 7 of m2 must not appear in it.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_dYuE, mem_uSex) from member where mem_uId=%d", k)), "25.00|1");
    EXPECT_EQ(Scalar(StrFormat("select count(*) from member where mem_uId=%d", m2)), "1");
    // Six rows from Member and the check-in make 7, so all of m2's references are back in place
    // after the rollback.
    EXPECT_EQ(References(m2), 7);
    // The cache must show the state after m1's commit: not the 20 from before, and not the 32 that
    // m2 would have made.
    EXPECT_EQ(ToCents(g_appCache->FindCachedMember(k)->mem_dYuE), 2500);
    EXPECT_NE(g_appCache->FindCachedMember(m2), nullptr);
}

// A student enrolled twice under two accounts: the memberships of a class both attend become
// the kept member's one, with the lessons and amounts of both; a class of the merged member
// alone moves; the history follows; so does the session.
TEST_F(MemberMerge, TwoMembershipsOfOneClassFoldIntoTheKeptMembersAndTheHistoryFollows)
{
    const int k = Member(kBranch, "孙八", "", 0, "", 0, 0);
    const int m = Member(kOtherBranch, "孙八", "13900000011", 0, "", 0, 0);
    // A format shared by the three memberships. Its arguments are class, class name, member, three
    // amounts, three lesson counts and two dates; the hours per class are fixed at 1.5, as a
    // difference there would refuse the merge.
    const char* row = "insert into t_clsmem(uCompId, uLibId, uClsId, strClsName, uMemId, uXueFei, uShuFei, uTuiFei,"
                      " fHoursPerClass, uTotalKeShi, uCostTimes, uZengSongKeci, strFromDate, strToDate)"
                      " values(1, 1, %d, '%s', %d, %d, %d, %d, 1.5, %d, %d, %d, '%s', '%s')";
    ASSERT_EQ(Exec(StrFormat(row, 50, "钢琴一班", k, 1000, 50, 0, 20, 5, 2, "2026-03-01", "2026-06-30")), 0);
    ASSERT_EQ(Exec(StrFormat(row, 50, "钢琴一班", m, 600, 0, 100, 12, 3, 1, "2026-01-10", "2026-05-31")), 0);
    ASSERT_EQ(Exec(StrFormat(row, 51, "书法班", m, 300, 0, 0, 10, 0, 0, "2026-02-01", "2026-04-30")), 0);
    ASSERT_EQ(Exec(StrFormat("insert into t_baobanhis(uCompId, uLibId, uClsId, uMemId, uTotalKeShi) values"
                             " (1, 1, 50, %d, 20), (1, 1, 50, %d, 12)", k, m)),
              0);
    ASSERT_EQ(Exec(StrFormat("insert into t_daka(uLibId, uId, uClsId, uMemId) values(1, 1, 50, %d), (1, 2, 50, %d)", k, m)),
              0);
    // The memberships were inserted by SQL, so the session knows nothing of them yet. They are
    // loaded and put into it before the merge, as the cached rows are checked as well.
    RecordMap<ClassMemberRec> rows;
    ASSERT_EQ(CSchoolStore(*store).LoadClassMembersBySql(rows, "select * from t_clsMem"), 0);
    // Remembers the id of the merged member's row in the shared class 50, the one row that must
    // disappear from the cache and not just change its member.
    int mergedRow = 0;
    for (const auto& [id, rec] : rows) {
        Session().PutClassMember(*rec);
        if (rec->uMemId == m && rec->uClsId == 50)
            mergedRow = id;
    }

    const MergeOutcome out = MergeMemberList(*store, Session(), {k, m});

    ASSERT_FALSE(out.failed) << msgs.Texts().join('|').toStdString();
    // In class 50 the fees are 1000 + 600, 50 + 0 and 0 + 100, and the lessons 20 + 12, 5 + 3 and
    // 2 + 1. The period runs from the earlier start to the later end. Class 51 moves unchanged.
    EXPECT_EQ(Scalar(StrFormat("select group_concat(concat_ws('|', uClsId, uXueFei, uShuFei, uTuiFei, uTotalKeShi,"
                               " uCostTimes, uZengSongKeci, strFromDate, strToDate) order by uClsId separator ' / ')"
                               " from t_clsmem where uMemId=%d", k)),
              "50|1600|50|100|32|8|3|2026-01-10|2026-06-30 / 51|300|0|0|10|0|0|2026-02-01|2026-04-30");
    EXPECT_EQ(References(m), 0);
    // History rows are not folded: both remain, and their lessons add up to the same 32 as the one
    // membership.
    EXPECT_EQ(Scalar(StrFormat("select concat(count(*), ' ', sum(uTotalKeShi)) from t_baobanhis where uMemId=%d", k)),
              "2 32");
    EXPECT_EQ(Scalar(StrFormat("select count(*) from t_daka where uMemId=%d", k)), "2");
    // The session: the merged member's row of the shared class is gone, the kept one holds both.
    const BranchCache* branch = g_appCache->FindBranch(kBranch);
    EXPECT_EQ(branch->classMembers.count(mergedRow), 0u);
    // Each entry starts with 1 when the row names the kept member. Class 50 must show the folded
    // 32 lessons and class 51 its own 10, matching the server.
    std::vector<std::string> cached;
    for (const auto& [id, rec] : branch->classMembers)
        cached.push_back(StrFormat("%d:%d:%d", rec->uMemId == k, rec->uClsId, rec->uTotalKeShi));
    EXPECT_EQ(cached, (std::vector<std::string>{"1:50:32", "1:51:10"}));
}

// Two memberships of one class can be added up only if their lessons have the same length and
// their states agree. Otherwise the merge stops with a message naming the class and the
// difference, and changes nothing.
TEST_F(MemberMerge, MembershipsOfOneClassThatDoNotAddUpRefuseTheMergeNamingTheClass)
{
    struct Case {
        const char* what;
        // Put into an update of the merged member's row as it stands, so it has to be a valid
        // assignment list.
        const char* mergedColumns; // the merged member's row differs from the kept one's here
        const char* text;
    };
    const Case cases[] = {
        {"lessons of another length", "fHoursPerClass=2",
         "两个会员都报了班级“钢琴一班”，两条报班记录的每节课时不同，无法合并，请先处理该班级的报班记录"},
        {"another state", "uStatu=4",
         "两个会员都报了班级“钢琴一班”，两条报班记录的状态不同，无法合并，请先处理该班级的报班记录"},
    };
    // The cases run on one database without a restart. Each makes two new members, so the counts
    // and texts are read by member id and not by class 60, which both cases share.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int k = Member(kBranch, "周九", "", 0, "", 10, 0);
        const int m = Member(kBranch, "周九", "13900000012", 0, "", 5, 0);
        ASSERT_EQ(Exec(StrFormat("insert into t_clsmem(uCompId, uLibId, uClsId, strClsName, uMemId, fHoursPerClass,"
                                 " uTotalKeShi) values(1, 1, 60, '钢琴一班', %d, 1.5, 10), (1, 1, 60, '钢琴一班', %d, 1.5, 4)",
                                 k, m)),
                  0);
        ASSERT_EQ(Exec(StrFormat("update t_clsmem set %s where uMemId=%d", c.mergedColumns, m)), 0);
        const int before = References(m);
        msgs.Clear();

        const MergeOutcome out = MergeMemberList(*store, Session(), {k, m});

        EXPECT_TRUE(out.failed);
        ASSERT_EQ(msgs.Shown().size(), 1u);
        EXPECT_EQ(msgs.Shown().front().text, QString::fromUtf8(c.text));
        EXPECT_EQ(msgs.Shown().front().caption, QStringLiteral("合并失败"));
        EXPECT_EQ(References(m), before);
        // The kept member still has 10.00 and no phone, although the merged one had 5 and a phone
        // to give. The lessons also stay at 10 instead of 14.
        EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_dYuE, mem_strPhone) from member where mem_uId=%d", k)),
                  "10.00|");
        EXPECT_EQ(Scalar(StrFormat("select uTotalKeShi from t_clsmem where uMemId=%d", k)), "10");
        EXPECT_NE(g_appCache->FindCachedMember(m), nullptr);
    }
}

TEST_F(MemberMerge, OnlyChangedColumnsAreWrittenAndTheBalanceMovesOnTheServer)
{
    // Loaded here at 20.00 with sex 0 and no phone; another desk then recharges the kept member
    // to 70.00 and fills in sex and phone. The merged member (balance 0) brings a remark only.
    const int k = Member(kBranch, "赵六", "", 0, "", 20, 0);
    const int m = Member(kBranch, "赵六", "", 2, "转来的", 0, 0);
    // A second connection plays the other desk. What it writes does not reach this session's
    // cache, so the kept member remains 20.00 with sex 0 and no phone here.
    auto other = Connect();
    ASSERT_TRUE(other);
    // A copy, so that the recharge has no way to change the cached record that the merge starts
    // from.
    MemberRec there = *g_appCache->FindCachedMember(k);
    CashFlowRec flow;
    ASSERT_EQ(CMoneyStore(*other).RechargeMember(there, flow, Money::FromYuan(50)), 0) << other->GetLastErrorText().toStdString();
    ASSERT_EQ(Exec(StrFormat("update member set mem_uSex=1, mem_strPhone='13900000009' where mem_uId=%d", k)), 0);

    const MergeOutcome out = MergeMemberList(*store, Session(), {k, m});

    ASSERT_FALSE(out.failed) << msgs.Texts().join('|').toStdString();
    // Writing the whole record from the cache would put back 20.00, sex 0 and an empty phone. The
    // other desk's three values survive because the merge leaves alone what it did not change.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_dYuE, mem_uSex, mem_strPhone) from member where mem_uId=%d", k)),
              "70.00|1|13900000009");
    EXPECT_EQ(Scalar(StrFormat("select mem_strRemark from member where mem_uId=%d", k)),
              StrFormat("HY%08d 备注:转来的", m));
    // The cache takes the server's balance.
    EXPECT_EQ(ToCents(g_appCache->FindCachedMember(k)->mem_dYuE), 7000);
}

// The stored figures are 10 and 5 + 40, giving 55.00. Adding the cached 5 would give 15.00 and
// lose the recharge together with the deleted row.
TEST_F(MemberMerge, TheMergedMembersStoredBalanceIsAddedNotTheCachedOne)
{
    const int k = Member(kBranch, "钱七", "", 0, "", 10, 0);
    const int m = Member(kBranch, "钱七", "", 0, "", 5, 0);
    // A recharge of the merged member elsewhere after the load.
    ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=mem_dYuE+40 where mem_uId=%d", m)), 0);
    ASSERT_FALSE(MergeMemberList(*store, Session(), {k, m}).failed);
    EXPECT_EQ(Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", k)), "55.00");
    EXPECT_EQ(ToCents(g_appCache->FindCachedMember(k)->mem_dYuE), 5500);
}

// Desks racing a merge: a loan or a payment for the merged member, or a payment from the kept
// member's balance, started together with the merge, many rounds.
class MergeRaces : public MemberMerge {
protected:
    // Two bare members of the branch, stored and cached, and a copy on the shelf.
    std::pair<int, int> Pair(int round)
    {
        // Fixed ids, two for each round: round 0 uses 500 and 501, round 1 uses 502 and 503. The
        // members come without the rows that Member adds, so the orphans counted later stem from
        // the races.
        const int k = 500 + 2 * round, m = k + 1;
        // The balance is kept as text: it goes into the SQL as written and is converted to a
        // number for the cached record.
        for (const auto& [id, balance] : {std::pair{k, "20.00"}, std::pair{m, "30.00"}}) {
            EXPECT_EQ(Exec(StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                                     " mem_strJianPin, mem_dYuE) values(%d, %d, %d, 'HY%08d', '孙八', 'SB', %s)",
                                     id, kCompany, kBranch, id, balance)),
                      0);
            auto rec = std::make_unique<MemberRec>();
            rec->mem_uId = id;
            rec->mem_uCompId = kCompany;
            rec->mem_uLibId = kBranch;
            rec->mem_strCardId = QString::asprintf("HY%08d", id);
            rec->mem_strName = QStringLiteral("孙八");
            rec->mem_strJianPin = QStringLiteral("SB");
            rec->mem_dYuE = static_cast<float>(QString::fromUtf8(balance).toDouble());
            Session().PutMember(*rec);
        }
        // One copy for each round, with the barcode made from its id, such as T9003 for 9003.
        // LoanTo builds the same barcode, so the two must be changed together.
        EXPECT_EQ(Exec(StrFormat("insert into libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu)"
                                 " values(%d, %d, %d, 'T%d', 0)",
                                 9000 + round, kCompany, kBranch, 9000 + round)),
                  0);
        return {k, m};
    }
    static BorrowRec LoanTo(int member, int copy)
    {
        BorrowRec r;
        r.bkbor_uCompId = kCompany;
        r.bkbor_uLibId = kBranch;
        r.bkbor_uMemLibId = kBranch;
        r.bkbor_uMemId = member;
        r.bkbor_uBkId = copy;
        r.bkbor_strBkTiaoMa = QStringLiteral("T%1").arg(copy);
        r.uBorrowDays = 30;
        return r;
    }
    // Rows of the reference tables that name a member no longer stored.
    int Orphans()
    {
        // A column holding 0 names no member and is skipped; without that test such rows would be
        // counted as orphans.
        int total = 0;
        for (const MemberReference& ref : MemberReferences())
            total += std::stoi(Scalar(StrFormat("select count(*) from %s where %s>0 and %s not in (select mem_uId from member)",
                                                ref.table, ref.column, ref.column)));
        return total;
    }
};

// Releases the merge and one write of another desk at the same moment. Either may win, so the test
// does not fix the order: it reads from rb whether the write went through and derives the expected
// balance from that.
TEST_F(MergeRaces, ALoanOrAPaymentDuringAMergeNeverNamesTheMergedMemberNorLosesMoney)
{
    // The other desk needs a connection of its own, because its statements run on a second thread
    // while this one is merging.
    auto other = Connect();
    ASSERT_TRUE(other);
    enum Step { kLoanToMerged, kPayFromMerged, kPayFromKept };
    constexpr int kRounds = 15;
    int wrong = 0, through = 0;
    for (int round = 0; round < 3 * kRounds; ++round) {
        // The steps take turns: round 4 gives 4 % 3 = 1, a payment from the merged member. The 45
        // rounds hold 15 of each kind.
        const Step step = static_cast<Step>(round % 3);
        const auto [k, m] = Pair(round);
        const int copy = 9000 + round;
        // Copied before the thread starts, so that the desk does not read the cached member while
        // the merge is changing or removing it.
        MemberRec payer = *g_appCache->FindCachedMember(step == kPayFromKept ? k : m);
        // Written by the desk's thread and read after join. It stays -1, meaning not through,
        // unless the write replaces it.
        int rb = -1;
        // The latch lets neither thread go on until both have arrived, so the starts fall close
        // together instead of the merge running ahead of a new thread.
        std::latch start(2);
        std::thread desk([&] {
            start.arrive_and_wait();
            if (step == kLoanToMerged) {
                BorrowRec loan = LoanTo(m, copy);
                rb = CCirculationStore(*other).BorrowBook(loan);
            } else {
                PaymentRec pay;
                pay.pMember = &payer;
                // The 5 yuan are paid wholly from the balance, total and balance part being equal,
                // so a payment that goes through shows as exactly 5 less.
                pay.fTotal = Money::FromYuan(5);
                pay.fYuE = Money::FromYuan(5);
                rb = RunTransaction(*other, [&] { return PostPayment(*other, pay, g_curUser); });
            }
        });
        start.arrive_and_wait();
        const MergeOutcome out = MergeMemberList(*store, Session(), {k, m});
        // Joined before the first check: rb, the error text and the rows are settled only when the
        // desk has finished.
        desk.join();

        EXPECT_FALSE(out.failed) << msgs.Texts().join('|').toStdString();
        // The kept member exists before and after the merge, so a payment from it has to succeed
        // in whichever order. A write for the merged member may be refused once the merge is
        // committed, and that is no error.
        if (step == kPayFromKept) {
            EXPECT_EQ(rb, 0) << other->GetLastErrorText().toStdString();
        }
        const int orphans = Orphans();
        EXPECT_EQ(orphans, 0) << "round " << round;
        // 20 + 30, less the payment when it went through.
        const std::string balance = Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", k));
        // 50.00 less 5 gives 45.00 when a payment went through. A loan or a refused payment leaves
        // 50.00.
        const char* expected = step != kLoanToMerged && rb == 0 ? "45.00" : "50.00";
        EXPECT_EQ(balance, expected) << "round " << round;
        if (step == kLoanToMerged) {
            // The copy's state must agree with the loan's outcome: 3 when the loan went through, 0
            // as inserted when it was refused.
            EXPECT_EQ(Scalar(StrFormat("select lbk_uBkStatu from libBook where lbk_uId=%d", copy)), rb == 0 ? "3" : "0");
        }
        // Counts bad rounds, so that the printed summary can state them beside the number of desk
        // writes that went through.
        wrong += orphans > 0 || balance != expected;
        through += rb == 0;
    }
    EXPECT_EQ(wrong, 0);
    std::cout << "[race] merge against a loan or payment: " << 3 * kRounds << " rounds, " << through
              << " desk writes through, " << wrong << " wrong\n";
}

// A merge of two students of one class against another desk adding lessons to the merged
// student's membership, many rounds released together, and once with the lessons added after
// this desk loaded the members (while its merge window waits): no lesson is lost, and no
// membership of the merged student is left.
TEST_F(MergeRaces, LessonsAddedToTheMergedStudentDuringAMergeEndWithTheKeptOne)
{
    auto other = Connect();
    ASSERT_TRUE(other);
    constexpr int kRounds = 20;
    int wrong = 0, through = 0;
    // Runs 21 rounds: round 0 in a fixed order, the other 20 as races. Each has its own pair of
    // members and its own class, so leftovers of one round cannot enter another's sums.
    for (int round = 0; round <= kRounds; ++round) {
        const auto [k, m] = Pair(round);
        const int cls = 800 + round;
        ASSERT_EQ(Exec(StrFormat("insert into t_clsmem(uCompId, uLibId, uClsId, strClsName, uMemId, uTotalKeShi) values"
                                 " (%d, %d, %d, '合班', %d, 10), (%d, %d, %d, '合班', %d, 4)",
                                 kCompany, kBranch, cls, k, kCompany, kBranch, cls, m)),
                  0);
        unsigned long long added = 0;
        // Succeeds even when it finds no membership: if the merge came first, no row of m is left
        // to change. Success alone thus does not tell whether lessons were added; added does.
        auto addLessons = [&] {
            const int rc = RunTransaction(*other, [&] {
                const int r = CSchoolStore(*other).AddMembershipLessons(cls, m, 5);
                // The count belongs to the connection's latest statement, so it is read inside the
                // transaction, before the commit can replace it.
                added = r == 0 ? mysql_affected_rows(other->Handle()) : 0;
                return r;
            });
            return rc == 0;
        };
        MergeOutcome out;
        // The lessons are added and committed before the merge, so this order is tested whatever
        // the races do. The merge must then fold the stored 9 lessons and not the 4 from the
        // start.
        if (round == 0) {
            ASSERT_TRUE(addLessons());
            out = MergeMemberList(*store, Session(), {k, m});
        } else {
            std::latch start(2);
            std::thread desk([&] {
                start.arrive_and_wait();
                EXPECT_TRUE(addLessons()) << other->GetLastErrorText().toStdString();
            });
            start.arrive_and_wait();
            out = MergeMemberList(*store, Session(), {k, m});
            desk.join();
        }
        EXPECT_FALSE(out.failed) << msgs.Texts().join('|').toStdString();
        // Lists the lessons of every membership in the class. A second membership left behind
        // would show as two numbers with a comma and fail the comparison.
        const std::string kept = Scalar(StrFormat("select group_concat(uTotalKeShi) from t_clsmem where uClsId=%d", cls));
        // 10 + 4 + 5 = 19 when the lessons reached the merged member's row before the fold, 10 + 4
        // = 14 when they found no row.
        const std::string expected = added == 1 ? "19" : "14";
        EXPECT_EQ(kept, expected) << "round " << round;
        wrong += kept != expected;
        through += added == 1;
    }
    EXPECT_EQ(wrong, 0);
    std::cout << "[race] merge against lessons added: " << kRounds + 1 << " rounds, " << through
              << " added before the fold, " << wrong << " wrong\n";
}

TEST_F(MergeRaces, ARechargeAndALoanWhileTheMergeWindowIsOpenAreKept)
{
    // The figures: kept member 20.00 as this workstation loaded it, raised to 70.00 at
    // another desk while the merge window waits for its user, merged with a member of 0.00.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    const int k = Member(kBranch, "周九", "13900000031", 0, "", 20, 0);
    const int m = Member(kBranch, "周九", "", 0, "", 0, 0);
    ASSERT_EQ(Exec("insert into libBook(lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu)"
                   " values(8001, 1, 1, 'T8001', 0)"),
              0);
    CDlgMemberMerge window;
    window.show();
    // Setting the text is enough to search; no button is pressed. Both members share the name, so
    // both are found.
    window.SearchEdit()->setText(QStringLiteral("周九"));
    ASSERT_EQ(window.Lists().Found().size(), 2u);
    window.OnAddAll();
    // The order matters: the first of the list is kept, so k has to stand before m for the figures
    // below to hold.
    ASSERT_EQ(window.Lists().Merge(), (std::vector<int>{k, m}));

    auto other = Connect();
    ASSERT_TRUE(other);
    MemberRec there = *g_appCache->FindCachedMember(k);
    CashFlowRec flow;
    ASSERT_EQ(CMoneyStore(*other).RechargeMember(there, flow, Money::FromYuan(50)), 0) << other->GetLastErrorText().toStdString();
    // The loan goes to m, the member about to disappear, while the window already has its list.
    // The merge has to pick the row up from the server.
    BorrowRec loan = LoanTo(m, 8001);
    ASSERT_EQ(CCirculationStore(*other).BorrowBook(loan), 0) << other->GetLastErrorText().toStdString();

    window.OnMerge();
    // Only the last message is compared, since the window may have asked for confirmation before.
    EXPECT_EQ(msgs.Texts().last(), QStringLiteral("合并成功"));
    EXPECT_EQ(Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", k)), "70.00");
    EXPECT_EQ(ToCents(g_appCache->FindCachedMember(k)->mem_dYuE), 7000);
    EXPECT_EQ(Scalar(StrFormat("select count(*) from bkbrow where bkbor_uMemId=%d and bkbor_uBkId=8001", k)), "1");
    // A loan to the merged member after the merge is refused.
    ASSERT_EQ(Exec("update libBook set lbk_uBkStatu=0 where lbk_uId=8001"), 0);
    // The copy was made free again just above, so the refusal can only be about the member, as the
    // error text confirms.
    BorrowRec late = LoanTo(m, 8001);
    EXPECT_NE(CCirculationStore(*other).BorrowBook(late), 0);
    EXPECT_EQ(other->GetLastErrorText(), QStringLiteral("会员不存在或书卡已注销，请刷新或重新启动程序后再试"));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from bkbrow where bkbor_uMemId=%d", m)), "0");
}

} // namespace

namespace {

// Needs the program's globals but no server: the lists work on the session's cache alone.
class MergeListsTest : public testsupport::AppGlobalsTest {};

TEST_F(MergeListsTest, SearchFindsByNamePinyinOrPhoneAndTheListsNeverHoldAMemberTwice)
{
    // Puts a member into the session, logging in with its branch first if the cache does not have
    // it yet. Neither initials nor card number is set, so a search by initials has to work from
    // the name.
    auto put = [](int branch, int id, const char* name, const char* phone) {
        if (!g_appCache->FindBranch(branch))
            testsupport::LogIn({.branches = std::vector<int>{branch}});
        auto m = std::make_unique<MemberRec>();
        m->mem_uId = id;
        m->mem_uLibId = branch;
        m->mem_strName = QString::fromUtf8(name);
        m->mem_strPhone = QString::fromUtf8(phone);
        Session().PutMember(*m);
    };
    put(1, 1, "张三", "13900000001");
    put(2, 2, "张三丰", "");
    put(1, 3, "李四", "13912345678");
    MergeLists lists;
    // A search text of blanks is refused with false; it does not list everyone.
    EXPECT_FALSE(lists.Search(*g_appCache, QStringLiteral("  ")));
    // The blanks around the text are ignored, and small letters match. ZS fits 张三 and also the
    // start of 张三丰, and both branches are searched.
    ASSERT_TRUE(lists.Search(*g_appCache, QStringLiteral(" zs ")));
    EXPECT_EQ(lists.Found(), (std::vector<int>{1, 2}));
    // Matches inside the phone number: 13912345678 contains 1234, 13900000001 does not.
    ASSERT_TRUE(lists.Search(*g_appCache, QStringLiteral("1234")));
    EXPECT_EQ(lists.Found(), (std::vector<int>{3}));
    ASSERT_TRUE(lists.Search(*g_appCache, QStringLiteral("张")));
    // The argument is a position in Found, not a member id: position 1 of {1, 2} is member 2.
    ASSERT_TRUE(lists.AddToMerge(1));
    EXPECT_EQ(lists.Merge(), (std::vector<int>{2}));
    // Found again by a later search, a member already in the merge list is not offered twice.
    ASSERT_TRUE(lists.Search(*g_appCache, QStringLiteral("张")));
    EXPECT_EQ(lists.Found(), (std::vector<int>{1}));
    lists.AddAllToMerge();
    EXPECT_EQ(lists.Merge(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(lists.Found().empty());
    // Again a position: 0 is member 2, which was added first. Position 5 lies outside the list and
    // gives false without changing anything.
    ASSERT_TRUE(lists.RemoveFromMerge(0));
    EXPECT_EQ(lists.Merge(), (std::vector<int>{1}));
    EXPECT_FALSE(lists.RemoveFromMerge(5));
    Session().RemoveMember(2);
    // Member 2 has left the session, so the lists must let go of its id before it is looked up
    // again.
    lists.DropUncached(*g_appCache);
    EXPECT_TRUE(lists.Found().empty());
    // Clearing hands the listed members back to Found, where 1 can be chosen again. Member 2 does
    // not return, having been dropped.
    lists.ClearMerge();
    EXPECT_EQ(lists.Found(), (std::vector<int>{1}));
}

TEST_F(MergeListsTest, TheMemberListsButtonAsksForTheCommandsOneWindow)
{
    FakeMainWindow main;
    // The fake main window takes the commands in place of a real one and notes them, so the test
    // can see what was asked for without a window being built.
    g_mainDlg = &main;
    ShowMemberMerge();
    ShowMemberMerge();
    // Lets queued events run before the commands are compared, in case a request arrives through
    // the event loop.
    QCoreApplication::processEvents();
    // Cleared before the first check, so that the global does not point to the local window after
    // it is destroyed.
    g_mainDlg = nullptr;
    // No window of its own: the main window's command builds the one window and shows it again.
    EXPECT_EQ(main.commands, (std::vector<int>{kMemberMergeCommand, kMemberMergeCommand}));
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<CDlgMemberMerge*>(w) != nullptr;
    EXPECT_EQ(windows, 0);
    // Registration is what makes the command known to FindPage. The entry's kind then shows that
    // the merge is registered as a window.
    RegisterMembersPages();
    const PageEntry* entry = FindPage(kMemberMergeCommand);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, PageKind::Window);
}

} // namespace

}  // namespace membermerge_store_test
