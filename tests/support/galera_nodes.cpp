/*
 * Controls the nodes of a local three-node Galera cluster and reads from a chosen one. Processes
 * are followed through pid files and /proc, and started by the galera script, all under the
 * directory named in the environment. Reads go through CausalReader, which keeps one connection
 * and replaces it after a failure until the time is up; the one-off query and the check of the
 * whole cluster build on it.
 */
#include "galera_nodes.h"

#include "test_server.h"
#include "wait.h"

#include "data/text/textutil.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string GaleraDir()
{
    const char* dir = std::getenv("TESSEL_TEST_GALERA_DIR");
    return dir ? dir : "";
}

std::string FileText(const std::string& path)
{
    // A missing file gives an empty text, which NodePid turns into 0 and Gone takes as a process
    // that has ended.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

pid_t NodePid(int n)
{
    return std::atoi(FileText(StrFormat("%s/node%d/mysqld.pid", GaleraDir().c_str(), n)).c_str());
}

bool Gone(pid_t pid)
{
    const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    // The line looks like "123 (mysqld) S 1 ...", with the state letter after the name. The search
    // runs from the right because a name may itself hold ") ". A zombie (Z) has already exited, so
    // it counts as gone.
    const size_t end = stat.rfind(") ");
    return end == std::string::npos || stat[end + 2] == 'Z' || stat[end + 2] == 'X';
}

bool Galera(const std::string& command, const std::string& args, const std::string& log)
{
    // args stays unquoted so that it can carry several words.
    const std::string cmd = StrFormat("'%s/scripts/galera' %s '%s' %s >> '%s/%s' 2>&1", TESSEL_SOURCE_DIR,
                                      command.c_str(), GaleraDir().c_str(), args.c_str(), GaleraDir().c_str(),
                                      log.c_str());
    return std::system(cmd.c_str()) == 0;
}

bool StartNodeAgainWhenGone(int n, pid_t pid)
{
    // SIGKILL is delivered at once, but the process takes a moment to go.
    WaitUntil([pid] { return Gone(pid); }, std::chrono::seconds(60));
    return Galera("node-start", std::to_string(n), StrFormat("node%d-restart.log", n));
}

bool IsConnectionLoss(int code)
{
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONN_HOST_ERROR ||
           code == ER_UNKNOWN_COM_ERROR /* 1047: a node not yet ready */;
}

CausalReader::CausalReader(const RemoteSettings& base, int node) : settings(base)
{
    if (node > 0)
        settings.port = ClusterNodePort(node);
}

// Returns the code of the last read, or -1 if no connection was ever ready. read may run several
// times, so it must bear repeating; any error, not just a lost line, drops the connection and
// tries again.
int CausalReader::Read(const std::function<int(CDBRemote&)>& read, std::chrono::seconds timeout)
{
    int rc = -1;
    WaitUntil(
        [&] {
            if (!conn) {
                auto made = std::make_unique<CDBRemote>(settings);
                // With wsrep_sync_wait=1 a read waits until the node has applied what the cluster
                // committed before it. conn is set only after this succeeds, so no kept connection
                // lacks it.
                if (made->Open() != 0 || made->ExecuteUtf8("set session wsrep_sync_wait=1") != 0)
                    return false;
                conn = std::move(made);
            }
            rc = read(*conn);
            if (rc != 0)
                conn.reset();
            return rc == 0;
        },
        timeout);
    return rc;
}

std::string CausalReader::Text(const std::string& sql)
{
    std::string result = "<error>";
    Read([&](CDBRemote& c) {
        QString out = QStringLiteral("<null>");
        const int rc = c.QueryText(sql, out);
        if (rc == 0)
            result = out.toStdString();
        return rc;
    });
    return result;
}

std::string OnNode(const RemoteSettings& settings, int node, const std::string& sql)
{
    return CausalReader(settings, node).Text(sql);
}

bool ClusterWhole(const RemoteSettings& settings, std::chrono::seconds timeout)
{
    return WaitUntil(
        [&] {
            // All three nodes must pass in the same attempt. The names sort with the cluster size
            // first, so a node that sees only two members gives "2,Synced" and fails.
            for (int n : {1, 2, 3})
                if (OnNode(settings, n, "select group_concat(variable_value order by variable_name) from"
                                        " information_schema.global_status where variable_name in"
                                        " ('wsrep_cluster_size', 'wsrep_local_state_comment')") != "3,Synced")
                    return false;
            return true;
        },
        timeout);
}

} // namespace testsupport
