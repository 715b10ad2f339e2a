#pragma once
// Runs the raw path and the program's path of one piece of work as pairs in random order,
// so that a busy machine slows both alike, and reports min and median of the per-pair ratios.

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pairbench {

// A bench that cannot measure what it should stops with the reason.
[[noreturn]] inline void Die(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(1);
}

struct Figures {
    double rawMinMs = 0, rawMedianMs = 0;
    double programMinMs = 0, programMedianMs = 0;
    double ratioMin = 0, ratioMedian = 0;  // program / raw, pair by pair
};

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double TimeMs(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// setup (may be empty) runs before each timed call, outside the timing.
inline Figures Run(const std::string& name, int pairs, const std::function<void()>& raw,
                   const std::function<void()>& program, const std::function<void()>& setup = {})
{
    std::mt19937 order(12345);
    std::vector<double> rawMs, programMs, ratios;
    auto timed = [&](const std::function<void()>& work) {
        if (setup)
            setup();
        return TimeMs(work);
    };
    for (int i = 0; i < pairs; ++i) {
        double r = 0, p = 0;
        if (order() % 2) {
            r = timed(raw);
            p = timed(program);
        } else {
            p = timed(program);
            r = timed(raw);
        }
        rawMs.push_back(r);
        programMs.push_back(p);
        ratios.push_back(r > 0 ? p / r : 0);
    }
    Figures f;
    f.rawMinMs = *std::min_element(rawMs.begin(), rawMs.end());
    f.rawMedianMs = Median(rawMs);
    f.programMinMs = *std::min_element(programMs.begin(), programMs.end());
    f.programMedianMs = Median(programMs);
    f.ratioMin = *std::min_element(ratios.begin(), ratios.end());
    f.ratioMedian = Median(ratios);
    std::printf("%-40s pairs %3d  raw min %8.2f med %8.2f ms  program min %8.2f med %8.2f ms"
                "  ratio min %.2f med %.2f\n",
                name.c_str(), pairs, f.rawMinMs, f.rawMedianMs, f.programMinMs, f.programMedianMs,
                f.ratioMin, f.ratioMedian);
    std::fflush(stdout);
    return f;
}

} // namespace pairbench
