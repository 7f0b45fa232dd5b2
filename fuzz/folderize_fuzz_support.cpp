/*
 * Runs a converter on one input inside a private folder, then reads everything it wrote into
 * memory and deletes it. Run writes the input, makes the output folder and calls the converter
 * with the working folder switched; TakeOutput must follow before the next Run, or the old batch
 * folders would mix with the new ones. TakeOutput walks from the private folder to the output
 * folder to each batch folder through directory descriptors, checking names and line ends on the
 * way. The input file and the empty output folder stay for the next run.
 */
#include "folderize_fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "folderize/log.h"

namespace ombrix_fuzz {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutput = "out";

// The converter logs into its working folder; the run's working folder is the private folder.
class ScopedWorkingFolder {
  public:
    // The old folder is saved before the body changes it. The working folder belongs to the whole
    // process, so other threads using relative paths would be affected meanwhile.
    explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() {
        // The overload with an error code does not throw on a failed change; an exception leaving
        // a destructor would end the process.
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  private:
    fs::path previous_;
};

// An open directory, listed through its descriptor so that every entry is reached relative to it
// and no link on the way is followed.
class Directory {
  public:
    Directory(int parent, const char* name) {
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // On success the stream owns the descriptor and closedir closes it; only when
            // fdopendir fails must it be closed here.
            dir_ = ::fdopendir(fd);
            if (!dir_) ::close(fd);
        }
    }
    ~Directory() {
        if (dir_) ::closedir(dir_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    bool is_open() const { return dir_ != nullptr; }
    // The descriptor is borrowed: it needs an open directory and is valid only while this object
    // lives.
    int fd() const { return ::dirfd(dir_); }

    struct Entry {
        std::string name;
        bool directory = false;
        bool regular = false;
    };
    // The entries but "." and "..", in the order the file system gives them.
    std::vector<Entry> List() const {
        // All entries are gathered before the caller sees one, so callers can delete while looping
        // over the result. The stream is not rewound, so call this once per object.
        std::vector<Entry> entries;
        while (const dirent* e = ::readdir(dir_)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            Entry entry{e->d_name};
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    // Some file systems leave the type unknown. DT_LNK here only means neither
                    // directory nor regular file; a failed fstatat likewise leaves both flags
                    // false.
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
                }
            }
            entry.directory = type == DT_DIR;
            entry.regular = type == DT_REG;
            entries.push_back(std::move(entry));
        }
        return entries;
    }

  private:
    DIR* dir_ = nullptr;
};

// The whole content of a regular file in `folder`; nullopt when it cannot be read.
std::optional<std::string> ReadEntry(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; otherwise 0 means the end of the file and a
        // negative count an error, which discards the bytes read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

void Remove(int folder, const std::string& name, bool directory, const std::string& what) {
    // With AT_REMOVEDIR unlinkat acts as rmdir and succeeds only on an empty directory, so a
    // folder's files must be removed before it.
    const int flags = directory ? AT_REMOVEDIR : 0;
    FUZZ_CHECK(::unlinkat(folder, name.c_str(), flags) == 0,
               what + ": cannot remove " + name + ": " + std::strerror(errno));
}

bool EveryLineFeedAfterCarriageReturn(const std::string& bytes) {
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
        // The test for 0 keeps the index from running below the start. In "a\r\nb\n" the line feed
        // at 2 passes and the one at 4 fails, as a 'b' precedes it.
        if (i == 0 || bytes[i - 1] != '\r') return false;
    }
    return true;
}

// B<n>_<n>_<n>_<n>: batch number, serial number, date and time, numbers printed with "%d" widths,
// so minus signs (a day of -5 gives a date of 202403-5) are the only thing besides digits; a batch
// whose name an earlier batch of the run had already takes a fifth part, _2, _3, ...
bool IsBatchFolderName(std::string_view name) {
    if (!name.starts_with('B')) return false;
    name.remove_prefix(1);
    int parts = 1;
    bool part_empty = true;
    for (const char c : name) {
        if (c == '_') {
            // An underscore must close a part that has characters: B00001_12_20240315_101500 has
            // four parts, while B00001__12 stops here. A trailing underscore is caught by the
            // final test.
            if (part_empty) return false;
            ++parts;
            part_empty = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            part_empty = false;
        } else {
            return false;
        }
    }
    return (parts == 4 || parts == 5) && !part_empty;
}

}  // namespace

