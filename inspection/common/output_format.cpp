/*
 * Maps output formats to their names and back through one table, and tells which formats show
 * verdicts.
 */
#include "inspection/common/output_format.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ombrix::inspection {

namespace {

// Both lookups read this table. A new format also has to go into FormatNameList, EveryFormat and,
// if it shows verdicts, FormatsShowVerdicts, as those are written out by hand.
constexpr std::array<std::pair<std::string_view, OutputFormat>, 6> kFormats{{
    {"folders", OutputFormat::Folders},
    {"csv", OutputFormat::Csv},
    {"json", OutputFormat::Json},
    {"xml", OutputFormat::Xml},
    {"report", OutputFormat::Report},
    {"pdf", OutputFormat::Pdf},
}};

}  // namespace

std::string_view FormatName(OutputFormat format) {
    for (const auto& [name, f] : kFormats) {
        if (f == format) return name;
    }
    return "";
}

// The match is exact: "CSV" or an empty name gives nothing.
std::optional<OutputFormat> FormatNamed(std::string_view name) {
    for (const auto& [n, f] : kFormats) {
        if (n == name) return f;
    }
    return std::nullopt;
}

std::string_view FormatNameList() { return "folders, csv, json, xml, report or pdf"; }

const std::vector<OutputFormat>& EveryFormat() {
    static const std::vector<OutputFormat> every = {OutputFormat::Folders, OutputFormat::Csv,
                                                    OutputFormat::Json, OutputFormat::Xml,
                                                    OutputFormat::Report, OutputFormat::Pdf};
    return every;
}

bool FormatsShowVerdicts(const std::vector<OutputFormat>& formats) {
    // A list of only Folders and Xml gives false, and so does an empty one.
    return std::any_of(formats.begin(), formats.end(), [](OutputFormat f) {
        return f == OutputFormat::Csv || f == OutputFormat::Json || f == OutputFormat::Report ||
               f == OutputFormat::Pdf;
    });
}

}  // namespace ombrix::inspection
