// What the two folderize targets share: one conversion run in a private folder, and the checks
// of what it left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace ombrix_fuzz {

// The units word of a set-up byte: "Metric", "Imperial", or a word that is neither.
std::string_view UnitsWord(uint8_t setup);

// The private folder of a folderize target, laid out as the program would see it:
//   <folder>/<input name>   the input file
//   <folder>/out/           the output prefix (a folder; the prefix ends with its separator)
//   <folder>/folderize.log  the log, written in the working folder
class FolderizeRun {
  public:
    explicit FolderizeRun(std::string_view label);

    // Empties the folder, writes `input` as `input_name`, and calls `convert` (input path, output
    // prefix) with the private folder as working folder. Returns what `convert` returned.
    int Run(std::string_view input_name, std::string_view input,
            const std::function<int(const std::string&, const std::string&)>& convert);

    const std::filesystem::path& folder() const { return folder_.path(); }
    std::filesystem::path output() const;
    // The entries of the private folder other than the input, out/ and the log.
    std::string StrayEntries(std::string_view input_name) const;

  private:
    PrivateFolder folder_;
};

// Checks the output folder: only batch folders named B<n>_<n>_<n>_<n> (digits and minus signs),
// each holding only regular files whose names `allowed` accepts, every LF stored as CR LF.
// Returns the batch folders.
std::vector<std::filesystem::path> CheckBatchFolders(
    const std::filesystem::path& output, const std::function<bool(const std::string&)>& allowed,
    const std::string& what);

}  // namespace ombrix_fuzz
