// Companies and branches against the real server.
#include "data/dbremote.h"
#include "data/records/records_org.h"
#include "data/store/orgstore.h"
#include "data/text/textutil.h"
#include "test_server.h"

#include <gtest/gtest.h>

namespace {

// Runs against live tables through the store and the helpers inherited from RemoteStoreTest. Each
// test acts through a short-lived COrgStore wrapped around that one store, then checks the outcome
// twice: by the return code and record fields, and by plain SQL counts that do not pass through
// COrgStore.
class OrgStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the deletes below go through the store it provides.
        RemoteStoreTest::SetUp();
        // Tests count rows over whole tables, so leftovers from an earlier test would break them.
        // A failed delete ends SetUp with a fatal failure, and GoogleTest then skips the test
        // body.
        for (const char* sql : {"DELETE FROM librarys", "DELETE FROM bkCls", "DELETE FROM companys"})
            ASSERT_EQ(store->ExecuteUtf8(sql), 0) << store->GetLastErrorText().toStdString();
    }

    // Builds an unsaved branch; the id is left for AddBranch to fill in. The short name is the
    // first two characters, so 城东分馆 gives 城东, and a one-character name such as 甲 is kept whole.
    // The fixed address matters: later tests compare against it to see whether a row was
    // overwritten.
    static BranchRec NewBranch(int company, const QString& name, const QString& phone)
    {
        BranchRec b;
        b.lb_uCompId = company;
        b.lb_strName = name;
        b.lb_strShortName = name.left(2);
        b.lb_strLinker = QStringLiteral("王馆长");
        b.lb_strPhone = phone;
        b.lb_strAddr = QStringLiteral("人民路1号");
        return b;
    }

    // The query must yield one number, since std::stoi throws on text that does not start with
    // one.
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }
    // Counts the branches of all companies together, so an unwanted row under another company
    // shows up too.
    int BranchCount() { return Count("SELECT COUNT(*) FROM librarys"); }
};

