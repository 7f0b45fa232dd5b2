/*
 * Reads a tester's text file into bytes and turns them into one batch folder of output files.
 * ConvertAdhesionDataFile drives the run: it loads the file, rejects an impossible test count,
 * makes the folder, prints its path, then writes the header and the records. Failures before the
 * folder step leave nothing on disk, and an empty output prefix stops the run there too.
 */
#include "folderize/adhesion_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "folderize/adhesion_records.h"
#include "folderize/batch_folder.h"
#include "folderize/header_file.h"
#include "folderize/log.h"
#include "folderize/text_formats.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace ombrix::folderize {

namespace {

constexpr const char* kLogNotRead = "cannot read %s: %s";
constexpr const char* kLogTooManyTests = "%s not converted: %s";
constexpr size_t kFirstBufferSize = 1024;

bool read_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

std::optional<AdhesionDataFile> ReadAdhesionDataFile(const std::filesystem::path& path,
                                                     std::string& reason) {
    // Cleared first so that an error left by an earlier call is not reported as the reason for
    // this one.
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    // Some platforms open a directory as a stream without complaint, so it is tested for
    // separately; errno may then still be 0 and the directory error stands in.
    if (!in.is_open() || std::filesystem::is_directory(path)) {
        const int error = errno != 0 ? errno : static_cast<int>(std::errc::is_a_directory);
        reason = std::generic_category().message(error);
        return std::nullopt;
    }
    AdhesionDataFile file;
    read_line(in, file.serial_text);
    read_line(in, file.probe_type);
    std::string line;
    // Kept outside the loop so that an unscannable line can repeat it: "0x12", "zz", "0x1FF" give
    // 0x12, 0x12, 0xFF.
    uint8_t last_byte = 0;
    std::array<int64_t, 1> value{};
    while (read_line(in, line)) {
        if (ScanNumbers(line, "0x%x", value) == 1) last_byte = static_cast<uint8_t>(value[0]);
        // The buffer doubles whenever it is full, so a file of any length is read in one pass.
        if (file.bytes.size() == file.bytes.capacity()) {
            file.bytes.reserve(std::max(kFirstBufferSize, file.bytes.capacity() * 2));
        }
        file.bytes.push_back(last_byte);
    }
    // Reaching the end of the file also sets the stream's fail bit, so only the bad bit tells a
    // real read error from a normal end.
    if (in.bad()) {
        reason = std::generic_category().message(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    return file;
}

int ConvertAdhesionDataFile(std::string_view input_path, std::string_view output_prefix,
                            std::string_view units_word, std::ostream& out, ombrix::LogSink& log) {
    std::string reason;
    const std::optional<AdhesionDataFile> data =
        ReadAdhesionDataFile(platform::path_from_utf8(input_path), reason);
    if (!data) {
        LogLine(log, ombrix::LogLevel::Error, kLogNotRead, std::string(input_path).c_str(),
                reason.c_str());
        return -1;
    }
    // An unknown probe type skips this check, because there is no record size to count with; its
    // bytes are never split into records later either.
    if (const AdhesionModel* model = ombrix::FindAdhesionModel(data->probe_type)) {
        if (const std::optional<std::string> excess =
                TooManyAdhesionTests(AdhesionTestCount(data->bytes, *model), *model)) {
            LogLine(log, ombrix::LogLevel::Error, kLogTooManyTests,
                    std::string(input_path).c_str(), excess->c_str());
            return -1;
        }
    }
    // An empty prefix asks for the file to be read only.
    if (output_prefix.empty()) return 0;

    const BatchDateTime now = FromCalendarTime(platform::local_calendar_time_now());
    RunFolders run;  // one folder: nothing to meet
    const BatchFolder folder =
        MakeBatchFolder(output_prefix, BatchNumberText(1), SerialNumberText(data->serial_text),
                        FolderDateText(now), FolderTimeText(now), run, log);
    if (!folder.made) return -1;
    // The path goes out before the files are written, so it is printed even when a later write
    // fails.
    out << folder.path << "\n";
    out.flush();

    const AdhesionHeader header{data->serial_text, data->probe_type,
                                platform::local_calendar_time_now()};
    bool written = WriteHeaderFile(folder.path, header, units_word, log);
    // The call stands left of && so that the records are still written after a header failure.
    written =
        WriteAdhesionRecords(data->bytes, data->probe_type, units_word, folder.path, log) && written;
    return written ? 0 : -1;
}

}  // namespace ombrix::folderize
