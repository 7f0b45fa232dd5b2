// Whole downloads through the exported functions from gauges that gaugesim simulates: the batch
// download with and without the handshake under injected drops, repeats and malformed documents,
// and a stalled gauge whose download another thread cancels.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "end_to_end_support.h"
#include "in_process_simulator.h"
#include "lib/OmbrixDll.h"
#include "platform/hid.h"

namespace end_to_end_test {
namespace {

const std::string kThickness = "pid=17,sn=1001,memory=" OMBRIX_END_TO_END_SAMPLES "/thickness_download.xml";

struct Download {
    int32_t result = 0;
    bool saved = false;
    std::string document;
};

// Opens the first gauge (product 17, serial 1001) and downloads it into `file`, which is also the
// file to remove first.
Download DownloadThickness(const fs::path& file) {
    Download out;
    OmbrixDeviceHandle device = nullptr;
    fnTarnelOpenDevice(GAUGE_VENDOR_ID, 17, 1001, &device);
    EXPECT_NE(device, nullptr);
    if (!device) return out;
    out.result = fnTarnelM40Download(device, file.c_str(), 0, 17, file.c_str(), nullptr, nullptr);
    out.saved = fs::exists(file);
    if (out.saved) out.document = ReadBytes(file);
    return out;
}

// Packets count from the gauge's opening: the four of the answer to the handshake question, then
// the batch start (5) and the chunks from 6 on.
struct FaultCase {
    const char* faults;  // ",fault=..." items
    bool complete;       // the whole document arrives
    int32_t failure;     // the result otherwise
};

// One download of the gauge without faults gives the reference; every case must give exactly it,
// or fail without leaving a file.
void RunFaultCases(const char* handshake, const std::vector<FaultCase>& cases) {
    ScratchFolder scratch;
    Download reference;
    {
        InProcessSimulator simulator({kThickness + ",handshake=" + handshake});
        reference = DownloadThickness(scratch / "reference.xml");
    }
    ASSERT_GT(reference.result, 0);
    ASSERT_TRUE(reference.saved);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.faults);
        InProcessSimulator simulator({kThickness + ",handshake=" + handshake + c.faults});
        const fs::path file = scratch / "download.xml";
        WriteBytes(file, "<download>an earlier run</download>");
        const Download got = DownloadThickness(file);
        if (c.complete) {
            EXPECT_EQ(got.result, reference.result);
            EXPECT_EQ(got.document, reference.document);
        } else {
            EXPECT_EQ(got.result, c.failure);
            EXPECT_FALSE(got.saved);
        }
    }
}

TEST(SimulatedBatchDownload, WithoutHandshakeALostPacketFailsTheDownload) {
    RunFaultCases("no", {
                            // A repeat of the packet just taken adds nothing.
                            {",fault=repeat:10", true, 0},
                            {",fault=repeat:10,fault=repeat:50", true, 0},
                            // The gap ends the response as lost; nothing is saved.
                            {",fault=drop:10", false, OMBRIX_E_PACKETS_LOST},
                            {",fault=malformed", false, OMBRIX_E_DOCUMENT_FAILED},
                        });
}

TEST(SimulatedBatchDownload, WithHandshakeLostAndRepeatedPacketsAreMended) {
    RunFaultCases("yes", {
                             {"", true, 0},
                             // The gauge waits for each acknowledgement and sends again.
                             {",fault=drop:10", true, 0},
                             // The first chunk, number 0.
                             {",fault=drop:6", true, 0},
                             {",fault=repeat:10", true, 0},
                             {",fault=drop:8,fault=repeat:12,fault=drop:40,fault=repeat:41", true, 0},
                             {",fault=malformed", false, OMBRIX_E_DOCUMENT_FAILED},
                         });
}

TEST(SimulatedBatchDownload, StalledGaugeIsCancelledFromAnotherThread) {
    ScratchFolder scratch;
    InProcessSimulator simulator({kThickness + ",handshake=yes,fault=stall:20"});
    const fs::path file = scratch / "download.xml";
    WriteBytes(file, "<download>an earlier run</download>");

    OmbrixDeviceHandle device = nullptr;
    fnTarnelOpenDevice(GAUGE_VENDOR_ID, 17, 1001, &device);
    ASSERT_NE(device, nullptr);
    auto download = std::async(std::launch::async, [&] {
        return fnTarnelM40Download(device, file.c_str(), 1, 17, file.c_str(), nullptr, nullptr);
    });
    ASSERT_TRUE(simulator.gauge(0).events().wait_for(ombrix::gaugesim::EventKind::stalled, 1, kBound));
    EXPECT_EQ(fnTarnelCancelIO(), 0);
    ASSERT_EQ(download.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(download.get(), OMBRIX_E_CANCELLED);
    // The earlier run's document went at the start, and nothing took its place.
    EXPECT_FALSE(fs::exists(file));
    // A cancelled download closes the handle.
    EXPECT_EQ(ombrix::platform::device_from_handle(reinterpret_cast<ombrix::platform::DeviceHandle>(device)), nullptr);
}

}  // namespace
}  // namespace end_to_end_test
