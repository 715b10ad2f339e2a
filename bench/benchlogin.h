// The logged-in super user of a bench's company, as the login leaves the session; and the runs
// of a login bench's children, each timed between the stamps it prints and measured from outside.
#pragma once

#include "pairbench.h"

#include "data/appcache.h"
#include "data/records/records_teacher.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pairbench {

inline void LogInAsAdmin(int companyId, const QString& companyName, int branchId,
                         std::initializer_list<int> branches = {})
{
    g_appCache = std::make_unique<AppCache>();
    g_appCache->companyId = companyId;
    g_appCache->companyName = companyName;
    g_appCache->curBranchId = branchId;
    for (int b : branches)
        g_appCache->branches[b] = std::make_unique<BranchCache>(b);
    g_curUser = TeacherRec{};
    g_curUser.uTeacherId = 1;
    g_curUser.uCompId = companyId;
    g_curUser.strName = QStringLiteral("管理员");
    g_curUser.uRoleId = 1;
    g_curUser.uDefaultLibId = branchId;
    g_curUser.strRoleValue = QString(200, QLatin1Char('1'));
}

// The stamp a child prints on standard error, as the program's bench driver does.
inline void PrintStamp(const char* what)
{
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    std::fprintf(stderr, "bench-login %s %lld\n", what, static_cast<long long>(ns));
    std::fflush(stderr);
}

// Runs the command with the extra environment; the time is from its "pressed" stamp to its
// "painted" stamp, the peak its whole life's ru_maxrss as wait4 gives it. Other lines of its
// standard error pass through.
inline ChildRun RunStamped(const std::vector<std::string>& command, const std::vector<std::string>& extraEnv)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        Die("cannot make a pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    // TESSEL_BENCH_CHILD_WRAP (one path, no arguments) runs each child under a tool.
    const char* wrap = std::getenv("TESSEL_BENCH_CHILD_WRAP");
    if (wrap && *wrap)
        argv.push_back(const_cast<char*>(wrap));
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        Die("cannot fork");
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    FILE* err = fdopen(pipeFds[0], "r");
    long long pressed = -1, painted = -1;
    char line[1024];
    while (std::fgets(line, sizeof line, err)) {
        long long ns = 0;
        if (std::sscanf(line, "bench-login pressed %lld", &ns) == 1)
            pressed = ns;
        else if (std::sscanf(line, "bench-login painted %lld", &ns) == 1)
            painted = ns;
        else
            std::fputs(line, stderr);
    }
    std::fclose(err);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("the child failed: " + command.front());
    if (pressed < 0 || painted < pressed)
        Die("the child printed no press and paint: " + command.front());
    return ChildRun{(painted - pressed) / 1e6, usage.ru_maxrss};
}

// Pairs of the two runs in random order, as RunChildren does; the load is printed beside.
inline Figures RunStampedPairs(const std::string& name, int pairs, const std::vector<std::string>& raw,
                               const std::vector<std::string>& program, const std::vector<std::string>& env)
{
    std::mt19937 order(12345);
    std::vector<double> rawMs, programMs, rawMb, programMb;
    for (int i = 0; i < pairs; ++i) {
        ChildRun r, p;
        if (order() % 2) {
            r = RunStamped(raw, env);
            p = RunStamped(program, env);
        } else {
            p = RunStamped(program, env);
            r = RunStamped(raw, env);
        }
        rawMs.push_back(r.ms);
        programMs.push_back(p.ms);
        rawMb.push_back(r.peakKb / 1024.0);
        programMb.push_back(p.peakKb / 1024.0);
    }
    const Figures f = Summarize(name, rawMs, programMs);
    std::printf("%-40s peak memory: raw min %.1f med %.1f MB, program min %.1f med %.1f MB  load %s\n",
                name.c_str(), *std::min_element(rawMb.begin(), rawMb.end()), Median(rawMb),
                *std::min_element(programMb.begin(), programMb.end()), Median(programMb), LoadNow().c_str());
    std::fflush(stdout);
    return f;
}

} // namespace pairbench
