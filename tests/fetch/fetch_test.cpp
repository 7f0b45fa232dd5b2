// fetch_pull_data, the real program, against gaugesim processes: its command line, messages and
// exit statuses, the listing before the download, and whole fetches whose folders are compared
// byte for byte with golden trees.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "end_to_end_support.h"
#include "ombrix_version.h"
#include "platform/file_lock.h"

namespace end_to_end_test {
namespace {

const fs::path kFetch = fs::path(OMBRIX_BIN_DIR) / "fetch_pull_data";
const fs::path kGaugesim = fs::path(OMBRIX_BIN_DIR) / "gaugesim";
const std::string kSamples = OMBRIX_END_TO_END_SAMPLES;

// One tester of each model and a thickness gauge, whose serial number no listing shows.
const std::vector<std::string> kGauges = {
    "memory=" + kSamples + "/adhesion_PX-M.px.dat",  // 45012
    "memory=" + kSamples + "/adhesion_PX-A.px.dat",  // 812
    "pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml",
    "memory=" + kSamples + "/adhesion_VX.px.dat",    // 30077
};
const std::string kListing = "45012\n812\n30077\ndone\n\n";

// Where one run of the tool puts things: a temporary folder of the user's own whose path holds
// blanks and what a shell would act on, and a working folder (folderize keeps its log there). The
// session lock is the test run's own (OMBRIX_TEST_SESSION_LOCK_DIR, set for every test).
class FetchFolders {
public:
    FetchFolders() {
        fs::create_directory(temporary());
        fs::permissions(temporary(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directory(working());
    }
    fs::path temporary() const { return scratch_ / "tmp dir; $(touch x) 'q\""; }
    fs::path working() const { return scratch_ / "work"; }
    const ScratchFolder& scratch() const { return scratch_; }
    // The output prefix the tool hands to folderize.
    std::string prefix() const { return temporary().string() + "/"; }

    Environment For(const SimulatorProcess& simulator) const {
        Environment env = simulator.HostEnvironment();
        env["TMPDIR"] = temporary().string();
        return env;
    }

private:
    ScratchFolder scratch_{"fetch-test"};
};

struct CommandCase {
    std::vector<std::string> args;
    std::string out;
    int status;
};

void ExpectRuns(const std::vector<std::string>& gauges, const std::vector<CommandCase>& cases) {
    SimulatorProcess simulator(kGaugesim, gauges);
    for (const CommandCase& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += "[" + a + "]";
        SCOPED_TRACE(name);
        FetchFolders folders;
        const ProgramRun run = RunProgram(kFetch, c.args, folders.For(simulator), folders.working());
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.err, "");
        // Nothing here downloads: the temporary folder stays empty.
        EXPECT_TRUE(fs::is_empty(folders.temporary()));
    }
}

TEST(FetchCommandLine, MessagesAndStatusesWithGaugesAttached) {
    const std::string usage = "usage:\nfetch_pull_data -list | -get <sn> [-unit 0|1] \n";
    ExpectRuns(kGauges, {
        {{}, usage, 0},
        {{"-unit", "1"}, "", 0},
        {{"-list"}, kListing, 0},
        {{"-list", "-list", "-unit", "0"}, kListing, 0},
        // The whole command line is read before any gauge is touched.
        {{"-list", "-get"}, "error: too few command line arguments.  Expected sn\n", -1},
        {{"-list", "-unit"}, "error: too few command line arguments.  Expected unit\n", -1},
        {{"-list", "-List"}, "error: unexpected command line argument [-List]\n", -1},
        {{"-list", "812"}, "error: unexpected command line argument [812]\n", -1},
        {{"-list", "-get", "812", "extra"}, "error: unexpected command line argument [extra]\n", -1},
        // The value after "-get" is taken whatever it is: "-list" reads as 0 and lists nothing.
        {{"-get", "-list"}, "error: Unable to locate device with s/n 0.\n", -1},
        {{"-get", "999"}, "error: Unable to locate device with s/n 999.\n", -1},
        {{"-list", "-get", "-7"}, kListing + "error: Unable to locate device with s/n -7.\n", -1},
        // Only testers are listed, so only testers are found.
        {{"-get", "1001"}, "error: Unable to locate device with s/n 1001.\n", -1},
        // The last value counts.
        {{"-get", "812", "-get", "4"}, "error: Unable to locate device with s/n 4.\n", -1},
        // --version and --help are answered only alone; beside anything else they are arguments
        // that are no option, or the value of one.
        {{"--version"}, "fetch_pull_data " OMBRIX_VERSION_TEXT "\n", 0},
        {{"-list", "--version"}, "error: unexpected command line argument [--version]\n", -1},
        {{"--help", "-list"}, "error: unexpected command line argument [--help]\n", -1},
        {{"-get", "--help"}, "error: Unable to locate device with s/n 0.\n", -1},
    });
}

TEST(FetchCommandLine, HelpAloneDescribesEveryOption) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    FetchFolders folders;
    const ProgramRun run = RunProgram(kFetch, {"--help"}, folders.For(simulator), folders.working());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("usage: fetch_pull_data -list | -get <sn> [-unit 0|1]\n", 0), 0u)
        << run.out;
    for (const char* option : {"-list", "-get <sn>", "-unit 0|1", "--help", "--version"}) {
        EXPECT_NE(run.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
    EXPECT_TRUE(fs::is_empty(folders.temporary()));
}

TEST(FetchCommandLine, NoGaugeAndUnreadableGauges) {
    ExpectRuns({}, {
        // No empty line after the "done" of an empty listing.
        {{"-list"}, "done\n", 0},
        {{"-get", "812"}, "error: Unable to locate device with s/n 812.\n", -1},
        {{"-get", "812", "-list"}, "done\nerror: Unable to locate device with s/n 812.\n", -1},
    });
    // The last gauge of our vendor has no serial number: the enumeration fails, and an error of
    // the listing ends the run before the download.
    ExpectRuns({"pid=2,sn=812", "pid=21,sn="}, {
        {{"-list"}, "error: fnTarnelEnumerateDevices error.\n", -1},
        {{"-get", "812"}, "error: fnTarnelEnumerateDevices error.\n", -1},
        {{"-get", "812", "-list"}, "error: fnTarnelEnumerateDevices error.\n", -1},
    });
}

struct FetchCase {
    std::vector<std::string> args;
    bool listing;        // the listing comes first
    const char* golden;  // tests/data/fetch/<golden>: the temporary folder after the run
};

TEST(FetchDownload, EachModelGivesItsGoldenFolder) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    for (const FetchCase& c : {
             FetchCase{{"-get", "45012", "-unit", "1"}, false, "px-m_45012.Metric"},
             FetchCase{{"-get", "812", "-list"}, true, "px-a_812.Imperial"},
             FetchCase{{"-list", "-unit", "1", "-get", "30077"}, true, "vx_30077.Metric"},
         }) {
        SCOPED_TRACE(c.golden);
        FetchFolders folders;
        const ProgramRun run = RunProgram(kFetch, c.args, folders.For(simulator), folders.working());
        EXPECT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(run.err, "");
        // folderize's folder path (printed by the converter), then the tool's "done".
        std::vector<fs::path> folders_made;
        for (const auto& entry : fs::directory_iterator(folders.temporary())) {
            if (entry.is_directory()) folders_made.push_back(entry.path());
        }
        ASSERT_EQ(folders_made.size(), 1u);
        EXPECT_EQ(run.out, (c.listing ? kListing : "") + folders.prefix() +
                               folders_made[0].filename().string() + "\ndone\n");
        EXPECT_FALSE(fs::exists(folders.working() / "folderize.log"));
        MaskConversionTime(folders_made[0]);
        ExpectTreeMatchesGolden(folders.temporary(), fs::path(OMBRIX_END_TO_END_DATA) / "fetch" / c.golden);
    }
}

TEST(FetchDownload, UnitChoiceSelectsTheUnitsWord) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    struct UnitCase {
        const char* value;
        const char* units_line;  // of the PX-A tester's header
    };
    for (const UnitCase& c : {UnitCase{"7", "units:psi\r\n"}, UnitCase{"-1", "units:psi\r\n"},
                              UnitCase{"x", "units:psi\r\n"}, UnitCase{" +1abc", "units:MPa\r\n"}}) {
        SCOPED_TRACE(c.value);
        FetchFolders folders;
        const ProgramRun run = RunProgram(kFetch, {"-unit", c.value, "-get", "812"},
                                          folders.For(simulator), folders.working());
        EXPECT_EQ(run.exit_status, 0) << run.out;
        int made = 0;
        for (const auto& entry : fs::directory_iterator(folders.temporary())) {
            if (!entry.is_directory()) continue;
            ++made;
            EXPECT_NE(ReadBytes(entry.path() / "header.txt").find(c.units_line), std::string::npos);
        }
        EXPECT_EQ(made, 1);
    }
}

TEST(FetchDownload, PathsBeyondTheLimitAreRefused) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    FetchFolders folders;
    // A data file path of 259 characters fits with its terminating zero; one more does not.
    const std::string data_name = "download.px.dat";
    const auto temporary_of_length = [&](size_t data_path_length) {
        const std::string base = folders.scratch().path().string() + "/";
        return base + std::string(data_path_length - data_name.size() - base.size() - 1, 'd');
    };
    const std::string fits = temporary_of_length(259);
    const std::string too_long = temporary_of_length(260);
    ASSERT_EQ((fs::path(fits) / data_name).string().size(), 259u);
    for (const std::string& folder : {fits, too_long}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }

