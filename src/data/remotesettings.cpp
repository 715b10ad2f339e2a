#include "data/remotesettings.h"

#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "platform/inifile.h"
#include "platform/protect.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

namespace {
const QString kSection = QStringLiteral("remote");
const QString kWebSection = QStringLiteral("web");
constexpr int kLen = 1024;
// The file names the server and carries the protected password: the user's alone.
constexpr IniFileAccess kAccess = IniFileAccess::Private;

QString Read(const QString& section, const QString& key, const QString& def)
{
    return GetPrivateProfileText(section, key, def, kLen, RemoteSettingsPath());
}

// What tells one version of the file from another: a rewrite (in place or by a new file)
// changes the change time, the inode or the size.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp Of(const QString& path)
    {
        FileStamp stamp;
        struct stat st{};
        if (::stat(path.toLocal8Bit().constData(), &st) == 0) {
            stamp.exists = true;
            stamp.device = st.st_dev;
            stamp.inode = st.st_ino;
            stamp.size = st.st_size;
            stamp.modified = st.st_mtim;
            stamp.changed = st.st_ctim;
        }
        return stamp;
    }
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The settings as last read, password unprotected: in this process's memory only. Every
// store opened asks for them; the file is read and the password unprotected again only when
// the file is another one or has changed.
struct SettingsMemo {
    std::mutex lock;
    QString path;
    FileStamp stamp;
    std::optional<RemoteSettings> settings;
};

SettingsMemo& Memo()
{
    static SettingsMemo memo;
    return memo;
}

void ForgetSettings()
{
    SettingsMemo& memo = Memo();
    std::lock_guard<std::mutex> guard(memo.lock);
    memo.settings.reset();
}

RemoteSettings ReadRemoteSettings()
{
    RemoteSettings s;
    s.host = Read(kSection, QStringLiteral("host"), s.host);
    const int port = StrictAtoiW(Read(kSection, QStringLiteral("port"), QString()));
    if (port > 0)
        s.port = port;
    s.database = Read(kSection, QStringLiteral("database"), s.database);
    s.user = Read(kSection, QStringLiteral("user"), s.user);
    const QString protectedPwd = Read(kSection, QStringLiteral("password"), QString());
    if (!protectedPwd.isEmpty() && !UnprotectText(protectedPwd, s.password))
        s.password.clear();
    return s;
}
} // namespace

QString RemoteSettingsPath()
{
    if (g_appDir.isEmpty())
        InitAppDir();
    return g_appDir + QStringLiteral("remote.ini");
}

RemoteSettings LoadRemoteSettings()
{
    const QString path = RemoteSettingsPath();
    SettingsMemo& memo = Memo();
    std::lock_guard<std::mutex> guard(memo.lock);
    const FileStamp stamp = FileStamp::Of(path);
    if (memo.settings && memo.path == path && memo.stamp == stamp)
        return *memo.settings;
    memo.settings = ReadRemoteSettings();
    memo.path = path;
    memo.stamp = stamp;
    return *memo.settings;
}

bool SaveRemoteSettings(const RemoteSettings& s)
{
    const QString path = RemoteSettingsPath();
    const QString protectedPwd = s.password.isEmpty() ? QString() : ProtectText(s.password);
    if (!s.password.isEmpty() && protectedPwd.isEmpty())
        return false;
    // Read afresh next time, even when the rewrite leaves the file's times as they were.
    ForgetSettings();
    return WritePrivateProfileText(kSection, QStringLiteral("host"), s.host, path, kAccess) &&
           WritePrivateProfileText(kSection, QStringLiteral("port"), QString::number(s.port), path, kAccess) &&
           WritePrivateProfileText(kSection, QStringLiteral("database"), s.database, path, kAccess) &&
           WritePrivateProfileText(kSection, QStringLiteral("user"), s.user, path, kAccess) &&
           WritePrivateProfileText(kSection, QStringLiteral("password"), protectedPwd, path, kAccess);
}

QString WebServiceAddress(const QString& key)
{
    return Read(kWebSection, key, QString());
}

bool SetWebServiceAddress(const QString& key, const QString& url)
{
    ForgetSettings();
    return WritePrivateProfileText(kWebSection, key, url, RemoteSettingsPath(), kAccess);
}