TEST_F(OrgStore, NewBranchGetsItsIdAndExactlyTheRootCategory)
{
    // The quote and the backslash are both special inside a MySQL string literal, so this name
    // returns intact only if it is escaped or bound properly on the way in.
    BranchRec b = NewBranch(1, QStringLiteral("O'Neil书屋\\东"), "13900000001");
    b.lb_strNo = "A-01";
    b.lb_strCompName = QStringLiteral("演示公司");
    b.lb_strWeiXin = "wx_east";
    b.lb_strQQ = "12345";
    b.lb_strOther = QStringLiteral("周一闭馆");
    b.lb_strMemo = QStringLiteral("备注'一");
    // AddBranch writes the new id back into the record passed to it; the checks below rely on
    // that.
    ASSERT_EQ(COrgStore(*store).AddBranch(b), 0) << store->GetLastErrorText().toStdString();
    ASSERT_GT(b.lb_uId, 0);

    const std::string id = std::to_string(b.lb_uId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=" + id), 1);
    // Folds the row into one string: id "-", the name, an empty parent id and the two rents summed
    // to 0. CONCAT gives NULL if one part is NULL, so a match also shows that no column was left
    // NULL.
    EXPECT_EQ(Scalar("SELECT CONCAT(bkCls_strId,'|',bkCls_strName,'|',bkCls_strPId,'|',bkCls_dZuJin+bkCls_dChaoQiZuJin)"
                     " FROM bkCls WHERE bkCls_uLibId=" + id),
              "-|所有分类||0");

    // Every text comes back as typed, the memo and company name included.
    auto got = COrgStore(*store).GetBranch(b.lb_uId);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->lb_uCompId, 1);
    EXPECT_EQ(got->lb_strName, b.lb_strName);
    EXPECT_EQ(got->lb_strNo, b.lb_strNo);
    EXPECT_EQ(got->lb_strCompName, b.lb_strCompName);
    EXPECT_EQ(got->lb_strShortName, b.lb_strShortName);
    EXPECT_EQ(got->lb_strLinker, b.lb_strLinker);
    EXPECT_EQ(got->lb_strPhone, b.lb_strPhone);
    EXPECT_EQ(got->lb_strWeiXin, b.lb_strWeiXin);
    EXPECT_EQ(got->lb_strQQ, b.lb_strQQ);
    EXPECT_EQ(got->lb_strOther, b.lb_strOther);
    EXPECT_EQ(got->lb_strAddr, b.lb_strAddr);
    EXPECT_EQ(got->lb_strMemo, b.lb_strMemo);
    // The table holds just this branch, so an id 100 higher belongs to none and the result must be
    // empty.
    EXPECT_FALSE(COrgStore(*store).GetBranch(b.lb_uId + 100));

    // A second branch gets its own root; the first keeps one.
    BranchRec c = NewBranch(1, QStringLiteral("城西校区"), "13900000002");
    ASSERT_EQ(COrgStore(*store).AddBranch(c), 0) << store->GetLastErrorText().toStdString();
    EXPECT_NE(c.lb_uId, b.lb_uId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_strId='-'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=" + id), 1);
}

// The phone identifies a branch within one company, and the name then decides between update and
// refusal. Each case adds a second record beside the same existing branch and checks the return
// code, the row count and what became of the first row.
TEST_F(OrgStore, SamePhoneRulesStayInsideTheCompany)
{
    struct Case {
        const char* what;
        int company;
        const char* name;
        const char* phone;
        int expect;     // AddBranch's result
        bool inserted;  // a new row
        bool updatesExisting;
    };
    // The existing branch is company 1, 城东分馆, 13800000001. Taking the second case: company and
    // phone match but 城北分馆 differs, so AddBranch returns 3, one row remains and its address stays
    // 人民路1号.
    const Case cases[] = {
        {"same company, phone and name: updates", 1, "城东分馆", "13800000001", 0, false, true},
        {"same company and phone, other name: refused", 1, "城北分馆", "13800000001", 3, false, false},
        {"other company, same phone and name: its own branch", 2, "城东分馆", "13800000001", 0, true, false},
        {"other company, same phone, other name", 2, "城北分馆", "13800000001", 0, true, false},
        {"same company, new phone", 1, "城北分馆", "13800000009", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test, not once per case, so the tables are emptied again here;
        // otherwise branches from the previous case would match or be counted.
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM librarys"), 0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM bkCls"), 0);
        BranchRec existing = NewBranch(1, QStringLiteral("城东分馆"), "13800000001");
        ASSERT_EQ(COrgStore(*store).AddBranch(existing), 0) << store->GetLastErrorText().toStdString();

        BranchRec rec = NewBranch(c.company, QString::fromUtf8(c.name), c.phone);
        // The new address serves as a marker: it appears in the existing row only if AddBranch
        // updated that row.
        rec.lb_strAddr = QStringLiteral("新地址");
        EXPECT_EQ(COrgStore(*store).AddBranch(rec), c.expect);
        if (c.expect == 3) {
            EXPECT_FALSE(store->GetLastErrorText().isEmpty());
        }
        EXPECT_EQ(BranchCount(), c.inserted ? 2 : 1);
        // Despite its name, this is read after the second AddBranch. It shows the existing row as
        // that call left it.
        auto before = COrgStore(*store).GetBranch(existing.lb_uId);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->lb_uCompId, 1);
        EXPECT_EQ(before->lb_strName, QStringLiteral("城东分馆"));
        EXPECT_EQ(before->lb_strAddr, c.updatesExisting ? QStringLiteral("新地址") : QStringLiteral("人民路1号"));
        if (c.updatesExisting) {
            // On an update the caller's record receives the id of the row that was already there.
            EXPECT_EQ(rec.lb_uId, existing.lb_uId);
        }
        if (c.inserted) {
            EXPECT_NE(rec.lb_uId, existing.lb_uId);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=" + std::to_string(rec.lb_uId)), 1);
        }
        // Only new branches get a root category.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls"), BranchCount());
    }
}

