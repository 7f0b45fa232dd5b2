#include "lib/transport/download_progress.h"

#include <atomic>
#include <charconv>
#include <string>

#include "xmldoc/xmldoc.h"

namespace ombrix {

namespace {

std::atomic<DownloadPhase> g_phase{DownloadPhase::Idle};
// The last totals as one word, so that a reader never sees the count of one report with the total
// of another: total_counts in the high half, count in the low half; 0 while there are none (a
// report with a total of 0 tells nothing and is not kept).
std::atomic<uint64_t> g_totals{0};
std::atomic<uint64_t> g_response_bytes{0};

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
    if (begin == std::string::npos) return std::nullopt;
    uint32_t value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

}  // namespace

DownloadPhase CurrentDownloadPhase() { return g_phase.load(); }

void SetDownloadPhase(DownloadPhase phase) { g_phase.store(phase); }

std::optional<ProgressTotals> LastProgressTotals() {
    const uint64_t packed = g_totals.load();
    if (packed == 0) return std::nullopt;
    return ProgressTotals{static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
}

void RecordProgressReport(std::string_view payload_text) {
    xmldoc::Document document;
    if (!document.load_narrow_text(payload_text)) return;
    const xmldoc::Node progress = document.root().select_single("progress");
    if (!progress) return;
    const std::optional<uint32_t> total = ReadCount(progress, "total_counts");
    const std::optional<uint32_t> count = ReadCount(progress, "count");
    if (!total || !count || *total == 0 || *count > *total) return;
    g_totals.store(static_cast<uint64_t>(*total) << 32 | *count);
}

void ForgetProgressTotals() {
    g_totals.store(0);
    g_response_bytes.store(0);
}

uint64_t ReceivedResponseBytes() { return g_response_bytes.load(); }

void AddReceivedResponseBytes(uint64_t bytes) { g_response_bytes.fetch_add(bytes); }

}  // namespace ombrix
