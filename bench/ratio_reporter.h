// A benchmark's figure beside its floor, as one ratio printed by the same run.
//
// The machine is shared: absolute times wander with the load, a ratio measured in one run much
// less so. RunWithRatios runs the registered benchmarks as BENCHMARK_MAIN does (every flag, such
// as --benchmark_repetitions=5, still works), keeps the CPU time and the counters of every
// repetition, and ends with one line per ratio: the median of the benchmark over the median of its
// floor. Benchmarks that were filtered out or failed are named as missing instead.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string label;
    std::string benchmark;  // the full name, "BM_ConvertDownloadDocument/100"
    std::string floor;
    std::string counter;  // empty: CPU time; else this counter of both
    double goal;          // the ratio to stay at or below
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // Named without the settings ("/iterations:3", "/real_time"): function and arguments.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Samples& samples = samples_[name];
            samples.cpu.push_back(run.GetAdjustedCPUTime());
            for (const auto& [name, counter] : run.counters) samples.counters[name].push_back(counter.value);
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %10s %10s %8s %6s\n", "ratio (medians)", "value", "floor", "ratio", "goal");
        for (const Ratio& r : ratios_) {
            const double value = Median(r.benchmark, r.counter);
            const double floor = Median(r.floor, r.counter);
            if (value < 0 || floor <= 0) {
                std::printf("%-44s missing (%s or %s not run)\n", r.label.c_str(), r.benchmark.c_str(),
                            r.floor.c_str());
                continue;
            }
            const double ratio = value / floor;
            std::printf("%-44s %10.2f %10.2f %8.2f %6.2f %s\n", r.label.c_str(), value, floor, ratio,
                        r.goal, ratio <= r.goal ? "met" : "NOT met");
        }
        std::fflush(stdout);
    }

private:
    struct Samples {
        std::vector<double> cpu;
        std::map<std::string, std::vector<double>> counters;
    };

    double Median(const std::string& name, const std::string& counter) const {
        const auto found = samples_.find(name);
        if (found == samples_.end()) return -1;
        std::vector<double> values = found->second.cpu;
        if (!counter.empty()) {
            const auto c = found->second.counters.find(counter);
            if (c == found->second.counters.end()) return -1;
            values = c->second;
        }
        if (values.empty()) return -1;
        std::sort(values.begin(), values.end());
        const size_t mid = values.size() / 2;
        return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, Samples> samples_;
};

inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
