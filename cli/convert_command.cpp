#include "cli/convert_command.h"

#include <algorithm>
#include <array>

#include "cli/conversion.h"
#include "cli/exit_status.h"
#include "cli/results.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

std::string UnitsWords(const Download& model) {
    const bool metric = model.units == UnitSystem::Metric;
    if (model.family == GaugeFamily::Climate)
        return metric ? "degrees Celsius" : "degrees Fahrenheit";
    return metric ? "microns" : "mils";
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
    std::error_code error;
    if (!std::filesystem::is_regular_file(input, error)) {
        return Fail(err, kExitInputFailed, "cannot read " + options.input + ": " +
                                               (error ? error.message() : "not a file"));
    }
    const bool is_document = LooksLikeDocument(input);
    std::string reason;
    const std::optional<Download> model =
        LoadModel(input, is_document, options.units.value_or(UnitSystem::Metric), options.formats,
                  reason);
    if (!model)
        return Fail(err, kExitInputFailed, "cannot convert " + options.input + ": " + reason);
    if (is_document && options.units && *options.units != model->units) {
        // A document's values were converted when it was downloaded; converting cannot change
        // them, and a file that names other units than its values hold would be wrong.
        return Fail(err, kExitUsage,
                    options.input + " holds its values in " + UnitsWords(*model) +
                        " (" + std::string(UnitSystemName(model->units)) +
                        "), as it was downloaded; leave out --units or download again in the "
                        "other units");
    }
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
    if (!WriteFormats(*model, input, options.formats, staging->folder(), reason)) {
        if (interrupt->requested().is_set()) return Cancelled(*staging, err);
        staging->Discard();
        return Fail(err, kExitOutputFailed, reason);
    }
    return PublishResults(*staging, *interrupt, out, err);
}

}  // namespace ombrix::cli
