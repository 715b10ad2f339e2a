// What an act's token and a lost commit cost a desk transaction (one update, one insert),
// interleaved on one server: the transaction as Begin/Commit without a token (the baseline),
// through RunTransaction with its token, and through RunTransaction with its commit cut at the
// answer, cut before it, or its connection killed (each then found out or run again).
// Prints min and median per kind. bench_outcome (the TESSEL_TEST_DB_* settings of scripts/test).
#include "commit_faults.h"
#include "cut_proxy.h"
#include "test_server.h"

#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

int main()
{
    const int rounds = std::getenv("TESSEL_BENCH_ROUNDS") ? std::atoi(std::getenv("TESSEL_BENCH_ROUNDS")) : 200;
    testsupport::TestDatabase db;
    if (!db.Ok()) {
        std::fprintf(stderr, "%s\n", db.Error().c_str());
        return 1;
    }
    testsupport::CutProxy proxy("127.0.0.1", db.Settings().port);
    testsupport::SetDirectKiller(proxy, db.Settings());
    CDBRemote s(testsupport::ThroughProxy(db.Settings(), proxy));
    if (!proxy.Ok() || s.Open() != 0 ||
        s.ExecuteUtf8("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (1, 1, 1, 'x')") != 0) {
        std::fprintf(stderr, "%s\n", s.GetLastErrorText().toUtf8().constData());
        return 1;
    }
    int r = 0;
    const auto work = [&] {
        const int step = s.ExecuteUtf8("UPDATE member SET mem_dYuE=mem_dYuE+1 WHERE mem_uId=1");
        return step != 0 ? step : s.ExecuteUtf8(StrFormat("INSERT INTO liushui (ls_uMemId, ls_fXianJin) VALUES (1, %d)", r));
    };
    struct Kind {
        const char* name;
        std::function<int()> run;
        std::vector<double> ms;
    };
    const auto faulted = [&](testsupport::CommitFault fault) {
        return [&, fault] {
            testsupport::ArmCommitFault(fault, proxy);
            return RunTransaction(s, work);
        };
    };
    std::vector<Kind> kinds = {
        {"begin/commit, no token", [&] { int rc = s.Begin(); rc = rc ? rc : work(); return rc ? rc : s.Commit(); }, {}},
        {"RunTransaction + token", [&] { return RunTransaction(s, work); }, {}},
        {"cut at the answer", faulted(testsupport::CommitFault::CutAtAnswer), {}},
        {"cut before the commit", faulted(testsupport::CommitFault::CutBefore), {}},
        {"KILL before the commit", faulted(testsupport::CommitFault::KillBefore), {}},
    };
    for (r = 0; r < rounds; ++r)
        for (Kind& k : kinds) {
            const auto start = std::chrono::steady_clock::now();
            const int rc = k.run();
            k.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (rc != 0) {
                std::fprintf(stderr, "%s: %d %s\n", k.name, rc, s.GetLastErrorText().toUtf8().constData());
                return 1;
            }
        }
    CDBRemote check(db.Settings());
    QString rows;
    if (check.Open() != 0 || check.QueryText("SELECT COUNT(*) FROM liushui", rows) != 0 ||
        rows.toInt() != rounds * static_cast<int>(kinds.size())) {
        std::fprintf(stderr, "rows: %s, expected %d\n", rows.toUtf8().constData(), rounds * static_cast<int>(kinds.size()));
        return 1;
    }
    for (Kind& k : kinds) {
        std::sort(k.ms.begin(), k.ms.end());
        std::printf("%-24s %d acts: min %.2f ms, median %.2f ms\n", k.name, rounds, k.ms.front(), k.ms[k.ms.size() / 2]);
    }
    return 0;
}
