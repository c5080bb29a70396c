#pragma once
// For benchmark programs: a console reporter that also keeps each run's
// real time, so that the program can print how its own runs compare with
// their baselines after the table (google benchmark).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace verdan_test {

class BenchTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // A repeated benchmark counts by its mean, not by its last run.
        for (const Run& run : runs)
            if ((run.run_type == Run::RT_Iteration && run.repetitions <= 1) || run.aggregate_name == "mean") {
                fTimes[run.benchmark_name()] = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto& [name, counter] : run.counters)
                    fCounters[run.benchmark_name()][name] = counter.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // The real time in nanoseconds of the first run whose name starts with
    // `prefix` (names carry suffixes such as "/iterations:5/real_time"); -1
    // if none.
    double Time(const std::string& prefix) const
    {
        for (const auto& [name, time] : fTimes)
            if (name.compare(0, prefix.size(), prefix) == 0)
                return time;
        return -1;
    }

    // "label: 1.52x the baseline's time (goal)" when both ran.
    void PrintRatio(const char* label, const std::string& ours, const std::string& baseline, const char* goal) const
    {
        double a = Time(ours), b = Time(baseline);
        if (a >= 0 && b > 0)
            std::printf("%s: %.2fx %s's time (%s)\n", label, a / b, baseline.c_str(), goal);
    }

    // A counter of the first run whose name starts with `prefix` (rates
    // per second as the table shows them); -1 if none.
    double Counter(const std::string& prefix, const std::string& counter) const
    {
        for (const auto& [name, values] : fCounters)
            if (name.compare(0, prefix.size(), prefix) == 0) {
                auto it = values.find(counter);
                return it != values.end() ? it->second : -1;
            }
        return -1;
    }

    // "label: 1.52x the baseline's <counter> (goal)" for a counter where
    // more is better, such as a rate.
    void PrintCounterRatio(const char* label, const std::string& ours, const std::string& baseline,
        const std::string& counter, const char* goal) const
    {
        double a = Counter(ours, counter), b = Counter(baseline, counter);
        if (a >= 0 && b > 0)
            std::printf("%s: %.2fx %s's %s (%s)\n", label, a / b, baseline.c_str(), counter.c_str(), goal);
    }

private:
    std::map<std::string, double> fTimes;
    std::map<std::string, std::map<std::string, double>> fCounters;
};

}   // namespace verdan_test
