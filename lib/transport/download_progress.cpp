/*
 * Turns a progress report's XML into a pair of totals that can be used without further checks: the
 * total is above 0 and the count does not exceed it. Anything else gives none.
 */
#include "lib/transport/download_progress.h"

#include <charconv>
#include <string>

#include "xmldoc/xmldoc.h"

namespace ombrix {

namespace {

// A child element goes before an attribute of the same name: if the child is there but holds no
// number, the attribute is not tried.
std::optional<uint32_t> ReadCount(const xmldoc::Node& progress, const char* name) {
    std::string text;
    if (const xmldoc::Node child = progress.select_single(name)) {
        text = child.text();
    } else {
        bool found = false;
        for (const xmldoc::Attribute& a : progress.attributes()) {
            if (a.name == name) {
                text = a.value;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    const size_t begin = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    // Blank text stops here, before npos could be used as an offset.
    if (begin == std::string::npos) return std::nullopt;
    uint32_t value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole trimmed text must be the number: "12a", "-1" and 4294967296 all give none.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ProgressTotals> ParseProgressReport(std::string_view payload_text) {
    xmldoc::Document document;
    if (!document.load_narrow_text(payload_text)) return std::nullopt;
    const xmldoc::Node progress = document.root().select_single("progress");
    if (!progress) return std::nullopt;
    const std::optional<uint32_t> total = ReadCount(progress, "total_counts");
    const std::optional<uint32_t> count = ReadCount(progress, "count");
    if (!total || !count || *total == 0 || *count > *total) return std::nullopt;
    return ProgressTotals{*total, *count};
}

}  // namespace ombrix
