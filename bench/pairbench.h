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

#include <sys/resource.h>
#include <unistd.h>

namespace pairbench {

// The machine's load as /proc/loadavg gives it, printed beside the figures.
inline std::string LoadNow()
{
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return "?";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string text = read ? line : "?";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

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

// The figures of the pairs (raw and program times in the order they ran), printed on one line.
inline Figures Summarize(const std::string& name, const std::vector<double>& rawMs,
                         const std::vector<double>& programMs)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < rawMs.size(); ++i)
        ratios.push_back(rawMs[i] > 0 ? programMs[i] / rawMs[i] : 0);
    Figures f;
    f.rawMinMs = *std::min_element(rawMs.begin(), rawMs.end());
    f.rawMedianMs = Median(rawMs);
    f.programMinMs = *std::min_element(programMs.begin(), programMs.end());
    f.programMedianMs = Median(programMs);
    f.ratioMin = *std::min_element(ratios.begin(), ratios.end());
    f.ratioMedian = Median(ratios);
    std::printf("%-40s pairs %3d  raw min %8.2f med %8.2f ms  program min %8.2f med %8.2f ms"
                "  ratio min %.2f med %.2f  load %s\n",
                name.c_str(), static_cast<int>(rawMs.size()), f.rawMinMs, f.rawMedianMs, f.programMinMs,
                f.programMedianMs, f.ratioMin, f.ratioMedian, LoadNow().c_str());
    std::fflush(stdout);
    return f;
}

// setup (may be empty) runs before each timed call, outside the timing.
inline Figures Run(const std::string& name, int pairs, const std::function<void()>& raw,
                   const std::function<void()>& program, const std::function<void()>& setup = {})
{
    std::mt19937 order(12345);
    std::vector<double> rawMs, programMs;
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
    }
    return Summarize(name, rawMs, programMs);
}

// ---- runs that each need a fresh process (a first load, a login, a peak of memory) ----

// What one child reported: the time of its work and its peak resident memory.
struct ChildRun {
    double ms = 0;
    long peakKb = 0;
};

// The child's side: the one line its parent reads.
inline void ReportChildRun(double ms, long peakKb)
{
    std::printf("child-run %.3f %ld\n", ms, peakKb);
    std::fflush(stdout);
}

// Runs this executable with the arguments (no blanks inside one) and reads its report.
inline ChildRun RunChild(const std::string& args)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        Die("cannot find the bench's own executable");
    self[n] = 0;
    // TESSEL_BENCH_CHILD_WRAP runs each child under a tool (a heap profiler, say).
    const char* wrap = std::getenv("TESSEL_BENCH_CHILD_WRAP");
    const std::string command = (wrap && *wrap ? std::string(wrap) + " " : std::string()) + self + " " + args;
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        Die("cannot start " + command);
    ChildRun run;
    bool reported = false;
    char line[512];
    while (std::fgets(line, sizeof line, child)) {
        if (std::sscanf(line, "child-run %lf %ld", &run.ms, &run.peakKb) == 2)
            reported = true;
        else
            std::fputs(line, stderr);
    }
    if (pclose(child) != 0 || !reported)
        Die("the child failed: " + command);
    return run;
}

// Run's figures for pairs of children in random order, timed inside each child; the peaks of
// memory are printed beside them (MB, min and median).
inline Figures RunChildren(const std::string& name, int pairs, const std::string& rawArgs,
                           const std::string& programArgs)
{
    std::mt19937 order(12345);
    std::vector<double> rawMs, programMs, rawMb, programMb;
    for (int i = 0; i < pairs; ++i) {
        ChildRun r, p;
        if (order() % 2) {
            r = RunChild(rawArgs);
            p = RunChild(programArgs);
        } else {
            p = RunChild(programArgs);
            r = RunChild(rawArgs);
        }
        rawMs.push_back(r.ms);
        programMs.push_back(p.ms);
        rawMb.push_back(r.peakKb / 1024.0);
        programMb.push_back(p.peakKb / 1024.0);
    }
    const Figures f = Summarize(name, rawMs, programMs);
    std::printf("%-40s peak memory: raw min %.1f med %.1f MB, program min %.1f med %.1f MB\n", name.c_str(),
                *std::min_element(rawMb.begin(), rawMb.end()), Median(rawMb),
                *std::min_element(programMb.begin(), programMb.end()), Median(programMb));
    std::fflush(stdout);
    return f;
}

// The process's peak resident memory so far in KB.
inline long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace pairbench
