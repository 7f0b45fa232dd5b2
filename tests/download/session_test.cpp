#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "download_host.h"
#include "piped_child.h"
#include "lib/common/result_codes.h"
#include "lib/download/downloads.h"
#include "platform/notice.h"
#include "platform/session_lock.h"

namespace {

using namespace ombrix::testing;

const std::string kText = "<download><batch/></download>";

std::atomic<int> g_notices{0};
void CountNotice(const std::string&) { ++g_notices; }

// Starts one download of either kind; the tests below hold for both.
// The product IDs chosen save a file (17, 2) unless `save` is false (99, 4).
int32_t Download(bool batch, ombrix::platform::DeviceHandle device, const std::filesystem::path& file,
                 const char* remove, Host* host, bool save = true) {
    OmbrixNotifyWindow target = host ? host->target() : nullptr;
    if (batch) {
        return fnTarnelM40Download(AsHandle(device), Narrow(file).c_str(), 0, save ? 17 : 99, remove, target,
                                   kMessages);
    }
    return fnTarnelPXDownload(AsHandle(device), Narrow(file).c_str(), 0, save ? 2 : 4, 812, remove, target,
                              kMessages);
}

uint8_t MainRequest(bool batch) { return batch ? ombrix::KR41_BatchDataReq : ombrix::KR41_PxData; }

std::vector<ombrix::DATPacket> Answer(bool batch) {
    if (batch) return BatchResponse(kText);
    ombrix::DATPacket header, data;
    header[1] = data[1] = ombrix::KR41_PxData;
    header[4] = 1;  // unit size
    header[5] = 1;  // last index
    data[2] = 1;
    data[4] = 1;
    data[5] = 0x42;
    return {header, data};
}

class Session : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ombrix::platform::set_notice_hook(&CountNotice);
        g_notices = 0;
    }
    void TearDown() override { ombrix::platform::set_notice_hook(nullptr); }
    bool batch() const { return GetParam(); }
    size_t requests() const { return batch() ? 2 : 1; }
};

TEST_P(Session, CancelWhileWaiting) {
    TempFolder dir;
    const auto file = dir / "out";
    Host host;
    TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
    const ombrix::platform::Event release = ombrix::platform::Event::create(ombrix::platform::ResetMode::Auto);
    std::thread canceller([&] {
        // The gauge has been asked and says nothing.
        EXPECT_TRUE(gauge.WaitForReports(requests()));
        EXPECT_EQ(fnTarnelCancelIO(), 0);
        ombrix::platform::wait_any({release.waitable()}, 20000);
    });
    const size_t threads_before = ThreadCount();
    EXPECT_EQ(Download(batch(), gauge.Handle(), file, nullptr, &host), OMBRIX_E_CANCELLED);
    EXPECT_EQ(ThreadCount(), threads_before) << "the download's three threads have ended";
    release.set();
    canceller.join();
    EXPECT_TRUE(gauge.HandleClosed());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(host.Count(kEndMessage), 0);
    EXPECT_EQ(g_notices.load(), 0);
    EXPECT_EQ(fnTarnelCancelIO(), 0) << "a late cancel only sets events nobody waits on";
}

