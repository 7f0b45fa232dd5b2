// ombrix.exe as a Windows program under Wine, which has no HID devices: its version, a listing and
// a download without gauges, and a conversion whose files are the same bytes as on Linux.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "program_output.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OmbrixOnWindows, WithoutGauges) {
    const fs::path working = fs::temp_directory_path();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--version"}, 0, "ombrix " OMBRIX_VERSION "\nOmbrixDll " OMBRIX_VERSION "\n"},
        {{"list"}, 0, "no gauge is attached\n"},
        {{"list", "--json"}, 0, "{\n  \"gauges\": []\n}\n"},
        {{"download"}, 3, ""},
        {{"download", "--units", "cubits"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test_support::ProgramOutput run =
            test_support::RunProgramCapturingOutput(OMBRIX_PROGRAM, c.args, working);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.out, c.out);
    }
}

// Under a folder named in letters that no ANSI code page holds, so that a path that passed
// through narrow text anywhere on its way would miss its folder.
TEST(OmbrixOnWindows, ConversionMakesTheSameFilesAsOnLinux) {
    const fs::path out = fs::temp_directory_path() / fs::path(u8"ombrix-win32-test Μετρήσεις Łódź 検査");
    fs::remove_all(out);
    const test_support::ProgramOutput run = test_support::RunProgramCapturingOutput(
        OMBRIX_PROGRAM,
        {"convert", OMBRIX_CLI_DATA "/odd_texts.xml", "--format", "folders,csv,json", "--out",
         Utf8(out)},
        fs::temp_directory_path());
    ASSERT_EQ(run.exit_status, 0);
    const fs::path result = out / "odd_texts";
    const fs::path golden = fs::path(OMBRIX_CLI_DATA) / "odd_texts";
    for (const char* file : {"download.json", "csv/summary.csv", "csv/_B1.csv", "csv/_con-2.csv",
                             "B00000_0000042_20240305_140709/readings.txt"}) {
        SCOPED_TRACE(file);
        const std::string expected = ReadBytes(golden / file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadBytes(result / file), expected);
    }
    // Every path printed is one that is there.
    std::istringstream listed(run.out);
    std::string line;
    int lines = 0;
    while (std::getline(listed, line)) {
        ++lines;
        EXPECT_TRUE(fs::exists(fs::u8path(line))) << line;
    }
    EXPECT_GT(lines, 0);
    fs::remove_all(out);
}

}  // namespace
