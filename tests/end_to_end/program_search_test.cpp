// Starting a program by name: the running program's folder first, then PATH; never a shell.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "end_to_end_support.h"
#include "platform/process.h"

namespace end_to_end_test {
namespace {

// A script that records its arguments, one per line, beside itself, and exits with 7.
void WriteRecordingScript(const fs::path& path) {
    WriteBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit 7\n");
    fs::permissions(path, fs::perms::owner_all);
}

class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) : previous_(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", previous_.c_str(), 1); }

private:
    std::string previous_;
};

TEST(ProgramSearch, OwnFolderFirstThenPath) {
    ScratchFolder scratch;
    const fs::path bin = scratch / "bin with blanks";
    fs::create_directory(bin);
    // A program of the same name in PATH must lose against the one beside the running program.
    WriteRecordingScript(bin / "search_probe");
    WriteRecordingScript(bin / "search_path_only");
    ScopedPath path("/nonexistent:" + bin.string() + ":/usr/bin:/bin");

    struct Case {
        std::vector<std::string> argv;
        bool started;
        int status;
    };
    const Case cases[] = {
        {{"search_probe"}, true, 3},
        {{"search_path_only", "a b;echo x", "$(y) \"'", ""}, true, 7},
        {{(bin / "search_path_only").string(), "as a path"}, true, 7},
        {{"no-such-program-anywhere"}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
        std::error_code ignored;
        fs::remove(bin / "search_path_only.args", ignored);
        int status = -99;
        std::string error;
        EXPECT_EQ(ombrix::platform::run_program_by_name(c.argv, status, &error), c.started) << error;
        if (!c.started) continue;
        EXPECT_EQ(status, c.status);
        if (c.status == 7) {
            // Every argument arrives as it was given: blanks and shell characters split nothing.
            std::string expected;
            for (size_t i = 1; i < c.argv.size(); ++i) expected += c.argv[i] + "\n";
            EXPECT_EQ(ReadBytes(bin / "search_path_only.args"), expected);
        }
    }
    EXPECT_FALSE(fs::exists(bin / "search_probe.args"));
}

}  // namespace
}  // namespace end_to_end_test
