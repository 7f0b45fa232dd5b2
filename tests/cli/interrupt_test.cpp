// Downloads that are stopped, the real program against gaugesim: Ctrl-C and SIGTERM in the middle
// of a download and while it waits for another one, a gauge that stops answering, and gauges kept
// busy by another download. The simulated gauge is held with its stall fault, so that a signal
// surely lands while the download runs; every wait is for an event the simulator reports.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "ombrix_support.h"

namespace ombrix_test {
namespace {

using Clock = std::chrono::steady_clock;

// Far more than any of these runs needs beyond its timeout, also on a loaded machine.
constexpr std::chrono::seconds kMargin{30};

const std::string kStalledThickness =
    "pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml,fault=stall:20";
const std::string kClimate = "pid=21,sn=2002,memory=" + kSamples + "/climate_download.xml";

// ombrix started with `args` (and --out), left running.
class RunningOmbrix {
public:
  RunningOmbrix(const OmbrixFolders& folders, const end_to_end_test::SimulatorProcess& simulator,
                std::vector<std::string> args, const fs::path& out)
      : process_(kOmbrix, WithOut(std::move(args), out), folders.For(&simulator), folders.work()) {}
  end_to_end_test::ChildProcess& process() { return process_; }

private:
    static std::vector<std::string> WithOut(std::vector<std::string> args, const fs::path& out) {
        args.insert(args.end(), {"--out", out.string()});
        return args;
    }
    end_to_end_test::ChildProcess process_;
};

bool IsEmptyFolder(const fs::path& folder) {
    return fs::is_directory(folder) && fs::is_empty(folder);
}

TEST(OmbrixInterrupt, ASignalInTheMiddleOfADownloadCancelsItAndLeavesNothing) {
    // SIGHUP: the terminal was closed.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        end_to_end_test::SimulatorProcess simulator(kGaugesim, {kStalledThickness}, true);
        OmbrixFolders folders;
        RunningOmbrix ombrix(folders, simulator, {"download", "--stall-timeout", "0"},
                             folders.out());
        // The gauge has sent 20 packets of its answer and holds the rest back.
        ASSERT_TRUE(simulator.process().WaitForError("gauge 0: stalled"));
        ombrix.process().Signal(signal_number);
        const ProgramRun run = ombrix.process().Wait();
        EXPECT_EQ(run.exit_status, 130 - 256);
        EXPECT_EQ(run.err, "cancelled\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(IsEmptyFolder(folders.out()));
    }
}

TEST(OmbrixInterrupt, AGaugeThatStopsAnsweringEndsWithTheStallStatus) {
    struct Case {
        const char* what;
        std::string gauge;
        std::string message;
    };
    const Case cases[] = {
        {"a thickness gauge that stops in its answer", kStalledThickness,
         "ombrix: the gauge stopped answering: thickness gauge 1001 sent nothing for 1 s. Check "
         "that it is switched on and awake, that its cable is firmly plugged in, and that no other "
         "program is talking to it; then try again (--stall-timeout sets the limit)\n"},
        {"a tester that never answers",
         "memory=" + kSamples + "/adhesion_PX-A.px.dat,fault=never-answer",
         "ombrix: the gauge stopped answering: PX-A tester 812 sent nothing for 1 s. Check that "
         "it is switched on and awake, that its cable is firmly plugged in, and that no other "
         "program is talking to it; then try again (--stall-timeout sets the limit)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        end_to_end_test::SimulatorProcess simulator(kGaugesim, {c.gauge});
        OmbrixFolders folders;
        const auto start = Clock::now();
        const ProgramRun run = RunOmbrix(
            folders, {"download", "--stall-timeout", "1", "--out", folders.out().string()},
            &simulator);
        const auto took = Clock::now() - start;
        EXPECT_EQ(run.exit_status, 4);
        EXPECT_EQ(run.err, c.message);
        EXPECT_GE(took, std::chrono::seconds(1));
        EXPECT_LT(took, std::chrono::seconds(1) + kMargin);
        EXPECT_TRUE(IsEmptyFolder(folders.out()));
    }
}

// Reports reset the stall timer; --timeout bounds the whole transfer, with a status of its own.
TEST(OmbrixInterrupt, ATransferThatDoesNotFinishInTimeEndsWithTheTimeoutStatus) {
    end_to_end_test::SimulatorProcess simulator(kGaugesim, {kStalledThickness});
    OmbrixFolders folders;
    const ProgramRun run = RunOmbrix(folders,
                                     {"download", "--stall-timeout", "0", "--timeout", "1",
                                      "--out", folders.out().string()},
                                     &simulator);
    EXPECT_EQ(run.exit_status, 10);
    EXPECT_EQ(run.err,
              "ombrix: the download of thickness gauge 1001 did not finish within 1 s (--timeout "
              "sets the limit)\n");
    EXPECT_TRUE(IsEmptyFolder(folders.out()));
}

// One gauge, one download, whoever asks: a download run with another session lock (another
// user, another $XDG_RUNTIME_DIR) still waits for the gauge, and the busy timeout applies.
TEST(OmbrixInterrupt, AnotherUsersDownloadOfTheSameGaugeKeepsItBusy) {
    end_to_end_test::SimulatorProcess simulator(kGaugesim, {kStalledThickness}, true);
    OmbrixFolders first_user, second_user;
    RunningOmbrix first(first_user, simulator, {"download", "--stall-timeout", "0"},
                        first_user.out());
    ASSERT_TRUE(simulator.process().WaitForError("gauge 0: stalled"));
    const ProgramRun busy = RunOmbrix(
        second_user, {"download", "--busy-timeout", "1", "--out", second_user.out().string()},
        &simulator);
    EXPECT_EQ(busy.exit_status, 7);
    EXPECT_EQ(busy.err,
              "ombrix: another download is running and did not finish within 1 s; try again when "
              "it has ended (--busy-timeout sets the limit)\n");
    EXPECT_TRUE(IsEmptyFolder(second_user.out()));
    first.process().Signal(SIGTERM);
    EXPECT_EQ(first.process().Wait().exit_status, 130 - 256);
}

TEST(OmbrixInterrupt, AnotherDownloadHoldingTheGaugesEndsWithBusyOrACancel) {
    end_to_end_test::SimulatorProcess simulator(kGaugesim, {kStalledThickness, kClimate}, true);
    OmbrixFolders folders;
    // The first download holds the session lock while its gauge holds back its answer.
    const fs::path first_out = folders.scratch() / "first";
    RunningOmbrix first(folders, simulator,
                        {"download", "--serial", "1001", "--stall-timeout", "0"}, first_out);
    ASSERT_TRUE(simulator.process().WaitForError("gauge 0: stalled"));

    const auto start = Clock::now();
    const ProgramRun busy = RunOmbrix(
        folders,
        {"download", "--serial", "2002", "--busy-timeout", "1", "--out", folders.out().string()},
        &simulator);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1) + kMargin);
    EXPECT_EQ(busy.exit_status, 7);
    EXPECT_EQ(busy.err,
              "ombrix: another download is running and did not finish within 1 s; try again when "
              "it has ended (--busy-timeout sets the limit)\n");
    EXPECT_TRUE(IsEmptyFolder(folders.out()));

    // A download waiting for the lock is cancelled without ever reaching its gauge. Listing opens
    // no gauge: the climate gauge was opened once, for the busy run's download (session 1); this
    // run's opening keeps it for the download.
    RunningOmbrix waiting(folders, simulator, {"download", "--serial", "2002"}, folders.out());
    ASSERT_TRUE(simulator.process().WaitForError("gauge 1: opened session 2"));
    waiting.process().Signal(SIGINT);
    const ProgramRun cancelled = waiting.process().Wait();
    EXPECT_EQ(cancelled.exit_status, 130 - 256);
    EXPECT_EQ(cancelled.err, "cancelled\n");
    EXPECT_TRUE(IsEmptyFolder(folders.out()));

    first.process().Signal(SIGTERM);
    EXPECT_EQ(first.process().Wait().exit_status, 130 - 256);
    EXPECT_TRUE(IsEmptyFolder(first_out));
    simulator.Stop();
    // The climate gauge was never asked for its batches.
    EXPECT_EQ(simulator.process().Error().find("gauge 1: request"), std::string::npos);
}

}  // namespace
}  // namespace ombrix_test
