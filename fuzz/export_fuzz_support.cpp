/*
 * Runs one model through the CSV, JSON and report writers in memory and checks what comes out. CSV
 * text goes through a small state machine that yields field counts, JSON is parsed and its tree
 * walked recursively, and the report is searched as plain text. No state is kept between calls.
 * Later steps rely on earlier checks having held, for instance when an optional is dereferenced.
 */
#include "export_fuzz_support.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <string_view>

#include "inspection/export/csv_writer.h"
#include "inspection/export/json_writer.h"
#include "inspection/report/report_page.h"
#include "fuzz_support.h"

namespace ombrix_fuzz {

namespace {

using Json = nlohmann::json;

constexpr size_t kMostReportBytes = 20'000'000;

// The records of an RFC 4180 text, each as its number of fields; empty when it is not RFC 4180
// (a quote inside an unquoted field, an unclosed quote, a line end other than CR LF).
std::optional<std::vector<size_t>> CsvRecordSizes(std::string_view text) {
    std::vector<size_t> records;
    // A record has one field more than it has separating commas, so the count starts at 1 and
    // returns to 1 after each CR LF. For example, a,"b,""c""" and CR LF give one record of 2
    // fields: the second comma and the doubled quotes lie inside the quoted field.
    size_t fields = 1;
    bool quoted = false, field_start = true, after_quote = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') continue;
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            quoted = false;
            after_quote = true;
            continue;
        }
        if (c == '"') {
            if (!field_start) return std::nullopt;
            quoted = true;
            field_start = false;
        } else if (c == ',') {
            ++fields;
            field_start = true;
            after_quote = false;
        } else if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n') return std::nullopt;
            ++i;
            records.push_back(fields);
            fields = 1;
            field_start = true;
            after_quote = false;
        } else if (c == '\n' || after_quote) {
            // After a closing quote only a comma or CR LF may follow, so "a"b ends here, as does a
            // line feed without its CR.
            return std::nullopt;
        } else {
            field_start = false;
        }
    }
    // These variables have their starting values again after each CR LF. Empty text therefore
    // passes too and gives an optional holding no records, which CheckCsv turns down for want of a
    // header.
    if (quoted || !field_start || fields != 1) return std::nullopt;  // a record without CR LF
    return records;
}

void CheckCsv(const ombrix::inspection::Download& model, const std::string& what) {
    std::set<std::string> names;
    for (const ombrix::inspection::CsvFile& file : ombrix::inspection::CsvFiles(model)) {
        const std::string here = what + ": " + file.name;
        FUZZ_CHECK(!file.name.empty() && file.name.find_first_of("/\\:") == std::string::npos &&
                       file.name != "." && file.name != "..",
                   here + ": not a plain file name");
        FUZZ_CHECK(names.insert(file.name).second, here + ": two files of that name");
        const auto records = CsvRecordSizes(file.bytes);
        FUZZ_CHECK(records.has_value(), here + ": not RFC 4180");
        FUZZ_CHECK(!records->empty(), here + ": no header record");
        // Record 0 is the header and sets the field count for the rest; front() is valid because
        // an empty list was ruled out above.
        for (size_t r = 1; r < records->size(); ++r) {
            FUZZ_CHECK((*records)[r] == records->front(),
                       here + ": record " + std::to_string(r + 1) + " has " +
                           std::to_string((*records)[r]) + " fields, the header " +
                           std::to_string(records->front()));
        }
    }
}

bool IsDateTimeForm(const std::string& text) {
    if (text.size() != 19) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '0' in the pattern stands for any digit. Only the shape is compared, so
        // 2024-99-99T99:99:99 passes.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0' ? (c < '0' || c > '9') : c != expected) return false;
    }
    return true;
}

void CheckJsonValue(const Json& value, const std::string& where, const std::string& what) {
    if (value.is_object()) {
        if (const auto t = value.find("timestamp"); t != value.end()) {
            FUZZ_CHECK(t->is_null() || (t->is_string() && IsDateTimeForm(t->get<std::string>())),
                       what + ": " + where + ".timestamp is " + t->dump());
            // The value is const, and operator[] on a const JSON object requires the key to exist,
            // so contains() comes first.
            if (value.contains("timestamp_text")) {
                FUZZ_CHECK(t->is_null() && value["timestamp_text"].is_string(),
                           what + ": " + where + ".timestamp_text beside a timestamp");
            }
        }
        for (const auto& [key, member] : value.items()) CheckJsonValue(member, where + "." + key, what);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            CheckJsonValue(value[i], where + "[" + std::to_string(i) + "]", what);
        }
    } else if (value.is_number_float()) {
        FUZZ_CHECK(std::isfinite(value.get<double>()), what + ": " + where + " is not finite");
    }
}

void CheckJson(const ombrix::inspection::Download& model, const std::string& what) {
    const std::string text = ombrix::inspection::DownloadJson(model);
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next check reports.
    const Json parsed = Json::parse(text, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded(), what + ": the JSON document does not parse");
    // value() throws on anything but an object, so is_object() is tested first. A missing "format"
    // gives the empty default and fails as well.
    FUZZ_CHECK(parsed.is_object() && parsed.value("format", "") == "ombrix-download",
               what + ": the JSON document is no ombrix-download");
    CheckJsonValue(parsed, "$", what);
}

void CheckReport(const ombrix::inspection::Download& model, const std::string& what) {
    namespace report = ombrix::inspection::report;
    const std::string page = report::ReportHtml(
        model, report::MakeReportContext(model, "ombrix fuzz"));
    FUZZ_CHECK(page.size() < kMostReportBytes,
               what + ": a report of " + std::to_string(page.size()) + " bytes");
    FUZZ_CHECK(page.starts_with("<!DOCTYPE html>\n") && page.ends_with("</html>\n"),
               what + ": the report is not one page");
    // The tags are searched without a closing bracket, so that ones with attributes are found too.
    // Model text containing such a tag must therefore reach the page escaped.
    for (const std::string_view element : {"<script", "<iframe", "<object", "<embed"}) {
        FUZZ_CHECK(page.find(element) == std::string::npos,
                   what + ": the report holds " + std::string(element));
    }
}

}  // namespace

void CheckExports(const ombrix::inspection::Download& model, const std::string& what) {
    CheckCsv(model, what);
    CheckJson(model, what);
    CheckReport(model, what);
}

}  // namespace ombrix_fuzz
