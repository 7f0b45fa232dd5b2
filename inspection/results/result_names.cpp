/*
 * Builds base names for results: one from a gauge and a time, the other from a saved file's own
 * name.
 */
#include "inspection/results/result_names.h"

#include <cstdio>
#include <string_view>

#include "inspection/gauges/gauge_kinds.h"
#include "platform/text.h"

namespace ombrix::inspection {

std::string DownloadResultName(const AttachedGauge& gauge, const std::tm& when) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return GaugeKindName(gauge.product_id) + "-" + std::to_string(gauge.serial_number) + "-" + stamp;
}

std::string ConversionName(const std::filesystem::path& input) {
    std::string name = platform::utf8_from_path(input.filename());
    // The order matters: "a.px.dat" ends with ".dat" too, and with that tried first it would
    // become "a.px" instead of "a".
    for (const std::string_view suffix : {".xml", ".px.dat", ".dat"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    // A bare ".xml" is not cut, so it gives "converted.xml".
    if (name.empty() || name.front() == '.') name = "converted" + name;
    return name;
}

}  // namespace ombrix::inspection
