// The store and the start-up sync on a three-node Galera cluster (scripts/test --galera):
// desks on different nodes race for many rounds while the balancer's node is killed and comes
// back. Skipped on a single server. TESSEL_SOAK_ROUNDS sets the rounds (default 60).
#include "data/store/catalogstore.h"
#include "data/store/circulationstore.h"
#include "galera_nodes.h"
#include "local_fixture.h"
#include "test_server.h"
#include "wait.h"

#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_catalog.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "local/datatransfer.h"
#include "platform/messages.h"
#include "shell/session.h"

#include <mysql.h>
#include <mysqld_error.h>
#include <errmsg.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using testsupport::FileText;
using testsupport::Galera;
using testsupport::GaleraDir;
using testsupport::IsConnectionLoss;
using testsupport::NodePid;

int NodePort(int n)
{
    return testsupport::ClusterNodePort(n);
}

// A node frozen by the test runs again however the test ends.
struct ThawedAtEnd {
    pid_t pid;
    ~ThawedAtEnd() { kill(pid, SIGCONT); }
};

// The suites' act: amount taken from a member's balance of branch 1 (the server's row decides
// whether it covers it), with its cash row.
int Pay(CDBRemote& desk, int member, int amount)
{
    MemberRec m;
    m.mem_uId = member;
    m.mem_uCompId = 1;
    m.mem_uLibId = 1;
    m.mem_dYuE = 100;
    PaymentRec p;
    p.pMember = &m;
    p.fYuE = Money::FromYuan(amount);
    p.fTotal = p.fYuE;
    return RunTransaction(desk, [&] { return PostPayment(desk, p, Session().User()); });
}

class GaleraSoak : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        if (GaleraDir().empty())
            GTEST_SKIP() << "no cluster: run scripts/test --galera";
        RemoteStoreTest::SetUp();
        for (const char* table : {"bkbrow", "libBook", "member", "liushui", "qiankuan", "bkShelf", "MemType",
                                  "memBkCards", "coupons"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0) << table;
    }

    // A desk of its own on node n (0: through the balancer, as remote.ini names it).
    std::unique_ptr<CDBRemote> Desk(int node)
    {
        RemoteSettings s = db->Settings();
        if (node > 0)
            s.port = NodePort(node);
        auto desk = std::make_unique<CDBRemote>(s);
        if (desk->Open() != 0) {
            ADD_FAILURE() << "desk on node " << node << ": " << desk->GetLastErrorText().toStdString();
            return nullptr;
        }
        return desk;
    }

    // Asked on node n with causal reads (testsupport::OnNode).
    std::string OnNode(int node, const std::string& sql) { return testsupport::OnNode(db->Settings(), node, sql); }

    // The harness's own statements through the balancer: one that reached no node, or a node
    // not yet ready (1047: nothing was done), is sent again; any other answer stands.
    int ExecReady(const std::string& sql)
    {
        int rc = -1;
        testsupport::WaitUntil(
            [&] {
                rc = Exec(sql);
                return rc != -1 && rc != ER_UNKNOWN_COM_ERROR;
            },
            std::chrono::seconds(60));
        return rc;
    }

    int Count(const std::string& sql)
    {
        std::string out = "<error>";
        testsupport::WaitUntil(
            [&] {
                out = Scalar(sql);
                return out.empty() || out[0] != '<';
            },
            std::chrono::seconds(60));
        return std::atoi(out.c_str());
    }

    // The node a new connection through the balancer lands on.
    std::string NodeOfNewDesk()
    {
        auto desk = Desk(0);
        QString out;
        if (!desk || desk->QueryText("select @@wsrep_node_name", out) != 0)
            return "<error>";
        return out.toStdString();
    }

    bool ClusterWhole(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        return testsupport::ClusterWhole(db->Settings(), timeout);
    }

    // Conflicts the cluster settled: certification failures and transactions aborted for
    // another node's write, summed over the nodes.
    long long Conflicts(std::vector<int> nodes = {1, 2, 3})
    {
        long long sum = 0;
        for (int n : nodes)
            for (const char* var : {"wsrep_local_cert_failures", "wsrep_local_bf_aborts"})
                sum += std::atoll(OnNode(n, StrFormat("select variable_value from information_schema.global_status"
                                                      " where variable_name='%s'",
                                                      var))
                                      .c_str());
        return sum;
    }
};

struct DeskTally {
    int ok = 0, refused = 0, lostAtKill = 0, errors = 0;
    std::string firstError;
};

