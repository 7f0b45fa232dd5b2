/*
 * Writes the asked outputs of one model into a staging folder and then publishes them.
 * WriteResults drives it: WriteFormats writes each format in turn through a helper that returns
 * false and fills a shared reason on failure, then the caller's own step runs, the scratch file
 * goes, and OutputStaging moves the results out. A PDF that cannot be printed travels apart from
 * the other errors, so that the rest can still go out. The cancel token is asked again at several
 * points, and a cancel is told as Cancelled, not as a failed output.
 */
#include "inspection/results/write_results.h"

#include <algorithm>
#include <sstream>

#include "inspection/export/csv_writer.h"
#include "inspection/export/json_writer.h"
#include "inspection/gauges/gauge_kinds.h"
#include "inspection/report/report_page.h"
#include "folderize/adhesion_file.h"
#include "folderize/driver.h"
#include "platform/files.h"
#include "platform/text.h"

#include "ombrix_version.h"

namespace ombrix::inspection {

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::string& bytes, std::string& reason) {
    std::string error;
    if (platform::replace_file_contents(path, bytes, &error)) return true;
    // The platform's reason names the file already.
    reason = error.empty() ? "cannot write " + platform::utf8_from_path(path) : error;
    return false;
}

// A file whose bytes are written while they are made.
bool WriteProduced(const fs::path& path, const std::function<bool(const PieceSink&)>& produce,
                   std::string& reason) {
    std::string error;
    const bool written = platform::replace_file_contents(
        path, [&](const platform::ByteSink& sink) { produce(sink); }, &error);
    if (written) return true;
    reason = error.empty() ? "cannot write " + platform::utf8_from_path(path) : error;
    return false;
}

// What the converter says while it makes the batch folders: every line passed on to the face's
// sink when it gave one, and the errors kept as the reason of a failure.
class ConverterVoice final : public LogSink {
public:
    explicit ConverterVoice(LogSink* face) : face_(face) {}
    void Log(LogLevel level, std::string_view line) override {
        if (face_) face_->Log(level, line);
        if (level != LogLevel::Error) return;
        // The line is a view that may not outlast this call, so its text is copied. Only the first
        // error is kept whole; later ones are just counted.
        if (errors_++ == 0) first_error_ = line;
    }
    std::string Reason() const {
        std::string reason = "the batch folders could not all be written";
        if (errors_ == 0) return reason;
        reason += ": " + first_error_;
        if (errors_ > 1) {
            // The first error is quoted already, so it is left out of the count: 3 errors give
            // "(and 2 more failures)", 2 give "(and 1 more failure)".
            reason += " (and " + std::to_string(errors_ - 1) +
                      (errors_ == 2 ? " more failure)" : " more failures)");
        }
        return reason;
    }

private:
    LogSink* face_;
    std::string first_error_;
    size_t errors_ = 0;
};

bool WriteFolders(const Download& model, const fs::path& input, const fs::path& folder,
                  std::string& reason, const CancelToken& cancel, LogSink* log) {
    // Holds the token by reference, so that a cancel which comes in the middle of the conversion
    // is seen between its steps.
    const std::function<bool()> cancelled = [&cancel] { return cancel.IsCancelled(); };
    const std::string source = platform::utf8_from_path(input);
    // folderize puts its prefix in front of every folder name as it is: a folder and a separator.
    const std::string prefix = platform::utf8_from_path(folder / "");
    const std::string units_word(FolderizeUnitsWord(model.family, model.units));
    ConverterVoice voice(log);
    int status = 0;
    if (model.family == GaugeFamily::Adhesion) {
        // It prints the folder it made; the listing of the results says so later.
        std::ostringstream printed;
        // This conversion is not handed `cancelled`: a cancel during it is noticed only after it
        // has returned, by the callers' own checks.
        status = folderize::ConvertAdhesionDataFile(source, prefix, units_word, printed, voice);
    } else {
        // The document the model was read from, parsed once for every output.
        status = model.document
                     ? folderize::ConvertDownloadDocument(*model.document, source, prefix,
                                                          units_word, voice, cancelled)
                     : folderize::ConvertDownloadDocument(source, prefix, units_word, voice,
                                                          cancelled);
    }
    if (status == 0) return true;
    // The word "cancelled" is seldom read: WriteFormats looks at the token before it uses the
    // reason and returns CancelledError instead.
    reason = cancel.IsCancelled() ? "cancelled" : voice.Reason();
    return false;
}

