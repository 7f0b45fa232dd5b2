// What the two folderize targets share: one conversion run in a private folder, and one walk over
// what it left there that checks it, reads it and clears it for the next input.
//
// The targets' cost is mostly system calls (every input makes a folder tree), so each thing the
// conversion wrote is listed, read and removed exactly once; the checks work on those bytes.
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

// A batch folder the conversion made, with the name and bytes of every file in it.
struct BatchFolderFiles {
    struct File {
        std::string name;
        std::string bytes;
    };
    std::string name;
    std::vector<File> files;

    // The file of that name; null when the folder has none.
    const File* Find(std::string_view file_name) const;
};

// The private folder of a folderize target, laid out as the program would see it:
//   <folder>/<input name>   the input file
//   <folder>/out/           the output prefix (a folder; the prefix ends with its separator)
//   <folder>/folderize.log  the log, written in the working folder
class FolderizeRun {
  public:
    FolderizeRun(std::string_view label, std::string_view input_name);

    // Writes `input` as the input file and calls `convert` (input path, output prefix) with the
    // private folder as working folder. Returns what `convert` returned. The folder must have
    // been cleared by TakeOutput() since the last run.
    int Run(std::string_view input,
            const std::function<int(const std::string&, const std::string&)>& convert);

    // Checks what the last run left and removes it (the input stays, to be overwritten):
    //   beside the output folder, nothing but the input and the log;
    //   in the output folder, only folders named B<n>_<n>_<n>_<n> (digits and minus signs);
    //   in each of those, only regular files whose names `allowed` accepts, every LF stored as
    //   CR LF.
    // Returns the batch folders with their files' bytes.
    std::vector<BatchFolderFiles> TakeOutput(const std::function<bool(const std::string&)>& allowed,
                                             const std::string& what);

    const std::filesystem::path& folder() const { return folder_.path(); }
    const std::filesystem::path& input() const { return input_; }
    const std::filesystem::path& output() const { return output_; }

  private:
    PrivateFolder folder_;
    std::string input_name_;
    std::filesystem::path input_;
    std::filesystem::path output_;
};

}  // namespace ombrix_fuzz
