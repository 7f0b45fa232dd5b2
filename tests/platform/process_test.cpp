/*
 * Exercises the POSIX process and system helpers against the real machine: programs are started,
 * limited in time and searched for, private folders are made, and the paper size, temporary folder
 * and version are read. The tests of running programs go through tables of command lines and
 * compare how each ended. Several others work by changing this process's environment, which all
 * tests here share; TMPDIR, LC_PAPER and LOCPATH are unset again by the tests that set them.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/notify.h"
#include "platform/system.h"
#include "tests/support/process_end.h"

namespace {

TEST(RunProgram, ExitStatusAndArgumentsWithoutShell) {
    struct Case {
        std::vector<std::string> argv;
        bool started;
        int status;
    };
    // test exits with 0 only if the odd text arrives whole on both sides. In the next row "a b"
    // must stay one argument: split in two, it would be a usage error with a status above 1, not
    // the 1 of an unequal comparison. An empty argv counts as not started.
    const Case cases[] = {
        {{"/bin/true"}, true, 0},
        {{"/bin/false"}, true, 1},
        // Spaces, quotes and shell characters arrive as they are, one argument each.
        {{"/usr/bin/test", "a b;echo \"x\" $(y)", "=", "a b;echo \"x\" $(y)"}, true, 0},
        {{"/usr/bin/test", "a", "=", "a b"}, true, 1},
        {{"/nonexistent/program"}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
        // A value no row expects, so a call that forgets to store the status is noticed.
        int status = 99;
        std::string error;
        EXPECT_EQ(platform::run_program(c.argv, status, &error), c.started) << error;
        if (c.started) {
            EXPECT_EQ(status, c.status);
        }
    }
}

using ombrix_test_support::EndsWithin;

// A file that does not exist yet reads as "", just like an empty one. The stop condition below
// relies on this when it asks before the program has written.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunProgramLimited, EndsAsTheProgramEndsAndNothingItStartedOutlivesIt) {
    // The process number keeps test processes running at the same time from sharing the file.
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("limited-" + std::to_string(getpid()) + ".txt");
    struct Case {
        const char* what;
        std::string script;  // run by /bin/sh -c, its own process number as $$
        // 0 sets no deadline.
        uint32_t deadline_ms;
        bool stop;
        platform::ProgramEnd end;
        // The exit status for Exited, read as a signed byte so that 255 becomes -1; the signal's
        // number for Crashed; 0 for a run that was timed out or stopped.
        int status;
        std::string printed;
    };
    const Case cases[] = {
        {"exits", "echo out; echo err >&2; exit 7", 0, false, platform::ProgramEnd::Exited, 7,
         "out\nerr\n"},
        {"exits with -1", "exit 255", 0, false, platform::ProgramEnd::Exited, -1, ""},
        {"crashes", "kill -SEGV $$", 0, false, platform::ProgramEnd::Crashed, SIGSEGV, ""},
        // A helper left running by a program that ended is ended with it.
        {"leaves a helper", "sleep 600 & echo $! >&2", 0, false, platform::ProgramEnd::Exited, 0,
         ""},
        {"hangs", "sleep 600 & echo $! >&2; wait", 300, false, platform::ProgramEnd::TimedOut, 0,
         ""},
        {"is stopped", "sleep 600 & echo $! >&2; wait", 0, true, platform::ProgramEnd::Stopped, 0,
         ""},
        // The terminal's signals of this process are not the program's: it ignores none of them.
        {"keeps its signals", "kill -INT $$; sleep 600", 5000, false,
         platform::ProgramEnd::Crashed, SIGINT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ProgramLimits limits;
        limits.deadline_ms = c.deadline_ms;
        // Takes standard output and standard error together. One file serves all rows, so each run
        // has to start it empty: "exits with -1" expects "" right after a row that printed two
        // lines.
        limits.output = output;
        // Asked for a stop only once the program has told its helper's number.
        if (c.stop) limits.stop = [&] { return !FileText(output).empty(); };
        const platform::ProgramOutcome run =
            platform::run_program_limited({"/bin/sh", "-c", c.script}, limits);
        EXPECT_EQ(run.end, c.end) << run.error;
        EXPECT_EQ(run.exit_status, c.status);
        const std::string printed = FileText(output);
        // These scripts print the number of their background sleep, which differs on each run, so
        // it is used to look for the helper instead of being compared.
        if (c.script.find("sleep 600 &") != std::string::npos) {
            const pid_t helper = static_cast<pid_t>(std::stol(printed));
            // Ten seconds is far less than the helper's 600, so it can be gone by then only if it
            // was ended.
            EXPECT_TRUE(EndsWithin(helper, std::chrono::seconds(10)));
        } else {
            EXPECT_EQ(printed, c.printed);
        }
    }
    std::filesystem::remove(output);
    const platform::ProgramOutcome missing = platform::run_program_limited({"/nonexistent/x"}, {});
    EXPECT_EQ(missing.end, platform::ProgramEnd::NotStarted);
    EXPECT_NE(missing.error.find("/nonexistent/x"), std::string::npos);
}

TEST(FindProgramInPath, FindsWhatTheShellWouldRun) {
    setenv("PATH", "/nonexistent:/usr/bin:/bin", 1);
    // Only a leading slash is asked for, because sh may be found in /usr/bin or in /bin depending
    // on the system.
    EXPECT_EQ(platform::find_program_in_path("sh").parent_path().string().rfind("/", 0), 0u);
    // A name with a slash in it is taken as a path and not searched for in PATH.
    EXPECT_EQ(platform::find_program_in_path("/bin/sh"), std::filesystem::path("/bin/sh"));
    EXPECT_TRUE(platform::find_program_in_path("no-such-program-here").empty());
    EXPECT_TRUE(platform::find_program_in_path("").empty());
    // A folder is no program.
    EXPECT_TRUE(platform::find_program_in_path("/usr").empty());
}

TEST(SystemFacts, APrivateFolderIsNewAndOnlyOurs) {
    const std::filesystem::path a = platform::make_private_folder("private-test-");
    const std::filesystem::path b = platform::make_private_folder("private-test-");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    struct stat st{};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Access for the owner only, whatever else the temporary folder lets others do.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    std::string error;
    setenv("TMPDIR", "/nonexistent", 1);
    // Failure is an empty path, and the message names the folder that could not be used.
    EXPECT_TRUE(platform::make_private_folder("x", &error).empty());
    EXPECT_NE(error.find("/nonexistent"), std::string::npos);
    unsetenv("TMPDIR");
}

TEST(SystemFacts, ThePaperIsTheLocales) {
    // A locale of Letter paper, made for the test: the machine may have none installed.
    const std::filesystem::path folder = platform::make_private_folder("paper-test-");
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder / "letter.def") << "LC_PAPER\nheight 279\nwidth 216\nEND LC_PAPER\n";
    // A character map of one character: a full one takes localedef seconds.
    std::ofstream(folder / "tiny.cm") << "<code_set_name> TINY\nCHARMAP\n<U0030> /x30 DIGIT ZERO\n"
                                         "END CHARMAP\n";
    // The exit status is not looked at, as localedef may complain about the missing categories.
    // What decides is whether the LC_PAPER file was produced.
    int status = 0;
    // -c: the other categories are missing on purpose.
    if (!platform::run_program({"/usr/bin/localedef", "-c", "-i", (folder / "letter.def").string(),
                                "-f", (folder / "tiny.cm").string(),
                                (folder / "xx_LETTER").string()},
                               status) ||
        !std::filesystem::exists(folder / "xx_LETTER" / "LC_PAPER")) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "localedef cannot make a locale here";
    }
    // Tells glibc to look for compiled locales in this folder, where xx_LETTER was just put.
    setenv("LOCPATH", folder.c_str(), 1);
    const std::pair<const char*, platform::LocalePaper> cases[] = {
        {"xx_LETTER", platform::LocalePaper::Letter},
        {"C", platform::LocalePaper::A4},
        // A locale the system does not have tells nothing.
        {"no_SUCH", platform::LocalePaper::Unknown},
    };
    for (const auto& [locale, paper] : cases) {
        SCOPED_TRACE(locale);
        // Changed for each row within one process, so locale_paper has to look at the environment
        // on every call and not keep its first answer.
        setenv("LC_PAPER", locale, 1);
#if defined(__SANITIZE_ADDRESS__)
        // With LOCPATH set, glibc's newlocale keeps the list of folders it split from it: a leak
        // of glibc's own, which no program without LOCPATH has.
        const __lsan::ScopedDisabler glibc_keeps_its_folder_list;
#endif
        EXPECT_EQ(platform::locale_paper(), paper);
    }
    unsetenv("LC_PAPER");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

TEST(SystemFacts, TemporaryFolderAndVersion) {
    setenv("TMPDIR", "/var/tmp", 1);
    // The trailing slash is added, so callers can append a file name directly. Without TMPDIR the
    // folder is /tmp/.
    EXPECT_EQ(platform::temporary_folder().string(), "/var/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::temporary_folder().string(), "/tmp/");
    platform::PlatformVersion v;
    ASSERT_TRUE(platform::platform_version(v));
    EXPECT_EQ(v.family, platform::PlatformVersion::Family::Posix);
    EXPECT_GT(v.major, 0u);
}

TEST(Notifications, CallbackTargetsReceiveTheMessage) {
    struct Seen {
        std::vector<uint32_t> messages;
    } seen;
    platform::CallbackNotifyTarget target{
        [](void* context, uint32_t message) { static_cast<Seen*>(context)->messages.push_back(message); },
        &seen};
    EXPECT_TRUE(platform::send_notification(&target, 0x8001));
    EXPECT_TRUE(platform::post_notification(&target, 0x8002));
    EXPECT_FALSE(platform::send_notification(nullptr, 1));
    // Read without a flush or a lock: a posted message, too, has been delivered when the call
    // returns, and the null target added nothing.
    EXPECT_EQ(seen.messages, (std::vector<uint32_t>{0x8001, 0x8002}));
}

}  // namespace
