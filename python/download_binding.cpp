// ombrix.download: ombrix's own download (RunDownload) on a thread of its own, while the calling
// thread, without the GIL, waits for it; every tenth of a second it takes the GIL to hand the
// progress the download's observer was told to the Python callable and to let Python run its
// signal handlers. A KeyboardInterrupt
// (or any exception of the callable) asks the download to stop, as ombrix's Ctrl-C does, and is
// raised once the download has ended.
#include <atomic>
#include <memory>
#include <mutex>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/conversion.h"
#include "cli/download_runner.h"
#include "cli/exit_status.h"
#include "cli/gauge_choice.h"
#include "cli/gauge_kinds.h"
#include "cli/result_words.h"
#include "lib/common/result_codes.h"
#include "lib/transport/download_observer.h"
#include "platform/events.h"
#include "platform/text.h"
#include "python/bindings.h"

namespace ombrix::python {

namespace {

namespace fs = std::filesystem;

// How often the waiting thread hands progress over and looks for signals.
constexpr uint32_t kTickMs = 100;

// The stop requests of a Python caller: set by the waiting thread instead of a signal handler
// (Python owns SIGINT and tells of it through PyErr_CheckSignals).
class PythonInterrupt final : public platform::InterruptWatch {
public:
    bool ready() const { return static_cast<bool>(requested_); }
    void request() {
        ++count_;
        requested_.set();
    }
    const platform::Event& requested() const override { return requested_; }
    int count() const override { return count_.load(); }
    void cleanup_done() override {}

private:
    platform::Event requested_ = platform::Event::create(platform::ResetMode::Manual);
    std::atomic<int> count_{0};
};

// The download's progress as its observer is told it, on worker thread 2, kept for the waiting
// thread: the callback only copies it under the lock, so that it returns at once.
class ProgressKeeper final : public DownloadObserver {
public:
    void OnProgress(const DownloadProgress& progress) override {
        const std::lock_guard<std::mutex> hold(lock_);
        last_ = progress;
    }
    DownloadProgress Last() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return last_;
    }

private:
    mutable std::mutex lock_;
    DownloadProgress last_;  // guarded by lock_
};

// A download left waiting at the session lock (busy_timeout, or a stop asked for there) still
// holds its observer and may run later: the observer must live as long as the process. These
// few are the only ones kept so, and never released.
void KeepForParkedDownload(std::shared_ptr<ProgressKeeper> keeper) {
    static std::mutex lock;
    static std::vector<std::shared_ptr<ProgressKeeper>> parked;  // guarded by lock
    const std::lock_guard<std::mutex> hold(lock);
    parked.push_back(std::move(keeper));
}

std::string GaugeWords(const cli::AttachedGauge& gauge) {
    const bool tester = cli::FindGaugeKind(gauge.product_id)->family == GaugeFamily::Adhesion;
    return cli::GaugeKindName(gauge.product_id) + (tester ? " tester " : " gauge ") +
           cli::SerialWords(gauge);
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The Failure of a download that did not end well; nothing for Done and Cancelled.
void FailFor(const cli::DownloadOutcome& outcome, const cli::DownloadRequest& request) {
    const cli::AttachedGauge& gauge = request.gauge;
    switch (outcome.end) {
        case cli::DownloadEnd::Busy:
            throw Failure(cli::kExitBusy, "another download is running and did not finish within " +
                                              Seconds(request.busy_timeout_s) +
                                              " s; try again when it has ended (busy_timeout)");
        case cli::DownloadEnd::Stalled:
            throw Failure(cli::kExitGaugeStalled,
                          "the gauge stopped answering: " + GaugeWords(gauge) + " sent nothing for " +
                              Seconds(request.stall_timeout_s) +
                              " s. Check that it is switched on and awake and that its cable is "
                              "firmly plugged in; then try again (stall_timeout sets the limit)");
        case cli::DownloadEnd::TimedOut:
            throw Failure(cli::kExitTimedOut,
                          "the download of " + GaugeWords(gauge) + " did not finish in time");
        case cli::DownloadEnd::NotOpened:
            throw Failure(cli::kExitUnreachable, cli::GaugeKindName(gauge.product_id) + " " +
                                                     cli::SerialWords(gauge) + " at " +
                                                     gauge.location +
                                                     " cannot be opened: " + outcome.open_problem);
        case cli::DownloadEnd::Failed:
            throw Failure(cli::kExitTransferFailed,
                          "download of " + GaugeWords(gauge) + " failed: " +
                              cli::ResultMessage(outcome.result),
                          outcome.result);
        case cli::DownloadEnd::Cancelled:
        case cli::DownloadEnd::Done:
            break;
    }
}

// What the progress callable is given: the bytes received, and the whole response's bytes as the
// gauge's last progress report lets them be estimated (None before one, and for testers).
py::tuple ProgressArguments(uint64_t bytes, const std::optional<ProgressTotals>& totals) {
    if (!totals || totals->count == 0 || totals->total_counts == 0) {
        return py::make_tuple(bytes, py::none());
    }
    const double whole = static_cast<double>(bytes) * totals->total_counts / totals->count;
    return py::make_tuple(bytes, std::max<uint64_t>(bytes, static_cast<uint64_t>(whole + 0.5)));
}

NativeDownload Download(const std::optional<std::string>& serial,
                        const std::optional<std::string>& path, const std::string& units,
                        const py::object& progress, double stall_timeout, double busy_timeout,
                        const std::string& folder) {
    cli::DownloadRequest request;
    request.units = UnitsNamed(units);
    if (!(stall_timeout >= 0) || !(busy_timeout >= 0)) {
        throw Failure(cli::kExitUsage, "stall_timeout and busy_timeout take seconds, 0 or more");
    }
    request.stall_timeout_s = stall_timeout;
    request.busy_timeout_s = busy_timeout;
    {
        const py::gil_scoped_release unlocked;
        const cli::GaugeListing listing = cli::ListAttachedGauges();
        if (!listing.unreachable.empty()) throw Failure(cli::kExitUnreachable, listing.unreachable);
        const cli::GaugeChoice choice = cli::ChooseGauge(listing.gauges, serial, path);
        if (!choice.gauge) throw Failure(choice.status, choice.message);
        request.gauge = *choice.gauge;
    }
    request.family = cli::FindGaugeKind(request.gauge.product_id)->family;
    const bool tester = request.family == GaugeFamily::Adhesion;
    request.file = platform::path_from_utf8(folder) / (tester ? cli::kDataFileName
                                                              : cli::kDocumentName);

    PythonInterrupt interrupt;
    const platform::Event done = platform::Event::create(platform::ResetMode::Manual);
    if (!interrupt.ready() || !done) {
        throw Failure(cli::kExitTransferFailed, "cannot make the events a download waits on");
    }
    const int64_t started = static_cast<int64_t>(std::time(nullptr));
    cli::DownloadOutcome outcome;
    const auto keeper = std::make_shared<ProgressKeeper>();
    std::optional<py::error_already_set> raised;  // a KeyboardInterrupt, or the callable's error
    {
        const py::gil_scoped_release unlocked;
        std::ostringstream nowhere;
        cli::ProgressDisplay display(nowhere, false, 80, true);
        std::thread runner([&] {
            outcome = cli::RunDownload(request, interrupt, display, keeper.get());
            done.set();
        });
        std::pair<uint64_t, std::optional<ProgressTotals>> shown{0, std::nullopt};
        for (;;) {
            const platform::WaitResult woken = platform::wait_any({done.waitable()}, kTickMs);
            if (woken.status == platform::WaitStatus::Signalled) break;
            if (raised) continue;  // stopping: nothing more to hand over
            const py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() != 0) {
                raised.emplace();
                interrupt.request();
                continue;
            }
            const DownloadProgress last = keeper->Last();
            const std::pair<uint64_t, std::optional<ProgressTotals>> now{last.bytes, last.totals};
            const bool changed =
                now.first != shown.first || now.second.has_value() != shown.second.has_value() ||
                (now.second && (now.second->count != shown.second->count ||
                                now.second->total_counts != shown.second->total_counts));
            if (progress.is_none() || !changed) continue;
            shown = now;
            try {
                progress(*ProgressArguments(now.first, now.second));
            } catch (py::error_already_set& error) {
                raised.emplace(std::move(error));
                interrupt.request();
            }
        }
        runner.join();
    }
    if (outcome.stuck) KeepForParkedDownload(keeper);
    if (raised) {
        // The download was asked to stop; it ended however it could. What was asked raises.
        throw std::move(*raised);
    }
    FailFor(outcome, request);
    std::error_code missing;
    if (!fs::exists(request.file, missing)) {
        throw Failure(cli::kExitOutputFailed,
                      "the library could not write " + platform::utf8_from_path(request.file));
    }
    if (!progress.is_none()) progress(outcome.bytes, outcome.bytes);

    std::string reason;
    std::optional<cli::Download> model;
    {
        const py::gil_scoped_release unlocked;
        model = cli::LoadModel(request.file, !tester, request.units,
                               {cli::OutputFormat::Folders, cli::OutputFormat::Json}, reason, true);
        if (model) {
            JudgeAsOmbrix(*model);
            model->downloaded_at = started;
        }
    }
    if (!model) {
        throw Failure(cli::kExitTransferFailed,
                      "what " + GaugeWords(request.gauge) + " sent cannot be read: " + reason);
    }
    return NativeDownload{std::move(*model), request.file};
}

}  // namespace

void BindDownload(py::module_& module) {
    module.def("download", &Download, py::arg("serial"), py::arg("path"), py::arg("units"),
               py::arg("progress"), py::arg("stall_timeout"), py::arg("busy_timeout"),
               py::arg("folder"),
               "Downloads one gauge into `folder`, as `ombrix download` does.");
}

}  // namespace ombrix::python
