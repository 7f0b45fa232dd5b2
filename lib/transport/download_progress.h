// The gauge's progress reports (KR41_Progress), read into totals for the download's observer.
#pragma once

#include <optional>
#include <string_view>

#include "lib/transport/download_observer.h"

namespace ombrix {

// Reads a KR41_Progress payload: a "progress" element whose "total_counts" and "count" are child
// elements or, where they would not fit one packet, attributes. None for a report that does not
// give both numbers, or gives a total of 0 or a count above the total.
std::optional<ProgressTotals> ParseProgressReport(std::string_view payload_text);

}  // namespace ombrix
