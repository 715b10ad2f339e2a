/*
 * Fetches web resources through HttpGet and hands the body on as a buffer, a file or a text.
 * DownloadFile and HttpGetText both build on HttpGetBuffer, each with its own limit, and treat an
 * empty body as failure. GetJsonText works on an already parsed answer.
 */
#include "data/webfetch.h"

#include "data/text/textutil.h"
#include "platform/http.h"

#include <QFile>
#include <cstring>

namespace {

// The typed URL may hold blanks or Chinese text; curl wants them percent-encoded.
// Everything else, earlier encodings included, goes through as given.
std::string EncodeUrl(const QString& url)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = url.trimmed().toUtf8();
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // Blanks, control bytes and bytes from 0x7f up are encoded, so "中" becomes "%E4%B8%AD",
        // while an existing "%20" stays.
        if (b <= 0x20 || b >= 0x7f) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0f];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::unique_ptr<char[]> HttpGetBuffer(const QString& url, int& size)
{
    // size is both limit and result; it is zeroed at once so that a failing return leaves 0.
    const int limit = size;
    size = 0;
    if (limit < 1)
        return nullptr;  // no room even for the terminating zero
    HttpResponse r = HttpGet(EncodeUrl(url), static_cast<std::size_t>(limit - 1));
    if (!r.ok)
        return nullptr;
    auto buffer = std::make_unique<char[]>(r.body.size() + 1);
    std::memcpy(buffer.get(), r.body.data(), r.body.size());
    buffer[r.body.size()] = '\0';
    size = static_cast<int>(r.body.size());
    return buffer;
}

bool DownloadFile(const QString& url, const QString& path)
{
    int size = kDownloadFileLimit;
    std::unique_ptr<char[]> body = HttpGetBuffer(url, size);
    if (!body || size == 0)
        return false;
    // The body is fetched before the file is opened, so a failed fetch leaves an old file
    // untouched.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(body.get(), size) == size;
    file.close();
    // A full count may only mean buffered bytes, so the error state is read after close has
    // flushed them.
    return written && file.error() == QFileDevice::NoError;
}

int HttpGetText(const QString& url, QString& out)
{
    int size = kHttpTextLimit;
    std::unique_ptr<char[]> body = HttpGetBuffer(url, size);
    if (!body || size == 0)
        return 1;
    out = Utf8ToWide(std::string(body.get(), static_cast<std::size_t>(size)));
    return 0;
}

QString& GetJsonText(QString& out, const rapidjson::Value& obj, const char* name, int utf8)
{
    out.clear();
    // FindMember may be called on an object only.
    if (!name || !obj.IsObject())
        return out;
    const auto member = obj.FindMember(name);
    if (member == obj.MemberEnd() || !member->value.IsString())
        return out;
    const std::string text(member->value.GetString(), member->value.GetStringLength());
    out = utf8 ? Utf8ToWide(text) : CodePageToWide(text);
    return out;
}