// A node out of the cluster's primary component, or told to turn queries away, answers 1047
// before it runs a statement. The act waits it out on a new connection and stands once.
TEST_F(GaleraSoak, AnActOnANodeTurningQueriesAwayIsDoneOnceWhenItServesAgain)
{
    auto desk = Desk(2);
    auto admin = Desk(2);
    ASSERT_TRUE(desk && admin);
    struct Serve {
        CDBRemote& admin;
        ~Serve() { admin.ExecuteUtf8("SET GLOBAL wsrep_reject_queries=NONE"); }
    };
    ASSERT_EQ(admin->ExecuteUtf8("SET GLOBAL wsrep_reject_queries=ALL"), 0) << admin->GetLastErrorText().toStdString();
    Serve serve{*admin};
    std::atomic<int> begins{0};
    desk->SetStatementHook([&](const std::string& sql, CDBRemote::StatementPoint point) {
        if (point == CDBRemote::StatementPoint::Before && sql.rfind("begin", 0) == 0)
            ++begins;
    });
    int rc = -1;
    std::thread act([&] {
        ShelfRec shelf;
        shelf.uLibId = 1;
        shelf.uCompId = 1;
        shelf.strName = "架";
        rc = CCatalogStore(*desk).AddShelf(shelf);
    });
    // Turned away once at least, then the node serves again.
    const bool triedAgain = testsupport::WaitUntil([&] { return begins.load() >= 2; }, std::chrono::seconds(20));
    EXPECT_EQ(admin->ExecuteUtf8("SET GLOBAL wsrep_reject_queries=NONE"), 0);
    act.join();
    EXPECT_TRUE(triedAgain);
    EXPECT_EQ(rc, 0) << desk->GetLastErrorText().toStdString();
    EXPECT_EQ(OnNode(3, "SELECT COUNT(*) FROM bkShelf WHERE uLibId=1"), "1");
}

// A node that leaves the primary component while it certifies a desk's commit answers 1180,
// and the other nodes may still have taken the commit. Node 1 is frozen, so that nothing is
// delivered and node 3's commit waits for certification; node 3 is then cut off the others.
// The act looks for its token once node 3 serves again and, finding none, is done once.
TEST_F(GaleraSoak, ACommitCutOffByItsNodeLeavingTheClusterIsDoneOnce)
{
    auto desk = Desk(3);
    auto admin = Desk(3);
    ASSERT_TRUE(desk && admin);
    const pid_t node1 = NodePid(1);
    ASSERT_GT(node1, 0);
    // Its reads must not wait for the frozen node.
    ASSERT_EQ(admin->ExecuteUtf8("SET SESSION wsrep_sync_wait=0"), 0);
    // However the test ends, node 1 runs again and node 3 rejoins the others.
    struct Mend {
        CDBRemote& admin;
        pid_t node1;
        void operator()() const
        {
            admin.ExecuteUtf8("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'");
            kill(node1, SIGCONT);
        }
        ~Mend() { (*this)(); }
    } mend{*admin, node1};
    const std::string commitState = StrFormat(
        "SELECT ifnull(state, '') FROM information_schema.processlist WHERE id=%lu AND info LIKE 'commit%%'",
        testsupport::ConnectionId(*desk));
    auto stateOfCommit = [&] {
        QString state;
        return admin->QueryText(commitState, state) == 0 ? state.toStdString() : std::string("<error>");
    };
    bool cut = false, certifying = false, answered = false;
    int tokenLooks = 0;
    desk->SetStatementHook([&](const std::string& sql, CDBRemote::StatementPoint point) {
        if (point == CDBRemote::StatementPoint::Before && sql.find("from acttoken") != std::string::npos)
            ++tokenLooks;
        if (cut || sql.rfind("commit", 0) != 0)
            return;
        if (point == CDBRemote::StatementPoint::Before) {
            kill(node1, SIGSTOP);
            return;
        }
        cut = true;
        certifying = testsupport::WaitUntil([&] { return stateOfCommit() == "Waiting for certification"; },
                                            std::chrono::seconds(30));
        admin->ExecuteUtf8("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'");
        answered = testsupport::WaitUntil([&] { return stateOfCommit().empty(); }, std::chrono::seconds(60));
        mend();
    });
    ShelfRec shelf;
    shelf.uLibId = 1;
    shelf.uCompId = 1;
    shelf.strName = "架";
    const int rc = CCatalogStore(*desk).AddShelf(shelf);
    desk->SetStatementHook({});
    mend();
    EXPECT_TRUE(cut && certifying && answered) << "the commit did not wait for certification";
    EXPECT_GE(tokenLooks, 1) << "the commit was not cut off";
    EXPECT_EQ(rc, 0) << desk->GetLastErrorText().toStdString();
    EXPECT_EQ(OnNode(2, "SELECT COUNT(*) FROM bkShelf WHERE uLibId=1"), "1");
    // The suites after this one find the cluster whole.
    EXPECT_TRUE(ClusterWhole());
}

