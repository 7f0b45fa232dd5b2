#include "inspection/results/output_staging.h"

#include <algorithm>
#include <random>

#include "inspection/results/free_name.h"
#include "platform/move.h"
#include "platform/text.h"

namespace ombrix::inspection {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
// Single files tried beside a taken one: NAME.html, NAME-2.html, ...
constexpr int kFileNameAttempts = 100;
constexpr std::string_view kPartial = ".partial-";
constexpr size_t kSuffixLength = 8;
// In a staging folder, held by its run; removed before the folder is published.
constexpr const char* kLockName = ".lock";

std::string RandomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string suffix;
    for (size_t i = 0; i < kSuffixLength; ++i) suffix += kDigits[random() % (sizeof kDigits - 1)];
    return suffix;
}

// ".<name>.partial-<suffix>": the names Create gives.
bool IsStagingName(const std::string& name) {
    if (name.size() < 1 + kPartial.size() + kSuffixLength || name.front() != '.') return false;
    const size_t at = name.size() - kSuffixLength - kPartial.size();
    if (name.compare(at, kPartial.size(), kPartial) != 0) return false;
    return std::all_of(name.end() - kSuffixLength, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

}  // namespace

Result<OutputStaging> OutputStaging::Create(const fs::path& out_dir, const std::string& name) {
    std::string reason;
    std::error_code error;
    fs::create_directories(out_dir, error);
    if (error || !fs::is_directory(out_dir, error)) {
        return Error(ErrorKind::OutputFailed,
                     "cannot make the folder " + platform::utf8_from_path(out_dir) + ": " +
                         (error ? error.message() : std::string("a file has that name")));
    }
    RemoveAbandonedStaging(out_dir);
    // A name of our own that nobody else can have made: create_directory fails on anything that
    // is there already, a planted link included.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path staging = out_dir / ("." + name + std::string(kPartial) + RandomSuffix());
        if (fs::create_directory(staging, error)) {
            std::error_code lock_error;
            std::unique_ptr<platform::FileLock> lock =
                platform::FileLock::acquire(staging / kLockName, lock_error);
            if (!lock) {
                std::error_code ignored;
                fs::remove_all(staging, ignored);
                return Error(ErrorKind::OutputFailed, "cannot write in " +
                                                          platform::utf8_from_path(out_dir) + ": " +
                                                          lock_error.message());
            }
            return OutputStaging(out_dir, name, staging, std::move(lock));
        }
        if (error) {
            return Error(ErrorKind::OutputFailed,
                         "cannot write in " + platform::utf8_from_path(out_dir) + ": " +
                             error.message());
        }
    }
    return Error(ErrorKind::OutputFailed,
                 "cannot find a free name in " + platform::utf8_from_path(out_dir));
}

OutputStaging::OutputStaging(OutputStaging&& other) noexcept
    : out_dir_(std::move(other.out_dir_)), name_(std::move(other.name_)),
      staging_(std::move(other.staging_)), lock_(std::move(other.lock_)) {
    other.staging_.clear();
}

OutputStaging::~OutputStaging() { Discard(); }

void OutputStaging::Discard() {
    if (staging_.empty()) return;
    std::error_code ignored;
    // Windows removes no file that is open: the lock goes first.
    lock_.reset();
    // remove_all removes links, never what they point to.
    fs::remove_all(staging_, ignored);
    staging_.clear();
}

void RemoveAbandonedStaging(const fs::path& out_dir) {
    std::error_code error;
    for (fs::directory_iterator it(out_dir, error), end; !error && it != end; it.increment(error)) {
        const fs::path folder = it->path();
        std::error_code ignored;
        if (!IsStagingName(platform::utf8_from_path(folder.filename())) ||
            !fs::is_directory(fs::symlink_status(folder, ignored))) {
            continue;
        }
        // A folder without a lock file is left alone: its run may be about to make it.
        const fs::path lock_file = folder / kLockName;
        std::error_code busy;
        const std::unique_ptr<platform::FileLock> lock =
            platform::FileLock::try_acquire_existing(lock_file, busy);
        // Its run removed the file before moving the folder into place: not abandoned.
        if (!lock || !fs::exists(fs::symlink_status(lock_file, ignored))) continue;
        lock->remove_file(lock_file);
        fs::remove_all(folder, ignored);
    }
}

Result<fs::path> OutputStaging::Publish() {
    // The results carry no lock file; the lock itself is held until the folder has moved.
    if (lock_) lock_->remove_file(staging_ / kLockName);
    const FreeNameMove moved = MoveToFreeName(staging_, out_dir_, name_, "", kNameAttempts);
    if (moved.moved_to) {
        staging_.clear();
        lock_.reset();
        return *moved.moved_to;
    }
    if (moved.error) {
        return Error(ErrorKind::OutputFailed,
                     "cannot rename " + platform::utf8_from_path(staging_) + " to " +
                         platform::utf8_from_path(moved.failed_at) + ": " + moved.error.message());
    }
    return Error(ErrorKind::OutputFailed, "every name from " + name_ + " to " +
                                              NumberedName(name_, kNameAttempts) + " is taken in " +
                                              platform::utf8_from_path(out_dir_));
}

Result<std::vector<fs::path>> OutputStaging::PublishFiles(const std::vector<FileToPublish>& files) {
    for (int n = 1; n <= kFileNameAttempts; ++n) {
        std::vector<fs::path> moved;
        std::error_code error;
        fs::path failed_at;
        for (const FileToPublish& f : files) {
            const fs::path target =
                out_dir_ / platform::path_from_utf8(NumberedName(name_, n, f.extension));
            if (!platform::move_without_replacing(staging_ / f.file, target, error)) {
                failed_at = target;
                break;
            }
            moved.push_back(target);
        }
        if (moved.size() == files.size()) {
            Discard();
            return moved;
        }
        // The ones that went out under this number come back, so that the next number is tried
        // for all of them together.
        for (size_t i = 0; i < moved.size(); ++i) {
            std::error_code ignored;
            platform::move_without_replacing(moved[i], staging_ / files[i].file, ignored);
        }
        if (error != std::errc::file_exists) {
            Discard();
            return Error(ErrorKind::OutputFailed, "cannot put the file at " +
                                                      platform::utf8_from_path(failed_at) + ": " +
                                                      error.message());
        }
    }
    Discard();
    std::string names;
    for (const FileToPublish& f : files) names += (names.empty() ? "" : " and ") + name_ + f.extension;
    return Error(ErrorKind::OutputFailed, "cannot find a free name for " + names + " in " +
                                              platform::utf8_from_path(out_dir_));
}

std::vector<fs::path> ListResults(const fs::path& folder) {
    std::vector<fs::path> results;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        results.push_back(it->path());
    }
    std::sort(results.begin(), results.end());
    return results;
}

}  // namespace ombrix::inspection
