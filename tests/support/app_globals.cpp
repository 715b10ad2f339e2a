/*
 * Swaps four process globals for a fresh state rooted in a temporary folder and writes the saved
 * values back on destruction; the key path and clock source are set to empty instead.
 */
#include "app_globals.h"

#include "data/cfgini.h"
#include "data/sysconfig.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/protect.h"

namespace testsupport {

AppGlobals::AppGlobals()
    : branchIds(g_userBranchIds), appDir(g_appDir), cfgIniPath(g_cfgIniPath), sysConfig(g_sysConfig)
{
    // The initializers have already copied the old values, so clearing loses nothing.
    g_userBranchIds.clear();
    g_sysConfig.clear();
    g_appDir = Dir();
    g_cfgIniPath = Path(QStringLiteral("cfg.ini"));
    SetProtectKeyPath(Path(QStringLiteral("protect.key")));
    SetClockSource({});
}

AppGlobals::~AppGlobals()
{
    SetClockSource({});
    SetProtectKeyPath(QString());
    g_userBranchIds = branchIds;
    g_appDir = appDir;
    g_cfgIniPath = cfgIniPath;
    g_sysConfig = sysConfig;
}

QString AppGlobals::Dir() const
{
    return dir.path() + QStringLiteral("/");
}

QString AppGlobals::Path(const QString& name) const
{
    return dir.filePath(name);
}

} // namespace testsupport