bool WriteCsv(const Download& model, const fs::path& folder, std::string& reason) {
    const fs::path csv = folder / kCsvFolderName;
    std::error_code error;
    // create_directory also returns false, with no error set, when the folder is there already.
    // The CSV files go only into a folder made by this call.
    if (!fs::create_directory(csv, error) || error) {
        reason = "cannot make " + platform::utf8_from_path(csv) + ": " + error.message();
        return false;
    }
    return WriteCsvFiles(model, [&](const std::string& name, const CsvProducer& produce) {
        return WriteProduced(csv / platform::path_from_utf8(name), produce, reason);
    });
}

bool CopyDocument(const fs::path& input, const fs::path& folder, std::string& reason) {
    const fs::path target = folder / kDocumentName;
    std::error_code error;
    // The input may itself be the document in this folder, and then there is nothing to copy.
    // exists is asked first because equivalent reports an error for a missing file. A different
    // file under that name does not stop the copy.
    if (fs::exists(target, error) && fs::equivalent(input, target, error)) return true;
    std::string bytes;
    if (!ReadFileBytes(input, bytes, reason)) {
        // Replaces whatever ReadFileBytes put in the reason, so that the message names the input.
        reason = "cannot read " + platform::utf8_from_path(input);
        return false;
    }
    return WriteFile(target, bytes, reason);
}

}  // namespace

std::string ReportOf(const Download& model, report::Paper paper) {
    // The two literals are joined by the compiler, so OMBRIX_VERSION_TEXT has to expand to a
    // string literal, not to a variable.
    return report::ReportHtml(
        model, report::MakeReportContext(model, "ombrix " OMBRIX_VERSION_TEXT, paper));
}

Status WriteFormats(const Download& model, const fs::path& input,
                    const std::vector<OutputFormat>& formats, const fs::path& folder,
                    const CancelToken& cancel, const ReportSettings& settings,
                    std::optional<Error>* pdf_failure, LogSink* log) {
    std::string reason;
    // The report is made once for its page and its PDF, so that the PDF is that very page.
    std::optional<std::string> html;
    // Makes the page at the first format that needs it; a run with neither report nor PDF never
    // builds it. The reference stays good for the whole call, since `html` is set only once.
    const auto report_page = [&]() -> const std::string& {
        if (!html) html = ReportOf(model, settings.paper.value_or(report::DefaultPaper()));
        return *html;
    };
    for (const OutputFormat format : formats) {
        if (cancel.IsCancelled()) return CancelledError();
        bool written = true;
        switch (format) {
            case OutputFormat::Folders:
                written = WriteFolders(model, input, folder, reason, cancel, log);
                break;
            case OutputFormat::Csv:
                written = WriteCsv(model, folder, reason);
                break;
            case OutputFormat::Json:
                written = WriteProduced(
                    folder / kJsonName,
                    [&](const PieceSink& sink) { return WriteDownloadJson(model, sink); }, reason);
                break;
            case OutputFormat::Report:
                written = WriteFile(folder / kReportName, report_page(), reason);
                break;
            case OutputFormat::Pdf: {
                Result<std::string> pdf = report::PrintPdf(report_page(), settings.pdf, cancel);
                // Has to come before the pdf_failure branch: a cancel stored there would count as
                // a mere missing PDF, and the other outputs would be published.
                if (!pdf && pdf.error().kind == ErrorKind::Cancelled) return CancelledError();
                if (!pdf && pdf_failure) {
                    *pdf_failure = std::move(pdf).error();
                    // Leaves the switch with `written` still true, so the loop goes on to the next
                    // format.
                    break;
                }
                // The printing error is returned as it is and keeps its own kind, unlike the
                // failures below, which all become OutputFailed.
                if (!pdf) return std::move(pdf).error();
                written = WriteFile(folder / kPdfName, *pdf, reason);
                break;
            }
            case OutputFormat::Xml:
                // For an adhesion tester the && stops before CopyDocument, so nothing is copied
                // and the reason is the one set below.
                written =
                    model.family != GaugeFamily::Adhesion && CopyDocument(input, folder, reason);
                if (model.family == GaugeFamily::Adhesion) {
                    reason =
                        "a tester sends no download document: xml is for thickness and climate "
                        "gauges";
                }
                break;
        }
        if (!written) {
            // A cancel can be what made the output fail, so it is looked at first and the reason
            // is dropped.
            if (cancel.IsCancelled()) return CancelledError();
            return Error(ErrorKind::OutputFailed, reason);
        }
    }
    return {};
}

