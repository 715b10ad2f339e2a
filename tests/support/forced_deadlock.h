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

// A fault forced on a desk's transaction just before one of its statements. Counts the
// statements that any store of the process sends inside a transaction (the act's token and
// COMMIT included) and forces the fault just before the n-th of them (1-based), once.
class FaultBeforeStatement {
public:
    FaultBeforeStatement();
    virtual ~FaultBeforeStatement();
    FaultBeforeStatement(const FaultBeforeStatement&) = delete;
    FaultBeforeStatement& operator=(const FaultBeforeStatement&) = delete;
    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }

    // 0 only counts (and ends a fault that outlived its act).
    void Arm(int n);
    int Counted() const { return counted; }
    // Whether the fault was forced, and the statement it came before.
    bool Fired() const { return fired; }
    const std::string& FiredBefore() const { return firedBefore; }

protected:
    virtual void Force(CDBRemote& desk, const std::string& sql) = 0;
    // Every statement of the process's stores but the harness's own, before it goes.
    virtual void Watch(CDBRemote& /*desk*/, const std::string& /*sql*/) {}
    // Called by Arm, before it counts anew.
    virtual void Rearmed() {}
    // The derived fault's destructor calls it: no statement reaches a half-destroyed fault.
    void StopWatching();
    // Marks the harness's own statements on this thread while it lives.
    struct Own {
        Own();
        ~Own();
    };
    bool Run(MYSQL* conn, const char* sql);

    std::string error;

private:
    std::mutex lock;
    std::atomic<int> counted{0};
    int armedAt = 0;
    std::atomic<bool> fired{false};
    std::string firedBefore;
};

// A real deadlock.
class ForcedDeadlock : public FaultBeforeStatement {
public:
    // Makes the probe tables on the database of direct; Ok() tells whether it could.
    explicit ForcedDeadlock(const RemoteSettings& direct);
    ~ForcedDeadlock() override;

private:
    void Force(CDBRemote& desk, const std::string& sql) override;

    MYSQL* other = nullptr;
};

// Under a fault forced before each statement of act in turn, one round each: prepare(round),
// then act(round), which returns the code the desk was told. effect(round) describes what the
// act of that round left (the same text for every round that left the same), and must be the
// whole of round 0's, which runs without a fault, when the desk was told done, and what it was
// before the act otherwise. With mustBeDone every round must be told done.
void UnderFaultBeforeEachStatement(FaultBeforeStatement& fault, const std::function<void(int round)>& prepare,
                                   const std::function<int(int round)>& act,
                                   const std::function<std::string(int round)>& effect, bool mustBeDone = false);

inline void UnderDeadlockBeforeEachStatement(ForcedDeadlock& deadlock, const std::function<void(int round)>& prepare,
                                             const std::function<int(int round)>& act,
                                             const std::function<std::string(int round)>& effect)
{
    UnderFaultBeforeEachStatement(deadlock, prepare, act, effect);
}

} // namespace testsupport
