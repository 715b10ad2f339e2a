#pragma once
// A cluster node told to turn statements away (wsrep_reject_queries=ALL: it answers 1047, as a
// node out of the primary component does) just before one of a desk's statements. It serves
// again once the desk has been turned away at a BEGIN of its own, that is once the desk waits
// for it; else when the fault is armed anew.

#include "forced_deadlock.h"

namespace testsupport {

class NodeTurnsAway : public FaultBeforeStatement {
public:
    NodeTurnsAway() = default;
    ~NodeTurnsAway() override;
    // The BEGINs the desks were turned away at, over all rounds.
    int BeginsTurnedAway() const { return beginsTurnedAway; }

private:
    void Force(CDBRemote& desk, const std::string& sql) override;
    void Watch(CDBRemote& desk, const std::string& sql) override;
    void Rearmed() override;
    void Serve();

    std::mutex nodeLock;
    // The admin connection to the desk's node, while it turns statements away.
    MYSQL* node = nullptr;
    int begins = 0;
    std::atomic<int> beginsTurnedAway{0};
};

} // namespace testsupport
