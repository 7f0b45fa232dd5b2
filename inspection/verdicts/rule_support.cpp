#include <algorithm>

#include "inspection/verdicts/rule_support.h"

namespace ombrix::inspection::verdicts {

QuantityValues ValuesOf(const Batch& batch, size_t quantity) {
    QuantityValues out;
    out.values.reserve(batch.readings.size());
    for (size_t i = 0; i < batch.readings.size(); ++i) {
        // Each reading is a value of its own (the model keeps them packed).
        const Reading reading = batch.readings[i];
        const std::vector<ValueText>& values = reading.values;
        const std::optional<int64_t> value =
            quantity < values.size() && values[quantity] ? ScaledValue(*values[quantity])
                                                         : std::nullopt;
        if (!value) {
            ++out.without_value;
            continue;
        }
        out.values.emplace_back(i, *value);
        out.decimals = std::max(out.decimals, DecimalsOf(*values[quantity]));
    }
    return out;
}

size_t QuantityIndex(const Batch& batch, std::string_view name) {
    size_t q = 0;
    while (q < batch.quantities.size() && batch.quantities[q].name != name) ++q;
    return q;
}

std::string UnitWords(std::string_view unit) {
    if (unit == "um") return "\u00b5m";
    if (unit == "C") return "\u00b0C";
    if (unit == "F") return "\u00b0F";
    return std::string(unit);
}

Verdict NotJudged(std::string rule, std::vector<std::pair<std::string, std::string>> parameters,
                  const std::string& why) {
    Verdict v;
    v.rule = std::move(rule);
    v.parameters = std::move(parameters);
    v.findings.push_back("not judged: " + why);
    return v;
}

std::string CountText(size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace ombrix::inspection::verdicts
