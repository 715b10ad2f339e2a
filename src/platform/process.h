#pragma once
// Starting other programs; tests replace the starter to see what would run.

#include <QString>
#include <QStringList>
#include <functional>

// Starts the program detached, never waiting for it; true when it started.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& args)>;

bool StartProcess(const QString& program, const QStringList& args);
// Replaces the starter (an empty function restores the real one); returns the previous.
ProcessStarter SetProcessStarter(ProcessStarter starter);
