// The outputs of one download document or adhesion data file: the batch folders (folderize's own
// conversion), the CSV files, the JSON document, the report and its PDF, the download document,
// written into a staging folder and published as a whole. Every command that makes results
// (download, convert, report, archive export) and Python's save() come through here.
//
// The PDF is the one output that may be missing from a publication: it needs a browser that the
// system may lack or that may fail, and an inspector who asked for the PDF beside the other
// outputs should not lose them (the download itself, above all) for want of it. Every other
// output is published then, and the PDF's failure is told beside the publication (an error of
// its own, which the faces turn into exit status 5 or an exception); without any other output
// nothing is published.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"
#include "inspection/common/output_format.h"
#include "inspection/export/export_model.h"
#include "inspection/results/load_input.h"
#include "inspection/results/output_staging.h"
#include "base/log_sink.h"
#include "inspection/report/page_layout.h"
#include "inspection/report/pdf_printing.h"

namespace ombrix::inspection {

// How the report and its PDF are made.
struct ReportSettings {
    std::optional<report::Paper> paper;  // none: the paper of the user's locale, else A4
    report::PdfSettings pdf;             // the browser and its deadline
};

// The HTML report of `model`, made by this program, printed on `paper`.
std::string ReportOf(const Download& model, report::Paper paper = report::Paper::A4);

// Writes each format of `formats` for `model`, made from `input`, into `folder`. The xml format
// copies a document into the folder unless it is there already; testers have no document, so it
// must not be asked for with an adhesion data file. OutputFailed, with the reason, when an output
// could not be written (for the batch folders the converter's own); Cancelled when `cancel` said
// so (asked between outputs and batches). With `pdf_failure`, a PDF that could not be printed is
// told there and the other formats are written all the same (no report.pdf is left); without it,
// it fails the call as any output does. The converter's log lines go to `log` when given.
Status WriteFormats(const Download& model, const std::filesystem::path& input,
                    const std::vector<OutputFormat>& formats, const std::filesystem::path& folder,
                    const CancelToken& cancel, const ReportSettings& report = {},
                    std::optional<Error>* pdf_failure = nullptr, LogSink* log = nullptr);

enum class Publication {
    Folder,  // the staging folder under its name (NAME, NAME-2, ...)
    // Its report beside the others' (NAME.html, NAME-2.html, ...), with its PDF under the same
    // name (NAME.pdf) when that was asked for: the report alone.
    File,
};

struct ResultsPlan {
    std::vector<OutputFormat> formats;
    Publication publication = Publication::Folder;
    ReportSettings report;
    // Run once everything is written, before it is published (the archive, say). A Cancelled
    // error stops the publication; any other is the step's own to tell. Once it has run, a
    // cancel no longer stops the publication: what it did is not undone.
    std::function<Status()> before_publish;
    // A file in the staging folder that is not a result (a document converted on the way),
    // removed before the publication.
    std::filesystem::path scratch;
    // Where the converter's log lines go (why a batch folder or file could not be made, a folder
    // name that was taken); none: only a failure's reason tells them. Called on the thread that
    // writes the results.
    LogSink* log = nullptr;
};

struct Published {
    std::filesystem::path where;              // the new folder, or the report's file
    std::vector<std::filesystem::path> made;  // the things at its top (sorted), or the files
    // The PDF was asked for and could not be printed (OutputFailed): everything else was
    // published without it.
    std::optional<Error> pdf_error;
};

// Writes `plan`'s formats of `model` into `staging` and publishes them. On any error the staging
// folder is removed and nothing is published; a PDF that could not be printed is the exception
// (see above): OutputFailed only when nothing else was asked for.
Result<Published> WriteResults(const Download& model, const std::filesystem::path& input,
                               const ResultsPlan& plan, OutputStaging& staging,
                               const CancelToken& cancel);

}  // namespace ombrix::inspection
