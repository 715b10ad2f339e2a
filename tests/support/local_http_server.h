#pragma once
// A scripted HTTP server on 127.0.0.1 for tests: one thread, one connection at a time.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LocalHttpServer {
public:
    struct Answer {
        Answer(int status_ = 200, std::string body_ = {}, std::string headers_ = {})
            : status(status_), body(std::move(body_)), headers(std::move(headers_)) {}
        int status;
        std::string body;
        std::string headers;  // extra header lines, each ending in "\r\n"
        // Send only this many body bytes, then close (Content-Length still tells the whole).
        std::size_t cutAfter = std::string::npos;
    };
    struct Request {
        std::string target;  // path and query as sent
        std::string head;    // request line and header lines
        std::string body;    // the Content-Length bytes that followed the head
        // The value of the first header of that name (case-insensitive), trimmed.
        std::string Header(const std::string& name) const;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Started() const { return listenFd_ >= 0; }
    int Port() const { return port_; }
    std::string Url(const std::string& target) const;

    // Answers for target, one per request in turn; the last one repeats.
    // Targets without a script get 404.
    void Script(const std::string& target, std::vector<Answer> answers);
    int Count(const std::string& target) const;
    // A slow server: while held, every request is read and counted but its answer waits
    // until Release (or the server's end).
    void Hold();
    void Release();
    std::vector<Request> Requests() const;

private:
    void Run();
    void Serve(int fd);
    Answer NextAnswer(Request request);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::map<std::string, std::vector<Answer>> scripts_;
    std::map<std::string, int> counts_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that is bound but not listening: connecting is refused,
// and nobody else can take it while this object lives.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
