// A batch download through the exported function against the in-process gauge stand-in: how fast
// the read thread, the two workers and the reassembly move a document of a given size, and how far
// a response that never ends makes the process grow.
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/OmbrixDll.h"
#include "lib/transport/packet.h"
#include "test_gauge.h"

namespace {

void BatchDownload(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::string text = "<download>";
    while (text.size() + 11 < size) text += "<b>12.5</b>";
    text += "</download>";
    const auto response = ombrix::testing::BatchResponse(text);
    for (auto _ : state) {
        ombrix::testing::TestGauge gauge;
        gauge.Answer(ombrix::KR41_BatchDataReq, response);
        const int32_t result = fnTarnelM40Download(reinterpret_cast<OmbrixDeviceHandle>(gauge.Handle()),
                                                   nullptr, 0, 99, nullptr, nullptr, nullptr);
        if (result != static_cast<int32_t>(text.size())) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["packets"] = static_cast<double>(response.size());
}
BENCHMARK(BatchDownload)->Arg(4 << 10)->Arg(256 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A kilobyte figure of /proc/self/status ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
    }
    return 0;
}

// A gauge that does not end its response: numbered chunks, fed as fast as the library takes them,
// up to state.range(0) MiB of text and only then an end packet. The library must give up at its
// limit (-206) rather than hold everything; peak_MB is how far the process grew meanwhile.
void EndlessResponse(benchmark::State& state) {
    const size_t megabytes = static_cast<size_t>(state.range(0));
    const std::string text(ombrix::kPayloadSize, 'x');
    int32_t result = 0;
    double peak = 0;
    for (auto _ : state) {
        ombrix::testing::TestGauge gauge;
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
        const double before = StatusMegabytes("VmRSS");
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            gauge.Send({ombrix::testing::MakePacket(ombrix::KR41_BatchDataRespStart, 0, 0)});
            std::vector<ombrix::DATPacket> batch;
            uint32_t number = 0;
            for (size_t sent = 0; sent < (megabytes << 20) && !stop; sent += 1024 * text.size()) {
                batch.clear();
                for (int i = 0; i < 1024; ++i) {
                    batch.push_back(ombrix::testing::MakePacket(
                        ombrix::KR41_BatchDataResp, static_cast<uint8_t>(text.size()),
                        static_cast<uint16_t>(number++), text));
                }
                gauge.Send(batch);
            }
            gauge.Send({ombrix::testing::MakePacket(ombrix::KR41_BatchDataRespEnd, 0, 0)});
        });
        result = fnTarnelM40Download(reinterpret_cast<OmbrixDeviceHandle>(gauge.Handle()), nullptr, 0,
                                     99, nullptr, nullptr, nullptr);
        stop = true;
        peak = StatusMegabytes("VmHWM") - before;
        gauge.HangUp();
        feeder.join();
    }
    state.counters["result"] = result;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(EndlessResponse)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
