#include "inspection/export/json_writer.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "inspection/export/download_time.h"
#include "inspection/export/json_stream.h"
#include "inspection/export/verdicts_json.h"

namespace ombrix::inspection {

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

// "timestamp": the date and time where it is one, else null, with the gauge's text beside it in
// "timestamp_text" so that nothing it sent is lost.
void PutTimestamp(JsonStream& json, const std::optional<std::string>& timestamp) {
    json.Key("timestamp");
    if (!timestamp) {
        json.Null();
    } else if (IsIsoDateTime(*timestamp)) {
        json.String(*timestamp);
    } else {
        json.Null();
        json.Key("timestamp_text");
        json.String(*timestamp);
    }
}

// Number() written straight to the stream: the form of every reading's values.
void PutNumber(JsonStream& json, const std::optional<std::string>& text) {
    if (!text) {
        json.Null();
        return;
    }
    const NumberText n = ReadNumberText(*text);
    switch (n.kind) {
        case NumberText::Kind::Integer: json.Integer(n.integer); return;
        case NumberText::Kind::Decimal:
            if (IsIntegerNotation(*text)) break;
            json.Double(n.decimal);
            return;
        case NumberText::Kind::NotANumber: break;
    }
    json.String(TrimmedText(*text));
}

Json StatisticsJson(const Statistics& s) {
    Json json{{"count", Number(s.count)},  {"min", Number(s.minimum)},
              {"max", Number(s.maximum)},  {"mean", Number(s.mean)},
              {"stddev", Number(s.deviation)}};
    // Only where ombrix worked them out: the gauge's own statistics carry no mark.
    if (s.computed) json["computed"] = true;
    return json;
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

// A batch, its readings streamed one by one: they are most of a large download.
void PutBatch(JsonStream& json, const Download& download, const Batch& b) {
    const bool thickness = download.family == GaugeFamily::Thickness;
    json.BeginObject();
    json.Key("name");
    json.String(b.name);
    json.Key("set");
    json.Integer(b.set_number);
    json.Key("root_batch");
    json.Value(Text(b.root_batch));
    PutTimestamp(json, b.timestamp);
    json.Key("probe");
    json.Value(Json{{"type", Text(b.probe_type)}, {"serial", Text(b.probe_serial)}});
    if (thickness) {
        json.Key("coating");
        json.Value(Text(b.coating));
        json.Key("substrate");
        json.Value(Text(b.substrate));
        json.Key("calibration");
        json.Value(Text(b.calibration));
        json.Key("pa2");
        json.Value(PA2Json(b.pa2));
        json.Key("pspc_setpoint");
        json.Value(Number(b.pspc_setpoint));
    }
    Json units = Json::object();
    Json statistics = Json::object();
    for (size_t q = 0; q < b.quantities.size(); ++q) {
        units[b.quantities[q].name] = b.quantities[q].unit;
        statistics[b.quantities[q].name] =
            StatisticsJson(q < b.statistics.size() ? b.statistics[q] : Statistics{});
    }
    json.Key("units");
    json.Value(units);
    json.Key("statistics");
    json.Value(statistics);
    json.Key("verdicts");
    json.Value(VerdictsJson(b.verdicts));
    // A quantity named twice is one key, at its first place, with the last value, as a tree of
    // the same keys would hold it.
    std::vector<size_t> keys;  // the quantity whose value each key shows
    std::vector<size_t> key_of(b.quantities.size());
    for (size_t q = 0; q < b.quantities.size(); ++q) {
        size_t k = 0;
        while (k < keys.size() && b.quantities[keys[k]].name != b.quantities[q].name) ++k;
        if (k == keys.size()) keys.push_back(q);
        keys[k] = q;
        key_of[q] = k;
    }
    std::vector<std::string_view> key_names(keys.size());
    for (size_t q = 0; q < b.quantities.size(); ++q) {
        if (key_names[key_of[q]].empty()) key_names[key_of[q]] = b.quantities[q].name;
    }
    json.Key("readings");
    json.BeginArray();
    for (const Reading& r : b.readings) {
        json.BeginObject();
        json.Key("index");
        if (r.index) {
            json.Integer(*r.index);
        } else {
            json.Null();
        }
        PutTimestamp(json, r.timestamp);
        for (size_t k = 0; k < keys.size(); ++k) {
            json.Key(key_names[k]);
            const size_t q = keys[k];
            if (q < r.values.size()) {
                PutNumber(json, r.values[q]);
            } else {
                json.Null();
            }
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

Json Flag(const std::optional<bool>& flag) { return flag ? Json(*flag) : Json(nullptr); }

// `vx`: the tester keeps a limit and a status of its own, read beside each other.
Json TestJson(const AdhesionTest& t, bool vx) {
    Json status = nullptr;
    if (t.passed) status = *t.passed ? "pass" : "fail";
    Json json{{"number", t.number},
              {"pressure", Number(t.pressure)},
              {"rate", Number(t.rate)},
              {"duration", Number(t.duration)},
              {"dolly_mm", Number(t.dolly_mm)},
              {"limit", t.limit_pa ? Json(*t.limit_pa) : Json(nullptr)},
              {"status", status}};
    if (vx) {
        json["limit_met"] = Flag(t.limit_met);
        json["status_contradicts_limit"] =
            Flag(t.passed && t.limit_met ? std::optional(t.ContradictsLimit()) : std::nullopt);
    }
    return json;
}

}  // namespace

bool WriteDownloadJson(const Download& download, const PieceSink& sink) {
    ChunkedOutput out(sink);
    JsonStream json(out);
    json.BeginObject();
    json.Key("format");
    json.String(kFormatName);
    json.Key("format_version");
    json.Integer(kFormatVersion);
    json.Key("source");
    json.String(download.source);
    json.Key("gauge");
    json.Value(Json{{"kind", download.kind},
                    {"model", Text(download.model)},
                    {"serial", TrimmedText(download.serial)},
                    {"firmware", Text(download.firmware)}});
    json.Key("units");
    json.String(UnitSystemName(download.units));
    if (download.downloaded_at) {
        json.Key(kDownloadedKey);
        json.String(UtcTimeText(*download.downloaded_at));
    }
    if (download.converted_from) {
        json.Key("converted_from");
        json.String(UnitSystemName(*download.converted_from));
    }
    // Only where one was given: a document of a download without one stays as it always was.
    if (!download.job.empty()) {
        Json job = Json::object();
        for (const JobField& field : download.job) job[field.key] = field.value;
        json.Key("job");
        json.Value(job);
    }
    json.Key("batches");
    json.BeginArray();
    for (const Batch& b : download.batches) PutBatch(json, download, b);
    json.EndArray();
    json.Key("test_units");
    if (download.family == GaugeFamily::Adhesion) {
        json.Value(Json{{"pressure", download.pressure_unit},
                        {"rate", download.rate_unit},
                        {"duration", "s"}});
    } else {
        json.Null();
    }
    json.Key("tests");
    json.BeginArray();
    const bool vx = std::any_of(download.tests.begin(), download.tests.end(),
                                [](const AdhesionTest& t) { return t.limit_pa.has_value(); });
    for (const AdhesionTest& t : download.tests) json.Value(TestJson(t, vx));
    json.EndArray();
    json.Key("verdicts");
    json.Value(VerdictsJson(download.verdicts));
    json.EndObject();
    json.End();
    return out.Finish();
}

std::string DownloadJson(const Download& download) {
    return CollectPieces([&](const PieceSink& sink) { return WriteDownloadJson(download, sink); });
}

}  // namespace ombrix::inspection
