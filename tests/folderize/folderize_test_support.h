// Helpers shared by the folderize tests: scratch folders, golden trees under tests/data/folderize,
// log entries, and running the real program with an argument vector. What differs by platform (starting a program,
// setting the time zone) lives in folderize_test_posix.cpp and folderize_test_win32.cpp.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "golden_tree.h"

namespace folderize_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }
    // The path as text with a trailing separator: an output prefix that puts folders inside it.
    std::string prefix() const;

private:
    fs::path path_;
};

// Makes `folder` the working directory for the life of the object (for tests whose code under test
// writes folderize.log into the working directory).
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const fs::path& folder);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    fs::path previous_;
};

// Sets the TZ environment variable of the test process for the life of the object (programs started
// meanwhile inherit it), so that local time differs from UTC.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Five and a half hours east of UTC, written out so that no time zone database is needed.
inline constexpr const char* kFarFromUtc = "IST-5:30";

// tests/data/folderize/<name>, as an absolute path that stays valid after a change of folder.
fs::path TestData(const std::string& name);
// A file in a batch folder as the program names it: joined with the platform's separator.
std::string InFolder(const std::string& folder, const std::string& name);
using test_support::ReadBytes;
using test_support::ReadTree;
using test_support::WriteBytes;
// A named pipe at `path` (POSIX); false where the platform has none.
bool MakeNamedPipe(const fs::path& path);

// Compares the tree under `actual` with the golden tree `golden` under tests/data/folderize/
// (test_support::ExpectTreeMatchesGolden).
void ExpectTreeMatchesGolden(const fs::path& actual, const std::string& golden);

// The entries of a folderize.log, each without its time and tick count; fails the test when an
// entry does not have the "YYYY/MM/DD HH:MM:SS <tick> " shape or does not end in CR LF.
std::vector<std::string> LogMessages(const fs::path& log_file);

// Compares the log's messages with `expected`. The system's reason after a message's last ": " is
// compared as it stands on POSIX; other platforms word their reasons differently, so there it only
// has to be there.
void ExpectLogMessages(const fs::path& log_file, const std::vector<std::string>& expected);

struct ProgramRun {
    int exit_status = -1;  // its low 8 bits, as a POSIX shell sees it, or -1 when it did not exit
    std::string out;       // standard output as text: each line ends in "\n"
};

// Runs folderize with these arguments (without the program name) in `working_folder`, with the
// environment of the test process.
ProgramRun RunFolderize(const std::vector<std::string>& arguments, const fs::path& working_folder);

// The program under test, as an absolute path.
fs::path FolderizeProgram();

}  // namespace folderize_test
