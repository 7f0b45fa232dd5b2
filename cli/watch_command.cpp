/*
 * Watches for gauges, downloads from them as they are attached, and tells what happens as events.
 * WatchCommand checks the options, installs the Ctrl-C handling, builds a plan and runs
 * WatchGauges, which reports to WatchEvents until the watch ends. An event is built in two forms,
 * a JSON object and a sentence, and Tell writes the one that options_.json asks for. current_
 * links the calls of one download: OnDownloadStarted sets it, the progress, result and warning
 * events read it, and OnDownloadEnded clears it.
 */
#include "cli/watch_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/command_interrupt.h"
#include "cli/download_command.h"
#include "cli/exit_status.h"
#include "cli/progress_display.h"
#include "cli/results.h"
#include "inspection/archive/archive_download.h"
#include "inspection/downloads/gauge_download.h"
#include "inspection/downloads/gauge_watch.h"
#include "inspection/gauges/gauge_kinds.h"
#include "inspection/results/judging.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

using inspection::AttachedGauge;
using inspection::ErrorKind;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// A running download's progress is told at most this often: enough to see it move, few enough
// lines for a log that runs all day.
constexpr std::chrono::seconds kProgressInterval{1};

// "2026-12-18T05:30:00Z": the event's time in UTC, to the second.
std::string UtcNow() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    // Midnight of that day in UTC; taking it off `now` leaves the time of day.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

Json GaugeJson(const AttachedGauge& g) {
    // ordered_json keeps the keys in this order. attached_at is there even when the location is
    // empty, as null, so a reader finds the same keys for each gauge.
    return Json{{"kind", inspection::GaugeKindName(g.product_id)},
                {"product_id", g.product_id},
                {"vendor_id", g.vendor_id},
                {"serial", g.serial_number},
                {"serial_text", g.serial_text},
                {"attached_at", g.location.empty() ? Json(nullptr) : Json(g.location)}};
}

// "thickness gauge 1001 at /dev/hidraw3"
std::string AttachedWords(const AttachedGauge& g) {
    return inspection::GaugeWords(g) + (g.location.empty() ? "" : " at " + g.location);
}

// The events of one watch, told as lines on standard error or as JSON objects on standard
// output. Every method runs on the watching thread but OnLog; the lock keeps lines whole.
class WatchEvents final : public inspection::WatchListener {
public:
    WatchEvents(const Options& options, CommandInterrupt& interrupt, std::ostream& out,
                std::ostream& err)
        : options_(options), interrupt_(interrupt), out_(out), err_(err) {}

