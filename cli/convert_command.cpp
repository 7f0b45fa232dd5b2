#include "cli/convert_command.h"

#include <algorithm>

#include "cli/command_interrupt.h"
#include "cli/exit_status.h"
#include "cli/results.h"
#include "cli/verdict_outcome.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "inspection/results/result_names.h"
#include "inspection/results/write_results.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

using inspection::Publication;

// convert and report: the file read, judged, converted when --units asks for other units, and
// its outputs written and published.
int ConvertFile(const Options& options, Publication publication, std::ostream& out,
                std::ostream& err) {
    const std::filesystem::path input = platform::path_from_utf8(options.input);
    inspection::Result<inspection::Job> job = JobOf(options);
    if (!job) return Fail(err, job.error());
    const bool judged = VerdictsWanted(options);
    inspection::Result<inspection::LoadedInput> loaded = inspection::LoadInput(
        input, options.units.value_or(UnitSystem::Metric), options.formats, judged);
    if (!loaded) return Fail(err, loaded.error());
    // A rule that cannot judge this file is a slip on the command line, told before anything is
    // written. The values are judged as the file holds them; a document converted into other
    // units keeps these verdicts, their findings written in its new units.
    const std::optional<UnitSystem> shown =
        loaded->is_document ? options.units : std::optional<UnitSystem>();
    if (const std::vector<std::string> unfit =
            inspection::JudgeModel(loaded->model, options.rules, judged, shown);
        !unfit.empty()) {
        return Fail(err, kExitUsage, unfit.front() + " (" + options.input + ")");
    }
    const bool xml = std::find(options.formats.begin(), options.formats.end(),
                               OutputFormat::Xml) != options.formats.end();
    if (!loaded->is_document && xml) {
        return Fail(err, kExitUsage,
                    "--format xml is the download document of thickness and climate gauges; " +
                        options.input + " is an adhesion data file");
    }

    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    // The results are made in a staging folder and moved out under a name nobody has taken, so
    // that nothing existing is ever replaced and nothing half-written ever seen.
    inspection::Result<inspection::OutputStaging> staging = inspection::OutputStaging::Create(
        platform::path_from_utf8(options.out), inspection::ConversionName(input));
    if (!staging) return Fail(err, staging.error());
    interrupt->SetStaging(staging->folder());
    if (options.units) {
        if (inspection::Status converted =
                inspection::ConvertInputInto(*loaded, *options.units, options.formats, judged,
                                             staging->folder(), xml);
            !converted) {
            return Fail(err, converted.error());
        }
    }
    // Given once the file is read (and converted, which makes its model anew).
    loaded->model.job = std::move(*job);
    VerboseLog converter_log(options.verbose, err);
    inspection::ResultsPlan plan;
    plan.formats = options.formats;
    plan.publication = publication;
    plan.report.paper = options.paper;
    plan.log = converter_log.Sink();
    if (loaded->scratch) plan.scratch = loaded->file;
    const inspection::Result<inspection::Published> made =
        inspection::WriteResults(loaded->model, loaded->file, plan, *staging, interrupt->Token());
    interrupt->SetStaging({});
    if (!made) return Fail(err, made.error());
    PrintMade(made->made, out);
    if (made->pdf_error) FailPdf(err, *made->pdf_error);
    const int status = VerdictStatus(loaded->model, options, kExitSuccess, err);
    return status == kExitSuccess && made->pdf_error ? kExitOutputFailed : status;
}

}  // namespace

int ConvertCommand(const Options& options, std::ostream& out, std::ostream& err) {
    return ConvertFile(options, Publication::Folder, out, err);
}

int ReportCommand(const Options& options, std::ostream& out, std::ostream& err) {
    return ConvertFile(options, Publication::File, out, err);
}

}  // namespace ombrix::cli
