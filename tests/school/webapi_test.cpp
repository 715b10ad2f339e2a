// The roll call's web API client against a scripted local HTTP server.
#include "data/appcache.h"
#include "data/remotesettings.h"
#include "platform/debugout.h"
#include "platform/http.h"
#include "school/rollcall/webapi.h"
#include "support/app_globals.h"
#include "support/local_http_server.h"
#include "support/msg_recorder.h"
#include "ui/httpclient.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <rapidjson/document.h>

#include <mutex>
#include <utility>
#include <vector>

namespace webapi_test {

namespace {

using Answer = LocalHttpServer::Answer;
using Form = std::vector<std::pair<QString, QString>>;

// The multipart boundary that the upload test expects byte for byte, in the Content-Type header
// and in the body alike. In the body each delimiter line puts two more dashes in front of it, and
// the closing one adds two behind.
const std::string kB = "---------------------------7b4a6d158c9";

// Splits on '&' and '=' before it undoes the percent encoding, so an encoded separator inside a
// value stays part of that value: "a=1%262&" gives the one pair a and "1&2". A '+' is left as it
// is, because QUrl::fromPercentEncoding does not turn it into a space; a client that wrote spaces
// as '+' would therefore fail the comparisons.
Form DecodeForm(const std::string& body)
{
    Form out;
    for (const QByteArray& pair : QByteArray::fromStdString(body).split('&')) {
        // The client ends its bodies with '&', which makes split() give an empty last piece;
        // without this skip the form would gain a nameless pair.
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates, so a further one stays in the value. Without any '=' the
        // index is -1, which gives an empty name and the whole piece as the value.
        const qsizetype eq = pair.indexOf('=');
        out.emplace_back(QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return out;
}

// Gives the first value under the name. A missing field comes back as a marker text and not as an
// empty string, so a comparison can tell it from a field that was sent empty.
QString FormValue(const Form& form, const char* name)
{
    for (const auto& [n, v] : form)
        if (n == QLatin1String(name))
            return v;
    return QStringLiteral("<absent>");
}

// The numbers here return in the expected attendance text: 20 lessons less 4 used are the 16 of
// uLeftCnt, 1.5 hours are written "1.50", and uMemId is 100 plus the id so that the two ids cannot
// be mistaken for each other.
ClassMemberRec Membership(int id, int classId, const char* name)
{
    ClassMemberRec m;
    m.uId = id;
    m.uLibId = 3;
    m.uClsId = classId;
    m.uMemId = 100 + id;
    m.strMemCId = QStringLiteral("HY%1").arg(id);
    m.strMemName = QString::fromUtf8(name);
    m.strClsName = QStringLiteral("班%1").arg(classId);
    m.fHoursPerClass = 1.5f;
    m.uTotalKeShi = 20;
    m.uCostTimes = 4;
    return m;
}

// Each test talks to its own local server, and whatever the client writes to the debug output is
// gathered in log, which lets a test check what was logged and what was not.
class WebApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(globals.Ok());
        ASSERT_TRUE(server.Started());
        // Points the client at the local server; the tests script paths such as /teacher/ below
        // this base address.
        ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kWebApiBaseUrlKey),
                                         QString::fromStdString(server.Url(""))));
        // The sink holds a pointer to this fixture. The lock lets it be called on one thread while
        // a test reads the text through Log() on another.
        previousSink = SetDebugSink([this](const std::string& text) {
            std::lock_guard lock(logMutex);
            log += text + "\n";
        });
    }
    // The fixture's sink has to go before the fixture does, since it writes to the fixture's log
    // and mutex.
    void TearDown() override { SetDebugSink(previousSink); }

    std::string Log()
    {
        std::lock_guard lock(logMutex);
        return log;
    }

    testsupport::AppGlobals globals;
    LocalHttpServer server;
    testsupport::MsgRecorder msgs;
    DebugSink previousSink;
    std::mutex logMutex;
    std::string log;
};

