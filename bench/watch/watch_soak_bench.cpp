// A watch over a thousand attachments of one simulated gauge, in this process: the gauge is
// plugged in, downloaded (results folder, and the archive where it is built in), pulled out, and
// plugged in again. Counters: resident memory, open descriptors and threads after the first
// hundred attachments (when what the process keeps for good is made) and after the last, and
// the attachments downloaded per second. Flat means the same after a thousand as after a hundred.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "gaugesim/gauge_option.h"
#include "gaugesim/sim_server.h"
#include "inspection/archive/archive_download.h"
#include "inspection/downloads/gauge_watch.h"
#include "platform/posix/sim_protocol.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrix::inspection;

// OMBRIX_WATCH_SOAK_ATTACHMENTS asks for another number (a short run under valgrind, say).
int Attachments() {
    const char* asked = getenv("OMBRIX_WATCH_SOAK_ATTACHMENTS");
    const int n = asked ? atoi(asked) : 0;
    return n > 0 ? n : 1000;
}
constexpr int kSettled = 100;

struct Resources {
    double rss_kib = 0;
    double descriptors = 0;
    double threads = 0;
};

Resources Current() {
    Resources r;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) r.rss_kib = std::stod(line.substr(6));
        if (line.rfind("Threads:", 0) == 0) r.threads = std::stod(line.substr(8));
    }
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++r.descriptors;
    return r;
}

// Tells the driving thread when each download has ended and each detach was heard; removes each
// results folder, so that the disk stays as flat as the memory should.
class Counting final : public WatchListener {
public:
    void OnDownloadEnded(const AttachedGauge&, const DownloadJobOutcome& outcome) override {
        if (!outcome.published.empty()) {
            std::error_code ignored;
            fs::remove_all(outcome.published.front().parent_path(), ignored);
        }
        std::lock_guard<std::mutex> hold(lock_);
        ++ended_;
        failed_ += outcome.error ? 1 : 0;
        changed_.notify_all();
    }
    void OnDetached(const AttachedGauge&) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++detached_;
        changed_.notify_all();
    }
    void WaitEnded(int n) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return ended_ >= n; });
    }
    void WaitDetached(int n) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return detached_ >= n; });
    }
    int failed() {
        std::lock_guard<std::mutex> hold(lock_);
        return failed_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int ended_ = 0, detached_ = 0, failed_ = 0;
};

void BM_WatchOverAThousandAttachments(benchmark::State& state) {
    char pattern[] = "/tmp/watch-soak-XXXXXX";
    const fs::path scratch = mkdtemp(pattern);
    fs::create_directory(scratch / "lock");
    fs::permissions(scratch / "lock", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(scratch / "out");
    setenv("OMBRIX_TEST_SESSION_LOCK_DIR", (scratch / "lock").c_str(), 1);

    ombrix::gaugesim::GaugeConfig config;
    std::string error;
    if (!ombrix::gaugesim::parse_gauge_option(
            "pid=17,sn=1001,memory=" OMBRIX_SAMPLES "/thickness_download.xml", config, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto socket = ombrix::gaugesim::ListeningSocket::open((scratch / "sim.sock").string(), error);
    std::vector<ombrix::gaugesim::GaugeConfig> gauges;
    gauges.push_back(std::move(config));
    ombrix::gaugesim::SimServer server(std::move(*socket), std::move(gauges));
    server.detach(0);
    setenv(ombrix::gaugesim::protocol::kSocketEnvironmentVariable, server.path().c_str(), 1);

    WatchPlan plan;
    plan.job.out_dir = scratch / "out";
    plan.job.formats = {OutputFormat::Csv};
    plan.job.archive = archive::ArchiveBuiltIn();
    plan.job.archive_url = (scratch / "archive.sqlite3").string();

    for (auto _ : state) {
        CancelSource stop;
        Counting listener;
        std::thread watch([&] { WatchGauges(plan, stop.Token(), listener); });
        Resources settled;
        const auto start = std::chrono::steady_clock::now();
        const int attachments = Attachments();
        for (int i = 1; i <= attachments; ++i) {
            server.attach(0);
            listener.WaitEnded(i);
            server.detach(0);
            listener.WaitDetached(i);
            if (i == std::min(kSettled, attachments)) settled = Current();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Resources last = Current();
        stop.Cancel();
        watch.join();
        state.counters["rss_kib_at_100"] = settled.rss_kib;
        state.counters["attachments"] = attachments;
        state.counters["rss_kib_at_end"] = last.rss_kib;
        state.counters["descriptors_at_100"] = settled.descriptors;
        state.counters["descriptors_at_end"] = last.descriptors;
        state.counters["threads_at_100"] = settled.threads;
        state.counters["threads_at_end"] = last.threads;
        state.counters["failed"] = listener.failed();
        state.counters["attachments_per_s"] = attachments / seconds;
    }
    server.stop();
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

BENCHMARK(BM_WatchOverAThousandAttachments)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
