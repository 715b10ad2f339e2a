// The stand-alone import against the real server: a generated stand-alone file of the
// current layout into an empty branch, a second run of the same file, and a step that fails.
#include "data/store/catalogstore.h"
#include "data/store/memberstore.h"
#include "local_fixture.h"
#include "oldlayout.h"
#include "standalone_file.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_catalog.h"
#include "data/text/textutil.h"
#include "local/datatransfer.h"
#include "local/dblocal.h"
#include "local/oldrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

constexpr int kCompany = 3;
// What the oldest-layout file brings (its book of three copies became three copies).
constexpr const char* kOldestArrived =
    "1 types, 3 members, 3 cards, 5 copies, 3 titles, 1 deposits, 2 loans, 1 sales, 1 entries, 1 lent";
constexpr int kBranch = 7;

class StandaloneImport : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Another branch's rows with the ids the file uses: the import must leave them alone.
        ASSERT_EQ(Exec("INSERT INTO liushui (ls_uId, ls_uCompId, ls_uLibId, ls_strMemName, ls_fXianJin) VALUES"
                       " (1, 1, 2, '他馆流水', 99), (2, 1, 2, '他馆流水', 99)"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO libBook (lbk_uId, lbk_uLibId, lbk_uCompId, lbk_strTiaoma, lbk_uBkStatu) VALUES"
                       " (1, 2, 1, 'OTHER1', 0), (10000, 2, 1, 'OTHER2', 0)"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO coupons (co_uId, co_uCompId, co_strSN, co_uValue) VALUES (1, 9, 'OTHERSN', 5)"), 0);
        ASSERT_EQ(Exec("INSERT INTO press (ps_strName, ps_strJianPin) VALUES ('人民文学出版社', 'rmwxcbs')"), 0);
    }

    // A file of a few members with rows of every kind naming them, vouchers and covers aside.
    static testsupport::StandaloneShape SmallShape(int members)
    {
        testsupport::StandaloneShape shape;
        shape.members = members;
        shape.books = 2 * members;
        shape.borrows = 3 * members;
        shape.openLoans = 1 + members / 10;
        shape.sales = 1 + members / 10;
        shape.deposits = 1 + members / 5;
        shape.coupons = 0;
        shape.cashFlow = 6 + members / 5;
        shape.passwords = members / 10;
        shape.covers = 0;
        return shape;
    }

    QString FilePath() const { return dir.filePath(QStringLiteral("SYS.MDB")); }
    QString PicFolder() const { return dir.filePath(QStringLiteral("pic")) + QLatin1Char('/'); }

    void WriteFile(const testsupport::StandaloneShape& shape)
    {
        const std::string error = testsupport::WriteStandaloneFile(FilePath(), shape, figures);
        ASSERT_EQ(error, "");
    }

    // One whole import on a store of its own, as the button runs it (without the window).
    std::unique_ptr<CDataTransfer> Import(int company = kCompany, int branch = kBranch)
    {
        auto remote = std::shared_ptr<CDBRemote>(Connect());
        local = std::make_unique<CDBLocal>(FilePath());
        EXPECT_EQ(local->Open(), 0);
        auto engine = std::make_unique<CDataTransfer>(remote, local.get(), company, branch, WindowHandle::None);
        engine->picFolder = PicFolder();
        // Each test reads the outcome from the report or the rows.
        FailureIsHarmless(engine->ImportStandalone());
        return engine;
    }

    std::string Branch(const char* sql) { return Scalar(StrFormat(sql, kBranch)); }

    // A file of the oldest layout (version 1: no vouchers, settings or sync tables, members
    // without card numbers, the 15-column card types), taken through the upgrade chain as
    // the button does before the import. extra runs on it once upgraded.
    void WriteOldestFile(const std::function<void(CDBLocal&)>& extra = nullptr)
    {
        CDBLocal file(FilePath());
        ASSERT_EQ(file.Create(), 0);
        std::string error;
        ASSERT_TRUE(localtest::BuildStandAloneFile(file, 1, error)) << error;
        ASSERT_EQ(localtest::Scalar(file, "select count(*) from sqlite_master where name in ('coupons','sysParm',"
                                          "'bkAsync')"),
                  "0");
        ASSERT_EQ(file.UpgradeDB(), 10) << file.GetLastErrorText().toStdString();
        if (extra)
            extra(file);
    }

    // The member that the file's member id became: the server numbers them anew (a cluster steps
    // its ids by the number of its nodes).
    static std::string Imported(int oldId)
    {
        return StrFormat("(select im_uNewId from importmap where im_uLibId=mem_uLibId and im_strKind='member' and"
                         " im_uOldId=%d)",
                         oldId);
    }
    std::string Password(int member)
    {
        return Scalar(StrFormat("select mem_strPwd from member where mem_uLibId=%d and mem_uId=%s", kBranch,
                                Imported(member).c_str()));
    }
    std::string OfImported(const char* columns, int oldId)
    {
        return Scalar(StrFormat("select %s from member where mem_uLibId=%d and mem_uId=%s", columns, kBranch,
                                Imported(oldId).c_str()));
    }

    // Everything of the branch that a second run could duplicate or change.
    std::string OldestSummary()
    {
        return Branch("select count(*) from MemType where mt_uLibId=%d") + " types, " +
               Branch("select count(*) from member where mem_uLibId=%d") + " members, " +
               Branch("select count(*) from memBkCards where uLibId=%d") + " cards, " +
               Branch("select count(*) from libBook where lbk_uLibId=%d") + " copies, " +
               Scalar("select count(*) from pubBook") + " titles, " +
               Branch("select count(*) from yajin where yj_uLibId=%d") + " deposits, " +
               Branch("select count(*) from bkbrow where bkbor_uLibId=%d") + " loans, " +
               Branch("select count(*) from bkSale where bs_uLibId=%d") + " sales, " +
               Branch("select count(*) from liushui where ls_uLibId=%d") + " entries, " +
               Branch("select count(*) from libBook where lbk_uLibId=%d and lbk_uBkStatu=3") + " lent";
    }

    // What the server holds of the branch, as one text: counts, sums and states.
    std::string Summary()
    {
        return Branch("select count(*) from MemType where mt_uLibId=%d") + " types, " +
               Branch("select count(*) from member where mem_uLibId=%d") + " members, " +
               Branch("select count(*) from memBkCards where uLibId=%d") + " cards, " +
               Branch("select count(*) from bkShelf where uLibId=%d") + " shelves, " +
               Branch("select count(*) from bkCls where bkCls_uLibId=%d") + " categories, " +
               Branch("select count(*) from variants where var_uLibId=%d") + " variants, " +
               Branch("select count(*) from libBook where lbk_uLibId=%d") + " copies, " +
               Scalar("select count(*) from pubBook") + " titles, " + Scalar("select count(*) from press") +
               " presses, " + Branch("select count(*) from yajin where yj_uLibId=%d") + " deposits, " +
               Branch("select count(*) from bkbrow where bkbor_uLibId=%d") + " loans, " +
               Branch("select count(*) from bkSale where bs_uLibId=%d") + " sales, " +
               Scalar(StrFormat("select count(*) from coupons where co_uCompId=%d", kCompany)) + " coupons, " +
               Branch("select count(*) from liushui where ls_uLibId=%d") + " entries; balance " +
               Branch("select sum(round(mem_dYuE*100)) from member where mem_uLibId=%d") + ", deposits " +
               Branch("select sum(yj_uYaJin) from yajin where yj_uLibId=%d") + ", sales " +
               Branch("select sum(round(bs_dSPrice*100)) from bkSale where bs_uLibId=%d") + ", cash " +
               Branch("select sum(round(ls_fXianJin*100)) from liushui where ls_uLibId=%d") + ", lent " +
               Branch("select count(*) from libBook where lbk_uLibId=%d and lbk_uBkStatu=3") + ", sold " +
               Branch("select count(*) from libBook where lbk_uLibId=%d and lbk_uBkStatu=5") + ", open " +
               Branch("select count(*) from bkbrow where bkbor_uLibId=%d and bkbor_uBkStau=3") + ", hashes " +
               Branch("select md5(group_concat(mem_strPwd order by mem_uId)) from member where mem_uLibId=%d");
    }

    std::string Expected(const testsupport::StandaloneShape& shape) const
    {
        const std::string n = std::to_string(shape.members);
        return "3 types, " + n + " members, " + n + " cards, 5 shelves, 6 categories, 17 variants, " +
               std::to_string(shape.books) + " copies, " + std::to_string(figures.titles) + " titles, ";
    }

    QTemporaryDir dir;
    testsupport::StandaloneFigures figures;
    std::unique_ptr<CDBLocal> local;
};