TEST_F(WebApi, LoginSendsTheTypedPasswordAndItsCookieGoesWithTheDeduction)
{
    // Each special character here would break a careless encoding: '&' and '=' are form
    // separators, '+' can be read as a space, and the quote, the backslash and the Chinese
    // character need escaping or UTF-8. The stored hash set below is a different text, so the
    // request shows which of the two was sent.
    const QString typed = QStringLiteral("p&ss=w+rd \"\\ 密");
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.strPhone = QStringLiteral("13800000001");
                            u.strPwd = QStringLiteral("$2b$10$storedhashstoredhashstoredhashstoredhashstoredhash");
                        }});
    // Answers are listed in the order of the calls: the login's reply sets the session cookie, the
    // deduction's does not. From "PHPSESSID=sess42; path=/" the client must keep just the value up
    // to the semicolon.
    server.Script("/teacher/", {Answer(200, "{\"result\":0,\"desc\":\"ok\"}", "Set-Cookie: PHPSESSID=sess42; path=/\r\n"),
                                Answer(200, "{\"result\":0,\"desc\":\"done\"}")});
    QString cookie, refusal;
    ASSERT_TRUE(WebApiLogin(g_curUser.strPhone, typed, cookie, refusal));
    EXPECT_EQ(cookie, QStringLiteral("sess42"));
    EXPECT_TRUE(refusal.isEmpty());

    DeductRequest req;
    req.parms = "[]";
    req.photoName = QStringLiteral("7-20240301101500");
    req.rollCallTime = QStringLiteral("2024-03-01 10:15:00");
    req.times = 2;
    req.pushMsg = false;
    // Carries the form separators and a bare percent sign, so the value survives only if '%'
    // itself is encoded too.
    req.memo = QStringLiteral("第3课 a&b=c+d 100%");
    EXPECT_EQ(WebApiDeduct(cookie, req), "{\"result\":0,\"desc\":\"done\"}");

    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // No session exists before the login, so its request has to go out without a cookie.
    EXPECT_EQ(reqs[0].Header("Cookie"), "");
    EXPECT_EQ(reqs[0].body.back(), '&');
    // Form is a vector, so this compares the order of the fields as well as their names and
    // decoded values.
    EXPECT_EQ(DecodeForm(reqs[0].body), (Form{{"action", "login"}, {"usrName", "13800000001"}, {"usrPwd", typed},
                                              {"client", "pc"}, {"ver", "2.97N"}}));
    EXPECT_EQ(reqs[1].Header("Cookie"), "PHPSESSID=sess42");
    EXPECT_EQ(reqs[1].body.back(), '&');
    // The typed request fields arrive as text: times 2 becomes "2" and pushMsg false becomes "0".
    EXPECT_EQ(DecodeForm(reqs[1].body),
              (Form{{"action", "xiaoke"}, {"parms", "[]"}, {"pic", req.photoName}, {"strDkDate", req.rollCallTime},
                    {"times", "2"}, {"pushMsg", "0"}, {"strMemo", req.memo}}));
    EXPECT_TRUE(msgs.Texts().isEmpty());

    // Neither the password (typed, encoded or stored) nor the session reaches the debug output.
    const std::string out = Log();
    // This also shows that the log was really captured; with an empty log the searches for secrets
    // below would pass without proving anything.
    EXPECT_NE(out.find("done"), std::string::npos);  // the replies are logged
    const QByteArray encoded = QUrl::toPercentEncoding(typed);
    // The password is looked for whole, by its first characters and in percent encoding, so that a
    // cut-off copy or a logged request body would be found as well.
    for (const std::string& secret : {typed.toStdString(), std::string("p&ss"), encoded.toStdString(),
                                      g_curUser.strPwd.toStdString(), std::string("sess42")})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    // The account's stored hash must not be sent in place of the typed password, nor beside it.
    EXPECT_EQ(reqs[0].body.find("storedhash"), std::string::npos);
}

