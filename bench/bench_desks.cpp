// Many desks of one branch checking out at once, each on its own thread: carts of two borrows
// and a purchase against carts of three borrows, in interleaved runs. Timed per checkout: what
// the desk waits for, as the act runner does it: the act's own connection opened, the
// program's whole transaction with its retries, and the member's balance read back from the
// server after the commit; a checkout that still fails counts as failed. Printed per run:
// checkouts a second, failed checkouts, the median and slowest checkout and the load of the
// machine; then min and median of the runs and of their ratios pair by pair (a pair is one run
// of each kind, one after the other). One untimed run of each kind goes first. Left out: the payment dialog and
// the cart window (no window is made), the right checks and the session's change notices.
#include "pairbench.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_teacher.h"
#include "data/text/textutil.h"
#include "library/desk/checkout.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBranch = 1;
constexpr int kCartEntries = 3;

std::unique_ptr<testsupport::TestDatabase> g_db;
using pairbench::Die;

void Run(CDBRemote& store, const std::string& sql)
{
    if (store.ExecuteUtf8(sql) != 0)
        Die(sql + ": " + store.GetLastErrorText().toStdString());
}

double Load()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

LibBookRec CopyRec(int id)
{
    LibBookRec c;
    c.lbk_uId = id;
    c.lbk_uCompId = 1;
    c.lbk_uLibId = kBranch;
    c.lbk_uPubBkId = 40;
    c.lbk_strTiaoma = QStringLiteral("T%1").arg(id);
    c.bk_strName = QStringLiteral("书%1").arg(id);
    c.bk_strISBN = QStringLiteral("ISBN%1").arg(id);
    c.fSalePrice = 20;
    return c;
}

struct RunFigures {
    double perSecond = 0;
    int failed = 0;
    double slowestMs = 0;
    double medianMs = 0;
};

// One run: every desk checks out `acts` carts, all desks started together.
RunFigures RunDesks(int desks, int acts, bool withPurchase, CDBRemote& admin)
{
    // The same rows at the start of every run: every copy on the shelf, no loans or sales.
    Run(admin, "DELETE FROM bkbrow");
    Run(admin, "DELETE FROM bkSale");
    Run(admin, "DELETE FROM liushui");
    Run(admin, "UPDATE libBook SET lbk_uBkStatu=0, lbk_uBrowTimes=0");
    std::atomic<int> failed{0};
    std::vector<std::vector<double>> times(desks);
    std::barrier start(desks + 1);
    std::vector<std::thread> threads;
    for (int d = 0; d < desks; ++d)
        threads.emplace_back([&, d] {
            TeacherRec oper;
            oper.uTeacherId = 3;
            oper.strName = QStringLiteral("王老师");
            CardTypeRec type;
            type.mt_uChiShuDay = 30;
            MemberRec member;
            member.mem_uId = 1000 + d;
            member.mem_uCompId = 1;
            member.mem_uLibId = kBranch;
            member.mem_strCardId = QString::asprintf("HY%08d", 1000 + d);
            member.mem_strName = QStringLiteral("读者");
            start.arrive_and_wait();
            for (int a = 0; a < acts; ++a) {
                MemberCardRec card;
                card.uLibId = kBranch;
                card.uCompId = 1;
                card.uMemId = member.mem_uId;
                card.strMemCId = QString::asprintf("C%04d", d);
                card.strMemName = member.mem_strName;
                const int first = (d * acts + a) * kCartEntries + 1;
                for (int e = 0; e < kCartEntries; ++e)
                    card.cartItems.push_back(withPurchase && e == kCartEntries - 1 ? CartItem::MakeBuy(CopyRec(first + e))
                                                                                 : CartItem::MakeBorrow(CopyRec(first + e)));
                MemberRec payer = member;
                PaymentRec pay;
                pay.pMember = &payer;
                pay.fTotal = Money::FromYuan(withPurchase ? 20 : 0);
                pay.fXianJin = pay.fTotal;
                CheckoutFailure failure;
                const double ms = pairbench::TimeMs([&] {
                    CDBRemote store(g_db->Settings());
                    MemberRec after = member;
                    if (store.Open() != 0 || RunCheckoutTransaction(store, card, &type, pay, oper, failure) != 0 ||
                        AdoptServerBalance(store, after) != 0)
                        ++failed;
                });
                times[d].push_back(ms);
            }
        });
    start.arrive_and_wait();
    const double ms = pairbench::TimeMs([&] {
        for (std::thread& t : threads)
            t.join();
    });
    std::vector<double> all;
    for (const auto& t : times)
        all.insert(all.end(), t.begin(), t.end());
    RunFigures f;
    f.perSecond = desks * acts / (ms / 1000.0);
    f.failed = failed;
    f.slowestMs = *std::max_element(all.begin(), all.end());
    f.medianMs = pairbench::Median(all);
    return f;
}

