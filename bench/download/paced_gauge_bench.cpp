// What a download costs the host while a gauge trickles its reports in: USB full speed polls an
// interrupt endpoint once a millisecond, so a real gauge delivers at most 1,000 reports a second,
// and the host's threads spend most of the download waiting. The figure that matters to a user is
// then not throughput but the CPU time the process burns per report, summed over all its threads.
//
//   PacedDownload  fnTarnelM40Download (assembly only, no post-processing) of a batch response from
//                  gaugesim's device model, relayed to the host one report per millisecond;
//                  counters: cpu_us/report (process CPU time, every thread, per report received)
//                  and reports/s.
//
// The gauge and its pacing relay run in a child process, so that the process CPU clock of this
// one counts the library's threads alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/download/bench_gauge.h"
#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_device.h"
#include "gaugesim/gauge_memory.h"
#include "lib/OmbrixDll.h"
#include "lib/transport/packet.h"
#include "platform/hid.h"
#include "platform/posix/fd_device.h"

namespace {

namespace fs = std::filesystem;

constexpr long kReportPeriodNs = 1'000'000;  // one report per millisecond
constexpr size_t kDocumentBytes = 96 * 1024;  // about 1,650 reports: under two seconds a download

std::string PacedDocument() {
    std::string out = "<?xml version=\"1.0\"?>\n<download>\n"
                      "\t<gage_info><gage_type>thickness</gage_type><gage_sn>812</gage_sn></gage_info>\n"
                      "\t<batch>\n\t\t<batch_name>B1</batch_name>\n\t\t<probe_type>Q02</probe_type>\n"
                      "\t\t<unit>mils</unit>\n\t\t<readings>\n";
    char line[128];
    for (int r = 0; out.size() < kDocumentBytes; ++r) {
        std::snprintf(line, sizeof line, "\t\t\t<reading index=\"%d\"><value>%d.%03d</value></reading>\n",
                      r + 1, r % 12, (r * 37) % 1000);
        out += line;
    }
    out += "\t\t</readings>\n\t</batch>\n</download>\n";
    return out;
}

int64_t NowNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(int64_t deadline_ns) {
    const timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                      static_cast<long>(deadline_ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

// The child: a gauge on one end of an inner socket pair, and a relay that takes every report the
// gauge sends at once (so the gauge never drops one) and passes them to the host one per period.
// The host's output reports go to the gauge without delay. Ends when the host closes its end.
[[noreturn]] void RunPacedGauge(int host_fd, const std::string& document) {
    std::optional<ombrix::gaugesim::GaugeConfig> config = ombrix_bench::BenchGaugeConfig(document);
    if (!config) _exit(2);
    ombrix::gaugesim::GaugeDevice gauge(std::move(*config));
    int inner[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, inner) != 0) _exit(2);
    gauge.attach(ombrix::gaugesim::UniqueFd(inner[1]));

    std::deque<std::vector<uint8_t>> pending;
    int64_t next_send = NowNs(CLOCK_MONOTONIC);
    uint8_t buffer[4096];
    for (;;) {
        const int64_t now = NowNs(CLOCK_MONOTONIC);
        if (!pending.empty() && now >= next_send) {
            if (write(host_fd, pending.front().data(), pending.front().size()) < 0) break;
            pending.pop_front();
            // A gauge that had nothing to say for a while does not make up for it in a burst.
            next_send = std::max(next_send + kReportPeriodNs, now - kReportPeriodNs);
            continue;
        }
        int timeout_ms = -1;
        if (!pending.empty()) {
            SleepUntil(next_send);
            timeout_ms = 0;
        }
        pollfd fds[2] = {{host_fd, POLLIN, 0}, {inner[0], POLLIN, 0}};
        if (poll(fds, 2, timeout_ms) < 0) continue;
        if (fds[0].revents != 0) {
            const ssize_t n = read(host_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            if (write(inner[0], buffer, static_cast<size_t>(n)) < 0) break;
        }
        if (fds[1].revents != 0) {
            const ssize_t n = read(inner[0], buffer, sizeof buffer);
            if (n <= 0) break;
            pending.emplace_back(buffer, buffer + n);
        }
    }
    close(inner[0]);
    gauge.stop();
    _exit(0);
}

// One paced gauge in a child process per connection; the host's end as the library's fd device.
class PacedGaugeProcess {
public:
    explicit PacedGaugeProcess(const std::string& document) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(fds[0]);
            RunPacedGauge(fds[1], document);
        }
        close(fds[1]);
        if (child_ < 0 || fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
            close(fds[0]);
            return;
        }
        host_fd_ = fds[0];
    }
    ~PacedGaugeProcess() {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            int status = 0;
            waitpid(child_, &status, 0);
        }
    }
    PacedGaugeProcess(const PacedGaugeProcess&) = delete;
    PacedGaugeProcess& operator=(const PacedGaugeProcess&) = delete;

    // The host's end, handed over to the device (which closes it); -1 when the gauge did not start.
    int take_host_fd() { return std::exchange(host_fd_, -1); }

private:
    pid_t child_ = -1;
    int host_fd_ = -1;
};

void PacedDownload(benchmark::State& state) {
    const std::string document = PacedDocument();
    // Chunks of the batch response plus its start and end; the handshake's few reports are left out.
    const uint64_t reports_per_download = (document.size() + ombrix::kPayloadSize - 1) / ombrix::kPayloadSize + 2;
    const fs::path file = fs::temp_directory_path() / ("ombrix-paced-" + std::to_string(getpid()) + ".xml");
    int64_t cpu_ns = 0;
    uint64_t reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PacedGaugeProcess gauge(document);
        ombrix::platform::posix::FdDeviceIdentity identity;
        identity.vendor_id = static_cast<uint16_t>(GAUGE_VENDOR_ID);
        identity.product_id = 17;
        identity.serial = u"1001";
        const int fd = gauge.take_host_fd();
        if (fd < 0) {
            state.SkipWithError("the gauge did not start");
            break;
        }
        const auto handle = reinterpret_cast<OmbrixDeviceHandle>(
            ombrix::platform::adopt_device(std::make_unique<ombrix::platform::posix::FdHidDevice>(fd, identity)));
        state.ResumeTiming();
        const int64_t cpu_before = NowNs(CLOCK_PROCESS_CPUTIME_ID);
        const int32_t result = fnTarnelM40Download(handle, file.c_str(), 0, 99, nullptr, nullptr, nullptr);
        cpu_ns += NowNs(CLOCK_PROCESS_CPUTIME_ID) - cpu_before;
        reports += reports_per_download;
        if (result != static_cast<int32_t>(document.size())) state.SkipWithError("download failed");
    }
    state.counters["cpu_us/report"] = static_cast<double>(cpu_ns) / 1e3 / static_cast<double>(reports);
    state.counters["reports/s"] = benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kIsRate);
    std::error_code ignored;
    fs::remove(file, ignored);
}

BENCHMARK(PacedDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
