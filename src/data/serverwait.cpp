/*
 * Treats nested ServerWait objects on one thread as a single wait, through thread-local state. The
 * outermost constructor starts the clock, Pause sleeps in slices and reports the time so far, and
 * the outermost destructor reports the end if anything was told.
 */
#include "data/serverwait.h"

#include <algorithm>
#include <thread>

namespace {
thread_local ServerWaitObserver* t_observer = nullptr;
thread_local int t_depth = 0;
thread_local bool t_told = false;
thread_local std::chrono::steady_clock::time_point t_since;

// Short enough that a window repainted between two slices looks alive.
constexpr std::chrono::milliseconds kSlice{40};
} // namespace

ServerWaitObserver* SetServerWaitObserver(ServerWaitObserver* observer)
{
    ServerWaitObserver* before = t_observer;
    t_observer = observer;
    return before;
}

ServerWait::ServerWait()
{
    // An inner wait leaves the clock alone, so waited counts from the outermost start.
    if (t_depth++ == 0) {
        t_since = std::chrono::steady_clock::now();
        t_told = false;
    }
}

ServerWait::~ServerWait()
{
    if (--t_depth == 0 && t_told && t_observer) {
        t_told = false;
        t_observer->Done();
    }
}

void ServerWait::Pause(std::chrono::milliseconds pause)
{
    if (!t_observer) {
        std::this_thread::sleep_for(pause);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + pause;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        // A pause of 100 ms sleeps about 40, 40 and 20 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kSlice));
        t_told = true;
        t_observer->Waiting(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_since));
    }
}
