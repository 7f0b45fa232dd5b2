// What the rules share: reading a quantity's values exactly, and the texts of a verdict.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "inspection/export/export_model.h"
#include "inspection/verdicts/exact_decimal.h"

namespace ombrix::inspection::verdicts {

// The readings of one quantity that hold a number, in millionths, with their positions.
struct QuantityValues {
    std::vector<std::pair<size_t, int64_t>> values;  // position in the readings, value
    size_t without_value = 0;  // readings with no value, or one that is no number
    int decimals = 0;          // the most any value text shows
};

QuantityValues ValuesOf(const Batch& batch, size_t quantity);

// The position of the quantity `name` in the batch, or the number of quantities when it has none.
size_t QuantityIndex(const Batch& batch, std::string_view name);

// "µm", "mils", "°C", "°F", "%": a unit as the findings write it.
std::string UnitWords(std::string_view unit);

// A verdict of `rule` that could not be judged, saying why.
Verdict NotJudged(std::string rule, std::vector<std::pair<std::string, std::string>> parameters,
                  const std::string& why);

// "1 reading", "3 readings".
std::string CountText(size_t count, std::string_view noun);

}  // namespace ombrix::inspection::verdicts
