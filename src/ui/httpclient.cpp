/*
 * Sends form posts and file uploads through HttpPost and shows or logs what came of them. A
 * CHttpClient collects its parameters in two shapes at once, an encoded body for Post and a sorted
 * map for UploadFile, so AddParam has to come before either. Both kinds of upload build a head and
 * a closing text, and SendMultipart streams these around an opened file, which is read in blocks
 * instead of loaded whole. The session id, given at construction or taken from a reply in Post,
 * goes along as a cookie; the cover uploads send none.
 */
#include "ui/httpclient.h"

#include "data/remotesettings.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"
#include "platform/http.h"
#include "platform/msgbox.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// SendMultipart names this text in the Content-Type header, and the body writes it with two more
// dashes in front of each part. Both must stay the same text, or the server cannot split the body.
const char kBoundary[] = "---------------------------7b4a6d158c9";
const char kSessionCookie[] = "PHPSESSID";
const char kOpenFailed[] = "Unable to open the file.";

// A name inside a quoted Content-Disposition value must not end the quotes or the line.
std::string QuotedField(const QString& text)
{
    std::string out;
    // Working on single UTF-8 bytes is enough: the bytes of a multi-byte character are all 0x80 or
    // above, so none is mistaken for a quote or a line end. A file name a"b.jpg goes out as
    // a%22b.jpg.
    for (char c : WideToUtf8(text)) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string TextPart(const std::string& boundary, const QString& name, const QString& value)
{
    // The empty line ends the part's headers. The last line end belongs to the delimiter that
    // follows, not to the value.
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + QuotedField(name) +
           "\"" + "\r\n\r\n" + WideToUtf8(value) + "\r\n";
}

// The local folders stay on the workstation: only the file's own name is sent.
std::string FilePartHead(const std::string& boundary, const QString& path, const char* type)
{
    // Ends right after the empty line, so the file's bytes must follow directly and the text after
    // them must begin with its own line end.
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
           QuotedField(QFileInfo(path).fileName()) + "\"" + "\r\n" + "Content-Type: " + type +
           "\r\n\r\n";
}

// The head, the file in blocks, the closing: one segment per read.
class MultipartStream {
public:
    // Holds the file by reference: it must be open, stand at its start and outlive the stream.
    MultipartStream(std::string head, QFile& file, std::string closing)
        : head_(std::move(head)), file_(file), closing_(std::move(closing))
    {
    }
    std::uint64_t Length() const
    {
        return head_.size() + static_cast<std::uint64_t>(file_.size()) + closing_.size();
    }
    // Gives the count of bytes put into buf, 0 when the closing is used up, and QFile's -1 when
    // reading the file fails.
    long long Read(char* buf, std::size_t room)
    {
        if (headSent_ < head_.size())
            return Copy(head_, headSent_, buf, room);
        if (!fileDone_) {
            const qint64 n = file_.read(buf, static_cast<qint64>(std::min(room, kHttpUploadBlock)));
            // The end of the file falls through to the closing within the same call. Returning its
            // 0 here would look like the end of the whole body.
            if (n != 0)
                return n;
            fileDone_ = true;
        }
        return Copy(closing_, closingSent_, buf, room);
    }

private:
    static long long Copy(const std::string& text, std::size_t& sent, char* buf, std::size_t room)
    {
        // The caller's counter moves on, so a text longer than the room continues at the next
        // call; once it is used up, n is 0.
        const std::size_t n = std::min(room, text.size() - sent);
        std::memcpy(buf, text.data() + sent, n);
        sent += n;
        return static_cast<long long>(n);
    }

    std::string head_;
    QFile& file_;
    std::string closing_;
    std::size_t headSent_ = 0;
    std::size_t closingSent_ = 0;
    bool fileDone_ = false;
};

// An empty result means the URL cannot be used. Strict mode refuses malformed text instead of
// mending it, and a relative address such as "upload.php" fails for want of a host.
std::string EncodedUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && !u.host().isEmpty() ? u.toEncoded().toStdString() : std::string();
}

bool OpenForUpload(QFile& file)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    ShowMessageBox(QString::fromLatin1(kOpenFailed), QString(), MB_OK);
    return false;
}

