// The balancer's agent for a local Galera cluster (scripts/galera): for each node, a port that
// answers "up" while the node is Synced and "down" otherwise, so that HAProxy checks the nodes
// with a connection of its own instead of forking a check for every test.
//   galera_agent PORT SOCKET [PORT SOCKET ...]
// Each node is asked over its socket as root, on one connection kept open between answers.
#include <mysql.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class NodeState {
public:
    explicit NodeState(std::string socketPath) : socket(std::move(socketPath)) {}
    ~NodeState() { Drop(); }

    // The node's wsrep state ("Synced", "Joined", "Donor/Desynced"...), or why it has none.
    std::string Read()
    {
        if (!conn && !Connect())
            return "unreachable";
        static const char kQuery[] = "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'";
        if (mysql_query(conn, kQuery) != 0) {
            Drop();
            return "unreachable";
        }
        std::string state = "unknown";
        if (MYSQL_RES* res = mysql_store_result(conn)) {
            if (MYSQL_ROW row = mysql_fetch_row(res); row && row[1])
                state = row[1];
            mysql_free_result(res);
        }
        return state;
    }

private:
    bool Connect()
    {
        conn = mysql_init(nullptr);
        // A node that hangs must not hold the answer longer than the balancer waits for it.
        const unsigned int seconds = 1;
        mysql_options(conn, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
        mysql_options(conn, MYSQL_OPT_READ_TIMEOUT, &seconds);
        mysql_options(conn, MYSQL_OPT_WRITE_TIMEOUT, &seconds);
        if (mysql_real_connect(conn, "localhost", "root", "", nullptr, 0, socket.c_str(), 0))
            return true;
        Drop();
        return false;
    }

    void Drop()
    {
        if (conn)
            mysql_close(conn);
        conn = nullptr;
    }

    std::string socket;
    MYSQL* conn = nullptr;
};

int Listen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Serve(int listener, std::string socketPath)
{
    NodeState node(std::move(socketPath));
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        const std::string state = node.Read();
        // "down" with the state after '#' shows on the balancer's status as the reason.
        const std::string answer = state == "Synced" ? "up\n" : "down #" + state + "\n";
        (void)!write(client, answer.data(), answer.size());
        close(client);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s PORT SOCKET [PORT SOCKET ...]\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (mysql_library_init(0, nullptr, nullptr) != 0)
        return 1;
    std::vector<std::thread> nodes;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int port = std::atoi(argv[i]);
        const int fd = Listen(port);
        if (fd < 0) {
            std::fprintf(stderr, "galera_agent: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
            return 1;
        }
        nodes.emplace_back(Serve, fd, std::string(argv[i + 1]));
    }
    for (std::thread& t : nodes)
        t.join();
    return 0;
}
