#include "folderize/driver.h"

#include <filesystem>
#include <system_error>

#include "folderize/adhesion_file.h"
#include "folderize/batch_folder.h"
#include "folderize/climate_writer.h"
#include "folderize/document_walk.h"
#include "folderize/header_file.h"
#include "folderize/log.h"
#include "folderize/thickness_writer.h"
#include "ombrix_version.h"
#include "platform/text.h"
#include "xmldoc/download_names.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

namespace {

namespace names = xmldoc::names;

// Argument errors, printed after the program label.
constexpr const char* kIncorrectArgs = " incorrect command args\n";
constexpr const char* kInvalidInputFile = " invalid input file ";
constexpr const char* kInvalidOutputDirectory = " invalid output directory ";

// Log lines. The line numbers are part of the texts that people and scripts have long looked for
// in folderize.log.
constexpr const char* kLogNotLoaded = "line %d: loadXML vBool == VARIANT_FALSE";
constexpr int kLogNotLoadedLine = 191;
constexpr const char* kLogNoDownload = "no \"download\" root element in %s";

// The documented extensions, honoured only as the sole argument: with anything beside them the
// command line is an ordinary one and gets its usual answer.
constexpr const char* kVersionOption = "--version";
constexpr const char* kHelpOption = "--help";
constexpr const char* kVersionText = "folderize " OMBRIX_VERSION_TEXT "\n";
constexpr const char* kHelpText =
    "usage: folderize <input> <output prefix> <Imperial|Metric>\n"
    "\n"
    "Converts a download document or an adhesion data file into one folder of\n"
    "text files per batch (header.txt, readings.txt, statistics.txt and, for\n"
    "adhesion tests, annotation.N.xml).\n"
    "\n"
    "  <input>          a path containing \".xml\" is a download document; else one\n"
    "                   containing \".dat\" is an adhesion data file; else nothing\n"
    "                   is done\n"
    "  <output prefix>  put in front of every folder name as it is: end it with a\n"
    "                   separator to make the folders inside a directory\n"
    "  <units word>     Imperial or Metric, as written\n"
    "  --help           this text (only as the sole argument)\n"
    "  --version        the version (only as the sole argument)\n"
    "\n"
    "Argument errors are printed here, failures to load a document are logged to\n"
    "folderize.log in the working directory. Exit status: 0, or -1 (255) on\n"
    "failure. See folderize(1).\n";

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;

enum class InputKind { DownloadDocument, AdhesionDataFile, Other };

InputKind KindOfInput(std::string_view path) {
    if (path.find(".xml") != std::string_view::npos) return InputKind::DownloadDocument;
    if (path.find(".dat") != std::string_view::npos) return InputKind::AdhesionDataFile;
    return InputKind::Other;
}

// The batch folder of a climate or thickness batch: its name from the batch's own elements. A
// missing element gives zeros in its place.
BatchFolder MakeDocumentBatchFolder(std::string_view output_prefix,
                                    const DownloadElements& download, const xmldoc::Node& batch,
                                    RunFolders& run, ombrix::LogSink& log) {
    const BatchDateTime when = DateTimeOf(batch.select_single(names::kDateTime));
    return MakeBatchFolder(output_prefix, BatchNumberText(batch.select_single(names::kBatchName).text()),
                           SerialNumberText(download.gage_sn.text()),
                           FolderDateText(when), FolderTimeText(when), run, log);
}

bool ConvertClimateBatch(std::string_view output_prefix, std::string_view units_word,
                         const DownloadElements& download, const WalkedBatch& walked,
                         RunFolders& run, ombrix::LogSink& log) {
    const xmldoc::Node& batch = walked.batch;
    const BatchFolder folder = MakeDocumentBatchFolder(output_prefix, download, batch, run, log);
    if (!folder.made) return false;
    bool written =
        WriteHeaderFile(GaugeFamily::Climate, folder.path, download, batch, units_word, log);
    written = WriteClimateReadings(walked.readings, folder.path, log) && written;
    written = WriteClimateStatistics(walked.readings, folder.path, log) && written;
    return written;
}

// What the thickness batches of one run share: a root batch's folder stays in force for the
// sub-batches that follow it.
struct ThicknessRun {
    BatchGrouping grouping;
    bool has_group = false;  // a fresh or root batch (or a lone sub-batch) has been met
    BatchFolder folder;
};

bool ConvertThicknessBatch(std::string_view output_prefix, std::string_view units_word,
                           const DownloadElements& download, const WalkedBatch& walked,
                           ThicknessRun& run, RunFolders& folders, ombrix::LogSink& log) {
    const xmldoc::Node& batch = walked.batch;
    DecideBatchGrouping(batch, run.grouping);
    BatchGroupingMode file_mode = run.grouping.mode;
    bool written = true;
    if (file_mode != BatchGroupingMode::SubBatch || !run.has_group) {
        // A sub-batch with no batch before it gets a folder and header of its own, as a fresh
        // batch does, so that none of its readings is lost; it keeps its set number.
        if (file_mode == BatchGroupingMode::SubBatch) file_mode = BatchGroupingMode::FreshBatch;
        run.has_group = true;
        run.folder = MakeDocumentBatchFolder(output_prefix, download, batch, folders, log);
        if (!run.folder.made) return false;
        written = WriteHeaderFile(GaugeFamily::Thickness, run.folder.path, download, batch,
                                  units_word, log);
    } else if (!run.folder.made) {
        // The group's folder could not be made; the log says so once.
        return false;
    }
    const int set_number = run.grouping.set_number;
    written = WriteThicknessReadings(walked.readings, run.folder.path, file_mode, set_number, log) &&
              written;
    written =
        WriteThicknessStatistics(batch, run.folder.path, file_mode, set_number, log) && written;
    return written;
}

}  // namespace

