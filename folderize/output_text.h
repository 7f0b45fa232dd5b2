// The rules of every file folderize writes.
//
// The files are read by other software that expects one byte per character and CR LF line ends,
// whatever platform wrote them. Texts inside folderize are UTF-8; on their way out every character
// from U+0000 to U+00FF becomes the byte of the same value, every other character becomes '?', each
// "\n" becomes CR LF, and no byte-order mark is written.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace folderize {

// The bytes stored for a UTF-8 text.
std::string StoredTextBytes(std::string_view utf8);
void AppendStoredTextBytes(std::string& bytes, std::string_view utf8);

// A file inside a batch folder, joined with the platform's separator.
std::filesystem::path FileInFolder(std::string_view folder_utf8, std::string_view name);

// One output file, written through the rules above. A file that cannot be opened, written or
// closed is reported once in the log, naming the file and the system's reason.
class OutputTextFile {
public:
    enum class Opening {
        Create,  // made, or emptied when it exists
        Append,  // an existing file, written at its end; never created
    };

    OutputTextFile(const std::filesystem::path& path, Opening opening);
    ~OutputTextFile();
    OutputTextFile(const OutputTextFile&) = delete;
    OutputTextFile& operator=(const OutputTextFile&) = delete;

    bool is_open() const { return stream_.is_open(); }

    void Write(std::string_view utf8);
#if defined(__GNUC__)
    [[gnu::format(printf, 2, 3)]]
#endif
    void Print(const char* format, ...);

    // Writes what is pending and closes the file. False when the file did not open or a write
    // failed; the reason is then in the log. Calling it again does nothing more.
    bool Close();

private:
    void Flush();

    std::filesystem::path path_;
    std::ofstream stream_;
    std::string pending_;
    bool failed_ = false;
};

}  // namespace folderize