TEST_F(WebApi, AnyLoginReplyButResultZeroIsRefused)
{
    // A nonzero result, a zero written as a string, a missing result, text that is no JSON, and an
    // HTTP error with an empty body. The first one also sets a cookie, which must not be handed
    // out because the login was refused.
    const std::vector<Answer> replies = {
        Answer(200, "{\"result\":1,\"desc\":\"密码错误\"}", "Set-Cookie: PHPSESSID=x1\r\n"),
        Answer(200, "{\"result\":\"0\"}"), Answer(200, "{\"desc\":\"no result\"}"), Answer(200, "not json"),
        Answer(500, ""),
    };
    for (const Answer& a : replies) {
        SCOPED_TRACE(a.body);
        server.Script("/teacher/", {a});
        msgs.Clear();
        // Starts with a value so that the check below sees the login clear it; a caller then
        // cannot go on with the session of an earlier login.
        QString cookie = QStringLiteral("old");
        QString refusal;
        EXPECT_FALSE(WebApiLogin(QStringLiteral("1"), QStringLiteral("pw"), cookie, refusal));
        EXPECT_TRUE(cookie.isEmpty());
        // The caller tells the user (the roll call, on its window's thread).
        EXPECT_EQ(refusal, QStringLiteral("登录失败"));
        EXPECT_TRUE(msgs.Shown().empty());
    }
}

TEST_F(WebApi, AHugeOrHostileReplyIsCutShortEverywhere)
{
    // Past the cap: the login fails without keeping the reply; a deduction reply that is not
    // JSON is shown as its start only; the debug output never gets a reply whole.
    const std::string huge(kHttpMaxPostReply + 1024, 'x');
    // The body is 1024 bytes longer than kHttpMaxPostReply, so the client has to give up on it
    // while reading.
    server.Script("/teacher/", {Answer(200, huge)});
    QString cookie, refusal;
    EXPECT_FALSE(WebApiLogin(QStringLiteral("1"), QStringLiteral("pw"), cookie, refusal));
    // Past the cap the caller gets an empty string and not the first part of the reply.
    // ReadDeductReply shows an empty reply with the failure caption, so the user still hears that
    // the deduction's result is unknown.
    EXPECT_EQ(WebApiDeduct(QStringLiteral("c"), DeductRequest()), "");

    // One mebibyte of filler plus 13 bytes of tags. This stays under the cap, since the call
    // returns it whole; the shortening is left to ReadDeductReply and to the logging.
    const std::string page = "<html>" + std::string(1 << 20, 'y') + "</html>";
    server.Script("/teacher/", {Answer(200, page)});
    const std::string reply = WebApiDeduct(QStringLiteral("c"), DeductRequest());
    EXPECT_EQ(reply, page);
    const DeductOutcome shown = ReadDeductReply(reply);
    EXPECT_TRUE(shown.show);
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("<html>yyy"))) << shown.text.left(40).toStdString();
    EXPECT_LT(shown.text.size(), 300);
    // The log has been collecting since SetUp, so the limit covers the login and both deductions
    // together.
    EXPECT_LT(Log().size(), size_t{4096});
}

