// Downloads from a simulated gauge (gaugesim's device model, in this process, answering at once)
// through the same fd device as a hidraw node, at 1, 4 and 16 MB:
//
//   MinimalLoop    the baseline: one thread asks for the batch, reads the reports and appends the
//                  chunks' payloads, nothing else;
//   Pipeline       fnTarnelM40Download without post-processing: the read thread, worker thread 1,
//                  the packet queue and worker thread 2 put the same document together;
//   WholeDownload  fnTarnelM40Download of a thickness document, post-processed and saved.
//
// Each reports reports per second and seconds per megabyte; per megabyte should stay flat as the
// document grows. The pipeline's download includes the library's fixed 10 ms pause between the
// handshake question and the batch request.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "bench/download/bench_gauge.h"
#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_device.h"
#include "gaugesim/gauge_memory.h"
#include "lib/OmbrixDll.h"
#include "lib/transport/packet.h"
#include "platform/events.h"
#include "platform/hid.h"
#include "platform/posix/fd_device.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMegabyte = size_t{1} << 20;

// A thickness download of about `size` bytes: batches of readings on probes of different ranges.
std::string ThicknessDocument(size_t size) {
    static const char* const kProbes[] = {"Q02", "Q08", "Q41", "Q26"};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> mils(0.0f, 12.0f);
    std::string out = "<?xml version=\"1.0\"?>\n<download>\n"
                      "\t<gage_info><gage_type>thickness</gage_type><gage_sn>812</gage_sn></gage_info>\n";
    char line[160];
    for (int b = 0; out.size() < size; ++b) {
        std::snprintf(line, sizeof line,
                      "\t<batch>\n\t\t<batch_name>B%d</batch_name>\n\t\t<probe_type>%s</probe_type>\n"
                      "\t\t<unit>mils</unit>\n\t\t<readings>\n",
                      b + 1, kProbes[b % 4]);
        out += line;
        for (int r = 0; r < 2000 && out.size() < size; ++r) {
            std::snprintf(line, sizeof line, "\t\t\t<reading index=\"%d\"><value>%.3f</value></reading>\n",
                          r + 1, static_cast<double>(mils(random)));
            out += line;
        }
        out += "\t\t</readings>\n\t\t<fmin>0</fmin><fmax>0</fmax><fmean>0</fmean><fstddev>0</fstddev>\n"
               "\t</batch>\n";
    }
    out += "</download>\n";
    return out;
}

// The gauge, kept for a whole benchmark: every new connection is a new session of it.
std::unique_ptr<ombrix::gaugesim::GaugeDevice> MakeGauge(const std::string& document) {
    std::optional<ombrix::gaugesim::GaugeConfig> config = ombrix_bench::BenchGaugeConfig(document);
    if (!config) return nullptr;
    return std::make_unique<ombrix::gaugesim::GaugeDevice>(std::move(*config));
}

// The host's end of a new connection to the gauge, as the library's fd device; -1 on failure.
int Connect(ombrix::gaugesim::GaugeDevice& gauge) {
    // The gauge's end blocks while the host's is full, as a device waits for the host to poll;
    // the host's end never blocks, as the library's device expects.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    gauge.attach(ombrix::gaugesim::UniqueFd(fds[1]));
    return fds[0];
}

std::unique_ptr<ombrix::platform::HidDevice> HostDevice(int fd) {
    ombrix::platform::posix::FdDeviceIdentity identity;
    identity.vendor_id = static_cast<uint16_t>(GAUGE_VENDOR_ID);
    identity.product_id = 17;
    identity.serial = u"1001";
    return std::make_unique<ombrix::platform::posix::FdHidDevice>(fd, identity);
}

void Report(benchmark::State& state, size_t document_size, uint64_t reports) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_size));
    state.counters["reports/s"] = benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kIsRate);
    state.counters["s/MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(document_size) / kMegabyte,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The baseline: request, then read every report in turn and append the chunks.
void MinimalLoop(benchmark::State& state) {
    const std::string document = ThicknessDocument(static_cast<size_t>(state.range(0)) * kMegabyte);
    const auto gauge = MakeGauge(document);
    uint64_t reports = 0;
    const ombrix::platform::Event completion = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    for (auto _ : state) {
        const auto device = HostDevice(Connect(*gauge));
        uint8_t request[ombrix::platform::kReportSize] = {0, ombrix::KR41_BatchDataReq};
        ombrix::platform::IoStatus sent = device->start_write(request, sizeof request, completion);
        uint32_t written = 0;
        while (!sent.ok && sent.error == ombrix::platform::IoError::Pending) sent = device->poll_write(written);
        std::string text;
        std::array<uint8_t, ombrix::platform::kReportSize> report{};
        for (;;) {
            device->start_read(completion);
            ombrix::platform::wait_any({device->read_completion()});
            uint32_t bytes = 0;
            if (!device->read_result(report, bytes)) {
                state.SkipWithError("the gauge went away");
                break;
            }
            ++reports;
            if (report[1] == ombrix::KR41_BatchDataResp) {
                text.append(reinterpret_cast<const char*>(report.data() + 5), report[2]);
            } else if (report[1] == ombrix::KR41_BatchDataRespEnd) {
                break;
            }
        }
        if (text != document) state.SkipWithError("the document arrived changed");
    }
    Report(state, document.size(), reports);
}

// fnTarnelM40Download of the document: product 17 post-processes and saves it, any other product
// only puts it together.
void Download(benchmark::State& state, int32_t product) {
    const std::string document = ThicknessDocument(static_cast<size_t>(state.range(0)) * kMegabyte);
    const auto gauge = MakeGauge(document);
    const fs::path file = fs::temp_directory_path() / ("ombrix-bench-" + std::to_string(getpid()) + ".xml");
    const uint64_t sent_before = gauge->events().count(ombrix::gaugesim::EventKind::packet_sent);
    for (auto _ : state) {
        const auto handle = reinterpret_cast<OmbrixDeviceHandle>(ombrix::platform::adopt_device(HostDevice(Connect(*gauge))));
        const int32_t result = fnTarnelM40Download(handle, file.c_str(), 0, product, nullptr, nullptr, nullptr);
        if (result != static_cast<int32_t>(document.size())) state.SkipWithError("download failed");
    }
    Report(state, document.size(), gauge->events().count(ombrix::gaugesim::EventKind::packet_sent) - sent_before);
    std::error_code ignored;
    fs::remove(file, ignored);
}

void Pipeline(benchmark::State& state) { Download(state, 99); }
void WholeDownload(benchmark::State& state) { Download(state, 17); }

BENCHMARK(MinimalLoop)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pipeline)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeDownload)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
