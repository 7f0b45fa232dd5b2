// Folder names, dates, the reading columns and thickness grouping, called directly.

#include "folderize/batch_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "base/number_text.h"
#include "folderize/reading_fields.h"
#include "folderize/text_formats.h"
#include "folderize_test_support.h"

namespace ombrix::folderize {
namespace {

TEST(ParseBatchDateTime, ReadsBothFormsAndRefusesIncompleteOnes) {
    // West of UTC: a local conversion would show 04:37.
    folderize_test::ScopedTimeZone zone("XST+9:30");
    struct Case {
        const char* text;
        const char* timestamp;  // nullptr: no date and time
    };
    for (const Case& c : {
             Case{"2024-03-05T14:07:09", "2024-03-05 14:07:09"},
             Case{"1709647629", "2024-03-05 14:07:09"},
             Case{" 1709647629 ", "2024-03-05 14:07:09"},
             Case{"0", "1970-01-01 00:00:00"},
             Case{"", "1970-01-01 00:00:00"},
             Case{"-1", "1969-12-31 23:59:59"},
             Case{"2147483647", "2038-01-19 03:14:07"},
             // Beyond the 32-bit count the gauge stores: saturated, never undefined.
             Case{"99999999999", "2038-01-19 03:14:07"},
             Case{"2024-3-5T4:7:9", "2024-03-05 04:07:09"},
             Case{"2024-03-05T14:07:09.250Z", "2024-03-05 14:07:09"},
             Case{"2024-03-05T14:07", nullptr},
             Case{"T", nullptr},
             Case{"2024/03/05T14:07:09", nullptr},
         }) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParseBatchDateTime(c.text);
        ASSERT_EQ(parsed.has_value(), c.timestamp != nullptr);
        if (parsed) {
            EXPECT_EQ(TimestampText(*parsed), c.timestamp);
        }
    }
}

TEST(BatchFolderName, ComposesEachPartAsTheFormatsGiveIt) {
    struct Case {
        const char* batch_name;
        const char* serial;
        const char* batch_number_text;
        const char* serial_text;
    };
    for (const Case& c : {
             Case{"B12", "123456", "B00012", "0123456"},
             Case{"B3s2", "0042", "B00003", "0000042"},
             Case{"B123456", "12345678", "B123456", "12345678"},
             Case{"", "", "B00000", "0000000"},
             Case{"Batch", "-5", "B00000", "-000005"},
         }) {
        SCOPED_TRACE(c.batch_name);
        EXPECT_EQ(BatchNumberText(c.batch_name), c.batch_number_text);
        EXPECT_EQ(SerialNumberText(c.serial), c.serial_text);
    }
    const BatchDateTime when{2024, 3, 5, 14, 7, 9};
    EXPECT_EQ(FolderDateText(when), "20240305");
    EXPECT_EQ(FolderTimeText(when), "140709");
    EXPECT_EQ(TimestampText(BatchDateTime{}), "0000-00-00 00:00:00");
}

// The usual timestamp is written without printf; at and past the edge of every field's width, and
// for negative fields, it must still be exactly what printf writes.
TEST(TimestampText, IsPrintfsTextForEveryField) {
    const int edges[] = {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, -1, -10, INT32_MAX, INT32_MIN};
    for (size_t field = 0; field < 6; ++field) {
        for (const int value : edges) {
            std::array<int, 6> parts{2024, 3, 5, 14, 7, 9};
            parts[field] = value;
            const BatchDateTime when{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
            const std::string expected =
                FormatText("%04d-%02d-%02d %02d:%02d:%02d", parts[0], parts[1], parts[2], parts[3],
                           parts[4], parts[5]);
            SCOPED_TRACE(expected);
            EXPECT_EQ(TimestampText(when), expected);
            std::string appended = "x,";
            AppendTimestampText(appended, when);
            EXPECT_EQ(appended, "x," + expected);
        }
    }
}

// The index column is written without printf too: the same text as "%lld," of the index plus 1,
// whatever the attribute holds.
TEST(IndexField, IsPrintfsTextOfTheIndexPlusOne) {
    // Plain digits are counted up as text, carries and all; anything else is read as a number.
    for (const char* index : {"0", "41", "-5", "-2147483648", "2147483647", "99999999999", "", "abc",
                              "9", "99", "199", "909", "123456789", "999999999", "1000000000",
                              "007", "00", "+4", " 4", "4 ", "4x"}) {
        SCOPED_TRACE(index);
        xmldoc::Document doc;
        ASSERT_TRUE(doc.load_text(std::string("<reading index='") + index + "'/>"));
        const long long expected = static_cast<long long>(ombrix::ParseClassicInt(index)) + 1;
        EXPECT_EQ(IndexField(doc.root().select_single("reading")), FormatText("%lld,", expected));
    }
    // Attribute order carries no meaning: "index" counts wherever it stands, and a reading
    // without one keeps its field, empty, so that the columns after it stay in place.
    xmldoc::Document other;
    ASSERT_TRUE(other.load_text("<r><reading id='3' index='4'/><reading id='3'/><reading/></r>"));
    const std::vector<xmldoc::Node> readings = other.root().select_nodes("r/reading");
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(IndexField(readings[0]), "5,");
    EXPECT_EQ(IndexField(readings[1]), ",");
    EXPECT_EQ(IndexField(readings[2]), ",");
}

// A reading's timestamp column: the calendar form the gauges store is copied with a space for the
// "T"; every text gives the same field as the general reading of its date and time.
TEST(TimestampField, GivesWhatTheGeneralReadingGives) {
    folderize_test::ScopedTimeZone zone("XST+9:30");
    struct Case {
        const char* text;  // as the document holds it
        const char* field;
    };
    TimestampDay day;
    for (const Case& c : {
             Case{"2024-03-05T14:07:09", "2024-03-05 14:07:09,"},
             Case{"\n\t 2024-03-05T14:07:09 \r\n", "2024-03-05 14:07:09,"},
             Case{"0000-00-00T00:00:00", "0000-00-00 00:00:00,"},
             Case{"9999-99-99T99:99:99", "9999-99-99 99:99:99,"},
             Case{"2024-03-05T14:07:09Z", "2024-03-05 14:07:09,"},
             Case{"2024-03-05T14:07:09.250", "2024-03-05 14:07:09,"},
             // One more digit belongs to the seconds.
             Case{"2024-03-05T14:07:091", "2024-03-05 14:07:91,"},
             Case{"12024-03-05T14:07:09", "12024-03-05 14:07:09,"},
             Case{"2024-3-05T14:07:09", "2024-03-05 14:07:09,"},
             // No "T": read as seconds since 1970, up to the first character that is no digit.
             Case{"2024-03-05 14:07:09", "1970-01-01 00:33:44,"},
             Case{"2024-03-05T14:07", "0000-00-00 00:00:00,"},
             Case{"2024-03-05T14:07:0", "2024-03-05 14:07:00,"},
             // Seconds since 1970, one day after another and back (the day is worked out again).
             Case{"1709647629", "2024-03-05 14:07:09,"},
             Case{" 1709647630\n", "2024-03-05 14:07:10,"},
             Case{"0", "1970-01-01 00:00:00,"},
             Case{"86399", "1970-01-01 23:59:59,"},
             Case{"86400", "1970-01-02 00:00:00,"},
             Case{"1709596800", "2024-03-05 00:00:00,"},
             Case{"2147483647", "2038-01-19 03:14:07,"},
             Case{"2147483648", "2038-01-19 03:14:07,"},
             Case{"99999999999", "2038-01-19 03:14:07,"},
             Case{"0001709647629", "2024-03-05 14:07:09,"},
             Case{"1709647629x", "2024-03-05 14:07:09,"},
             Case{"-1", "1969-12-31 23:59:59,"},
             Case{"", "1970-01-01 00:00:00,"},
         }) {
        SCOPED_TRACE(c.text);
        std::string field;
        AppendTimestampField(field, c.text);
        EXPECT_EQ(field, c.field);
        char put[kCalendarTimestampFieldSize + 1] = {};
        if (PutCalendarTimestampField(put, c.text)) {
            EXPECT_EQ(std::string(put, kCalendarTimestampFieldSize), c.field);
        }
        if (char* end = PutTimestampField(put, c.text, day)) {
            EXPECT_EQ(std::string(put, static_cast<size_t>(end - put)), c.field);
        }
    }
    std::string none = "x,";
    AppendTimestampField(none, nullptr);
    EXPECT_EQ(none, "x,,");
    char put[kCalendarTimestampFieldSize] = {};
    EXPECT_FALSE(PutCalendarTimestampField(put, nullptr));
    EXPECT_EQ(PutTimestampField(put, nullptr, day), nullptr);
    // The plain forms are what the fast ways take.
    EXPECT_NE(PutTimestampField(put, " 1709647629 ", day), nullptr);
    EXPECT_EQ(PutTimestampField(put, "2147483648", day), nullptr);
    EXPECT_EQ(PutTimestampField(put, "-1", day), nullptr);
    // The calendar form is what the fast way takes; a shorter text is never read past its end.
    EXPECT_TRUE(PutCalendarTimestampField(put, "2024-03-05T14:07:09"));
    EXPECT_FALSE(PutCalendarTimestampField(put, "2024-03-05T14:07:091"));
    EXPECT_FALSE(PutCalendarTimestampField(put, "2024-03-05T14"));
}

TEST(BatchGrouping, CarriesModeAndSetNumberFromBatchToBatch) {
    xmldoc::Document doc;
    ASSERT_TRUE(doc.load_text(R"(<download>
        <batch><batch_name>B1</batch_name></batch>
        <batch><batch_name>B7</batch_name><root_batch>root</root_batch></batch>
        <batch><batch_name>B7s1</batch_name><root_batch>B7</root_batch></batch>
        <batch><batch_name>B7s12</batch_name><root_batch></root_batch></batch>
        <batch><batch_name>B7x</batch_name><root_batch>B7</root_batch></batch>
        <batch><batch_name>B8</batch_name><root_batch>is root</root_batch></batch>
        <batch><batch_name>B8s</batch_name><root_batch>Root</root_batch></batch>
        <batch><batch_name>B9</batch_name></batch>
    </download>)"));
    using enum BatchGroupingMode;
    const std::array<BatchGrouping, 8> expected{{
        {FreshBatch, 1},
        {RootBatch, 0},
        {SubBatch, 1},
        {SubBatch, 12},
        {SubBatch, 12},  // a name that does not scan keeps the set number before it
        {RootBatch, 0},
        {SubBatch, 0},  // "Root" is not "root"
        {FreshBatch, 1},
    }};
    BatchGrouping grouping;
    const auto batches = doc.root().select_single("download").select_nodes("./batch");
    ASSERT_EQ(batches.size(), expected.size());
    for (size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(batches[i].select_single("batch_name").text());
        DecideBatchGrouping(batches[i], grouping);
        EXPECT_EQ(grouping.mode, expected[i].mode);
        EXPECT_EQ(grouping.set_number, expected[i].set_number);
    }
}

TEST(TextFormats, ScanNumbersAsSscanfDoes) {
    struct ScanCase {
        const char* text;
        const char* format;
        int converted;
        int64_t first;
    };
    for (const ScanCase& c : {
             ScanCase{"0x1f", "0x%x", 1, 0x1f},
             ScanCase{"0xFF", "0x%x", 1, 0xff},
             ScanCase{"0x 0x2a", "0x%x", 1, 0x2a},
             ScanCase{"0x1ff", "0x%x", 1, 0x1ff},
             ScanCase{"0x-1", "0x%x", 1, -1},
             ScanCase{"0X1f", "0x%x", 0, 0},
             ScanCase{" 0x1f", "0x%x", 0, 0},
             ScanCase{"0x", "0x%x", 0, 0},
             ScanCase{"0xg", "0x%x", 0, 0},
             ScanCase{"B7s2", "B%ds%d", 2, 7},
             ScanCase{"B7", "B%ds%d", 1, 7},
             ScanCase{"b7s2", "B%ds%d", 0, 0},
             ScanCase{"B99999999999s1", "B%ds%d", 2, 2147483647},
             ScanCase{"B -3s1", "B%ds%d", 2, -3},
         }) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.format);
        std::array<int64_t, 2> values{};
        EXPECT_EQ(ScanNumbers(c.text, c.format, values), c.converted);
        if (c.converted > 0) {
            EXPECT_EQ(values[0], c.first);
        }
    }
}

}  // namespace
}  // namespace ombrix::folderize
