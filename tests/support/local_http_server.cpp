/*
 * Runs a scripted HTTP/1.1 server on loopback and reserves ports that refuse connections. The
 * constructor binds, listens and starts one thread; Run accepts a connection, and Serve reads its
 * request, asks NextAnswer for the reply, waits while the server is held, then sends the reply and
 * closes. Connections are served one after another, so a held answer also keeps later clients
 * waiting. Scripts, counts, recorded requests and the hold flag are shared with the test's threads
 * under mutex_, while stop_ is atomic.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>

namespace {

// The server gives up by itself even if a test forgets it.
constexpr auto kLifetime = std::chrono::seconds(120);
constexpr int kPollMs = 50;
constexpr int kIoWaitMs = 2000;
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. Returns a
// bound socket that is not listening yet and belongs to the caller, or -1 with port left
// untouched.
int BindLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// False on a timeout and on a poll error alike. A hang-up also counts as ready, so the recv or
// send that follows is what finds it out.
bool WaitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    return poll(&p, 1, ms) > 0;
}

void SendAll(int fd, const char* data, std::size_t len)
{
    while (len > 0 && WaitFor(fd, POLLOUT, kIoWaitMs)) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL keeps a client that
        // has already closed from ending the test process with SIGPIPE.
        const ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::string LocalHttpServer::Request::Header(const std::string& name) const
{
    const std::string want = Lower(name) + ":";
    // Starting at the first line break skips the request line, so it can never match as a header.
    std::size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? end : end - start);
        if (Lower(line.substr(0, want.size())) == want) {
            const std::size_t first = line.find_first_not_of(" \t", want.size());
            const std::size_t last = line.find_last_not_of(" \t");
            return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
        }
        pos = end;
    }
    return {};
}

LocalHttpServer::LocalHttpServer()
{
    listenFd_ = BindLoopback(port_);
    if (listenFd_ < 0)
        return;
    if (listen(listenFd_, 16) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return;
    }
    thread_ = std::thread(&LocalHttpServer::Run, this);
}

LocalHttpServer::~LocalHttpServer()
{
    // A held Serve waits on released_ without a timeout, so the hold must be lifted before the
    // join, which would otherwise never return.
    Release();
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    // Closed only after the join, because Run polls this socket until it ends.
    if (listenFd_ >= 0)
        close(listenFd_);
}

void LocalHttpServer::Hold()
{
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void LocalHttpServer::Release()
{
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

std::string LocalHttpServer::Url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void LocalHttpServer::Script(const std::string& target, std::vector<Answer> answers)
{
    // The count of target is kept: a script set after two requests starts at its third answer, or
    // at its last if it is shorter.
    std::lock_guard lock(mutex_);
    scripts_[target] = std::move(answers);
}

int LocalHttpServer::Count(const std::string& target) const
{
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(target);
    return it == counts_.end() ? 0 : it->second;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::Run()
{
    const auto deadline = std::chrono::steady_clock::now() + kLifetime;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        // The short poll is what lets the loop notice stop_ and the deadline while no client
        // connects.
        if (!WaitFor(listenFd_, POLLIN, kPollMs))
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Serve(fd);
        close(fd);
    }
}

LocalHttpServer::Answer LocalHttpServer::NextAnswer(Request request)
{
    std::lock_guard lock(mutex_);
    // Copied first, since request is moved into requests_ before the script is looked up.
    const std::string target = request.target;
    const int served = counts_[target]++;
    requests_.push_back(std::move(request));
    const auto it = scripts_.find(target);
    if (it == scripts_.end() || it->second.empty())
        return Answer(404);
    const auto& list = it->second;
    // served is the number of earlier requests for target. With two answers, 0 picks the first,
    // and 1, 2 and so on pick the second.
    return list[std::min<std::size_t>(static_cast<std::size_t>(served), list.size() - 1)];
}

void LocalHttpServer::Serve(int fd)
{
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead &&
           WaitFor(fd, POLLIN, kIoWaitMs)) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t headEnd = head.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return;
    // The last recv may have read past the blank line; those bytes already belong to the body.
    std::string body = head.substr(headEnd + 4);
    // Keeps the line break of the last header line and drops the blank line, the form Header walks
    // through.
    head.resize(headEnd + 2);
    Request probe{std::string(), head, std::string()};
    const std::string lengthText = probe.Header("Content-Length");
    // Without a Content-Length header the text is empty and the length 0, so no body is read.
    const std::size_t length = std::strtoull(lengthText.c_str(), nullptr, 10);
    while (body.size() < length && body.size() < kMaxBody && WaitFor(fd, POLLIN, kIoWaitMs)) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        body.append(buf, static_cast<std::size_t>(n));
    }
    body.resize(std::min(body.size(), length));

    // "GET /target HTTP/1.1"
    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    const std::string target =
        sp2 == std::string::npos ? std::string() : head.substr(sp1 + 1, sp2 - sp1 - 1);
    const Answer a = NextAnswer({target, head, std::move(body)});
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !holding_; });
    }

    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) + "\r\n";
    out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    out += a.headers;
    out += "\r\n";
    // With a body of 10 bytes and cutAfter 4, four bytes go out under a Content-Length of 10; the
    // default npos sends the whole body.
    out.append(a.body, 0, std::min(a.cutAfter, a.body.size()));
    SendAll(fd, out.data(), out.size());

    // Let the client read everything before the socket goes away.
    shutdown(fd, SHUT_WR);
    // Closing a socket with unread input can reset the connection and cost the client the end of
    // the answer. The loop ends when the client closes, after one quiet wait, or after 64 reads.
    for (int i = 0; i < 64 && WaitFor(fd, POLLIN, kIoWaitMs); ++i) {
        if (recv(fd, buf, sizeof buf, 0) <= 0)
            break;
    }
}

ClosedPort::ClosedPort()
{
    fd_ = BindLoopback(port_);
}

ClosedPort::~ClosedPort()
{
    if (fd_ >= 0)
        close(fd_);
}
