/*
 * Gives the folderize tests their surroundings and their checks: scratch folders and
 * working-directory changes that are undone on destruction, paths to test data and to the program,
 * and comparisons of output trees and logs. The paths are fixed at start-up, so they stay valid
 * while a test runs elsewhere. Log checks go through LogMessages, which strips each entry down to
 * its message before ExpectLogMessages compares the list.
 */
#include "folderize_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>

namespace folderize_test {

ScratchFolder::ScratchFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("folderize-test." + std::to_string(random()));
        // create_directory is false for a folder that exists already: never share one.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    ADD_FAILURE() << "no scratch folder could be made";
}

// Uses the error_code form because an exception must not leave a destructor.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// The slash at the end lets callers append a name directly, as in prefix() + "out/".
std::string ScratchFolder::prefix() const { return path_.string() + "/"; }

// The old folder is recorded before the change. If the change throws, the destructor does not run,
// and there is nothing to restore.
ScopedWorkingDirectory::ScopedWorkingDirectory(const fs::path& folder)
    : previous_(fs::current_path()) {
    fs::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

namespace {

// Made absolute at start-up, before any test changes the working folder: on Windows a path that
// begins with a separator means "on the current drive".
const fs::path kTestDataRoot = fs::absolute(fs::path(OMBRIX_TEST_DATA) / "folderize");
// RunFolderize changes folder before it starts the program, so a relative path would be looked up
// in the wrong place.
const fs::path kFolderizeProgram = fs::absolute(OMBRIX_FOLDERIZE_PROGRAM);

}  // namespace

fs::path TestData(const std::string& name) { return kTestDataRoot / name; }

fs::path FolderizeProgram() { return kFolderizeProgram; }

std::string InFolder(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

void ExpectTreeMatchesGolden(const fs::path& actual, const std::string& golden) {
    test_support::ExpectTreeMatchesGolden(actual, TestData(golden));
}

std::vector<std::string> LogMessages(const fs::path& log_file) {
    // Date, time, a number that may be negative, then the message: "2024/03/05 14:07:09 12 wmain:
    // x" yields "wmain: x".
    static const std::regex kEntry(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} -?\d+ ([^\r\n]*)$)");
    std::vector<std::string> messages;
    const std::string bytes = ReadBytes(log_file);
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "log entry without CR LF: " << test_support::Visible(bytes.substr(start));
            break;
        }
        const std::string line = bytes.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, kEntry)) {
            messages.push_back(match[1]);
        } else {
            // An entry that does not fit is reported and skipped, so the messages after it are
            // still collected.
            ADD_FAILURE() << "log entry of another shape: " << test_support::Visible(line);
        }
        start = end + 2;
    }
    return messages;
}

void ExpectLogMessages(const fs::path& log_file, const std::vector<std::string>& expected) {
    const std::vector<std::string> actual = LogMessages(log_file);
#if defined(_WIN32)
    // Cuts each message at its last ": ", so "a: b: c" compares as "a: b". The part cut off must
    // not be empty.
    const auto without_reason = [](const std::vector<std::string>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            const size_t colon = m.rfind(": ");
            EXPECT_TRUE(colon != std::string::npos && colon + 2 < m.size()) << "no reason: " << m;
            out.push_back(m.substr(0, colon == std::string::npos ? m.size() : colon));
        }
        return out;
    };
    EXPECT_EQ(without_reason(actual), without_reason(expected));
#else
    EXPECT_EQ(actual, expected);
#endif
}

}  // namespace folderize_test
