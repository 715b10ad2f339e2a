// Commit latency of a short desk transaction (one update, one insert) on each server given,
// interleaved: bench_commit NAME=PORT... (the TESSEL_TEST_DB_* account must exist on each).
// Prints min, median and p95 per server.
#include "test_server.h"

#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
// Measures how long a two-statement transaction takes on several servers. Each NAME=PORT argument
// becomes a Target with its own database, open connection and list of timings. Every round then
// runs one transaction on each target in turn, so a slow spell on the machine is spread over the
// servers rather than falling on one. The first failure ends the program.
struct Target {
    std::string name;
    std::unique_ptr<testsupport::TestDatabase> db;
    std::unique_ptr<CDBRemote> store;
    std::vector<double> ms;
};
} // namespace

int main(int argc, char** argv)
{
    const int rounds = std::getenv("TESSEL_BENCH_ROUNDS") ? std::atoi(std::getenv("TESSEL_BENCH_ROUNDS")) : 500;
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "usage: bench_commit NAME=PORT...\n");
            return 2;
        }
        // Set before the TestDatabase is built, so each target gets its own port; "a=3307" gives
        // name a and port 3307.
        setenv("TESSEL_TEST_DB_PORT", arg.substr(eq + 1).c_str(), 1);
        Target t;
        t.name = arg.substr(0, eq);
        t.db = std::make_unique<testsupport::TestDatabase>();
        if (!t.db->Ok()) {
            std::fprintf(stderr, "%s: %s\n", t.name.c_str(), t.db->Error().c_str());
            return 1;
        }
        t.store = std::make_unique<CDBRemote>(t.db->Settings());
        // Seeds the row with mem_uId 1 that every timed UPDATE changes; without it the update
        // would match nothing.
        if (t.store->Open() != 0 ||
            t.store->ExecuteUtf8("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (1, 1, 1, 'x')") != 0) {
            std::fprintf(stderr, "%s: %s\n", t.name.c_str(), t.store->GetLastErrorText().toUtf8().constData());
            return 1;
        }
        targets.push_back(std::move(t));
    }
    for (int r = 0; r < rounds; ++r) {
        for (Target& t : targets) {
            CDBRemote& s = *t.store;
            const auto start = std::chrono::steady_clock::now();
            const int rc = RunTransaction(s, [&] {
                const int step = s.ExecuteUtf8("UPDATE member SET mem_dYuE=mem_dYuE+1 WHERE mem_uId=1");
                // A failed update skips the insert and hands its code back to RunTransaction.
                return step != 0 ? step
                                 : s.ExecuteUtf8(StrFormat("INSERT INTO liushui (ls_uMemId, ls_fXianJin) VALUES (1, %d)", r));
            });
            t.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (rc != 0) {
                std::fprintf(stderr, "%s: %s\n", t.name.c_str(), s.GetLastErrorText().toUtf8().constData());
                return 1;
            }
        }
    }
    for (Target& t : targets) {
        // Sorting makes the percentiles plain index reads: with 500 rounds the median is element
        // 250 and p95 is element 475.
        std::sort(t.ms.begin(), t.ms.end());
        std::printf("%-8s %d commits: min %.2f ms, median %.2f ms, p95 %.2f ms\n", t.name.c_str(), rounds, t.ms.front(),
                    t.ms[t.ms.size() / 2], t.ms[t.ms.size() * 95 / 100]);
    }
    return 0;
}
