/*
 * Builds a command's results in a hidden folder with a random suffix and gives it its final name
 * only when the work is done. Create makes the folder, the caller fills it, and Publish renames it
 * within out_dir_ without replacing anything. While staging_ holds a path, this object owns that
 * folder and its destructor removes it, so an early return discards unfinished results.
 */
#include "cli/output_staging.h"

#include <algorithm>
#include <random>

#include "platform/move.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;

std::string RandomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += kDigits[random() % (sizeof kDigits - 1)];
    return suffix;
}

}  // namespace

std::optional<OutputStaging> OutputStaging::Create(const fs::path& out_dir, const std::string& name,
                                                   std::string& reason) {
    std::error_code error;
    fs::create_directories(out_dir, error);
    if (error || !fs::is_directory(out_dir, error)) {
        reason = "cannot make the folder " + platform::utf8_from_path(out_dir) + ": " +
                 (error ? error.message() : std::string("a file has that name"));
        return std::nullopt;
    }
    // A name of our own that nobody else can have made: create_directory fails on anything that
    // is there already, a planted link included.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path staging = out_dir / ("." + name + ".partial-" + RandomSuffix());
        // False without an error means that a folder of this name exists, so another suffix is
        // tried; a real error ends the search.
        if (fs::create_directory(staging, error)) return OutputStaging(out_dir, name, staging);
        if (error) {
            reason =
                "cannot write in " + platform::utf8_from_path(out_dir) + ": " + error.message();
            return std::nullopt;
        }
    }
    reason = "cannot find a free name in " + platform::utf8_from_path(out_dir);
    return std::nullopt;
}

OutputStaging::OutputStaging(OutputStaging&& other) noexcept
    : out_dir_(std::move(other.out_dir_)), name_(std::move(other.name_)),
      staging_(std::move(other.staging_)) {
    // A moved-from path may keep its text; uncleared, the destructor of `other` could remove the
    // folder this object now owns.
    other.staging_.clear();
}

OutputStaging::~OutputStaging() { Discard(); }

void OutputStaging::Discard() {
    if (staging_.empty()) return;
    std::error_code ignored;
    // remove_all removes links, never what they point to.
    fs::remove_all(staging_, ignored);
    staging_.clear();
}

std::optional<fs::path> OutputStaging::Publish(std::string& reason) {
    for (int n = 1; n <= kNameAttempts; ++n) {
        // For the name run the tries are run, run-2, run-3 and so on up to run-100.
        const fs::path target = out_dir_ / (n == 1 ? name_ : name_ + "-" + std::to_string(n));
        std::error_code error;
        if (platform::move_without_replacing(staging_, target, error)) {
            staging_.clear();
            return target;
        }
        // Only a taken name is worth another number. After any other failure staging_ stays set,
        // so the folder is removed with this object.
        if (error != std::errc::file_exists && error != std::errc::directory_not_empty) {
            reason = "cannot rename " + platform::utf8_from_path(staging_) + " to " +
                     platform::utf8_from_path(target) + ": " + error.message();
            return std::nullopt;
        }
    }
    reason = "every name from " + name_ + " to " + name_ + "-" + std::to_string(kNameAttempts) +
             " is taken in " + platform::utf8_from_path(out_dir_);
    return std::nullopt;
}

std::vector<fs::path> ListResults(const fs::path& folder) {
    std::vector<fs::path> results;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        results.push_back(it->path());
    }
    // Directory iteration has no specified order; sorting makes the list repeatable.
    std::sort(results.begin(), results.end());
    return results;
}

}  // namespace ombrix::cli
