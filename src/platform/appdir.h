#pragma once
// The program folder: where the executable lies, with its cfg.ini, init.dll and remote.ini.

#include <QString>

// Ends with the path separator. Empty until InitAppDir runs (tests may set it directly).
extern QString g_appDir;

// Sets g_appDir from the executable's own path; returns it.
const QString& InitAppDir();
