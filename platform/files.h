// Writing files so that a failure never leaves half a file under the caller's name, and so that
// nothing planted in a folder that others can write into is ever followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrix::platform {

// A file opened for writing without following a symbolic link at its name (Windows: a reparse
// point), and only when it is a plain file: a link, a folder or a pipe planted under the name is
// refused, never written through or waited on. Errors are errno values (generic category) on every
// platform, so that messages read the same everywhere.
class OutputFile {
public:
    enum class Opening {
        Create,  // made, or emptied when it exists
        Append,  // an existing file, written at its end; never made
        Log,     // made when missing, else kept; every write goes to its end, even when other
                 // processes append to it too
    };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with the reason in `error`, when the file cannot be opened that way.
    bool open(const std::filesystem::path& path, Opening opening, std::error_code& error);
    bool is_open() const { return handle_ != kClosed; }
    // Writes all of `bytes`; false, with the reason, when it could not.
    bool write(std::string_view bytes, std::error_code& error);
    // False, with the reason, when closing reports a failure (a full disk, for one). Nothing to do
    // when it is not open.
    bool close(std::error_code& error);

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;  // a descriptor (POSIX) or a HANDLE (Windows)
};

// Whether `path` is a folder itself: not a symbolic link to one (Windows: not a reparse point),
// not anything else.
bool is_plain_folder(const std::filesystem::path& path);

// Writes `bytes` to a new file beside `path` and renames it over `path`. On any failure (the
// directory is not writable, the disk is full, ...) the temporary file is removed, `path` keeps
// whatever it held before, `error` (when given) says why, and the result is false. The temporary
// file is created exclusively and never through a symbolic link.
bool replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                           std::string* error = nullptr);

// Hands the bytes of a file, piece by piece, to where they are stored; false once a piece could
// not be written (every later piece is then ignored).
using ByteSink = std::function<bool(std::string_view piece)>;

// As above, with the bytes made while they are written: `produce` is called once and gives every
// piece, in order, to the sink. A large file then never has to be held in memory whole.
bool replace_file_contents(const std::filesystem::path& path,
                           const std::function<void(const ByteSink&)>& produce,
                           std::string* error = nullptr);

}  // namespace ombrix::platform
