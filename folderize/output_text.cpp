#include "folderize/output_text.h"

#include <cstdarg>
#include <system_error>

#include "folderize/log.h"
#include "folderize/text_formats.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace ombrix::folderize {

namespace {

constexpr const char* kLogNotCreated = "cannot create %s: %s";
constexpr const char* kLogNotAppended = "cannot open %s to append: %s";
constexpr const char* kLogNotWritten = "cannot write %s: %s";

// Large enough that a million-line file costs a few hundred writes, small enough not to matter.
constexpr size_t kPendingLimit = 64 * 1024;

std::string errno_reason(int error) {
    if (error == 0) return "unknown error";
    return std::generic_category().message(error);
}

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

void append_with_crlf(std::string& bytes, std::string_view text) {
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
        bytes.append(text.substr(start, nl - start));
        bytes.append("\r\n");
        start = nl + 1;
    }
    bytes.append(text.substr(start));
}

}  // namespace

void AppendStoredTextBytes(std::string& bytes, std::string_view utf8) {
    if (is_ascii(utf8)) {
        append_with_crlf(bytes, utf8);
    } else {
        append_with_crlf(bytes, platform::latin1_from_utf8(utf8));
    }
}

std::string StoredTextBytes(std::string_view utf8) {
    std::string bytes;
    AppendStoredTextBytes(bytes, utf8);
    return bytes;
}

std::filesystem::path FileInFolder(std::string_view folder_utf8, std::string_view name) {
    return platform::path_from_utf8(folder_utf8) / platform::path_from_utf8(name);
}

OutputTextFile::OutputTextFile(const std::filesystem::path& path, Opening opening,
                               ombrix::LogSink& log)
    : path_(path), log_(log) {
    std::error_code error;
    const bool create = opening == Opening::Create;
    if (!file_.open(path, create ? platform::OutputFile::Opening::Create
                                 : platform::OutputFile::Opening::Append,
                    error)) {
        failed_ = true;
        LogLine(log_, ombrix::LogLevel::Error, create ? kLogNotCreated : kLogNotAppended,
                platform::utf8_from_path(path).c_str(), errno_reason(error.value()).c_str());
    }
}

OutputTextFile::~OutputTextFile() { Close(); }

void OutputTextFile::Write(std::string_view utf8) {
    if (!file_.is_open()) return;
    AppendStoredTextBytes(pending_, utf8);
    if (pending_.size() >= kPendingLimit) Flush();
}

void OutputTextFile::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    Write(text);
}

void OutputTextFile::Flush() {
    if (pending_.empty() || !file_.is_open() || write_error_) return;
    file_.write(pending_, write_error_);
    pending_.clear();
}

bool OutputTextFile::Close() {
    if (!file_.is_open()) return !failed_;
    Flush();
    std::error_code error = write_error_;
    std::error_code close_error;
    const bool closed = file_.close(close_error);
    if (!error && !closed) error = close_error;
    if (error) {
        failed_ = true;
        LogLine(log_, ombrix::LogLevel::Error, kLogNotWritten,
                platform::utf8_from_path(path_).c_str(), errno_reason(error.value()).c_str());
    }
    return !failed_;
}

}  // namespace ombrix::folderize
