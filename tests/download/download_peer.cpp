// Test helper: runs one download (argv[1]: "batch" or "px") against a gauge stand-in that answers
// only once standard input closes. Writes "running" when its gauge has been asked.
#include <unistd.h>

#include <string>
#include <thread>

#include "lib/OmbrixDll.h"
#include "test_gauge.h"

int main(int argc, char** argv) {
    using namespace ombrix::testing;
    const bool batch = argc > 1 && std::string(argv[1]) == "batch";
    TestGauge gauge(GaugeIdentity(batch ? 17 : 2));
    std::thread gauge_side([&] {
        if (!gauge.WaitForReports(batch ? 2 : 1)) return;
        if (write(1, "running", 7) != 7) return;
        char c;
        while (read(0, &c, 1) > 0) {
        }
        if (batch) {
            gauge.Send(BatchResponse("<download/>"));
        } else {
            ombrix::DATPacket header, data;
            header[1] = data[1] = ombrix::KR41_PxData;
            header[4] = header[5] = 1;
            data[2] = data[4] = 1;
            gauge.Send({header, data});
        }
    });
    const std::string file = "/dev/null";
    const int32_t result =
        batch ? fnTarnelM40Download(reinterpret_cast<OmbrixDeviceHandle>(gauge.Handle()), nullptr, 0, 99,
                                    nullptr, nullptr, nullptr)
              : fnTarnelPXDownload(reinterpret_cast<OmbrixDeviceHandle>(gauge.Handle()), nullptr, 0, 4,
                                   812, nullptr, nullptr, nullptr);
    gauge_side.join();
    return result >= 0 ? 0 : 1;
}
