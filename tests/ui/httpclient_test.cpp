// The web API client and the cover upload, against the scripted local server.
#include "platform/debugout.h"
#include "support/local_http_server.h"
#include "support/msg_recorder.h"
#include "ui/httpclient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Answer = LocalHttpServer::Answer;

// Boundary the tests expect in the Content-Type header. In the body each delimiter is this text
// with two more dashes in front, and the closing one has two dashes after it as well. Since it is
// fixed, whole bodies can be compared byte for byte.
const std::string kB = "---------------------------7b4a6d158c9";

// Builds one expected text field. The value goes in raw, without percent encoding, and the final
// CRLF is what the next delimiter line needs in front of it.
std::string Part(const std::string& name, const std::string& value)
{
    return "--" + kB + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

// Builds only the headers of the file part, up to the blank line. The caller appends the file
// bytes and the CRLF that ends them.
std::string FileHead(const std::string& fileName, const std::string& type)
{
    return "--" + kB + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
           "\"\r\nContent-Type: " + type + "\r\n\r\n";
}

// Decodes a form body back into its pairs.
std::vector<std::pair<QString, QString>> DecodeForm(const std::string& body)
{
    std::vector<std::pair<QString, QString>> out;
    const QByteArray all = QByteArray::fromStdString(body);
    // Splitting comes before decoding, so an escaped & or = inside a value cannot break a pair
    // apart: a%26b%3Dc comes back as a&b=c.
    for (const QByteArray& pair : all.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // fromPercentEncoding leaves a plus sign as it is. A blank sent as + would therefore come
        // back wrong and fail the comparison with the original pairs.
        out.emplace_back(QUrl::fromPercentEncoding(pair.left(eq)),
                         QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return out;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Proxy settings from the environment could divert requests meant for the local server, so
        // they are removed for the length of each test. This runs before the assertions because
        // TearDown still runs when one of them fails, and it restores from saved_.
        for (const char* name : kProxyVars) {
            const char* v = std::getenv(name);
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(name);
        }
        ASSERT_TRUE(server_.Started());
        ASSERT_TRUE(dir_.isValid());
        // The sink captures this and appends to log_, one line per text. The previous sink is kept
        // so that TearDown can put it back.
        previousSink_ = SetDebugSink([this](const std::string& text) {
            std::lock_guard lock(logMutex_);
            log_ += text + "\n";
        });
    }
    void TearDown() override
    {
        // The installed sink points into this fixture, so it has to be replaced before the
        // fixture's members are destroyed.
        SetDebugSink(previousSink_);
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    QString Url(const std::string& target) const { return QString::fromStdString(server_.Url(target)); }

    // Returns the full path of the new file. The QFile is closed when it goes out of scope, so the
    // bytes are on disk before a client opens the path.
    QString WriteFile(const QString& name, const std::string& bytes) const
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // More than two 64 KB blocks, so the file goes out in several reads.
    static std::string Picture()
    {
        std::string bytes(150000, '\0');
        // The cast keeps the low eight bits. As 7 is odd, every byte value turns up within 256
        // steps, including CR, LF and zero: i = 219 gives 1536, which is 6 * 256. Code that
        // treated the picture as text or as a zero-terminated string would fail the comparison.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        return bytes;
    }

    // Returns a copy made under the lock, so callers can search it while the sink goes on writing.
    std::string Log()
    {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    static constexpr const char* kProxyVars[] = {"http_proxy", "https_proxy", "all_proxy",
                                                  "ALL_PROXY", "no_proxy", "NO_PROXY"};
    // An empty optional means the variable was not set at all, which differs from being set to an
    // empty text. TearDown unsets the first and restores the second.
    std::map<std::string, std::optional<std::string>> saved_;
    LocalHttpServer server_;
    QTemporaryDir dir_;
    testsupport::MsgRecorder msgs_;
    DebugSink previousSink_;
    // Guards log_, which the sink writes and Log() reads.
    std::mutex logMutex_;
    std::string log_;
};

TEST_F(HttpClientTest, FormBodyIsUrlEncodedUtf8WithoutTerminatingZero)
{
    server_.Script("/api/roll", {{200, "{\"code\":0}"}});
    // The values hold the characters that a form encoding must escape: separators, blanks at the
    // ends and in the middle, a percent sign, a plus, and non-ASCII names and text.
    const std::vector<std::pair<QString, QString>> params = {
        {QStringLiteral("a"), QStringLiteral("1")},
        {QStringLiteral("学员"), QStringLiteral("张三")},
        {QStringLiteral("q"), QStringLiteral("a&b=c")},
        {QStringLiteral("note"), QStringLiteral(" two  blanks ")},
        {QStringLiteral("pct"), QStringLiteral("100%+")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("a"), QStringLiteral("2")},  // repeated names stay repeated in a form
    };
    CHttpClient client(Url("/api/roll"), QString());
    for (const auto& [name, value] : params)
        client.AddParam(name, value);
    EXPECT_EQ(client.Post(), "{\"code\":0}");

    const auto reqs = server_.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), "POST /api/roll HTTP/1.1");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.body.find('\0'), std::string::npos);
    EXPECT_EQ(r.body.find(' '), std::string::npos);
    // Compares order as well as content, so both pairs named a must arrive, each in its own place.
    EXPECT_EQ(DecodeForm(r.body), params);
    // Even plain letters and digits are escaped: a is 0x61 and 1 is 0x31, which gives %61=%31 and
    // then the separator.
    EXPECT_EQ(r.body.substr(0, 8), "%61=%31&");
    EXPECT_TRUE(msgs_.Texts().isEmpty());
}

TEST_F(HttpClientTest, SessionIdIsLearntFromSetCookieAndSentAfterwards)
{
    // Both answers set a session id, and the ids differ, so the second reply shows whether a later
    // cookie would replace the one already learnt.
    server_.Script("/login", {{200, "first", "Set-Cookie: PHPSESSID=srv42abc; path=/\r\n"},
                              {200, "second", "Set-Cookie: PHPSESSID=other; path=/\r\n"}});
    CHttpClient client(Url("/login"), QString());
    client.AddParam(QStringLiteral("phone"), QStringLiteral("13800000000"));
    EXPECT_EQ(client.Post(), "first");
    EXPECT_EQ(client.GetSessionId(), QStringLiteral("srv42abc"));
    EXPECT_EQ(client.Post(), "second");
    EXPECT_EQ(client.GetSessionId(), QStringLiteral("srv42abc"));  // learnt once, then kept

    // A client given the id sends it from the first request on.
    CHttpClient known(Url("/login"), QStringLiteral("given77"));
    // The reply is ignored here; only the Cookie header of this third request matters.
    known.Post();
    EXPECT_EQ(known.GetSessionId(), QStringLiteral("given77"));

    const auto reqs = server_.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    // The first request leaves before any id is known. The second carries only the name and value,
    // without the path attribute from Set-Cookie.
    EXPECT_EQ(reqs[0].Header("Cookie"), "");
    EXPECT_EQ(reqs[1].Header("Cookie"), "PHPSESSID=srv42abc");
    EXPECT_EQ(reqs[2].Header("Cookie"), "PHPSESSID=given77");
    // Session ids must stay out of the debug log, whether learnt from a reply or given to the
    // constructor.
    for (const char* secret : {"srv42abc", "given77"})
        EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
}

TEST_F(HttpClientTest, RedirectIsNotFollowedAndTransportFailureGivesEmptyReply)
{
    server_.Script("/api", {{302, "moved", "Location: /elsewhere\r\n"}});
    server_.Script("/elsewhere", {{200, "followed"}});
    CHttpClient client(Url("/api"), QStringLiteral("s1"));
    client.AddParam(QStringLiteral("x"), QStringLiteral("1"));
    // The body of the 302 answer itself is the result. The target is scripted too, so a followed
    // redirect would return its text and raise its count.
    EXPECT_EQ(client.Post(), "moved");
    EXPECT_EQ(server_.Count("/elsewhere"), 0);

    ClosedPort closed;
    CHttpClient dead(QStringLiteral("http://127.0.0.1:%1/api").arg(closed.Port()), QString());
    // Post() reports a failed connection only through the empty reply, unlike UploadFile(), which
    // also shows a message.
    EXPECT_EQ(dead.Post(), "");
    EXPECT_TRUE(dead.GetSessionId().isEmpty());
    EXPECT_TRUE(msgs_.Texts().isEmpty());  // the caller decides from the empty reply
}

TEST_F(HttpClientTest, UploadFileSendsPartsInNameOrderThenTheFile)
{
    server_.Script("/photo", {{200, "{\"ok\":1}"}});
    const std::string pic = Picture();
    // A blank and non-ASCII characters in the name check that it reaches the file part as raw
    // UTF-8.
    const QString path = WriteFile(QStringLiteral("课堂 1.jpg"), pic);
    CHttpClient client(Url("/photo"), QStringLiteral("sess9"));
    client.AddParam(QStringLiteral("zeta"), QStringLiteral("z"));
    client.AddParam(QStringLiteral("alpha"), QStringLiteral("first"));
    client.AddParam(QStringLiteral("班级"), QStringLiteral("一班 & 二班"));
    // Setting alpha a second time replaces the first value, because the upload keeps one part per
    // name, whereas the form sent by Post() keeps repeats.
    client.AddParam(QStringLiteral("alpha"), QStringLiteral("last"));
    EXPECT_TRUE(client.UploadFile(path));

    // Fields come sorted by name, not in the order they were added: alpha, zeta, then the
    // non-ASCII name. The file follows last, and its CRLF precedes the closing delimiter.
    const std::string expected = Part("alpha", "last") + Part("zeta", "z") +
                                 Part("班级", "一班 & 二班") + FileHead("课堂 1.jpg", "image/jpg") +
                                 pic + "\r\n--" + kB + "--\r\n";
    const auto reqs = server_.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), "POST /photo HTTP/1.1");
    EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data; boundary=" + kB);
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(r.Header("Cookie"), "PHPSESSID=sess9");
    EXPECT_EQ(r.body.size(), expected.size());
    EXPECT_TRUE(r.body == expected);  // not EXPECT_EQ: the diff of binary bodies is useless
    // Only the bare file name may be sent, so the name of the temporary directory must not occur
    // in the body.
    EXPECT_EQ(r.body.find(QDir(dir_.path()).dirName().toStdString()), std::string::npos);
    EXPECT_TRUE(msgs_.Texts().isEmpty());
    EXPECT_EQ(Log().find("sess9"), std::string::npos);
}