TEST_F(StandaloneImport, MovesEveryKindIntoTheBranchAndASecondRunChangesNothing)
{
    testsupport::StandaloneShape shape;
    WriteFile(shape);
    auto engine = Import();
    for (int step = 1; step <= 12; ++step)
        EXPECT_FALSE(engine->importFailed[step]) << "step " << step;

    const std::string first = Summary();
    EXPECT_EQ(first.substr(0, Expected(shape).size()), Expected(shape)) << first;
    // Presses: the one the server knew and the five others the books name or the file owns, the short name
    // "中华书局" kept, "二十一世纪出版社" for "上海世纪出版社" (books) and the own publisher as named.
    EXPECT_EQ(Scalar("select count(*) from press"), "6");
    EXPECT_EQ(Scalar("select count(*) from press where ps_strName in ('中华书局','二十一世纪出版社','人民文学出版社',"
                     "'上海世纪出版社','北京大学出版社','清华大学出版社')"),
              "6");
    EXPECT_EQ(Scalar("select count(*) from libBook l join press p on p.ps_uId=l.bk_uPressId where l.lbk_uLibId=7 and"
                     " p.ps_strName='中华书局'"),
              std::to_string(shape.books / 5));
    EXPECT_EQ(Branch("select count(*) from yajin where yj_uLibId=%d"), std::to_string(shape.deposits));
    EXPECT_EQ(Branch("select sum(yj_uYaJin) from yajin where yj_uLibId=%d"), std::to_string(figures.depositSum));
    EXPECT_EQ(Branch("select count(*) from bkbrow where bkbor_uLibId=%d"), std::to_string(shape.borrows));
    EXPECT_EQ(Branch("select count(*) from bkbrow where bkbor_uLibId=%d and bkbor_uBkStau=3"),
              std::to_string(shape.openLoans));
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d and lbk_uBkStatu=3"),
              std::to_string(shape.openLoans));
    EXPECT_EQ(Branch("select count(*) from bkSale where bs_uLibId=%d"), std::to_string(shape.sales));
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d and lbk_uBkStatu=5"), std::to_string(shape.sales));
    EXPECT_EQ(Branch("select sum(round(bs_dSPrice*100)) from bkSale where bs_uLibId=%d"), std::to_string(figures.saleCents));
    EXPECT_EQ(Branch("select sum(round(mem_dYuE*100)) from member where mem_uLibId=%d"),
              std::to_string(figures.balanceCents));
    EXPECT_EQ(Scalar("select count(*) from coupons where co_uCompId=3"), std::to_string(shape.coupons));
    EXPECT_EQ(Branch("select count(*) from liushui where ls_uLibId=%d and ls_uCompId=3"), std::to_string(figures.cashTaken));
    EXPECT_EQ(Branch("select sum(round(ls_fXianJin*100)) from liushui where ls_uLibId=%d"),
              std::to_string(figures.cashCents));
    // The journal keeps the old times; the first entry had no card number.
    EXPECT_EQ(Branch("select count(*) from liushui where ls_uLibId=%d and ls_strDate like '2023-01-%%'"),
              std::to_string(figures.cashTaken));
    EXPECT_EQ(Branch("select ls_strMemCId from liushui where ls_uLibId=%d and ls_strMemName='读者1'"), "00000001");
    // Other branches and companies keep their rows.
    EXPECT_EQ(Scalar("select count(*) from liushui where ls_uLibId=2 and ls_strMemName='他馆流水'"), "2");
    EXPECT_EQ(Scalar("select group_concat(lbk_strTiaoma order by lbk_uId) from libBook where lbk_uLibId=2"), "OTHER1,OTHER2");
    EXPECT_EQ(Scalar("select co_strSN from coupons where co_uCompId=9"), "OTHERSN");
    // Members: a missing card number, a clear password stored hashed, a member without one.
    EXPECT_EQ(OfImported("mem_strCardId", 100), "HY00000100");
    EXPECT_EQ(OfImported("left(mem_strPwd, 4)", 1), "$2b$");
    EXPECT_EQ(OfImported("mem_strPwd", 11), "");
    EXPECT_EQ(Branch("select concat(uTypeId, ' ', strTpName, ' ', strExpDate) from memBkCards where uLibId=%d and uId=4"),
              "2 次卡 2027-01-01");
    // Each dictionary class keeps its own values although the old ids repeat across classes.
    EXPECT_EQ(Branch("select count(distinct var_uId) from variants where var_uLibId=%d"), "17");
    EXPECT_EQ(Branch("select v.var_strName from libBook l join variants v on v.var_uLibId=l.lbk_uLibId and"
                     " v.var_uId=l.bk_cLanguageId where l.lbk_uLibId=%d and l.lbk_uId=2"),
              "中文");
    EXPECT_EQ(Branch("select v.var_strName from libBook l join variants v on v.var_uLibId=l.lbk_uLibId and"
                     " v.var_uId=l.bk_uPubBanCi where l.lbk_uLibId=%d and l.lbk_uId=2"),
              "第三次出版");
    // Covers: copied under the title's id; the old files stay.
    const std::string title = Branch("select lbk_uPubBkId from libBook where lbk_uLibId=%d and lbk_uId=1");
    EXPECT_TRUE(QFileInfo::exists(PicFolder() + QString::fromStdString(title) + QStringLiteral(".jpg")));
    EXPECT_TRUE(QFileInfo::exists(PicFolder() + QStringLiteral("T0000001A.jpg")));
    // The old file: its own publishers are marked as sent, so a second run does not take them.
    EXPECT_EQ(localtest::Scalar(*local, "select count(*) from publisher where uAsync>0"), "0");
    local.reset();

    auto again = Import();
    for (int step = 1; step <= 12; ++step)
        EXPECT_FALSE(again->importFailed[step]) << "step " << step;
    EXPECT_EQ(Summary(), first);
    EXPECT_EQ(Scalar("select count(*) from importmap"),
              std::to_string(17 + shape.members + shape.coupons + figures.cashTaken));
}

