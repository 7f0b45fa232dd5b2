// ombrix download, the real program against gaugesim: each kind of gauge in every format, the
// gauge it picks, and how a download that cannot be made ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "ombrix_support.h"

namespace ombrix_test {
namespace {

// These tests run the real ombrix as a child process against a simulated set of gauges and judge
// it by its exit status, its two output streams and the folder it leaves. A gauge is described to
// the simulator by one text of comma-separated settings, and a test hands over one such text per
// gauge before ombrix starts. The run gets fresh OmbrixFolders, so that what lies in the output
// folder comes from that run. Successful runs are followed into their result folder, where files
// are read back and compared; failed runs must leave the output folder empty.
struct DownloadCase {
    std::string gauge;  // gaugesim --gauge
    std::string serial;
    std::string units;
    std::string golden;  // the result of converting what the gauge sends: tests/data/cli/<golden>
    // Empty for the thickness and climate gauges. The test also uses this to tell testers from
    // gauges, so a new tester row has to fill it in.
    std::string kept_file;    // what the download keeps besides the formats
    std::string kept_bytes;   // its bytes
    std::string name_start;   // of the result folder
};

// The data file the library writes for a simulated tester, as fetch_pull_data's tests keep it.
std::string FetchedBytes(const std::string& fetch_case) {
    // The case is a folder name: "vx_30077.Metric" reads fetch/vx_30077.Metric/download.px.dat
    // below the end-to-end data. Sharing that file holds the program and the library to the same
    // bytes.
    return end_to_end_test::ReadBytes(fs::path(OMBRIX_END_TO_END_DATA) / "fetch" / fetch_case /
                                "download.px.dat");
}

TEST(OmbrixDownload, EachKindInEveryFormat) {
    // The tester rows further down give only a memory file, without pid or sn, so the serial
    // numbers and model names expected of them come from that file.
    const std::string thickness =
        "pid=17,sn=1001,handshake=yes,memory=" + kSamples + "/thickness_download.xml";
    const std::string climate =
        "pid=21,sn=2002,handshake=no,memory=" + kSamples + "/climate_download.xml";
    const std::vector<DownloadCase> cases = {
        {thickness, "1001", "metric", "thickness.metric", "", "", "thickness-1001-"},
        {thickness, "1001", "imperial", "thickness.imperial", "", "", "thickness-1001-"},
        {climate, "2002", "metric", "climate.metric", "", "", "climate-2002-"},
        {climate, "2002", "imperial", "climate.imperial", "", "", "climate-2002-"},
        {"memory=" + kSamples + "/adhesion_PX-M.px.dat", "45012", "metric", "px-m.metric",
         "download.px.dat", FetchedBytes("px-m_45012.Metric"), "PX-M-45012-"},
        {"memory=" + kSamples + "/adhesion_PX-A.px.dat", "812", "imperial", "px-a.imperial",
         "download.px.dat", FetchedBytes("px-a_812.Imperial"), "PX-A-812-"},
        {"memory=" + kSamples + "/adhesion_VX.px.dat", "30077", "metric", "vx.metric",
         "download.px.dat", FetchedBytes("vx_30077.Metric"), "VX-30077-"},
    };
    // A new simulator for each case keeps exactly one gauge attached, which the runs without
    // --serial depend on.
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.golden);
        end_to_end_test::SimulatorProcess simulator(kGaugesim, {c.gauge});
        OmbrixFolders folders;
        // A tester has no XML document, and asking for one ends with status 2, so the format list
        // is chosen by this flag.
        const bool tester = !c.kept_file.empty();
        // With one gauge attached, --serial may be left out; it is given every other time.
        std::vector<std::string> args{"download",
                                      "--units",
                                      c.units,
                                      "--out",
                                      folders.out().string(),
                                      "--format",
                                      tester ? "folders,csv,json" : "folders,csv,json,xml"};
        if (c.units == "metric") args.insert(args.end(), {"--serial", c.serial});
        const ProgramRun run = RunOmbrix(folders, args, &simulator);
        // An assertion rather than an expectation, because the rest of the loop reads files that a
        // failed run does not leave.
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const fs::path result = ResultFolder(folders.out());
        ASSERT_FALSE(result.empty());
        const std::string name = result.filename().string();
        // rfind from position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(name.rfind(c.name_start, 0), 0u) << name;
        // The match has to cover all that follows the prefix: eight digits, a hyphen and six
        // digits, as in "thickness-1001-20240305-140709". A further ending such as "-2" would
        // fail.
        EXPECT_TRUE(
            std::regex_match(name.substr(c.name_start.size()), std::regex(R"(\d{8}-\d{6})")))
            << name;
        // This has to come before the steps below, which remove the kept file and rewrite
        // download.json: the program listed the folder as it left it.
        EXPECT_EQ(run.out, ListingOf(result));
        // Not a terminal: one summary line (and one of the verdicts, where rules apply) and no
        // redrawn progress; none of the library's notes for host developers (the climate probes'
        // ranges).
        EXPECT_TRUE(std::regex_match(
            run.err, std::regex("downloaded \\S+ (gauge|tester) " + c.serial +
                                ": [0-9.]+ (B|KiB) in [0-9.]+ s\n"
                                "(verdicts: [0-9]+ passed, [0-9]+ failed, [0-9]+ not judged\n)?")))
            << run.err;
        if (tester) {
            // Compared here byte for byte and then removed, so that the golden comparison at the
            // end sees the folder without it.
            EXPECT_EQ(end_to_end_test::ReadBytes(result / c.kept_file), c.kept_bytes);
            fs::remove(result / c.kept_file);
            // The summary counts the tester's data bytes: one line each after the serial
            // number and the model.
            const long bytes = std::count(c.kept_bytes.begin(), c.kept_bytes.end(), '\n') - 2;
            char size[32];
            // Below 1024 the size is a whole number of bytes, from there on KiB with one decimal:
            // 1023 gives "1023 B" and 1536 gives "1.5 KiB".
            if (bytes < 1024) {
                std::snprintf(size, sizeof size, "%ld B", bytes);
            } else {
                std::snprintf(size, sizeof size, "%.1f KiB", static_cast<double>(bytes) / 1024);
            }
            // The colon before the size and the " in " after it pin the whole number; a bare
            // search for "12 B" would also be satisfied by "112 B".
            EXPECT_NE(run.err.find(": " + std::string(size) + " in "), std::string::npos)
                << run.err;
        }
        // download.json records when the download was made; the rest of it is the golden one.
        const std::string json = end_to_end_test::ReadBytes(result / "download.json");
        // The pattern takes in the line break before the member and the comma after it, so cutting
        // the match removes one whole line and leaves the JSON well-formed.
        const std::regex downloaded(
            R"(\n  "downloaded": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",)");
        // The match holds iterators into json, so that string has to stay alive and unchanged
        // until the prefix and suffix have been copied out.
        std::smatch found;
        ASSERT_TRUE(std::regex_search(json, found, downloaded)) << json;
        // The text before and after the match is joined and written back over the file, since the
        // comparison below works on the folder and not on strings in memory.
        end_to_end_test::WriteBytes(result / "download.json",
                                    found.prefix().str() + found.suffix().str());
        ExpectResultMatchesGolden(result, c.golden, tester);
    }
}