// A handle that names no device ends the download at once: the header's two "no device" values
// with -101 before any thread starts, a handle that was never given (or is closed already) with
// the read thread's -205, as it cannot read the device's capabilities. None of them waits for a
// cancel.
TEST_P(Session, NoDeviceEndsAtOnceReleasesTheLockAndKeepsNothing) {
    TempFolder dir;
    const auto stale = dir / "stale";
    struct Case {
        const char* name;
        ombrix::platform::DeviceHandle device;
        int32_t result;
    };
    const Case cases[] = {
        {"OMBRIX_INVALID_DEVICE", reinterpret_cast<ombrix::platform::DeviceHandle>(OMBRIX_INVALID_DEVICE),
         OMBRIX_E_INVALID_HANDLE},
        {"NULL", ombrix::platform::DeviceHandle(), OMBRIX_E_INVALID_HANDLE},
        {"a handle never given", reinterpret_cast<ombrix::platform::DeviceHandle>(uintptr_t{0x7FFF0123}),
         OMBRIX_E_HID_CAPS_UNREADABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(stale) << "left over";
        Host host;
        std::future<int32_t> result = std::async(std::launch::async, [&] {
            return Download(batch(), c.device, dir / "out", stale.c_str(), &host);
        });
        const bool ended = result.wait_for(kBound) == std::future_status::ready;
        EXPECT_TRUE(ended) << "waits for a cancel";
        if (!ended) fnTarnelCancelIO();
        EXPECT_EQ(result.get(), c.result);
        EXPECT_FALSE(std::filesystem::exists(stale)) << "removed even though the session failed";
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        EXPECT_EQ(host.Count(kEndMessage), 0);
    }
    // The lock was released: a download goes through.
    TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
    gauge.Answer(MainRequest(batch()), Answer(batch()));
    std::future<int32_t> result = std::async(std::launch::async, [&] {
        return Download(batch(), gauge.Handle(), dir / "out", nullptr, nullptr);
    });
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_GE(result.get(), 0);
}

TEST_P(Session, RemoveFileGoesFirst) {
    TempFolder dir;
    const auto stale = dir / "stale.xml";
    std::ofstream(stale) << "left over";
    TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
    bool gone_before_request = false;
    std::thread watcher([&] {
        gauge.WaitForReports(1);
        gone_before_request = !std::filesystem::exists(stale);
        gauge.Send(Answer(batch()));
    });
    EXPECT_GE(Download(batch(), gauge.Handle(), dir / "out", stale.c_str(), nullptr), 0);
    watcher.join();
    EXPECT_TRUE(gone_before_request);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

// A second download, on another thread, waits until the first has returned.
TEST_P(Session, SecondDownloadInAnotherThreadWaits) {
    TempFolder dir;
    TestGauge first(GaugeIdentity(batch() ? 17 : 2)), second(GaugeIdentity(batch() ? 17 : 2));
    second.Answer(MainRequest(batch()), Answer(batch()));
    std::future<int32_t> a = std::async(std::launch::async, [&] {
        return Download(batch(), first.Handle(), dir / "a", nullptr, nullptr);
    });
    ASSERT_TRUE(first.WaitForReports(requests()));
    std::future<int32_t> b = std::async(std::launch::async, [&] {
        return Download(batch(), second.Handle(), dir / "b", nullptr, nullptr);
    });
    EXPECT_EQ(b.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(second.Received().empty()) << "the second gauge is not asked while the first runs";
    first.Send(Answer(batch()));
    ASSERT_EQ(a.wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(b.wait_for(kBound), std::future_status::ready);
    EXPECT_GE(a.get(), 0);
    EXPECT_GE(b.get(), 0);
    EXPECT_EQ(second.Received().size(), requests());
}

// The same across processes: the peer runs a download that waits for its gauge until we let it
// answer.
TEST_P(Session, SecondDownloadInAnotherProcessWaits) {
    const test_support::PipedChild peer =
        test_support::SpawnPipedChild({OMBRIX_DOWNLOAD_PEER, batch() ? "batch" : "px"});
    ASSERT_GT(peer.pid, 0);
    char said[8] = {};
    ASSERT_EQ(read(peer.from_child, said, 7), 7) << "the peer's gauge has been asked";
    EXPECT_STREQ(said, "running");

    TempFolder dir;
    TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
    gauge.Answer(MainRequest(batch()), Answer(batch()));
    std::future<int32_t> ours = std::async(std::launch::async, [&] {
        return Download(batch(), gauge.Handle(), dir / "ours", nullptr, nullptr);
    });
    EXPECT_EQ(ours.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(gauge.Received().empty());
    close(peer.to_child);  // the peer's gauge answers, its download ends
    ASSERT_EQ(ours.wait_for(kBound), std::future_status::ready);
    EXPECT_GE(ours.get(), 0);
    int status = 0;
    waitpid(peer.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(peer.from_child);
}

// Every open handle of a gauge hears every report: a host that waits at the lock while another
// download runs finds that download's reports waiting in its own channel. None of them is its
// answer: it saves what the gauge sends it, byte for byte as a download without them does.
TEST_P(Session, ReportsOfAnotherDownloadNeverPassForThisOne) {
    TempFolder dir;
    std::vector<ombrix::DATPacket> others;
    if (batch()) {
        others = BatchResponse("<download><batch><batch_name>OTHER</batch_name></batch>"
                               "<batch><batch_name>MORE</batch_name></batch></download>");
        // ... and the first chunks of one that was cancelled.
        const auto cut = BatchResponse(std::string(300, ' ') + "<download/>");
        others.insert(others.end(), cut.begin(), cut.begin() + 4);
    } else {
        others = Answer(batch());
        others[0][5] = 2;  // a last index of 2
        others[1][5] = 0x43;
        ombrix::DATPacket more = others[1];
        more[2] = 2;
        others.push_back(more);
    }
    const auto download = [&](const std::filesystem::path& file, bool stale) {
        TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
        gauge.Answer(MainRequest(batch()), Answer(batch()));
        const std::unique_ptr<ombrix::platform::SessionLock> other =
            ombrix::platform::SessionLock::create("fnTarnelM40Download");
        if (!other || !other->lock()) return std::numeric_limits<int32_t>::min();
        // The download as the exported functions run it, with an observer that tells when it waits.
        struct AtLock final : ombrix::DownloadObserver {
            std::atomic<bool> waiting{false};
            void OnPhase(ombrix::DownloadPhase phase) override {
                if (phase == ombrix::DownloadPhase::WaitingForSessionLock) waiting = true;
            }
        } at_lock;
        std::future<int32_t> result = std::async(std::launch::async, [&] {
            return batch() ? ombrix::RunBatchDownload(gauge.Handle(), file, 0, 17, std::nullopt,
                                                      at_lock)
                           : ombrix::RunAdhesionDownload(gauge.Handle(), file, 2, 812,
                                                         std::nullopt, at_lock);
        });
        EXPECT_TRUE(Eventually([&] { return at_lock.waiting.load(); }));
        if (stale) gauge.Send(others);
        other->unlock();
        if (result.wait_for(kBound) != std::future_status::ready) {
            fnTarnelCancelIO();
            ADD_FAILURE() << "the download did not end";
        }
        return result.get();
    };
    const int32_t plain = download(dir / "plain", false);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(download(dir / "out", true), plain);
    EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / "plain"));
    EXPECT_FALSE(ReadFile(dir / "plain").empty());
}

// A caller of the internal downloads may give up on the wait for another download's session
// lock: a cancel or the deadline ends it at once, before anything is done (the stale file stays,
// the gauge is never asked, its handle stays open for the caller), with every thread ended and
// every descriptor closed, and the lock is left free for the next download.
TEST_P(Session, AWaitForTheSessionLockEndsOnACancelOrTheDeadlineLeavingNothing) {
    TempFolder dir;
    const auto stale = dir / "stale";
    const auto once = [&] {
        TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
        gauge.Answer(MainRequest(batch()), Answer(batch()));
        return Download(batch(), gauge.Handle(), dir / "out", nullptr, nullptr, /*save=*/false);
    };
    ASSERT_GE(once(), 0);  // the session lock object is made once and kept

    struct Case {
        const char* what;
        bool cancel;
        std::chrono::milliseconds deadline;  // from the start; 0: none
        int32_t result;
    };
    const Case cases[] = {
        {"cancelled", true, std::chrono::milliseconds(0), ombrix::kResultCancelled},
        {"cancelled before its deadline", true, std::chrono::milliseconds(kBound),
         ombrix::kResultCancelled},
        {"the busy limit", false, std::chrono::milliseconds(100), ombrix::kResultLockWaitTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(stale) << "left over";
        TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
        gauge.Answer(MainRequest(batch()), Answer(batch()));
        const std::unique_ptr<ombrix::platform::SessionLock> other =
            ombrix::platform::SessionLock::create("fnTarnelM40Download");
        ASSERT_TRUE(other && other->lock());
        struct AtLock final : ombrix::DownloadObserver {
            ombrix::platform::Event waiting = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
            void OnPhase(ombrix::DownloadPhase phase) override {
                if (phase == ombrix::DownloadPhase::WaitingForSessionLock) waiting.set();
            }
        } at_lock;
        ombrix::platform::LockWaitLimit limit;
        limit.cancel = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
        if (c.deadline.count() > 0) limit.deadline = ombrix::platform::LockClock::now() + c.deadline;
        const size_t threads = ThreadCount();
        const size_t fds = FdCount();
        std::future<int32_t> result = std::async(std::launch::async, [&] {
            return batch() ? ombrix::RunBatchDownload(gauge.Handle(), dir / "out", 0, 17, stale,
                                                      at_lock, limit)
                           : ombrix::RunAdhesionDownload(gauge.Handle(), dir / "out", 2, 812,
                                                         stale, at_lock, limit);
        });
        ASSERT_EQ(ombrix::platform::wait_any({at_lock.waiting.waitable()}, 20000).status,
                  ombrix::platform::WaitStatus::Signalled);
        if (c.cancel) limit.cancel.set();
        const bool ended = result.wait_for(kBound) == std::future_status::ready;
        if (!ended) other->unlock();  // lets the download end, so that the test can
        ASSERT_TRUE(ended) << "still waiting at the lock";
        EXPECT_EQ(result.get(), c.result);

        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_EQ(FdCount(), fds);
        EXPECT_TRUE(std::filesystem::exists(stale)) << "removed without the lock";
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        EXPECT_TRUE(gauge.Received().empty()) << "the gauge was asked";
        EXPECT_FALSE(gauge.HandleClosed()) << "the caller's handle, as before the session";
        EXPECT_EQ(g_notices.load(), 0);
        other->unlock();
    }
    EXPECT_GE(once(), 0) << "the lock was left free";
}

// Nothing of a download stays behind: no thread, no event, no descriptor.
TEST_P(Session, AHundredDownloadsLeaveNothingBehind) {
    TempFolder dir;
    const auto once = [&] {
        TestGauge gauge(GaugeIdentity(batch() ? 17 : 2));
        gauge.Answer(MainRequest(batch()), Answer(batch()));
        // Without the data file, whose first attempt waits a second.
        return Download(batch(), gauge.Handle(), dir / "out", nullptr, nullptr, /*save=*/false);
    };
    ASSERT_GE(once(), 0);  // the first download creates the session lock, kept for good
    const size_t threads = ThreadCount();
    const size_t fds = FdCount();
    for (int i = 0; i < 100; ++i) ASSERT_GE(once(), 0) << i;
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(FdCount(), fds);
}

INSTANTIATE_TEST_SUITE_P(BothDownloads, Session, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Batch" : "Adhesion";
                         });

}  // namespace
