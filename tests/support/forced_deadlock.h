#pragma once
// A real deadlock forced on a desk's transaction just before one of its statements: the desk
// takes a row of a probe table, a second connection that has changed many rows (so that the
// server picks the desk as the victim) waits for that row, and the desk then asks for the
// second connection's row. The server rolls the desk's whole transaction back and answers 1213,
// as it does when two desks lock in opposite order or another cluster node's write came first.

#include "data/dbremote.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

typedef struct st_mysql MYSQL;

namespace testsupport {

class ForcedDeadlock {
public:
    // Makes the probe tables on the database of direct; Ok() tells whether it could.
    explicit ForcedDeadlock(const RemoteSettings& direct);
    ~ForcedDeadlock();
    ForcedDeadlock(const ForcedDeadlock&) = delete;
    ForcedDeadlock& operator=(const ForcedDeadlock&) = delete;
    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }

    // Counts the statements that any store of the process sends inside a transaction (the
    // act's token and COMMIT included) and forces the deadlock just before the n-th of them
    // (1-based), once; 0 only counts.
    void Arm(int n);
    int Counted() const { return counted; }
    // Whether the deadlock was forced, and the statement it came before.
    bool Fired() const { return fired; }
    const std::string& FiredBefore() const { return firedBefore; }

private:
    void Force(CDBRemote& desk, const std::string& sql);
    bool Run(MYSQL* conn, const char* sql);

    std::string error;
    MYSQL* other = nullptr;
    std::mutex lock;
    std::atomic<int> counted{0};
    int armedAt = 0;
    std::atomic<bool> fired{false};
    std::string firedBefore;
};

// Under a deadlock forced before each statement of act in turn, one round each: prepare(round),
// then act(round), which returns the code the desk was told. effect(round) describes what the
// act of that round left (the same text for every round that left the same), and must be the
// whole of round 0's, which runs without a deadlock, when the desk was told done, and what it
// was before the act otherwise.
void UnderDeadlockBeforeEachStatement(ForcedDeadlock& deadlock, const std::function<void(int round)>& prepare,
                                      const std::function<int(int round)>& act,
                                      const std::function<std::string(int round)>& effect);

} // namespace testsupport
