/*
 * Performs blocking GET and POST requests, each transfer on a curl handle of its own that is freed
 * before the call returns. Curl pulls a streamed request body through one callback and pushes the
 * answer through another, which enforces the size limit; both record why they stopped, since curl
 * itself reports just a generic abort. GET repeats transfers and may change its route between
 * them, while POST sends its request once. Failures come back as text in the response.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

// curl_global_init is not thread-safe itself; a function-local static runs it once.
bool CurlReady()
{
    // The result is kept, so after a failed initialisation every later request fails at once
    // without another try.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct BodySink {
    CURL* handle = nullptr;  // null: the answer is kept whatever its status
    std::string* body = nullptr;
    std::size_t max = 0;
    bool full = false;
};

// Keeps the body up to the limit; with a handle only a 200 answer's body is wanted.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t len = size * count;
    long status = 200;
    if (sink->handle)
        curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return 0;  // stop reading an answer that will be retried
    // Cannot wrap, because the body never grows past max. With max 10, 8 bytes held and 5
    // arriving, 2 are kept and full is set; an answer of exactly 10 bytes leaves full unset.
    const size_t room = sink->max - sink->body->size();
    const size_t take = std::min(len, room);
    sink->body->append(data, take);
    if (take < len) {
        sink->full = true;
        return 0;  // stopping here is the limit, not a failure
    }
    return len;
}

// What every request of ours shares: the URL, the protocols, the time limits.
void ApplyCommonOptions(CURL* c, const std::string& url, char* errbuf)
{
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kHttpConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kHttpTotalTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads call this too
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
}

HeaderList MakeHeaders()
{
    const std::string agent = std::string("User-Agent:") + kHttpUserAgent;
    curl_slist* list = nullptr;
    for (const char* line : {kHttpAcceptHeader, kHttpLanguageHeader, agent.c_str()}) {
        // Curl copies the line, so agent may go out of scope afterwards. On failure the old list
        // is untouched and still has to be freed here.
        curl_slist* next = curl_slist_append(list, line);
        if (!next) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = next;
    }
    return HeaderList(list);
}

struct Transfer {
    CURLcode code = CURLE_OK;
    long status = 0;
    bool full = false;
    std::string body;
    std::string error;
};

// Makes one GET and reports what happened without judging it. Status 0 means that no HTTP answer
// came; a status together with a failed code means that the answer broke off or WriteBody stopped
// it.
Transfer PerformOnce(const std::string& url, std::size_t maxBody, bool direct)
{
    Transfer t;
    EasyHandle h(curl_easy_init());
    HeaderList headers = MakeHeaders();
    if (!h || !headers) {
        // Hopeless knows this code, so HttpGet gives up instead of trying again without the proxy.
        t.code = CURLE_OUT_OF_MEMORY;
        t.error = "cannot create the HTTP request";
        return t;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    BodySink sink{h.get(), &t.body, maxBody, false};
    CURL* c = h.get();
    ApplyCommonOptions(c, url, errbuf);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (direct)
        curl_easy_setopt(c, CURLOPT_PROXY, "");  // empty overrides the proxy variables too

    t.code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
    t.full = sink.full;
    // Curl does not fill the buffer for every error, hence the general text as a fallback.
    if (t.code != CURLE_OK)
        t.error = errbuf[0] ? errbuf : curl_easy_strerror(t.code);
    return t;
}

// Retrying cannot mend these.
bool Hopeless(CURLcode code)
{
    return code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL ||
           code == CURLE_OUT_OF_MEMORY;
}

// Hands curl the streamed body, never more or fewer bytes than were declared.
struct SourceFeed {
    // The source is borrowed from the request, which must outlive the transfer; failure points to
    // a string literal and needs no freeing.
    const HttpBodySource* source = nullptr;
    std::uint64_t left = 0;
    const char* failure = nullptr;
};

size_t ReadSource(char* buf, size_t size, size_t count, void* user)
{
    auto* feed = static_cast<SourceFeed*>(user);
    // Capped by what is still owed: with 100000 bytes declared and room for 65536, a first read
    // may take 65536 and the next at most 34464. After that the answer is 0, which tells curl the
    // body is finished.
    const std::uint64_t room = std::min<std::uint64_t>(size * count, feed->left);
    if (room == 0)
        return 0;
    const long long n = (*feed->source)(buf, static_cast<std::size_t>(room));
    if (n < 0 || static_cast<std::uint64_t>(n) > room) {
        feed->failure = "the request body could not be read";
        return CURL_READFUNC_ABORT;
    }
    // Bytes are still owed here, so an early end aborts the request rather than sending a short
    // body.
    if (n == 0) {
        feed->failure = "the request body ended before its declared length";
        return CURL_READFUNC_ABORT;
    }
    feed->left -= static_cast<std::uint64_t>(n);
    return static_cast<size_t>(n);
}

// Netscape cookie-file lines: domain, tail match, path, secure, expiry, name, value.
std::vector<std::pair<std::string, std::string>> ReceivedCookies(CURL* c)
{
    std::vector<std::pair<std::string, std::string>> out;
    curl_slist* raw = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_COOKIELIST, &raw) != CURLE_OK)
        return out;
    // The list from curl belongs to the caller; the holder frees it on return.
    const HeaderList list(raw);
    for (const curl_slist* l = list.get(); l; l = l->next) {
        std::vector<std::string> fields;
        std::string line(l->data);
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        // The text after the last tab. A cookie with an empty value ends in a tab and so still has
        // its seventh field.
        fields.push_back(line.substr(start));
        if (fields.size() >= 7)
            out.emplace_back(fields[5], fields[6]);
    }
    return out;
}

}  // namespace

HttpPostResponse HttpPost(const HttpPostRequest& request)
{
    HttpPostResponse r;
    if (!CurlReady()) {
        r.error = "the HTTP library could not be initialised";
        return r;
    }
    EasyHandle h(curl_easy_init());
    curl_slist* raw = nullptr;
    bool listOk = true;
    // An empty "Expect:" keeps curl from waiting for a 100 answer before large bodies.
    std::vector<std::string> lines = request.headers;
    lines.emplace_back("Expect:");
    for (const std::string& line : lines) {
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (!next) {
            listOk = false;
            break;
        }
        raw = next;
    }
    // Takes ownership even when a line could not be added, so the partial list is freed on the
    // early return too.
    const HeaderList headers(raw);
    if (!h || !listOk) {
        r.error = "cannot create the HTTP request";
        return r;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = h.get();
    ApplyCommonOptions(c, request.url, errbuf);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // the cookie engine, to read back what was set
    // Sent as it stands and kept out of the cookie engine, so it does not turn up among the
    // received cookies.
    if (!request.cookie.empty())
        curl_easy_setopt(c, CURLOPT_COOKIE, request.cookie.c_str());
    SourceFeed feed{&request.source, request.sourceLength, nullptr};
    if (request.source) {
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kHttpUploadBlock));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadSource);
        curl_easy_setopt(c, CURLOPT_READDATA, &feed);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.sourceLength));
    } else {
        // Curl does not copy this body; it stays valid because request outlives the call. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    // Past the limit the transfer stops and the request fails.
    BodySink reply{nullptr, &r.body, request.maxReply, false};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    r.cookies = ReceivedCookies(c);
    // Speaks of the transfer, not the status: a 500 answer read to its end is ok, and the caller
    // must check status.
    r.ok = code == CURLE_OK;
    // The limit and the feed's own reason come before curl's text, which would only say that a
    // callback stopped the transfer.
    if (reply.full)
        r.error = "the answer is longer than " + std::to_string(request.maxReply) + " bytes";
    else if (!r.ok)
        r.error = feed.failure ? feed.failure : errbuf[0] ? errbuf : curl_easy_strerror(code);
    return r;
}

std::string HttpReplyExcerpt(const std::string& body, std::size_t maxBytes)
{
    if (body.size() <= maxBytes)
        return body;
    // Since the body is longer than maxBytes, body[cut] exists. If a three-byte character starts
    // at byte 2 and maxBytes is 4, cut moves from 4 to 2 and the whole character is dropped. The
    // size note is added on top of maxBytes.
    std::size_t cut = maxBytes;
    // Not inside a UTF-8 sequence: back to the byte that starts a character.
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80)
        --cut;
    return body.substr(0, cut) + "…(" + std::to_string(body.size()) + " bytes)";
}

HttpResponse HttpGet(const std::string& url, std::size_t maxBody)
{
    HttpResponse r;
    if (!CurlReady()) {
        r.error = "the HTTP library could not be initialised";
        return r;
    }
    bool direct = false;  // once the proxy path failed, later attempts go direct
    // Only a non-200 answer counts as an attempt. One failed connection and then three 500 answers
    // make four requests, the last three direct, with no pause between them.
    for (int attempt = 0; attempt < kHttpMaxAttempts;) {
        Transfer t = PerformOnce(url, maxBody, direct);
        ++r.requests;
        // No answer at all: the first time, the same attempt is repeated without the proxy; a
        // second failure ends the call. If an earlier attempt was answered, r.status keeps that
        // value.
        if (t.status == 0) {
            if (!direct && !Hopeless(t.code)) {
                direct = true;
                continue;
            }
            r.error = t.error.empty() ? "no answer" : t.error;
            return r;
        }
        r.status = static_cast<int>(t.status);
        if (t.status == 200) {
            r.ok = true;
            // A 200 answer is a success even if reading broke off or hit the limit; complete and
            // error tell the caller that the body is partial.
            r.complete = t.code == CURLE_OK;
            if (t.full)
                r.error = "body cut at the limit";
            else if (t.code != CURLE_OK)
                r.error = "body incomplete: " + t.error;
            r.body = std::move(t.body);
            return r;
        }
        ++attempt;
    }
    r.error = "HTTP status " + std::to_string(r.status) + " after " +
              std::to_string(kHttpMaxAttempts) + " attempts";
    return r;
}
