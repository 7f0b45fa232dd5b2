/*
 * Keeps one integer in a settings store supplied by the host: a lost packet raises it, and a
 * missing one can get a platform default. Without a store both operations do nothing.
 */
#include "lib/transport/inter_packet_delay.h"

#include <atomic>

#include "lib/common/trace.h"
#include "platform/system.h"

namespace ombrix {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kEntry = "KR41InterPacketDelay";
// Both the default passed to read_int and the mark of a missing entry, so a stored -1 counts as
// missing too.
constexpr int32_t kMissing = -1;
constexpr int32_t kMaximumMs = 50;

std::atomic<platform::SettingsStore*> g_settingsStore{nullptr};

}  // namespace

void SetSettingsStore(platform::SettingsStore* store) { g_settingsStore.store(store); }
platform::SettingsStore* GetSettingsStore() { return g_settingsStore.load(); }

// Repeated losses from a missing entry give 1, 3, 5 and so on to 49, then 50, where it stays. From
// 10 the steps are even and 48 goes to 50.
void handleKR41PacketLoss() {
    static constexpr const char* kLabel = "handleKR41PacketLoss";
    platform::SettingsStore* store = GetSettingsStore();
    if (!store) return;
    const int32_t v = store->read_int(kSection, kEntry, kMissing);
    int32_t next;
    if (v == kMissing) {
        next = 1;
        trace("%s: setting to 1 msec\n", kLabel);
    } else if (v >= kMaximumMs - 1) {
        next = kMaximumMs;
        trace("%s: ignoring request to exceed 50 msec\n ", kLabel);
    } else {
        next = v + 2;
        trace("%s: incrementing by 2 msec\n", kLabel);
    }
    store->write_int(kSection, kEntry, next);
    // Comes after the write, so it finds the entry just stored and leaves it: a loss with no entry
    // gives 1, not the Windows 2000 default.
    SetGageKR41InterPacketDelay();
}

void SetGageKR41InterPacketDelay() {
    static constexpr const char* kLabel = "SetGageKR41InterPacketDelay";
    platform::SettingsStore* store = GetSettingsStore();
    if (!store) return;
    if (store->read_int(kSection, kEntry, kMissing) != kMissing) return;
    platform::PlatformVersion version;
    if (!platform::platform_version(version)) {
        trace("%s: GetVersionEx failed\n", kLabel);
        return;
    }
    // Windows 2000 (5.0) needed the gauges to pause between packets.
    if (version.family == platform::PlatformVersion::Family::Windows && version.major == 5 &&
        version.minor == 0) {
        trace("%s: running on win2k.  setting to 10 msec\n", kLabel);
        store->write_int(kSection, kEntry, 10);
    }
}

}  // namespace ombrix
