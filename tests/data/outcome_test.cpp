// An act's outcome is known whatever happens to its connection at the commit, and a connect
// rides out a short absence of the server: faults injected for real (KILL from a second
// connection, a line cut by a proxy, connects turned away), many rounds, counted against what
// the desk was told.
#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "support/commit_faults.h"
#include "support/cut_proxy.h"
#include "support/forced_deadlock.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <iostream>
#include <thread>
#include <vector>

namespace {

using testsupport::CommitFault;
using testsupport::CutProxy;

class ActOutcome : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Exec("CREATE TABLE IF NOT EXISTS outcome_rows (uId INT AUTO_INCREMENT PRIMARY KEY,"
                       " uRound INT NOT NULL, KEY (uRound)) ENGINE=InnoDB"),
                  0);
        ASSERT_EQ(Exec("CREATE TABLE IF NOT EXISTS outcome_balance (uId INT PRIMARY KEY, cents BIGINT NOT NULL)"
                       " ENGINE=InnoDB"),
                  0);
        ASSERT_EQ(Exec("DELETE FROM outcome_rows"), 0);
        ASSERT_EQ(Exec("REPLACE INTO outcome_balance VALUES (1, 0)"), 0);
        proxy = std::make_unique<CutProxy>("127.0.0.1", db->Settings().port);
        ASSERT_TRUE(proxy->Ok());
    }

    // The balancer goes away once the desk's COMMIT is on its way: the desk's reconnects are
    // closed at the greeting until the test brings it back.
    void AwayOnceTheCommitIsSent(CDBRemote& desk)
    {
        desk.SetStatementHook([this](const std::string& sql, CDBRemote::StatementPoint at) {
            if (at == CDBRemote::StatementPoint::Sent && sql.rfind("commit", 0) == 0)
                proxy->SetAway(CutProxy::Away::CloseAtGreeting);
        });
    }

    // One act: a row of its round and 1.00 more on the balance, moved on the server; the
    // desk's figure follows and is put back on a rollback.
    static int Act(CDBRemote& s, int round, qint64& shown)
    {
        return RunTransaction(s, [&] {
            int rc = s.ExecuteUtf8(StrFormat("INSERT INTO outcome_rows (uRound) VALUES (%d)", round));
            if (rc == 0)
                rc = s.ExecuteUtf8("UPDATE outcome_balance SET cents=cents+100 WHERE uId=1");
            if (rc != 0)
                return rc;
            const qint64 before = shown;
            s.OnRollback([&shown, before] { shown = before; });
            shown += 100;
            return 0;
        });
    }

    RemoteSettings Proxied() const { return testsupport::ThroughProxy(db->Settings(), *proxy); }

    std::unique_ptr<CutProxy> proxy;
};

// The desk's own statement hook kills its connection from a second one, right before the commit
// goes out or once it has gone; the proxy kills or cuts it on the wire.
void ArmHookKill(CDBRemote& desk, const RemoteSettings& direct, CDBRemote::StatementPoint point)
{
    auto fired = std::make_shared<bool>(false);
    desk.SetStatementHook([&desk, direct, point, fired](const std::string& sql, CDBRemote::StatementPoint at) {
        if (*fired || at != point || sql.rfind("commit", 0) != 0)
            return;
        *fired = true;
        CDBRemote killer(direct);
        ASSERT_EQ(killer.Open(), 0);
        ASSERT_EQ(killer.ExecuteUtf8(StrFormat("KILL %lu", mysql_thread_id(desk.Handle()))), 0);
    });
}

