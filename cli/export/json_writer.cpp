#include "cli/export/json_writer.h"

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "cli/export/download_time.h"
#include "cli/export/verdicts_json.h"

namespace ombrix::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFormatName = "ombrix-download";
constexpr int kFormatVersion = 1;

Json Text(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return *text;
}

// A whole number written without a decimal point or exponent: one that does not fit 64 bits would
// otherwise become a rounded double, a number the gauge never sent.
bool IsIntegerNotation(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
}

Json Number(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    const NumberText n = ReadNumberText(*text);
    switch (n.kind) {
        case NumberText::Kind::Integer: return n.integer;
        case NumberText::Kind::Decimal:
            if (IsIntegerNotation(*text)) break;
            return n.decimal;
        case NumberText::Kind::NotANumber: break;
    }
    return TrimmedText(*text);
}

// "YYYY-MM-DDThh:mm:ss" naming a day of the calendar and a time of day: what the "timestamp" fields
// promise. The model's timestamp is the converter's reading of the gauge's date, which can be
// anything the gauge wrote ("2024-03-05T14:07:-5", a 13th month).
bool IsIsoDateTime(std::string_view text) { return SecondsOfDateTimeText(text).has_value(); }

// Sets "timestamp" on `object`: the date and time where it is one, else null, with the gauge's
// text beside it in "timestamp_text" so that nothing it sent is lost.
void PutTimestamp(Json& object, const std::optional<std::string>& timestamp) {
    if (!timestamp || IsIsoDateTime(*timestamp)) {
        object["timestamp"] = Text(timestamp);
        return;
    }
    object["timestamp"] = nullptr;
    object["timestamp_text"] = *timestamp;
}

Json StatisticsJson(const Statistics& s) {
    return Json{{"count", Number(s.count)},  {"min", Number(s.minimum)},
                {"max", Number(s.maximum)},  {"mean", Number(s.mean)},
                {"stddev", Number(s.deviation)}};
}

Json PA2Json(const std::optional<PA2Limits>& pa2) {
    if (!pa2) return nullptr;
    return Json{{"max", Number(pa2->maximum)},
                {"min", Number(pa2->minimum)},
                {"percent_max", Number(pa2->percent_maximum)},
                {"percent_min", Number(pa2->percent_minimum)},
                {"spots", Number(pa2->spots)},
                {"readings", Number(pa2->readings)}};
}

Json BatchJson(const Download& download, const Batch& b) {
    const bool thickness = download.family == GaugeFamily::Thickness;
    Json batch{{"name", b.name}, {"set", b.set_number}, {"root_batch", Text(b.root_batch)}};
    PutTimestamp(batch, b.timestamp);
    batch["probe"] = Json{{"type", Text(b.probe_type)}, {"serial", Text(b.probe_serial)}};
    if (thickness) {
        batch["coating"] = Text(b.coating);
        batch["substrate"] = Text(b.substrate);
        batch["calibration"] = Text(b.calibration);
        batch["pa2"] = PA2Json(b.pa2);
        batch["pspc_setpoint"] = Number(b.pspc_setpoint);
    }
    Json units = Json::object();
    Json statistics = Json::object();
    for (size_t q = 0; q < b.quantities.size(); ++q) {
        units[b.quantities[q].name] = b.quantities[q].unit;
        statistics[b.quantities[q].name] =
            StatisticsJson(q < b.statistics.size() ? b.statistics[q] : Statistics{});
    }
    batch["units"] = units;
    batch["statistics"] = statistics;
    Json readings = Json::array();
    for (const Reading& r : b.readings) {
        Json reading{{"index", r.index ? Json(*r.index) : Json(nullptr)}};
        PutTimestamp(reading, r.timestamp);
        for (size_t q = 0; q < b.quantities.size(); ++q) {
            reading[b.quantities[q].name] = q < r.values.size() ? Number(r.values[q]) : nullptr;
        }
        readings.push_back(reading);
    }
    batch["verdicts"] = VerdictsJson(b.verdicts);
    batch["readings"] = readings;
    return batch;
}

Json TestJson(const AdhesionTest& t) {
    Json status = nullptr;
    if (t.passed) status = *t.passed ? "pass" : "fail";
    return Json{{"number", t.number},
                {"pressure", Number(t.pressure)},
                {"rate", Number(t.rate)},
                {"duration", Number(t.duration)},
                {"dolly_mm", Number(t.dolly_mm)},
                {"limit", t.limit_pa ? Json(*t.limit_pa) : Json(nullptr)},
                {"status", status}};
}

}  // namespace

std::string DownloadJson(const Download& download) {
    Json document{{"format", kFormatName},
                  {"format_version", kFormatVersion},
                  {"source", download.source},
                  {"gauge", Json{{"kind", download.kind},
                                 {"model", Text(download.model)},
                                 {"serial", TrimmedText(download.serial)},
                                 {"firmware", Text(download.firmware)}}},
                  {"units", UnitSystemName(download.units)}};
    if (download.downloaded_at) document[kDownloadedKey] = UtcTimeText(*download.downloaded_at);
    if (download.converted_from)
        document["converted_from"] = UnitSystemName(*download.converted_from);
    Json batches = Json::array();
    for (const Batch& b : download.batches) batches.push_back(BatchJson(download, b));
    document["batches"] = batches;
    if (download.family == GaugeFamily::Adhesion) {
        document["test_units"] = Json{{"pressure", download.pressure_unit},
                                      {"rate", download.rate_unit},
                                      {"duration", "s"}};
    } else {
        document["test_units"] = nullptr;
    }
    Json tests = Json::array();
    for (const AdhesionTest& t : download.tests) tests.push_back(TestJson(t));
    document["tests"] = tests;
    document["verdicts"] = VerdictsJson(download.verdicts);
    // Texts from a gauge that are not UTF-8 are replaced, not refused: the rest stays readable.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace ombrix::cli
