// The model of a thickness or climate download document, read the way folderize reads it.
#include "cli/export/export_model.h"

#include "folderize/batch_folder.h"
#include "folderize/climate_writer.h"
#include "folderize/reading_fields.h"
#include "platform/text.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::cli {

namespace {

// The unit names the library writes into a post-processed document.
constexpr std::string_view kMicrons = "microns";
constexpr std::string_view kFahrenheit = "deg f";

constexpr const char* kPA2Children[] = {"PA2MAX", "PA2MIN", "PA2PMAX", "PA2PMIN", "PA2SPOTS",
                                        "PA2READ"};

// The climate quantities in folderize's column order (folderize::kClimateQuantities).
constexpr const char* kClimateNames[] = {"air_temperature", "surface_temperature",
                                         "relative_humidity", "dew_point",
                                         "surface_minus_dew_point"};
static_assert(std::size(kClimateNames) == folderize::kClimateQuantities.size());

std::optional<std::string> TextOf(const xmldoc::Node& parent, const char* path) {
    const xmldoc::Node node = parent.select_single(path);
    if (!node) return std::nullopt;
    return node.text();
}

std::optional<std::string> IsoTimestamp(const xmldoc::Node& date_time) {
    if (!date_time) return std::nullopt;
    const std::optional<folderize::BatchDateTime> when =
        folderize::ParseBatchDateTime(date_time.text());
    if (!when) return std::nullopt;
    std::string text = folderize::TimestampText(*when);  // "YYYY-MM-DD hh:mm:ss"
    const size_t space = text.find(' ');
    if (space != std::string::npos) text[space] = 'T';
    return text;
}

// A batch's unit as the document says it, or nothing when the batch names none. A thickness
// batch says "unit" ("microns" or "mils"), a climate batch "t_unit" ("deg c" or "deg f").
std::optional<UnitSystem> OwnUnits(const xmldoc::Node& batch, bool climate) {
    const xmldoc::Node unit = batch.select_single(climate ? "./t_unit" : "./unit");
    if (!unit) return std::nullopt;
    if (climate) return unit.text() == kFahrenheit ? UnitSystem::Imperial : UnitSystem::Metric;
    return unit.text() == kMicrons ? UnitSystem::Metric : UnitSystem::Imperial;
}

Reading ReadingOf(const xmldoc::Node& reading, const std::vector<const char*>& elements) {
    Reading r;
    r.index = folderize::ReadingIndex(reading);
    r.timestamp = IsoTimestamp(reading.select_single("./date_time"));
    for (const char* element : elements) r.values.push_back(TextOf(reading, element));
    return r;
}

void ReadCommonFields(const xmldoc::Node& batch, Batch& out) {
    out.name = batch.select_single("./batch_name").text();
    out.timestamp = IsoTimestamp(batch.select_single("./date_time"));
    out.probe_type = TextOf(batch, "./probe_type");
    out.probe_serial = TextOf(batch, "./probe_sn");
}

Batch ClimateBatch(const xmldoc::Node& batch, UnitSystem units, ModelDepth depth) {
    Batch out;
    ReadCommonFields(batch, out);
    const std::string temperature = units == UnitSystem::Imperial ? "F" : "C";
    std::vector<const char*> elements;
    for (size_t q = 0; q < folderize::kClimateQuantities.size(); ++q) {
        const bool humidity = std::string_view(folderize::kClimateQuantities[q].unit) == "%";
        out.quantities.push_back(Quantity{kClimateNames[q], humidity ? "%" : temperature});
        elements.push_back(folderize::kClimateQuantities[q].element);
    }
    out.count = std::to_string(batch.select_nodes("./readings/reading").size());
    for (const folderize::ClimateStatistics& s : folderize::ComputeClimateStatistics(batch)) {
        Statistics statistics;
        statistics.count = std::to_string(s.count);
        // Without values the converter's file shows its starting values (9999.0, -9999.0);
        // they are no statistics of anything, so the model has none.
        if (s.count > 0) {
            statistics.minimum = folderize::ClimateStatisticText(s.minimum);
            statistics.maximum = folderize::ClimateStatisticText(s.maximum);
            statistics.mean = folderize::ClimateStatisticText(s.mean);
            statistics.deviation = folderize::ClimateStatisticText(s.deviation);
        }
        out.statistics.push_back(statistics);
    }
    if (depth == ModelDepth::Full) {
        for (const xmldoc::Node& reading : batch.select_nodes("./readings/reading")) {
            out.readings.push_back(ReadingOf(reading, elements));
        }
    }
    return out;
}

Batch ThicknessBatch(const xmldoc::Node& pa2_data, const xmldoc::Node& batch, UnitSystem units,
                     folderize::BatchGrouping& grouping, std::string& group_name,
                     ModelDepth depth) {
    Batch out;
    ReadCommonFields(batch, out);
    folderize::DecideBatchGrouping(batch, grouping);
    out.set_number = grouping.set_number;
    if (grouping.mode == folderize::BatchGroupingMode::SubBatch && !group_name.empty()) {
        out.root_batch = group_name;
    } else {
        group_name = out.name;
    }
    out.coating = TextOf(batch, "./coating");
    out.substrate = TextOf(batch, "./substrate");
    out.calibration = TextOf(batch, "./adjustment");
    // The same conditions as the header's batch definition lines.
    if (batch.select_single("PA2").text() == "yes" && pa2_data) {
        ValueText values[std::size(kPA2Children)];
        for (size_t i = 0; i < std::size(kPA2Children); ++i) {
            values[i] = TextOf(pa2_data, kPA2Children[i]);
        }
        out.pa2 = PA2Limits{values[0], values[1], values[2], values[3], values[4], values[5]};
    }
    const xmldoc::Node ndft = batch.select_single("ndft");
    if (ndft) out.ndft = TextOf(ndft, "value");
    if (batch.select_single("pspc").text() == "yes" && ndft) {
        out.pspc_setpoint = TextOf(ndft, "value");
    }
    out.quantities.push_back(Quantity{"thickness", units == UnitSystem::Metric ? "um" : "mils"});
    out.count = TextOf(batch, "./lnumber_readings");
    out.statistics.push_back(Statistics{out.count,
                                        TextOf(batch, "./fmin"), TextOf(batch, "./fmax"),
                                        TextOf(batch, "./fmean"), TextOf(batch, "./fstddev")});
    if (depth == ModelDepth::Full) {
        for (const xmldoc::Node& reading : batch.select_nodes("./readings/reading")) {
            out.readings.push_back(ReadingOf(reading, {"./value"}));
        }
    }
    return out;
}

}  // namespace

