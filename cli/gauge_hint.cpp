/*
 * Adds the option to use and the candidates to the error's message, then lets Fail report it and
 * give the exit status.
 */
#include "cli/gauge_hint.h"

#include "cli/results.h"

namespace ombrix::cli {

int FailChoice(std::ostream& err, const inspection::GaugeChoice& choice) {
    // `choice` must be a refusal, for only then is there an error to read. The text is added to a
    // copy.
    inspection::Error error = choice.gauge.error();
    switch (choice.hint) {
        case inspection::ChoiceHint::NameASerial:
            error.message += "; choose one with --serial:\n" + choice.candidates;
            break;
        case inspection::ChoiceHint::NameAPath:
            error.message += "; choose one with --path:\n" + choice.candidates;
            break;
        case inspection::ChoiceHint::None:
            break;
    }
    return Fail(err, error);
}

}  // namespace ombrix::cli
