// The outputs of one download document or adhesion data file: the batch folders (folderize's own
// conversion), the CSV files, the JSON document, the report, the download document, written into
// a staging folder and published as a whole. Every command that makes results (download, convert,
// report, archive export) and Python's save() come through here.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"
#include "inspection/common/output_format.h"
#include "inspection/export/export_model.h"
#include "inspection/results/load_input.h"
#include "inspection/results/output_staging.h"
#include "base/log_sink.h"

namespace ombrix::inspection {

// The HTML report of `model`, made by this program.
std::string ReportOf(const Download& model);

// Writes each format of `formats` for `model`, made from `input`, into `folder`. The xml format
// copies a document into the folder unless it is there already; testers have no document, so it
// must not be asked for with an adhesion data file. OutputFailed, with the reason, when an output
// could not be written (for the batch folders the converter's own); Cancelled when `cancel` said
// so (asked between outputs and batches). The converter's log lines go to `log` when given.
Status WriteFormats(const Download& model, const std::filesystem::path& input,
                    const std::vector<OutputFormat>& formats, const std::filesystem::path& folder,
                    const CancelToken& cancel, LogSink* log = nullptr);

enum class Publication {
    Folder,  // the staging folder under its name (NAME, NAME-2, ...)
    File,    // its one output beside the others' (NAME.html, NAME-2.html, ...): the report alone
};

struct ResultsPlan {
    std::vector<OutputFormat> formats;
    Publication publication = Publication::Folder;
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
    std::filesystem::path where;              // the new folder, or the one file
    std::vector<std::filesystem::path> made;  // the things at its top (sorted), or the file
};

// Writes `plan`'s formats of `model` into `staging` and publishes them. On any error the staging
// folder is removed and nothing is published.
Result<Published> WriteResults(const Download& model, const std::filesystem::path& input,
                               const ResultsPlan& plan, OutputStaging& staging,
                               const CancelToken& cancel);

}  // namespace ombrix::inspection