TEST_F(ActOutcome, ACommitLostOrCutIsDoneOnceAndToldDone)
{
    testsupport::SetDirectKiller(*proxy, db->Settings());
    CDBRemote desk(Proxied());
    ASSERT_EQ(desk.Open(), 0) << desk.GetLastErrorText().toStdString();
    struct Fault {
        const char* name;
        std::function<void()> arm;
        bool onWire;
    };
    std::vector<Fault> faults = {
        {"KILL from the desk's hook before the commit",
         [&] { ArmHookKill(desk, db->Settings(), CDBRemote::StatementPoint::Before); }, false},
        {"KILL from the desk's hook once the commit is sent",
         [&] { ArmHookKill(desk, db->Settings(), CDBRemote::StatementPoint::Sent); }, false},
    };
    for (CommitFault fault : testsupport::AllCommitFaults())
        faults.push_back({testsupport::NameOf(fault), [this, fault] { testsupport::ArmCommitFault(fault, *proxy); },
                          true});
    constexpr int kRounds = 10;
    qint64 shown = 0;
    int round = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        int toldOk = 0, toldFailed = 0, doubled = 0, missing = 0, stoodThoughFailed = 0;
        const int cutsBefore = proxy->Cuts();
        for (int i = 0; i < kRounds; ++i) {
            ++round;
            fault.arm();
            const int rc = Act(desk, round, shown);
            desk.SetStatementHook({});
            const int rows = std::stoi(Scalar(StrFormat("SELECT COUNT(*) FROM outcome_rows WHERE uRound=%d", round)));
            (rc == 0 ? toldOk : toldFailed) += 1;
            doubled += rows > 1;
            missing += rc == 0 && rows == 0;
            stoodThoughFailed += rc != 0 && rows > 0;
            if (rc != 0)
                std::cout << "  round " << round << ": " << rc << " " << desk.GetLastErrorText().toStdString() << "\n";
        }
        std::cout << "[outcome] " << fault.name << ": " << kRounds << " rounds, told OK " << toldOk
                  << ", told failed " << toldFailed << " (" << stoodThoughFailed << " of them stood), doubled "
                  << doubled << ", missing " << missing << "\n";
        EXPECT_EQ(toldOk, kRounds);
        EXPECT_EQ(doubled, 0);
        EXPECT_EQ(missing, 0);
        if (fault.onWire) {
            EXPECT_EQ(proxy->Cuts() - cutsBefore, kRounds);
        }
    }
    // Every act stands once, and the desk's figure is the server's.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outcome_rows"), std::to_string(round));
    EXPECT_EQ(Scalar("SELECT cents FROM outcome_balance"), std::to_string(100 * round));
    EXPECT_EQ(shown, 100 * round);
}