TEST_F(WebApi, AttendanceArrayKeepsOrderKeysAndSpecialCharacters)
{
    std::vector<AttendanceEntry> entries(3);
    // The kind is left at its default here, which the expected text shows to be an ordinary
    // attendance: full membership keys and shiting "0".
    entries[0].member = Membership(1, 7, "王\"小\\明");
    // Set to a nonzero value, yet the expected object has no key for it: the status stays out of
    // what is sent.
    entries[0].member.uStatu = 1;
    entries[1].kind = AttendanceEntry::Trial;
    entries[1].trial.uLibId = 3;
    entries[1].trial.uClsId = 7;
    entries[1].trial.uMemId = 55;
    entries[1].trial.strMemName = QStringLiteral("试&听=+");
    entries[1].trial.uSeekId = 9;
    // A make-up entry reads its member record just as an ordinary one does, and also gets shiting
    // "0".
    entries[2].kind = AttendanceEntry::MakeUp;
    entries[2].member = Membership(2, 8, "李四");
    const std::string parms = BuildAttendanceArray(entries, 12, QStringLiteral("张老师"));
    // Pins the exact text: key order, every number written as a string, and quotes and backslashes
    // escaped. The trial entry has fewer keys, without uId, strMemCId, strClsName, fHours and
    // uLeftCnt, carries uSeekId instead, and is marked with shiting "1". The teacher's id and name
    // are repeated in each object.
    EXPECT_EQ(parms,
              "[{\"uId\":\"1\",\"uLibId\":\"3\",\"uClsId\":\"7\",\"uMemId\":\"101\",\"strMemCId\":\"HY1\","
              "\"strMemName\":\"王\\\"小\\\\明\",\"strClsName\":\"班7\",\"fHours\":\"1.50\",\"uTeacher\":\"12\","
              "\"uLeftCnt\":\"16\",\"strTeacher\":\"张老师\",\"shiting\":\"0\"},"
              "{\"uLibId\":\"3\",\"uClsId\":\"7\",\"uMemId\":\"55\",\"strMemName\":\"试&听=+\",\"uSeekId\":\"9\","
              "\"uTeacher\":\"12\",\"strTeacher\":\"张老师\",\"shiting\":\"1\"},"
              "{\"uId\":\"2\",\"uLibId\":\"3\",\"uClsId\":\"8\",\"uMemId\":\"102\",\"strMemCId\":\"HY2\","
              "\"strMemName\":\"李四\",\"strClsName\":\"班8\",\"fHours\":\"1.50\",\"uTeacher\":\"12\","
              "\"uLeftCnt\":\"16\",\"strTeacher\":\"张老师\",\"shiting\":\"0\"}]");

    // Sent as a form value, it arrives unchanged and parses back to the names.
    server.Script("/teacher/", {Answer(200, "{\"result\":0}")});
    DeductRequest req;
    req.parms = parms;
    // An empty cookie value must lead to no Cookie header at all, which the last line of the test
    // checks.
    WebApiDeduct(QString(), req);
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string sent = FormValue(DecodeForm(reqs[0].body), "parms").toStdString();
    EXPECT_EQ(sent, parms);
    // Parsing the received text shows that the JSON escaping and the form encoding undo
    // independently of each other: the name comes back with its plain quote and backslash.
    rapidjson::Document doc;
    doc.Parse(sent.c_str());
    ASSERT_TRUE(doc.IsArray());
    EXPECT_STREQ(doc[0]["strMemName"].GetString(), "王\"小\\明");
    EXPECT_EQ(reqs[0].Header("Cookie"), "");
}

