#pragma once
// HTTP GET and POST over libcurl: one call, no state kept between calls, any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Every GET carries these headers, in this order.
inline constexpr const char* kHttpAcceptHeader = "Accept:*/*";
inline constexpr const char* kHttpLanguageHeader = "Accept-Language:zh-cn";
inline constexpr const char* kHttpUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/85.0.4183.83 Safari/537.36";

// Requests answered with a status other than 200 are repeated up to this many in all.
inline constexpr int kHttpMaxAttempts = 3;
// A dead or silent host must not hold the caller for ever.
inline constexpr long kHttpConnectTimeoutSeconds = 10;
inline constexpr long kHttpTotalTimeoutSeconds = 60;

struct HttpResponse {
    bool ok = false;        // a 200 answer came; body holds what was read of it
    bool complete = false;  // the whole body was read (not cut at the limit, no read error)
    int status = 0;         // status of the last answer; 0 when none came
    int requests = 0;       // requests sent, fallbacks included
    std::string body;       // at most maxBody bytes; empty unless ok
    std::string error;      // readable reason when !ok, or why the body is incomplete
};

// GETs url (UTF-8, already percent-encoded). A non-200 answer makes the next
// attempt; a failed connection is tried once more with the proxy disabled, then
// given up. The body is kept up to maxBody bytes; a read error keeps what came.
HttpResponse HttpGet(const std::string& url, std::size_t maxBody);

// The most of an answer to a POST that is kept: the web services answer in a few KB, and a
// reply past this is refused rather than held.
inline constexpr std::size_t kHttpMaxPostReply = 4 * 1024 * 1024;

// The start of an answer, cut on a character boundary, for a message or the debug output;
// a longer answer is marked with its size.
std::string HttpReplyExcerpt(const std::string& body, std::size_t maxBytes = 200);

// Streamed request bodies are pulled in blocks of this size.
inline constexpr std::size_t kHttpUploadBlock = 65536;

// Fills buf with up to room bytes of the body; returns the count, 0 at the end, -1 on a read error.
using HttpBodySource = std::function<long long(char* buf, std::size_t room)>;

struct HttpPostRequest {
    std::string url;                   // UTF-8, already percent-encoded
    std::vector<std::string> headers;  // "Name: value" lines, replacing libcurl's own of that name
    std::string cookie;                // "name=value" for the Cookie header; empty sends none
    std::string body;                  // the body, unless source is set
    HttpBodySource source;             // a streamed body of exactly sourceLength bytes
    std::uint64_t sourceLength = 0;
    std::size_t maxReply = kHttpMaxPostReply;  // a longer answer fails the request
};

struct HttpPostResponse {
    bool ok = false;   // the whole request went out and an answer was read to its end
    int status = 0;    // 0 when no answer came
    std::string body;  // what was read of the answer (at most maxReply bytes), whatever its status
    std::vector<std::pair<std::string, std::string>> cookies;  // cookies the answer set: name, value
    std::string error;  // readable reason when !ok
};

// One HTTP/1.1 POST: redirects are not followed and nothing is repeated, since the
// server may already have acted on it.
HttpPostResponse HttpPost(const HttpPostRequest& request);
