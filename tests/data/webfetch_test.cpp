/*
 * Runs the web fetch helpers against a local HTTP server whose answer is scripted for each path,
 * so results do not depend on the outside network. A test scripts the path first, then fetches it,
 * and can ask the server how many requests that path received, which shows retries and requests
 * that were never sent. The buffer, text and file forms are checked for what they return and for
 * what they leave in the caller's variable or on disk when nothing came. The JSON tests at the end
 * need no server and work on parsed documents.
 */
#include "data/webfetch.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>

namespace {

using Answer = LocalHttpServer::Answer;

QString QUrlOf(const LocalHttpServer& server, const std::string& target)
{
    return QString::fromStdString(server.Url(target));
}

// A file that cannot be opened reads as empty, so compare the result only with content that is not
// empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The test framework builds a new fixture for each test, so the server, its counts and the folder
// are not shared between tests.
class WebFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The local server must be reached directly, whatever the machine's proxy.
        setenv("no_proxy", "127.0.0.1", 1);
        // A failed assertion here keeps the test body from running without a server or folder.
        ASSERT_TRUE(server_.Started());
        ASSERT_TRUE(dir_.isValid());
    }
    QString FilePath(const char* name) const { return dir_.filePath(name); }

    LocalHttpServer server_;
    QTemporaryDir dir_;
};

