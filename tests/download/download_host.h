// What the download tests share: a host that records notifications, a temporary folder, and
// helpers to run a download on the side while the test plays the gauge.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/OmbrixDll.h"
#include "lib/transport/session_state.h"
#include "notify_sink.h"
#include "platform/text.h"
#include "test_gauge.h"

namespace ombrix::testing {

inline constexpr uint32_t kEndMessage = 0x8400;
inline constexpr uint32_t kReportMessage = 0x8401;
inline const uint32_t kMessages[2] = {kEndMessage, kReportMessage};

// A host's notification target: remembers every message and the thread that handled it (POSIX:
// the thread that delivered it; Windows: the window's own thread, SendMessageA and PostMessageA
// carrying the message there).
class Host {
public:
    OmbrixNotifyWindow target() { return static_cast<OmbrixNotifyWindow>(sink_.target()); }
    // Counts after every message posted so far has been handled.
    int Count(uint32_t message) {
        sink_.Flush();
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& m : messages_) n += m.first == message;
        return n;
    }
    std::vector<std::thread::id> Threads(uint32_t message) {
        sink_.Flush();
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::thread::id> out;
        for (const auto& m : messages_) {
            if (m.first == message) out.push_back(m.second);
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::thread::id>> messages_;
    NotifySink sink_{[this](uint32_t message) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(message, std::this_thread::get_id());
    }};
};

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        do {
            path_ = base / ("download-test." + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A path as the library's callers pass it: narrow text (the ANSI code page on Windows).
inline std::string Narrow(const std::filesystem::path& path) {
    return platform::narrow_from_utf8(platform::utf8_from_path(path));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline OmbrixDeviceHandle AsHandle(platform::DeviceHandle h) {
    return reinterpret_cast<OmbrixDeviceHandle>(h);
}

// Reports of one type the gauge received.
inline std::vector<std::vector<uint8_t>> OfType(const std::vector<std::vector<uint8_t>>& reports,
                                                uint8_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : reports) {
        if (r.size() > 1 && r[1] == type) out.push_back(r);
    }
    return out;
}

// The acknowledgement the library owes for a received packet.
inline std::vector<uint8_t> AckFor(const DATPacket& p) {
    std::vector<uint8_t> ack(65, 0);
    ack[1] = 0x4A;
    ack[2] = 4;
    for (int i = 1; i <= 4; ++i) ack[4 + i] = p[i];
    return ack;
}

// Waits (bounded) until a condition holds, without sleeping.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Threads and file descriptors of this process (Linux).
size_t CountEntries(const char* dir);
inline size_t ThreadCount() { return CountEntries("/proc/self/task"); }
inline size_t FdCount() { return CountEntries("/proc/self/fd"); }

}  // namespace ombrix::testing
