// The school's moves at three desks, one per node of the cluster (scripts/test --galera), each
// on three students of its own and on a thread of its own, while the node of one desk is killed
// (SIGKILL) in the middle of an act's writes and started again. After each desk's step its
// students' books hold (schoolbooks.h), read with causal reads: a move told failed changed
// nothing, a move told done left the books whole, and the undo of the desk's last move gave back
// the state before it. At the end every node, the killed one too, holds the same of each desk.
// Skipped on a single server. TESSEL_SOAK_ROUNDS sets the rounds (default 12); the seed is
// printed, and TESSEL_SOAK_SEED=N draws the same moves again (the desks' interleaving is the run's).
#include "books_moves.h"

#include "support/galera_nodes.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace enroltest {
namespace bookssoak {

using booksmoves::Describe;
using booksmoves::kKinds;
using booksmoves::kStudents;
using booksmoves::Move;
using booksmoves::MovesDesk;
using Clock = std::chrono::steady_clock;

constexpr int kDesks = 3;
constexpr int kMovesPerRound = 20;

// One desk's run: its connection, its students, what it drew and what went wrong first.
struct DeskRun {
    int node = 0; // the node it reads on (0: through the balancer)
    std::unique_ptr<CDBRemote> conn;
    MovesDesk desk;
    std::string trail;
    std::string failure;
    std::vector<bool> told; // per step, whether the move was told done
};

class SchoolBooksSoak : public booksmoves::BooksMoves {
protected:
    void SetUp() override
    {
        if (testsupport::GaleraDir().empty())
            GTEST_SKIP() << "no cluster: run scripts/test --galera";
        BooksMoves::SetUp();
    }

