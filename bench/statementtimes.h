#pragma once
// Where a piece of work's time goes, statement by statement: the statement watch stamps each
// statement as it is sent; a statement's time runs to the next one's sending (the last one's
// to the work's end). Kept per side (two sides of a comparison) in the order sent, which is
// the same on both sides; printed as medians.

#include "pairbench.h"

#include "data/dbremote.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace pairbench {

class StatementTimes {
public:
    StatementTimes()
    {
        CDBRemote::SetStatementWatch([this](CDBRemote&, const std::string& sql) {
            stamps.push_back({sql, std::chrono::steady_clock::now()});
        });
    }
    ~StatementTimes() { CDBRemote::SetStatementWatch({}); }
    StatementTimes(const StatementTimes&) = delete;
    StatementTimes& operator=(const StatementTimes&) = delete;

    // Runs the work once and keeps its statements' times for the side (0 or 1).
    template <class Work>
    void Time(int side, Work work)
    {
        stamps.clear();
        work();
        const auto end = std::chrono::steady_clock::now();
        names.resize(std::max(names.size(), stamps.size()));
        for (auto& m : ms)
            m.resize(names.size());
        for (size_t i = 0; i < stamps.size(); ++i) {
            names[i] = stamps[i].sql.substr(0, 60);
            const auto next = i + 1 < stamps.size() ? stamps[i + 1].at : end;
            ms[side][i].push_back(std::chrono::duration<double, std::milli>(next - stamps[i].at).count());
        }
    }
    // side1 null: side 0 alone.
    void Print(const char* side0, const char* side1 = nullptr) const
    {
        for (size_t i = 0; i < names.size(); ++i) {
            std::printf("    %-60s %s med %6.3f ms", names[i].c_str(), side0, Median(ms[0][i]));
            if (side1)
                std::printf(", %s med %6.3f ms", side1, Median(ms[1][i]));
            std::printf("\n");
        }
        std::printf("    load %s\n", LoadNow().c_str());
        std::fflush(stdout);
    }

private:
    struct Stamp {
        std::string sql;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Stamp> stamps;
    std::vector<std::string> names;
    std::vector<std::vector<double>> ms[2];
};

} // namespace pairbench
