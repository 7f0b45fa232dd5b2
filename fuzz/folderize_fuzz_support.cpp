#include "folderize_fuzz_support.h"

#include <regex>
#include <system_error>

#include "folderize/log.h"

namespace ombrix_fuzz {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutput = "out";

// The converter logs into its working folder; the run's working folder is the private folder.
class ScopedWorkingFolder {
  public:
    explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  private:
    fs::path previous_;
};

bool EveryLineFeedAfterCarriageReturn(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    }
    return true;
}

}  // namespace

std::string_view UnitsWord(uint8_t setup) {
    switch (setup % 3) {
        case 0:
            return "Metric";
        case 1:
            return "Imperial";
        default:
            return "metric";
    }
}

FolderizeRun::FolderizeRun(std::string_view label) : folder_(label) {}

int FolderizeRun::Run(std::string_view input_name, std::string_view input,
                      const std::function<int(const std::string&, const std::string&)>& convert) {
    folder_.Empty();
    const fs::path input_path = folder() / input_name;
    WriteFileBytes(input_path, input);
    fs::create_directory(output());
    const std::string prefix = output().string() + "/";
    ScopedWorkingFolder working(folder());
    return convert(input_path.string(), prefix);
}

fs::path FolderizeRun::output() const {
    return folder() / kOutput;
}

std::string FolderizeRun::StrayEntries(std::string_view input_name) const {
    std::string stray;
    for (const auto& entry : fs::directory_iterator(folder())) {
        const std::string name = entry.path().filename().string();
        if (name != input_name && name != kOutput && name != folderize::kLogFileName) {
            stray += " " + name;
        }
    }
    return stray;
}

std::vector<fs::path> CheckBatchFolders(const fs::path& output,
                                        const std::function<bool(const std::string&)>& allowed,
                                        const std::string& what) {
    // Batch number, serial number, date and time: numbers printed with "%d" widths, so minus
    // signs (a day of -5 gives a date of 202403-5) are the only thing besides digits.
    static const std::regex kBatchFolder("B[-0-9]+_[-0-9]+_[-0-9]+_[-0-9]+");
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(output)) {
        const std::string name = entry.path().filename().string();
        FUZZ_CHECK(entry.is_directory() && !entry.is_symlink(),
                   what + ": not a batch folder: " + name);
        FUZZ_CHECK(std::regex_match(name, kBatchFolder), what + ": batch folder name " + name);
        for (const auto& file : fs::directory_iterator(entry.path())) {
            const std::string file_name = file.path().filename().string();
            FUZZ_CHECK(file.is_regular_file() && !file.is_symlink() && allowed(file_name),
                       what + ": unexpected entry " + name + "/" + file_name);
            FUZZ_CHECK(EveryLineFeedAfterCarriageReturn(ReadFileBytes(file.path())),
                       what + ": a line end without CR in " + name + "/" + file_name);
        }
        folders.push_back(entry.path());
    }
    return folders;
}

}  // namespace ombrix_fuzz
