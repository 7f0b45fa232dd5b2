// Fuzz target: folderize's conversion of a download document (ConvertDownloadDocument), on
// arbitrary documents, in a private temporary folder.
//
// Input: one set-up byte choosing the units word ("Metric", "Imperial", or a word that is neither),
// then the bytes of the document file.
//
// Checked: the exit status is 0 or -1; a file that does not load as a "download" document fails
// and makes no folder; one that does is converted with status 0, into at most one folder per
// batch, each named B<n>_<n>_<n>_<n> and holding header.txt (beginning with its version line),
// readings.txt and statistics.txt and nothing else, every line ending in CR LF; nothing is written
// beside the output folder but the log.
#include <cstdint>
#include <string>

#include "folderize/driver.h"
#include "folderize/log.h"
#include "folderize_fuzz_support.h"
#include "xmldoc/xmldoc.h"

namespace {

bool BatchFile(const std::string& name) {
    return name == "header.txt" || name == "readings.txt" || name == "statistics.txt";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ombrix_fuzz::FolderizeRun run("ombrix-fuzz-folderize-document", "download.xml");
    ombrix_fuzz::InputReader input(data, size);
    const std::string_view units = ombrix_fuzz::UnitsWord(input.byte());
    const std::string_view document = input.text();

    const int status = run.Run(document, [&](const std::string& path, const std::string& prefix) {
        return ombrix::folderize::ConvertDownloadDocument(path, prefix, units, ombrix::folderize::LogFileSink());
    });
    const std::string what = "units " + std::string(units) + ", status " + std::to_string(status);
    const auto folders = run.TakeOutput(BatchFile, what);
    FUZZ_CHECK(status == 0 || status == -1, what);

    ombrix::xmldoc::Document expected;
    const bool loads = static_cast<bool>(expected.load_file(run.input()));
    const ombrix::xmldoc::Node download =
        loads ? expected.root().select_single("download") : ombrix::xmldoc::Node();
    if (!download) {
        FUZZ_CHECK(status == -1 && folders.empty(), what + ": a file that is no download document");
        return 0;
    }
    FUZZ_CHECK(status == 0, what + ": a download document not converted");
    for (const auto& folder : folders) {
        const auto* header = folder.Find("header.txt");
        FUZZ_CHECK(header && header->bytes.starts_with("version:4\r\n"),
                   what + ": " + folder.name + "/header.txt does not begin with its version line");
        FUZZ_CHECK(folder.Find("readings.txt") && folder.Find("statistics.txt"),
                   what + ": " + folder.name + " lacks readings.txt or statistics.txt");
    }
    FUZZ_CHECK(folders.size() <= download.select_nodes("./batch").size(),
               what + ": more folders than batches");
    return 0;
}
