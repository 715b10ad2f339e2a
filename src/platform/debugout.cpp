/*
 * Passes diagnostic text to an installed sink or, without one, to standard error if the
 * environment enables it.
 */
#include "platform/debugout.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_sinkMutex;
DebugSink& Sink()
{
    static DebugSink sink;
    return sink;
}

bool StderrEnabled()
{
    // Looked up once, so later changes to the variable have no effect.
    static const bool enabled = std::getenv("TESSEL_DEBUG_OUTPUT") != nullptr;
    return enabled;
}
} // namespace

void OutputDebugText(const std::string& utf8)
{
    DebugSink sink;
    {
        // The sink runs after the lock is released, so it may write debug text itself without a
        // deadlock.
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = Sink();
    }
    if (sink)
        sink(utf8);
    else if (StderrEnabled())
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void OutputDebugText(const QString& text)
{
    OutputDebugText(text.toStdString());
}

DebugSink SetDebugSink(DebugSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    DebugSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}
