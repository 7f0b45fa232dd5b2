// ombrix list, the real program against gaugesim: every gauge of the vendor whatever its product
// ID, as a table and as JSON valid against its schema.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ombrix_support.h"

namespace ombrix_test {
namespace {

// These tests run ombrix against simulated gauges and compare what it prints, mostly character by
// character. The main one attaches a mixed set of gauges, lists them once as a table and once as
// JSON, and then passes the JSON through a file to a Python checker that validates it against the
// schema. The others cover the edges: a simulator that cannot be reached, no gauge at all, and the
// version, help and usage texts, which need no simulator.
TEST(OmbrixList, EveryGaugeOfTheVendorWhateverItsKind) {
    // A gauge's position in this list is the number shown for it. The foreign device takes
    // position 2 without being listed, so the expected numbers go from 1 to 3.
    end_to_end_test::SimulatorProcess simulator(
        kGaugesim, {"pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml",
                    "memory=" + kSamples + "/adhesion_PX-A.px.dat",
                    "vid=0x1234,pid=17,sn=5",  // another vendor's device: not listed
                    "pid=21,sn=2002,memory=" + kSamples + "/climate_download.xml",
                    "pid=1,sn=000123AB", "pid=3,sn=30077", "pid=99,sn=  77", "pid=2,sn="});
    const std::string at = simulator.socket_path() + " gauge ";
    OmbrixFolders folders;

    ProgramRun run = RunOmbrix(folders, {"list"}, &simulator);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // The caller passes kind and serial already padded. The widths fit the longest cells plus two
    // blanks: "unknown product 99" makes the first column 20 wide and "000123AB" the second 10.
    const auto row = [&](const std::string& kind_and_serial, int index) {
        return kind_and_serial + at + std::to_string(index) + "\n";
    };
    // A serial text that is not a number is shown as the gauge gives it.
    EXPECT_EQ(run.out, "KIND                SERIAL    ATTACHED AT\n" +
                           row("thickness           1001      ", 0) +
                           row("PX-A                812       ", 1) +
                           row("climate             2002      ", 3) +
                           row("PX-M                000123AB  ", 4) +
                           row("VX                  30077     ", 5) +
                           row("unknown product 99  77        ", 6) +
                           row("PX-A                (none)    ", 7));

    run = RunOmbrix(folders, {"list", "--json"}, &simulator);
    EXPECT_EQ(run.exit_status, 0);
    const auto listed = nlohmann::json::parse(run.out);
    // JSON carries the serial twice, as a number and as the gauge's own text. "000123AB" gives 123
    // from its leading digits, "  77" keeps its blanks in the text though the table drops them,
    // and an empty text gives 0 where the table says "(none)".
    const auto gauge = [&](const char* kind, int product, int serial, const char* text, int index) {
        return nlohmann::json{{"kind", kind},         {"product_id", product},
                              {"vendor_id", 0x2A17},  {"serial", serial},
                              {"serial_text", text},  {"attached_at", at + std::to_string(index)},
                              {"downloadable", product != 99},
                              {"cannot_open", nullptr}};
    };
    // Parsed values are compared, so spacing and the order of members do not matter, but the order
    // of the gauges does.
    EXPECT_EQ(listed, (nlohmann::json{{"gauges",
                                       {gauge("thickness", 17, 1001, "1001", 0),
                                        gauge("PX-A", 2, 812, "812", 1),
                                        gauge("climate", 21, 2002, "2002", 3),
                                        gauge("PX-M", 1, 123, "000123AB", 4),
                                        gauge("VX", 3, 30077, "30077", 5),
                                        gauge("unknown product 99", 99, 77, "  77", 6),
                                        gauge("PX-A", 2, 0, "", 7)}}}));
    // The checker takes a file name, so the output is saved first, exactly as the program printed
    // it.
    const fs::path file = folders.work() / "list.json";
    end_to_end_test::WriteBytes(file, run.out);
    const ProgramRun valid = end_to_end_test::RunProgram(
        OMBRIX_PYTHON, {OMBRIX_CHECK_EXPORTS, "validate", OMBRIX_DOCS "/ombrix-list.schema.json",
                        file.string()});
    // Both streams of the checker are shown on failure.
    EXPECT_EQ(valid.exit_status, 0) << valid.out << valid.err;
}

TEST(OmbrixList, ASimulatorThatCannotBeReachedIsNamedWithTheReason) {
    OmbrixFolders folders;
    const fs::path plain = folders.work() / "plain";
    end_to_end_test::WriteBytes(plain, "");
    const fs::path missing = folders.work() / "missing.sock";
    // The path is missing, names a plain file, or names a folder. The last two exist but are no
    // sockets, and share one reason.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {missing, "no such file or directory"},
        {plain, "it is no socket"},
        {folders.work(), "it is no socket"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        // The list command in both its forms and a download have to fail alike, with the same
        // status and message and nothing on stdout.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list"}, std::vector<std::string>{"list", "--json"},
              std::vector<std::string>{"download", "--out", folders.out().string()}}) {
            // Started through RunProgram, so that the environment variable can name a path where
            // no simulator listens.
            const ProgramRun run = end_to_end_test::RunProgram(
                kOmbrix, args, {{"OMBRIX_SIMULATOR", path.string()}}, folders.work());
            EXPECT_EQ(run.exit_status, 9);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "ombrix: cannot connect to the gauge simulator at " +
                                   path.string() + ": " + reason + "\n");
        }
    }
    // Checked once after the loops, which covers the download runs of all three paths.
    EXPECT_TRUE(fs::is_empty(folders.out()));
}

TEST(OmbrixList, NoGaugeIsNoError) {
    end_to_end_test::SimulatorProcess simulator(kGaugesim, {});
    OmbrixFolders folders;
    ProgramRun run = RunOmbrix(folders, {"list"}, &simulator);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "no gauge is attached\n");
    run = RunOmbrix(folders, {"list", "--json"}, &simulator);
    EXPECT_EQ(run.exit_status, 0);
    // Compared as text, so the two-blank indentation, the empty array on one line and the closing
    // line break are all fixed.
    EXPECT_EQ(run.out, "{\n  \"gauges\": []\n}\n");
}

TEST(OmbrixProgram, VersionHelpAndUsage) {
    OmbrixFolders folders;
    struct Case {
        std::vector<std::string> args;
        int status;
        // Only the start of stdout is compared, so the help text may go on after its first line.
        // An empty start matches any output.
        std::string out_start;
        std::string err;
    };
    // --help after a command gives the general help, with status 0. Having no command, or an
    // option that does not go with the command, ends with 2 and a hint on stderr.
    const std::vector<Case> cases = {
        {{"--version"}, 0, "ombrix " OMBRIX_VERSION "\nOmbrixDll 1.0.0\n", ""},
        {{"--help"}, 0, "usage: ombrix list [--json]\n", ""},
        {{"download", "--help"}, 0, "usage: ombrix list [--json]\n", ""},
        {{}, 2, "", "ombrix: no command given\n(ombrix --help tells how to use it)\n"},
        {{"list", "--serial", "1"}, 2, "",
         "ombrix: --serial does not go with list\n(ombrix --help tells how to use it)\n"},
    };
    for (const Case& c : cases) {
        // front() may not be called on an empty vector, and one case has no arguments.
        SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args.front());
        const ProgramRun run = RunOmbrix(folders, c.args);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << run.out;
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace ombrix_test