// A node that hangs (SIGSTOP, as a host that stops answering) is marked down by the balancer
// within about a second, and the sessions on it are cut then: the desk on it goes on on
// another node once the cluster has given up on the hung one, not when the node wakes.
TEST_F(GaleraSoak, ADeskOnAFrozenNodeGoesOnOnAnotherWithoutAFailedAct)
{
    constexpr double kFreezeSeconds = 30, kMostStallSeconds = 7;
    // Node 1 may be back only a moment: the balancer takes it again at its next look.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return NodeOfNewDesk() == "node1"; }, std::chrono::seconds(20)));
    auto desk = Desk(0);
    ASSERT_TRUE(desk);
    QString node;
    ASSERT_EQ(desk->QueryText("select @@wsrep_node_name", node), 0);
    ASSERT_EQ(node.toStdString(), "node1");
    const pid_t node1 = NodePid(1);
    ASSERT_GT(node1, 0);
    const ThawedAtEnd thaw{node1};

    // The desk adds shelves one after another; the first one begun after the freeze is the one
    // that shows the desk going on.
    std::atomic<bool> stop{false};
    std::atomic<int> done{0}, failed{0};
    std::atomic<Clock::rep> frozenAtTicks{0}, wentOnAtTicks{0};
    std::string firstError;
    std::thread acts([&] {
        while (!stop) {
            const Clock::rep begun = Clock::now().time_since_epoch().count();
            ShelfRec shelf;
            shelf.uLibId = 1;
            shelf.uCompId = 1;
            shelf.strName = "架";
            if (CCatalogStore(*desk).AddShelf(shelf) != 0) {
                if (failed++ == 0)
                    firstError = desk->GetLastErrorText().toStdString();
                continue;
            }
            ++done;
            if (frozenAtTicks != 0 && begun > frozenAtTicks && wentOnAtTicks == 0)
                wentOnAtTicks = Clock::now().time_since_epoch().count();
        }
    });
    testsupport::WaitUntil([&] { return done.load() >= 3; });
    const Clock::time_point frozenAt = Clock::now();
    frozenAtTicks = frozenAt.time_since_epoch().count();
    const bool frozen = kill(node1, SIGSTOP) == 0;
    auto wentOn = [&] { return wentOnAtTicks.load() != 0; };
    // As long as a hung host might stay so; then it wakes, and a desk left on it goes on too.
    testsupport::WaitUntil(wentOn, std::chrono::milliseconds(static_cast<int>(kFreezeSeconds * 1000)));
    kill(node1, SIGCONT);
    testsupport::WaitUntil(wentOn, std::chrono::seconds(60));
    stop = true;
    acts.join();
    const double stall =
        wentOn() ? std::chrono::duration<double>(Clock::time_point(Clock::duration(wentOnAtTicks.load())) - frozenAt)
                       .count()
                 : -1;
    const std::string counts = StrFormat("[freeze] node 1 stopped for up to %.0f s: the desk on it went on after"
                                         " %.1f s; %d acts done, %d failed%s%s\n",
                                         kFreezeSeconds, stall, done.load(), failed.load(),
                                         firstError.empty() ? "" : "; first: ", firstError.c_str());
    std::printf("%s", counts.c_str());
    std::fflush(stdout);
    std::ofstream(GaleraDir() + "/soak.txt", std::ios::app) << counts;
    EXPECT_TRUE(frozen);
    EXPECT_GT(stall, 0) << "the desk never went on";
    EXPECT_LE(stall, kMostStallSeconds);
    EXPECT_EQ(failed.load(), 0) << firstError;
    EXPECT_EQ(OnNode(2, "SELECT COUNT(*) FROM bkShelf WHERE uLibId=1"), std::to_string(done.load()));
    // The tests after this one find the cluster whole.
    EXPECT_TRUE(ClusterWhole(std::chrono::seconds(120)));
}

// A node frozen until the others have given it up, then woken: it believes itself in the cluster
// for a moment, and a read waiting for the cluster then times out (1205) before the node learns
// otherwise. A desk that connects to it at once reads its page within the server's patience,
// the read sent again until the node serves. Without 1205 among the codes a read rides out, the
// page read failed after about 3 s.
TEST_F(GaleraSoak, APageReadOnANodeJustWokenFromAFreezeWaitsUntilItServes)
{
    const pid_t node1 = NodePid(1);
    ASSERT_GT(node1, 0);
    const ThawedAtEnd thaw{node1};
    {
        auto adder = Desk(2);
        ASSERT_TRUE(adder);
        ShelfRec shelf;
        shelf.uLibId = 1;
        shelf.uCompId = 1;
        shelf.strName = "架";
        ASSERT_EQ(CCatalogStore(*adder).AddShelf(shelf), 0) << adder->GetLastErrorText().toStdString();
    }
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(StrFormat("round %d", round));
        ASSERT_TRUE(ClusterWhole());
        ASSERT_EQ(kill(node1, SIGSTOP), 0);
        const bool givenUp = testsupport::WaitUntil(
            [&] {
                return OnNode(2, "select variable_value from information_schema.global_status where"
                                 " variable_name='wsrep_cluster_size'") == "2";
            },
            std::chrono::seconds(60));
        kill(node1, SIGCONT);
        ASSERT_TRUE(givenUp) << "the cluster did not give the frozen node up";
        const Clock::time_point woken = Clock::now();
        auto desk = Desk(1);
        ASSERT_TRUE(desk);
        std::vector<std::unique_ptr<ShelfRec>> shelves;
        const int rc = CCatalogStore(*desk).ListShelves(shelves, 1);
        const double waited = std::chrono::duration<double>(Clock::now() - woken).count();
        EXPECT_EQ(rc, 0) << "after " << waited << " s: " << desk->GetLastErrorText().toStdString();
        EXPECT_EQ(shelves.size(), 1u);
        std::printf("[woken] round %d: the page read on the woken node was answered after %.1f s\n", round, waited);
        std::fflush(stdout);
    }
    // The tests after this one find the cluster whole.
    EXPECT_TRUE(ClusterWhole(std::chrono::seconds(120)));
}

