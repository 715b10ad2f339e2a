/*
 * Talks to the vendor's web API: builds the request data, posts it and interprets the JSON that
 * comes back. An attendance list becomes a JSON array, which WebApiDeduct sends as one form
 * parameter together with the cookie that WebApiLogin obtained, so the login has to come first.
 * ReadDeductReply then turns the raw reply into what the user is shown. Every request takes its
 * address from WebApiEndpoint and is not sent when that is empty.
 */
#include "school/rollcall/webapi.h"

#include "data/text/textutil.h"
#include "platform/debugout.h"
#include "platform/http.h"
#include "ui/httpclient.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

const char kTeacherPath[] = "/teacher/";
const char kUploadPath[] = "/dianming/upload.php";

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void Put(JsonWriter& w, const char* key, const QString& value)
{
    w.Key(key);
    const std::string utf8 = WideToUtf8(value);
    w.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

// Numbers go out as JSON strings, so 12 is written as "12"; anything added through Put keeps that
// form.
void Put(JsonWriter& w, const char* key, int value)
{
    Put(w, key, QString::number(value));
}

// Used for regular and make-up students alike; the class id and name are those of the student's
// own record. Hours carry two decimals, so 1.5 becomes "1.50", and uLeftCnt is the lessons left:
// 48 in total with 12 used give "36".
void WriteMembership(JsonWriter& w, const ClassMemberRec& m, int teacherId, const QString& teacher)
{
    Put(w, "uId", m.uId);
    Put(w, "uLibId", m.uLibId);
    Put(w, "uClsId", m.uClsId);
    Put(w, "uMemId", m.uMemId);
    Put(w, "strMemCId", m.strMemCId);
    Put(w, "strMemName", m.strMemName);
    Put(w, "strClsName", m.strClsName);
    Put(w, "fHours", QString::fromStdString(StrFormat("%.2f", static_cast<double>(m.fHoursPerClass))));
    Put(w, "uTeacher", teacherId);
    Put(w, "uLeftCnt", m.uTotalKeShi - m.uCostTimes);
    Put(w, "strTeacher", teacher);
    Put(w, "shiting", QStringLiteral("0"));
}

// A trial student has no membership, so no membership id, hours or lessons left are written;
// uSeekId goes along instead, and "shiting" is "1" where a membership has "0".
void WriteTrial(JsonWriter& w, const TrialLessonRec& t, int teacherId, const QString& teacher)
{
    Put(w, "uLibId", t.uLibId);
    Put(w, "uClsId", t.uClsId);
    Put(w, "uMemId", t.uMemId);
    Put(w, "strMemName", t.strMemName);
    Put(w, "uSeekId", t.uSeekId);
    Put(w, "uTeacher", teacherId);
    Put(w, "strTeacher", teacher);
    Put(w, "shiting", QStringLiteral("1"));
}

bool ParseJson(const std::string& reply, rapidjson::Document& doc)
{
    // An empty reply, which is what a failed request leaves, counts as a parse error, as does text
    // after the JSON value.
    doc.Parse(reply.data(), reply.size());
    return !doc.HasParseError();
}

// "result" is a JSON integer and 0; a string "0" or a real 0.0 is not.
bool ResultIsZero(const rapidjson::Document& doc)
{
    // RapidJSON asserts when FindMember is called on anything but an object, so an array or a bare
    // number must be turned away first. The IsInt test protects GetInt in the same way.
    if (!doc.IsObject())
        return false;
    const auto it = doc.FindMember("result");
    return it != doc.MemberEnd() && it->value.IsInt() && it->value.GetInt() == 0;
}

} // namespace

QString WebApiAddressMissingText()
{
    return QStringLiteral("没有设置消课接口地址（remote.ini 的 [web] ApiBaseUrl）");
}

QString WebApiEndpoint(const char* path)
{
    // The path brings its own leading slash, so all trailing ones of the base go. A base of blanks
    // or slashes alone ends up empty and counts as not set.
    QString base = WebApiBaseUrl().trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.isEmpty() ? QString() : base + QString::fromLatin1(path);
}

bool WebApiAddressSet()
{
    return !WebApiEndpoint(kTeacherPath).isEmpty();
}

std::string BuildAttendanceArray(const std::vector<AttendanceEntry>& entries, int teacherId,
                                 const QString& teacherName)
{
    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    w.StartArray();
    for (const AttendanceEntry& e : entries) {
        w.StartObject();
        // Every kind other than Trial takes the membership record. The choice must match the
        // record the entry was made with, since the other one is default-made.
        if (e.kind == AttendanceEntry::Trial)
            WriteTrial(w, e.trial, teacherId, teacherName);
        else
            WriteMembership(w, e.member, teacherId, teacherName);
        w.EndObject();
    }
    w.EndArray();
    return std::string(buf.GetString(), buf.GetSize());
}

