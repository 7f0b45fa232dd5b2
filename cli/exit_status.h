// The exit statuses of ombrix, as --help, the man page and the README list them.
#pragma once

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

}  // namespace ombrix::cli