// The old files of two branches of one company and of a branch of another company, each with
// its members 1..n: every member gets an id no other member of its company holds, every row the
// files bring names its own member (same branch, same name or number), and a second import of
// a file finds its members again.
TEST_F(StandaloneImport, EachImportedMemberGetsAnIdOfItsOwnInItsCompanyAndItsRowsFollow)
{
    const testsupport::StandaloneShape shape = SmallShape(30);
    WriteFile(shape);
    ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId) VALUES (7, 3), (8, 3), (9, 4)"), 0);
    const std::pair<int, int> branches[] = {{kCompany, 7}, {kCompany, 8}, {4, 9}};
    for (const auto& [company, branch] : branches) {
        auto engine = Import(company, branch);
        for (int step = 1; step <= 12; ++step)
            ASSERT_FALSE(engine->importFailed[step])
                << branch << " step " << step << ": " << engine->importErrors[step].toStdString();
        local.reset();
    }
    EXPECT_EQ(Scalar("select count(*) from member a join member b on b.mem_uCompId=a.mem_uCompId and"
                     " b.mem_uId=a.mem_uId and b.mem_uLibId>a.mem_uLibId"),
              "0");
    EXPECT_EQ(Scalar("select count(distinct mem_uLibId) from member where mem_uId in (select mem_uId from member"
                     " where mem_uLibId=8)"),
              "1");
    // Rows of the three branches whose member is not the one of their branch and name (or number).
    const char* strays[] = {
        "select count(*) from memBkCards r left join member m on m.mem_uLibId=r.uLibId and m.mem_uId=r.uMemId and"
        " m.mem_strCardId=r.strMemCId where r.uLibId in (7,8,9) and m.mem_uId is null",
        "select count(*) from bkbrow r left join member m on m.mem_uLibId=r.bkbor_uMemLibId and m.mem_uId=r.bkbor_uMemId"
        " and m.mem_strName=r.bkbor_strMemName where r.bkbor_uLibId in (7,8,9) and m.mem_uId is null",
        "select count(*) from yajin r left join member m on m.mem_uLibId=r.yj_uLibId and m.mem_uId=r.yj_uMemId and"
        " m.mem_strName=r.yj_strMemName where r.yj_uLibId in (7,8,9) and m.mem_uId is null",
        "select count(*) from liushui r left join member m on m.mem_uLibId=r.ls_uLibId and m.mem_uId=r.ls_uMemId and"
        " m.mem_strName=r.ls_strMemName where r.ls_uLibId in (7,8,9) and m.mem_uId is null",
        "select count(*) from bkSale r left join member m on m.mem_uLibId=r.bs_uLibId and m.mem_uId=r.bs_uMemId and"
        " m.mem_strName=r.bs_strMemName where r.bs_uLibId in (7,8,9) and m.mem_uId is null",
    };
    for (const char* sql : strays)
        EXPECT_EQ(Scalar(sql), "0") << sql;
    // The printed numbers are the old ones.
    EXPECT_EQ(Scalar("select group_concat(distinct mem_strCardId) from member where mem_strName='读者7'"), "C000007");
    // The company's cache, both branches loaded: a member found by its id is its own branch's.
    AppCache cache;
    for (const int branch : {7, 8}) {
        auto loaded = std::make_unique<BranchCache>(branch);
        ASSERT_EQ(CMemberStore(*Connect()).LoadMembers(loaded->members, branch), 0);
        ASSERT_EQ(loaded->members.size(), static_cast<size_t>(shape.members));
        cache.branches[branch] = std::move(loaded);
    }
    for (const int branch : {7, 8})
        for (const auto& [id, member] : cache.FindBranch(branch)->members)
            EXPECT_EQ(cache.FindCachedMember(id), member.get()) << member->mem_strName.toStdString() << " of " << branch;

    // Branch 8's file again: the same members, no new ones.
    const std::string before = Scalar("select concat(count(*), ' ', max(mem_uId), ' ', sum(mem_uId)) from member");
    auto again = Import(kCompany, 8);
    for (int step = 1; step <= 12; ++step)
        EXPECT_FALSE(again->importFailed[step]) << "step " << step;
    EXPECT_EQ(Scalar("select concat(count(*), ' ', max(mem_uId), ' ', sum(mem_uId)) from member"), before);
    EXPECT_EQ(Scalar("select count(*) from memBkCards where uLibId=8"), std::to_string(shape.members));
    local.reset();
    // Branch 7's members put back at their old ids with their numbers, as an import that kept the
    // ids left them (the server's ids need not be the file's): without their map rows a second
    // import still finds them.
    ASSERT_EQ(Exec("update member m join importmap i on i.im_uLibId=7 and i.im_strKind='member' and"
                   " i.im_uNewId=m.mem_uId set m.mem_uId=i.im_uOldId+1000000 where m.mem_uLibId=7"),
              0);
    ASSERT_EQ(Exec("update member set mem_uId=mem_uId-1000000 where mem_uLibId=7 and mem_uId>1000000"), 0);
    ASSERT_EQ(Scalar("select count(*) from member where mem_uLibId=7 and mem_strName=concat('读者', mem_uId)"),
              std::to_string(shape.members));
    ASSERT_EQ(Exec("delete from importmap where im_uLibId=7 and im_strKind='member'"), 0);
    const std::string atOldIds = Scalar("select concat(count(*), ' ', max(mem_uId), ' ', sum(mem_uId)) from member");
    auto older = Import(kCompany, 7);
    for (int step = 1; step <= 12; ++step)
        EXPECT_FALSE(older->importFailed[step]) << "step " << step;
    EXPECT_EQ(Scalar("select concat(count(*), ' ', max(mem_uId), ' ', sum(mem_uId)) from member"), atOldIds);
}

