// The exit statuses of ombrix, as --help, the man page and the README list them, and the one
// table that turns the domain's kinds of failure into them.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "inspection/common/error.h"

namespace ombrix::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitTransferFailed = 1,    // the download failed (a lost cable, a refused request, ...)
    kExitUsage = 2,             // the command line is wrong or names no single gauge
    kExitNoSuchGauge = 3,       // no gauge attached, or none with the serial number asked for
    kExitGaugeStalled = 4,      // the gauge stopped answering for --stall-timeout seconds
    kExitOutputFailed = 5,      // an output could not be written; nothing was left half-made
    kExitInputFailed = 6,       // convert: the file cannot be read or is no download
    kExitBusy = 7,              // another download kept the gauges busy beyond --busy-timeout
    kExitVerdictFailed = 8,     // --fail-on-verdict: a verdict failed or could not be judged
    kExitUnreachable = 9,       // a gauge cannot be opened, or the gauge simulator not reached
    kExitTimedOut = 10,         // the transfer had not finished when --timeout ran out
    kExitArchiveFaults = 11,    // archive check found a fault
    kExitCancelled = 130,       // Ctrl-C, SIGINT, SIGTERM, the console closed
};

struct KindExit {
    inspection::ErrorKind kind;
    ExitStatus status;
    std::string_view hint;  // added to the error's words: the option that sets the limit
};

// One row per kind of failure, in the order of inspection::kErrorKinds.
inline constexpr KindExit kKindExits[] = {
    {inspection::ErrorKind::Usage, kExitUsage, ""},
    {inspection::ErrorKind::NoSuchGauge, kExitNoSuchGauge, ""},
    {inspection::ErrorKind::CannotOpen, kExitUnreachable, ""},
    {inspection::ErrorKind::Busy, kExitBusy, " (--busy-timeout sets the limit)"},
    {inspection::ErrorKind::Stalled, kExitGaugeStalled, " (--stall-timeout sets the limit)"},
    {inspection::ErrorKind::TimedOut, kExitTimedOut, " (--timeout sets the limit)"},
    {inspection::ErrorKind::TransferFailed, kExitTransferFailed, ""},
    {inspection::ErrorKind::InputFailed, kExitInputFailed, ""},
    {inspection::ErrorKind::OutputFailed, kExitOutputFailed, ""},
    {inspection::ErrorKind::ArchiveFault, kExitArchiveFaults, ""},
    {inspection::ErrorKind::Cancelled, kExitCancelled, ""},
};

// Every kind has its row, in the domain's order.
static_assert(std::size(kKindExits) == std::size(inspection::kErrorKinds));
static_assert([] {
    for (size_t i = 0; i < std::size(kKindExits); ++i) {
        if (kKindExits[i].kind != inspection::kErrorKinds[i]) return false;
    }
    return true;
}());

constexpr const KindExit& KindExitOf(inspection::ErrorKind kind) {
    for (const KindExit& row : kKindExits) {
        if (row.kind == kind) return row;
    }
    return kKindExits[6];  // TransferFailed
}

constexpr int ExitStatusOf(inspection::ErrorKind kind) { return KindExitOf(kind).status; }

}  // namespace ombrix::cli