TEST_F(WebApi, PhotoUploadSendsTheFourFieldsInNameOrderThenTheFile)
{
    QTemporaryDir dir;
    // A file name outside ASCII, which the expected body carries as plain UTF-8 bytes, with no
    // escaping.
    const QString path = dir.filePath(QStringLiteral("课堂.jpg"));
    // As 13 is odd, the pattern i * 13 + 1 runs through all 256 byte values (1, 14, 27, ...), zero
    // and line ends included. Code that treated the picture as text or stopped at a zero byte
    // would change it.
    std::string pic(70000, '\0');
    for (std::size_t i = 0; i < pic.size(); ++i)
        pic[i] = static_cast<char>(i * 13 + 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pic.data(), static_cast<qint64>(pic.size()));
    // Closing writes out what is still buffered; the upload opens the file by its path and has to
    // find all 70000 bytes.
    f.close();
    server.Script("/dianming/upload.php", {Answer(200, "{\"ok\":1}")});
    // The arguments 3, 7 and 1 arrive as uLibId, uClsId and uCompId. The body lists them sorted by
    // name, after pic, and not in the order of the arguments.
    EXPECT_TRUE(WebApiUploadPhoto(3, 7, 1, QStringLiteral("7-20240301101500"), path));

    auto part = [](const std::string& name, const std::string& value) {
        return "--" + kB + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    const std::string expected = part("pic", "7-20240301101500") + part("uClsId", "7") + part("uCompId", "1") +
                                 part("uLibId", "3") + "--" + kB +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"课堂.jpg\"\r\n"
                                 "Content-Type: image/jpg\r\n\r\n" + pic + "\r\n--" + kB + "--\r\n";
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/dianming/upload.php");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "multipart/form-data; boundary=" + kB);
    // The length counts bytes, so each Chinese character of the file name adds three to it.
    EXPECT_EQ(reqs[0].Header("Content-Length"), std::to_string(expected.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 70000-byte binary strings.
    EXPECT_TRUE(reqs[0].body == expected);
    EXPECT_NE(Log().find("{\"ok\":1}"), std::string::npos);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

TEST_F(WebApi, WithoutTheBaseAddressNothingIsSentAndTheLoginSaysWhy)
{
    // Takes away the address that SetUp stored.
    ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kWebApiBaseUrlKey), QString()));
    // A success is scripted on purpose: if a request did go out, the login would succeed and the
    // server would have recorded it.
    server.Script("/teacher/", {Answer(200, "{\"result\":0}")});
    QString cookie, refusal;
    EXPECT_FALSE(WebApiAddressSet());
    EXPECT_FALSE(WebApiLogin(QStringLiteral("1"), QStringLiteral("pw"), cookie, refusal));
    EXPECT_EQ(refusal, WebApiAddressMissingText());
    // The text names the setting, so that whoever reads it knows which entry to fill in.
    EXPECT_TRUE(WebApiAddressMissingText().contains(QStringLiteral("ApiBaseUrl")));
    EXPECT_EQ(WebApiDeduct(QString(), DeductRequest{}), "");
    EXPECT_FALSE(WebApiUploadPhoto(1, 1, 1, QStringLiteral("p"), QStringLiteral("/nonexistent.jpg")));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

TEST(WebApiReplies, OnlyTheIntegerZeroResultIsSuccess)
{
    // The result must be a JSON integer in a complete object: 0.0, "0" and null are other types,
    // [0] and 0 have no object around them, and the last case lacks its closing brace and does not
    // parse.
    const std::pair<const char*, bool> cases[] = {
        {"{\"result\":0,\"desc\":\"ok\"}", true}, {"{\"desc\":\"x\",\"result\":0}", true},
        {"{\"result\":1}", false},                {"{\"result\":\"0\"}", false},
        {"{\"result\":0.0}", false},              {"{\"result\":null}", false},
        {"{\"desc\":\"no result\"}", false},      {"[0]", false},
        {"0", false},                             {"", false},
        {"<html>error</html>", false},            {"{\"result\":0", false},
    };
    for (const auto& [reply, ok] : cases)
        EXPECT_EQ(IsApiSuccess(reply), ok) << reply;
}

TEST(WebApiReplies, DeductionReplyDecidesWhatIsShown)
{
    struct Case {
        const char* reply;
        bool show;
        const char* text;
        const char* caption;
        bool success;
    };
    // An object with a result is shown with its desc, or with an empty text if desc is missing or
    // no string. Valid JSON without a result shows nothing. Whatever does not parse is shown as
    // raw text under the failure caption. Success needs the integer 0, whether or not there is a
    // desc.
    const Case cases[] = {
        {"{\"result\":0,\"desc\":\"消课成功\"}", true, "消课成功", "", true},
        {"{\"result\":1,\"desc\":\"课时不足\"}", true, "课时不足", "", false},
        {"{\"result\":\"0\",\"desc\":\"字符串\"}", true, "字符串", "", false},
        {"{\"result\":0,\"desc\":5}", true, "", "", true},
        {"{\"result\":0}", true, "", "", true},
        {"{\"desc\":\"没有结果\"}", false, "", "", false},
        {"[1,2]", false, "", "", false},
        {"服务器错误", true, "服务器错误", "获取消课结果失败,请联系厂商", false},
        {"", true, "", "获取消课结果失败,请联系厂商", false},
        // Cut on a character, with the size of what came.
        {"错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误"
         "错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误",
         true, "错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误错误"
         "错误错误错误…(360 bytes)", "获取消课结果失败,请联系厂商", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const DeductOutcome o = ReadDeductReply(c.reply);
        EXPECT_EQ(o.show, c.show);
        // In the long case the reply is 120 characters of three UTF-8 bytes each, hence the 360 at
        // its end: the size is that of the whole reply in bytes, not of the part shown.
        EXPECT_EQ(o.text, QString::fromUtf8(c.text));
        EXPECT_EQ(o.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(o.success, c.success);
    }
}

} // namespace

}  // namespace webapi_test
