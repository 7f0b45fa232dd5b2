// The archive as a download's last step and as the commands open it: which archive a URL names,
// what is recorded of who archived, a file read once into the bytes and model that are archived,
// one download file archived with the words that tell it, and the check of an archive that may
// not even be one. Present in every build; where the archive is not built in, each says so (Usage).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "inspection/archive/archive.h"
#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"
#include "inspection/export/export_model.h"

namespace ombrix::inspection::archive {

// Whether this build holds the archive (SQLite, libpq and libcrypto were found).
bool ArchiveBuiltIn();

// The archive `url` names (nothing: OMBRIX_ARCHIVE, else the user's default file), opened as
// `options` say. InputFailed (Busy for a writer kept waiting) when it cannot be, with `problem`
// saying why; Usage where the archive is not built in, or for a URL that is none.
Result<std::unique_ptr<Archive>> OpenArchive(const std::optional<std::string>& url,
                                             const ArchiveOptions& options = {},
                                             OpenProblem* problem = nullptr);

// Who archives and where, as recorded with each download: the user's name, the computer's.
std::string CurrentUserName();
std::string CurrentHostName();

// A saved download document or adhesion data file read once: its bytes, and the model made of
// exactly those bytes (an adhesion data file converted in `units`, metric when none), with every
// reading; the model's download time is the caller's to set (a result folder records it beside
// the file). InputFailed ("cannot read X: why", "X: why") when it is no file or no download.
struct ArchivableFile {
    DownloadSource source;
    Download model;
};
Result<ArchivableFile> ReadArchivableFile(const std::filesystem::path& file,
                                          std::optional<UnitSystem> units);

// "download 4 (3 batches new, 1 already archived)", "download 5 (12 tests)",
// "already archived as download 4".
std::string AddedWords(const Download& model, const AddResult& added);

// How a download is archived beside its results.
struct ArchivingOptions {
    std::optional<std::string> usb_serial;  // the serial the gauge gave over USB
    double busy_timeout_s = 60;             // how long to wait for another writer; 0: for ever
    std::function<void()> waiting;          // once, when that wait begins
};

// Archives the download document or data file at `file`, read into `model`, in the archive `url`
// names, as a download made just now (never "already archived"). OutputFailed ("cannot archive the download: why") or Busy when it cannot be, Cancelled
// when `cancel` said so before it was committed.
Result<AddResult> ArchiveDownloadFile(const std::optional<std::string>& url, const Download& model,
                                      const std::filesystem::path& file, bool is_document,
                                      const CancelToken& cancel,
                                      const ArchivingOptions& options = {});

// `archive check` of the archive `url` names, opened for reading. A file that is no archive, or
// one that cannot be read, is a fault of the report, not an error; InputFailed when there is no
// archive there or it cannot be reached, Usage where the archive is not built in.
Result<CheckReport> CheckArchive(const std::optional<std::string>& url, const CancelToken& cancel);

}  // namespace ombrix::inspection::archive