bool IsApiSuccess(const std::string& reply)
{
    rapidjson::Document doc;
    return ParseJson(reply, doc) && ResultIsZero(doc);
}

bool WebApiLogin(const QString& phone, const QString& typedPassword, QString& cookie, QString& refusal)
{
    // Cleared before anything can fail, so a refused login does not leave the caller with the
    // cookie or text of an earlier attempt.
    cookie.clear();
    refusal.clear();
    const QString url = WebApiEndpoint(kTeacherPath);
    if (url.isEmpty()) {
        refusal = WebApiAddressMissingText();
        return false;
    }
    CHttpClient client(url, QString());
    client.AddParam(QStringLiteral("action"), QStringLiteral("login"));
    client.AddParam(QStringLiteral("usrName"), phone);
    client.AddParam(QStringLiteral("usrPwd"), typedPassword);
    client.AddParam(QStringLiteral("client"), QStringLiteral("pc"));
    client.AddParam(QStringLiteral("ver"), QString::fromLatin1(kWebApiClientVersion));
    const std::string reply = client.Post();
    OutputDebugText("web API login reply: " + HttpReplyExcerpt(reply));
    // A missing reply, unreadable JSON and a refusal by the server all end here with the same
    // text.
    if (!IsApiSuccess(reply)) {
        refusal = QStringLiteral("登录失败");
        return false;
    }
    // The session id belongs to this client's exchange, so it is read from the same object after
    // the post, and only once the login is accepted.
    cookie = client.GetSessionId();
    return true;
}

std::string WebApiDeduct(const QString& cookie, const DeductRequest& r)
{
    const QString url = WebApiEndpoint(kTeacherPath);
    // Without an address the result is empty, just like a failed request; ReadDeductReply reports
    // both as an unreadable reply.
    if (url.isEmpty())
        return {};
    CHttpClient client(url, cookie);
    client.AddParam(QStringLiteral("action"), QStringLiteral("xiaoke"));
    // The array was built as UTF-8 but parameters are passed as QString, so it is converted here;
    // reading it as Latin-1 would garble the names.
    client.AddParam(QStringLiteral("parms"), Utf8ToWide(r.parms));
    client.AddParam(QStringLiteral("pic"), r.photoName);
    client.AddParam(QStringLiteral("strDkDate"), r.rollCallTime);
    client.AddParam(QStringLiteral("times"), QString::number(r.times));
    client.AddParam(QStringLiteral("pushMsg"), r.pushMsg ? QStringLiteral("1") : QStringLiteral("0"));
    client.AddParam(QStringLiteral("strMemo"), r.memo);
    std::string reply = client.Post();
    OutputDebugText("web API deduction reply: " + HttpReplyExcerpt(reply));
    return reply;
}

bool WebApiUploadPhoto(int branchId, int classId, int companyId, const QString& photoName,
                       const QString& filePath)
{
    const QString url = WebApiEndpoint(kUploadPath);
    if (url.isEmpty())
        return false;
    CHttpClient client(url, QString());
    client.AddParam(QStringLiteral("uLibId"), QString::number(branchId));
    client.AddParam(QStringLiteral("uClsId"), QString::number(classId));
    client.AddParam(QStringLiteral("uCompId"), QString::number(companyId));
    client.AddParam(QStringLiteral("pic"), photoName);
    return client.UploadFile(filePath);
}

// Three cases: a reply that does not parse is shown under its own caption, JSON without "result"
// returns the outcome as default-made, and anything with "result" is shown.
// {"result":0,"desc":"ok"} gives success with the text "ok"; {"result":"0"} is shown too, but
// without success or text.
DeductOutcome ReadDeductReply(const std::string& reply)
{
    DeductOutcome out;
    rapidjson::Document doc;
    if (!ParseJson(reply, doc)) {
        out.show = true;
        // Whatever came, only its start: the box must stay readable and quick to show.
        out.text = Utf8ToWide(HttpReplyExcerpt(reply));
        out.caption = QStringLiteral("获取消课结果失败,请联系厂商");
        return out;
    }
    // IsObject has to be asked first, as HasMember may be called on an object only.
    if (!doc.IsObject() || !doc.HasMember("result"))
        return out;
    out.show = true;
    const auto desc = doc.FindMember("desc");
    // A missing or non-string "desc" leaves the text empty but does not affect success, which
    // hangs on "result" alone.
    if (desc != doc.MemberEnd() && desc->value.IsString())
        out.text = Utf8ToWide(std::string(desc->value.GetString(), desc->value.GetStringLength()));
    out.success = ResultIsZero(doc);
    return out;
}