TEST_F(GaleraSoak, DesksOnThreeNodesLoseAndDoubleNothingThroughANodeKill)
{
    const char* roundsText = std::getenv("TESSEL_SOAK_ROUNDS");
    const int kRounds = std::max(6, roundsText ? std::atoi(roundsText) : 60);
    const int kKillRound = kRounds / 3;
    // How long the desk on the killed node may wait before its acts go through again.
    constexpr double kMostStallSeconds = 7;
    constexpr int kDesks = 3;
    constexpr int kShelvesEach = 3;
    // Desk 0 goes through the balancer, which sends it to node 1: the node killed.
    std::vector<std::unique_ptr<CDBRemote>> desks;
    for (int n = 0; n < kDesks; ++n) {
        desks.push_back(Desk(n == 0 ? 0 : n + 1));
        ASSERT_TRUE(desks.back());
    }
    ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName) VALUES (1, 1, '总馆')"), 0);
    for (int d = 0; d < kDesks; ++d)
        ASSERT_EQ(Exec(StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName)"
                                 " VALUES (%d, 1, 1, 'HY%08d', '读者')",
                                 10 + d, 10 + d)),
                  0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDBLocal cache(dir.filePath("comp1.cach"));
    ASSERT_EQ(cache.Create(), 0);
    ASSERT_EQ(cache.RunScript(localtest::InitScriptPath()), 0);
    ASSERT_EQ(cache.ExecuteUtf8("replace into DBINFO(iKey,strValue)values(1,11)"), 0);

    const long long conflictsBefore = Conflicts();
    long long node1AtKill = 0;
    std::vector<DeskTally> tally(kDesks);
    int wrongLends = 0, wrongPayments = 0, lostAdds = 0, twinAdds = 0, incompleteSyncs = 0, syncs = 0;
    int loansStood = 0, loansTold = 0, cashRowsStood = 0, paymentsTold = 0;
    std::thread restart;
    const testsupport::JoinedAtEnd joinRestart{restart};
    Clock::time_point killedAt;
    // Set once node 1 is killed, read by the desks: the kill's time in clock ticks.
    std::atomic<Clock::rep> killedAtTicks{0};
    std::atomic<double> rejoinSeconds{-1};
    // From the kill to the first act the desk on node 1 got done after the kill cut its own.
    std::atomic<double> deskBackSeconds{-1};
    std::string rejoinedBy = "?";
    const std::string node1Log = GaleraDir() + "/node1/error.log";
    size_t logBefore = 0;

    for (int round = 1; round <= kRounds; ++round) {
        const bool killRound = round == kKillRound;
        if (round == kKillRound + 1) {
            // The harness's own statements go through the balancer too: it has turned away from
            // the dead node once a connection reaches a live one.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return CDBRemote(db->Settings()).Open() == 0; },
                                               std::chrono::seconds(60)));
        }
        const int copy = round, payer = 1000 + round;
        ASSERT_EQ(ExecReady(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                                 " lbk_uBkStatu, lbk_uLockMemId, bk_strName) VALUES (%d, 1, 1, 'T%d', 40, 0, 0, '书')",
                                 copy, copy)),
                  0);
        ASSERT_EQ(ExecReady(StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                                 " mem_dYuE) VALUES (%d, 1, 1, 'HY%08d', '会员', 100)",
                                 payer, payer)),
                  0);
        const int shelvesBefore = Count("SELECT COUNT(*) FROM bkShelf WHERE uLibId=1");

        // Each desk: lend the round's copy, take 30 from the payer's 100, add shelves.
        std::barrier start(kDesks + (killRound ? 1 : 0));
        std::vector<int> lent(kDesks, 0), paid(kDesks, 0), added(kDesks, 0);
        std::vector<std::thread> threads;
        std::atomic<int> stepsDone{0};
        for (int d = 0; d < kDesks; ++d)
            threads.emplace_back([&, d] {
                CDBRemote& s = *desks[d];
                DeskTally& t = tally[d];
                auto note = [&](int rc, bool refusalAllowed) {
                    ++stepsDone;
                    if (rc == 0) {
                        ++t.ok;
                        if (d == 0 && deskBackSeconds < 0 && killedAtTicks != 0 && (t.lostAtKill > 0 || round > kKillRound))
                            deskBackSeconds = std::chrono::duration<double>(
                                                  Clock::now() - Clock::time_point(Clock::duration(killedAtTicks.load())))
                                                  .count();
                        return true;
                    }
                    const std::string text = s.GetLastErrorText().toStdString();
                    if (refusalAllowed && text == "图书状态错误")
                        ++t.refused;
                    else if (killRound && d == 0 && IsConnectionLoss(rc))
                        ++t.lostAtKill;
                    else {
                        ++t.errors;
                        if (t.firstError.empty())
                            t.firstError = StrFormat("round %d: %d %s", round, rc, text.c_str());
                    }
                    return false;
                };
                start.arrive_and_wait();
                BorrowRec loan;
                loan.bkbor_uCompId = 1;
                loan.bkbor_uLibId = 1;
                loan.bkbor_uMemLibId = 1;
                loan.bkbor_uMemId = 10 + d;
                loan.bkbor_uBkId = copy;
                loan.lbk_uPubBkId = 40;
                loan.bkbor_strBkTiaoMa = QString("T%1").arg(copy);
                loan.uBorrowDays = 30;
                lent[d] = note(CCirculationStore(s).BorrowBook(loan), true);

                paid[d] = note(Pay(s, payer, 30), false);

                for (int i = 0; i < kShelvesEach; ++i) {
                    ShelfRec shelf;
                    shelf.uLibId = 1;
                    shelf.uCompId = 1;
                    shelf.strName = "架";
                    added[d] += note(CCatalogStore(s).AddShelf(shelf), false);
                }
            });
        if (killRound) {
            // Its counters start again from 0 when it comes back.
            node1AtKill = Conflicts({1});
            // Node 1 dies by SIGKILL while the desks are at work, and is started again at once.
            start.arrive_and_wait();
            // Once a desk's first step is done the others are still at theirs.
            testsupport::WaitUntil([&] { return stepsDone.load() > 0; });
            logBefore = FileText(node1Log).size();
            const pid_t pid = NodePid(1);
            const bool killed = pid > 0 && kill(pid, SIGKILL) == 0;
            EXPECT_TRUE(killed) << "node 1, pid " << pid;
            killedAt = Clock::now();
            killedAtTicks = killedAt.time_since_epoch().count();
            if (killed)
                restart = std::thread([&, pid] {
                    if (testsupport::StartNodeAgainWhenGone(1, pid))
                        rejoinSeconds = std::chrono::duration<double>(Clock::now() - killedAt).count();
                });
        }
        for (std::thread& t : threads)
            t.join();

        // Checked on node 3 with causal reads: what any node committed, against what the desks
        // were told, the kill round too: a desk told that an act failed must find nothing of it.
        const int lends = std::atoi(OnNode(3, StrFormat("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uBkId=%d", copy)).c_str());
        const int lentNow = std::count(lent.begin(), lent.end(), 1);
        loansStood += lends;
        loansTold += lentNow;
        if (lends != 1 || lentNow != 1) {
            ++wrongLends;
            ADD_FAILURE() << "round " << round << ": " << lends << " loans of the copy, " << lentNow << " told lent";
        }
        const int charges = std::atoi(OnNode(3, StrFormat("SELECT COUNT(*) FROM liushui WHERE ls_uMemId=%d", payer)).c_str());
        const std::string left = OnNode(3, StrFormat("SELECT mem_dYuE FROM member WHERE mem_uId=%d", payer));
        const int paidNow = std::count(paid.begin(), paid.end(), 1);
        cashRowsStood += charges;
        paymentsTold += paidNow;
        if (left != StrFormat("%d.00", 100 - 30 * paidNow) || charges != paidNow) {
            ++wrongPayments;
            ADD_FAILURE() << "round " << round << ": " << charges << " cash rows, balance " << left << ", " << paidNow
                          << " payments told OK";
        }
        const int shelves = std::atoi(OnNode(3, "SELECT COUNT(*) FROM bkShelf WHERE uLibId=1").c_str()) - shelvesBefore;
        const int addedNow = added[0] + added[1] + added[2];
        twinAdds += std::atoi(OnNode(3, "SELECT COUNT(*) - COUNT(DISTINCT uId) FROM bkShelf WHERE uLibId=1").c_str());
        if (shelves != addedNow) {
            lostAdds += std::abs(shelves - addedNow);
            ADD_FAILURE() << "round " << round << ": " << shelves << " shelves added, " << addedNow << " told OK";
        }

        // A desk on node 2 syncs its cache: every member any node committed is in it.
        CDataTransfer sync(std::shared_ptr<CDBRemote>(Desk(2)), &cache, 1, 1, WindowHandle::None);
        EXPECT_EQ(sync.SyncCache(), 0);
        ++syncs;
        const std::string server = OnNode(2, "SELECT group_concat(mem_uId ORDER BY mem_uId) FROM member WHERE mem_uCompId=1");
        const std::string cached = localtest::Scalar(
            cache, "select group_concat(mem_uId) from (select mem_uId from member order by mem_uId)");
        if (server != cached) {
            ++incompleteSyncs;
            ADD_FAILURE() << "round " << round << ": server " << server << " cache " << cached;
        }
    }
    if (restart.joinable())
        restart.join();
    const std::string log = FileText(node1Log);
    if (log.size() > logBefore) {
        const std::string since = log.substr(logBefore);
        rejoinedBy = since.find("IST received") != std::string::npos ? "IST"
                     : since.find("SST") != std::string::npos  ? "SST"
                                                                : "?";
    }
    const long long conflicts = Conflicts() + node1AtKill - conflictsBefore;
    int errors = 0, lostAtKill = 0, refused = 0;
    for (int d = 0; d < kDesks; ++d) {
        errors += tally[d].errors;
        lostAtKill += tally[d].lostAtKill;
        refused += tally[d].refused;
        if (!tally[d].firstError.empty())
            ADD_FAILURE() << "desk " << d << ": " << tally[d].firstError;
    }
    const std::string counts = StrFormat("[soak] %d rounds, %d desks on 3 nodes: %lld conflicts settled by the cluster (retried), %d lends"
                " refused as lent, %d desk errors, %d operations cut by the kill; %d loans for %d told lent, %d cash"
                " rows for %d payments told OK; lends wrong %d, payments wrong %d, adds wrong %d, twins %d; %d syncs,"
                " %d incomplete; node 1 killed in round %d, desk back after %.1f s, node synced again after %.1f s"
                " (by %s)\n",
                kRounds, kDesks, conflicts, refused, errors, lostAtKill, loansStood, loansTold, cashRowsStood,
                paymentsTold, wrongLends, wrongPayments, lostAdds, twinAdds, syncs, incompleteSyncs, kKillRound,
                deskBackSeconds.load(), rejoinSeconds.load(), rejoinedBy.c_str());
    std::printf("%s", counts.c_str());
    std::fflush(stdout);
    std::ofstream(GaleraDir() + "/soak.txt", std::ios::app) << counts;
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(wrongLends, 0);
    EXPECT_EQ(wrongPayments, 0);
    EXPECT_EQ(lostAdds, 0);
    EXPECT_EQ(loansStood, loansTold);
    EXPECT_EQ(cashRowsStood, paymentsTold);
    EXPECT_EQ(twinAdds, 0);
    EXPECT_EQ(incompleteSyncs, 0);
    EXPECT_LE(lostAtKill, 5) << "only the kill round's operations of the desk on the dead node";
    EXPECT_GT(deskBackSeconds.load(), 0) << "the desk on the killed node never worked again";
    EXPECT_LE(deskBackSeconds.load(), kMostStallSeconds);
    EXPECT_GT(rejoinSeconds.load(), 0) << "node 1 did not rejoin";
    EXPECT_EQ(rejoinedBy, "IST");
    EXPECT_EQ(OnNode(3, "select variable_value from information_schema.global_status where"
                        " variable_name='wsrep_cluster_size'"),
              "3");
}


