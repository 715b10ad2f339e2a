#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

// curl_global_init is not thread-safe itself; a function-local static runs it once.
bool CurlReady()
{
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
    CURL* handle = nullptr;
    std::string* body = nullptr;
    std::size_t max = 0;
    bool full = false;
};

// Keeps the body of a 200 answer up to the limit; anything else is not wanted.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t len = size * count;
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return 0;  // stop reading an answer that will be retried
    const size_t room = sink->max - sink->body->size();
    const size_t take = std::min(len, room);
    sink->body->append(data, take);
    if (take < len) {
        sink->full = true;
        return 0;  // stopping here is the limit, not a failure
    }
    return len;
}

HeaderList MakeHeaders()
{
    const std::string agent = std::string("User-Agent:") + kHttpUserAgent;
    curl_slist* list = nullptr;
    for (const char* line : {kHttpAcceptHeader, kHttpLanguageHeader, agent.c_str()}) {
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

Transfer PerformOnce(const std::string& url, std::size_t maxBody, bool direct)
{
    Transfer t;
    EasyHandle h(curl_easy_init());
    HeaderList headers = MakeHeaders();
    if (!h || !headers) {
        t.code = CURLE_OUT_OF_MEMORY;
        t.error = "cannot create the HTTP request";
        return t;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    BodySink sink{h.get(), &t.body, maxBody, false};
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kHttpConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kHttpTotalTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads call this too
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (direct)
        curl_easy_setopt(c, CURLOPT_PROXY, "");  // empty overrides the proxy variables too

    t.code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
    t.full = sink.full;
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

}  // namespace

HttpResponse HttpGet(const std::string& url, std::size_t maxBody)
{
    HttpResponse r;
    if (!CurlReady()) {
        r.error = "the HTTP library could not be initialised";
        return r;
    }
    bool direct = false;  // once the proxy path failed, later attempts go direct
    for (int attempt = 0; attempt < kHttpMaxAttempts;) {
        Transfer t = PerformOnce(url, maxBody, direct);
        ++r.requests;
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
