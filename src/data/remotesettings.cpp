#include "data/remotesettings.h"

#include "data/textutil.h"
#include "platform/appdir.h"
#include "platform/inifile.h"
#include "platform/protect.h"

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
} // namespace

QString RemoteSettingsPath()
{
    if (g_appDir.isEmpty())
        InitAppDir();
    return g_appDir + QStringLiteral("remote.ini");
}

RemoteSettings LoadRemoteSettings()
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

bool SaveRemoteSettings(const RemoteSettings& s)
{
    const QString path = RemoteSettingsPath();
    const QString protectedPwd = s.password.isEmpty() ? QString() : ProtectText(s.password);
    if (!s.password.isEmpty() && protectedPwd.isEmpty())
        return false;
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
    return WritePrivateProfileText(kWebSection, key, url, RemoteSettingsPath(), kAccess);
}
