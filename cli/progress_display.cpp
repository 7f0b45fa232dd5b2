/*
 * Turns snapshots of a running download into one line of text and keeps that line current on a
 * terminal. ProgressLine chooses the words by phase and formats numbers with SizeText and
 * DurationText; ProgressDisplay decides when to draw and remembers in drawn_width_ how much of the
 * line it must blank out later. Update may be called as often as snapshots arrive, and Finish ends
 * the display.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ombrix::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string SizeText(uint64_t bytes) {
    // 1536 bytes give "1.5 KiB"; 4194304 bytes are 4096 KiB and give "4.0 MiB". Larger sizes stay
    // in MiB.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const double kib = static_cast<double>(bytes) / 1024.0;
    if (kib < 1024) return Format("%.1f KiB", kib);
    return Format("%.1f MiB", kib / 1024.0);
}

std::string DurationText(double seconds) {
    // Rounded before it is split, so 59.6 seconds give "1:00" and not "0:60"; a negative time
    // counts as zero.
    const auto total = static_cast<long long>(std::max(0.0, std::round(seconds)));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string ProgressLine(const ProgressSnapshot& s, int columns) {
    std::string line;
    // A snapshot without a phase takes the first case, where the missing phase then tells
    // "starting..." from the wait.
    switch (s.phase.value_or(DownloadPhase::WaitingForSessionLock)) {
        case DownloadPhase::WaitingForSessionLock:
            line = s.phase ? "waiting for another download to finish..." : "starting...";
            break;
        case DownloadPhase::Finishing:
            line = "saving...";
            break;
        case DownloadPhase::WaitingForGauge:
            if (s.totals) {
                // A count beyond the total is held at 1.0, so the number of '-' cells cannot go
                // below zero.
                const double fraction = std::min(1.0, static_cast<double>(s.totals->count) /
                                                          static_cast<double>(s.totals->total_counts));
                // Whole percents and bar cells, both rounded down: "100%" and a full bar come
                // together, with the last chunk, and never before it.
                const int percent = static_cast<int>(fraction * 100.0);
                const int filled = static_cast<int>(fraction * kBarWidth);
                line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] " +
                       Format("%3.0f%%", percent) + "  " + SizeText(s.bytes);
                if (fraction > 0 && s.seconds > 0) {
                    // Assumes that the rest runs at the average rate so far: a count of 3 of 8
                    // after 6 seconds leaves 6 * 0.625 / 0.375 = 10 seconds.
                    line += "  " + DurationText(s.seconds * (1.0 - fraction) / fraction) + " left";
                }
            } else if (s.bytes == 0) {
                line = "waiting for the gauge...";
            } else {
                line = SizeText(s.bytes) + " received";
                if (s.seconds > 0) {
                    line +=
                        "  " +
                        SizeText(static_cast<uint64_t>(static_cast<double>(s.bytes) / s.seconds)) +
                        "/s";
                }
            }
            break;
    }
    // At least one character even when `columns` is 0 or 1; the text is ASCII, so the cut cannot
    // split a character.
    const size_t width = static_cast<size_t>(std::max(columns - 1, 1));
    if (line.size() > width) line.resize(width);
    return line;
}

ProgressDisplay::ProgressDisplay(std::ostream& err, bool on_terminal, int columns, bool quiet)
    : err_(err), on_terminal_(on_terminal), columns_(columns), quiet_(quiet) {}

void ProgressDisplay::Update(const ProgressSnapshot& snapshot) {
    if (quiet_ || !on_terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    // A snapshot that comes too early is dropped, not kept for later; the first is drawn at once.
    if (last_draw_ && now - *last_draw_ < kRedrawInterval) return;
    last_draw_ = now;
    const std::string line = ProgressLine(snapshot, columns_);
    // Blanks over whatever a longer line before left behind.
    err_ << '\r' << line
         << std::string(drawn_width_ > line.size() ? drawn_width_ - line.size() : 0, ' ');
    err_.flush();
    drawn_width_ = line.size();
}

void ProgressDisplay::Finish(const std::string& summary) {
    if (quiet_) return;
    if (on_terminal_ && drawn_width_ > 0) {
        err_ << '\r' << std::string(drawn_width_, ' ') << '\r';
        drawn_width_ = 0;
    }
    if (!summary.empty()) err_ << summary << '\n';
    err_.flush();
}

}  // namespace ombrix::cli
