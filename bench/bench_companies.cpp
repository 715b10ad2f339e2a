// One company of 10,000 members on a server of its own against the same company on a server
// that also holds 50 others of the same size (tests/support/company_data.h): each of the
// company's everyday acts (login, the first login's copy, the start-up sync, the member list,
// the member delete checks, the merge, the checkout, each of the three report pages) runs on both
// databases in pairs of random order, and the ratio many / alone is printed per act, min and
// median, with the machine's load beside it. Goal: every ratio within 1.2.
// Timed: each act as its page runs it, with the connection it opens for it (one per read, the
// enrolment report's two statements on one) and the rows decoded; the reports read check-ins,
// enrolments, trial lessons and consultations. Left out: the windows (no page is made or
// painted), the act runner's right checks and the session's change notices, the cache file's
// writes apart from the sync's.
#include "benchlogin.h"
#include "cachefile.h"
#include "data/store/memberstore.h"
#include "data/store/orgstore.h"
#include "data/store/staffstore.h"
#include "pairbench.h"
#include "statementtimes.h"
#include "support/app_globals.h"
#include "support/company_data.h"
#include "support/test_server.h"

#include "app/loginflow.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "library/desk/checkout.h"
#include "local/datatransfer.h"
#include "local/dblocal.h"
#include "members/members/memberlistlogic.h"
#include "members/members/membermerge.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "school/reports/reportqueries.h"
#include "shell/session.h"

#include <mysql.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using pairbench::Die;
using testsupport::CompanyBranch;
using testsupport::CompanyMember;

constexpr int kCompany = 1;
constexpr int kOthers = 50;
const QString kCompanyName = QStringLiteral("公司1");
// Branch 12 holds the odd members; every fourth of them (1, 5, ...) has a copy lent.
constexpr int kBranch = 12;
constexpr int kDeletable = 100;           // a closed card, nothing else: every delete check runs
constexpr int kKept = 3, kMerged = 7;     // both of branch 12
constexpr int kBorrower = 1;              // returns its loan, borrows the copies of 3 and 7

volatile long g_sink = 0;

struct Server {
    std::unique_ptr<testsupport::TestDatabase> db;
    std::shared_ptr<CDBRemote> store;
    std::unique_ptr<CDBLocal> cache;  // synced once, for the unchanged sync
    int maxLoan = 0;

    void Open(int companies)
    {
        db = std::make_unique<testsupport::TestDatabase>();
        if (!db->Ok())
            Die(db->Error());
        std::string error;
        MYSQL* conn = testsupport::ConnectAdmin(error, db->Name().c_str());
        if (!conn)
            Die(error);
        error = testsupport::AddCompanies(conn, kCompany, companies);
        mysql_close(conn);
        if (!error.empty())
            Die(error);
        store = std::make_shared<CDBRemote>(db->Settings());
        if (store->Open() != 0)
            Die("cannot connect");
        QString max;
        if (store->QueryText("select max(bkbor_uLsh) from bkbrow", max) != 0)
            Die("cannot read the loans");
        maxLoan = max.toInt();
    }
    // A connection of its own, as a page opens one for each read.
    std::shared_ptr<CDBRemote> Connect() const
    {
        auto store = std::make_shared<CDBRemote>(db->Settings());
        if (store->Open() != 0)
            Die("cannot connect");
        return store;
    }
    void Exec(const std::string& sql)
    {
        if (store->ExecuteUtf8(sql) != 0)
            Die(sql + ": " + store->GetLastErrorText().toStdString());
    }
};

QTemporaryDir* g_dir = nullptr;
std::string g_only; // the acts whose names hold it; empty: all

std::unique_ptr<CDBLocal> NewCache(const QString& name)
{
    return pairbench::NewCacheFile(g_dir->filePath(name));
}

// The sync on a connection of its own, as the splash opens one, or on the server's open store.
void Sync(Server& s, CDBLocal* cache, bool ownConnection = true)
{
    CDataTransfer engine(ownConnection ? s.Connect() : s.store, cache, kCompany, kBranch, WindowHandle::None);
    if (engine.SyncCache() != 0 || engine.FailedSteps() != 0)
        Die("the sync failed");
}

