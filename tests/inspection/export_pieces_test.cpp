// The small rules the export formats are made of: which texts are numbers, how a CSV field is
// quoted, which file name a batch gets, how a unit ends a column name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "inspection/export/csv_writer.h"
#include "inspection/export/exact_number.h"
#include "inspection/export/file_names.h"
#include "inspection/export/json_stream.h"
#include "inspection/export/json_writer.h"
#include "inspection/export/readings.h"
#include "base/number_text.h"

namespace ombrix::inspection {
namespace {

// Whole numbers at the edges of 64 bits: the fast path must hand over to the limbs exactly where a
// result stops fitting, for every sign.
std::string Int128Text(__int128 value) {
    // The digit loop below adds nothing for 0, so zero needs its own answer; without it the text
    // would be empty.
    if (value == 0) return "0";
    const bool negative = value < 0;
    // The smallest __int128 has no positive counterpart, so negating it directly would overflow.
    // Adding 1 first keeps the negation in range, and the 1 is put back in unsigned arithmetic: -5
    // becomes -4, then 4, then 5.
    unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
    std::string digits;
    while (magnitude > 0) {
        // The remainders come out lowest digit first, so each one goes to the front: 120 gives
        // "0", "20", "120".
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Each ordered pair of the 16 values is added, subtracted and multiplied, and the text compared
// with the same sum in 128 bits. The values sit where a result just fits or just fails to:
// 3037000499 squared is below 2^63 and 3037000500 squared is above it; 2^31 times 2^32 is 2^63,
// one past the maximum, while -(2^31) times 2^32 is exactly the minimum; kMax / 2 + 1 added to
// itself is again 2^63.
TEST(BigIntegerEdges, SumsDifferencesAndProductsAroundTheLimitsOf64Bits) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const std::vector<int64_t> values{kMax,     kMax - 1,   kMin, kMin + 1, -1, 0, 1, 2, -2,
                                      3037000499, 3037000500, -3037000500, int64_t{1} << 31,
                                      -(int64_t{1} << 31), int64_t{1} << 32, kMax / 2 + 1};
    for (const int64_t a : values) {
        for (const int64_t b : values) {
            SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
            // Widening comes before the arithmetic, because signed overflow in int64_t is
            // undefined. The largest product, kMin times kMin, is 2^126 and still fits __int128.
            const __int128 wide_a = a, wide_b = b;
            EXPECT_EQ((BigInteger(a) + BigInteger(b)).ToString(), Int128Text(wide_a + wide_b));
            EXPECT_EQ((BigInteger(a) - BigInteger(b)).ToString(), Int128Text(wide_a - wide_b));
            EXPECT_EQ((BigInteger(a) * BigInteger(b)).ToString(), Int128Text(wide_a * wide_b));
        }
    }
}

TEST(ExportNumberText, PlainDecimalNumbersOnly) {
    using Kind = NumberText::Kind;
    struct Case {
        const char* text;
        Kind kind;
        double value;
    };
    // Blanks, tabs and line ends around a number are skipped, but a blank inside it, a decimal
    // comma, a second sign or a trailing unit refuses the whole text. A point or an exponent makes
    // the kind Decimal even when the value is whole, as in "-4.0" and "2.5e3". "1e999" has the
    // form of a number but lies beyond the range of a double, so it is refused too.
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
        // For a refused text the 0 in the table is only a filler and is not compared.
        if (c.kind != Kind::NotANumber) {
            // Exact comparison is sound here because each expected value in the table can be held
            // by a double without rounding.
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
    // Each refused timestamp breaks one thing: a negative second, 29 February in a year that is no
    // leap year, month 13, hour 24, a year of five digits. The case without a timestamp expects
    // null and no "timestamp_text", since there is no gauge text to keep.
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
        batch.quantities = {{"thickness", "mils"}};
        // The order is count, minimum, maximum, mean, deviation, as the checks below read them
        // back. The count is 2^64 + 1 and the minimum is one below the smallest int64_t, so both
        // must come out as strings; the maximum is exactly the largest int64_t and must still be a
        // JSON number.
        batch.statistics = {{"18446744073709551617", "-9223372036854775809", "9223372036854775807",
                             "1.5", "2.5e3"}};
        batch.readings.push_back({1, c.timestamp, {"18446744073709551616"}});
        download.batches.push_back(batch);
        const nlohmann::json json = nlohmann::json::parse(DownloadJson(download));
        // The batch and its reading were given the same timestamp, so one expectation serves for
        // both objects.
        for (const nlohmann::json& object : {json["batches"][0], json["batches"][0]["readings"][0]}) {
            EXPECT_EQ(object["timestamp"], c.expected["timestamp"]);
            EXPECT_EQ(object.contains("timestamp_text"), c.expected.contains("timestamp_text"));
            // Operator[] on a const json needs the key to exist, so the expected text is looked up
            // only in cases that hold one.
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
        // 2^64 is one past the largest unsigned 64-bit number, so a reading's value follows the
        // same rule as the statistics.
        EXPECT_EQ(json["batches"][0]["readings"][0]["thickness"], "18446744073709551616");
    }
}

TEST(ExportCsv, FieldsAreQuotedOnlyWhereRfc4180AsksForIt) {
    // A comma, a quote, a line feed or a carriage return brings on the quoting; blanks at the ends
    // and non-ASCII letters do not. Inside a quoted field each quote is doubled, so the two around
    // hi become four, and the enclosing pair comes on top.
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
    // One set of taken names serves all the cases below, so their order matters: moving or adding
    // a case can change the number a later one gets. "summary" is taken from the start because the
    // export writes a summary.csv of its own.
    TakenStems taken{{"summary"}, {}};
    // The third "B1" shows the count: "B1" is taken, "B1-2" equals the taken "b1-2" when case is
    // ignored, so it gets "B1-3". The next "B1" also finds "b1-4" in its way and becomes "B1-5". A
    // name that already ends in a number is numbered as a whole, which gives "B1-3-2". Cleaning
    // works on bytes, so the two bytes of é turn into two underscores, and a name with nothing
    // left, such as "..", falls back to "batch".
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
        EXPECT_EQ(UniqueFileStem(name, "batch", taken), stem);
    }
}

// The tokens go behind a quantity's name in a CSV header, as in thickness_um, so a percent sign
// and a slash are spelled out in letters.
TEST(ExportFileNames, UnitsEndColumnNames) {
    EXPECT_EQ(UnitToken("um"), "um");
    EXPECT_EQ(UnitToken("%"), "pct");
    EXPECT_EQ(UnitToken("MPa/s"), "MPa_per_s");
}

// The packed readings give back every reading as it was put in: no index and index 0 apart,
// a missing value apart from an empty one, long and non-ASCII texts whole.
TEST(ExportReadings, KeepEveryReadingAsGiven) {
    const std::string long_text(300, '7');
    // The lone zero byte and the bytes that are no valid UTF-8 show that texts are kept by length
    // and not altered. Indexes run below zero and past 32 bits, and the text of 300 characters has
    // a length that one byte could not hold.
    const std::vector<Reading> given = {
        {1, "2024-03-05T14:07:09", {"12.5"}},
        {std::nullopt, std::nullopt, {}},
        {0, "", {std::nullopt, "", "-3"}},
        {-2147483647LL, std::nullopt, {long_text, "\xff\xfe caf\xc3\xa9", std::nullopt}},
        {1LL << 40, std::string(200, 'T'), {std::string(1, '\0')}},
    };
    Readings readings;
    for (const Reading& r : given) readings.push_back(r);
    // The loop below steps through `given` beside the packed readings, so a wrong size has to stop
    // the test before it indexes past the end.
    ASSERT_EQ(readings.size(), given.size());
    const auto expect_same = [](const Reading& got, const Reading& want) {
        EXPECT_EQ(got.index, want.index);
        EXPECT_EQ(got.timestamp, want.timestamp);
        EXPECT_EQ(got.values, want.values);
    };
    size_t i = 0;
    for (const Reading& r : readings) {
        SCOPED_TRACE(i);
        // The increment belongs here, after the trace has recorded the number of the reading being
        // compared.
        expect_same(r, given[i++]);
    }
    // Shrinking and then appending must put the new reading at index 2, with nothing left over
    // from the readings that were dropped.
    readings.resize(2);
    ASSERT_EQ(readings.size(), 2u);
    readings.push_back(given[3]);
    expect_same(readings[2], given[3]);
    // Growing from three to four adds a default reading, which must come back without an index, a
    // timestamp or values.
    readings.resize(4);
    expect_same(readings[3], Reading{});
    readings.clear();
    EXPECT_TRUE(readings.empty());
}

// Writes `value` through the stream's containers and scalars, never as a tree.
void Stream(JsonStream& json, const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        json.BeginObject();
        // An ordered_json hands out its members in the order they were inserted, so the stream
        // writes keys in the same order as the dump it is compared with.
        for (const auto& [key, member] : value.items()) {
            json.Key(key);
            Stream(json, member);
        }
        json.EndObject();
    } else if (value.is_array()) {
        json.BeginArray();
        for (const auto& item : value) Stream(json, item);
        json.EndArray();
    } else if (value.is_string()) {
        json.String(value.get<std::string>());
    } else if (value.is_number_integer()) {
        // The test for integers also holds for unsigned values, so cases must stay within int64_t
        // to pass through here unchanged; INT64_MAX is the largest one used.
        json.Integer(value.get<int64_t>());
    } else if (value.is_number_float()) {
        json.Double(value.get<double>());
    } else if (value.is_boolean()) {
        json.Bool(value.get<bool>());
    } else if (value.is_null()) {
        json.Null();
    } else {
        // Just the kinds not tested above, such as binary, would get here.
        json.Value(value);
    }
}

// The JSON export is written as it is made; its bytes must stay those of nlohmann-json's dump of
// the same tree: layout, empty containers, escapes, repaired UTF-8, the forms of doubles. Each case
// is streamed item by item, and once more with its inner parts given whole (Value).
TEST(ExportJsonStream, WritesWhatATreeDumpWrites) {
    using Json = nlohmann::ordered_json;
    const double infinity = std::numeric_limits<double>::infinity();
    // The texts mix escapes, control characters and broken UTF-8, among them a surrogate written
    // as three bytes. The infinities have no JSON form, and the dump writes null for them. Empty
    // containers appear at the top, as members and nested, because their layout differs from
    // filled ones.
    const std::vector<Json> cases = {
        Json::object(),
        Json::array(),
        Json{{"a", Json::object()}, {"b", Json::array()}, {"c", Json::array({Json::object()})}},
        Json{{"texts", {"plain", "quote \" and \\", "tab\tline\ncr\r\x01\x1f\x7f",
                        "caf\xc3\xa9 \xe2\x82\xac", "bad \xff\xc3 end", "\xed\xa0\x80"}}},
        Json{{"numbers", {0.1, 5.0, -0.0, 1e300, 2.5e-8, 123456789.125, infinity, -infinity}},
             {"integers", {0, -1, INT64_MAX, INT64_MIN}},
             {"other", {true, false, nullptr}}},
        Json{{"bad key \xfe", 1}, {"", {{"deep", {{"deeper", Json::array({1, Json::array()})}}}}}},
    };
    for (const Json& value : cases) {
        // With the replace handler the dump puts U+FFFD for bad bytes, where the default handler
        // would throw. The dump ends without a newline, so the one that ends the streamed document
        // is added here.
        const std::string expected =
            value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        SCOPED_TRACE(expected);
        const std::string streamed = CollectPieces([&](const PieceSink& sink) {
            ChunkedOutput out(sink);
            JsonStream json(out);
            Stream(json, value);
            // The document is ended before the output is finished, so that whatever End still
            // writes is part of the last piece.
            json.End();
            return out.Finish();
        });
        EXPECT_EQ(streamed, expected);
        const std::string with_parts = CollectPieces([&](const PieceSink& sink) {
            ChunkedOutput out(sink);
            JsonStream json(out);
            // Only the outermost object is opened by hand here; its members go in whole, so Value
            // has to indent them for the depth at which they stand. Anything that is no object
            // goes in as one value.
            if (value.is_object()) {
                json.BeginObject();
                for (const auto& [key, member] : value.items()) {
                    json.Key(key);
                    json.Value(member);
                }
                json.EndObject();
            } else {
                json.Value(value);
            }
            json.End();
            return out.Finish();
        });
        EXPECT_EQ(with_parts, expected);
    }
}

// A CSV file larger than one piece reaches the store whole and in order; a store that fails stops
// the writing there.
TEST(ExportCsvFiles, LargeFilesInPiecesAndAFailingStoreStops) {
    Download download;
    download.kind = "thickness";
    for (const char* name : {"B1", "B2"}) {
        Batch b;
        b.name = name;
        b.quantities = {{"thickness", "um"}};
        for (int i = 1; i <= 20000; ++i) {
            b.readings.push_back({i, "2024-03-05T14:07:09", {std::to_string(i) + ".5"}});
        }
        download.batches.push_back(b);
    }
    size_t pieces = 0;
    std::vector<std::string> stored;
    // The outer callback runs once for each file and the inner one once for each piece of it;
    // returning true from both lets the writing go on.
    const bool written = WriteCsvFiles(download, [&](const std::string&,
                                                     const CsvProducer& produce) {
        std::string bytes;
        produce([&](std::string_view piece) {
            ++pieces;
            bytes += piece;
            return true;
        });
        stored.push_back(bytes);
        return true;
    });
    EXPECT_TRUE(written);
    // The summary comes first, then one file for each of the two batches. This must hold before
    // stored[1] is read.
    ASSERT_EQ(stored.size(), 3u);
    // More than three pieces for three files means that at least one file was split.
    EXPECT_GT(pieces, 3u);
    EXPECT_TRUE(stored[1].starts_with("index,timestamp,thickness_um\r\n1,2024-03-05T14:07:09,1.5\r\n"));
    EXPECT_TRUE(stored[1].ends_with("\r\n20000,2024-03-05T14:07:09,20000.5\r\n"));
    // The joined pieces must equal the file as CsvFiles builds it in memory, so a piece lost,
    // repeated or swapped shows up here.
    EXPECT_EQ(stored[1], CsvFiles(download)[1].bytes);

    std::vector<std::string> names;
    const bool failed = WriteCsvFiles(download, [&](const std::string& name,
                                                    const CsvProducer& produce) {
        names.push_back(name);
        // The sink refuses the first piece, and the producer's result is handed back as the
        // store's own, which is how the failure reaches WriteCsvFiles.
        return produce([](std::string_view) { return false; });
    });
    // `failed` holds what WriteCsvFiles returned, so false is the report of a failure. Only the
    // first name was asked for: no batch file was begun after it.
    EXPECT_FALSE(failed);
    EXPECT_EQ(names, std::vector<std::string>{"summary.csv"});
}

// A double is written with the shortest digits that read back as it, laid out as nlohmann-json's
// serializer lays out a double; for the values gauges give, the same bytes as that serializer.
TEST(JsonNumbers, ShortestDigitsInTheSerializersLayout) {
    // The pairs mark where the layout changes: 0.0001 is written out but 0.00001 becomes 1e-05,
    // and 1e14 is written out but 1e15 becomes 1e+15. Whole values keep a ".0", and an exponent
    // has at least two digits. The literal 4.9e-324 is the smallest double above zero, for which
    // the single digit 5 is enough to read it back.
    const std::vector<std::pair<double, std::string>> laid_out = {
        {0.0, "0.0"}, {-0.0, "-0.0"}, {1.0, "1.0"}, {-1.5, "-1.5"}, {0.1, "0.1"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {123456789.0, "123456789.0"},
        {1e14, "100000000000000.0"}, {1e15, "1e+15"}, {1.5e20, "1.5e+20"},
        {2.5e-300, "2.5e-300"}, {338.25, "338.25"}, {25.4, "25.4"},
        {1.7976931348623157e308, "1.7976931348623157e+308"}, {4.9e-324, "5e-324"}};
    for (const auto& [value, text] : laid_out) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JsonNumberText(value), text);
        EXPECT_EQ(JsonNumberText(value), nlohmann::json(value).dump());
    }
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(1234);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t bits = random();
        double value;
        // Random bits taken as a double spread over the whole range of exponents, which random
        // decimal values would not; memcpy is the defined way to reinterpret them.
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaNs have no number form in JSON that could be read back.
        if (!std::isfinite(value)) continue;
        const std::string text = JsonNumberText(value);
        SCOPED_TRACE(text);
        const double back = nlohmann::json::parse(text).get<double>();
        // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
        // The serializer does not find the shortest digits for every double, so the text may be
        // shorter than its dump but must not be longer.
        EXPECT_LE(text.size(), nlohmann::json(value).dump().size());
    }
}

}  // namespace
}  // namespace ombrix::inspection
