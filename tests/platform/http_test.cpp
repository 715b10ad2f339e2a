/*
 * Runs HttpGet, HttpPost and HttpReplyExcerpt and checks both what the caller gets back and how
 * many requests were spent on it. A test scripts answers for a target path on the fixture's local
 * server, fetches that target's Url, then compares the response with the count the server kept.
 * The fixture takes the proxy variables out of the environment first, so that the machine's own
 * settings cannot divert a request.
 */
#include "platform/http.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

using Answer = LocalHttpServer::Answer;

// Proxy variables of the environment, put back after each test.
class HttpGetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variables are saved before the server is checked: TearDown runs even when that
        // assertion fails, and it can only put back what is in saved_.
        for (const char* name : kProxyVars) {
            const char* v = std::getenv(name);
            // The value is copied, since the pointer from getenv may not outlive the change to the
            // environment below. An empty optional means "was not set", which differs from set to
            // an empty text.
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(name);
        }
        ASSERT_TRUE(server_.Started());
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            // A variable that was not there is removed again, which also undoes an http_proxy set
            // by a test.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    static constexpr const char* kProxyVars[] = {"http_proxy", "https_proxy", "all_proxy",
                                                  "ALL_PROXY", "no_proxy", "NO_PROXY"};
    std::map<std::string, std::optional<std::string>> saved_;
    // Each test gets a new fixture object and with it a new server, so the request counts start
    // from zero.
    LocalHttpServer server_;
};

TEST_F(HttpGetTest, NonOkAnswersAreRetriedUpToThreeRequests)
{
    struct Case {
        const char* name;
        // One answer per request, in order. The last one repeats: "404 always" holds one entry and
        // still expects three requests.
        std::vector<Answer> script;
        bool ok;
        int status;
        int requests;
    };
    // In "200 too late" the three 500s use up the three requests, so the 200 in fourth place is
    // not reached and the status stays 500.
    const Case cases[] = {
        {"404 always", {{404, "missing"}}, false, 404, 3},
        {"500 then 200", {{500, "oops"}, {200, "done"}}, true, 200, 2},
        {"two errors then 200", {{500, ""}, {503, ""}, {200, "done"}}, true, 200, 3},
        {"200 too late", {{500, ""}, {500, ""}, {500, ""}, {200, "done"}}, false, 500, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A target of its own for each case keeps one case's count out of the next.
        const std::string target = "/retry" + std::to_string(n++);
        server_.Script(target, c.script);
        const HttpResponse r = HttpGet(server_.Url(target), 100);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(server_.Count(target), c.requests);
        // The body of an error answer is not handed over: "missing" and "oops" come back as an
        // empty text.
        EXPECT_EQ(r.body, c.ok ? "done" : "");
        EXPECT_EQ(r.error.empty(), c.ok);
    }
}

TEST_F(HttpGetTest, SendsTheBrowserHeaders)
{
    server_.Script("/h", {{200, "x"}});
    ASSERT_TRUE(HttpGet(server_.Url("/h"), 10).ok);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    // rfind from position 0 finds the text only at the very start, so this is a starts-with check.
    EXPECT_EQ(req.head.rfind("GET /h HTTP/1.1\r\n", 0), 0u) << req.head;
    EXPECT_EQ(req.Header("Accept"), "*/*");
    EXPECT_EQ(req.Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(req.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/85.0.4183.83 Safari/537.36");
    // curl must not add its own Accept beside ours.
    EXPECT_EQ(req.head.find("Accept: "), std::string::npos) << req.head;
}

TEST_F(HttpGetTest, BodyIsKeptUpToTheLimit)
{
    struct Case {
        const char* name;
        std::string body;
        std::size_t max;
        std::string expected;
        bool complete;
    };
    const std::string ten = "0123456789";
    // Ten bytes with room for nine give nine and complete == false, while room for exactly ten is
    // complete. Cutting is no failure: ok stays true and the request is not repeated.
    const Case cases[] = {
        {"one over the limit", ten, 9, "012345678", false},
        {"far over the limit", std::string(100000, 'a'), 3, "aaa", false},
        {"exactly the limit", ten, 10, ten, true},
        {"under the limit", ten, 50, ten, true},
        {"no room at all", ten, 0, "", false},
        {"empty body", "", 10, "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "/limit" + std::to_string(n++);
        server_.Script(target, {{200, c.body}});
        const HttpResponse r = HttpGet(server_.Url(target), c.max);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.body, c.expected);
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(server_.Count(target), 1);
    }
}

TEST_F(HttpGetTest, ReadErrorMidBodyKeepsWhatCame)
{
    Answer cut{200, "0123456789"};
    // Four of the ten announced bytes arrive. Because the status had already come, the result is
    // ok with both a partial body and an error text, and there is no retry.
    cut.cutAfter = 4;
    server_.Script("/cut", {cut});
    const HttpResponse r = HttpGet(server_.Url("/cut"), 100);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.body, "0123");
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(server_.Count("/cut"), 1);
}

TEST_F(HttpGetTest, FollowsRedirects)
{
    server_.Script("/old", {{302, "moved", "Location: /new\r\n"}});
    server_.Script("/new", {{200, "here"}});
    const HttpResponse r = HttpGet(server_.Url("/old"), 100);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "here");
    EXPECT_EQ(server_.Count("/old"), 1);
    EXPECT_EQ(server_.Count("/new"), 1);
}

TEST_F(HttpGetTest, RefusedConnectionGivesUpAfterTheDirectTry)
{
    ClosedPort closed;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r =
        HttpGet("http://127.0.0.1:" + std::to_string(closed.Port()) + "/x", 100);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    // With no answer at all the status is 0.
    EXPECT_EQ(r.requests, 2);  // system settings, then proxy disabled; no further attempts
    EXPECT_FALSE(r.error.empty());
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(HttpGetTest, DeadProxyFallsBackToDirect)
{
    ClosedPort proxy;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    setenv("http_proxy", proxyUrl.c_str(), 1);
    server_.Script("/p", {{200, "direct"}});
    const HttpResponse r = HttpGet(server_.Url("/p"), 100);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "direct");
    // Two requests were made but the server saw one, as the first went to the dead proxy.
    EXPECT_EQ(r.requests, 2);
    EXPECT_EQ(server_.Count("/p"), 1);
}

TEST_F(HttpGetTest, OnlyHttpSchemesAreFetched)
{
    const HttpResponse r = HttpGet("file:///etc/hostname", 100);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.requests, 1);
}