std::optional<Download> ModelFromDocument(const std::filesystem::path& path, std::string& reason,
                                          ModelDepth depth) {
    xmldoc::Document document;
    const xmldoc::LoadResult loaded = document.load_file(path);
    if (!loaded) {
        reason = "not well-formed XML (" + loaded.error + ")";
        return std::nullopt;
    }
    const xmldoc::Node download = document.root().select_single("download");
    if (!download) {
        reason = "no \"download\" root element: not a download document";
        return std::nullopt;
    }
    Download model;
    const bool climate = download.select_single("gage_type").text() == "CLX";
    model.family = climate ? GaugeFamily::Climate : GaugeFamily::Thickness;
    model.kind = climate ? "climate" : "thickness";
    model.model = TextOf(download, "gage_model");
    model.serial = download.select_single("gage_sn").text();
    model.firmware = TextOf(download, "fw_rev");
    model.source = platform::utf8_from_path(path.filename());

    const std::vector<xmldoc::Node> batches = download.select_nodes("./batch");
    // The download's units are those of its first batch that names one; a document in which no
    // batch does is in the gauge's own units (mils, degrees Celsius).
    model.units = climate ? UnitSystem::Metric : UnitSystem::Imperial;
    for (const xmldoc::Node& batch : batches) {
        if (const std::optional<UnitSystem> own = OwnUnits(batch, climate)) {
            model.units = *own;
            break;
        }
    }
    folderize::BatchGrouping grouping;
    std::string group_name;
    // Found once: a lookup per batch would pass over every batch each time.
    const xmldoc::Node pa2_data = download.select_single("PA2_data");
    for (const xmldoc::Node& batch : batches) {
        // A batch that names no unit was measured in its download's: the library converts a whole
        // document at once, so summary, batch files, JSON and report all show that one unit.
        const UnitSystem units = OwnUnits(batch, climate).value_or(model.units);
        model.batches.push_back(climate ? ClimateBatch(batch, units, depth)
                                        : ThicknessBatch(pa2_data, batch, units, grouping,
                                                         group_name, depth));
    }
    return model;
}

std::string_view UnitSystemName(UnitSystem system) {
    return system == UnitSystem::Metric ? "metric" : "imperial";
}

}  // namespace ombrix::cli
