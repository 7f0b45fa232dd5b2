/*
 * Wraps the library's enumeration call in its two uses, counting with no buffer and then filling
 * one, with a shared check that prints the error line.
 */
#include "fetch/gauge_list.h"

#include <cstdio>

#include "base/gauge_catalogue.h"

namespace ombrix::fetch {

namespace {

constexpr const char* kEnumerateError = "error: fnTarnelEnumerateDevices error.\n";

bool Failed(int32_t result) {
    if (result >= 0) return false;
    std::fputs(kEnumerateError, stdout);
    return true;
}

}  // namespace

bool CountGauges(int32_t& count) {
    count = 0;
    return !Failed(fnTarnelEnumerateDevices(&count, nullptr));
}

bool ListGauges(int32_t count, std::vector<DeviceEntry>& entries) {
    // The count must not be negative, since the cast would make it enormous.
    entries.assign(static_cast<size_t>(count), DeviceEntry{0, 0, 0});
    int32_t capacity = count;
    return !Failed(fnTarnelEnumerateDevices(&capacity, entries.data()));
}

bool IsAdhesionTester(const DeviceEntry& entry) {
    return ombrix::IsAdhesionTester(entry.ProductID);
}

}  // namespace ombrix::fetch
