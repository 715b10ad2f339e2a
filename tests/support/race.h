#pragma once
// Two desks' steps released together on two threads; each reports whether it went through.

#include <barrier>
#include <functional>
#include <thread>
#include <utility>

namespace testsupport {

inline std::pair<bool, bool> RaceTogether(const std::function<bool()>& a, const std::function<bool()>& b)
{
    std::barrier start(2);
    bool doneB = false;
    std::thread other([&] {
        start.arrive_and_wait();
        doneB = b();
    });
    start.arrive_and_wait();
    const bool doneA = a();
    other.join();
    return {doneA, doneB};
}

} // namespace testsupport
