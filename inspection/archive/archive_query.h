// A query's filters as SQL conditions with their parameters, and the times they take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/archive/archive.h"

namespace ombrix::inspection::archive {

// The first (`end` false) or last second of the period `text` names: "YYYY", "YYYY-MM",
// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a space for the T too), as
// "YYYY-MM-DDTHH:MM:SS". Nothing when it names no period of the calendar (a 13th month, 30
// February, 24:00).
std::optional<std::string> TimeBound(std::string_view text, bool end);

// The conditions of a query, with their parameters in order.
struct Conditions {
    std::string download;  // on d (downloads)
    std::vector<SqlValue> download_params;
    std::string batch;  // on b (batches)
    std::vector<SqlValue> batch_params;
    std::string untimed;  // on d, for a download without batches
    std::vector<SqlValue> untimed_params;
    bool batch_filter = false;
};

// False, with the reason, for a query that is wrong in itself (a date that is none).
bool BuildConditions(const ArchiveQuery& query, Conditions& c, std::string& reason);

std::vector<SqlValue> Joined(std::initializer_list<const std::vector<SqlValue>*> lists);

}  // namespace ombrix::inspection::archive