TEST(OmbrixDownload, TheReportOfEachKindNamesItsGaugeAndTheTimeOfTheDownload) {
    // Each pair is a gauge and the heading its report must carry. With a single gauge attached and
    // no --units given, the runs also show that both options can be left out.
    const std::vector<std::pair<std::string, std::string>> gauges = {
        {"pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml",
         "Coating thickness report"},
        {"pid=21,sn=2002,memory=" + kSamples + "/climate_download.xml", "Climate report"},
        {"memory=" + kSamples + "/adhesion_VX.px.dat", "Pull-off adhesion report"},
    };
    for (const auto& [gauge, title] : gauges) {
        SCOPED_TRACE(title);
        end_to_end_test::SimulatorProcess simulator(kGaugesim, {gauge});
        OmbrixFolders folders;
        const ProgramRun run = RunOmbrix(
            folders, {"download", "--out", folders.out().string(), "--format", "report"},
            &simulator);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const fs::path result = ResultFolder(folders.out());
        EXPECT_EQ(run.out, ListingOf(result));
        const std::string page = end_to_end_test::ReadBytes(result / "report.html");
        // The report gives the time with an offset from UTC, such as "2024-03-05 15:07:09 +01:00",
        // while download.json gives it in UTC with a closing Z. Only the form is checked, as the
        // moment differs from run to run.
        EXPECT_NE(page.find("<h1>" + title + "</h1>"), std::string::npos);
        // The time is the download's own, not a file's.
        const std::regex downloaded(R"(<th scope="row">Downloaded</th><td>)"
                                    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d</td>)");
        EXPECT_TRUE(std::regex_search(page, downloaded));
        EXPECT_NE(page.find("Made by ombrix " OMBRIX_VERSION), std::string::npos);
    }
}

