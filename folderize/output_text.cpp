/*
 * Turns UTF-8 text into the stored form of one byte per character and gathers it in a buffer for
 * one output file. Text that needs no conversion goes straight into that buffer; other text is
 * rewritten by StoredTextBytes first. The buffer reaches the file when the next piece does not fit
 * or when the file closes. A failed write is only remembered and later bytes are dropped, until
 * Close, which the destructor also runs, logs the reason.
 */
#include "folderize/output_text.h"

#include <cstdarg>
#include <cstring>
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

// Code 0 names no failure, so it gets wording of its own instead of the system's text for it.
std::string errno_reason(int error) {
    if (error == 0) return "unknown error";
    return std::generic_category().message(error);
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Copies the stretches between line feeds and puts CR LF in place of each, so "a\nb" is stored as
// four bytes.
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
    // ASCII has the same bytes in UTF-8 and in the stored form, so the conversion can be skipped.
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

// Trailing white space is copied too but left outside the returned end, and it counts against
// `room`: "12.5 " needs room for five characters and gives out + 4. Null may come after part of
// the text was copied, so the caller must then make the field anew.
char* PutPlainTrimmedText(char* out, size_t room, const char* raw) {
    if (!raw) return out;
    while (is_xml_space(*raw)) ++raw;
    char* end = out;  // after the last character that is no white space
    for (size_t i = 0; raw[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x80 || c == '\n' || i == room) return nullptr;
        out[i] = raw[i];
        if (!is_xml_space(raw[i])) end = out + i + 1;
    }
    return end;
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
        // Remembered so that Close returns false without logging a second time.
        failed_ = true;
        LogLine(log_, ombrix::LogLevel::Error, create ? kLogNotCreated : kLogNotAppended,
                platform::utf8_from_path(path).c_str(), errno_reason(error.value()).c_str());
    }
}

OutputTextFile::~OutputTextFile() { Close(); }

void OutputTextFile::Write(std::string_view utf8) {
    if (!file_.is_open()) return;
    WriteText(utf8);
}

void OutputTextFile::WriteText(std::string_view utf8) {
    // Nearly every text is plain ASCII on one line: copied as it stands.
    for (const char c : utf8) {
        if (c == '\n' || static_cast<unsigned char>(c) >= 0x80) {
            WriteAscii(StoredTextBytes(utf8));
            return;
        }
    }
    WriteAscii(utf8);
}

void OutputTextFile::WriteTrimmedText(const char* raw) {
    if (!raw) return;
    while (is_xml_space(*raw)) ++raw;
    // One pass finds the end of the text without its trailing white space and whether it is plain
    // ASCII on one line (values are a few characters).
    const char* end = raw;
    bool plain = true;
    for (const char* p = raw; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Trailing white space is tested as well, so "5\n" goes through WriteText although its
        // trimmed text is plain; the bytes come out the same.
        if (c >= 0x80 || c == '\n') plain = false;
        if (!is_xml_space(*p)) end = p + 1;
    }
    const std::string_view text(raw, static_cast<size_t>(end - raw));
    if (plain) {
        WriteAscii(text);
    } else {
        WriteText(text);
    }
}

void OutputTextFile::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    Write(text);
}

void OutputTextFile::Flush() {
    const std::string_view pending(pending_.get(), pending_size_);
    // Reset before the checks, so that WriteAscii finds room again even when the file never opened
    // or a write failed and the bytes are dropped.
    pending_size_ = 0;
    if (pending.empty() || !file_.is_open() || write_error_) return;
    file_.write(pending, write_error_);
}

void OutputTextFile::WriteLarge(std::string_view bytes) {
    if (!file_.is_open() || write_error_) return;
    file_.write(bytes, write_error_);
}

bool OutputTextFile::Close() {
    if (!file_.is_open()) return !failed_;
    Flush();
    // Taken after Flush, since the last buffered bytes may be the ones that fail.
    std::error_code error = write_error_;
    std::error_code close_error;
    const bool closed = file_.close(close_error);
    // An earlier write failure is reported in preference to one from closing.
    if (!error && !closed) error = close_error;
    if (error) {
        failed_ = true;
        LogLine(log_, ombrix::LogLevel::Error, kLogNotWritten,
                platform::utf8_from_path(path_).c_str(), errno_reason(error.value()).c_str());
    }
    return !failed_;
}

}  // namespace ombrix::folderize
