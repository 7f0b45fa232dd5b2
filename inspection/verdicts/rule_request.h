// The rules a download can be judged by, and what --rule asks of one:
//
//   --rule NAME[:PARAMETER=VALUE[,PARAMETER=VALUE]...]
//
// Values are in the units of the outputs (the thickness unit, the temperature unit, percent);
// pull-off's minimum may name its unit ("5MPa", "725psi"). A parameter that does not fit its rule
// is refused here, before anything is downloaded or written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection::verdicts {

// In the order a batch's verdicts are listed.
enum class RuleName { Iso19840, Pspc, Pa2, Dewpoint, PullOff };

inline constexpr std::array<std::string_view, 5> kRuleNames = {"iso19840", "pspc", "pa2",
                                                               "dewpoint", "pull-off"};

std::string_view RuleNameText(RuleName rule);

// The family of gauge whose values a rule judges.
GaugeFamily RuleFamily(RuleName rule);

struct RuleParameter {
    std::string name;   // "ndft", "max", "rh-max", ...
    int64_t value = 0;  // millionths (exact_decimal.h)
    std::string unit;   // pull-off's min: "MPa", "psi", "Pa", or empty for the outputs' unit
};

struct RuleRequest {
    RuleName rule = RuleName::Iso19840;
    std::vector<RuleParameter> parameters;  // each name once, the last given wins

    const RuleParameter* Find(std::string_view name) const;
};

// Reads the value of one --rule. False, with the reason naming the rule and parameter, when the
// text names no rule or a parameter that does not fit it.
bool ParseRuleRequest(std::string_view text, RuleRequest& request, std::string& error);

}  // namespace ombrix::inspection::verdicts
