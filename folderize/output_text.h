// The rules of every file folderize writes.
//
// The files are read by other software that expects one byte per character and CR LF line ends,
// whatever platform wrote them. Texts inside folderize are UTF-8; on their way out every character
// from U+0000 to U+00FF becomes the byte of the same value, every other character becomes '?', each
// "\n" becomes CR LF, and no byte-order mark is written.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "base/log_sink.h"
#include "platform/files.h"

namespace ombrix::folderize {

// The bytes stored for a UTF-8 text.
std::string StoredTextBytes(std::string_view utf8);
void AppendStoredTextBytes(std::string& bytes, std::string_view utf8);

// A text as the document holds it (null: none), its white space at both ends removed as
// Node::text() removes it, copied to `out` when it is plain ASCII on one line and has at most
// `room` characters: the end of the copy. Null for any other text, which
// OutputTextFile::WriteTrimmedText writes.
char* PutPlainTrimmedText(char* out, size_t room, const char* raw);

// A file inside a batch folder, joined with the platform's separator.
std::filesystem::path FileInFolder(std::string_view folder_utf8, std::string_view name);

// One output file, written through the rules above. A file that cannot be opened, written or
// closed is reported once to `log` (an error), naming the file and the system's reason. Files are never
// opened through a symbolic link, nor when something other than a plain file has their name: the
// output prefix may lead into a folder that others can write into.
class OutputTextFile {
public:
    enum class Opening {
        Create,  // made, or emptied when it exists
        Append,  // an existing file, written at its end; never created
    };

    OutputTextFile(const std::filesystem::path& path, Opening opening, ombrix::LogSink& log);
    ~OutputTextFile();
    OutputTextFile(const OutputTextFile&) = delete;
    OutputTextFile& operator=(const OutputTextFile&) = delete;

    bool is_open() const { return file_.is_open(); }

    void Write(std::string_view utf8);
    // A line put together piece by piece, each written as it stands (no line of its own is
    // made): text of our own that is plain ASCII without line ends (separators, numbers, dates
    // we formatted), a text of the document under the rules above (WriteTrimmedText: a text as
    // the document holds it, its white space at both ends removed as Node::text() removes it;
    // nothing for null), and the line end.
    void WriteAscii(std::string_view ascii) {
        if (ascii.size() > kPendingSpace - pending_size_) Flush();
        if (ascii.size() > kPendingSpace) {
            WriteLarge(ascii);
            return;
        }
        std::memcpy(pending_.get() + pending_size_, ascii.data(), ascii.size());
        pending_size_ += ascii.size();
    }
    void WriteText(std::string_view utf8);
    void WriteTrimmedText(const char* raw);
    void EndLine() { WriteAscii("\r\n"); }
#if defined(__GNUC__)
    [[gnu::format(printf, 2, 3)]]
#endif
    void Print(const char* format, ...);

    // Writes what is pending and closes the file. False when the file did not open or a write
    // failed; the reason is then in the log. Calling it again does nothing more.
    bool Close();

private:
    // Large enough that a million-line file costs a few hundred writes, small enough not to
    // matter.
    static constexpr size_t kPendingSpace = 64 * 1024;

    void Flush();
    void WriteLarge(std::string_view bytes);

    std::filesystem::path path_;
    ombrix::LogSink& log_;
    platform::OutputFile file_;
    std::unique_ptr<char[]> pending_ = std::make_unique<char[]>(kPendingSpace);
    size_t pending_size_ = 0;
    bool failed_ = false;
    std::error_code write_error_;  // the first failed write, reported when the file is closed
};

}  // namespace ombrix::folderize