// A refusal of the act itself is not a lost connection: it is told at once and nothing stands.
TEST_F(ActOutcome, ARefusedActIsToldOnceAndLeavesNoToken)
{
    CDBRemote desk(Proxied());
    ASSERT_EQ(desk.Open(), 0);
    const std::string tokens = Scalar("SELECT COUNT(*) FROM acttoken");
    int runs = 0;
    EXPECT_EQ(RunTransaction(desk, [&] {
                  ++runs;
                  return desk.ExecuteUtf8("INSERT INTO outcome_rows (uRound, nowhere) VALUES (1, 2)");
              }),
              1054);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM acttoken"), tokens);
    qint64 shown = 0;
    ASSERT_EQ(Act(desk, 1, shown), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM acttoken"), std::to_string(std::stoi(tokens) + 1));
}

// While the server (or the balancer) is away a moment, a connect waits and then succeeds; when
// it stays away the desk hears of it once, after a few seconds and a bounded number of tries.
TEST_F(ActOutcome, AConnectRidesOutAShortAbsenceAndGivesUpWithoutSpinning)
{
    proxy->SetAway(CutProxy::Away::CloseAtGreeting);
    CDBRemote desk(Proxied());
    int rc = -1;
    std::atomic<bool> done{false};
    const int connects = proxy->Connects();
    std::thread opening([&] {
        rc = desk.Open();
        done = true;
    });
    // Back once the desk has been turned away a few times.
    while (proxy->Connects() < connects + 3 && !done)
        std::this_thread::yield();
    proxy->SetAway(CutProxy::Away::No);
    opening.join();
    EXPECT_EQ(rc, 0) << desk.GetLastErrorText().toStdString();
    QString one;
    EXPECT_EQ(desk.QueryText("SELECT 1", one), 0);

    for (CutProxy::Away away : {CutProxy::Away::CloseAtGreeting, CutProxy::Away::NotListening}) {
        const char* how = away == CutProxy::Away::CloseAtGreeting ? "closed at the greeting" : "refused";
        SCOPED_TRACE(how);
        proxy->SetAway(away);
        const int before = proxy->Connects();
        const auto start = std::chrono::steady_clock::now();
        CDBRemote gone(Proxied());
        EXPECT_EQ(gone.Open(), 1);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const int tries = proxy->Connects() - before;
        std::cout << "[connect] server away (" << how << "): " << tries << " tries taken in " << took
                  << " ms, then: " << gone.GetLastErrorText().toStdString() << "\n";
        EXPECT_FALSE(gone.GetLastErrorText().isEmpty());
        // Pauses that double up to a second: about twenty tries in the server's patience.
        if (away == CutProxy::Away::CloseAtGreeting) {
            EXPECT_GE(tries, 3);
            EXPECT_LE(tries, 25);
        }
        EXPECT_GE(took, kServerPatience.count() - 2000);
        EXPECT_LT(took, kServerPatience.count() + 2000);
    }
    proxy->SetAway(CutProxy::Away::No);
}

// A desk idle while the balancer restarts: its connection is gone, and the client library's own
// reconnect is refused until the balancer listens again. Its next act, and a page's read, wait
// for the balancer and are done, once, instead of failing at once on the refused reconnect.
TEST_F(ActOutcome, AnIdleDeskRidesOutABalancerRestartForItsActsAndItsReads)
{
    struct Case {
        std::chrono::milliseconds restart;
        bool read;
    };
    for (const Case c : {Case{std::chrono::milliseconds(1000), false}, Case{std::chrono::milliseconds(2500), false},
                         Case{std::chrono::milliseconds(1000), true}, Case{std::chrono::milliseconds(2500), true}}) {
        SCOPED_TRACE(StrFormat("%s through a %lld ms restart", c.read ? "a read" : "an act",
                               static_cast<long long>(c.restart.count())));
        CDBRemote desk(Proxied());
        ASSERT_EQ(desk.Open(), 0);
        const std::string before = Scalar("SELECT COUNT(*) FROM outcome_rows");
        // The restart: the balancer's sessions end with it, and it listens again after a while
        // (the length of the restart is the fault, not a wait of the test's).
        proxy->SetAway(CutProxy::Away::NotListening);
        ASSERT_EQ(Exec(StrFormat("KILL %lu", mysql_thread_id(desk.Handle()))), 0);
        const auto start = std::chrono::steady_clock::now();
        std::thread back([&] {
            std::this_thread::sleep_until(start + c.restart);
            proxy->SetAway(CutProxy::Away::No);
        });
        int rc = 0;
        qint64 shown = 0;
        QString count;
        if (c.read)
            rc = desk.QueryText("SELECT COUNT(*) FROM outcome_rows", count);
        else
            rc = Act(desk, 1, shown);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        back.join();
        std::cout << "[restart] " << (c.read ? "read" : "act") << " through " << c.restart.count()
                  << " ms: done after " << took.count() << " ms\n";
        EXPECT_EQ(rc, 0) << desk.GetLastErrorText().toStdString();
        // The desk's stall through a restart of up to 3 s stays within 7 s, whatever the load.
        EXPECT_LT(took, std::chrono::milliseconds(7000));
        if (c.read) {
            EXPECT_EQ(count.toStdString(), before);
        } else {
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outcome_rows"), std::to_string(std::stoi(before) + 1));
            EXPECT_EQ(shown, 100);
        }
    }
}

// A transaction the server ended without the desk hearing of it (here a ROLLBACK sent past the
// store) takes no token: the token would commit on its own and tell a lost commit done.
TEST_F(ActOutcome, AnActWhoseTransactionTheServerEndedWritesNoTokenAndIsNotToldDone)
{
    CDBRemote desk(db->Settings());
    ASSERT_EQ(desk.Open(), 0);
    const std::string tokens = Scalar("SELECT COUNT(*) FROM acttoken");
    const int rc = RunTransaction(desk, [&] {
        const int step = desk.ExecuteUtf8("INSERT INTO outcome_rows (uRound) VALUES (1)");
        if (step == 0) {
            EXPECT_EQ(mysql_query(desk.Handle(), "ROLLBACK"), 0);
        }
        return step;
    });
    EXPECT_NE(rc, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM acttoken"), tokens);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outcome_rows"), "0");
}