std::string_view UnitsWord(uint8_t setup) {
    switch (setup % 3) {
        case 0:
            return "Metric";
        case 1:
            return "Imperial";
        default:
            // Differs from the first word only in case, which makes it the word that is neither
            // unit system.
            return "metric";
    }
}

const BatchFolderFiles::File* BatchFolderFiles::Find(std::string_view file_name) const {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const File& f) { return f.name == file_name; });
    return found == files.end() ? nullptr : &*found;
}

FolderizeRun::FolderizeRun(std::string_view label, std::string_view input_name)
    : folder_(label),
      input_name_(input_name),
      input_(folder_.path() / input_name),
      output_(folder_.path() / kOutput) {}

int FolderizeRun::Run(std::string_view input,
                      const std::function<int(const std::string&, const std::string&)>& convert) {
    WriteFileBytes(input_, input);
    std::error_code error;
    fs::create_directory(output_, error);  // there already after the first run
    FUZZ_CHECK(!error, "cannot make " + output_.string() + ": " + error.message());
    const std::string prefix = output_.string() + "/";
    // The guard lives until convert has returned or thrown, so the previous working folder is
    // restored either way.
    ScopedWorkingFolder working(folder());
    return convert(input_.string(), prefix);
}

std::vector<BatchFolderFiles> FolderizeRun::TakeOutput(
    const std::function<bool(const std::string&)>& allowed, const std::string& what) {
    const Directory top(AT_FDCWD, folder().c_str());
    FUZZ_CHECK(top.is_open(), what + ": cannot list " + folder().string());
    std::string stray;
    bool output_seen = false;
    for (const Directory::Entry& entry : top.List()) {
        // The input is left in place because a target may load it again after this call, as the
        // document target does.
        if (entry.name == input_name_) continue;
        if (entry.name == ombrix::folderize::kLogFileName) {
            Remove(top.fd(), entry.name, entry.directory, what);
        } else if (entry.name == kOutput) {
            // A file or link of that name does not count as the output folder.
            output_seen = entry.directory;
        } else {
            stray += " " + entry.name;
        }
    }
    FUZZ_CHECK(stray.empty(), what + ": written beside the output folder:" + stray);
    FUZZ_CHECK(output_seen, what + ": the output folder is gone");

    const Directory out(top.fd(), kOutput);
    FUZZ_CHECK(out.is_open(), what + ": cannot list the output folder");
    std::vector<BatchFolderFiles> folders;
    for (const Directory::Entry& entry : out.List()) {
        FUZZ_CHECK(entry.directory, what + ": not a batch folder: " + entry.name);
        FUZZ_CHECK(IsBatchFolderName(entry.name), what + ": batch folder name " + entry.name);
        BatchFolderFiles batch{entry.name, {}};
        {
            const Directory folder(out.fd(), entry.name.c_str());
            FUZZ_CHECK(folder.is_open(), what + ": cannot list " + entry.name);
            for (const Directory::Entry& file : folder.List()) {
                const std::string here = entry.name + "/" + file.name;
                // The type is tested before the file is opened, since opening a FIFO for reading
                // could block the run.
                FUZZ_CHECK(file.regular && allowed(file.name), what + ": unexpected entry " + here);
                std::optional<std::string> bytes = ReadEntry(folder.fd(), file.name);
                FUZZ_CHECK(bytes.has_value(), what + ": cannot read " + here);
                FUZZ_CHECK(EveryLineFeedAfterCarriageReturn(*bytes),
                           what + ": a line end without CR in " + here);
                Remove(folder.fd(), file.name, false, what);
                batch.files.push_back({file.name, std::move(*bytes)});
            }
        }
        Remove(out.fd(), entry.name, true, what);
        // Folders and their files keep the file system's order, so callers should look files up by
        // name.
        folders.push_back(std::move(batch));
    }
    return folders;
}

}  // namespace ombrix_fuzz
