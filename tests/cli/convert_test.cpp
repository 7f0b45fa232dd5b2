// ombrix convert, the real program: every sample and fixture in every format against golden trees,
// the result folder that never replaces anything, and the errors of files that are no download.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ombrix_support.h"
#include "platform/file_lock.h"

namespace ombrix_test {
namespace {

const std::vector<std::string> kAllFormats = {"--format", "folders,csv,json,xml"};
const std::vector<std::string> kTesterFormats = {"--format", "folders", "--format", "csv,json"};

struct ConvertCase {
    std::string golden;  // tests/data/cli/<golden>
    std::string input;
    std::vector<std::string> options;
    bool adhesion;
};

// The tester files are converted under the name the download gives them, so that these goldens
// also serve the downloads of the same testers.
const std::vector<ConvertCase> kConvertCases = {
    {"sample_thickness", kSamples + "/thickness_download.xml", kAllFormats, false},
    {"sample_climate", kSamples + "/climate_download.xml", kAllFormats, false},
    {"thickness.metric", kEndToEndData + "/thickness.Metric/download.xml", kAllFormats, false},
    {"thickness.imperial", kEndToEndData + "/thickness.Imperial/download.xml", kAllFormats, false},
    // The climate downloads of the example host: "Imperial" is its degrees Celsius.
    {"climate.metric", kEndToEndData + "/climate.Imperial/download.xml", kAllFormats, false},
    {"climate.imperial", kEndToEndData + "/climate.Metric/download.xml", kAllFormats, false},
    {"odd_texts", kCliData + "/odd_texts.xml", kAllFormats, false},
    {"climate_gaps", kCliData + "/climate_gaps.xml", kAllFormats, false},
    {"px-m.metric", kSamples + "/adhesion_PX-M.px.dat", kTesterFormats, true},
    {"px-a.metric", kSamples + "/adhesion_PX-A.px.dat", kTesterFormats, true},
    {"px-a.imperial", kSamples + "/adhesion_PX-A.px.dat", kTesterFormats, true},
    {"vx.metric", kSamples + "/adhesion_VX.px.dat", kTesterFormats, true},
    {"vx.imperial", kSamples + "/adhesion_VX.px.dat", kTesterFormats, true},
};

// Runs ombrix with `args`, which must succeed quietly and list the one result folder it published;
// that folder, or an empty path when the run failed.
fs::path SuccessfulResult(const OmbrixFolders& folders, const std::vector<std::string>& args) {
    const ProgramRun run = RunOmbrix(folders, args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (run.exit_status != 0) return {};
    const fs::path result = ResultFolder(folders.out());
    if (!result.empty()) {
        EXPECT_EQ(run.out, ListingOf(result));
    }
    return result;
}

TEST(OmbrixConvert, EverySampleInEveryFormatMatchesItsGoldenTree) {
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.golden);
        OmbrixFolders folders;
        std::string input = c.input;
        std::vector<std::string> args{"convert"};
        if (c.adhesion) {
            input = (folders.work() / "download.px.dat").string();
            fs::copy_file(c.input, input);
            args.insert(args.end(), {"--units", c.golden.substr(c.golden.find('.') + 1)});
        }
        args.insert(args.end(), {input, "--out", folders.out().string()});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const fs::path result = SuccessfulResult(folders, args);
        ASSERT_FALSE(result.empty());
        ExpectResultMatchesGolden(result, c.golden, c.adhesion);
    }
}

// A document converted into the other units gives, file for file, what a download of the same gauge
// in those units gave (the end-to-end downloads of one simulated gauge in both), its JSON saying
// which units it held; a document converted into the units it holds is left as it is; a report
// says "converted from ...". The converted document is kept only when xml is asked for. The
// verdicts alone may differ in their numbers: they judge the values the converted document held
// (an NDFT of 4 mils is 101.6 µm, where the metric download rounded it to 102), and agree with the
// download's verdict for verdict.
TEST(OmbrixConvert, DocumentsConvertedIntoOtherUnitsEqualADownloadInThem) {
    struct UnitsCase {
        std::string input;
        std::string units;
        std::string golden;          // tests/data/cli/<golden>, the download in `units`
        std::string converted_from;  // empty: nothing converted
        std::string report_units;    // the report's Units row
    };
    const std::vector<UnitsCase> cases = {
        {kEndToEndData + "/thickness.Metric/download.xml", "imperial", "thickness.imperial",
         "metric", "imperial: mils (converted from microns)"},
        {kEndToEndData + "/thickness.Imperial/download.xml", "metric", "thickness.metric",
         "imperial", "metric: \u00b5m (converted from mils)"},
        // The example host's climate "Imperial" download is in degrees Celsius.
        {kEndToEndData + "/climate.Imperial/download.xml", "imperial", "climate.imperial",
         "metric", "imperial: \u00b0F, relative humidity in % (converted from degrees Celsius)"},
        {kEndToEndData + "/climate.Metric/download.xml", "metric", "climate.metric", "imperial",
         "metric: \u00b0C, relative humidity in % (converted from degrees Fahrenheit)"},
        {kSamples + "/thickness_download.xml", "imperial", "sample_thickness", "", ""},
    };
    for (const UnitsCase& c : cases) {
        SCOPED_TRACE(c.golden + " from " + c.input);
        OmbrixFolders folders;
        std::vector<std::string> args{"convert", c.input, "-u", c.units, "--out",
                                      folders.out().string()};
        args.insert(args.end(), kAllFormats.begin(), kAllFormats.end());
        const fs::path result = SuccessfulResult(folders, args);
        ASSERT_FALSE(result.empty());
        const fs::path json = result / "download.json";
        std::string bytes = end_to_end_test::ReadBytes(json);
        const std::string field = "  \"converted_from\": \"" + c.converted_from + "\",\n";
        const size_t at = bytes.find("\"converted_from\"");
        if (c.converted_from.empty()) {
            EXPECT_EQ(at, std::string::npos);
        } else {
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(bytes.substr(at - 2, field.size()), field);
            bytes.erase(at - 2, field.size());
        }
        const std::string golden_bytes =
            end_to_end_test::ReadBytes(fs::path(kCliData) / c.golden / "download.json");
        nlohmann::ordered_json converted = nlohmann::ordered_json::parse(bytes);
        const nlohmann::ordered_json downloaded = nlohmann::ordered_json::parse(golden_bytes);
        ASSERT_EQ(converted["batches"].size(), downloaded["batches"].size());
        for (size_t b = 0; b < converted["batches"].size(); ++b) {
            nlohmann::ordered_json& verdicts = converted["batches"][b]["verdicts"];
            const nlohmann::ordered_json& expected = downloaded["batches"][b]["verdicts"];
            ASSERT_EQ(verdicts.size(), expected.size()) << "batch " << b;
            for (size_t v = 0; v < verdicts.size(); ++v) {
                EXPECT_EQ(verdicts[v]["rule"], expected[v]["rule"]);
                EXPECT_EQ(verdicts[v]["passed"], expected[v]["passed"]) << "batch " << b;
                EXPECT_EQ(verdicts[v]["parameters"]["unit"], expected[v]["parameters"]["unit"]);
            }
            verdicts = expected;
        }
        EXPECT_EQ(converted, downloaded);
        end_to_end_test::WriteBytes(json, golden_bytes);
        ExpectResultMatchesGolden(result, c.golden, false);

        // The report alone: the converted document does not stay beside it.
        const ProgramRun report = RunOmbrix(
            folders, {"report", c.input, "--units", c.units, "--out", folders.work().string()});
        ASSERT_EQ(report.exit_status, 0) << report.err;
        const std::string page =
            end_to_end_test::ReadBytes(report.out.substr(0, report.out.size() - 1));
        if (!c.report_units.empty()) {
            EXPECT_NE(page.find(c.report_units), std::string::npos) << c.report_units;
        } else {
            EXPECT_EQ(page.find("converted from"), std::string::npos);
        }
        std::vector<std::string> work;
        for (const auto& e : fs::directory_iterator(folders.work()))
            work.push_back(e.path().filename().string());
        EXPECT_EQ(work.size(), 1u);
    }
}

// A failed verdict is a finding: the outputs are written and the status is 0, unless
// --fail-on-verdict asks for 8; a verdict that could not be judged counts as failed then.
TEST(OmbrixConvert, VerdictsDecideTheStatusOnlyWhenAskedTo) {
    struct Case {
        std::string input;
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const std::string sample = kSamples + "/coating_verdicts_download.xml";
    const std::string fails = "ombrix: verdicts: 2 passed, 2 failed, 0 not judged (--fail-on-verdict)\n";
    const std::vector<Case> cases = {
        {sample, {}, 0, ""},
        {sample, {"--fail-on-verdict"}, 8, fails},
        {sample, {"--fail-on-verdict", "--quiet"}, 8, fails},
        // iso19840 on every batch: the PA2 batches have no NDFT.
        {sample, {"--fail-on-verdict", "--rule", "iso19840"}, 8,
         "ombrix: verdicts: 4 passed, 3 failed, 2 not judged (--fail-on-verdict)\n"},
        // The verdicts the other sample asks for (its PSPC and PA2 batches) all pass.
        {kSamples + "/thickness_download.xml", {"--fail-on-verdict"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& o : c.options) name += "[" + o + "]";
        SCOPED_TRACE(c.input + name);
        OmbrixFolders folders;
        std::vector<std::string> args{"convert", c.input, "--format", "json", "--out",
                                      folders.out().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunOmbrix(folders, args);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.err, c.err);
        const fs::path result = ResultFolder(folders.out());
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(run.out, ListingOf(result));
    }
}

TEST(OmbrixConvert, AResultNeverReplacesOrEntersWhatIsThere) {
    OmbrixFolders folders;
    const fs::path taken = folders.out() / "thickness_download";
    fs::create_directory(taken);
    end_to_end_test::WriteBytes(taken / "mine.txt", "kept");
    end_to_end_test::WriteBytes(folders.out() / "thickness_download-2", "a file");
    const std::string input = kSamples + "/thickness_download.xml";
    for (const char* expected : {"thickness_download-3", "thickness_download-4"}) {
        const ProgramRun run = RunOmbrix(
            folders, {"convert", input, "--format", "json", "--out", folders.out().string()});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, (folders.out() / expected / "download.json").string() + "\n");
    }
    EXPECT_EQ(end_to_end_test::ReadTree(taken),
              (std::map<std::string, std::string>{{"mine.txt", "kept"}}));
    EXPECT_EQ(end_to_end_test::ReadBytes(folders.out() / "thickness_download-2"), "a file");
}

// A run that was killed leaves its staging folder; the next run in that output folder removes it,
// unless a live run holds its lock or it has no lock (its run may be about to take it).
TEST(OmbrixConvert, StagingFoldersOfKilledRunsGoLiveOnesStay) {
    OmbrixFolders folders;
    const fs::path killed = folders.out() / ".thickness_download.partial-k1lled00";
    const fs::path live = folders.out() / ".thickness_download.partial-a11ve000";
    const fs::path unlocked = folders.out() / ".thickness_download.partial-n01ock00";
    const fs::path lookalike = folders.out() / ".thickness_download.partial-mine";
    for (const fs::path& folder : {killed, live, unlocked, lookalike}) {
        fs::create_directory(folder);
        end_to_end_test::WriteBytes(folder / "download.json", "half");
        if (folder != unlocked) end_to_end_test::WriteBytes(folder / ".lock", "");
    }
    std::error_code error;
    const std::unique_ptr<platform::FileLock> held =
        platform::FileLock::acquire(live / ".lock", error);
    ASSERT_TRUE(held) << error.message();
    const ProgramRun run =
        RunOmbrix(folders, {"convert", kSamples + "/thickness_download.xml", "--format", "json",
                            "--out", folders.out().string()});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const fs::path result = folders.out() / "thickness_download";
    EXPECT_EQ(run.out, (result / "download.json").string() + "\n");
    EXPECT_FALSE(fs::exists(result / ".lock")) << "the lock stays out of the results";
    EXPECT_FALSE(fs::exists(killed));
    for (const fs::path& kept : {live, unlocked, lookalike}) {
        EXPECT_EQ(end_to_end_test::ReadBytes(kept / "download.json"), "half") << kept;
    }
}

// Two batches whose folder names come out the same (no digits, one second) keep a folder each;
// --verbose shows the converter's word for it, and nothing is left in the working folder.
TEST(OmbrixConvert, BatchFoldersNeverOverwriteEachOtherAndVerboseSaysSo) {
    OmbrixFolders folders;
    const fs::path input = folders.scratch() / "deck_and_hull.xml";
    std::ofstream(input, std::ios::binary)
        << "<download><gage_sn>42</gage_sn>"
           "<batch><batch_name>Deck</batch_name><date_time>2024-03-05T14:07:09</date_time>"
           "<readings><reading index=\"0\"><value>1.5</value></reading></readings></batch>"
           "<batch><batch_name>Hull</batch_name><date_time>2024-03-05T14:07:09</date_time>"
           "<readings><reading index=\"0\"><value>2.5</value></reading></readings></batch>"
           "</download>";
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        fs::remove_all(folders.out());
        fs::create_directories(folders.out());
        std::vector<std::string> args{"convert", input.string(), "--format", "folders", "--out",
                                      folders.out().string()};
        if (verbose) args.push_back("-v");
        const ProgramRun run = RunOmbrix(folders, args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const fs::path result = ResultFolder(folders.out());
        const fs::path first = result / "B00000_0000042_20240305_140709";
        EXPECT_NE(end_to_end_test::ReadBytes(first / "header.txt").find("batch_name:Deck\r\n"), std::string::npos);
        EXPECT_NE(end_to_end_test::ReadBytes(fs::path(first.string() + "_2") / "header.txt").find("batch_name:Hull\r\n"),
                  std::string::npos);
        if (verbose) {
            EXPECT_TRUE(run.err.starts_with("ombrix: log: warning: folder ")) << run.err;
            EXPECT_NE(run.err.find("B00000_0000042_20240305_140709 is an earlier batch's in this "
                                   "run: this batch is written to "),
                      std::string::npos)
                << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_TRUE(fs::is_empty(folders.work())) << "a folderize.log in the working folder";
    }
}

TEST(OmbrixConvert, FilesThatAreNoDownloadAndOptionsThatDoNotFit) {
    OmbrixFolders folders;
    end_to_end_test::WriteBytes(folders.work() / "broken.xml", "<download><batch>");
    end_to_end_test::WriteBytes(folders.work() / "other.xml", "<report/>");
    end_to_end_test::WriteBytes(folders.work() / "plain.txt", "812\nXYZ\n0x1\n");
    // One test more than a PX-M tester can send (255 packets of 60 bytes hold 2185 of 7 bytes).
    std::string many = "812\nPX-M\n";
    for (int i = 0; i < 6 + 7 * 2186; ++i) many += "0x1\n";
    end_to_end_test::WriteBytes(folders.work() / "many.px.dat", many);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    };
    const std::string thickness = kEndToEndData + "/thickness.Metric/download.xml";
    const std::vector<Case> cases = {
        {{"convert", "missing.xml"}, 6, "ombrix: cannot read missing.xml: "},
        {{"convert", "."}, 6, "ombrix: cannot read .: not a file"},
        {{"convert", "broken.xml"}, 6, "ombrix: cannot convert broken.xml: not well-formed XML ("},
        {{"convert", "other.xml"}, 6,
         "ombrix: cannot convert other.xml: no \"download\" root element: not a download document"},
        {{"convert", "plain.txt"}, 6,
         "ombrix: cannot convert plain.txt: its second line names no tester model (PX-M, PX-A or "
         "VX): not an adhesion data file"},
        {{"convert", "many.px.dat"}, 6,
         "ombrix: cannot convert many.px.dat: it holds 2186 tests, more than a PX-M tester can "
         "send (at most 2185): not a tester's download"},
        {{"convert", kSamples + "/adhesion_VX.px.dat", "--format", "xml"}, 2,
         "ombrix: --format xml is the download document of thickness and climate gauges; " +
             kSamples + "/adhesion_VX.px.dat is an adhesion data file"},
        {{"convert", thickness, "--out", (folders.work() / "plain.txt").string()}, 5,
         "ombrix: cannot make the folder " + (folders.work() / "plain.txt").string()},
        {{"convert", thickness, "--rule", "pull-off:min=5MPa"}, 2,
         "ombrix: --rule pull-off judges an adhesion tester; this is a thickness gauge (" +
             thickness + ")"},
        {{"report", thickness, "--rule", "iso19840:max=0"}, 2,
         "ombrix: --rule iso19840: max takes a thickness above 0, in um or mils"},
        {{"convert", thickness, "--rule", "iso19840:ndft=4.7mils,max=110um"}, 2,
         "ombrix: --rule iso19840: max=110um is below ndft=4.7mils: the maximum must be at least "
         "the NDFT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ProgramRun run = RunOmbrix(folders, c.args);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Nothing was made, not even a staging folder.
    EXPECT_TRUE(fs::is_empty(folders.out()));
    std::vector<std::string> work;
    for (const auto& e : fs::directory_iterator(folders.work()))
        work.push_back(e.path().filename().string());
    std::sort(work.begin(), work.end());
    EXPECT_EQ(work,
              (std::vector<std::string>{"broken.xml", "many.px.dat", "other.xml", "plain.txt"}));
}

}  // namespace
}  // namespace ombrix_test