// A live card of the branch holds a number of the file: the members step is refused and names
// the number, and the branch's card stays (a card written onto its number would replace it).
TEST_F(StandaloneImport, ANumberAnotherCardOfTheBranchHoldsRefusesTheMembersAndKeepsThatCard)
{
    WriteFile(SmallShape(5));
    ASSERT_EQ(Exec(StrFormat("INSERT INTO memBkCards (uId, uCompId, uLibId, strMemCId, strMemName) VALUES"
                             " (900, %d, %d, 'c000003 ', '馆内会员')",
                             kCompany, kBranch)),
              0);
    auto engine = Import();
    EXPECT_TRUE(engine->importFailed[2]);
    EXPECT_EQ(engine->importErrors[2], QStringLiteral("卡号C000003已被本馆的其他书卡使用"));
    EXPECT_EQ(Branch("select group_concat(concat(uId, ':', strMemName)) from memBkCards where uLibId=%d"), "900:馆内会员");
    EXPECT_EQ(Branch("select count(*) from member where mem_uLibId=%d"), "0");
}

TEST_F(StandaloneImport, AStepThatFailsLeavesNoneOfItsRowsAndARerunCompletesIt)
{
    testsupport::StandaloneShape shape;
    shape.books = 200;
    shape.members = 300;
    shape.borrows = 400;
    shape.openLoans = 20;
    shape.badMember = 150; // an identity number longer than the server's column
    WriteFile(shape);
    auto engine = Import();
    EXPECT_TRUE(engine->importFailed[2]);
    EXPECT_EQ(Branch("select count(*) from member where mem_uLibId=%d"), "0");
    EXPECT_EQ(Branch("select count(*) from memBkCards where uLibId=%d"), "0");
    // The steps that do not need the members went on; the loans wait for their members.
    EXPECT_FALSE(engine->importFailed[7]);
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "200");
    EXPECT_EQ(Branch("select count(*) from bkbrow where bkbor_uLibId=%d"), "0");
    local.reset();

    ASSERT_EQ(testsupport::WriteStandaloneFile(FilePath(), [&] {
                  auto fixed = shape;
                  fixed.badMember = 0;
                  return fixed;
              }(),
                                               figures),
              "");
    auto rerun = Import();
    EXPECT_FALSE(rerun->importFailed[2]);
    EXPECT_EQ(Branch("select count(*) from member where mem_uLibId=%d"), "300");
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "200");
    EXPECT_EQ(Branch("select count(*) from bkbrow where bkbor_uLibId=%d"), "400");
}