    Environment env = folders.For(simulator);
    env["TMPDIR"] = too_long;
    ProgramRun run = RunProgram(kFetch, {"-get", "812"}, env, folders.working());
    EXPECT_EQ(run.out, "error: temporary folder path too long.\n");
    EXPECT_EQ(run.exit_status, -1);
    EXPECT_TRUE(fs::is_empty(too_long));

    env["TMPDIR"] = fits;
    run = RunProgram(kFetch, {"-get", "812"}, env, folders.working());
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_TRUE(fs::exists(fs::path(fits) / data_name));
}

TEST(FetchDownload, DataFileIsNeverWrittenThroughALink) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    FetchFolders folders;
    const fs::path victim = folders.scratch() / "victim.txt";
    WriteBytes(victim, "not the tool's to change");
    const fs::path data_file = folders.temporary() / "download.px.dat";
    fs::create_symlink(victim, data_file);

    const ProgramRun run = RunProgram(kFetch, {"-get", "812"}, folders.For(simulator), folders.working());
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(ReadBytes(victim), "not the tool's to change");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data_file)));
    const std::string head = "812\r\nPX-A\r\n";
    EXPECT_EQ(ReadBytes(data_file).substr(0, head.size()), head);
}

// A temporary folder that others may write into is never worked in: whatever was planted there
// (another tester's data file, a link where the tool's folder goes) stays as it was, and the tool
// works in a private folder of the user's inside it, or not at all.
TEST(FetchDownload, SharedTemporaryFolderIsNeverWorkedIn) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    const std::string own = "ombrix-" + std::to_string(geteuid());
    {
        FetchFolders folders;
        fs::permissions(folders.temporary(), fs::perms::all | fs::perms::sticky_bit,
                        fs::perm_options::replace);
        const fs::path planted = folders.temporary() / "download.px.dat";
        fs::copy_file(kSamples + "/adhesion_PX-M.px.dat", planted);
        const ProgramRun run =
            RunProgram(kFetch, {"-get", "812"}, folders.For(simulator), folders.working());
        EXPECT_EQ(run.exit_status, 0) << run.out;
        const fs::path work = folders.temporary() / own;
        EXPECT_EQ(run.out.rfind(work.string() + "/B00001_0000812_", 0), 0u) << run.out;
        EXPECT_EQ(ReadBytes(planted), ReadBytes(kSamples + "/adhesion_PX-M.px.dat"));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folders.temporary())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names.size(), 2u) << "only the planted file and the tool's own folder";
        EXPECT_EQ(ReadBytes(work / "download.px.dat").substr(0, 11), "812\r\nPX-A\r\n");
    }
    {
        FetchFolders folders;
        fs::permissions(folders.temporary(), fs::perms::all | fs::perms::sticky_bit,
                        fs::perm_options::replace);
        const fs::path elsewhere = folders.scratch() / "elsewhere";
        fs::create_directory(elsewhere);
        fs::create_directory_symlink(elsewhere, folders.temporary() / own);
        const ProgramRun run =
            RunProgram(kFetch, {"-get", "812"}, folders.For(simulator), folders.working());
        EXPECT_EQ(run.out, "error: no temporary folder.\n");
        EXPECT_EQ(run.exit_status, -1);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// Fetches that share a temporary folder take turns: while one holds the folder, another has found
// its tester but touches neither the data file nor the gauge's memory.
TEST(FetchDownload, FetchesInOneFolderTakeTurns) {
    SimulatorProcess simulator(kGaugesim, kGauges, /*verbose=*/true);
    FetchFolders folders;
    const fs::path data_file = folders.temporary() / "download.px.dat";
    WriteBytes(data_file, "the data of a fetch that has not converted it yet");
    std::error_code error;
    auto turn = ombrix::platform::FileLock::acquire(folders.temporary() / "fetch_pull_data.lock", error);
    ASSERT_TRUE(turn) << error.message();

    ChildProcess fetch(kFetch, {"-get", "812"}, folders.For(simulator), folders.working());
    ASSERT_TRUE(simulator.process().WaitForError("OPEN 1")) << simulator.process().Error();
    // A while to misbehave in: a fetch that did not wait would remove the file and ask the gauge.
    EXPECT_FALSE(fetch.WaitForOutput("done", std::chrono::milliseconds(300))) << "did not wait";
    EXPECT_EQ(ReadBytes(data_file), "the data of a fetch that has not converted it yet");
    EXPECT_EQ(simulator.process().Error().find(": request "), std::string::npos);

    turn.reset();
    const ProgramRun run = fetch.Wait();
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("/B00001_0000812_"), std::string::npos) << run.out;
    EXPECT_EQ(ReadBytes(data_file).substr(0, 11), "812\r\nPX-A\r\n");
}

