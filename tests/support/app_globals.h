#pragma once
// The process-wide state of a started, logged-in program, clean for one test.

#include "session_scope.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace testsupport {

// While it lives: a fresh session (SessionScope), no branch list, no system settings,
// the system clock, and a program folder of its own (a temporary folder, g_appDir) holding
// cfg.ini (g_cfgIniPath) and the protection key. What was there before comes back when it
// ends. Make it the first member of a fixture, so it outlives what the test builds.
class AppGlobals {
public:
    AppGlobals();
    ~AppGlobals();
    AppGlobals(const AppGlobals&) = delete;
    AppGlobals& operator=(const AppGlobals&) = delete;

    bool Ok() const { return dir.isValid(); }
    // The program folder, ending in '/'.
    QString Dir() const;
    // A path in the program folder.
    QString Path(const QString& name) const;

private:
    QTemporaryDir dir;
    SessionScope session;
    QString branchIds, appDir, cfgIniPath;
    std::map<QString, QString> sysConfig;
};

// A fixture with nothing but clean globals.
class AppGlobalsTest : public ::testing::Test {
protected:
    AppGlobals globals;
};

} // namespace testsupport