TEST_F(WebFetchTest, ThreeNotFoundAnswersGiveNull)
{
    // A 404 is asked for again, three requests in all, before null is returned. The size is set to
    // 0 so that the limit passed in is not taken for a length.
    server_.Script("/gone", {{404, "not here"}});
    int size = 100;
    EXPECT_EQ(HttpGetBuffer(QUrlOf(server_, "/gone"), size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(server_.Count("/gone"), 3);
}

TEST_F(WebFetchTest, BufferHoldsTheBodyAndAZeroWithinTheLimit)
{
    // The size goes in as the room for body and closing zero together and comes out as the number
    // of body bytes: with 8, at most 7 bytes are kept.
    struct Case {
        const char* name;
        std::string body;
        int limit;
        std::string expected;
    };
    const Case cases[] = {
        {"exactly the limit loses its last byte", "ABCDEFGH", 8, "ABCDEFG"},
        {"over the limit is cut", "ABCDEFGHIJKL", 8, "ABCDEFG"},
        {"under the limit is intact", "ABCDE", 8, "ABCDE"},
        {"zero bytes inside the body are kept", std::string("a\0b\0c", 5), 8,
         std::string("a\0b\0c", 5)},
        {"a limit of one leaves room only for the zero", "ABC", 1, ""},
        {"empty body", "", 8, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path for each case, so that no case meets the script of another.
        const std::string target = "/buf" + std::to_string(n++);
        server_.Script(target, {{200, c.body}});
        int size = c.limit;
        const auto buf = HttpGetBuffer(QUrlOf(server_, target), size);
        ASSERT_NE(buf, nullptr);
        // Must stop the test when wrong, because the next lines read that many bytes from the
        // buffer.
        ASSERT_EQ(size, static_cast<int>(c.expected.size()));
        // Built with the length, since a body may hold zero bytes and would otherwise end at the
        // first one.
        EXPECT_EQ(std::string(buf.get(), size), c.expected);
        EXPECT_EQ(buf[size], '\0');
    }
}

TEST_F(WebFetchTest, NoLimitOrNoServerGivesNullQuickly)
{
    server_.Script("/ok", {{200, "body"}});
    // The path would answer with a body, so null here comes from the limit alone, and the count of
    // 0 shows that no request is sent.
    int size = 0;
    EXPECT_EQ(HttpGetBuffer(QUrlOf(server_, "/ok"), size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(server_.Count("/ok"), 0);

    ClosedPort closed;
    const auto start = std::chrono::steady_clock::now();
    size = 100;
    EXPECT_EQ(HttpGetBuffer(QString("http://127.0.0.1:%1/x").arg(closed.Port()), size), nullptr);
    EXPECT_EQ(size, 0);
    // Bounds the whole call, including any further tries after the refused connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(WebFetchTest, BlanksAndChineseInTheUrlArePercentEncoded)
{
    // The blank and the Chinese character are encoded, but %2d, which is encoded already, must
    // stay as it is and not turn into %252d.
    const std::string sent = "/s?q=%E4%B8%AD%20x&isbn=978%2d7";
    server_.Script(sent, {{200, "found"}});
    int size = 100;
    const auto buf = HttpGetBuffer(QUrlOf(server_, "/s?q=中 x&isbn=978%2d7"), size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::string(buf.get(), size), "found");
    EXPECT_EQ(server_.Count(sent), 1);
}

TEST_F(WebFetchTest, HttpGetTextConvertsUtf8)
{
    server_.Script("/ip", {{200, "203.0.113.7 中国电信"}});
    QString out = "old";
    EXPECT_EQ(HttpGetText(QUrlOf(server_, "/ip"), out), 0);
    EXPECT_EQ(out, QString::fromUtf8("203.0.113.7 中国电信"));
}

TEST_F(WebFetchTest, HttpGetTextLeavesTheTextWhenNothingCame)
{
    server_.Script("/empty", {{200, ""}});
    server_.Script("/gone", {{404, "x"}});
    for (const char* target : {"/empty", "/gone"}) {
        SCOPED_TRACE(target);
        // The old text must survive a failure, so a caller can set a default before the call and
        // may ignore the result.
        QString out = "old";
        EXPECT_EQ(HttpGetText(QUrlOf(server_, target), out), 1);
        EXPECT_EQ(out, "old");
    }
}

TEST_F(WebFetchTest, HttpGetTextReadsAtMostItsLimit)
{
    server_.Script("/long", {{200, std::string(6000, 'x')}});
    QString out;
    EXPECT_EQ(HttpGetText(QUrlOf(server_, "/long"), out), 0);
    // One less than the limit, as the closing zero takes a place in it.
    EXPECT_EQ(out, QString(kHttpTextLimit - 1, 'x'));
}

TEST_F(WebFetchTest, DownloadFileWritesAndTruncates)
{
    // The length is given because the data holds zero bytes, at which a plain literal would end.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    server_.Script("/cover.png", {{200, picture}});
    const QString path = FilePath("cover.png");
    {
        // An older file longer than the download: if it were not truncated, its tail would remain
        // after the picture. The block closes it, and so writes it out, before the download
        // starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'z'));
    }
    EXPECT_TRUE(DownloadFile(QUrlOf(server_, "/cover.png"), path));
    EXPECT_EQ(ReadAll(path), QByteArray(picture.data(), static_cast<int>(picture.size())));
}

TEST_F(WebFetchTest, DownloadFileFailsWithoutBodyOrWritableFile)
{
    server_.Script("/empty", {{200, ""}});
    server_.Script("/gone", {{404, "x"}});
    server_.Script("/cover.png", {{200, "picture"}});
    struct Case {
        const char* name;
        const char* target;
        QString path;
    };
    // The first two have nothing to save, the next two cannot be opened for writing. /dev/full
    // opens normally but fails when data is written out, so a successful open alone must not count
    // as success.
    const Case cases[] = {
        {"empty body", "/empty", FilePath("empty.png")},
        {"not found", "/gone", FilePath("gone.png")},
        {"missing folder", "/cover.png", FilePath("no/such/folder/cover.png")},
        {"path is a folder", "/cover.png", dir_.path()},
        {"disk full", "/cover.png", "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DownloadFile(QUrlOf(server_, c.target), c.path));
    }
    // Without a body no file may appear, not even an empty one.
    EXPECT_FALSE(QFile::exists(FilePath("empty.png")));
    EXPECT_FALSE(QFile::exists(FilePath("gone.png")));
}

TEST(GetJsonTextTest, ReadsOnlyStringMembers)
{
    rapidjson::Document doc;
    doc.Parse(R"({"title":"红楼梦","price":35.5,"isbn":"978-7","none":null,"tags":["a"],"blank":""})");
    ASSERT_FALSE(doc.HasParseError());
    struct Case {
        const char* name;
        int utf8;
        QString expected;
    };
    // A number, null, an array and a missing member all give an empty text, replacing the old one.
    // For a string the flag makes no difference.
    const Case cases[] = {
        {"title", 1, QString::fromUtf8("红楼梦")},
        {"title", 0, QString::fromUtf8("红楼梦")},
        {"isbn", 1, "978-7"},
        {"price", 1, ""},
        {"none", 1, ""},
        {"tags", 1, ""},
        {"blank", 1, ""},
        {"author", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " utf8=" + std::to_string(c.utf8));
        QString out = "old";
        // The result is the caller's own variable, so the call can be used directly inside an
        // expression.
        EXPECT_EQ(&GetJsonText(out, doc, c.name, c.utf8), &out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(GetJsonTextTest, NonObjectGivesEmptyText)
{
    rapidjson::Document doc;
    doc.Parse(R"(["title"])");
    QString out = "old";
    // rapidjson asserts when a member is looked up in a value that is not an object, so the type
    // has to be checked before the name.
    EXPECT_TRUE(GetJsonText(out, doc, "title", 1).isEmpty());
    out = "old";
    EXPECT_TRUE(GetJsonText(out, rapidjson::Value("title"), "title", 1).isEmpty());
}

}  // namespace
