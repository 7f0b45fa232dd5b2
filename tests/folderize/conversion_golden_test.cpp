// Whole conversions by the real program, compared byte for byte with golden trees.
//
// Every case runs in a time zone far from UTC, so that a date given in epoch seconds shows whether
// it was converted in UTC as it must be, and an adhesion folder whether it carries local time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <regex>

#include "folderize_test_support.h"
#include "platform/clock.h"

namespace folderize_test {
namespace {

struct DocumentCase {
    const char* fixture;  // <fixture>.xml; golden tree <fixture>.<units word>
    const char* units_word;
};

TEST(FolderizeDocumentGolden, ConvertsEachFixtureToItsGoldenTree) {
    for (const DocumentCase& c : {
             // Fresh, root and sub-batches; both date forms; a fresh batch after the group.
             DocumentCase{"thickness_groups", "Imperial"},
             // Readings without date_time, without value, with other or no attributes; a
             // statistics element missing; characters beyond one byte; "metric" is no "Metric".
             DocumentCase{"thickness_reading_fields", "metric"},
             // Batch definition lines; no "gage_type" at all is the thickness family.
             DocumentCase{"thickness_headers", "Metric"},
             DocumentCase{"thickness_pa2_incomplete", "Imperial"},
             // Missing name, serial number, date: zeros, never another batch's texts.
             DocumentCase{"missing_batch_fields", "Imperial"},
             // A sub-batch with nothing before it gets a folder of its own.
             DocumentCase{"orphan_sub_batch", "Imperial"},
             DocumentCase{"climate_statistics", "Imperial"},
             DocumentCase{"climate_header", "Metric"},
         }) {
        SCOPED_TRACE(c.fixture);
        ScopedTimeZone zone(kFarFromUtc);
        ScratchFolder scratch;
        fs::create_directory(scratch.path() / "out");
        const std::string input = TestData(std::string(c.fixture) + ".xml").string();
        const ProgramRun run =
            RunFolderize({input, scratch.prefix() + "out/", c.units_word}, scratch.path());
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));
        ExpectTreeMatchesGolden(scratch.path() / "out",
                                std::string(c.fixture) + "." + c.units_word);
    }
}

// The adhesion folder is named for the time of the conversion: the golden trees show it as
// YYYYMMDD_HHMMSS, and the header's timestamp as YYYY-MM-DD HH:MM:SS.
struct AdhesionCase {
    const char* fixture;  // <fixture>.px.dat; golden tree <fixture>.<units word>
    const char* units_word;
};

// Seconds of a calendar date and time counted as if it were UTC, so that two local times compare.
int64_t CalendarSeconds(int y, int m, int d, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days day{year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d)};
    return day.time_since_epoch() / seconds{1} + hour * 3600 + minute * 60 + second;
}

int64_t MatchedSeconds(const std::smatch& m, int first) {
    return CalendarSeconds(std::stoi(m[first]), std::stoi(m[first + 1]), std::stoi(m[first + 2]),
                           std::stoi(m[first + 3]), std::stoi(m[first + 4]),
                           std::stoi(m[first + 5]));
}

int64_t LocalNowSeconds() {
    const std::tm now = ombrix::platform::local_calendar_time_now();
    return CalendarSeconds(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                           now.tm_min, now.tm_sec);
}

TEST(FolderizeAdhesionGolden, ConvertsEachDataFileToItsGoldenTree) {
    for (const AdhesionCase& c : {
             AdhesionCase{"px_m_dolly_factors", "Metric"},
             AdhesionCase{"px_m_dolly_factors", "Imperial"},
             AdhesionCase{"px_m_dolly_factors", "kPa"},
             AdhesionCase{"px_a_partial_record", "Metric"},
             AdhesionCase{"px_a_partial_record", "Imperial"},
             AdhesionCase{"px_a_partial_record", "psi"},
             AdhesionCase{"vx_limits_and_status", "Metric"},
             AdhesionCase{"vx_limits_and_status", "Imperial"},
             AdhesionCase{"vx_limits_and_status", "SI"},
             AdhesionCase{"unknown_probe", "Metric"},
             AdhesionCase{"serial_only", "Metric"},
             AdhesionCase{"byte_lines_that_do_not_scan", "Imperial"},
         }) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.units_word);
        ScopedTimeZone zone(kFarFromUtc);
        ScratchFolder scratch;
        fs::create_directory(scratch.path() / "out");
        const std::string prefix = scratch.prefix() + "out/";
        const int64_t before = LocalNowSeconds();
        const ProgramRun run = RunFolderize(
            {TestData(std::string(c.fixture) + ".px.dat").string(), prefix, c.units_word},
            scratch.path());
        const int64_t after = LocalNowSeconds();
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));

        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(scratch.path() / "out")) {
            folders.push_back(entry.path());
        }
        ASSERT_EQ(folders.size(), 1u);
        const std::string name = folders[0].filename().string();
        EXPECT_EQ(run.out, prefix + name + "\n");

        // The folder and the header carry the local time of the conversion, in the zone that the
        // test process has as well.
        static const std::regex kFolder(R"(^(B00001_[-0-9]{7}_)(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})$)");
        std::smatch folder_match;
        ASSERT_TRUE(std::regex_match(name, folder_match, kFolder)) << name;
        const int64_t folder_time = MatchedSeconds(folder_match, 2);
        EXPECT_GE(folder_time, before - 1);
        EXPECT_LE(folder_time, after + 1);

        const fs::path header = folders[0] / "header.txt";
        std::string header_bytes = ReadBytes(header);
        static const std::regex kTimestamp(
            R"(timestamp:(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\r\n)");
        std::smatch stamp;
        ASSERT_TRUE(std::regex_search(header_bytes, stamp, kTimestamp)) << header_bytes;
        const int64_t header_time = MatchedSeconds(stamp, 1);
        EXPECT_GE(header_time, folder_time);
        EXPECT_LE(header_time, after + 1);

        header_bytes.replace(static_cast<size_t>(stamp.position(0)),
                             static_cast<size_t>(stamp.length(0)),
                             "timestamp:YYYY-MM-DD HH:MM:SS\r\n");
        WriteBytes(header, header_bytes);
        fs::rename(folders[0], scratch.path() / "out" / (folder_match[1].str() + "YYYYMMDD_HHMMSS"));
        ExpectTreeMatchesGolden(scratch.path() / "out", std::string(c.fixture) + "." + c.units_word);
    }
}

}  // namespace
}  // namespace folderize_test
