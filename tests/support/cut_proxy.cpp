/*
 * Relays TCP connections to the test server, with one acceptor thread and one pump thread per
 * connection, and breaks them on request. The acceptor pairs each client it keeps with a server
 * connection; the pump copies bytes both ways, splitting the client's stream into packets to find
 * a commit. Callers steer the threads through atomics: one pump claims the armed cut, and the
 * acceptor applies away and confirms it through listening. For shutdown, stopping is set before a
 * byte goes into the wake pipe; nobody reads that byte, so it wakes every poll.
 */
#include "cut_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace testsupport {

// Both sockets of one connection, shared by the acceptor and the pump. The last owner to go closes
// them, so a return from Pump is what cuts the line at both ends.
struct CutProxy::Line {
    int client = -1;
    int server = -1;
    ~Line()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

namespace {
bool SendAll(int fd, const char* data, size_t size)
{
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error instead of a SIGPIPE that would end the process.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A client packet of the MySQL protocol that runs "commit" (COM_QUERY, 0x03).
bool IsCommit(const std::string& packet)
{
    if (packet.size() < 5 || static_cast<unsigned char>(packet[4]) != 0x03)
        return false;
    std::string text;
    for (size_t i = 5; i < packet.size(); ++i)
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(packet[i])));
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text.compare(first, 6, "commit") == 0;
}

int ConnectTo(const std::string& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

CutProxy::CutProxy(const std::string& host, int serverPortIn) : serverHost(host), serverPort(serverPortIn)
{
    // Listening starts before the thread does, so Port() is valid once the constructor returns.
    // After a failure port stays 0 and no acceptor runs.
    if (::pipe(wake) != 0 || !Listen(0))
        return;
    acceptor = std::thread([this] { AcceptLoop(); });
}

CutProxy::~CutProxy()
{
    stopping = true;
    if (wake[1] >= 0 && ::write(wake[1], "x", 1) < 0) {
    }
    // The acceptor is joined first because it alone adds to pumps. The descriptors are closed
    // after the joins, since the threads poll them until then.
    if (acceptor.joinable())
        acceptor.join();
    for (std::thread& t : pumps)
        t.join();
    if (listenFd >= 0)
        ::close(listenFd);
    for (int fd : wake)
        if (fd >= 0)
            ::close(fd);
}

bool CutProxy::Listen(int wantedPort)
{
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(wantedPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 128) != 0 || ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
        return false;
    }
    // With wantedPort 0 the system chooses, and getsockname has put its choice in addr. Reopening
    // passes this port again, so clients find the proxy where it was.
    port = ntohs(addr.sin_port);
    listening = true;
    return true;
}

// Needs a running acceptor (Ok()), which alone changes listening after construction. Switching
// between No and CloseAtGreeting does not wait, as the port listens in both.
void CutProxy::SetAway(Away how)
{
    away = how;
    // The acceptor closes or reopens the port; the caller goes on once it has.
    const bool wantListening = how != Away::NotListening;
    while (listening != wantListening)
        std::this_thread::yield();
}

void CutProxy::AcceptLoop()
{
    while (!stopping) {
        const bool wantListening = away != Away::NotListening;
        if (wantListening && listenFd < 0)
            Listen(port);
        if (!wantListening && listenFd >= 0) {
            ::close(listenFd);
            listenFd = -1;
            listening = false;
        }
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
        // SetAway writes nothing to the pipe, so the 5 ms timeout is what makes an idle loop look
        // at away again. While the port is closed only the pipe is polled.
        if (::poll(fds, listenFd >= 0 ? 2 : 1, 5) <= 0 || !(listenFd >= 0 && (fds[1].revents & POLLIN)))
            continue;
        const int client = ::accept(listenFd, nullptr, nullptr);
        if (client < 0)
            continue;
        ++connects;
        if (away == Away::CloseAtGreeting) {
            ::close(client);
            continue;
        }
        auto line = std::make_shared<Line>();
        line->client = client;
        line->server = ConnectTo(serverHost, serverPort);
        if (line->server < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex);
        pumps.emplace_back([this, line] { Pump(line); });
    }
}

void CutProxy::Pump(std::shared_ptr<Line> line)
{
    std::string fromClient;
    bool dropAnswer = false;
    // The server's thread, from its greeting: protocol byte, version text, then the id.
    unsigned long thread = 0;
    bool greeted = false;
    char buffer[65536];
    while (!stopping) {
        pollfd fds[3] = {{line->client, POLLIN, 0}, {line->server, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN))
            return;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(line->server, buffer, sizeof buffer, 0);
            if (n > 0 && !greeted) {
                greeted = true;
                const std::string greeting(buffer, static_cast<size_t>(n));
                const size_t end = greeting.find('\0', 5);
                // All four id bytes must be in this first read, else thread stays 0. They come
                // lowest first, so the loop runs from the last: 2A 01 00 00 gives 0x12A, which is
                // 298.
                if (end != std::string::npos && end + 4 < greeting.size())
                    for (int i = 3; i >= 0; --i)
                        thread = thread << 8 | static_cast<unsigned char>(greeting[end + 1 + static_cast<size_t>(i)]);
            }
            // The server's answer to the cut commit: it stands on the server, the desk never hears.
            if (n <= 0 || dropAnswer || !SendAll(line->client, buffer, static_cast<size_t>(n)))
                return;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(line->client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            fromClient.append(buffer, static_cast<size_t>(n));
            // Whole packets only: 3 bytes of length, 1 of sequence, then the payload.
            while (fromClient.size() >= 4) {
                // The length is little-endian and leaves out the 4 header bytes: a plain "commit"
                // has 07 00 00 (command byte and six letters), 11 bytes in all. An incomplete
                // packet stays in fromClient until later reads complete it.
                const size_t length = static_cast<unsigned char>(fromClient[0]) |
                                      static_cast<unsigned char>(fromClient[1]) << 8 |
                                      static_cast<unsigned char>(fromClient[2]) << 16;
                if (fromClient.size() < 4 + length)
                    break;
                const std::string packet = fromClient.substr(0, 4 + length);
                fromClient.erase(0, 4 + length);
                if (IsCommit(packet)) {
                    Cut expected = armed.load();
                    // Several pumps may see a commit at once; the exchange lets one of them take
                    // the cut and disarm it, and the others forward theirs as usual. On success
                    // expected still holds the kind of cut.
                    if (expected != Cut::None && armed.compare_exchange_strong(expected, Cut::None)) {
                        ++cuts;
                        // Returning with the packet unsent closes the server's side while the
                        // transaction is still open.
                        if (expected == Cut::BeforeCommit)
                            return;
                        if (expected == Cut::KillBeforeCommit && killer)
                            killer(thread);
                        dropAnswer = expected == Cut::AtCommitAnswer;
                        if (!SendAll(line->server, packet.data(), packet.size()))
                            return;
                        if (expected == Cut::KillOnceSent && killer)
                            killer(thread);
                        // The packet has gone out above; falling through would send the commit
                        // twice.
                        continue;
                    }
                }
                if (!SendAll(line->server, packet.data(), packet.size()))
                    return;
            }
        }
    }
}

} // namespace testsupport
