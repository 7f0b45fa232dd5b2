// Where the results of one download or conversion are made: a hidden folder beside their final
// place, renamed into place as a whole once everything in it is written. Until then nothing in
// the output folder changes; whatever goes wrong (a full disk, Ctrl-C, a failed download), the
// staging folder is removed and nothing half-made is left. An existing folder is never written
// into: a result whose name is taken gets "-2", "-3", ... added.
//
// A staging folder holds a lock file while its run lives. A run that was killed (SIGKILL, a power
// cut) cannot remove its folder; the next run in the same output folder removes every staging
// folder whose lock nobody holds.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/common/error.h"
#include "platform/file_lock.h"

namespace ombrix::inspection {

class OutputStaging {
public:
    // Makes `out_dir` (with its parents) when missing and a fresh staging folder in it for a
    // result to be called `name`. OutputFailed, with the reason, when either cannot be made.
    static Result<OutputStaging> Create(const std::filesystem::path& out_dir,
                                        const std::string& name);
    ~OutputStaging();  // removes the staging folder unless it was published
    OutputStaging(OutputStaging&&) noexcept;
    OutputStaging& operator=(OutputStaging&&) = delete;
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    // The folder to write into.
    const std::filesystem::path& folder() const { return staging_; }

    // Renames the staging folder to its name in the output folder (or the first free "-N" form).
    // The final folder, or OutputFailed with the reason.
    Result<std::filesystem::path> Publish();

    // A file in the staging folder and the extension it takes when it is published.
    struct FileToPublish {
        std::filesystem::path file;
        std::string extension;  // ".html"
    };

    // Moves each of `files` to NAME<its extension> in the output folder, all under one name: the
    // first of NAME, NAME-2, ... that is free for every one of them (NAME.html and NAME.pdf, or
    // NAME-2.html and NAME-2.pdf, never a pair of two numbers). Then removes the staging folder: a
    // result of one file or a few beside each other. The files' new paths, in order.
    Result<std::vector<std::filesystem::path>> PublishFiles(const std::vector<FileToPublish>& files);

    // Removes the staging folder and what is in it.
    void Discard();

private:
    OutputStaging(std::filesystem::path out_dir, std::string name, std::filesystem::path staging,
                  std::unique_ptr<platform::FileLock> lock)
        : out_dir_(std::move(out_dir)), name_(std::move(name)), staging_(std::move(staging)),
          lock_(std::move(lock)) {}

    std::filesystem::path out_dir_;
    std::string name_;
    std::filesystem::path staging_;  // empty once published or discarded
    std::unique_ptr<platform::FileLock> lock_;  // on kLockName in staging_ while it lives
};

// Removes the staging folders in `out_dir` that no live run holds (left by a run that was killed).
void RemoveAbandonedStaging(const std::filesystem::path& out_dir);

// What is at the top of `folder`, files and folders, sorted by name.
std::vector<std::filesystem::path> ListResults(const std::filesystem::path& folder);

}  // namespace ombrix::inspection