TEST_F(StandaloneImport, AStopRequestEndsTheRunningStepRolledBack)
{
    testsupport::StandaloneShape shape;
    shape.books = 100;
    shape.members = 50;
    shape.borrows = 60;
    shape.openLoans = 5;
    shape.sales = 3;
    WriteFile(shape);
    auto remote = std::shared_ptr<CDBRemote>(Connect());
    local = std::make_unique<CDBLocal>(FilePath());
    ASSERT_EQ(local->Open(), 0);
    CDataTransfer engine(remote, local.get(), kCompany, kBranch, WindowHandle::None);
    // Stops once the book step has written half its rows.
    engine.beforeRow = [&](int step, int row) {
        if (step == 7 && row == 50)
            engine.stopFlag->store(true);
    };
    EXPECT_EQ(engine.ImportStandalone(), 0);
    EXPECT_FALSE(engine.importFailed[2]);
    EXPECT_EQ(Branch("select count(*) from member where mem_uLibId=%d"), "50");
    EXPECT_TRUE(engine.importFailed[7]);
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "0");
    EXPECT_EQ(Scalar("select count(*) from pubBook"), "0");
    // The steps after it did not run.
    EXPECT_EQ(Branch("select count(*) from yajin where yj_uLibId=%d"), "0");
    EXPECT_EQ(Branch("select count(*) from bkbrow where bkbor_uLibId=%d"), "0");
    // The connection is usable again: the stopped transaction is gone.
    EXPECT_FALSE(remote->InTransaction());
}