    // The desk's moves, each checked on a causal reader once it is told done or failed.
    void Drive(DeskRun& run, unsigned long long seed, int steps, std::atomic<int>& stepsDone)
    {
        std::mt19937_64 random(seed);
        std::uniform_int_distribution<int> kind(1, kKinds - 1), number(0, 999);
        testsupport::CausalReader reader(db->Settings(), run.node);
        auto read = [&](const std::function<int(CDBRemote&)>& what, const char* name) {
            if (reader.Read(what) == 0)
                return true;
            run.failure = StrFormat("%s could not be read", name);
            return false;
        };
        int lastMade = 0;       // the history row of the desk's last move that stood, when it made one
        std::string beforeLast; // the state before that move
        for (int step = 0; step < steps && run.failure.empty(); ++step) {
            Move m;
            m.kind = kind(random);
            m.a = number(random);
            m.b = number(random);
            m.c = number(random);
            m.d = number(random);
            run.trail += Describe(m) + " ";
            std::string before, after, wrong;
            if (!read([&](CDBRemote& c) { return State(c, run.desk, before); }, "the state before"))
                return;
            int made = 0;
            bool wasLast = false;
            const bool stood = Step(run.desk, m, lastMade, made, wasLast);
            if (!read([&](CDBRemote& c) { return Broken(c, run.desk, wrong); }, "the books") ||
                !read([&](CDBRemote& c) { return State(c, run.desk, after); }, "the state after"))
                return;
            if (wrong.empty() && !stood && after != before)
                wrong = "a move told failed changed " + before + " into " + after;
            if (wrong.empty() && stood && wasLast && after != beforeLast)
                wrong = "the undo left " + after + " instead of " + beforeLast;
            if (!wrong.empty())
                run.failure = wrong;
            run.told.push_back(stood);
            if (stood) {
                lastMade = made;
                beforeLast = before;
            }
            ++stepsDone;
        }
    }
};

TEST_F(SchoolBooksSoak, DesksOnThreeNodesKeepTheBooksThroughANodeKill)
{
    const char* roundsText = std::getenv("TESSEL_SOAK_ROUNDS");
    const int rounds = std::max(3, roundsText ? std::atoi(roundsText) : 12);
    const int steps = rounds * kMovesPerRound;
    const char* seedText = std::getenv("TESSEL_SOAK_SEED");
    const unsigned long long seed =
        seedText ? std::strtoull(seedText, nullptr, 10)
                 : static_cast<unsigned long long>(Clock::now().time_since_epoch().count());
    std::cout << "[books soak] TESSEL_SOAK_SEED=" << seed << ", " << rounds << " rounds of " << kMovesPerRound
              << " moves a desk" << std::endl;

    // Desk 0 goes through the balancer; the node it lands on is the one killed, and the other
    // desks work on the other two.
    std::vector<DeskRun> runs(kDesks);
    runs[0].conn = Connect(0);
    ASSERT_TRUE(runs[0].conn);
    QString nodeName;
    ASSERT_EQ(runs[0].conn->QueryText("select @@wsrep_node_name", nodeName), 0);
    const int victim = nodeName.mid(4).toInt();
    ASSERT_TRUE(victim >= 1 && victim <= 3) << nodeName.toStdString();
    for (int d = 1, n = 1; d < kDesks; ++d, ++n) {
        if (n == victim)
            ++n;
        runs[d].node = n;
        runs[d].conn = Connect(n);
        ASSERT_TRUE(runs[d].conn);
    }
    for (int d = 0; d < kDesks; ++d) {
        runs[d].desk.store = runs[d].conn.get();
        for (int s = 0; s < kStudents; ++s)
            runs[d].desk.students[s] = Student(StrFormat("学员%d-%d", d, s).c_str(), "300").mem_uId;
    }

    // Node victim dies by SIGKILL inside one of desk 0's acts once a third of its moves are done,
    // and is started again at once. The seed chooses where: before a write of the act, once a
    // write has gone and before its answer, or once the COMMIT has gone (whether it stood is
    // then the cluster's).
    const int killAt = steps / 3;
    const int killPoint = static_cast<int>(seed % 3);
    const char* const killPoints[] = {"before a write", "once a write has gone", "once the COMMIT has gone"};
    std::atomic<int> desk0Steps{0};
    std::atomic<int> otherSteps{0};
    bool killed = false, inAct = false;
    int killedAtStep = -1;
    std::string killedIn;
    std::atomic<bool> rejoined{false};
    std::atomic<double> rejoinSeconds{-1};
    std::thread restart;
    const testsupport::JoinedAtEnd joinRestart{restart};
    runs[0].conn->SetStatementHook([&](const std::string& sql, CDBRemote::StatementPoint point) {
        const std::string head = QString::fromStdString(sql.substr(0, 8)).toLower().toStdString();
        auto is = [&](const char* word) { return head.rfind(word, 0) == 0; };
        const bool commit = is("commit");
        const bool write = is("insert") || is("update") || is("delete") || is("replace");
        if (point == CDBRemote::StatementPoint::Before && (is("begin") || is("start")))
            inAct = true;
        if (point == CDBRemote::StatementPoint::Before && (commit || is("rollback")))
            inAct = false;
        if (killed || desk0Steps.load() < killAt)
            return;
        const bool here = killPoint == 0   ? point == CDBRemote::StatementPoint::Before && write && inAct
                          : killPoint == 1 ? point == CDBRemote::StatementPoint::Sent && write && inAct
                                           : point == CDBRemote::StatementPoint::Sent && commit;
        if (!here)
            return;
        const pid_t pid = testsupport::NodePid(victim);
        killed = pid > 0 && kill(pid, SIGKILL) == 0;
        if (!killed)
            return;
        killedIn = QString::fromStdString(sql).left(80).toStdString();
        killedAtStep = desk0Steps.load();
        const Clock::time_point killedAt = Clock::now();
        restart = std::thread([&, pid, killedAt] {
            rejoined = testsupport::StartNodeAgainWhenGone(victim, pid);
            rejoinSeconds = std::chrono::duration<double>(Clock::now() - killedAt).count();
        });
    });

    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back(
            [&, d] { Drive(runs[d], seed + static_cast<unsigned long long>(d), steps, d == 0 ? desk0Steps : otherSteps); });
    for (std::thread& t : desks)
        t.join();
    runs[0].conn->SetStatementHook({});
    if (restart.joinable())
        restart.join();

    for (int d = 0; d < kDesks; ++d) {
        std::cout << "[books soak] desk " << d << " on node " << (d == 0 ? victim : runs[d].node) << ": "
                  << std::count(runs[d].told.begin(), runs[d].told.end(), true) << " of " << runs[d].told.size()
                  << " moves told done\n";
        for (const auto& [why, n] : runs[d].desk.refusals)
            std::cout << "[books soak] desk " << d << " undo refused " << n << "x: " << why << "\n";
        if (!runs[d].failure.empty())
            ADD_FAILURE() << "TESSEL_SOAK_SEED=" << seed << ", desk " << d << " after " << runs[d].trail << "\n"
                          << runs[d].failure;
    }
    const bool cutToldDone = killedAtStep >= 0 && killedAtStep < static_cast<int>(runs[0].told.size()) &&
                             runs[0].told[killedAtStep];
    std::cout << "[books soak] node " << victim << " killed at desk 0's move " << killedAtStep << " (told "
              << (cutToldDone ? "done" : "failed") << ") " << killPoints[killPoint] << ": \"" << killedIn
              << "\", back after "
              << rejoinSeconds.load() << " s" << std::endl;
    EXPECT_TRUE(killed) << "node " << victim << " was not killed";
    EXPECT_TRUE(rejoined) << "node " << victim << " did not start again";
    ASSERT_TRUE(testsupport::ClusterWhole(db->Settings(), std::chrono::seconds(120)));

    // Every node holds the same of each desk, and the books hold on the node that was killed.
    for (int d = 0; d < kDesks; ++d) {
        std::string states[3];
        for (int n = 1; n <= 3; ++n)
            ASSERT_EQ(testsupport::CausalReader(db->Settings(), n).Read([&](CDBRemote& c) {
                return State(c, runs[d].desk, states[n - 1]);
            }),
                      0);
        EXPECT_EQ(states[0], states[1]) << "desk " << d;
        EXPECT_EQ(states[0], states[2]) << "desk " << d;
        std::string wrong;
        ASSERT_EQ(testsupport::CausalReader(db->Settings(), victim).Read([&](CDBRemote& c) {
            return Broken(c, runs[d].desk, wrong);
        }),
                  0);
        EXPECT_EQ(wrong, "") << "desk " << d << " on node " << victim;
    }
}

} // namespace bookssoak
} // namespace enroltest
