// How a command speaks: an error told in the program's words with its exit status, the paths of
// what it made, and with --verbose the library's and the converter's log lines.
#pragma once

#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/common/error.h"
#include "lib/common/log_sink.h"

namespace ombrix::cli {

// "ombrix: <message>" on `err`; returns `status`.
int Fail(std::ostream& err, int status, const std::string& message);

// The error in the program's words (its kind's hint added; "cancelled" for a cancel) on `err`;
// its kind's exit status.
int Fail(std::ostream& err, const inspection::Error& error);

// A PDF that could not be printed while everything else was published: the error in the
// program's words, saying that the rest was written; its kind's exit status (5).
int FailPdf(std::ostream& err, const inspection::Error& error);

// The path of each thing made, one per line, folders with a separator at the end.
void PrintMade(const std::vector<std::filesystem::path>& made, std::ostream& out);

// A log line as --verbose shows it: "ombrix: log: info: <line>\n".
std::string LogLine(LogLevel level, std::string_view line);

// The log lines of a command that writes results (the converter's), on `err` as LogLine() says
// them; the sink to give is Sink(): none without --verbose.
class VerboseLog final : public LogSink {
public:
    VerboseLog(bool verbose, std::ostream& err) : verbose_(verbose), err_(err) {}
    LogSink* Sink() { return verbose_ ? this : nullptr; }
    void Log(LogLevel level, std::string_view line) override {
        const std::lock_guard<std::mutex> hold(lock_);
        err_ << LogLine(level, line);
        err_.flush();
    }

private:
    const bool verbose_;
    std::ostream& err_;
    std::mutex lock_;  // lines may come from more than one thread
};

}  // namespace ombrix::cli