// The balancer of scripts/galera: a burst of connects from many desks at once, a node that
// leaves Synced without going down, and the balancer itself restarted. Runs alone (its name ends
// in Soak): it moves the desks.
class GaleraBalancerSoak : public GaleraSoak {
protected:
    // A member of branch 1 with a balance, for the acts.
    void AddPayer(int member, int balance)
    {
        ASSERT_EQ(ExecReady(StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                                      " mem_dYuE) VALUES (%d, 1, 1, 'HY%08d', '会员', %d)",
                                      member, member, balance)),
                  0);
    }

    // The member's balance and cash rows as the cluster holds them ("70.00/1").
    std::string Ledger(int member)
    {
        return OnNode(3, StrFormat("SELECT concat(mem_dYuE, '/', (SELECT COUNT(*) FROM liushui WHERE ls_uMemId=%d))"
                                   " FROM member WHERE mem_uId=%d",
                                   member, member));
    }
};

// A restart of the balancer for real: HAProxy stops (the sessions through it end with it) and
// is started again after the restart's length, the fault itself, on a thread of its own. However
// the test ends, the balancer listens again. A desk's stall is timed from that start, HAProxy's
// own start-up included: the script sees the port listen only after a desk may have.
class BalancerRestart {
public:
    explicit BalancerRestart(std::chrono::milliseconds length)
    {
        stopped = Galera("balancer-stop", "", "balancer.log");
        stoppedAt = Clock::now();
        back = std::thread([this, length] {
            std::this_thread::sleep_until(stoppedAt + length);
            startedAt = Clock::now().time_since_epoch().count();
            started = Galera("balancer-start", "", "balancer.log");
        });
    }
    ~BalancerRestart()
    {
        if (back.joinable())
            back.join();
    }
    bool Stopped() const { return stopped; }
    // Returns once the balancer listens again; whether it does.
    bool WaitListening()
    {
        if (back.joinable())
            back.join();
        return started;
    }
    // Seconds since the balancer was started again (negative before).
    double SinceBack() const
    {
        const Clock::rep at = startedAt;
        return at == 0 ? -1 : std::chrono::duration<double>(Clock::now() - Clock::time_point(Clock::duration(at))).count();
    }

private:
    bool stopped = false;
    std::atomic<bool> started{false};
    Clock::time_point stoppedAt;
    std::atomic<Clock::rep> startedAt{0};
    std::thread back;
};

