// Fuzz target: folderize's conversion of an adhesion data file (ConvertAdhesionDataFile), on
// arbitrary files, in a private temporary folder.
//
// Input: one set-up byte choosing the units word ("Metric", "Imperial", or a word that is neither),
// then the bytes of the data file.
//
// Checked: the status is 0 (nothing can stop the writing in a folder of our own); exactly one
// batch folder B00001_<serial>_<date>_<time> is made and its path printed; it holds header.txt
// (beginning with its version and batch name lines), readings.txt and annotation.<k>.xml files
// numbered 1 upwards without a gap, each of them a well-formed XML document; every line ends in CR
// LF; nothing is written beside the output folder but the log.
#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "folderize/adhesion_file.h"
#include "folderize_fuzz_support.h"
#include "xmldoc/xmldoc.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kInputName = "download.px.dat";

const std::regex kAnnotation("annotation\\.([0-9]+)\\.xml");

bool BatchFile(const std::string& name) {
    return name == "header.txt" || name == "readings.txt" || std::regex_match(name, kAnnotation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ombrix_fuzz::FolderizeRun run("ombrix-fuzz-folderize-adhesion");
    ombrix_fuzz::InputReader input(data, size);
    const std::string_view units = ombrix_fuzz::UnitsWord(input.byte());
    const std::string_view file = input.text();

    std::ostringstream printed;
    const int status =
        run.Run(kInputName, file, [&](const std::string& path, const std::string& prefix) {
            return folderize::ConvertAdhesionDataFile(path, prefix, units, printed);
        });
    const std::string what = "units " + std::string(units) + ", status " + std::to_string(status);
    FUZZ_CHECK(status == 0, what);
    const std::string stray = run.StrayEntries(kInputName);
    FUZZ_CHECK(stray.empty(), what + ": written beside the output folder:" + stray);
    const auto folders = ombrix_fuzz::CheckBatchFolders(run.output(), BatchFile, what);
    FUZZ_CHECK(folders.size() == 1,
               what + ": " + std::to_string(folders.size()) + " batch folders");
    const fs::path& folder = folders.front();
    FUZZ_CHECK(folder.filename().string().rfind("B00001_", 0) == 0,
               what + ": folder " + folder.string());
    FUZZ_CHECK(printed.str() == run.output().string() + "/" + folder.filename().string() + "\n",
               what + ": printed " + printed.str());
    FUZZ_CHECK(ombrix_fuzz::ReadFileBytes(folder / "header.txt")
                   .starts_with("version:4\r\nbatch_name:B1\r\n"),
               what + ": header.txt does not begin with its version and batch name lines");
    FUZZ_CHECK(fs::is_regular_file(folder / "readings.txt"), what + ": readings.txt missing");

    std::set<int> annotations;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::smatch number;
        if (!std::regex_match(name, number, kAnnotation)) continue;
        annotations.insert(std::stoi(number[1].str()));
        xmldoc::Document annotation;
        const xmldoc::LoadResult loaded = annotation.load_file(entry.path());
        FUZZ_CHECK(loaded.ok, what + ": " + name + " is not well-formed: " + loaded.error);
    }
    FUZZ_CHECK(
        annotations.empty() || (*annotations.begin() == 1 &&
                                *annotations.rbegin() == static_cast<int>(annotations.size())),
        what + ": annotation files not numbered 1 upwards");
    return 0;
}
