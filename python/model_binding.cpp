// ombrix.load and the native side of a Download: the export model as ombrix's JSON document (the
// Python objects are read from it, so that they hold what `ombrix convert --format json` writes),
// and save() through the writers of `ombrix convert`.
#include <algorithm>

#include "cli/command_line.h"
#include "cli/conversion.h"
#include "cli/exit_status.h"
#include "cli/export/json_writer.h"
#include "cli/output_staging.h"
#include "cli/verdict_outcome.h"
#include "platform/text.h"
#include "python/bindings.h"

namespace ombrix::python {

namespace {

namespace fs = std::filesystem;

cli::OutputFormat FormatNamed(const std::string& name) {
    for (const cli::OutputFormat format : EveryFormat()) {
        if (cli::FormatName(format) == name) return format;
    }
    throw Failure(cli::kExitUsage, "formats are folders, csv, json, xml and report, not \"" +
                                       name + "\"");
}

// `path` as `ombrix convert` reads it, in `units` where given: a document holding the other units
// is converted into `scratch`. The model holds the verdicts of the rules the document asks for.
NativeDownload Load(const std::string& path, const std::optional<std::string>& units,
                    const std::string& scratch) {
    // (A plain value beside a flag: GCC sees an optional enum as read before it is set.)
    const bool units_given = units.has_value();
    const cli::UnitSystem wanted = units_given ? UnitsNamed(*units) : cli::UnitSystem::Metric;
    const py::gil_scoped_release unlocked;
    const fs::path input = platform::path_from_utf8(path);
    std::error_code error;
    if (!fs::is_regular_file(input, error)) {
        throw Failure(cli::kExitInputFailed,
                      "cannot read " + path + ": " + (error ? error.message() : "not a file"));
    }
    const bool is_document = cli::LooksLikeDocument(input);
    std::string reason;
    std::optional<cli::Download> model =
        cli::LoadModel(input, is_document, wanted, EveryFormat(), reason, true);
    if (!model) throw Failure(cli::kExitInputFailed, "cannot convert " + path + ": " + reason);
    NativeDownload loaded{std::move(*model), input};
    if (is_document && units_given && wanted != loaded.model.units) {
        const fs::path target = platform::path_from_utf8(scratch) / cli::kDocumentName;
        model = cli::ConvertDocument(input, loaded.model, wanted, target, EveryFormat(), reason, true);
        if (!model) throw Failure(cli::kExitInputFailed, "cannot convert " + path + ": " + reason);
        loaded = NativeDownload{std::move(*model), target};
    }
    JudgeAsOmbrix(loaded.model);
    return loaded;
}

// Writes `formats` of `download` into a new folder `folder` ("-2", "-3", ... added when the name
// is taken); the folder made.
std::string Save(const NativeDownload& download, const std::string& folder,
                 const std::vector<std::string>& format_names) {
    std::vector<cli::OutputFormat> formats;
    for (const std::string& name : format_names) {
        const cli::OutputFormat format = FormatNamed(name);
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
            formats.push_back(format);
        }
    }
    if (download.model.family == GaugeFamily::Adhesion &&
        std::find(formats.begin(), formats.end(), cli::OutputFormat::Xml) != formats.end()) {
        throw Failure(cli::kExitUsage,
                      "xml is the download document of thickness and climate gauges; a tester "
                      "sends an adhesion data file");
    }
    const py::gil_scoped_release unlocked;
    const fs::path target = fs::absolute(platform::path_from_utf8(folder));
    std::string reason;
    std::optional<cli::OutputStaging> staging = cli::OutputStaging::Create(
        target.parent_path(), platform::utf8_from_path(target.filename()), reason);
    if (!staging) throw Failure(cli::kExitOutputFailed, reason);
    if (!cli::WriteFormats(download.model, download.file, formats, staging->folder(), reason)) {
        throw Failure(cli::kExitOutputFailed, reason);
    }
    const std::optional<fs::path> published = staging->Publish(reason);
    if (!published) throw Failure(cli::kExitOutputFailed, reason);
    return platform::utf8_from_path(*published);
}

}  // namespace

const std::vector<cli::OutputFormat>& EveryFormat() {
    static const std::vector<cli::OutputFormat> every = {
        cli::OutputFormat::Folders, cli::OutputFormat::Csv, cli::OutputFormat::Json,
        cli::OutputFormat::Xml, cli::OutputFormat::Report};
    return every;
}

void JudgeAsOmbrix(cli::Download& model) {
    cli::Options options;
    options.formats = {cli::OutputFormat::Json};
    cli::JudgeModel(model, options);
}

void BindModel(py::module_& module) {
    py::class_<NativeDownload>(module, "NativeDownload",
                               "The native side of an ombrix.Download: use that class instead.")
        .def("json", [](const NativeDownload& d) { return cli::DownloadJson(d.model); },
             "The download as `ombrix convert --format json` writes it.")
        .def_property_readonly(
            "file", [](const NativeDownload& d) { return platform::utf8_from_path(d.file); },
            "The download document or adhesion data file the download was made from.")
        .def("save", &Save, py::arg("folder"), py::arg("formats"),
             "Writes the formats into the new folder `folder`; the folder made.");
    module.def("load", &Load, py::arg("path"), py::arg("units"), py::arg("scratch"),
               "A saved document or adhesion data file, as `ombrix convert` reads it.");
}

}  // namespace ombrix::python