// A desk idle while the balancer restarts: its session ended with the balancer, and its next act
// or its page's next read is done once, without an error, soon after the balancer listens again,
// whether the desk asks while the balancer is away or once it is back.
TEST_F(GaleraBalancerSoak, AnIdleDeskRidesOutARealBalancerRestart)
{
    constexpr double kMostStallSeconds = 7;
    struct Case {
        std::chrono::milliseconds length;
        bool act;
        bool whileAway;
    };
    std::vector<Case> cases;
    for (const bool whileAway : {false, true})
        for (const bool act : {true, false})
            for (const int ms : {1000, 2500})
                cases.push_back({std::chrono::milliseconds(ms), act, whileAway});
    int payer = 2000;
    for (const Case& c : cases) {
        const std::string what = StrFormat("%s asked %s through a %.1f s restart", c.act ? "an act" : "a read",
                                           c.whileAway ? "while the balancer is away" : "once it is back",
                                           static_cast<double>(c.length.count()) / 1000);
        SCOPED_TRACE(what);
        ++payer;
        AddPayer(payer, 100);
        auto desk = Desk(0);
        ASSERT_TRUE(desk);
        QString balance;
        ASSERT_EQ(desk->QueryText(StrFormat("SELECT mem_dYuE FROM member WHERE mem_uId=%d", payer), balance), 0);
        ASSERT_EQ(balance.toStdString(), "100.00");
        int rc = -1;
        double stall = -1;
        {
            BalancerRestart restart(c.length);
            ASSERT_TRUE(restart.Stopped());
            if (!c.whileAway) {
                ASSERT_TRUE(restart.WaitListening());
            }
            balance.clear();
            rc = c.act ? Pay(*desk, payer, 30)
                       : desk->QueryText(StrFormat("SELECT mem_dYuE FROM member WHERE mem_uId=%d", payer), balance);
            stall = restart.SinceBack();
            EXPECT_TRUE(restart.WaitListening());
        }
        const std::string line = StrFormat("[balancer restart] %s: %s %.2f s after the balancer started again\n",
                                           what.c_str(), rc == 0 ? "done" : "failed", stall);
        std::printf("%s", line.c_str());
        std::fflush(stdout);
        std::ofstream(GaleraDir() + "/soak.txt", std::ios::app) << line;
        EXPECT_EQ(rc, 0) << desk->GetLastErrorText().toStdString();
        EXPECT_LE(stall, kMostStallSeconds);
        if (c.act)
            EXPECT_EQ(Ledger(payer), "70.00/1");
        else
            EXPECT_EQ(balance.toStdString(), "100.00");
    }
}

