// Benchmarks whose goal is a ratio to a baseline measured in the same run: the
// console output, then one summary line per ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// The baseline's time over the system's: the system's throughput as a share of
// the baseline's (above 1.0 = more work a second). With `timeRatio`, the
// system's time over the baseline's instead (below 1.0 = faster), for goals
// given as a time ratio.
struct ThroughputRatio {
    const char* system;     // benchmark names
    const char* baseline;
    const char* label;      // e.g. "SamplePose throughput / plain lerp loop"
    const char* goal;       // e.g. "at least 0.25"
    bool timeRatio = false;
    // Wall-clock times rather than the calling thread's processor time (work
    // handed to other threads shows only in the former).
    bool realTime = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<ThroughputRatio> ratios) : m_ratios(std::move(ratios)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the median when repetitions are asked for (it comes
        // after the repetitions and replaces the last of them).
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
                m_realTimes[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        bool first = true;
        for (const ThroughputRatio& r : m_ratios) {
            const std::map<std::string, double>& times = r.realTime ? m_realTimes : m_times;
            const auto system = times.find(r.system);
            const auto baseline = times.find(r.baseline);
            if (system == times.end() || baseline == times.end()) continue;
            const double over = r.timeRatio ? system->second : baseline->second;
            const double under = r.timeRatio ? baseline->second : system->second;
            if (!(under > 0)) continue;
            std::printf("%s%s: %.2f (goal: %s)\n", first ? "\n" : "", r.label, over / under, r.goal);
            first = false;
        }
        ConsoleReporter::Finalize();
    }

private:
    std::vector<ThroughputRatio> m_ratios;
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_realTimes;
};

// The body of a benchmark program's main.
inline int RunWithRatios(int argc, char** argv, std::vector<ThroughputRatio> ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