// Sends an opened file between head and closing. A transport failure shows its text.
bool SendMultipart(const QString& url, std::string head, QFile& file, std::string closing,
                   const std::string& cookie)
{
    HttpPostRequest req;
    req.url = EncodedUrl(url);
    if (req.url.empty()) {
        OutputDebugText("upload: not a usable URL: " + WideToUtf8(url));
        return false;
    }
    MultipartStream stream(std::move(head), file, std::move(closing));
    req.headers.push_back(std::string("Content-Type: multipart/form-data; boundary=") + kBoundary);
    req.cookie = cookie;
    req.sourceLength = stream.Length();
    // The source refers to the local stream, so it may be called only until this function returns.
    req.source = [&stream](char* buf, std::size_t room) { return stream.Read(buf, room); };
    const HttpPostResponse r = HttpPost(req);
    if (!r.ok) {
        ShowMessageBox(Utf8ToWide(r.error), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    OutputDebugText("upload reply " + std::to_string(r.status) + ": " + HttpReplyExcerpt(r.body));
    // A reply outside 200-299 shows no message box; only the log and the false result tell of it.
    return r.status >= 200 && r.status < 300;
}

} // namespace

QString WebApiBaseUrl()
{
    return WebServiceAddress(QString::fromLatin1(kWebApiBaseUrlKey));
}

QString PictureServerAddress()
{
    return WebServiceAddress(QString::fromLatin1(kPictureServerKey));
}

CHttpClient::CHttpClient(const QString& url, const QString& sessionId)
    : m_strSessionId(sessionId), m_strBoundary(QString::fromLatin1(kBoundary)), m_strUrl(url)
{
}

CHttpClient::~CHttpClient() = default;

void CHttpClient::AddParam(const QString& name, const QString& value)
{
    // A repeated name differs between the two shapes: a=1 followed by a=2 leaves only 2 in the
    // map, but the body holds "a=1&a=2&".
    m_params[name] = value;
    QString encName, encValue;
    m_strBody += UrlEncode(name, encName) + QLatin1Char('=') + UrlEncode(value, encValue) +
                 QLatin1Char('&');
}

std::string CHttpClient::SessionCookie() const
{
    return m_strSessionId.isEmpty() ? std::string()
                                    : std::string(kSessionCookie) + "=" + WideToUtf8(m_strSessionId);
}

std::string CHttpClient::Post()
{
    HttpPostRequest req;
    req.url = EncodedUrl(m_strUrl);
    if (req.url.empty())
        return {};
    // The body is not cleared by sending, so a second Post sends the earlier parameters again
    // together with those added since.
    req.body = WideToUtf8(m_strBody);
    req.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: */*"};
    req.cookie = SessionCookie();
    HttpPostResponse r = HttpPost(req);
    // Looked at before the result is checked, so a failed request can still bring a session. An id
    // that is already set is not replaced.
    if (m_strSessionId.isEmpty()) {
        for (const auto& [name, value] : r.cookies) {
            if (name == kSessionCookie)
                m_strSessionId = Utf8ToWide(value);
        }
    }
    if (!r.ok) {
        OutputDebugText("web API post failed: " + r.error);
        return {};
    }
    // r.body is a member of a local, which a plain return would copy.
    return std::move(r.body);
}

bool CHttpClient::UploadFile(const QString& path)
{
    QFile file(path);
    if (!OpenForUpload(file))
        return false;
    // The constructor fills m_strBoundary from kBoundary, the text SendMultipart puts into the
    // header; the two must not drift apart.
    const std::string boundary = WideToUtf8(m_strBoundary);
    std::string head;
    for (const auto& [name, value] : m_params)
        head += TextPart(boundary, name, value);
    head += FilePartHead(boundary, path, "image/jpg");
    // The leading line end separates the delimiter from the file's last byte, and the two dashes
    // after the boundary mark the end of the form.
    std::string closing = "\r\n--" + boundary + "--\r\n";
    return SendMultipart(m_strUrl, std::move(head), file, std::move(closing), SessionCookie());
}

QString PictureUploadUrl(const QString& server, const QString& path)
{
    QString host = server.trimmed();
    // A full address is cut down to its host: its own scheme, port and path are dropped in favour
    // of http, port 80 and the given path.
    if (host.contains(QStringLiteral("://")))
        host = QUrl(host).host();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(80);
    // Next to a host, a path without a leading slash makes the URL invalid, and the result is then
    // empty.
    url.setPath(path);
    return url.isValid() && !url.host().isEmpty() ? url.toString() : QString();
}

namespace {

bool SendCover(const QString& url, QFile& file, const QString& para2, bool submitted)
{
    const std::string b = kBoundary;
    std::string head = TextPart(b, QStringLiteral("para2"), para2) +
                       TextPart(b, QStringLiteral("para1"), QStringLiteral("0")) +
                       FilePartHead(b, file.fileName(), "image/pjpeg");
    // One more part follows the file here. TextPart ends with a line end, so the final delimiter
    // can be added directly.
    std::string closing = "\r\n" + TextPart(b, QStringLiteral("submitted"),
                                            submitted ? QStringLiteral("1") : QStringLiteral("0")) +
                          "--" + b + "--\r\n";
    return SendMultipart(url, std::move(head), file, std::move(closing), std::string());
}

} // namespace

bool UploadPicture(const QString& server, const QString& path, const QString& filePath,
                   const QString& para2, bool submitted)
{
    // The file is opened before the address is checked: when both are bad, the user sees the file
    // message and nothing is logged about the address.
    QFile file(filePath);
    if (!OpenForUpload(file))
        return false;
    const QString url = PictureUploadUrl(server, path);
    if (url.isEmpty()) {
        OutputDebugText(std::string("cover upload: the picture server address is not set or not a host name"));
        return false;
    }
    return SendCover(url, file, para2, submitted);
}

bool UploadPictureToUrl(const QString& url, const QString& filePath, const QString& para2,
                        bool submitted)
{
    QFile file(filePath);
    return OpenForUpload(file) && SendCover(url, file, para2, submitted);
}
