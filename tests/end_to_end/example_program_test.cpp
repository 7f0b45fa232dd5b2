// The example host program against a gaugesim process: thickness and climate gauges downloaded in
// both unit choices, saved and converted, compared byte for byte with golden trees; and two hosts
// downloading from two gauges at once, one after the other as the session lock makes them.
#include <gtest/gtest.h>

#include <regex>

#include "end_to_end_support.h"

namespace end_to_end_test {
namespace {

const fs::path kExample = fs::path(OMBRIX_BIN_DIR) / "gauge_download";
const fs::path kGaugesim = fs::path(OMBRIX_BIN_DIR) / "gaugesim";
const std::string kSamples = OMBRIX_END_TO_END_SAMPLES;
const fs::path kGoldens = fs::path(OMBRIX_END_TO_END_DATA) / "end_to_end";

const std::vector<std::string> kGauges = {
    "pid=17,sn=1001,handshake=yes,memory=" + kSamples + "/thickness_download.xml",
    "pid=21,sn=2002,handshake=no,memory=" + kSamples + "/climate_download.xml",
};

TEST(ExampleProgram, DownloadsSavesAndConvertsBothFamiliesInBothUnits) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    struct Case {
        const char* product;
        const char* serial;
        const char* unit_choice;
        const char* golden;  // the output folder: download.xml and the batch folders
    };
    for (const Case& c : {Case{"17", "1001", "0", "thickness.Imperial"},
                          Case{"17", "1001", "1", "thickness.Metric"},
                          Case{"21", "2002", "0", "climate.Imperial"},
                          Case{"21", "2002", "1", "climate.Metric"}}) {
        SCOPED_TRACE(c.golden);
        ScratchFolder out("example-test");
        const ProgramRun run = RunProgram(kExample, {c.product, c.serial, c.unit_choice, out.path().string()},
                                          simulator.HostEnvironment(), out.path());
        EXPECT_EQ(run.exit_status, 0) << run.err;
        // Progress, a line for each count where standard error is no terminal, then what was
        // saved where.
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        EXPECT_TRUE(std::regex_match(run.err, std::regex("(\\d+ reports\\n)*\\d+ reports, download complete\\n\\d+ bytes received, saved as " +
                                                          (out.path() / "download.xml").string() + "\\n$")))
            << run.err;
        ExpectTreeMatchesGolden(out.path(), kGoldens / c.golden);
    }
}

TEST(ExampleProgram, RefusesWhatItCannotDo) {
    SimulatorProcess simulator(kGaugesim, kGauges, /*verbose=*/true);
    const std::string usage = "usage: gauge_download <17|21> <serial number> <0|1> <output folder>\n";
    // The output folder: the scratch folder itself, or a name in it that the case prepares.
    enum class Folder { scratch, empty_argument, missing, plain_file };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Folder folder;
        int status;
        std::string message;  // "@" stands for the output folder argument
    };
    for (const Case& c : {
             Case{"no such gauge", {"17", "9999", "0"}, Folder::scratch, 1,
                  "no gauge 17 with serial number 9999 is attached\n"},
             // Testers are not what this host is for.
             Case{"a tester", {"2", "812", "0"}, Folder::scratch, 2, usage},
             Case{"no number", {"17", "1001x", "0"}, Folder::scratch, 2, usage},
             // The folder is checked before the gauge is asked, not found wanting after the
             // download (which wrote into "/" for an empty argument).
             Case{"an empty output folder", {"17", "1001", "0"}, Folder::empty_argument, 2, usage},
             Case{"a missing output folder", {"17", "1001", "0"}, Folder::missing, 1,
                  "the output folder @ does not exist or is not a folder\n"},
             Case{"a file as output folder", {"21", "2002", "1"}, Folder::plain_file, 1,
                  "the output folder @ does not exist or is not a folder\n"},
         }) {
        SCOPED_TRACE(c.name);
        ScratchFolder out("example-test");
        std::string folder = out.path().string();
        if (c.folder == Folder::empty_argument) folder.clear();
        if (c.folder == Folder::missing) folder = (out / "missing").string();
        if (c.folder == Folder::plain_file) {
            folder = (out / "a file").string();
            WriteBytes(folder, "");
        }
        std::vector<std::string> args = c.args;
        args.push_back(folder);
        const ProgramRun run = RunProgram(kExample, args, simulator.HostEnvironment(), out.path());
        EXPECT_EQ(run.exit_status, c.status);
        std::string message = c.message;
        if (const size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, folder);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(ReadTree(out.path()).size(), c.folder == Folder::plain_file ? 1u : 0u);
    }
    // None of the refusals reached a gauge's memory.
    simulator.Stop();
    EXPECT_EQ(simulator.process().Error().find(": request "), std::string::npos)
        << simulator.process().Error();

    // A download that fails says why in words, with the library's code; nothing is left behind.
    SimulatorProcess malformed(
        kGaugesim, {"pid=17,sn=1003,handshake=yes,fault=malformed,memory=" + kSamples +
                    "/thickness_download.xml"});
    ScratchFolder out("example-test");
    const ProgramRun run = RunProgram(kExample, {"17", "1003", "0", out.path().string()},
                                      malformed.HostEnvironment(), out.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.err.ends_with(
        "download failed: the gauge's document is not well-formed, or it could not be saved "
        "[-100]\n"))
        << run.err;
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(ExampleProgram, TwoHostsAtOnceDownloadOneAfterTheOther) {
    SimulatorProcess simulator(kGaugesim,
                               {kGauges[0], "pid=17,sn=1002,handshake=yes,memory=" + kSamples +
                                                "/thickness_download.xml"},
                               /*verbose=*/true);
    ScratchFolder first("example-test"), second("example-test");
    ChildProcess a(kExample, {"17", "1001", "1", first.path().string()}, simulator.HostEnvironment(),
                   first.path());
    ChildProcess b(kExample, {"17", "1002", "1", second.path().string()}, simulator.HostEnvironment(),
                   second.path());
    EXPECT_EQ(a.Wait().exit_status, 0) << a.Error();
    EXPECT_EQ(b.Wait().exit_status, 0) << b.Error();
    ExpectTreeMatchesGolden(first.path(), kGoldens / "thickness.Metric");
    ExpectTreeMatchesGolden(second.path(), kGoldens / "thickness.Metric");
    simulator.Stop();

    // Each host sends its two requests (the handshake question, then the batch request) while it
    // holds the session lock, and the gauge logs a request before it answers it: the requests of
    // the two gauges must not interleave.
    std::string order;
    const std::regex kRequest("gauge (\\d): request ");
    const std::string log = simulator.process().Error();
    for (std::sregex_iterator it(log.begin(), log.end(), kRequest), end; it != end; ++it) {
        order += (*it)[1].str();
    }
    EXPECT_TRUE(order == "0011" || order == "1100") << order << "\n" << log;
}

}  // namespace
}  // namespace end_to_end_test
