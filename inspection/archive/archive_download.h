// The archive as a download's last step and as the commands open it: which archive a URL names,
// what is recorded of who archived, and one download file archived with the words that tell it.
// Present in every build; where the archive is not built in, each says so (Usage).
#pragma once

#include <filesystem>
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

// The archive `url` names (nothing: OMBRIX_ARCHIVE, else the user's default file), opened.
// InputFailed when it cannot be; Usage where the archive is not built in.
Result<std::unique_ptr<Archive>> OpenArchive(const std::optional<std::string>& url);

// Who archives and where, as recorded with each download: the user's name, the computer's.
std::string CurrentUserName();
std::string CurrentHostName();

// "download 4 (3 batches new, 1 already archived)", "download 5 (12 tests)".
std::string AddedWords(const Download& model, const AddResult& added);

// Archives the download document or data file at `file`, read into `model`, in the archive `url`
// names. OutputFailed ("cannot archive the download: why") when it cannot be, Cancelled when
// `cancel` said so before it was committed.
Result<AddResult> ArchiveDownloadFile(const std::optional<std::string>& url, const Download& model,
                                      const std::filesystem::path& file, bool is_document,
                                      const CancelToken& cancel);

}  // namespace ombrix::inspection::archive
