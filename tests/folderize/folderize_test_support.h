// Helpers shared by the folderize tests: scratch folders, byte-exact golden trees, and running the
// real program with an argument vector.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

fs::path TestData(const std::string& name);  // tests/data/folderize/<name>
std::string ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::string& bytes);

// Every regular file under `root`, by its path relative to `root` with '/' between the parts.
std::map<std::string, std::string> ReadTree(const fs::path& root);

// Compares the tree under `actual` with the golden tree `golden` (under tests/data/folderize/)
// file by file and byte by byte, with a readable failure for every difference. When the environment
// variable OMBRIX_UPDATE_GOLDEN is set, the golden tree is replaced by the actual one instead.
void ExpectTreeMatchesGolden(const fs::path& actual, const std::string& golden);

// The entries of a folderize.log, each without its time and tick count; fails the test when an
// entry does not have the "YYYY/MM/DD HH:MM:SS <tick> " shape or does not end in CR LF.
std::vector<std::string> LogMessages(const fs::path& log_file);

struct ProgramRun {
    int exit_status = -1;  // as a POSIX shell sees it (0 to 255), or -1 when it did not exit
    std::string out;       // everything written to standard output
};

// Runs folderize with these arguments (without the program name) in `working_folder`, with the
// environment of the tests plus `environment` ("NAME=value" entries).
ProgramRun RunFolderize(const std::vector<std::string>& arguments, const fs::path& working_folder,
                        const std::vector<std::string>& environment = {});

}  // namespace folderize_test