struct FailureCase {
    // Names the case in the trace when an expectation fails.
    const char* what;
    std::vector<std::string> gauges;
    std::vector<std::string> args;
    // In these cases 3 means that no gauge fits or that its kind cannot be downloaded, 2 that the
    // command line has to be changed, and 1 that the download itself gave no result.
    int status;
    // It has to match the whole of stderr, so an extra line fails the case. Brackets are therefore
    // escaped, " +" stands for the padding between table columns, and ".*" stops at a line break,
    // which keeps it within one line.
    std::string err;  // a regular expression
};

TEST(OmbrixDownload, DownloadsThatCannotBeMadeLeaveNothing) {
    const std::string thickness = "pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml";
    const std::string tester = "memory=" + kSamples + "/adhesion_PX-A.px.dat";
    const std::vector<FailureCase> cases = {
        {"no gauge", {}, {}, 3, "ombrix: no gauge is attached\n"},
        {"unknown serial", {thickness, tester}, {"--serial", "5"}, 3,
         "ombrix: no gauge with serial number 5 is attached; these are:\n"
         "KIND +SERIAL +ATTACHED AT\nthickness +1001 +.* gauge 0\nPX-A +812 +.* gauge 1\n"},
        {"two gauges and no serial", {thickness, tester}, {}, 2,
         "ombrix: several gauges are attached; choose one with --serial:\n"
         "KIND +SERIAL +ATTACHED AT\nthickness +1001 +.*\nPX-A +812 +.*\n"},
        {"a kind it cannot download", {"pid=99,sn=77"}, {"--serial", "77"}, 3,
         "ombrix: gauge 77 is an unknown product 99, which ombrix cannot download\n"},
        {"a tester has no document", {tester}, {"--format", "csv,xml"}, 2,
         "ombrix: --format xml is the download document of thickness and climate gauges; PX-A "
         "tester 812 sends an adhesion data file\n"},
        {"a pulled cable", {thickness + ",fault=disconnect:30"}, {}, 1,
         "ombrix: download of thickness gauge 1001 failed: the gauge was disconnected, or reading "
         "from it failed \\[-102\\]\n"},
        {"a document that is not well-formed", {thickness + ",fault=malformed"}, {}, 1,
         "ombrix: download of thickness gauge 1001 failed: the document the gauge sent is not "
         "well-formed, or it could not be saved \\[-100\\]\n"},
        // A gauge that holds no batches answers with an empty response: no document, and no
        // fault of one.
        {"an empty thickness gauge", {"pid=17,sn=1001"}, {}, 1,
         "ombrix: the thickness gauge 1001 holds no batches: it answered with an empty response, "
         "so there is nothing to save\n"},
        {"an empty climate gauge", {"pid=21,sn=2002"}, {}, 1,
         "ombrix: the climate gauge 2002 holds no batches: .*\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty list of gauges starts a simulator with nothing attached, which is the "no
        // gauge" case.
        end_to_end_test::SimulatorProcess simulator(kGaugesim, c.gauges);
        OmbrixFolders folders;
        std::vector<std::string> args{"download", "--out", folders.out().string()};
        // The case's own arguments follow --out, so that option is present in each run and the
        // folder checked below is the one the program was given.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunOmbrix(folders, args, &simulator);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
        EXPECT_EQ(run.out, "");
        // is_empty throws if the folder does not exist, so the output folder itself has to survive
        // the failed run as well.
        EXPECT_TRUE(fs::is_empty(folders.out()));
    }
}

TEST(OmbrixDownload, APathOrASerialTextChoosesAmongGaugesThatShareASerialNumber) {
    // The first two gauges share the number 1001 though they differ in kind; the serials of the
    // other two are texts that are no numbers. One simulator serves all the runs of this test.
    end_to_end_test::SimulatorProcess simulator(
        kGaugesim, {"pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml",
                    "pid=21,sn=1001,memory=" + kSamples + "/climate_download.xml",
                    "pid=21,sn=C-7,memory=" + kSamples + "/climate_download.xml",
                    "pid=17,sn=T-7,memory=" + kSamples + "/thickness_download.xml"});
    // The number after " gauge " is the position in the list above, counted from 0, so the order
    // of those texts matters: gauge 1 is the climate gauge with serial 1001.
    const std::string at = simulator.socket_path() + " gauge ";
    struct Case {
        std::vector<std::string> choice;
        std::string name_start;
    };
    // A serial that is no number can still choose a gauge, but the folder name then carries 0:
    // "T-7" leads to "thickness-0-". The rows also cover the short option and the form with an
    // equals sign.
    const std::vector<Case> cases = {
        {{"--path", at + "1"}, "climate-1001-"},
        {{"--path", at + "0"}, "thickness-1001-"},
        {{"-s", "T-7"}, "thickness-0-"},
        {{"--serial=C-7"}, "climate-0-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.back());
        OmbrixFolders folders;
        std::vector<std::string> args{"download", "-q", "-o", folders.out().string(), "-f", "csv"};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const ProgramRun run = RunOmbrix(folders, args, &simulator);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const fs::path result = ResultFolder(folders.out());
        EXPECT_EQ(result.filename().string().rfind(c.name_start, 0), 0u) << result;
    }
    // The number alone fits two gauges, so the program must refuse and point to --path instead of
    // taking the first one.
    OmbrixFolders folders;
    const ProgramRun run =
        RunOmbrix(folders, {"download", "-o", folders.out().string(), "-s", "1001"}, &simulator);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.rfind("ombrix: several gauges have serial number 1001; choose one with "
                            "--path:\n",
                            0),
              0u)
        << run.err;
}

TEST(OmbrixDownload, AnOutputFolderThatCannotBeMadeStopsItBeforeTheGaugeIsAsked) {
    // The last argument is true in the tests that read the simulator's own messages, as this one
    // does at its end.
    end_to_end_test::SimulatorProcess simulator(
        kGaugesim, {"pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml"}, true);
    OmbrixFolders folders;
    // A plain file stands where a parent folder is needed, so creating "sub" below it has to fail.
    const fs::path file = folders.work() / "a file";
    end_to_end_test::WriteBytes(file, "");
    const ProgramRun run =
        RunOmbrix(folders, {"download", "--out", (file / "sub").string()}, &simulator);
    EXPECT_EQ(run.exit_status, 5);
    // Only the start is compared, because the reason after the last colon is left open here.
    EXPECT_EQ(run.err.rfind("ombrix: cannot make the folder " + (file / "sub").string() + ": ", 0),
              0u)
        << run.err;
    // Stopped before its messages are read, so that the text searched below is final.
    simulator.Stop();
    // The gauge was listed, never opened for a request.
    EXPECT_EQ(simulator.process().Error().find("request"), std::string::npos)
        << simulator.process().Error();
}

}  // namespace
}  // namespace ombrix_test