// Where an unchanged sync's time goes, the company alone and among the others.
void SyncByStatement(int runs, Server& alone, Server& many)
{
    pairbench::StatementTimes times;
    for (int r = 0; r < runs; ++r)
        for (int side = 0; side < 2; ++side) {
            Server& s = side ? many : alone;
            times.Time(side, [&] { Sync(s, s.cache.get(), false); });
        }
    times.Print("alone", "among others");
}

void LoggedIn()
{
    pairbench::LogInAsAdmin(kCompany, kCompanyName, kBranch, {kBranch - 1, kBranch});
}

// ---- the acts ----

void Login(Server& s)
{
    LoginFlow flow;
    flow.openStore = [&] {
        auto store = std::make_unique<CDBRemote>(s.db->Settings());
        return store->Open() == 0 ? std::move(store) : nullptr;
    };
    const LoginOutcome out = flow.Check({kCompanyName, QStringLiteral("管理员"), QStringLiteral("admin"), false});
    if (out.action != LoginOutcome::Ok)
        Die("login refused: " + out.text.toStdString());
    LoggedIn();
    std::map<int, std::unique_ptr<TeacherRec>> staff;
    const auto store = s.Connect();
    if (COrgStore(*store).LoadBranchesIntoCache(*g_appCache) != 0 || CStaffStore(*store).LoadTeachers(staff, kCompany) != 0)
        Die("login reads failed");
}

void MemberList(Server& s)
{
    RecordMap<MemberRec> own, others;
    const auto store = s.Connect();
    if (ReadMembersOfBranch(*store, kBranch, own) != 0 ||
        ReadMembersOfOtherBranches(*store, kCompany, {kBranch - 1}, others) != 0)
        Die("member list failed");
    g_sink = g_sink + static_cast<long>(own.size() + others.size());
}

void DeleteChecks(Server& s)
{
    LoggedIn();
    const MemberDeleteCheck check = CheckMemberDelete(*s.Connect(), *g_appCache, CompanyMember(kCompany, kDeletable),
                                                      CompanyBranch(kCompany, kDeletable));
    if (check.verdict != MemberDeleteVerdict::Allowed)
        Die("delete check: " + check.text.toStdString());
}

void MergeSetup(Server& s)
{
    const int kept = CompanyMember(kCompany, kKept), merged = CompanyMember(kCompany, kMerged);
    s.Exec(StrFormat("replace into member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_dYuE,"
                     " mem_strEditDate) values (%d, %d, %d, 'HY00000007', '读者7', 7, '2024-01-01 09:00:00')",
                     merged, kCompany, kBranch));
    s.Exec(StrFormat("update member set mem_dYuE = 3 where mem_uLibId = %d and mem_uId = %d", kBranch, kept));
    s.Exec(StrFormat("update bkbrow set bkbor_uMemId = %d where bkbor_uLibId = %d and bkbor_uLsh in (%d, %d)", merged,
                     kBranch, kCompany * 1000000 + 2 * kMerged, kCompany * 1000000 + 2 * kMerged + 1));
    s.Exec(StrFormat("update liushui set ls_uMemId = %d where ls_uId in (%d, %d)", merged,
                     kCompany * 1000000 + 2 * kMerged, kCompany * 1000000 + 2 * kMerged + 1));
    s.Exec(StrFormat("update memBkCards set uMemId = %d where uLibId = %d and uId = %d", merged, kBranch, merged));
    LoggedIn();
    for (int id : {kept, merged}) {
        auto m = CMemberStore(*s.store).GetMember(kCompany, kBranch, id);
        if (!m)
            Die("no merge member");
        g_appCache->PutCachedMember(std::move(m));
    }
}

void Merge(Server& s)
{
    const MergeOutcome out =
        MergeMemberList(*s.Connect(), Session(), {CompanyMember(kCompany, kKept), CompanyMember(kCompany, kMerged)});
    if (out.merged != 1)
        Die("the merge failed");
}

LibBookRec Copy(int i)
{
    LibBookRec c;
    c.lbk_uId = CompanyMember(kCompany, i);
    c.lbk_uCompId = kCompany;
    c.lbk_uLibId = kBranch;
    c.lbk_uPubBkId = 1 + i % 3000;
    c.lbk_strTiaoma = QStringLiteral("T%1").arg(c.lbk_uId);
    c.bk_strName = QStringLiteral("书%1").arg(i % 3000);
    c.bk_strISBN = QStringLiteral("978%1").arg(i % 3000, 10, 10, QLatin1Char('0'));
    c.fSalePrice = 20;
    return c;
}