// A desk at work while the balancer restarts: the act under way when the balancer stops and the
// ones after it are each done once, none fails, and the desk goes on soon after the balancer
// listens again.
TEST_F(GaleraBalancerSoak, ADeskAtWorkThroughARealBalancerRestartLosesAndDoublesNothing)
{
    constexpr double kMostStallSeconds = 7;
    constexpr int kPayer = 3000, kBalance = 1000;
    AddPayer(kPayer, kBalance);
    auto desk = Desk(0);
    ASSERT_TRUE(desk);
    std::atomic<bool> stop{false};
    std::atomic<int> done{0}, failed{0};
    std::atomic<double> wentOnAfter{-1};
    BalancerRestart* restarting = nullptr;
    std::mutex restartLock;
    std::string firstError;
    std::thread acts([&] {
        while (!stop) {
            if (Pay(*desk, kPayer, 1) != 0) {
                if (failed++ == 0)
                    firstError = desk->GetLastErrorText().toStdString();
                continue;
            }
            ++done;
            std::lock_guard<std::mutex> hold(restartLock);
            if (restarting && wentOnAfter < 0 && restarting->SinceBack() >= 0)
                wentOnAfter = restarting->SinceBack();
        }
    });
    testsupport::WaitUntil([&] { return done.load() >= 3; });
    {
        BalancerRestart restart(std::chrono::milliseconds(2500));
        {
            std::lock_guard<std::mutex> hold(restartLock);
            restarting = &restart;
        }
        EXPECT_TRUE(restart.Stopped());
        EXPECT_TRUE(restart.WaitListening());
        const int doneBack = done;
        testsupport::WaitUntil([&] { return done.load() >= doneBack + 3; }, std::chrono::seconds(60));
        std::lock_guard<std::mutex> hold(restartLock);
        restarting = nullptr;
    }
    stop = true;
    acts.join();
    const std::string line = StrFormat("[balancer restart] a desk at work through a 2.5 s restart: %d acts done, %d failed,"
                                       " went on %.2f s after the balancer started again%s%s\n",
                                       done.load(), failed.load(), wentOnAfter.load(),
                                       firstError.empty() ? "" : "; first: ", firstError.c_str());
    std::printf("%s", line.c_str());
    std::fflush(stdout);
    std::ofstream(GaleraDir() + "/soak.txt", std::ios::app) << line;
    EXPECT_EQ(failed.load(), 0) << firstError;
    EXPECT_GE(wentOnAfter.load(), 0) << "the desk never went on";
    EXPECT_LE(wentOnAfter.load(), kMostStallSeconds);
    EXPECT_EQ(Ledger(kPayer), StrFormat("%d.00/%d", kBalance - done.load(), done.load()));
}

