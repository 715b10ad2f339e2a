/*
 * Keeps the settings map and compares minVer as text, so "2.100N" ranks below "2.97N" and passes.
 */
#include "data/sysconfig.h"

std::map<QString, QString> g_sysConfig;

bool MinVersionAccepted(const std::map<QString, QString>& config, const QString& clientVersion)
{
    const auto it = config.find(QStringLiteral("minVer"));
    if (it == config.end())
        return false;
    return QString::compare(it->second, clientVersion, Qt::CaseSensitive) <= 0;
}