// The order is fixed: write, run the caller's step, remove the scratch file, publish. Each error
// return before publication discards the staging folder at once rather than leaving it to the
// destructor of `staging`, which belongs to the caller.
Result<Published> WriteResults(const Download& model, const fs::path& input,
                               const ResultsPlan& plan, OutputStaging& staging,
                               const CancelToken& cancel) {
    // Handing this to WriteFormats is what makes a failed print come back as success with the
    // error set here, instead of ending the call.
    std::optional<Error> pdf_error;
    if (Status written = WriteFormats(model, input, plan.formats, staging.folder(), cancel,
                                      plan.report, &pdf_error, plan.log);
        !written) {
        staging.Discard();
        return std::move(written).error();
    }
    // Nothing else was asked for: there is nothing to publish without the PDF.
    if (pdf_error && std::all_of(plan.formats.begin(), plan.formats.end(),
                                 [](OutputFormat f) { return f == OutputFormat::Pdf; })) {
        staging.Discard();
        return std::move(*pdf_error);
    }
    if (plan.before_publish) {
        // Only a Cancelled error is acted on. After any other failure of the step, control goes on
        // to the publication.
        if (Status step = plan.before_publish();
            !step && step.error().kind == ErrorKind::Cancelled) {
            staging.Discard();
            return std::move(step).error();
        }
    } else if (cancel.IsCancelled()) {
        // WriteFormats asks the token before each output, so a cancel during the last one is
        // caught only here. With a step given, this check is not made.
        staging.Discard();
        return CancelledError();
    }
    // Done after the step, which may still want the file, and before the publication, since the
    // path points into the staging folder and names nothing once that has moved.
    if (!plan.scratch.empty()) {
        std::error_code ignored;
        fs::remove(plan.scratch, ignored);
    }
    if (plan.publication == Publication::File) {
        // The report, and its PDF where one was printed; nothing else is published beside them.
        std::vector<OutputStaging::FileToPublish> files;
        const auto asked = [&](OutputFormat f) {
            return std::find(plan.formats.begin(), plan.formats.end(), f) != plan.formats.end();
        };
        // The report goes first because `where` is taken from the front of the moved list. front()
        // needs at least one file, so a File publication has to be asked for with the report among
        // its formats.
        if (asked(OutputFormat::Report)) files.push_back({kReportName, ".html"});
        if (asked(OutputFormat::Pdf) && !pdf_error) files.push_back({kPdfName, ".pdf"});
        Result<std::vector<fs::path>> moved = staging.PublishFiles(files);
        // No Discard here, as PublishFiles removes the staging folder on success and failure
        // alike. Publish leaves it in place when it fails, hence the Discard further down.
        if (!moved) return std::move(moved).error();
        return Published{moved->front(), *moved, std::move(pdf_error)};
    }
    Result<fs::path> folder = staging.Publish();
    if (!folder) {
        staging.Discard();
        return std::move(folder).error();
    }
    return Published{*folder, ListResults(*folder), std::move(pdf_error)};
}

}  // namespace ombrix::inspection
