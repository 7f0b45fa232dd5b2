// The small rules the export formats are made of: which texts are numbers, how a CSV field is
// quoted, which file name a batch gets, how a unit ends a column name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/export/csv_writer.h"
#include "cli/export/file_names.h"
#include "cli/export/json_writer.h"
#include "base/number_text.h"

namespace ombrix::cli {
namespace {

// These tests call the export helpers directly, without a program or a gauge, and compare what
// they return with tables of inputs and expected results. The JSON test goes one step further: it
// builds a small Download by hand, writes it out and parses the text again, so it judges the
// document and not its layout. The rows are independent of each other except in the file name
// test, where the calls share one set of taken names and the order of the rows decides the
// results.
TEST(ExportNumberText, PlainDecimalNumbersOnly) {
    using Kind = NumberText::Kind;
    struct Case {
        const char* text;
        Kind kind;
        // Compared only for the two number kinds; the zeros in the other rows are fillers.
        double value;
    };
    // Blanks around the number are ignored, but the rest must be a number to its last character,
    // so "12mm" and "1 000" are refused. A point or an exponent makes a Decimal even when the
    // value is whole, as in "-4.0" and "2.5e3". "1e999" is well formed but too large for a double,
    // and counts as no number.
    const Case cases[] = {
        {"125", Kind::Integer, 125},       {" 1.25", Kind::Decimal, 1.25},
        {"-4.0", Kind::Decimal, -4.0},     {"+3", Kind::Integer, 3},
        {"2.5e3", Kind::Decimal, 2500},    {"0", Kind::Integer, 0},
        {"\t-17\r\n", Kind::Integer, -17}, {"1.", Kind::Decimal, 1},
        {"", Kind::NotANumber, 0},         {"  ", Kind::NotANumber, 0},
        {"n/a", Kind::NotANumber, 0},      {"inf", Kind::NotANumber, 0},
        {"nan", Kind::NotANumber, 0},      {"0x1A", Kind::NotANumber, 0},
        {"1,5", Kind::NotANumber, 0},      {"1 000", Kind::NotANumber, 0},
        {"+-5", Kind::NotANumber, 0},      {"--5", Kind::NotANumber, 0},
        {"1e999", Kind::NotANumber, 0},    {"12mm", Kind::NotANumber, 0},
        {"-", Kind::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const NumberText n = ReadNumberText(c.text);
        EXPECT_EQ(n.kind, c.kind);
        if (c.kind != Kind::NotANumber) {
            // The double is filled in for integers too, so "125" has to give 125.0 here.
            EXPECT_EQ(n.decimal, c.value);
        }
    }
}

// The JSON document keeps its schema whatever the gauge wrote: a timestamp is a date and time of
// the calendar or null, with the gauge's text beside a null one; a whole number past 64 bits stays
// the gauge's text rather than becoming a rounded double.
TEST(ExportJson, DatesThatAreNoDatesAndNumbersPastSixtyFourBitsStayText) {
    struct Case {
        std::optional<std::string> timestamp;
        nlohmann::json expected;  // "timestamp" and, where present, "timestamp_text"
    };
    // The pairs sit on either side of a limit: 29 February exists in 2024 and not in 2023, hour 23
    // is accepted and hour 24 is not, and a year of five digits is refused. A missing timestamp
    // gives null without any text beside it.
    const Case cases[] = {
        {"2024-03-05T14:07:09", {{"timestamp", "2024-03-05T14:07:09"}}},
        {"2024-02-29T23:59:59", {{"timestamp", "2024-02-29T23:59:59"}}},
        {std::nullopt, {{"timestamp", nullptr}}},
        {"2024-03-05T14:07:-5", {{"timestamp", nullptr}, {"timestamp_text", "2024-03-05T14:07:-5"}}},
        {"2023-02-29T10:00:00", {{"timestamp", nullptr}, {"timestamp_text", "2023-02-29T10:00:00"}}},
        {"2024-13-01T10:00:00", {{"timestamp", nullptr}, {"timestamp_text", "2024-13-01T10:00:00"}}},
        {"2024-03-05T24:00:00", {{"timestamp", nullptr}, {"timestamp_text", "2024-03-05T24:00:00"}}},
        {"10000-01-01T00:00:00",
         {{"timestamp", nullptr}, {"timestamp_text", "10000-01-01T00:00:00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestamp.value_or("(none)"));
        Download download;
        download.family = GaugeFamily::Thickness;
        download.kind = "thickness";
        Batch batch;
        batch.name = "B1";
        batch.timestamp = c.timestamp;
        // Statistics and reading values belong to the quantities by position, so the single entry
        // of each list below is for "thickness".
        batch.quantities = {{"thickness", "mils"}};
        // In order count, min, max, mean and stddev. The first is 2^64 + 1 and the second one
        // below -2^63, both out of range; the third is 2^63 - 1, the largest signed value, and
        // stays a number.
        batch.statistics = {{"18446744073709551617", "-9223372036854775809", "9223372036854775807",
                             "1.5", "2.5e3"}};
        batch.readings.push_back({1, c.timestamp, {"18446744073709551616"}});
        download.batches.push_back(batch);
        const nlohmann::json json = nlohmann::json::parse(DownloadJson(download));
        // The batch and its reading were given the same timestamp, and both have to follow the
        // same rule.
        for (const nlohmann::json& object : {json["batches"][0], json["batches"][0]["readings"][0]}) {
            EXPECT_EQ(object["timestamp"], c.expected["timestamp"]);
            // Presence is compared in both directions, so a text beside a valid timestamp fails as
            // much as a missing one beside a refused timestamp.
            EXPECT_EQ(object.contains("timestamp_text"), c.expected.contains("timestamp_text"));
            if (c.expected.contains("timestamp_text")) {
                EXPECT_EQ(object["timestamp_text"], c.expected["timestamp_text"]);
            }
        }
        const nlohmann::json& statistics = json["batches"][0]["statistics"]["thickness"];
        EXPECT_EQ(statistics["count"], "18446744073709551617");
        EXPECT_EQ(statistics["min"], "-9223372036854775809");
        EXPECT_EQ(statistics["max"], 9223372036854775807);
        EXPECT_EQ(statistics["mean"], 1.5);
        EXPECT_EQ(statistics["stddev"], 2500.0);
        EXPECT_EQ(json["batches"][0]["readings"][0]["thickness"], "18446744073709551616");
    }
}

TEST(ExportCsv, FieldsAreQuotedOnlyWhereRfc4180AsksForIt) {
    // A comma, a quote or a line break calls for quoting, and a lone carriage return is enough.
    // Quotes inside the field are doubled. Blanks at the ends and letters outside ASCII do not
    // call for it.
    const std::pair<std::string, std::string> cases[] = {
        {"Steel", "Steel"},
        {"", ""},
        {" blanks kept ", " blanks kept "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Zéro", "Zéro"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(ExportFileNames, BatchNamesStayInTheirFolderAndApart) {
    // "summary" is taken from the start, which is why a batch named "Summary" gets "Summary-2".
    TakenStems taken{{"summary"}, {}};
    // The rows build on each other and cannot be reordered. The second "B1" finds B1 and b1-2 in
    // use and gets "B1-3"; "b1-4" then takes its own name, so the third "B1" moves on to "B1-5". A
    // replaced character costs one underscore per byte, so the two bytes of "é" give "Z__ro".
    const std::pair<std::string, std::string> cases[] = {
        {"B1", "B1"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", "batch"},
        {"", "batch-2"},
        {"b1", "b1-2"},  // apart from "B1" also where names ignore case
        {"Summary", "Summary-2"},
        {"NUL", "_NUL"},
        {"com1.txt", "_com1.txt"},
        {"a\\b:c*?", "a_b_c__"},
        {"name.", "name"},
        {std::string(100, 'x'), std::string(64, 'x')},
        {"Zéro", "Z__ro"},
        {"B1", "B1-3"},  // "b1-2" is taken
        {"b1-4", "b1-4"},
        {"B1", "B1-5"},
        {"B1-3", "B1-3-2"},
    };
    for (const auto& [name, stem] : cases) {
        SCOPED_TRACE(name);
        // The call also records the stem it returns in taken, which is how later rows come to
        // collide with earlier ones.
        EXPECT_EQ(UniqueFileStem(name, "batch", taken), stem);
    }
}

TEST(ExportFileNames, UnitsEndColumnNames) {
    // A plain unit passes unchanged, while the percent sign and the slash are spelled out, so that
    // no such sign ends up in a column name.
    EXPECT_EQ(UnitToken("um"), "um");
    EXPECT_EQ(UnitToken("%"), "pct");
    EXPECT_EQ(UnitToken("MPa/s"), "MPa_per_s");
}

}  // namespace
}  // namespace ombrix::cli
