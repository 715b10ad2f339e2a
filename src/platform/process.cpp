/*
 * Launches programs through a replaceable starter held under a mutex, or through QProcess when
 * none is set.
 */
#include "platform/process.h"

#include <QProcess>
#include <mutex>

namespace {
std::mutex g_starterMutex;
ProcessStarter& Starter()
{
    static ProcessStarter starter;
    return starter;
}
} // namespace

bool StartProcess(const QString& program, const QStringList& args)
{
    ProcessStarter starter;
    {
        std::lock_guard<std::mutex> lock(g_starterMutex);
        // The copy is called after unlocking, so a starter may call SetProcessStarter without
        // deadlock.
        starter = Starter();
    }
    if (starter)
        return starter(program, args);
    return QProcess::startDetached(program, args);
}

ProcessStarter SetProcessStarter(ProcessStarter starter)
{
    std::lock_guard<std::mutex> lock(g_starterMutex);
    ProcessStarter old = std::move(Starter());
    Starter() = std::move(starter);
    return old;
}
