#include "fetch/tester_listing.h"

#include <cstdio>
#include <string>

#include "fetch/gauge_list.h"

namespace ombrix::fetch {

namespace {

constexpr const char* kDone = "done\n";

}  // namespace

int ListTesters() {
    int32_t count = 0;
    if (!CountGauges(count)) return -1;
    if (count <= 0) {
        std::fputs(kDone, stdout);
        std::fflush(stdout);
        return 0;
    }
    std::vector<DeviceEntry> entries;
    if (!ListGauges(count, entries)) return -1;

    // The whole listing goes out at once, followed by an empty line that scripts reading it have
    // come to expect; the "done" of an empty listing has none.
    std::string text;
    for (const DeviceEntry& entry : entries) {
        if (!IsAdhesionTester(entry)) continue;
        char line[32];
        std::snprintf(line, sizeof line, "%ld\n", static_cast<long>(entry.SerialNumber));
        text += line;
    }
    text += kDone;
    std::fputs(text.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace ombrix::fetch