void Bench(int desks, int acts, int runs, CDBRemote& admin)
{
    // Untimed: one run of each kind, so that the first timed run finds the server as the others do.
    for (const bool withPurchase : {true, false})
        RunDesks(desks, acts, withPurchase, admin);
    std::vector<double> mixed, borrows, ratios;
    int mixedFailed = 0, borrowsFailed = 0;
    for (int r = 0; r < runs; ++r) {
        // A pair of runs, the first kind alternating.
        double pair[2] = {0, 0}; // mixed, borrow-only
        for (const bool withPurchase : {r % 2 == 0, r % 2 != 0}) {
            const double before = Load();
            const RunFigures f = RunDesks(desks, acts, withPurchase, admin);
            std::printf("%2d desks  %-22s %7.1f checkouts/s  failed %4d of %d  median %7.1f ms  slowest %7.1f ms"
                        "  load %.1f/%.1f\n",
                        desks, withPurchase ? "2 borrows + 1 purchase" : "3 borrows", f.perSecond, f.failed,
                        desks * acts, f.medianMs, f.slowestMs, before, Load());
            std::fflush(stdout);
            (withPurchase ? mixed : borrows).push_back(f.perSecond);
            (withPurchase ? mixedFailed : borrowsFailed) += f.failed;
            pair[withPurchase ? 0 : 1] = f.perSecond;
        }
        ratios.push_back(pair[0] > 0 ? pair[1] / pair[0] : 0);
    }
    std::printf("%2d desks  mixed carts min %.1f med %.1f/s, borrow-only min %.1f med %.1f/s;"
                " borrow-only / mixed, pair by pair: min %.2f med %.2f; failed %d and %d  load %s\n",
                desks, *std::min_element(mixed.begin(), mixed.end()), pairbench::Median(mixed),
                *std::min_element(borrows.begin(), borrows.end()), pairbench::Median(borrows),
                *std::min_element(ratios.begin(), ratios.end()), pairbench::Median(ratios), mixedFailed,
                borrowsFailed, pairbench::LoadNow().c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments: desks (several allowed); default 10 and 50.
    std::vector<int> deskCounts;
    for (int i = 1; i < argc; ++i)
        deskCounts.push_back(std::atoi(argv[i]));
    if (deskCounts.empty())
        deskCounts = {10, 50};
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok())
        Die(g_db->Error());
    CDBRemote admin(g_db->Settings());
    if (admin.Open() != 0)
        Die("cannot connect");
    constexpr int kActs = 20;
    constexpr int kRuns = 5;
    const int most = *std::max_element(deskCounts.begin(), deskCounts.end());
    Run(admin, "SET SESSION max_recursive_iterations=1000000");
    Run(admin, StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_dPrice,"
                         " bk_strName, bk_strISBN) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE"
                         " i < %d) SELECT i, 1, %d, CONCAT('T', i), 40, 20, CONCAT('书', i), CONCAT('ISBN', i) FROM n",
                         most * kActs * kCartEntries, kBranch));
    Run(admin, StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_dYuE)"
                         " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %d)"
                         " SELECT 1000 + i, 1, %d, CONCAT('HY', LPAD(1000 + i, 8, '0')), '读者', 100 FROM n",
                         most - 1, kBranch));
    std::printf("%d checkouts per desk and run, %d runs of each kind, one branch, a connection per checkout\n", kActs,
                kRuns);
    for (const int desks : deskCounts)
        Bench(desks, kActs, kRuns, admin);
    std::printf("goal: 0 failed checkouts, borrow-only at most 1.5x the mixed carts' checkouts a second\n");
    g_db.reset();
    return 0;
}
