// A gauge downloaded into results, as `ombrix download` and the watcher make them: the transfer
// into a staging folder, the model read from what the gauge sent, the verdicts, every asked
// format, the archive when asked for, and the folder published under a free name. Nothing half
// made is ever left: a failure or a cancel before the publication removes the staging folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspection/archive/archive.h"
#include "inspection/common/cancel_token.h"
#include "inspection/common/download_listener.h"
#include "inspection/common/error.h"
#include "inspection/common/output_format.h"
#include "inspection/export/export_model.h"
#include "inspection/gauges/gauge_listing.h"
#include "inspection/results/write_results.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection {

struct DownloadJob {
    AttachedGauge gauge;  // as the listing found it (a downloadable kind)
    UnitSystem units = UnitSystem::Metric;
    std::filesystem::path out_dir;                 // where the results folder is made
    std::vector<OutputFormat> formats;             // at least one
    std::vector<verdicts::RuleRequest> rules;      // besides those the document asks for
    bool verdicts_acted_on = false;                // judge even when no output shows them
    double stall_timeout_s = 15;                   // 0: no limit
    double busy_timeout_s = 60;                    // 0: no limit
    double timeout_s = 0;                          // 0: no limit
    bool archive = false;                          // also into the archive
    std::optional<std::string> archive_url;        // none: OMBRIX_ARCHIVE or the default file
    Job job;                                       // what the download was made for
    ReportSettings report;                         // the report's paper, its PDF's browser
};

struct DownloadJobOutcome {
    // None: downloaded, written and published. Kinds: Usage (xml asked of a tester), CannotOpen,
    // Busy, Stalled, TimedOut, TransferFailed, OutputFailed, Cancelled.
    std::optional<Error> error;
    TransferSummary transfer;
    std::optional<Download> model;         // judged; once what the gauge sent was read
    std::vector<std::filesystem::path> published;  // the top of the results folder
    std::optional<archive::AddResult> archived;
    // The archive could not take it: the results are published all the same.
    std::optional<Error> archive_error;
    // The PDF could not be printed: the other results are published all the same.
    std::optional<Error> pdf_error;
};

DownloadJobOutcome RunDownloadJob(const DownloadJob& job, const CancelToken& cancel,
                                  DownloadListener& listener);

}  // namespace ombrix::inspection
