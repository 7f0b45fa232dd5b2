/*
 * Writes a command's messages and result paths in one style and flushes the stream after them. The
 * exit status and hint for an error come from the row that KindExitOf has for its kind, and each
 * Fail returns the status for the command to pass on.
 */
#include "cli/results.h"

#include "cli/exit_status.h"
#include "platform/text.h"

namespace ombrix::cli {

int Fail(std::ostream& err, int status, const std::string& message) {
    // A message that ends with a table has its line end already.
    err << "ombrix: " << message << (message.ends_with('\n') ? "" : "\n");
    err.flush();
    return status;
}

int Fail(std::ostream& err, const inspection::Error& error) {
    const KindExit& row = KindExitOf(error.kind);
    // A cancel is told without prefix, message or hint.
    if (error.kind == inspection::ErrorKind::Cancelled) {
        err << "cancelled\n";
        err.flush();
        return row.status;
    }
    return Fail(err, row.status, error.message + std::string(row.hint));
}

std::string LogLine(LogLevel level, std::string_view line) {
    const char* word = level == LogLevel::Debug     ? "debug"
                       : level == LogLevel::Info    ? "info"
                       : level == LogLevel::Warning ? "warning"
                                                    : "error";
    return "ombrix: log: " + std::string(word) + ": " + std::string(line) + "\n";
}

int FailPdf(std::ostream& err, const inspection::Error& error) {
    inspection::Error told = error;
    // Added to a copy, before Fail() puts the kind's hint at the end.
    told.message += "; everything else was written";
    return Fail(err, told);
}

void PrintMade(const std::vector<std::filesystem::path>& made, std::ostream& out) {
    for (const std::filesystem::path& path : made) {
        std::error_code error;
        // On an error this is false, and the path is printed without a separator.
        const bool directory = std::filesystem::is_directory(path, error);
        out << platform::utf8_from_path(directory ? path / "" : path) << "\n";
    }
    out.flush();
}

}  // namespace ombrix::cli
