// What one download holds, in the values the converter's text files carry: the model that every
// export format (CSV, JSON, the HTML report) is written from.
//
// The model is filled by folderize's own code (its date parsing, thickness grouping, climate
// statistics and adhesion record texts), so a number here is the number in the converter's files:
// the same text, the same rounding, the same unit. Each value is kept as that text; writers turn it
// into a number where their format wants one (base/number_text.h reads it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/gauge_catalogue.h"
#include "inspection/export/job.h"
#include "inspection/export/readings.h"

namespace xmldoc {
class Document;
}

namespace ombrix::inspection {

// Thickness, climate or adhesion: the catalogue's family of a gauge.
using GaugeFamily = ombrix::GaugeFamily;

// The units a download is shown in. Metric: microns, degrees Celsius, MPa. Imperial: mils,
// degrees Fahrenheit, psi. VX testers report pascal whatever the choice.
enum class UnitSystem { Metric, Imperial };

std::string_view UnitSystemName(UnitSystem system);  // "metric", "imperial"

// One measured quantity of a batch: a name for columns and keys, and the unit its values are in.
struct Quantity {
    std::string name;  // "thickness", "air_temperature", ...
    std::string unit;  // "um", "mils", "C", "F", "%"
};

// The statistics line of one quantity.
struct Statistics {
    ValueText count;
    ValueText minimum;
    ValueText maximum;
    ValueText mean;
    ValueText deviation;  // standard deviation
    // Computed here from the readings, as the document gave no statistics for a batch that has
    // readings; the outputs say so.
    bool computed = false;
};

// A thickness batch's PA2 limits (from the download's "PA2_data"), when the batch uses them.
struct PA2Limits {
    ValueText maximum;          // PA2MAX, a thickness
    ValueText minimum;          // PA2MIN, a thickness
    ValueText percent_maximum;  // PA2PMAX
    ValueText percent_minimum;  // PA2PMIN
    ValueText spots;            // PA2SPOTS
    ValueText readings;         // PA2READ
    // The unit of the two thicknesses ("um", "mils"): the download's, which a batch of a document
    // of mixed units need not share. Empty: the batch's own.
    std::string unit = std::string();
};

// What one rule found in a batch's readings or a tester's tests (inspection/verdicts/ judges them): passed,
// failed, or not judged (`passed` empty) when what the rule needs is missing.
struct Verdict {
    std::string rule;  // "iso19840", "pspc", "pa2", "dewpoint", "pull-off"
    std::optional<bool> passed;
    // The values the rule was judged with, as texts in the units of the outputs ("100", "um").
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::string> findings;  // sentences for people, the failures first
    std::vector<std::pair<std::string, long long>> counts;
    // Positions (from 0) in the batch's readings or the download's tests that failed the rule.
    std::vector<size_t> marked;
};

struct Batch {
    std::string name;                      // "batch_name"; may be empty
    int set_number = 1;  // thickness: 1 alone, 0 a root batch, n its nth sub-batch
    std::optional<std::string> root_batch; // a sub-batch: the name of the batch it belongs to
    std::optional<std::string> timestamp;  // ISO 8601
    std::optional<std::string> probe_type;
    std::optional<std::string> probe_serial;
    std::optional<std::string> coating;
    std::optional<std::string> substrate;
    std::optional<std::string> calibration;  // "adjustment"
    std::optional<PA2Limits> pa2;
    ValueText pspc_setpoint;                 // "ndft" value of a PSPC batch, a thickness
    ValueText ndft;                          // the batch's "ndft" value, PSPC or not
    std::vector<Quantity> quantities;
    // How many readings the batch holds (thickness: its "lnumber_readings"); a quantity's own
    // count in `statistics` may be smaller where readings lack it.
    ValueText count;
    std::vector<Statistics> statistics;      // one per quantity
    Readings readings;
    std::vector<Verdict> verdicts;           // in the order of the rules' names
};

// One pull-off test of an adhesion tester.
struct AdhesionTest {
    int number = 0;  // from 1
    std::string pressure;
    std::string rate;
    std::string duration;  // seconds
    std::optional<std::string> dolly_mm;
    std::optional<int> limit_pa;
    std::optional<bool> passed;  // the tester's own status
    // VX: whether the pressure reaches the tester's own limit, read from the two numbers; nothing
    // without a limit or a pressure that is a number.
    std::optional<bool> limit_met = std::nullopt;
    // The tester's status says the opposite of `limit_met` ("pass" at 388 Pa under a limit of
    // 400): the outputs flag it.
    bool ContradictsLimit() const { return passed && limit_met && *passed != *limit_met; }
};

struct Download {
    GaugeFamily family = GaugeFamily::Thickness;
    std::string kind;                    // "thickness", "climate", "PX-M", "PX-A", "VX"
    std::optional<std::string> model;    // "gage_model"
    std::string serial;                  // as the gauge gives it ("gage_sn", data file line 1)
    std::optional<std::string> firmware; // "fw_rev"
    std::string source;                  // the file name it was made from
    // When the download was made (seconds since 1970-01-01 UTC), when a download command made it;
    // a saved file does not say.
    std::optional<int64_t> downloaded_at;
    UnitSystem units = UnitSystem::Metric;
    // The units the file held when `convert` or `report` changed them; empty when unchanged.
    std::optional<UnitSystem> converted_from;
    std::vector<Batch> batches;          // climate and thickness
    // Adhesion testers: the quantities of a test and its tests.
    std::string pressure_unit;           // "MPa", "psi", "Pa"
    std::string rate_unit;               // "MPa/s", "psi/s", "Pa/s"
    std::vector<AdhesionTest> tests;
    std::vector<Verdict> verdicts;       // adhesion testers: the verdicts on all tests
    // The rules applied and how each was chosen, for people ("pspc (as the document asks: B4)").
    std::vector<std::string> rules_applied;
    // The job it was made for, as the inspector gave it; empty when none was.
    Job job;
    // The parsed document the model was read from, kept when an output is still to be written
    // from the document itself (the batch folders), so that it is never parsed a second time.
    std::shared_ptr<const xmldoc::Document> document;
};

// How much of a download a model holds: everything, or all but the readings of its batches (what
// a caller needs that only checks a document and learns its gauge and units; the readings are
// most of the work for a large document).
enum class ModelDepth { Full, WithoutReadings };

// The model of a download document (root element "download") that has been loaded from `path`;
// its values are in the units the document says. Nothing, with the reason, when the file is not
// such a document. With `keep_document`, the model holds the parsed document (`document`).
std::optional<Download> ModelFromDocument(const std::filesystem::path& path, std::string& reason,
                                          ModelDepth depth = ModelDepth::Full,
                                          bool keep_document = false);

// The same from a document parsed already; `source` is the file name the model names.
std::optional<Download> ModelFromDocument(const xmldoc::Document& document,
                                          const std::string& source, std::string& reason,
                                          ModelDepth depth = ModelDepth::Full);

// The model of an adhesion data file converted in `units`. Nothing, with the reason, when the file
// cannot be read or does not name a known tester model on its second line.
std::optional<Download> ModelFromAdhesionFile(const std::filesystem::path& path, UnitSystem units,
                                              std::string& reason);

}  // namespace ombrix::inspection