int ConvertDownloadDocument(std::string_view input_path, std::string_view output_prefix,
                            std::string_view units_word, ombrix::LogSink& log,
                            const std::function<bool()>& cancelled) {
    xmldoc::Document document;
    // The walk below checks the attributes as it passes each element.
    if (!document.load_file(platform::path_from_utf8(input_path),
                            xmldoc::AttributeCheck::ByCaller)) {
        LogLine(log, ombrix::LogLevel::Error, kLogNotLoaded, kLogNotLoadedLine);
        return kExitFailure;
    }
    return ConvertDownloadDocument(document, input_path, output_prefix, units_word, log,
                                   cancelled);
}

int ConvertDownloadDocument(const xmldoc::Document& document, std::string_view input_path,
                            std::string_view output_prefix, std::string_view units_word,
                            ombrix::LogSink& log, const std::function<bool()>& cancelled) {
    const xmldoc::Node download = document.root().select_single(names::kDownload);
    const bool climate =
        download && download.select_single(names::kGageType).text() == names::kClimateGageType;
    // Everything the writers read, gathered before anything is written: a document that gives an
    // attribute twice is not well-formed, and makes nothing, as a load that refused it would.
    const WalkedDocument walked = WalkDownloadDocument(
        document, climate ? std::span<const char* const>(kClimateReadingElements)
                          : std::span<const char* const>(kThicknessReadingElements));
    if (walked.repeated_attribute) {
        LogLine(log, ombrix::LogLevel::Error, kLogNotLoaded, kLogNotLoadedLine);
        return kExitFailure;
    }
    if (!download) {
        LogLine(log, ombrix::LogLevel::Error, kLogNoDownload, std::string(input_path).c_str());
        return kExitFailure;
    }
    const DownloadElements elements = FindDownloadElements(download);

    bool all_written = true;
    RunFolders folders;
    ThicknessRun thickness;
    for (const WalkedBatch& batch : walked.batches) {
        if (cancelled && cancelled()) return kExitFailure;
        const bool written =
            climate ? ConvertClimateBatch(output_prefix, units_word, elements, batch, folders, log)
                    : ConvertThicknessBatch(output_prefix, units_word, elements, batch, thickness,
                                            folders, log);
        all_written = written && all_written;
    }
    // A conversion that lost output must not look like a success to the program that started it.
    return all_written ? kExitSuccess : kExitFailure;
}

int FolderizeMain(const std::vector<std::string>& arguments, std::ostream& out) {
    if (arguments.size() == 2 && (arguments[1] == kVersionOption || arguments[1] == kHelpOption)) {
        out << (arguments[1] == kVersionOption ? kVersionText : kHelpText);
        out.flush();
        return kExitSuccess;
    }
    if (arguments.size() != 4) {
        out << kProgramLabel << kIncorrectArgs;
        out.flush();
        return kExitFailure;
    }
    const std::string& input = arguments[1];
    const std::string& output_prefix = arguments[2];
    const std::string& units_word = arguments[3];

    std::error_code error;
    if (!std::filesystem::exists(platform::path_from_utf8(input), error)) {
        out << kProgramLabel << kInvalidInputFile << input << "\n";
        out.flush();
        return kExitFailure;
    }
    if (!output_prefix.empty()) {
        const auto status = std::filesystem::status(platform::path_from_utf8(output_prefix), error);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
            out << kProgramLabel << kInvalidOutputDirectory << output_prefix << "\n";
            out.flush();
            return kExitFailure;
        }
    }

    switch (KindOfInput(input)) {
        case InputKind::DownloadDocument:
            return ConvertDownloadDocument(input, output_prefix, units_word, LogFileSink());
        case InputKind::AdhesionDataFile:
            return ConvertAdhesionDataFile(input, output_prefix, units_word, out, LogFileSink());
        case InputKind::Other:
            break;
    }
    return kExitSuccess;
}

}  // namespace ombrix::folderize
