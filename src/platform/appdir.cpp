/*
 * Follows the /proc/self/exe link to the running program and stores its folder, slash-terminated,
 * for the whole process.
 */
#include "platform/appdir.h"

#include <QFileInfo>

QString g_appDir;

const QString& InitAppDir()
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString path = exe.symLinkTarget();
    g_appDir = QFileInfo(path).absolutePath();
    if (!g_appDir.endsWith(QLatin1Char('/')))
        g_appDir += QLatin1Char('/');
    return g_appDir;
}
