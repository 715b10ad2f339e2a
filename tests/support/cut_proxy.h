#pragma once
// A TCP proxy on a free loopback port in front of the test server, to cut a desk's line for
// real: it forwards every connection and, when told, cuts one at its next commit (before the
// commit reaches the server, or once the server has answered it, with the answer dropped), has
// the killer KILL its server thread there (before the commit goes on, or once it has), or turns
// connects away for a while as a restarting server or balancer does.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CutProxy {
public:
    enum class Cut { None, BeforeCommit, AtCommitAnswer, KillBeforeCommit, KillOnceSent };
    // How connects are turned away: closed right after they are taken (lost at the greeting),
    // or refused by a port that does not listen.
    enum class Away { No, CloseAtGreeting, NotListening };

    CutProxy(const std::string& host, int port);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    bool Ok() const { return port != 0; }
    int Port() const { return port; }
    // The next commit that any connection sends is cut so (once).
    void CutNextCommit(Cut how) { armed = how; }
    // Kills a server thread by its id, from a connection of its own (for the Kill cuts).
    void SetKiller(std::function<void(unsigned long)> kill) { killer = std::move(kill); }
    // Commits cut so far.
    int Cuts() const { return cuts; }
    // Connects taken (turned away ones included).
    int Connects() const { return connects; }
    // Returns once the proxy turns connects away so (or takes them again).
    void SetAway(Away how);

private:
    struct Line;
    bool Listen(int wantedPort);
    void AcceptLoop();
    void Pump(std::shared_ptr<Line> line);

    std::string serverHost;
    int serverPort;
    int port = 0;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<Cut> armed{Cut::None};
    std::atomic<Away> away{Away::No};
    std::atomic<bool> listening{false};
    std::atomic<int> cuts{0};
    std::atomic<int> connects{0};
    std::atomic<bool> stopping{false};
    std::function<void(unsigned long)> killer;
    std::mutex mutex;
    std::thread acceptor;
    std::vector<std::thread> pumps;
};

} // namespace testsupport