// Both branches share company 1 and an empty phone but differ in name. If an empty phone counted
// as a match, the second would be refused with 3, as in the same-phone test.
TEST_F(OrgStore, BranchesWithoutPhoneAreNotTakenForOneAnother)
{
    BranchRec a = NewBranch(1, QStringLiteral("阅览室"), "");
    BranchRec b = NewBranch(1, QStringLiteral("少儿馆"), "");
    ASSERT_EQ(COrgStore(*store).AddBranch(a), 0);
    ASSERT_EQ(COrgStore(*store).AddBranch(b), 0) << store->GetLastErrorText().toStdString();
    EXPECT_NE(a.lb_uId, b.lb_uId);
    EXPECT_EQ(BranchCount(), 2);
}

TEST_F(OrgStore, FindBranchByPhoneFillsTheRecordFromItsOwnCompanyOnly)
{
    BranchRec mine = NewBranch(1, QStringLiteral("城东分馆"), "13800000001");
    BranchRec theirs = NewBranch(2, QStringLiteral("别家分馆"), "13800000002");
    ASSERT_EQ(COrgStore(*store).AddBranch(mine), 0);
    ASSERT_EQ(COrgStore(*store).AddBranch(theirs), 0);

    // The probe is both question and answer: company, phone and name go in, and the stored branch
    // comes back in the same record. The result is 0 when phone and name match, 3 when the phone
    // belongs to another name, and 1 when the company has no such phone.
    BranchRec probe;
    probe.lb_uCompId = 1;
    probe.lb_strPhone = "13800000001";
    probe.lb_strName = QStringLiteral("城东分馆");
    EXPECT_EQ(COrgStore(*store).FindBranchByPhone(&probe), 0);
    EXPECT_EQ(probe.lb_uId, mine.lb_uId);
    EXPECT_EQ(probe.lb_strAddr, QStringLiteral("人民路1号"));

    // Starts from a blank record so that values filled in by the previous lookup cannot satisfy
    // the next checks.
    probe = BranchRec();
    probe.lb_uCompId = 1;
    probe.lb_strPhone = "13800000001";
    probe.lb_strName = QStringLiteral("另一个名字");
    EXPECT_EQ(COrgStore(*store).FindBranchByPhone(&probe), 3);
    // Even with result 3 the record is filled, so the stored name replaces the one asked for. A
    // caller that still needs the typed name must keep its own copy.
    EXPECT_EQ(probe.lb_strName, QStringLiteral("城东分馆"));

    // Company 2's phone is not found from company 1.
    probe = BranchRec();
    probe.lb_uCompId = 1;
    probe.lb_strPhone = "13800000002";
    probe.lb_strName = QStringLiteral("别家分馆");
    EXPECT_EQ(COrgStore(*store).FindBranchByPhone(&probe), 1);
    EXPECT_EQ(probe.lb_uId, 0);
}