TEST_F(StandaloneImport, AFileOfTheOldestLayoutArrivesOnceAndItsMembersLogInWithTheirOldPasswords)
{
    WriteOldestFile();
    auto engine = Import();
    for (int step = 1; step <= 12; ++step)
        EXPECT_FALSE(engine->importFailed[step]) << "step " << step << ": " << engine->importErrors[step].toStdString();
    const std::string first = OldestSummary();
    EXPECT_EQ(first, kOldestArrived);
    EXPECT_EQ(Branch("select concat_ws(' ', mt_strName, mt_uYouXiaoQi, mt_uYajin) from MemType where mt_uLibId=%d"),
              "普通卡 12 100");
    EXPECT_EQ(OfImported("mem_strName", 2), "O'Neil");
    // The password of their own, the phone where they had none, nothing without either.
    const std::string own = Password(2), phone = Password(1);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("abc123"), own)) << own;
    EXPECT_TRUE(VerifyPassword(QStringLiteral("13800000001"), phone)) << phone;
    EXPECT_FALSE(VerifyPassword(QStringLiteral("13900000002"), own));
    EXPECT_EQ(Password(3), "");
    const QString report = engine->ImportReport();
    EXPECT_TRUE(report.startsWith(QStringLiteral("单机版数据导入完成。"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("会员和会员卡 3条"))) << report.toStdString();
    local.reset();

    auto again = Import();
    for (int step = 1; step <= 12; ++step)
        EXPECT_FALSE(again->importFailed[step]) << "step " << step;
    EXPECT_EQ(OldestSummary(), first);
    EXPECT_EQ(Password(2), own);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("abc123"), Password(2)));
}

