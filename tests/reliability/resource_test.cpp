// What a process keeps across many downloads from gaugesim's gauges (threads, descriptors,
// resident memory), and the session lock after a process was killed in the middle of a download.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <iostream>
#include <string>

#include "end_to_end_support.h"
#include "fault_matrix.h"
#include "in_process_simulator.h"
#include "lib/OmbrixDll.h"
#include "piped_child.h"
#include "process_resources.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their shadow memory and quarantine make RSS meaningless
#else
constexpr bool kSanitized = false;
#endif

const std::string kGauges[] = {
    "pid=17,sn=1001,handshake=yes,memory=" OMBRIX_END_TO_END_SAMPLES "/thickness_download.xml",
    "pid=21,sn=2002,handshake=no,memory=" OMBRIX_END_TO_END_SAMPLES "/climate_download.xml",
    "pid=2,memory=" OMBRIX_END_TO_END_DATA "/reliability/adhesion_PX-A_40_records.px.dat",
};

// One round: a thickness and a climate download saved to files, and an adhesion download told
// to write no file (product 4), which spares the data file's one-second wait.
void DownloadRound(const fs::path& folder) {
    end_to_end_test::InProcessSimulator simulator({kGauges[0], kGauges[1], kGauges[2]});
    struct Batch {
        int32_t product;
        int32_t serial;
    };
    for (const Batch& b : {Batch{17, 1001}, Batch{21, 2002}}) {
        OmbrixDeviceHandle device = nullptr;
        ASSERT_EQ(fnTarnelOpenDevice(GAUGE_VENDOR_ID, b.product, b.serial, &device), 1);
        const std::string file = (folder / ("batch" + std::to_string(b.product) + ".xml")).string();
        ASSERT_GT(fnTarnelM40Download(device, file.c_str(), 1, b.product, file.c_str(), nullptr, nullptr), 0);
        ASSERT_TRUE(fs::exists(file));
    }
    OmbrixDeviceHandle tester = nullptr;
    ASSERT_EQ(fnTarnelOpenDevice(GAUGE_VENDOR_ID, 2, 812, &tester), 1);
    ASSERT_EQ(fnTarnelPXDownload(tester, nullptr, 0, 4, 812, nullptr, nullptr, nullptr), 0);
}

TEST(Resources, AHundredRoundsOfDownloadsHoldThreadsDescriptorsAndMemoryFlat) {
    end_to_end_test::ScratchFolder scratch("reliability");
    // The first rounds create what the process keeps for good: the session lock, the allocator's
    // arenas of the download threads.
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(DownloadRound(scratch.path()));
    const ProcessResources before = current_resources();
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(DownloadRound(scratch.path()));
    }
    const ProcessResources after = current_resources();
    std::cout << "300 downloads in 100 rounds: threads " << before.threads << " -> " << after.threads
              << ", descriptors " << before.descriptors << " -> " << after.descriptors << ", RSS "
              << before.rss_kib << " KiB -> " << after.rss_kib << " KiB" << std::endl;
    RecordProperty("threads", std::to_string(before.threads) + " -> " + std::to_string(after.threads));
    RecordProperty("descriptors",
                   std::to_string(before.descriptors) + " -> " + std::to_string(after.descriptors));
    RecordProperty("rss_kib", std::to_string(before.rss_kib) + " -> " + std::to_string(after.rss_kib));
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.descriptors, before.descriptors);
    if (!kSanitized) {
        // Three hundred downloads of 2.5 to 6 KB documents: keeping even one document or queue
        // per download would pass this well before the allocator's noise does.
        EXPECT_LT(after.rss_kib, before.rss_kib + 4096);
    }
}

// A peer process (the download tests' helper) runs a download whose gauge answers only when its
// standard input closes: it holds the session lock until then.
class Peer {
public:
    Peer() {
        const test_support::PipedChild child =
            test_support::SpawnPipedChild({OMBRIX_DOWNLOAD_PEER, "batch"});
        pid_ = child.pid;
        to_peer_ = child.to_child;
        from_peer_ = child.from_child;
    }
    ~Peer() {
        Kill();
        if (to_peer_ >= 0) close(to_peer_);
        if (from_peer_ >= 0) close(from_peer_);
    }
    // True once the peer's gauge has been asked: the peer is inside its download.
    bool WaitUntilDownloading() {
        char said[8] = {};
        return pid_ > 0 && read(from_peer_, said, 7) == 7 && std::string(said) == "running";
    }
    // SIGKILL: no destructor, no unlock, nothing of the peer's own runs.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_peer_ = -1;
    int from_peer_ = -1;
};

TEST(Resources, ProcessKilledInTheMiddleOfADownloadLeavesTheLockFree) {
    enum class When { before_ours_starts, while_ours_waits };
    for (const When when : {When::before_ours_starts, When::while_ours_waits}) {
        SCOPED_TRACE(when == When::before_ours_starts ? "killed before ours starts" : "killed while ours waits");
        end_to_end_test::ScratchFolder scratch("reliability");
        end_to_end_test::InProcessSimulator simulator({kGauges[0]});
        Peer peer;
        ASSERT_TRUE(peer.WaitUntilDownloading());
        if (when == When::before_ours_starts) peer.Kill();
        OmbrixDeviceHandle device = nullptr;
        ASSERT_EQ(fnTarnelOpenDevice(GAUGE_VENDOR_ID, 17, 1001, &device), 1);
        const std::string file = (scratch / "download.xml").string();
        auto ours = std::async(std::launch::async, [&] {
            return fnTarnelM40Download(device, file.c_str(), 0, 17, file.c_str(), nullptr, nullptr);
        });
        if (when == When::while_ours_waits) {
            // Ours cannot reach its gauge while the peer holds the lock.
            EXPECT_EQ(simulator.gauge(0).events().count(ombrix::gaugesim::EventKind::request), 0u);
            peer.Kill();
        }
        ASSERT_EQ(ours.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the killed download's lock is still held";
        EXPECT_GT(ours.get(), 0);
        EXPECT_TRUE(fs::exists(file));
    }
}

}  // namespace
}  // namespace reliability
