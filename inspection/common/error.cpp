/*
 * Turns an error kind into its fixed name and builds the common error for a cancelled request.
 */
#include "inspection/common/error.h"

namespace ombrix::inspection {

std::string_view ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Usage: return "Usage";
        case ErrorKind::NoSuchGauge: return "NoSuchGauge";
        case ErrorKind::CannotOpen: return "CannotOpen";
        case ErrorKind::Busy: return "Busy";
        case ErrorKind::Stalled: return "Stalled";
        case ErrorKind::TimedOut: return "TimedOut";
        case ErrorKind::TransferFailed: return "TransferFailed";
        case ErrorKind::InputFailed: return "InputFailed";
        case ErrorKind::OutputFailed: return "OutputFailed";
        case ErrorKind::ArchiveFault: return "ArchiveFault";
        case ErrorKind::Cancelled: return "Cancelled";
    }
    // Reached only by a value outside the enumerators; it reads as the kind a default Error has.
    return "TransferFailed";
}

Error CancelledError() { return Error(ErrorKind::Cancelled, "cancelled"); }

}  // namespace ombrix::inspection