TEST_F(StandaloneImport, AStepThatCannotReadItsRowsIsNamedWithItsErrorAndARerunCompletesTheRest)
{
    WriteOldestFile([](CDBLocal& file) { ASSERT_EQ(file.ExecuteUtf8("DROP VIEW fullMemView;"), 0); });
    auto engine = Import();
    EXPECT_TRUE(engine->importFailed[2]);
    EXPECT_EQ(Branch("select count(*) from member where mem_uLibId=%d"), "0");
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "5");
    const QString report = engine->ImportReport();
    EXPECT_TRUE(report.startsWith(QStringLiteral("单机版数据导入未全部完成。"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("已导入：书卡类型 1条，书架"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("图书 5条"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("会员和会员卡（失败,错误原因：读取单机版数据失败：")) &&
                report.contains(QStringLiteral("fullMemView")))
        << report.toStdString();
    // What points at members waits for them: no loan, sale, deposit or cash flow of nobody.
    for (const char* sql : {"select count(*) from bkbrow where bkbor_uLibId=%d", "select count(*) from bkSale where bs_uLibId=%d",
                            "select count(*) from yajin where yj_uLibId=%d", "select count(*) from liushui where ls_uLibId=%d"})
        EXPECT_EQ(Branch(sql), "0") << sql;
    for (const char* kind : {"押金", "借书记录", "售书记录", "代金券", "流水"})
        EXPECT_TRUE(report.contains(QStringLiteral("%1（未导入：会员和会员卡未导入）").arg(QString::fromUtf8(kind))))
            << kind << "\n" << report.toStdString();
    local.reset();

    // The view back, the same file again: the members arrive, nothing else twice.
    {
        CDBLocal file(FilePath());
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(file.ExecuteUtf8("CREATE VIEW fullMemView AS SELECT member.*, membertype.* FROM member"
                                   " LEFT JOIN membertype ON member.mem_type_id = membertype.mem_type_id;"),
                  0);
    }
    auto rerun = Import();
    EXPECT_FALSE(rerun->importFailed[2]) << rerun->importErrors[2].toStdString();
    EXPECT_EQ(OldestSummary(), kOldestArrived);
    EXPECT_TRUE(rerun->ImportReport().startsWith(QStringLiteral("单机版数据导入完成。")))
        << rerun->ImportReport().toStdString();
}

// Titles go to the server many to a statement. Two names the server takes for one title
// (its text comparison ignores case) make that statement fail; the copies then find the
// title one by one, and both end on the same title.
TEST_F(StandaloneImport, TitlesTheServerTakesForOneLinkBothCopiesToIt)
{
    WriteOldestFile([](CDBLocal& file) {
        ASSERT_EQ(file.ExecuteUtf8("UPDATE bookInfo SET book_isbn='', book_tm='A00'||book_id, book_mc=CASE WHEN"
                                   " book_id=2 THEN 'Harry Potter' ELSE 'HARRY POTTER' END WHERE book_id IN (2, 3);"),
                  0)
            << file.GetLastErrorText().toStdString();
    });
    auto engine = Import();
    EXPECT_FALSE(engine->importFailed[7]) << engine->importErrors[7].toStdString();
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "5");
    EXPECT_EQ(Scalar("select count(*) from pubBook"), "2");
    EXPECT_EQ(Branch("select count(distinct l.lbk_uPubBkId) from libBook l join pubBook p on p.bk_uId=l.lbk_uPubBkId"
                     " where l.lbk_uLibId=%d and p.bk_strName='Harry Potter'"),
              "1");
    EXPECT_EQ(Branch("select count(*) from libBook l join pubBook p on p.bk_uId=l.lbk_uPubBkId"
                     " where l.lbk_uLibId=%d and p.bk_strName='Harry Potter'"),
              "2");
}

TEST_F(StandaloneImport, AStoppedImportSaysWhatDidNotArriveAndARerunCompletesIt)
{
    WriteOldestFile();
    auto remote = std::shared_ptr<CDBRemote>(Connect());
    local = std::make_unique<CDBLocal>(FilePath());
    ASSERT_EQ(local->Open(), 0);
    CDataTransfer engine(remote, local.get(), kCompany, kBranch, WindowHandle::None);
    engine.beforeRow = [&](int step, int row) {
        if (step == 7 && row == 2)
            engine.stopFlag->store(true);
    };
    // The report says how the stopped import ended.
    FailureIsHarmless(engine.ImportStandalone());
    const QString report = engine.ImportReport();
    EXPECT_TRUE(report.contains(QStringLiteral("会员和会员卡 3条"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("图书（失败,错误原因：已停止）"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("押金（未导入）"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("流水（未导入）"))) << report.toStdString();
    EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "0");
    local.reset();

    auto rerun = Import();
    EXPECT_EQ(OldestSummary(), kOldestArrived);
    EXPECT_TRUE(rerun->ImportReport().startsWith(QStringLiteral("单机版数据导入完成。")))
        << rerun->ImportReport().toStdString();
}

// Texts the statements must escape arrive as the file holds them: quotes, backslashes, a
// character outside the first plane, in a member, a copy and a loan; the second run finds them
// by their keys again.
TEST_F(StandaloneImport, TextsThatNeedEscapingArriveAsWritten)
{
    testsupport::StandaloneShape shape;
    shape.books = 6;
    shape.members = 4;
    shape.borrows = 3;
    shape.openLoans = 1;
    shape.sales = 1;
    WriteFile(shape);
    const std::string text = "O'Brien \"引号\" a\\b \xF0\xA0\x80\x80 ;--";
    {
        CDBLocal file(FilePath());
        ASSERT_EQ(file.Open(), 0);
        for (const char* sql : {"UPDATE member SET mem_xm=?1, mem_mbz=?1 WHERE mem_id=2;",
                                "UPDATE bookInfo SET book_mc=?1, book_mbz=?1 WHERE book_id=3;",
                                "UPDATE bookBrow SET bookbor_mbz=?1 WHERE bookbor_lsh=2;"}) {
            std::string statement = sql;
            std::string quoted = "'";
            for (char c : text)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            quoted += "'";
            for (size_t at; (at = statement.find("?1")) != std::string::npos;)
                statement.replace(at, 2, quoted);
            ASSERT_EQ(file.ExecuteUtf8(statement), 0) << file.GetLastErrorText().toStdString();
        }
    }
    for (int run = 0; run < 2; ++run) {
        auto engine = Import();
        for (int step = 1; step <= 12; ++step)
            EXPECT_FALSE(engine->importFailed[step]) << step << engine->importErrors[step].toStdString();
        local.reset();
        EXPECT_EQ(OfImported("concat(mem_strName, '|', mem_strRemark)", 2),
                  text + "|" + text);
        EXPECT_EQ(Branch("select concat(bk_strName, '|', lbk_strRemark) from libBook where lbk_uLibId=%d and lbk_uId=3"),
                  text + "|" + text);
        EXPECT_EQ(Branch("select bkbor_strRemark from bkbrow where bkbor_uLibId=%d and bkbor_uLsh=2"), text);
        EXPECT_EQ(Scalar("select count(*) from pubBook where bk_strName like 'O_Brien%'"), "1");
        EXPECT_EQ(Branch("select count(*) from member where mem_uLibId=%d"), "4");
        EXPECT_EQ(Branch("select count(*) from libBook where lbk_uLibId=%d"), "6");
        EXPECT_EQ(Branch("select count(*) from bkbrow where bkbor_uLibId=%d"), "3");
        // Every loan holds its copy's title.
        EXPECT_EQ(Branch("select count(*) from bkbrow b join libBook l on l.lbk_uLibId=b.bkbor_uLibId and"
                         " l.lbk_uId=b.bkbor_uBkId where b.bkbor_uLibId=%d and b.lbk_uPubBkId=l.lbk_uPubBkId"
                         " and l.lbk_uPubBkId<>0"),
                  "3");
    }
}

// A cover is a file of the pic folder itself: a barcode that names a path reaches no file
// outside it.
TEST_F(StandaloneImport, ACoverIsTakenFromThePicFolderOnly)
{
    testsupport::StandaloneShape shape;
    shape.books = 4;
    shape.members = 2;
    shape.borrows = 1;
    shape.openLoans = 0;
    shape.sales = 0;
    shape.covers = 1;
    WriteFile(shape);
    {
        QFile outside(dir.filePath(QStringLiteral("outsideA.jpg")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("not a cover of the file");
    }
    {
        CDBLocal file(FilePath());
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(file.ExecuteUtf8("UPDATE bookInfo SET book_tm='../outside' WHERE book_id=3;"), 0)
            << file.GetLastErrorText().toStdString();
    }
    auto engine = Import();
    EXPECT_FALSE(engine->importFailed[7]) << engine->importErrors[7].toStdString();
    const std::string title = Branch("select lbk_uPubBkId from libBook where lbk_uLibId=%d and lbk_uId=3");
    const std::string covered = Branch("select lbk_uPubBkId from libBook where lbk_uLibId=%d and lbk_uId=1");
    ASSERT_NE(title, covered);
    EXPECT_TRUE(QFileInfo::exists(PicFolder() + QString::fromStdString(covered) + QStringLiteral(".jpg")));
    EXPECT_FALSE(QFileInfo::exists(PicFolder() + QString::fromStdString(title) + QStringLiteral(".jpg")));
}

struct PressCase {
    const char* name;
    const char* stored; // the publisher the book ends with, "" for none
};

class FindOrAddPressCases : public StandaloneImport, public ::testing::WithParamInterface<PressCase> {};

TEST_P(FindOrAddPressCases, GivesTheBookItsPublisher)
{
    auto remote = std::shared_ptr<CDBRemote>(Connect());
    CDataTransfer engine(remote, nullptr, kCompany, kBranch, WindowHandle::None);
    std::vector<std::unique_ptr<PublisherRec>> list;
    ASSERT_EQ(CCatalogStore(*remote).ListPresses(list), 0);
    const int id = engine.FindOrAddPress(list, QString::fromUtf8(GetParam().name));
    if (*GetParam().stored == 0) {
        EXPECT_EQ(id, 0);
        return;
    }
    ASSERT_GT(id, 0);
    EXPECT_EQ(Scalar(StrFormat("select ps_strName from press where ps_uId=%d", id)), GetParam().stored);
    // Asked again, the same row.
    EXPECT_EQ(engine.FindOrAddPress(list, QString::fromUtf8(GetParam().name)), id);
    EXPECT_EQ(Scalar(StrFormat("select count(*) from press where ps_strName='%s'", GetParam().stored)), "1");
}

INSTANTIATE_TEST_SUITE_P(Names, FindOrAddPressCases,
                         ::testing::Values(PressCase{"中华书局", "中华书局"}, PressCase{"三联", "三联"},
                                           PressCase{"上海世纪出版社", "二十一世纪出版社"},
                                           PressCase{"新世纪出版社", "新世纪出版社"},
                                           PressCase{"人民文学出版社", "人民文学出版社"}, PressCase{"   ", ""},
                                           PressCase{"", ""}));

} // namespace
