// Progress of a download on standard error. On a terminal: one line, redrawn at most ten times a
// second, with a bar, the percentage and the time left when the gauge reports its totals, and the
// bytes received and the rate otherwise. Elsewhere (a file, a pipe, a log): nothing but the final
// summary line, so that logs hold no redraws.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "inspection/common/download_listener.h"

namespace ombrix::cli {

using inspection::ProgressSnapshot;

// The line for a snapshot, at most `columns` - 1 characters wide (the last column stays free so
// that no terminal wraps it).
std::string ProgressLine(const ProgressSnapshot& snapshot, int columns);

// "12.3 KiB", "4.0 MiB": sizes as people read them.
std::string SizeText(uint64_t bytes);
// "0:07", "1:02:03"
std::string DurationText(double seconds);

class ProgressDisplay {
public:
    // `on_terminal`: the stream is a terminal of `columns` columns. `quiet`: show nothing at all.
    ProgressDisplay(std::ostream& err, bool on_terminal, int columns, bool quiet);

    // Redraws the line when the last redraw is at least a tenth of a second old (terminal only).
    void Update(const ProgressSnapshot& snapshot);
    // Clears the line (terminal), then writes `summary` and a line end unless it is empty.
    void Finish(const std::string& summary);

private:
    std::ostream& err_;
    bool on_terminal_;
    int columns_;
    bool quiet_;
    std::optional<std::chrono::steady_clock::time_point> last_draw_;
    size_t drawn_width_ = 0;
};

}  // namespace ombrix::cli