// Two fetches of two testers at once, in one folder: each converts its own data.
TEST(FetchDownload, TwoFetchesAtOnceEachConvertTheirOwnTester) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    FetchFolders folders;
    ChildProcess first(kFetch, {"-get", "812"}, folders.For(simulator), folders.working());
    ChildProcess second(kFetch, {"-get", "45012", "-unit", "1"}, folders.For(simulator),
                        folders.working());
    for (auto* fetch : {&first, &second}) {
        const ProgramRun run = fetch->Wait();
        EXPECT_EQ(run.exit_status, 0) << run.out;
        const std::string serial = fetch == &first ? "0000812" : "0045012";
        const std::string head = fetch == &first ? "units:psi\r\n" : "units:MPa\r\n";
        const size_t at = run.out.find(folders.prefix() + "B00001_" + serial + "_");
        ASSERT_EQ(at, 0u) << run.out;
        const std::string folder = run.out.substr(0, run.out.find('\n'));
        EXPECT_EQ(run.out, folder + "\ndone\n");
        EXPECT_NE(ReadBytes(fs::path(folder) / "header.txt").find(head), std::string::npos);
    }
}

TEST(FetchDownload, FailedDownloadConvertsNoEarlierRunsFile) {
    SimulatorProcess simulator(kGaugesim, kGauges);
    FetchFolders folders;
    // An earlier run left another tester's data; this run's download fails before it starts,
    // because the session lock cannot be made: its folder name is taken by a file.
    const fs::path data_file = folders.temporary() / "download.px.dat";
    fs::copy_file(kSamples + "/adhesion_PX-M.px.dat", data_file);
    WriteBytes(folders.scratch() / "in the way", "");
    Environment env = folders.For(simulator);
    env["OMBRIX_TEST_SESSION_LOCK_DIR"] = (folders.scratch() / "in the way").string();

    const ProgramRun run = RunProgram(kFetch, {"-get", "812"}, env, folders.working());
    EXPECT_EQ(run.exit_status, -1);
    // folderize was asked, and found nothing to convert.
    EXPECT_EQ(run.out, "wmain invalid input file " + data_file.string() + "\nerror: folderize error.\n");
    EXPECT_FALSE(fs::exists(data_file));
    for (const auto& entry : fs::directory_iterator(folders.temporary())) {
        EXPECT_FALSE(entry.is_directory()) << "a folder was made: " << entry.path();
    }
}

}  // namespace
}  // namespace end_to_end_test
