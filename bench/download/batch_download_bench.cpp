// A batch download through the exported function against the in-process gauge stand-in: how fast
// the read thread, the two workers and the reassembly move a document of a given size.
#include <benchmark/benchmark.h>

#include "lib/OmbrixDll.h"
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

}  // namespace

BENCHMARK_MAIN();
