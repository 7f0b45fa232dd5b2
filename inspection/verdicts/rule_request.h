// The rules a download can be judged by, and what --rule asks of one:
//
//   --rule NAME[:PARAMETER=VALUE[,PARAMETER=VALUE]...]
//
// A thickness, temperature difference or pressure may name its unit ("ndft=120um", "4.7mils",
// "margin=5.4F", "min=725psi"); a bare number is in the unit of the outputs. Percentages and counts
// have no unit. A parameter that does not fit its rule is refused here, before anything is
// downloaded or written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/export/exact_number.h"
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
    ExactNumber value;  // exactly the number given
    // The unit given with it: "um", "mils", "C", "F" (a difference of temperatures), "MPa",
    // "psi", "Pa"; empty for a bare number (the outputs' unit) and for percentages and counts.
    std::string unit;
    std::string text;   // as given: "4.7mils", "100"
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
