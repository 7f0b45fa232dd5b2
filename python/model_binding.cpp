// ombrix.load and the native side of a Download: the export model as ombrix's JSON document (the
// Python objects are read from it, so that they hold what `ombrix convert --format json` writes),
// and save() through the domain's results, as `ombrix convert` writes them.
#include <algorithm>

#include "inspection/export/json_writer.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "inspection/results/write_results.h"
#include "platform/text.h"
#include "python/bindings.h"

namespace ombrix::python {

namespace {

namespace fs = std::filesystem;
using inspection::OutputFormat;

OutputFormat FormatNamed(const std::string& name) {
    if (const std::optional<OutputFormat> format = inspection::FormatNamed(name)) return *format;
    throw Failure(inspection::ErrorKind::Usage,
                  "formats are " + std::string(inspection::FormatNameList()) + ", not \"" + name +
                      "\"");
}

// `path` as `ombrix convert` reads it, in `units` where given: a document holding the other units
// is converted into `scratch`. The model holds the verdicts of the rules the document asks for
// and of `rules`.
using JobFields = std::vector<std::pair<std::string, std::string>>;

NativeDownload Load(const std::string& path, const std::optional<std::string>& units,
                    const std::string& scratch, const std::vector<std::string>& rule_names,
                    const JobFields& job_fields) {
    inspection::Job job = JobNamed(job_fields);
    // (A plain value beside a flag: GCC sees an optional enum as read before it is set.)
    const bool units_given = units.has_value();
    const inspection::UnitSystem wanted =
        units_given ? UnitsNamed(*units) : inspection::UnitSystem::Metric;
    const std::vector<inspection::verdicts::RuleRequest> rules = RulesNamed(rule_names);
    std::optional<NativeDownload> loaded;
    RunWatched([&](const inspection::CancelToken&) {
        const fs::path input = platform::path_from_utf8(path);
        inspection::Result<inspection::LoadedInput> read =
            inspection::LoadInput(input, wanted, inspection::EveryFormat(), true);
        if (!read) throw Failure(read.error());
        // Judged on the values as the file holds them; a conversion keeps the verdicts.
        const std::optional<inspection::UnitSystem> shown =
            units_given && read->is_document ? std::optional(wanted) : std::nullopt;
        if (const std::vector<std::string> unfit =
                inspection::JudgeModel(read->model, rules, true, shown);
            !unfit.empty()) {
            throw Failure(inspection::ErrorKind::Usage, unfit.front() + " (" + path + ")");
        }
        if (units_given) {
            if (inspection::Status converted = inspection::ConvertInputInto(
                    *read, wanted, inspection::EveryFormat(), true,
                    platform::path_from_utf8(scratch), true);
                !converted) {
                throw Failure(converted.error());
            }
        }
        read->model.job = std::move(job);
        loaded = NativeDownload{std::move(read->model), read->file};
    });
    return std::move(*loaded);
}

// Writes `formats` of `download` into a new folder `folder` ("-2", "-3", ... added when the name
// is taken), with `job` in place of the download's own where given, the report on `paper`; the
// folder made. A PDF that cannot be printed is an OutputFailed that names the folder, where
// everything else was written.
std::string Save(NativeDownload& download, const std::string& folder,
                 const std::vector<std::string>& format_names,
                 const std::optional<JobFields>& job_fields, const std::optional<std::string>& paper) {
    inspection::ResultsPlan plan;
    if (paper) {
        if (*paper == "a4") {
            plan.report.paper = inspection::report::Paper::A4;
        } else if (*paper == "letter") {
            plan.report.paper = inspection::report::Paper::Letter;
        } else {
            throw Failure(inspection::ErrorKind::Usage,
                          "paper takes \"a4\" or \"letter\", not \"" + *paper + "\"");
        }
    }
    // The job of this save only: the download keeps its own, which the swap gives back however
    // the save ends.
    struct JobSwap {
        inspection::Job& held;
        inspection::Job other;
        bool swapped;
        ~JobSwap() {
            if (swapped) std::swap(held, other);
        }
    } swap{download.model.job, job_fields ? JobNamed(*job_fields) : inspection::Job{},
           job_fields.has_value()};
    if (swap.swapped) std::swap(swap.held, swap.other);
    for (const std::string& name : format_names) {
        const OutputFormat format = FormatNamed(name);
        if (std::find(plan.formats.begin(), plan.formats.end(), format) == plan.formats.end()) {
            plan.formats.push_back(format);
        }
    }
    if (download.model.family == inspection::GaugeFamily::Adhesion &&
        std::find(plan.formats.begin(), plan.formats.end(), OutputFormat::Xml) !=
            plan.formats.end()) {
        throw Failure(inspection::ErrorKind::Usage,
                      "xml is the download document of thickness and climate gauges; a tester "
                      "sends an adhesion data file");
    }
    std::string made;
    RunWatched([&](const inspection::CancelToken& cancel) {
        const fs::path target = fs::absolute(platform::path_from_utf8(folder));
        inspection::Result<inspection::OutputStaging> staging = inspection::OutputStaging::Create(
            target.parent_path(), platform::utf8_from_path(target.filename()));
        if (!staging) throw Failure(staging.error());
        const inspection::Result<inspection::Published> published =
            inspection::WriteResults(download.model, download.file, plan, *staging, cancel);
        if (!published) throw Failure(published.error());
        made = platform::utf8_from_path(published->where);
        if (published->pdf_error) {
            inspection::Error error = *published->pdf_error;
            error.message += "; everything else was written to " + made;
            throw Failure(std::move(error));
        }
    });
    return made;
}

}  // namespace

void BindModel(py::module_& module) {
    py::class_<NativeDownload>(module, "NativeDownload",
                               "The native side of an ombrix.Download: use that class instead.")
        .def("json", [](const NativeDownload& d) { return inspection::DownloadJson(d.model); },
             "The download as `ombrix convert --format json` writes it.")
        .def_property_readonly(
            "file", [](const NativeDownload& d) { return platform::utf8_from_path(d.file); },
            "The download document or adhesion data file the download was made from.")
        .def("save", &Save, py::arg("folder"), py::arg("formats"), py::arg("job") = py::none(),
             py::arg("paper") = py::none(),
             "Writes the formats into the new folder `folder`; the folder made.");
    module.def("load", &Load, py::arg("path"), py::arg("units"), py::arg("scratch"),
               py::arg("rules") = std::vector<std::string>{}, py::arg("job") = JobFields{},
               "A saved document or adhesion data file, as `ombrix convert` reads it.");
}

}  // namespace ombrix::python