TEST_F(HttpClientTest, UploadFailuresGiveFalse)
{
    const QString path = WriteFile(QStringLiteral("a.jpg"), "jpegbytes");

    // Refused by the server: nothing to show, the reply is logged.
    server_.Script("/refuse", {{500, "disk full"}});
    CHttpClient refused(Url("/refuse"), QString());
    EXPECT_FALSE(refused.UploadFile(path));
    EXPECT_TRUE(msgs_.Texts().isEmpty());
    EXPECT_NE(Log().find("disk full"), std::string::npos);

    // No server: the transport's own text is shown.
    ClosedPort closed;
    CHttpClient dead(QStringLiteral("http://127.0.0.1:%1/photo").arg(closed.Port()), QString());
    EXPECT_FALSE(dead.UploadFile(path));
    // An assertion that stops the test, because the next line reads element 0. The refused upload
    // above added no message, so this one comes from the failed connection.
    ASSERT_EQ(msgs_.Texts().size(), 1);
    EXPECT_FALSE(msgs_.Texts()[0].isEmpty());
}

TEST_F(HttpClientTest, MissingFileShowsTheMessageAndSendsNothing)
{
    server_.Script("/photo", {{200, "ok"}});
    const QString missing = dir_.filePath(QStringLiteral("none.jpg"));
    CHttpClient client(Url("/photo"), QString());
    client.AddParam(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_FALSE(client.UploadFile(missing));
    EXPECT_FALSE(UploadPictureToUrl(Url("/photo"), missing, QStringLiteral("12"), true));
    // This call takes a server and a path instead of a full URL, but the missing file must end it
    // in the same way.
    EXPECT_FALSE(UploadPicture(QStringLiteral("127.0.0.1"), QStringLiteral("/upload/upload.php"),
                               missing, QStringLiteral("12")));
    // One message for each of the three calls above, all with the same text.
    EXPECT_EQ(msgs_.Texts(), QStringList(3, QStringLiteral("Unable to open the file.")));
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpClientTest, CoverUploadSendsPara2Para1FileAndSubmitted)
{
    server_.Script("/upload/upload.php", {{200, "saved"}});
    const std::string pic = Picture();
    const QString path = WriteFile(QStringLiteral("1024"), pic);
    for (const bool submitted : {true, false}) {
        SCOPED_TRACE(submitted);
        EXPECT_TRUE(UploadPictureToUrl(Url("/upload/upload.php"), path, QStringLiteral("1024"),
                                       submitted));
        // The order is fixed and differs from UploadFile(): para2, para1, the file, then
        // submitted. Part() already ends in CRLF, so the closing delimiter follows directly. The
        // file type is image/pjpeg, and the file name here has no extension.
        const std::string expected = Part("para2", "1024") + Part("para1", "0") +
                                     FileHead("1024", "image/pjpeg") + pic + "\r\n" +
                                     Part("submitted", submitted ? "1" : "0") + "--" + kB + "--\r\n";
        // Requests accumulate over both rounds, so the last one belongs to the current value of
        // submitted.
        const auto r = server_.Requests().back();
        EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data; boundary=" + kB);
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(expected.size()));
        EXPECT_EQ(r.Header("Cookie"), "");
        EXPECT_TRUE(r.body == expected);
    }
    // The server's reply is logged after a successful upload too.
    EXPECT_NE(Log().find("saved"), std::string::npos);
    EXPECT_TRUE(msgs_.Texts().isEmpty());
}

TEST(PictureUploadUrlTest, AlwaysPort80OfTheServer)
{
    const QString path = QStringLiteral("/upload/upload.php");
    // Only the host is taken from the server text: blanks around it, a scheme, a port such as 8080
    // and a path are all dropped. An empty or malformed host gives an empty URL.
    const std::pair<const char*, const char*> cases[] = {
        {"pic.example.com", "http://pic.example.com:80/upload/upload.php"},
        {" pic.example.com ", "http://pic.example.com:80/upload/upload.php"},
        {"http://pic.example.com:8080/x", "http://pic.example.com:80/upload/upload.php"},
        {"", ""},
        {"bad host/?", ""},
    };
    for (const auto& [server, url] : cases)
        EXPECT_EQ(PictureUploadUrl(QString::fromUtf8(server), path), QString::fromUtf8(url)) << server;
}

} // namespace