TEST_F(OrgStore, UpdateNeverMovesABranchToAnotherCompany)
{
    BranchRec b = NewBranch(1, QStringLiteral("城东分馆"), "13800000001");
    ASSERT_EQ(COrgStore(*store).AddBranch(b), 0);

    BranchRec same = b;
    // MySQL by default reports zero affected rows when an update changes nothing, so that count
    // alone cannot be taken to mean the branch is missing.
    EXPECT_EQ(COrgStore(*store).UpdateBranch(same), 0) << "an unchanged row is no failure";
    same.lb_strLinker = QStringLiteral("李'老师");
    EXPECT_EQ(COrgStore(*store).UpdateBranch(same), 0);
    EXPECT_EQ(COrgStore(*store).GetBranch(b.lb_uId)->lb_strLinker, QStringLiteral("李'老师"));

    // Carries the valid id of company 1's branch but claims company 2. The update must be refused
    // as a whole: neither the company nor the new name may reach the row.
    BranchRec takeover = b;
    takeover.lb_uCompId = 2;
    takeover.lb_strName = QStringLiteral("被占用");
    EXPECT_NE(COrgStore(*store).UpdateBranch(takeover), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    auto got = COrgStore(*store).GetBranch(b.lb_uId);
    EXPECT_EQ(got->lb_uCompId, 1);
    EXPECT_EQ(got->lb_strName, QStringLiteral("城东分馆"));
}

TEST_F(OrgStore, AFailedRootCategoryLeavesNoBranch)
{
    // Moving the table away makes the root category's insert fail, while the branch table itself
    // stays usable.
    ASSERT_EQ(Exec("RENAME TABLE bkCls TO bkCls_away"), 0);
    BranchRec b = NewBranch(1, QStringLiteral("城东分馆"), "13800000001");
    const int rc = COrgStore(*store).AddBranch(b);
    // The result and the error text are saved before further statements run, and nothing between
    // the two renames can leave the test early. An ASSERT there could strand the table under its
    // other name for later tests.
    const QString error = store->GetLastErrorText();
    ASSERT_EQ(Exec("RENAME TABLE bkCls_away TO bkCls"), 0);
    EXPECT_NE(rc, 0);
    EXPECT_TRUE(error.startsWith(QStringLiteral("初始化分馆数据出错："))) << error.toStdString();
    EXPECT_EQ(BranchCount(), 0);
    // The record must not keep an id for a row that was rolled back; the same record is added
    // again below.
    EXPECT_EQ(b.lb_uId, 0);
    EXPECT_FALSE(store->InTransaction());

    // Adding it again then works and creates the root.
    ASSERT_EQ(COrgStore(*store).AddBranch(b), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bkCls WHERE bkCls_uLibId=" + std::to_string(b.lb_uId)), 1);
}

TEST_F(OrgStore, DeleteTakesOneBranchAndIdZeroNone)
{
    BranchRec a = NewBranch(1, QStringLiteral("城东分馆"), "1");
    BranchRec b = NewBranch(1, QStringLiteral("城西校区"), "2");
    ASSERT_EQ(COrgStore(*store).AddBranch(a), 0);
    ASSERT_EQ(COrgStore(*store).AddBranch(b), 0);
    // Id 0 must be refused with an error text rather than pass as a delete that matched nothing.
    EXPECT_NE(COrgStore(*store).DeleteBranch(0), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    EXPECT_EQ(BranchCount(), 2);
    EXPECT_EQ(COrgStore(*store).DeleteBranch(a.lb_uId), 0);
    EXPECT_FALSE(COrgStore(*store).GetBranch(a.lb_uId));
    EXPECT_TRUE(COrgStore(*store).GetBranch(b.lb_uId));
}

TEST_F(OrgStore, ListBranchesGivesTheCompanysBranchesInIdOrder)
{
    // Company 2's branch goes in between the two of company 1, so a list that ignored the company
    // would hold three entries. The first element spells out std::tuple to give the bare braces
    // after it their type.
    for (auto [company, name, phone] : {std::tuple{1, "甲", "1"}, {2, "乙", "2"}, {1, "丙", "3"}}) {
        BranchRec b = NewBranch(company, QString::fromUtf8(name), phone);
        ASSERT_EQ(COrgStore(*store).AddBranch(b), 0);
    }
    std::vector<std::unique_ptr<BranchRec>> list;
    ASSERT_EQ(COrgStore(*store).ListBranches(list, 1), 0);
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->lb_strName, QStringLiteral("甲"));
    EXPECT_EQ(list[1]->lb_strName, QStringLiteral("丙"));
    EXPECT_LT(list[0]->lb_uId, list[1]->lb_uId);
    EXPECT_EQ(list[1]->lb_strShortName, QStringLiteral("丙"));
    EXPECT_EQ(list[1]->lb_strLinker, QStringLiteral("王馆长"));

    std::vector<std::unique_ptr<BranchRec>> none;
    // A company without branches is a success with an empty list, not an error.
    EXPECT_EQ(COrgStore(*store).ListBranches(none, 7), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(OrgStore, CompaniesAreAddedUpdatedPagedAndDeletedOneByOne)
{
    // Keeps the ids in order of adding; the update, paging and delete checks pick their company by
    // position here.
    std::vector<int> ids;
    for (const char* name : {"甲公司", "乙公司", "O'Brien书店"}) {
        CompanyRec c;
        c.cmp_strCompName = QString::fromUtf8(name);
        c.cmp_linker = QStringLiteral("张三");
        c.cmp_phone = "010-1234";
        c.cmp_strAddr = QStringLiteral("北京");
        c.cmp_memo = QStringLiteral("memo");
        ASSERT_EQ(COrgStore(*store).AddCompany(c), 0) << store->GetLastErrorText().toStdString();
        ASSERT_GT(c.cmp_iCompId, 0);
        ids.push_back(c.cmp_iCompId);
    }
    // The login finds a company by name: a second company of the same name is refused.
    CompanyRec twin;
    twin.cmp_strCompName = QStringLiteral("甲公司");
    EXPECT_NE(COrgStore(*store).AddCompany(twin), 0);

    // Built from scratch with the second company's id, and with province, city and area that were
    // not set when it was added. Reading them back shows that the update writes those columns as
    // well.
    CompanyRec changed;
    changed.cmp_iCompId = ids[1];
    changed.cmp_strCompName = QStringLiteral("乙公司新名");
    changed.cmp_linker = QStringLiteral("李四");
    changed.cmp_phone = "021-5678";
    changed.cmp_prov = QStringLiteral("浙江");
    changed.cmp_city = QStringLiteral("杭州");
    changed.cmp_area = QStringLiteral("西湖区");
    changed.cmp_strAddr = QStringLiteral("文三路");
    changed.cmp_memo = QStringLiteral("改过");
    ASSERT_EQ(COrgStore(*store).UpdateCompany(changed), 0);

    std::vector<std::unique_ptr<CompanyRec>> all;
    // With both paging arguments 0 the whole list comes back. Three entries also confirm that the
    // refused twin left no row.
    ASSERT_EQ(COrgStore(*store).ListCompanies(all, 0, 0), 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]->cmp_strCompName, QStringLiteral("O'Brien书店"));
    const CompanyRec& got = *all[1];
    EXPECT_EQ(got.cmp_iCompId, ids[1]);
    EXPECT_EQ(got.cmp_strCompName, changed.cmp_strCompName);
    EXPECT_EQ(got.cmp_linker, changed.cmp_linker);
    EXPECT_EQ(got.cmp_phone, changed.cmp_phone);
    EXPECT_EQ(got.cmp_prov, changed.cmp_prov);
    EXPECT_EQ(got.cmp_city, changed.cmp_city);
    EXPECT_EQ(got.cmp_area, changed.cmp_area);
    EXPECT_EQ(got.cmp_strAddr, changed.cmp_strAddr);
    EXPECT_EQ(got.cmp_memo, changed.cmp_memo);

    std::vector<std::unique_ptr<CompanyRec>> page;
    // With 1 and 1 the result is one row, the second company: one is skipped and one is taken.
    ASSERT_EQ(COrgStore(*store).ListCompanies(page, 1, 1), 0);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0]->cmp_iCompId, ids[1]);

    // As with branches, id 0 is refused and the count stays at 3. Deleting the first id then
    // leaves 2, and the last query confirms that the right row went.
    EXPECT_NE(COrgStore(*store).DeleteCompany(0), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM companys"), 3);
    EXPECT_EQ(COrgStore(*store).DeleteCompany(ids[0]), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM companys"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM companys WHERE cmp_uCompId=" + std::to_string(ids[0])), 0);
}

} // namespace
