#include "cli/convert_command.h"

#include <algorithm>
#include <array>

#include "cli/conversion.h"
#include "cli/conversion_watch.h"
#include "cli/exit_status.h"
#include "cli/free_name.h"
#include "cli/results.h"
#include "cli/verdict_outcome.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

// Report names tried beside a taken one: NAME.html, NAME-2.html, ...
constexpr int kMaxReportNames = 100;

// A document converted into other units is written into the staging folder under this name and
// removed before the results are published, unless the download document itself is asked for.
constexpr const char* kConvertedDocumentName = ".converted-download.xml";

// The file a convert or report command names, and what its outputs are made from.
struct Input {
    std::filesystem::path file;  // the input, or its document converted into the asked units
    bool is_document = false;
    std::optional<Download> model;
};

// The model of the file a convert or report command names, as deep as its formats need; nothing,
// with the status written on `err`, when it cannot be read or does not fit the options.
std::optional<Download> LoadInput(const Options& options, bool& is_document, int& status,
                                  std::ostream& err) {
    const std::filesystem::path input = platform::path_from_utf8(options.input);
    std::error_code error;
    if (!std::filesystem::is_regular_file(input, error)) {
        status = Fail(err, kExitInputFailed, "cannot read " + options.input + ": " +
                                                 (error ? error.message() : "not a file"));
        return std::nullopt;
    }
    is_document = LooksLikeDocument(input);
    std::string reason;
    std::optional<Download> model =
        LoadModel(input, is_document, options.units.value_or(UnitSystem::Metric), options.formats,
                  reason, VerdictsWanted(options));
    if (!model) {
        status = Fail(err, kExitInputFailed, "cannot convert " + options.input + ": " + reason);
        return std::nullopt;
    }
    // A rule that cannot judge this file is a slip on the command line, told before anything is
    // written (a file converted into other units is judged again once converted).
    if (const std::vector<std::string> unfit = JudgeModel(*model, options); !unfit.empty()) {
        status = Fail(err, kExitUsage, unfit.front() + " (" + options.input + ")");
        return std::nullopt;
    }
    return model;
}

// The model the outputs are made from: `model` itself, or, when --units asks a document for other
// units than it holds, the model of the document rewritten in those units, written into `folder`.
// Nothing, with the status written on `err`, when the document cannot be converted.
std::optional<Input> ConvertedInput(const Options& options,
                                    const std::vector<OutputFormat>& formats, Download model,
                                    bool is_document, const std::filesystem::path& folder,
                                    int& status, std::ostream& err) {
    Input result{platform::path_from_utf8(options.input), is_document, std::nullopt};
    if (!is_document || !options.units || *options.units == model.units) {
        result.model = std::move(model);
        return result;
    }
    const bool keep =
        std::find(formats.begin(), formats.end(), OutputFormat::Xml) != formats.end();
    const std::filesystem::path target = folder / (keep ? kDocumentName : kConvertedDocumentName);
    std::string reason;
    result.model = ConvertDocument(result.file, model, *options.units, target, formats,
                                   reason, VerdictsWanted(options));
    if (!result.model) {
        status = Fail(err, kExitInputFailed, "cannot convert " + options.input + ": " + reason);
        return std::nullopt;
    }
    result.file = target;
    JudgeModel(*result.model, options);
    return result;
}

}  // namespace

std::string ConversionName(const std::filesystem::path& input) {
    std::string name = platform::utf8_from_path(input.filename());
    for (const std::string_view suffix : {".xml", ".px.dat", ".dat"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    if (name.empty() || name.front() == '.') name = "converted" + name;
    return name;
}

int ConvertCommand(const Options& options, std::ostream& out, std::ostream& err) {
    const std::filesystem::path input = platform::path_from_utf8(options.input);
    bool is_document = false;
    int status = kExitSuccess;
    std::optional<Download> loaded = LoadInput(options, is_document, status, err);
    if (!loaded) return status;
    std::string reason;
    if (!is_document &&
        std::find(options.formats.begin(), options.formats.end(), OutputFormat::Xml) !=
            options.formats.end()) {
        return Fail(err, kExitUsage,
                    "--format xml is the download document of thickness and climate gauges; " +
                        options.input + " is an adhesion data file");
    }

    const std::unique_ptr<platform::InterruptWatch> interrupt = platform::InterruptWatch::install();
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    std::optional<OutputStaging> staging =
        OutputStaging::Create(platform::path_from_utf8(options.out), ConversionName(input), reason);
    if (!staging) return Fail(err, kExitOutputFailed, reason);
    const std::optional<Input> source =
        ConvertedInput(options, options.formats, std::move(*loaded), is_document,
                       staging->folder(), status, err);
    if (!source) return status;
    const Download& model = *source->model;
    const ConversionWatch watch(*interrupt, staging->folder(), err);
    if (!WriteFormats(model, source->file, options.formats, staging->folder(), reason,
                      watch.Check())) {
        if (watch.Cancelled()) return Cancelled(*staging, err);
        staging->Discard();
        return Fail(err, kExitOutputFailed, reason);
    }
    if (source->file.filename() == kConvertedDocumentName) {
        std::error_code error;
        std::filesystem::remove(source->file, error);
    }
    return VerdictStatus(model, options, PublishResults(*staging, *interrupt, out, err), err);
}

int ReportCommand(const Options& options, std::ostream& out, std::ostream& err) {
    const std::filesystem::path input = platform::path_from_utf8(options.input);
    bool is_document = false;
    int status = kExitSuccess;
    std::optional<Download> loaded = LoadInput(options, is_document, status, err);
    if (!loaded) return status;
    const std::unique_ptr<platform::InterruptWatch> interrupt = platform::InterruptWatch::install();
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    // The page is made in a staging folder and moved out under a name nobody has taken, so that
    // an existing report is never replaced and a half-written one never seen.
    const std::filesystem::path out_dir = platform::path_from_utf8(options.out);
    const std::string name = ConversionName(input);
    std::string reason;
    std::optional<OutputStaging> staging = OutputStaging::Create(out_dir, name, reason);
    if (!staging) return Fail(err, kExitOutputFailed, reason);
    // The converted document, if any, goes with the staging folder.
    const std::optional<Input> source =
        ConvertedInput(options, {OutputFormat::Report}, std::move(*loaded), is_document,
                       staging->folder(), status, err);
    if (!source) return status;
    const std::optional<Download>& model = source->model;
    const ConversionWatch watch(*interrupt, staging->folder(), err);
    if (!WriteFormats(*model, source->file, {OutputFormat::Report}, staging->folder(), reason,
                      watch.Check())) {
        if (watch.Cancelled()) return Cancelled(*staging, err);
        staging->Discard();
        return Fail(err, kExitOutputFailed, reason);
    }
    if (interrupt->requested().is_set()) return Cancelled(*staging, err);
    const std::filesystem::path written = staging->folder() / kReportName;
    const FreeNameMove moved = MoveToFreeName(written, out_dir, name, ".html", kMaxReportNames);
    staging->Discard();
    if (moved.moved_to) {
        out << platform::utf8_from_path(*moved.moved_to) << "\n";
        return VerdictStatus(*model, options, kExitSuccess, err);
    }
    if (moved.error) {
        return Fail(err, kExitOutputFailed,
                    "cannot put the report at " + platform::utf8_from_path(moved.failed_at) +
                        ": " + moved.error.message());
    }
    return Fail(err, kExitOutputFailed,
                "cannot find a free name for " + name + ".html in " + options.out);
}

}  // namespace ombrix::cli
