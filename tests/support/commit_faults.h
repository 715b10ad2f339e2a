#pragma once
// The faults an act's commit meets in the tests, injected for real: the desk's connection killed
// by KILL from a second connection just before its commit goes out or just after it has gone,
// and its line cut (CutProxy) before the commit reaches the server or at the server's answer.

#include "cut_proxy.h"
#include "data/dbremote.h"

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

enum class CommitFault { KillBefore, KillOnceSent, CutBefore, CutAtAnswer };

const std::vector<CommitFault>& AllCommitFaults();
const char* NameOf(CommitFault fault);

// Settings that reach the server through the proxy.
RemoteSettings ThroughProxy(const RemoteSettings& direct, const CutProxy& proxy);
// Gives the proxy a killer that reaches the server by direct.
void SetDirectKiller(CutProxy& proxy, const RemoteSettings& direct);

// Arms the fault for the next commit that goes through the proxy (its killer set).
void ArmCommitFault(CommitFault fault, CutProxy& proxy);

// A proxy in front of the server of direct, with its killer, that the program's stores reach
// (remote.ini points at it); null when it cannot listen or remote.ini cannot be written.
std::unique_ptr<CutProxy> ProxyForStores(const RemoteSettings& direct);
// Under each fault in turn, rounds times: prepare(n), the fault armed, then act(n); n counts
// every round from 0. The fault's name is in the trace of what act finds.
void RunUnderEachCommitFault(CutProxy& proxy, int rounds, const std::function<void(int n)>& prepare,
                             const std::function<void(int n)>& act);

} // namespace testsupport
