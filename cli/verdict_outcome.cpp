#include "cli/verdict_outcome.h"

#include <algorithm>

#include "cli/exit_status.h"
#include "cli/results.h"
#include "cli/verdicts/verdicts.h"

namespace ombrix::cli {

bool VerdictsWanted(const Options& options) {
    return options.fail_on_verdict ||
           std::any_of(options.formats.begin(), options.formats.end(), [](OutputFormat f) {
               return f == OutputFormat::Csv || f == OutputFormat::Json ||
                      f == OutputFormat::Report;
           });
}

std::vector<std::string> JudgeModel(Download& model, const Options& options) {
    if (!VerdictsWanted(options)) return verdicts::UnfitRules(model.family, options.rules);
    std::vector<std::string> unfit;
    verdicts::ApplyVerdicts(model, options.rules, unfit);
    return unfit;
}

int VerdictStatus(const Download& model, const Options& options, int status, std::ostream& err) {
    if (status != kExitSuccess) return status;
    const verdicts::VerdictTally tally = verdicts::TallyVerdicts(model);
    const size_t total = tally.passed + tally.failed + tally.not_judged;
    if (total == 0) return status;
    const std::string words = std::to_string(tally.passed) + " passed, " +
                              std::to_string(tally.failed) + " failed, " +
                              std::to_string(tally.not_judged) + " not judged";
    if (options.fail_on_verdict && tally.failed + tally.not_judged > 0) {
        return Fail(err, kExitVerdictFailed, "verdicts: " + words + " (--fail-on-verdict)");
    }
    // A download tells what it did in a line on standard error; convert and report say nothing
    // when all went well.
    if (!options.quiet && options.command == Command::Download) {
        err << "verdicts: " << words << "\n";
    }
    return status;
}

}  // namespace ombrix::cli