TEST_F(HttpGetTest, APostReplyPastTheCapFailsWithoutBeingKept)
{
    struct Case {
        std::size_t size;
        bool ok;
    };
    // A reply of exactly the cap passes and one byte more fails. All sizes use one target, so each
    // Script call has to replace the one before it.
    for (const Case c : {Case{kHttpMaxPostReply, true}, Case{kHttpMaxPostReply + 1, false},
                         Case{3 * kHttpMaxPostReply, false}}) {
        SCOPED_TRACE(c.size);
        server_.Script("/post", {{200, std::string(c.size, 'z')}});
        HttpPostRequest req;
        req.url = server_.Url("/post");
        req.body = "a=1";
        const HttpPostResponse r = HttpPost(req);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        // Checked for the failed replies too: the cap bounds what is held in memory, whatever the
        // outcome.
        EXPECT_LE(r.body.size(), kHttpMaxPostReply);
        if (!c.ok) {
            EXPECT_NE(r.error.find("longer than"), std::string::npos) << r.error;
        }
    }
}

TEST(HttpReplyExcerpt, CutsOnACharacterAndNamesTheSize)
{
    EXPECT_EQ(HttpReplyExcerpt("short", 10), "short");
    EXPECT_EQ(HttpReplyExcerpt("0123456789", 10), "0123456789");
    // The limit counts bytes of the text alone. Eleven bytes are cut to ten, and the note with the
    // full size comes on top of that.
    EXPECT_EQ(HttpReplyExcerpt("0123456789A", 10), "0123456789…(11 bytes)");
    // Three bytes a character: a cut at four would split the second one.
    EXPECT_EQ(HttpReplyExcerpt("中文字", 4), "中…(9 bytes)");
    // Without a limit argument 200 bytes are kept; 1 << 20 is the 1048576 named in the note.
    EXPECT_EQ(HttpReplyExcerpt(std::string(1 << 20, 'q')).size(), 200 + std::string("…(1048576 bytes)").size());
}

}  // namespace
