/*
 * Hands out the time from a replaceable source kept behind a mutex, or else from the system clock.
 */
#include "platform/clock.h"

#include <mutex>

namespace {
std::mutex g_clockMutex;
std::function<QDateTime()>& Source()
{
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime ClockNow()
{
    std::function<QDateTime()> source;
    {
        // Copied under the lock and called outside it, so a source may itself call SetClockSource.
        std::lock_guard<std::mutex> lock(g_clockMutex);
        source = Source();
    }
    return source ? source() : QDateTime::currentDateTime();
}

void SetClockSource(std::function<QDateTime()> source)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    Source() = std::move(source);
}