TEST_F(GaleraBalancerSoak, ABurstOfConnectsLosesNone)
{
    constexpr int kThreads = 64, kConnectsEach = 50;
    const RemoteSettings s = db->Settings();
    const std::string host = s.host.toStdString(), user = s.user.toStdString(), password = s.password.toStdString();
    std::atomic<int> lost{0};
    std::mutex firstLock;
    std::string first;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    const Clock::time_point began = Clock::now();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kConnectsEach; ++i) {
                // The raw client: a connect that the balancer drops must show, not be tried again.
                MYSQL* conn = mysql_init(nullptr);
                if (!mysql_real_connect(conn, host.c_str(), user.c_str(), password.c_str(), nullptr,
                                        static_cast<unsigned>(s.port), nullptr, 0)) {
                    ++lost;
                    std::lock_guard<std::mutex> hold(firstLock);
                    if (first.empty())
                        first = StrFormat("%u %s", mysql_errno(conn), mysql_error(conn));
                }
                mysql_close(conn);
            }
        });
    for (std::thread& t : threads)
        t.join();
    const std::string counts = StrFormat("[balancer] %d connects by %d threads: %d lost in %.1f s%s%s\n",
                                         kThreads * kConnectsEach, kThreads, lost.load(),
                                         std::chrono::duration<double>(Clock::now() - began).count(),
                                         first.empty() ? "" : "; first: ", first.c_str());
    std::printf("%s", counts.c_str());
    std::fflush(stdout);
    std::ofstream(GaleraDir() + "/soak.txt", std::ios::app) << counts;
    EXPECT_EQ(lost.load(), 0) << first;
}

TEST_F(GaleraBalancerSoak, OnlyASyncedNodeTakesDesks)
{
    // Node 1 may be back only a moment (the soak's kill, a connect that failed in a burst marks
    // it down): the balancer takes it again at its next look.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return NodeOfNewDesk() == "node1"; }, std::chrono::seconds(20)));
    auto admin = Desk(1);
    ASSERT_TRUE(admin);
    // Desynced, node 1 still answers but is no longer Synced.
    ASSERT_EQ(admin->ExecuteUtf8("set global wsrep_desync=ON"), 0) << admin->GetLastErrorText().toStdString();
    struct Resync {
        CDBRemote& node;
        ~Resync() { node.ExecuteUtf8("set global wsrep_desync=OFF"); }
    } resync{*admin};
    ASSERT_EQ(OnNode(1, "select variable_value from information_schema.global_status"
                        " where variable_name='wsrep_local_state_comment'"),
              "Donor/Desynced");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NodeOfNewDesk() != "node1"; }, std::chrono::seconds(20)));
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(NodeOfNewDesk(), "node1") << "connect " << i;
    ASSERT_EQ(admin->ExecuteUtf8("set global wsrep_desync=OFF"), 0) << admin->GetLastErrorText().toStdString();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NodeOfNewDesk() == "node1"; }, std::chrono::seconds(20)));
}

} // namespace
