#pragma once
// The nodes of the cluster scripts/test --galera starts (TESSEL_TEST_GALERA_DIR): their
// processes, scripts/galera's commands on them, and reads that wait for the cluster.

#include "data/dbremote.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

// The cluster's folder; empty on a single server.
std::string GaleraDir();

// A file's text; empty when it cannot be read.
std::string FileText(const std::string& path);

// Node n's server process.
pid_t NodePid(int n);

// Whether a process has gone: a killed one that its parent has not reaped yet is a zombie, which
// kill(pid, 0) still finds.
bool Gone(pid_t pid);

// scripts/galera's command (node-start, balancer-stop ...) on the test's cluster, its output
// added to the log of that name in the cluster's folder; true when it succeeded.
bool Galera(const std::string& command, const std::string& args, const std::string& log);

// Node n started again once its killed process pid has gone; true when it started.
bool StartNodeAgainWhenGone(int n, pid_t pid);

// A thread (a node's restart, say) joined however the test ends: a failed assertion leaves early.
struct JoinedAtEnd {
    std::thread& thread;
    ~JoinedAtEnd()
    {
        if (thread.joinable())
            thread.join();
    }
};

// A client code that says the statement reached no serving node.
bool IsConnectionLoss(int code);

// Reads on node n (0: through the balancer) with causal reads: what any node committed is
// seen. A node may be busy giving a restarted node its state (1047 meanwhile), or down: the
// read is made again on a new connection until it answers, so only what it answers is judged.
class CausalReader {
public:
    CausalReader(const RemoteSettings& settings, int node);
    // Runs read until it returns 0 or the timeout passes; its last code.
    int Read(const std::function<int(CDBRemote&)>& read, std::chrono::seconds timeout = std::chrono::seconds(60));
    // The first column of the one row sql gives ("<error>" when none came in time).
    std::string Text(const std::string& sql);

private:
    RemoteSettings settings;
    std::unique_ptr<CDBRemote> conn;
};

// Node n's answer to sql with causal reads, as CausalReader::Text.
std::string OnNode(const RemoteSettings& settings, int node, const std::string& sql);

// Waits until every node is Synced in a cluster of three: the tests after a fault find it whole.
bool ClusterWhole(const RemoteSettings& settings, std::chrono::seconds timeout = std::chrono::seconds(60));

} // namespace testsupport
