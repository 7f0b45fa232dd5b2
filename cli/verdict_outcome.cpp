#include "cli/verdict_outcome.h"

#include "cli/exit_status.h"
#include "cli/results.h"
#include "inspection/results/judging.h"

namespace ombrix::cli {

bool VerdictsWanted(const Options& options) {
    return inspection::VerdictsWanted(options.formats, options.fail_on_verdict);
}

int VerdictStatus(const inspection::Download& model, const Options& options, int status,
                  std::ostream& err) {
    if (status != kExitSuccess) return status;
    const inspection::verdicts::VerdictTally tally = inspection::verdicts::TallyVerdicts(model);
    const std::string words = inspection::TallyWords(tally);
    if (words.empty()) return status;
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
