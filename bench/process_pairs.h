// A program measured as a whole process beside its floor, the two run in turn.
//
// A road (ombrix download, the Python module's frames) is measured from outside, as a user meets
// it: start-up, set-up and every thread included. The machine is shared and its speed drifts, so
// the program and its floor run alternately (A B A B ...), and each side keeps its least CPU time
// (user + system, every thread, as the kernel accounts the finished child) and its least peak
// resident size: the least is the run that the rest of the machine disturbed least. Only the
// ratio of one run counts.
//
// RunPairs runs the pairs inside one benchmark and gives its figures as counters (cpu_s,
// floor_cpu_s, cpu_ratio, peak_MB, floor_peak_MB, peak_ratio); RunWithGoals runs the registered
// benchmarks as BENCHMARK_MAIN does and ends with one line per goal, met or not.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// One command: its arguments (the first is the program's path) and what it adds to this
// process's environment ("NAME=value").
struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
};

struct ProcessFigures {
    double cpu_s = 0;
    double peak_mb = 0;
    bool ok = false;  // started and exited with status 0
};

// Runs `command` to its end and reads what the kernel accounted for it.
inline ProcessFigures RunProcess(const Command& command) {
    std::vector<char*> argv;
    for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& e : command.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    ProcessFigures figures;
    // What the program prints would bury the benchmark's own lines: its standard output goes
    // nowhere (its errors still show).
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return figures;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return figures;
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    figures.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.peak_mb = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

// A program and its floor, each with a step before every run (emptying an output folder, say) and
// a check after it (the output is what it should be); both steps may be empty.
struct Side {
    Command command;
    std::function<void()> prepare;
    std::function<bool()> check;
};

enum class Figures { CpuAndPeak, Cpu };

// Runs `pairs` pairs of `ours` and `floor` in turn and sets the counters; a failed run or check
// ends the benchmark with an error that says which side failed. Figures::Cpu leaves the peaks out
// (a benchmark that holds much itself, such as a simulated gauge, would hide them).
inline void RunPairs(benchmark::State& state, const Side& ours, const Side& floor, int pairs,
                     Figures figures = Figures::CpuAndPeak) {
    constexpr double kNone = std::numeric_limits<double>::max();
    double cpu[2] = {kNone, kNone};
    double peak[2] = {kNone, kNone};
    const Side* sides[2] = {&ours, &floor};
    for (auto _ : state) {
        for (int p = 0; p < pairs; ++p) {
            for (int s = 0; s < 2; ++s) {
                if (sides[s]->prepare) sides[s]->prepare();
                const ProcessFigures f = RunProcess(sides[s]->command);
                if (!f.ok || (sides[s]->check && !sides[s]->check())) {
                    state.SkipWithError(s == 0 ? "the program failed" : "the floor failed");
                    return;
                }
                cpu[s] = std::min(cpu[s], f.cpu_s);
                peak[s] = std::min(peak[s], f.peak_mb);
            }
        }
    }
    state.counters["cpu_s"] = cpu[0];
    state.counters["floor_cpu_s"] = cpu[1];
    state.counters["cpu_ratio"] = cpu[0] / cpu[1];
    if (figures == Figures::Cpu) return;
    // Linux counts in a child's peak the peak of the process that spawned it (the child shares
    // its memory until exec): a figure no larger than this process's own is this process's.
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    const double own_mb = static_cast<double>(own.ru_maxrss) * 1024 / 1e6;
    if (std::min(peak[0], peak[1]) <= own_mb) {
        state.SkipWithError("the benchmark's own peak hides the programs': keep this process small");
        return;
    }
    state.counters["peak_MB"] = peak[0];
    state.counters["floor_peak_MB"] = peak[1];
    state.counters["peak_ratio"] = peak[0] / peak[1];
}

// A goal: a counter of a benchmark (its full name, "DownloadCommand/5") that should stay at or
// below `goal`.
struct Goal {
    std::string label;
    std::string benchmark;
    std::string counter;
    double goal;
};

class GoalReporter : public benchmark::ConsoleReporter {
public:
    explicit GoalReporter(std::vector<Goal> goals) : goals_(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            for (const auto& [counter, value] : run.counters) values_[name][counter] = value.value;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-52s %8s %6s\n", "ratio to the floor", "ratio", "goal");
        for (const Goal& g : goals_) {
            const auto found = values_.find(g.benchmark);
            if (found == values_.end() || !found->second.count(g.counter)) {
                std::printf("%-52s missing (%s not run, or it failed)\n", g.label.c_str(), g.benchmark.c_str());
                continue;
            }
            const double ratio = found->second.at(g.counter);
            std::printf("%-52s %8.2f %6.2f %s\n", g.label.c_str(), ratio, g.goal,
                        ratio <= g.goal ? "met" : "NOT met");
        }
        std::fflush(stdout);
    }

private:
    std::vector<Goal> goals_;
    std::map<std::string, std::map<std::string, double>> values_;
};

inline int RunWithGoals(int argc, char** argv, std::vector<Goal> goals) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter(std::move(goals));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
