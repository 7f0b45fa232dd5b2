// Starting a program on Windows: CreateProcess takes one command line, which the program splits
// again (CommandLineToArgvW, or the C runtime by the same rules). Every argument must come back as
// it was given, whatever blanks, quotes, backslashes or characters it holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

std::string BesideUtf8(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return ombrix::platform::utf8_from_path(fs::path(self).parent_path() / name);
}

// A folder with blanks in its name, as temporary folders under "Documents and Settings" were.
class FolderWithBlanks {
public:
    FolderWithBlanks() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("ombrix quoting " + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~FolderWithBlanks() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::string> ReadArguments(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string arg; std::getline(in, arg, '\0');) out.push_back(arg);
    return out;
}

TEST(RunProgram, ArgumentsRoundTripThroughTheCommandLine) {
    const std::string echo = BesideUtf8(L"argument_echo.exe");
    FolderWithBlanks folder;
    const std::string output = ombrix::platform::utf8_from_path(folder.path() / "arguments.bin");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"plain"},
        {"two words", "tab\there"},
        {""},
        {"", "", "after two empty ones"},
        {"\"quoted\"", "say \"hi\" now", "\""},
        {"trailing backslash\\", "C:\\Program Files\\Gauges\\", "\\\\server\\share"},
        {"backslashes before a quote \\\"", "a\\\\\"b", "\\\\\\"},
        {"%PATH%", "a&b|c<d>e^f", "(x)", "*?"},
        {"Brücke Süd", "Ωμέγα", "日本"},
        {ombrix::platform::utf8_from_path(folder.path()), ombrix::platform::utf8_from_path(folder.path()) + "\\"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
        std::vector<std::string> argv{echo, output};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        int status = -99;
        std::string error;
        ASSERT_TRUE(ombrix::platform::run_program(argv, status, &error)) << error;
        EXPECT_EQ(status, static_cast<int>(arguments.size()));
        EXPECT_EQ(ReadArguments(output), arguments);
    }
}

TEST(RunProgram, ExitStatusesAndFailures) {
    const std::string echo = BesideUtf8(L"argument_echo.exe");
    int status = 0;
    // Without its output file the helper exits with -1: the whole 32-bit code comes back.
    ASSERT_TRUE(ombrix::platform::run_program({echo}, status));
    EXPECT_EQ(status, -1);
    std::string error;
    EXPECT_FALSE(ombrix::platform::run_program({BesideUtf8(L"no such program.exe")}, status, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ombrix::platform::run_program({}, status));
}

}  // namespace