// After a deadlock inside a transaction the store sends nothing more of it: the work's next
// statement, its token and COMMIT are refused with the deadlock's code, and RunTransaction runs
// the work again whole.
TEST_F(ActOutcome, AfterADeadlockNothingMoreOfTheTransactionIsSentAndTheWorkRunsAgainWhole)
{
    testsupport::ForcedDeadlock deadlock(db->Settings());
    ASSERT_TRUE(deadlock.Ok()) << deadlock.Error();
    CDBRemote desk(db->Settings());
    ASSERT_EQ(desk.Open(), 0);
    std::vector<int> seen;
    int runs = 0;
    deadlock.Arm(2);
    const int rc = RunTransaction(desk, [&] {
        ++runs;
        // The second statement meets the deadlock; the work looks at neither result.
        FailureIsHarmless(desk.ExecuteUtf8("INSERT INTO outcome_rows (uRound) VALUES (1)"));
        FailureIsHarmless(desk.ExecuteUtf8("INSERT INTO outcome_rows (uRound) VALUES (2)"));
        seen.push_back(desk.TransactionEndedBy());
        return 0;
    });
    EXPECT_TRUE(deadlock.Fired());
    EXPECT_EQ(rc, 0) << desk.GetLastErrorText().toStdString();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, (std::vector<int>{1213, 0}));
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(uRound ORDER BY uRound) FROM outcome_rows"), "1,2");
}

// A commit cut at its answer while the balancer is away: the desk waits for it, finds the act
// done and says so.
TEST_F(ActOutcome, ACommitCutWhileTheServerIsAwayIsFoundDoneOnceItIsBack)
{
    CDBRemote desk(Proxied());
    ASSERT_EQ(desk.Open(), 0);
    proxy->CutNextCommit(CutProxy::Cut::AtCommitAnswer);
    AwayOnceTheCommitIsSent(desk);
    const int connects = proxy->Connects();
    std::atomic<bool> done{false};
    std::thread back([&] {
        while (proxy->Connects() < connects + 3 && !done)
            std::this_thread::yield();
        proxy->SetAway(CutProxy::Away::No);
    });
    qint64 shown = 0;
    const int rc = Act(desk, 1, shown);
    done = true;
    back.join();
    EXPECT_EQ(rc, 0) << desk.GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outcome_rows"), "1");
    EXPECT_EQ(shown, 100);
}

// A commit cut at its answer while the server stays away: nobody can tell whether it stands, and
// the desk is told so, not that it failed (here it stands).
TEST_F(ActOutcome, ACommitWhoseOutcomeNobodyCanLearnIsToldUnknownNotFailed)
{
    CDBRemote desk(Proxied());
    ASSERT_EQ(desk.Open(), 0);
    proxy->CutNextCommit(CutProxy::Cut::AtCommitAnswer);
    AwayOnceTheCommitIsSent(desk);
    qint64 shown = 0;
    EXPECT_EQ(Act(desk, 1, shown), kActOutcomeUnknown);
    EXPECT_TRUE(desk.GetLastErrorText().contains(QStringLiteral("无法确认"))) << desk.GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outcome_rows"), "1");
    proxy->SetAway(CutProxy::Away::No);
}

// Pruning takes the company's tokens older than a day, and nothing of another company's.
TEST_F(ActOutcome, PruningTakesOnlyTheCompanysOldTokens)
{
    ASSERT_EQ(Exec("DELETE FROM acttoken"), 0);
    ASSERT_EQ(Exec("INSERT INTO acttoken (at_token, at_uCompId, at_tAdd) VALUES"
                   " (unhex(md5('a')), 7, now() - interval 2 day), (unhex(md5('b')), 7, now() - interval 1 hour),"
                   " (unhex(md5('c')), 8, now() - interval 2 day)"),
              0);
    store->SetActCompany(7);
    ASSERT_EQ(store->PruneActTokens(), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(at_uCompId, ':', hex(at_token) = upper(md5('b')) ORDER BY at_uCompId)"
                     " FROM acttoken"),
              "7:1,8:0");
}

} // namespace
