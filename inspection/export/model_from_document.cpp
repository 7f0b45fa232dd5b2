// The model of a thickness or climate download document, read the way folderize reads it, in one
// walk over the parsed document.
#include "inspection/export/export_model.h"

#include "base/number_text.h"
#include "folderize/batch_folder.h"
#include "folderize/climate_writer.h"
#include "folderize/reading_fields.h"
#include "inspection/export/reading_statistics.h"
#include "platform/text.h"
#include "xmldoc/download_names.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::inspection {

namespace {

namespace names = xmldoc::names;

// The climate quantities in folderize's column order (folderize::kClimateQuantities).
constexpr const char* kClimateNames[] = {"air_temperature", "surface_temperature",
                                         "relative_humidity", "dew_point",
                                         "surface_minus_dew_point"};
static_assert(std::size(kClimateNames) == folderize::kClimateQuantities.size());

const char* ThicknessUnitToken(UnitSystem units) {
    return units == UnitSystem::Metric ? "um" : "mils";
}

std::optional<std::string> TextOf(const xmldoc::Node& parent, const char* path) {
    const xmldoc::Node node = parent.select_single(path);
    if (!node) return std::nullopt;
    return node.text();
}

// Puts the ISO 8601 form of a "date_time" element into `text` (reused from reading to reading);
// false when there is no element or its text is no date and time.
bool PutIsoTimestamp(const xmldoc::Node& date_time, std::string& text) {
    if (!date_time) return false;
    const std::optional<folderize::BatchDateTime> when =
        folderize::ParseBatchDateTime(date_time.text());
    if (!when) return false;
    text.clear();
    folderize::AppendTimestampText(text, *when);  // "YYYY-MM-DD hh:mm:ss"
    const size_t space = text.find(' ');
    if (space != std::string::npos) text[space] = 'T';
    return true;
}

std::optional<std::string> IsoTimestamp(const xmldoc::Node& date_time) {
    std::string text;
    if (!PutIsoTimestamp(date_time, text)) return std::nullopt;
    return text;
}

// A batch's unit as the document says it, or nothing when the batch names none it knows. A
// thickness batch says "unit" ("microns" or "mils"), a climate batch "t_unit" ("deg c" or
// "deg f"): the units post-processing converts the batch from.
std::optional<UnitSystem> OwnUnits(const xmldoc::Node& batch, bool climate) {
    const xmldoc::Node unit = batch.select_single(climate ? names::kTUnit : names::kUnit);
    if (!unit) return std::nullopt;
    const std::string text = unit.text();
    if (text == (climate ? names::kDegC : names::kMicrons)) return UnitSystem::Metric;
    if (text == (climate ? names::kDegF : names::kMils)) return UnitSystem::Imperial;
    return std::nullopt;
}

// Every reading of a batch into `out` (when given), each packed as it is read: the model never
// holds a reading's texts twice. `each_value`, when given, sees every value that is there, with
// the position of its element.
template <typename EachValue>
void ReadReadings(const std::vector<xmldoc::Node>& readings,
                  const std::vector<const char*>& elements, Readings* out, EachValue each_value) {
    std::string timestamp;
    std::vector<ValueText> values(elements.size());
    for (const xmldoc::Node& reading : readings) {
        for (size_t e = 0; e < elements.size(); ++e) {
            values[e] = TextOf(reading, elements[e]);
            if (values[e]) each_value(e, *values[e]);
        }
        if (!out) continue;
        const bool timed = PutIsoTimestamp(reading.select_single(names::kDateTime), timestamp);
        out->Append(folderize::ReadingIndex(reading),
                    timed ? std::optional<std::string>(timestamp) : std::nullopt, values);
    }
}

void ReadCommonFields(const xmldoc::Node& batch, Batch& out) {
    out.name = batch.select_single(names::kBatchName).text();
    out.timestamp = IsoTimestamp(batch.select_single(names::kDateTime));
    out.probe_type = TextOf(batch, names::kProbeType);
    out.probe_serial = TextOf(batch, names::kProbeSn);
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
    const std::vector<xmldoc::Node> readings = batch.select_nodes(names::kReadingsPath);
    out.count = std::to_string(readings.size());
    // The statistics are gathered in the walk that reads the readings.
    folderize::ClimateStatisticsAccumulator totals;
    // A value that is no number ("---", "OL") is no temperature of 0: it is left out, as the
    // verdicts leave it out (the converter's own statistics file counts it).
    ReadReadings(readings, elements, depth == ModelDepth::Full ? &out.readings : nullptr,
                 [&totals](size_t q, const std::string& text) {
                     if (ReadNumberText(text).kind != NumberText::Kind::NotANumber) {
                         totals.Add(q, text);
                     }
                 });
    for (const folderize::ClimateStatistics& s : totals.Result()) {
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
    return out;
}

// Whether the batch gives none of its statistics (fmin, fmax, fmean, fstddev) a text.
bool WithoutStatistics(const xmldoc::Node& batch) {
    for (const char* name : {names::kFmin, names::kFmax, names::kFmean, names::kFstddev}) {
        const xmldoc::Node node = batch.select_single(name);
        if (node && !TrimmedText(node.text()).empty()) return false;
    }
    return true;
}

Batch ThicknessBatch(const xmldoc::Node& pa2_data, const xmldoc::Node& batch, UnitSystem units,
                     UnitSystem download_units, folderize::BatchGrouping& grouping,
                     std::string& group_name, ModelDepth depth) {
    Batch out;
    ReadCommonFields(batch, out);
    folderize::DecideBatchGrouping(batch, grouping);
    out.set_number = grouping.set_number;
    if (grouping.mode == folderize::BatchGroupingMode::SubBatch && !group_name.empty()) {
        out.root_batch = group_name;
    } else {
        group_name = out.name;
    }
    out.coating = TextOf(batch, names::kCoating);
    out.substrate = TextOf(batch, names::kSubstrate);
    out.calibration = TextOf(batch, names::kAdjustment);
    // The same conditions as the header's batch definition lines.
    if (batch.select_single(names::kPA2).text() == names::kYes && pa2_data) {
        ValueText values[std::size(names::kPA2Children)];
        for (size_t i = 0; i < std::size(names::kPA2Children); ++i) {
            values[i] = TextOf(pa2_data, names::kPA2Children[i]);
        }
        out.pa2 = PA2Limits{values[0], values[1], values[2], values[3], values[4], values[5],
                            ThicknessUnitToken(download_units)};
    }
    const xmldoc::Node ndft = batch.select_single(names::kNdft);
    if (ndft) out.ndft = TextOf(ndft, names::kValue);
    if (batch.select_single(names::kPspc).text() == names::kYes && ndft) {
        out.pspc_setpoint = TextOf(ndft, names::kValue);
    }
    out.quantities.push_back(Quantity{"thickness", ThicknessUnitToken(units)});
    out.count = TextOf(batch, names::kLnumberReadings);
    // Without the gauge's statistics they are worked out from the readings, in the same walk.
    bool compute = WithoutStatistics(batch);
    ReadingStatistics computed;
    if (depth == ModelDepth::Full || compute) {
        const std::vector<xmldoc::Node> readings = batch.select_nodes(names::kReadingsPath);
        ReadReadings(readings, {names::kValue},
                     depth == ModelDepth::Full ? &out.readings : nullptr,
                     [&](size_t, const std::string& text) {
                         if (compute) computed.Add(text);
                     });
    }
    // Without a reading that holds a number there is nothing to work them out from.
    compute = compute && computed.Count() > 0;
    out.statistics.push_back(compute ? computed.Result()
                                     : Statistics{out.count, TextOf(batch, names::kFmin),
                                                  TextOf(batch, names::kFmax),
                                                  TextOf(batch, names::kFmean),
                                                  TextOf(batch, names::kFstddev)});
    return out;
}

}  // namespace

std::optional<Download> ModelFromDocument(const std::filesystem::path& path, std::string& reason,
                                          ModelDepth depth, bool keep_document) {
    auto document = std::make_shared<xmldoc::Document>();
    const xmldoc::LoadResult loaded = document->load_file(path);
    if (!loaded) {
        reason = "not well-formed XML (" + loaded.error + ")";
        return std::nullopt;
    }
    std::optional<Download> model =
        ModelFromDocument(*document, platform::utf8_from_path(path.filename()), reason, depth);
    if (model && keep_document) model->document = std::move(document);
    return model;
}

std::optional<Download> ModelFromDocument(const xmldoc::Document& document,
                                          const std::string& source, std::string& reason,
                                          ModelDepth depth) {
    const xmldoc::Node download = document.root().select_single(names::kDownload);
    if (!download) {
        reason = "no \"download\" root element: not a download document";
        return std::nullopt;
    }
    Download model;
    const bool climate = download.select_single(names::kGageType).text() == names::kClimateGageType;
    model.family = climate ? GaugeFamily::Climate : GaugeFamily::Thickness;
    model.kind = climate ? "climate" : "thickness";
    model.model = TextOf(download, names::kGageModel);
    model.serial = download.select_single(names::kGageSn).text();
    model.firmware = TextOf(download, names::kFwRev);
    model.source = source;

    const std::vector<xmldoc::Node> batches = download.select_nodes(names::kBatch);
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
    const xmldoc::Node pa2_data = download.select_single(names::kPA2Data);
    for (const xmldoc::Node& batch : batches) {
        // A batch that names no unit was measured in its download's: the library converts a whole
        // document at once, so summary, batch files, JSON and report all show that one unit.
        const UnitSystem units = OwnUnits(batch, climate).value_or(model.units);
        model.batches.push_back(climate ? ClimateBatch(batch, units, depth)
                                        : ThicknessBatch(pa2_data, batch, units, model.units,
                                                         grouping, group_name, depth));
    }
    return model;
}

std::string_view UnitSystemName(UnitSystem system) {
    return system == UnitSystem::Metric ? "metric" : "imperial";
}

}  // namespace ombrix::inspection
