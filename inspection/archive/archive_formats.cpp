/*
 * Turns the results of the archive's queries into text: JSON for downloads and batches, CSV for
 * batches. Small helpers each build one piece as an ordered JSON value, so keys come out in the
 * order they are set, and DownloadObject puts the pieces together for both the listing and the
 * single download. A download's statistics arrive as the gauge's texts and are typed here by
 * Number, while a batch line brings doubles that were converted before. Nothing is kept between
 * calls.
 */
#include "inspection/archive/archive_formats.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "inspection/export/csv_writer.h"
#include "inspection/export/download_time.h"

namespace ombrix::inspection::archive {

namespace {

using Json = nlohmann::ordered_json;

// Written at the head of both listings; a single download from DownloadJson carries no version.
constexpr int kFormatVersion = 1;

// An absent text becomes null, so its key is still written; an empty text stays "".
Json Text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A value as download.json writes it: a whole number, a decimal number, else the text.
Json Number(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    const NumberText n = ReadNumberText(*text);
    // "85" gives the number 85 and "3.20" gives 3.2, so trailing zeros are lost where the text
    // becomes a number.
    switch (n.kind) {
        case NumberText::Kind::Integer: return n.integer;
        case NumberText::Kind::Decimal:
            // A whole number beyond 64 bits stays the gauge's text, not a rounded double.
            if (text->find_first_of(".eE") == std::string::npos) break;
            return n.decimal;
        case NumberText::Kind::NotANumber: break;
    }
    // Both breaks above end here: a text that is no number, and a whole number too long for 64
    // bits.
    return TrimmedText(*text);
}

Json Real(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json Passed(const std::optional<bool>& passed) { return passed ? Json(*passed) : Json(nullptr); }

// "timestamp" as download.json writes it, with the gauge's own text beside it when it is no time.
void PutTime(Json& object, const StoredTime& time) {
    // The key is there even without a time, as null; the text's key is there only when a text is
    // held.
    object["timestamp"] = Text(time.time);
    if (time.text) object["timestamp_text"] = *time.text;
}

Json VerdictsJson(const std::vector<VerdictRow>& verdicts) {
    Json list = Json::array();
    for (const VerdictRow& v : verdicts) list.push_back({{"rule", v.rule}, {"passed", Passed(v.passed)}});
    return list;
}

// Takes the gauge's texts. BatchesJson writes the same five keys from doubles and so does not come
// through here.
Json StatisticsJson(const std::optional<std::string>& count, const std::optional<std::string>& min,
                    const std::optional<std::string>& max, const std::optional<std::string>& mean,
                    const std::optional<std::string>& stddev) {
    return Json{{"count", Number(count)}, {"min", Number(min)}, {"max", Number(max)},
                {"mean", Number(mean)}, {"stddev", Number(stddev)}};
}

Json BatchJson(const BatchSummary& b) {
    Json batch;
    batch["id"] = b.id;
    batch["name"] = b.name;
    batch["set"] = b.set_number;
    batch["root_batch"] = Text(b.root_batch);
    PutTime(batch, b.time);
    batch["probe"] = Json{{"type", Text(b.probe_type)}, {"serial", Text(b.probe_serial)}};
    batch["coating"] = Text(b.coating);
    batch["substrate"] = Text(b.substrate);
    batch["calibration"] = Text(b.calibration);
    batch["reading_count"] = b.reading_count;
    // Both start as objects so that a batch without quantities gives {} and not null. They are
    // keyed by quantity name. The query fills quantities, verdicts and downloads only when details
    // were asked for, so without them these parts come out empty.
    Json units = Json::object();
    Json statistics = Json::object();
    for (const QuantityRow& q : b.quantities) {
        units[q.name] = q.unit;
        statistics[q.name] = StatisticsJson(q.count, q.min, q.max, q.mean, q.stddev);
    }
    batch["units"] = units;
    batch["statistics"] = statistics;
    batch["verdicts"] = VerdictsJson(b.verdicts);
    batch["downloads"] = b.downloads;
    return batch;
}

Json TestJson(const TestRow& t) {
    // Null stays for a test with no result, which is not the same as "fail".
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

Json DownloadObject(const DownloadSummary& d) {
    Json download;
    download["id"] = d.id;
    download["source"] = d.source_name;
    download["gauge"] = Json{{"kind", d.kind},
                             {"model", Text(d.model)},
                             {"serial", d.serial},
                             {"usb_serial", Text(d.usb_serial)},
                             {"firmware", Text(d.firmware)}};
    download["family"] = d.family;
    download["units"] = d.units;
    // The download time may be unknown and is then null; the archiving time is a plain number and
    // is written in any case.
    download["downloaded"] = d.downloaded_at ? Json(UtcTimeText(*d.downloaded_at)) : Json(nullptr);
    download["archived"] = UtcTimeText(d.archived_at);
    download["archived_by"] = d.user;
    download["host"] = d.host;
    download["sha256"] = d.sha256;
    download["size"] = d.size;
    download["test_count"] = d.test_count;
    // The pressure unit alone decides whether there are test units. A missing rate unit is then
    // written as "", and durations are labelled in seconds.
    if (d.pressure_unit) {
        download["test_units"] = Json{{"pressure", *d.pressure_unit},
                                      {"rate", d.rate_unit.value_or("")},
                                      {"duration", "s"}};
    } else {
        download["test_units"] = nullptr;
    }
    // An explicit array, so that a download without tests gives [] and not null.
    Json tests = Json::array();
    for (const TestRow& t : d.tests) tests.push_back(TestJson(t));
    download["tests"] = tests;
    Json batches = Json::array();
    for (const BatchSummary& b : d.batches) batches.push_back(BatchJson(b));
    download["batches"] = batches;
    return download;
}

std::string Dumped(const Json& json) {
    // Every text is well-formed UTF-8 already (stored_rows.h); a stray byte is replaced, never
    // a reason to stop.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// For the CSV's single time column: the ISO time if there is one, else the gauge's text, else an
// empty cell.
std::string Time(const StoredTime& time) { return time.time ? *time.time : time.text.value_or(""); }

}  // namespace

// The order must match the cells BatchesCsv puts in a row, 18 in both; nothing checks this, so a
// new column has to be added in both places. "gauge" holds the gauge's kind and "probe" the
// probe's type.
const std::vector<std::string> kBatchColumnNames = {
    "id",   "gauge",    "model", "serial", "batch", "time", "coating", "substrate", "probe",
    "quantity", "unit", "count", "min",    "max",   "mean", "stddev",  "verdicts",  "downloads"};

std::string VerdictWord(const std::optional<bool>& passed) {
    return passed ? (*passed ? "pass" : "fail") : "not judged";
}

std::string ShortestNumber(double value) {
    char text[32];
    // Without a format or precision to_chars gives the shortest text that reads back the same,
    // whatever the locale: 0.1 gives "0.1", 50.0 gives "50". A double needs at most 24 characters,
    // and the text has no closing zero, hence the end pointer.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string ListingJson(const std::vector<DownloadSummary>& downloads) {
    Json all = Json::array();
    for (const DownloadSummary& d : downloads) all.push_back(DownloadObject(d));
    return Dumped(Json{{"format", "ombrix-archive-list"},
                       {"format_version", kFormatVersion},
                       {"downloads", all}});
}

std::string DownloadJson(const DownloadSummary& download) { return Dumped(DownloadObject(download)); }

// `units` only labels the document. The values are written as they come, so it must be the system
// the batches were queried in.
std::string BatchesJson(const std::vector<BatchLine>& batches, std::optional<UnitSystem> units) {
    Json all = Json::array();
    for (const BatchLine& b : batches) {
        Json batch;
        batch["id"] = b.id;
        batch["gauge"] = Json{{"kind", b.kind}, {"model", Text(b.model)}, {"serial", b.serial}};
        batch["name"] = b.name;
        PutTime(batch, b.time);
        batch["coating"] = Text(b.coating);
        batch["substrate"] = Text(b.substrate);
        batch["probe"] = Json{{"type", Text(b.probe_type)}, {"serial", Text(b.probe_serial)}};
        // A batch without quantities has an empty name and unit here, which become null.
        batch["quantity"] = b.quantity.empty() ? Json(nullptr) : Json(b.quantity);
        batch["unit"] = b.unit.empty() ? Json(nullptr) : Json(b.unit);
        // The count is held as a double; the cast makes it print as 12 and not 12.0.
        batch["statistics"] = Json{{"count", b.count ? Json(static_cast<int64_t>(*b.count)) : Json(nullptr)},
                                   {"min", Real(b.min)},
                                   {"max", Real(b.max)},
                                   {"mean", Real(b.mean)},
                                   {"stddev", Real(b.stddev)}};
        batch["verdicts"] = VerdictsJson(b.verdicts);
        batch["downloads"] = b.downloads;
        all.push_back(std::move(batch));
    }
    return Dumped(Json{{"format", "ombrix-archive-batches"},
                       {"format_version", kFormatVersion},
                       {"units", units ? Json(std::string(UnitSystemName(*units))) : Json(nullptr)},
                       {"batches", all}});
}

std::string BatchesCsv(const std::vector<BatchLine>& batches) {
    std::string csv;
    const auto row = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            // The guard against formulas goes in before the quoting, so its ' lands inside the
            // quotes: =1,2 becomes "'=1,2".
            csv += (i ? "," : "") + CsvField(SafeCell(cells[i]));
        }
        csv += "\r\n";
    };
    // The header is written even when there are no batches.
    row(kBatchColumnNames);
    const auto number = [](const std::optional<double>& value) {
        return value ? ShortestNumber(*value) : std::string();
    };
    for (const BatchLine& b : batches) {
        std::string verdicts, downloads;
        // Several values share one cell, joined without commas: "iso19840:pass;pspc:not judged"
        // for verdicts, "4 7" for downloads.
        for (const VerdictRow& v : b.verdicts) {
            verdicts += (verdicts.empty() ? "" : ";") + v.rule + ":" + VerdictWord(v.passed);
        }
        for (const int64_t id : b.downloads) {
            downloads += (downloads.empty() ? "" : " ") + std::to_string(id);
        }
        row({std::to_string(b.id), b.kind, b.model.value_or(""), b.serial, b.name, Time(b.time),
             b.coating.value_or(""), b.substrate.value_or(""), b.probe_type.value_or(""),
             b.quantity, b.unit, number(b.count), number(b.min), number(b.max), number(b.mean),
             number(b.stddev), verdicts, downloads});
    }
    return csv;
}

}  // namespace ombrix::inspection::archive
