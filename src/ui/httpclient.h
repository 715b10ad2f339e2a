#pragma once
// The client of the vendor web API (form posts with the PHPSESSID session cookie,
// picture uploads) and the cover upload to the picture server. Synchronous: callers
// run these on worker threads.

#include <QString>

#include <map>
#include <string>

// remote.ini [web] keys of the two addresses; neither has a built-in value.
inline constexpr const char* kWebApiBaseUrlKey = "ApiBaseUrl";
inline constexpr const char* kPictureServerKey = "PicServer";
inline constexpr const char* kPictureUploadPath = "/upload/upload.php";

// The web API's base address ("http://host/api"), empty when unset.
QString WebApiBaseUrl();
// The picture server's host name, empty when unset.
QString PictureServerAddress();

class CHttpClient {
public:
    CHttpClient(const QString& url, const QString& sessionId);
    virtual ~CHttpClient();

    // Remembers the parameter (the last value of a name wins) and appends
    // name=value& to the form body, both percent-encoded.
    void AddParam(const QString& name, const QString& value);
    // POSTs the form body; the reply bytes, empty when the transport failed.
    // Without a session id the PHPSESSID cookie that the server sets becomes it.
    std::string Post();
    // POSTs the parameters (in name order) and the file as a multipart form.
    // True when the request went out and the server accepted it.
    bool UploadFile(const QString& path);
    QString GetSessionId() const { return m_strSessionId; }

private:
    std::string SessionCookie() const;

    QString m_strSessionId;
    QString m_strBody;
    QString m_strBoundary;
    std::map<QString, QString> m_params;
    QString m_strUrl;
};

// http://server:80 followed by path; empty when the server is not a usable host name.
QString PictureUploadUrl(const QString& server, const QString& path);
// Uploads the cover file to server:80 at path with the parts para2, para1 "0", the file
// and submitted. A file that cannot be opened shows "Unable to open the file.".
// The reply is only logged; true when the server accepted the upload.
bool UploadPicture(const QString& server, const QString& path, const QString& filePath,
                   const QString& para2, bool submitted = true);
// The same upload to a full URL.
bool UploadPictureToUrl(const QString& url, const QString& filePath, const QString& para2,
                        bool submitted);
