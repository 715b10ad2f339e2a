#pragma once
// The connection settings of the remote store, kept in the program folder's remote.ini.
// Nothing is built in but the database name and the port; the password is stored protected.

#include <QString>

struct RemoteSettings {
    QString host;
    int port = 3333;
    QString database = QStringLiteral("tessel");
    QString user;
    QString password; // clear text, in memory only
};

// g_appDir followed by "remote.ini".
QString RemoteSettingsPath();
// Reads the settings; a missing file or key leaves the default. A password that cannot
// be unprotected reads as empty. The settings read are kept in memory for the process and
// read again only when the file is rewritten (by SaveRemoteSettings, or by --configure in
// another process) or is another file.
RemoteSettings LoadRemoteSettings();
// Writes every setting, the password protected. False when the file cannot be written.
bool SaveRemoteSettings(const RemoteSettings& settings);

// A web service address kept in remote.ini [web] (no built-in value: empty when unset).
QString WebServiceAddress(const QString& key);
bool SetWebServiceAddress(const QString& key, const QString& url);
