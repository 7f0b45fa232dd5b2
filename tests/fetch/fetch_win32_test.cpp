// fetch_pull_data.exe as a Windows program: its command line, and the runs that need no tester.
// Wine has no HID devices, so the listing is empty and every download finds no tester; what
// happens with a tester attached is tested on Linux against the simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ombrix_version.h"
#include "program_output.h"

namespace {

namespace fs = std::filesystem;

struct CommandCase {
    std::vector<std::string> args;
    std::string out;
    int status;  // low 8 bits: -1 reads as 255
};

TEST(FetchOnWindows, MessagesAndStatusesWithoutGauges) {
    const std::string usage = "usage:\nfetch_pull_data -list | -get <sn> [-unit 0|1] \n";
    const std::vector<CommandCase> cases = {
        {{}, usage, 0},
        {{"-unit", "1"}, "", 0},
        {{"-list"}, "done\n", 0},
        {{"-get"}, "error: too few command line arguments.  Expected sn\n", 255},
        {{"-list", "812"}, "error: unexpected command line argument [812]\n", 255},
        {{"--version"}, "fetch_pull_data " OMBRIX_VERSION_TEXT "\n", 0},
        {{"--version", "-list"}, "error: unexpected command line argument [--version]\n", 255},
        {{"-get", "812"}, "error: Unable to locate device with s/n 812.\n", 255},
        {{"-get", "812", "-list", "-unit", "1"}, "done\nerror: Unable to locate device with s/n 812.\n",
         255},
    };
    const fs::path working = fs::temp_directory_path();
    for (const CommandCase& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += "[" + a + "]";
        SCOPED_TRACE(name);
        const test_support::ProgramOutput run =
            test_support::RunProgramCapturingOutput(OMBRIX_FETCH_PROGRAM, c.args, working);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exit_status, c.status);
    }
}

}  // namespace
