/*
 * Builds a JSON array with one object per verdict, in the order given, and turns numeric parameter
 * texts into JSON numbers on the way.
 */
#include "inspection/export/verdicts_json.h"

#include "base/number_text.h"

namespace ombrix::inspection {

using Json = nlohmann::ordered_json;

namespace {

// A parameter is a number where its text is one ("100"), its text otherwise (a unit: "um").
Json ParameterValue(const std::string& text) {
    const NumberText n = ReadNumberText(text);
    switch (n.kind) {
        case NumberText::Kind::Integer: return n.integer;
        case NumberText::Kind::Decimal: return n.decimal;
        case NumberText::Kind::NotANumber: break;
    }
    return text;
}

}  // namespace

Json VerdictsJson(const std::vector<Verdict>& verdicts) {
    // array() and object() make an empty list or map come out as [] or {}; a default Json would be
    // null.
    Json list = Json::array();
    for (const Verdict& v : verdicts) {
        Json parameters = Json::object();
        for (const auto& [name, value] : v.parameters) parameters[name] = ParameterValue(value);
        Json counts = Json::object();
        for (const auto& [name, value] : v.counts) counts[name] = value;
        // Both arms of the conditional are wrapped in Json because a bool and a null need one
        // common type; an unset passed is not dereferenced.
        list.push_back(Json{{"rule", v.rule},
                            {"passed", v.passed ? Json(*v.passed) : Json(nullptr)},
                            {"parameters", parameters},
                            {"findings", v.findings},
                            {"counts", counts}});
    }
    return list;
}

}  // namespace ombrix::inspection
