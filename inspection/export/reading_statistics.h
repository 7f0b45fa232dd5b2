// The statistics of a quantity worked out from its readings, for a batch whose document gives
// none: the outputs then show these, marked as computed, instead of leaving them blank.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "inspection/export/exact_number.h"
#include "inspection/export/export_model.h"

namespace ombrix::inspection {

class ReadingStatistics {
public:
    // One value text; a text that is no number ("---", "OL", empty) is left out.
    void Add(std::string_view value_text);
    // The values taken so far.
    size_t Count() const { return count_; }

    // The count of values taken, their minimum and maximum as the readings show them, the mean
    // and the sample standard deviation with two decimals (as the library writes a batch's own);
    // `computed` set. Without a value: the count 0 and nothing else.
    Statistics Result() const;

private:
    size_t count_ = 0;
    ExactNumber sum_;
    ExactNumber sum_of_squares_;
    std::optional<ExactNumber> minimum_, maximum_;
    std::string minimum_text_, maximum_text_;
};

}  // namespace ombrix::inspection