    void OnWatching(size_t attached) override {
        // nlohmann::json makes an object of a braced list whose elements are pairs that start with
        // a string; the events below rely on it.
        Tell({{"event", "watching"}, {"attached", attached}},
             "watching for gauges (" + std::to_string(attached) + " attached now; Ctrl-C ends)");
    }
    void OnAttached(const AttachedGauge& gauge) override {
        Tell({{"event", "attached"}, {"gauge", GaugeJson(gauge)}}, "attached: " + AttachedWords(gauge));
    }
    void OnNotDownloaded(const AttachedGauge& gauge, const inspection::Error& why) override {
        Tell({{"event", "not_downloaded"}, {"gauge", GaugeJson(gauge)}, {"message", why.message}},
             "not downloaded: " + why.message);
    }
    void OnDetached(const AttachedGauge& gauge) override {
        Tell({{"event", "detached"}, {"gauge", GaugeJson(gauge)}}, "detached: " + AttachedWords(gauge));
    }
    void OnDownloadStarted(const AttachedGauge& gauge) override {
        // Kept because OnProgress, OnDownloaded and OnWarning are not told which gauge they are
        // about.
        current_ = gauge;
        // Without this, the first progress of a download that starts within a second of the last
        // report would be held back.
        last_progress_.reset();
        Tell({{"event", "downloading"}, {"gauge", GaugeJson(gauge)}},
             "downloading: " + inspection::GaugeWords(gauge));
    }
    // The folder is handed over for the length of the download; OnDownloadEnded hands over an
    // empty path instead.
    void OnStaging(const std::filesystem::path& folder) override { interrupt_.SetStaging(folder); }
    void OnProgress(const inspection::ProgressSnapshot& snapshot) override {
        if (!current_ || snapshot.bytes == 0) return;
        const auto now = Clock::now();
        if (last_progress_ && now - *last_progress_ < kProgressInterval) return;
        last_progress_ = now;
        std::optional<double> percent;
        // A total of 0 would divide by zero; without a percentage the JSON has null and the line
        // the size alone.
        if (snapshot.totals && snapshot.totals->total_counts > 0) {
            percent = std::min(100.0, 100.0 * snapshot.totals->count / snapshot.totals->total_counts);
        }
        char words[32] = "";
        // Opens the parenthesis that the end of the line closes: a count of 1 of 4 gives "25 %
        // (12.3 KiB)". It rounds to the nearest whole number, so 99.6 already reads 100, where
        // ProgressLine rounds down.
        if (percent) std::snprintf(words, sizeof words, "%.0f %% (", *percent);
        Tell({{"event", "progress"},
              {"gauge", GaugeJson(*current_)},
              {"bytes", snapshot.bytes},
              {"percent", percent ? Json(std::round(*percent)) : Json(nullptr)}},
             "downloading: " + inspection::GaugeWords(*current_) + ": " + words +
                 SizeText(snapshot.bytes) + (percent ? ")" : ""));
    }
    void OnDownloaded(const inspection::TransferSummary& transfer) override {
        if (!current_) return;
        char seconds[32];
        // Both forms have tenths of a second: 2.34 becomes 2.3, in the JSON as round(23.4) / 10.
        std::snprintf(seconds, sizeof seconds, "%.1f", transfer.seconds);
        Tell({{"event", "downloaded"},
              {"gauge", GaugeJson(*current_)},
              {"bytes", transfer.bytes},
              {"seconds", std::round(transfer.seconds * 10) / 10}},
             "downloaded: " + transfer.gauge + ": " + SizeText(transfer.bytes) + " in " + seconds +
                 " s" + (transfer.no_tester_data ? " (the tester sent no test data)" : ""));
    }
    void OnWarning(const std::string& warning) override {
        // The gauge is null for a warning that comes while no download runs.
        Tell({{"event", "warning"}, {"gauge", CurrentJson()}, {"message", warning}},
             "warning: " + warning);
    }
    void OnLog(LogLevel level, std::string_view line) override {
        if (!options_.verbose) return;
        // Takes the lock itself and goes past Tell: log lines are on standard error even with
        // JSON, so that standard output holds events alone.
        const std::lock_guard<std::mutex> hold(lock_);
        err_ << LogLine(level, line);
        err_.flush();
    }
    void OnDownloadEnded(const AttachedGauge& gauge,
                         const inspection::DownloadJobOutcome& outcome) override {
        // Staging folder and current_ are cleared before the first return, so that a failed or
        // cancelled download leaves nothing for the next; from here on only the `gauge` parameter
        // is used.
        interrupt_.SetStaging({});
        current_.reset();
        const std::string words = inspection::GaugeWords(gauge);
        if (outcome.error) {
            const inspection::Error& error = *outcome.error;
            if (error.kind == ErrorKind::Cancelled) return;  // the watch ends, and says so
            const KindExit& row = KindExitOf(error.kind);
            Tell({{"event", "failed"},
                  {"gauge", GaugeJson(gauge)},
                  {"kind", inspection::ErrorKindName(error.kind)},
                  {"exit_status", static_cast<int>(row.status)},
                  {"message", error.message + std::string(row.hint)}},
                 "failed: " + words + ": " + error.message + std::string(row.hint) +
                     " (tried again when it is attached again)");
            return;
        }
        // The words need the model as well as the archive's answer, so the event is left out when
        // either is missing.
        if (outcome.archived && outcome.model) {
            const inspection::archive::AddResult& added = *outcome.archived;
            Tell({{"event", "archived"},
                  {"gauge", GaugeJson(gauge)},
                  {"download_id", added.download_id},
                  {"batches_new", added.batches_stored},
                  {"batches_already_archived", added.batches_linked}},
                 "archived: " + words + ": " +
                     inspection::archive::AddedWords(*outcome.model, added));
        }
        // Not a failure of the download: the saved event still follows.
        if (outcome.archive_error) {
            Tell({{"event", "not_archived"},
                  {"gauge", GaugeJson(gauge)},
                  {"message", outcome.archive_error->message}},
                 "not archived: " + words + ": " + outcome.archive_error->message +
                     " (the results are saved all the same)");
        }
        Json made = Json::array();
        for (const std::filesystem::path& path : outcome.published) {
            std::error_code error;
            const bool folder = std::filesystem::is_directory(path, error);
            made.push_back(platform::utf8_from_path(folder ? path / "" : path));
        }
        // What is made lies at the top of the one results folder.
        const std::string folder =
            outcome.published.empty()
                ? std::string()
                : platform::utf8_from_path(outcome.published.front().parent_path() / "");
        Json saved{{"event", "saved"}, {"gauge", GaugeJson(gauge)}, {"folder", folder}, {"made", made}};
        std::string line = "saved: " + words + ": " + folder;
        // Without a model the saved event has no verdicts key at all, which differs from three
        // zeros.
        if (outcome.model) {
            const inspection::verdicts::VerdictTally tally =
                inspection::verdicts::TallyVerdicts(*outcome.model);
            saved["verdicts"] = Json{{"passed", tally.passed},
                                     {"failed", tally.failed},
                                     {"not_judged", tally.not_judged}};
            if (const std::string tallied = inspection::TallyWords(tally); !tallied.empty()) {
                line += " (verdicts: " + tallied + ")";
            }
        }
        Tell(saved, line);
        // With JSON the paths are in `made` already, and plain lines would break the stream of one
        // object per line.
        if (!options_.json) PrintMade(outcome.published, out_);
    }

