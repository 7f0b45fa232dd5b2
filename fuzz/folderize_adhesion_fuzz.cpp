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
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "folderize/adhesion_file.h"
#include "folderize/log.h"
#include "folderize_fuzz_support.h"
#include "xmldoc/xmldoc.h"

namespace {

// The k of a name "annotation.<k>.xml" (k a positive decimal number without leading zeros, as
// the converter numbers them); 0 for any other name.
size_t AnnotationNumber(std::string_view name) {
    constexpr std::string_view kPrefix = "annotation.", kSuffix = ".xml";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return 0;
    size_t k = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        k = k * 10 + static_cast<size_t>(c - '0');
    }
    return k;
}

bool BatchFile(const std::string& name) {
    return name == "header.txt" || name == "readings.txt" || AnnotationNumber(name) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ombrix_fuzz::FolderizeRun run("ombrix-fuzz-folderize-adhesion", "download.px.dat");
    ombrix_fuzz::InputReader input(data, size);
    const std::string_view units = ombrix_fuzz::UnitsWord(input.byte());
    const std::string_view file = input.text();

    std::ostringstream printed;
    const int status = run.Run(file, [&](const std::string& path, const std::string& prefix) {
        return ombrix::folderize::ConvertAdhesionDataFile(path, prefix, units, printed,
                                                  ombrix::folderize::LogFileSink());
    });
    const std::string what = "units " + std::string(units) + ", status " + std::to_string(status);
    const auto folders = run.TakeOutput(BatchFile, what);
    FUZZ_CHECK(status == 0, what);
    FUZZ_CHECK(folders.size() == 1,
               what + ": " + std::to_string(folders.size()) + " batch folders");
    const ombrix_fuzz::BatchFolderFiles& folder = folders.front();
    FUZZ_CHECK(folder.name.starts_with("B00001_"), what + ": folder " + folder.name);
    FUZZ_CHECK(printed.str() == run.output().string() + "/" + folder.name + "\n",
               what + ": printed " + printed.str());
    const auto* header = folder.Find("header.txt");
    FUZZ_CHECK(header && header->bytes.starts_with("version:4\r\nbatch_name:B1\r\n"),
               what + ": header.txt does not begin with its version and batch name lines");
    FUZZ_CHECK(folder.Find("readings.txt"), what + ": readings.txt missing");

    // Numbered 1 upwards without a gap: as many annotations as the highest number, none twice
    // (names are distinct in a folder).
    size_t annotations = 0, highest = 0;
    for (const auto& f : folder.files) {
        const size_t k = AnnotationNumber(f.name);
        if (k == 0) continue;
        ++annotations;
        highest = std::max(highest, k);
        ombrix::xmldoc::Document annotation;
        const ombrix::xmldoc::LoadResult loaded = annotation.load_text(f.bytes);
        FUZZ_CHECK(loaded.ok, what + ": " + f.name + " is not well-formed: " + loaded.error);
    }
    FUZZ_CHECK(annotations == highest, what + ": annotation files not numbered 1 upwards");
    return 0;
}