void CheckoutSetup(Server& s)
{
    const int own = CompanyMember(kCompany, kBorrower);
    s.Exec(StrFormat("delete from bkbrow where bkbor_uLibId = %d and bkbor_uLsh > %d", kBranch, s.maxLoan));
    s.Exec(StrFormat("update bkbrow set bkbor_uBkStau = 3, bkbor_strRetDate = null where bkbor_uLibId = %d and"
                     " bkbor_uLsh = %d",
                     kBranch, kCompany * 1000000 + 2 * kBorrower));
    s.Exec(StrFormat("update libBook set lbk_uBkStatu = if(lbk_uId = %d, 3, 0), lbk_uBrowTimes = 0 where lbk_uLibId = %d"
                     " and lbk_uId in (%d, %d, %d)",
                     own, kBranch, own, CompanyMember(kCompany, kKept), CompanyMember(kCompany, kMerged)));
    s.Exec(StrFormat("update member set mem_uReadBkCount = 1 where mem_uLibId = %d and mem_uId = %d", kBranch, own));
    LoggedIn();
}

void Checkout(Server& s)
{
    const int own = CompanyMember(kCompany, kBorrower);
    MemberCardRec card;
    card.uId = own;
    card.uLibId = kBranch;
    card.uCompId = kCompany;
    card.uMemId = own;
    card.strMemCId = QStringLiteral("HY00000001");
    card.strMemName = QStringLiteral("读者1");
    BorrowRec loan;
    loan.bkbor_uLsh = kCompany * 1000000 + 2 * kBorrower;
    loan.bkbor_uLibId = kBranch;
    loan.bkbor_uMemLibId = kBranch;
    loan.bkbor_uMemId = own;
    loan.bkbor_uBkId = own;
    loan.bkbor_strBkTiaoMa = QStringLiteral("T%1").arg(own);
    loan.bkbor_strYHuanDate = QStringLiteral("2030-01-01");
    loan.bkbor_uBkStau = kBorrowLent;
    card.cartItems.push_back(CartItem::MakeReturn(loan));
    card.cartItems.push_back(CartItem::MakeBorrow(Copy(kKept)));
    card.cartItems.push_back(CartItem::MakeBorrow(Copy(kMerged)));
    CardTypeRec type;
    type.mt_uChiShuDay = 30;
    type.mt_uChiShuCount = 5;
    MemberRec payer;
    payer.mem_uId = own;
    payer.mem_uCompId = kCompany;
    payer.mem_uLibId = kBranch;
    PaymentRec pay;
    pay.pMember = &payer;
    CheckoutFailure failure;
    if (RunCheckoutTransaction(*s.Connect(), card, &type, pay, g_curUser, failure) != 0)
        Die("the checkout failed: " + failure.text.toStdString());
}

// The report pages' reads of June, each page timed alone as its user waits for it: each opens
// its own connection and reads the company's branches where it needs them; the enrolment
// report (a custom period, as its page offers) runs its enrolments and its unconverted trials.
std::vector<int> CompanyBranches(CDBRemote& store)
{
    std::vector<int> ids;
    if (ListCompanyBranchIds(store, kCompany, ids) != 0)
        Die("no branches");
    return ids;
}

std::string June(const char* column)
{
    return SchoolPeriodPredicate(column, SchoolPeriod::kCustom, WeekStart::kMonday,
                                 DayRange{QDate(2026, 6, 1), QDate(2026, 6, 30)});
}

void ConsumptionReport(Server& s)
{
    std::vector<ConsumptionRow> rows;
    const auto store = s.Connect();
    if (CSchoolStore(*store).RunConsumptionReport(CSchoolStore::ConsumptionReportSql(ReportScope::kCompany, kCompany,
                                                                                      CompanyBranches(*store), 0,
                                                                                      June("d.daKaDate")),
                                                   rows) != 0)
        Die("the consumption report failed");
    g_sink = g_sink + static_cast<long>(rows.size());
}