    // The last event: why the watch ended.
    void Stopped(int status, const std::string& words) {
        Tell({{"event", "stopped"}, {"exit_status", status}}, words);
    }

private:
    Json CurrentJson() const { return current_ ? GaugeJson(*current_) : Json(nullptr); }

    // One event: a JSON object on its own line on standard output, or its words on standard
    // error.
    void Tell(Json event, const std::string& words) {
        // std::mutex is not recursive, so Tell must not be called with lock_ held.
        const std::lock_guard<std::mutex> hold(lock_);
        if (options_.json) {
            // The time goes in first and update() appends the event's keys, so each object starts
            // with its time.
            Json stamped{{"time", UtcNow()}};
            stamped.update(event);
            // The arguments ask for one line, leave non-ASCII text as it is, and put U+FFFD for
            // invalid UTF-8, which by default would throw.
            out_ << stamped.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
            out_.flush();
        } else {
            err_ << words << "\n";
            err_.flush();
        }
    }

    // References, so the options, the interrupt and both streams must outlive this object.
    const Options& options_;
    CommandInterrupt& interrupt_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex lock_;  // whole lines: OnLog comes from the download's threads too
    std::optional<AttachedGauge> current_;  // the gauge being downloaded
    std::optional<Clock::time_point> last_progress_;
};

}  // namespace

int WatchCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.archive && !inspection::archive::ArchiveBuiltIn()) {
        return Fail(err, kExitUsage, "--archive: the archive is not built into this ombrix");
    }
    // An error in the job's fields ends the command here, before Ctrl-C is taken over and the
    // watch begins.
    inspection::Result<inspection::Job> fields = JobOf(options);
    if (!fields) return Fail(err, fields.error());
    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");

    // Every gauge of a watch is downloaded as one `download` with these options would be (the
    // job's fields, when the command line has them, included).
    inspection::WatchPlan plan;
    plan.once = options.once;
    plan.job = DownloadJobFrom(options);
    // Must come after DownloadJobFrom(), whose result replaces the whole of plan.job and would
    // wipe the fields.
    plan.job.job = std::move(*fields);

    // Declared after the interrupt, so it is destroyed first and its reference stays valid.
    WatchEvents events(options, *interrupt, out, err);
    inspection::WatchOutcome outcome = inspection::WatchGauges(plan, interrupt->Token(), events);
    if (!outcome.error) {
        events.Stopped(kExitSuccess, "stopped");
        return kExitSuccess;
    }
    const inspection::Error& error = *outcome.error;
    const int status = ExitStatusOf(error.kind);
    // The words may be empty: with JSON, Tell does not use them.
    if (options.json) events.Stopped(status, "");
    // --once: the download's failure was told as an event; the status says it again.
    if (options.once && outcome.downloads > 0 && error.kind != ErrorKind::Cancelled) return status;
    // With --once this is still reached when outcome.downloads is 0 or the kind is Cancelled, for
    // which OnDownloadEnded tells nothing.
    return Fail(err, error);
}

}  // namespace ombrix::cli
