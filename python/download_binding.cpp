// ombrix.download: the domain's download of a gauge (RunDownload) on a thread of its own, while
// the calling thread, without the GIL, waits for it (RunWatched); every tenth of a second it takes
// the GIL to hand the progress the download's listener was told to the Python callable and to let
// Python run its signal handlers. A KeyboardInterrupt (or any exception of the callable) asks the
// download to stop, as ombrix's Ctrl-C does, and is raised once the download has ended.
#include <ctime>
#include <memory>
#include <mutex>

#include "inspection/downloads/gauge_download.h"
#include "inspection/gauges/gauge_choice.h"
#include "inspection/gauges/gauge_kinds.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "platform/text.h"
#include "python/bindings.h"

namespace ombrix::python {

namespace {

namespace fs = std::filesystem;
using inspection::ErrorKind;

// The progress as the download's listener is told it, kept for the waiting thread: the callback
// only copies it under the lock, so that it returns at once. RunDownload returns only once the
// library's thread has ended, so this may live on the waiting thread's stack.
class ProgressKeeper final : public inspection::DownloadListener {
public:
    void OnProgress(const inspection::ProgressSnapshot& snapshot) override {
        const std::lock_guard<std::mutex> hold(lock_);
        last_ = snapshot;
    }
    inspection::ProgressSnapshot Last() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return last_;
    }

private:
    mutable std::mutex lock_;
    inspection::ProgressSnapshot last_;  // guarded by lock_
};

// What the progress callable is given: the bytes received, and the whole response's bytes as the
// gauge's last progress report lets them be estimated (None before one, and for testers).
py::tuple ProgressArguments(uint64_t bytes, const std::optional<ProgressTotals>& totals) {
    if (!totals || totals->count == 0 || totals->total_counts == 0) {
        return py::make_tuple(bytes, py::none());
    }
    const double whole = static_cast<double>(bytes) * totals->total_counts / totals->count;
    return py::make_tuple(bytes, std::max<uint64_t>(bytes, static_cast<uint64_t>(whole + 0.5)));
}

// Where a limit is set from Python, added to the words of the failure it gives.
inspection::Error WithPythonHint(inspection::Error error) {
    if (error.kind == ErrorKind::Busy) error.message += " (busy_timeout)";
    if (error.kind == ErrorKind::Stalled) error.message += " (stall_timeout sets the limit)";
    return error;
}

NativeDownload Download(const std::optional<std::string>& serial,
                        const std::optional<std::string>& path, const std::string& units,
                        const py::object& progress, double stall_timeout, double busy_timeout,
                        const std::string& folder, const std::vector<std::string>& rule_names,
                        const std::vector<std::pair<std::string, std::string>>& job_fields) {
    inspection::Job job = JobNamed(job_fields);
    inspection::DownloadRequest request;
    request.units = UnitsNamed(units);
    const std::vector<inspection::verdicts::RuleRequest> rules = RulesNamed(rule_names);
    if (!(stall_timeout >= 0) || !(busy_timeout >= 0)) {
        throw Failure(ErrorKind::Usage, "stall_timeout and busy_timeout take seconds, 0 or more");
    }
    request.stall_timeout_s = stall_timeout;
    request.busy_timeout_s = busy_timeout;
    {
        const py::gil_scoped_release unlocked;
        const inspection::Result<std::vector<inspection::AttachedGauge>> listed =
            inspection::ListAttachedGauges();
        if (!listed) throw Failure(listed.error());
        const inspection::GaugeChoice choice = inspection::ChooseGauge(*listed, {serial, path});
        if (!choice.gauge) {
            inspection::Error error = choice.gauge.error();
            if (choice.hint == inspection::ChoiceHint::NameASerial) {
                error.message += "; choose one with serial=...:\n" + choice.candidates;
            } else if (choice.hint == inspection::ChoiceHint::NameAPath) {
                error.message += "; choose one with path=...:\n" + choice.candidates;
            }
            throw Failure(std::move(error));
        }
        request.gauge = *choice.gauge;
    }
    request.family = inspection::FindGaugeKind(request.gauge.product_id)->family;
    const bool tester = request.family == inspection::GaugeFamily::Adhesion;
    request.file = platform::path_from_utf8(folder) /
                   (tester ? inspection::kDataFileName : inspection::kDocumentName);

    const int64_t started = static_cast<int64_t>(std::time(nullptr));
    ProgressKeeper keeper;
    inspection::DownloadOutcome outcome;
    std::pair<uint64_t, std::optional<ProgressTotals>> shown{0, std::nullopt};
    RunWatched(
        [&](const inspection::CancelToken& cancel) {
            outcome = inspection::RunDownload(request, cancel, keeper);
        },
        [&] {
            const inspection::ProgressSnapshot last = keeper.Last();
            const std::pair<uint64_t, std::optional<ProgressTotals>> now{last.bytes, last.totals};
            const bool changed =
                now.first != shown.first || now.second.has_value() != shown.second.has_value() ||
                (now.second && (now.second->count != shown.second->count ||
                                now.second->total_counts != shown.second->total_counts));
            if (progress.is_none() || !changed) return;
            shown = now;
            progress(*ProgressArguments(now.first, now.second));
        });
    if (outcome.error) throw Failure(WithPythonHint(std::move(*outcome.error)));
    if (!progress.is_none()) progress(outcome.bytes, outcome.bytes);

    std::optional<NativeDownload> loaded;
    RunWatched([&](const inspection::CancelToken&) {
        inspection::Result<inspection::Download> model = inspection::LoadModel(
            request.file, !tester, request.units,
            {inspection::OutputFormat::Folders, inspection::OutputFormat::Json}, true);
        if (!model) {
            throw Failure(ErrorKind::TransferFailed, "what " + inspection::GaugeWords(request.gauge) +
                                                          " sent cannot be read: " +
                                                          model.error().message);
        }
        inspection::JudgeModel(*model, rules, true);
        model->downloaded_at = started;
        model->job = std::move(job);
        loaded = NativeDownload{std::move(*model), request.file};
    });
    return std::move(*loaded);
}

}  // namespace

void BindDownload(py::module_& module) {
    module.def("download", &Download, py::arg("serial"), py::arg("path"), py::arg("units"),
               py::arg("progress"), py::arg("stall_timeout"), py::arg("busy_timeout"),
               py::arg("folder"), py::arg("rules") = std::vector<std::string>{},
               py::arg("job") = std::vector<std::pair<std::string, std::string>>{},
               "Downloads one gauge into `folder`, as `ombrix download` does.");
}

}  // namespace ombrix::python