void EnrolmentReport(Server& s)
{
    std::vector<EnrolmentReportRow> enrolments, trials;
    const auto store = s.Connect();
    if (CSchoolStore(*store).RunEnrolmentReport(CSchoolStore::EnrolmentReportSql(kCompany, June("b.addDate")), false,
                                                enrolments) != 0 ||
        CSchoolStore(*store).RunEnrolmentReport(CSchoolStore::UnconvertedTrialsSql(kCompany, June("s.editDate")), true,
                                                trials) != 0)
        Die("the enrolment report failed");
    if (enrolments.empty() || trials.empty())
        Die("June holds no enrolments or no unconverted trials");
    g_sink = g_sink + static_cast<long>(enrolments.size() + trials.size());
}

void StaffPerformance(Server& s)
{
    std::vector<StaffPerformanceRow> rows;
    const auto store = s.Connect();
    if (CSchoolStore(*store).RunStaffPerformance(
            StaffPerformanceSql(kCompany, CompanyBranches(*store), SchoolPeriod::kThisMonth), rows) != 0)
        Die("the staff performance failed");
    g_sink = g_sink + static_cast<long>(rows.size());
}

// Pairs of the act on both servers in random order (pairbench: "raw" is the company alone,
// "program" the same company among the others); the ratio is many / alone.
void Compare(const std::string& name, int pairs, Server& alone, Server& many,
             const std::function<void(Server&)>& act, const std::function<void(Server&)>& setup = {})
{
    if (name.find(g_only) == std::string::npos)
        return;
    const std::string load = pairbench::LoadNow();
    auto both = [&] {
        setup(alone);
        setup(many);
    };
    // One untimed round each: caches warm alike.
    for (Server* s : {&alone, &many}) {
        if (setup)
            setup(*s);
        act(*s);
    }
    pairbench::Run(name, pairs, [&] { act(alone); }, [&] { act(many); },
                   setup ? std::function<void()>(both) : std::function<void()>());
    std::printf("    load %s\n", load.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bench_companies [pairs [part of an act's name]]
    int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    g_only = argc > 2 ? argv[2] : "";
    testsupport::AppGlobals globals;
    SetMsgBoxHandler([](const QString& text, const QString&, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return IDOK;
    });
    SetClockSource([] { return QDateTime(QDate(2026, 6, 20), QTime(12, 0)); });
    QTemporaryDir dir;
    g_dir = &dir;
    std::printf("load before the data: %s\n", pairbench::LoadNow().c_str());
    Server alone, many;
    alone.Open(1);
    many.Open(1 + kOthers);
    std::printf("one company of 10,000 members (cards, copies, 2 loans and 2 payments per member): raw = alone,"
                " program = among %d others like it; ratio = among others / alone; load %s\n",
                kOthers, pairbench::LoadNow().c_str());

    Compare("login", pairs, alone, many, Login);
    Compare("first login's copy", std::max(3, pairs / 2), alone, many,
            [](Server& s) { Sync(s, s.cache.get()); },
            [](Server& s) { s.cache = NewCache(QStringLiteral("first%1.cach").arg(s.maxLoan)); });
    for (Server* s : {&alone, &many}) {
        s->cache = NewCache(QStringLiteral("synced%1.cach").arg(s->maxLoan));
        Sync(*s, s->cache.get());
    }
    Compare("start-up sync, unchanged", pairs, alone, many, [](Server& s) { Sync(s, s.cache.get()); });
    Compare("start-up sync, unchanged, open store", pairs, alone, many,
            [](Server& s) { Sync(s, s.cache.get(), false); });
    if (std::string("start-up sync, unchanged, by statement").find(g_only) != std::string::npos)
        SyncByStatement(pairs, alone, many);
    Compare("member list", pairs, alone, many, MemberList);
    Compare("member delete checks", pairs, alone, many, DeleteChecks);
    Compare("merge", pairs, alone, many, Merge, MergeSetup);
    Compare("checkout", pairs, alone, many, Checkout, CheckoutSetup);
    Compare("consumption report", pairs, alone, many, ConsumptionReport);
    Compare("enrolment report", pairs, alone, many, EnrolmentReport);
    Compare("staff performance", pairs, alone, many, StaffPerformance);
    std::printf("goal: every ratio within 1.2; load after %s\n", pairbench::LoadNow().c_str());
    return 0;
}
