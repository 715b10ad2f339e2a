#pragma once
// The server's settings table, read once at start-up.

#include <QString>
#include <map>

extern std::map<QString, QString> g_sysConfig;

// The client version that the server's minVer is compared with.
inline const QString kClientVersion = QStringLiteral("2.97N");

// True when minVer is present and compares lower than or equal to the client version.
// The comparison is of the whole texts, ordinal and case-sensitive: the minVer rows on
// the servers were written for exactly this rule.
bool MinVersionAccepted(const std::map<QString, QString>& config, const QString& clientVersion = kClientVersion);
