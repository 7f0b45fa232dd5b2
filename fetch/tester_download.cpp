#include "fetch/tester_download.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fetch/converter.h"
#include "fetch/gauge_list.h"
#include "lib/OmbrixDll.h"
#include "platform/file_lock.h"
#include "platform/system.h"
#include "platform/text.h"

namespace ombrix::fetch {

namespace {

constexpr const char* kUnableToLocate = "error: Unable to locate device with s/n %d.\n";
constexpr const char* kOpenError = "error: fnTarnelOpenDevice error.\n";
constexpr const char* kNoTemporaryFolder = "error: no temporary folder.\n";
constexpr const char* kPathTooLong = "error: temporary folder path too long.\n";
constexpr const char* kNotLocked = "error: temporary folder cannot be locked.\n";
constexpr const char* kDataFileName = "download.px.dat";
// Held by the fetch that works in the folder; left behind, empty.
constexpr const char* kLockFileName = "fetch_pull_data.lock";
// Longest path the tool handles, terminating zero included.
constexpr size_t kMaxPath = 260;

int NotFound(int32_t serial_number) {
    std::printf(kUnableToLocate, static_cast<int>(serial_number));
    return -1;
}

int Fail(const char* line) {
    std::fputs(line, stdout);
    return -1;
}

}  // namespace

int FetchTester(int32_t serial_number, int32_t unit_choice) {
    int32_t count = 0;
    if (!CountGauges(count)) return -1;
    if (count <= 0) return NotFound(serial_number);
    std::vector<DeviceEntry> entries;
    if (!ListGauges(count, entries)) return -1;

    const DeviceEntry* found = nullptr;
    for (const DeviceEntry& entry : entries) {
        if (entry.SerialNumber == serial_number) {
            found = &entry;
            break;
        }
    }
    if (!found) return NotFound(serial_number);

    OmbrixDeviceHandle device = nullptr;
    const int32_t opened =
        fnTarnelOpenDevice(found->VendorID, found->ProductID, found->SerialNumber, &device);
    if (device == nullptr || opened < 0) return Fail(kOpenError);
    if (!IsAdhesionTester(*found)) return 0;

    // The output prefix is the folder itself with its trailing separator, so that folderize makes
    // its batch folder inside it. The folder is the user's own: in one that others may write
    // into, the data file and the batch folders have names anybody could plant first.
    const auto folder = platform::user_temporary_folder();
    if (folder.empty()) return Fail(kNoTemporaryFolder);
    const std::string prefix = platform::utf8_from_path(folder);
    const std::string data_file = prefix + kDataFileName;
    const std::string narrow_data_file = platform::narrow_from_utf8(data_file);
    if (platform::narrow_from_utf8(prefix).size() + 1 > kMaxPath ||
        narrow_data_file.size() + 1 > kMaxPath) {
        return Fail(kPathTooLong);
    }
    const std::string units_word = unit_choice == 1 ? "Metric" : "Imperial";

    // Fetches that share the folder take turns, from before the data file goes until the
    // converter has read it: otherwise one removes or replaces the file that another is about
    // to convert, which then converts nothing, or another tester's data under its own "done".
    std::error_code error;
    const std::unique_ptr<platform::FileLock> turn =
        platform::FileLock::acquire(folder / kLockFileName, error);
    if (!turn) return Fail(kNotLocked);

    // An earlier run's file must never be converted as this tester's data. The download removes
    // it once it holds the session lock; removed here as well, a download that ends before that
    // (no session lock) leaves no file either, and the converter then fails.
    std::error_code ignored;
    std::filesystem::remove(folder / kDataFileName, ignored);
    // The result is not examined: whatever happened, the converter tells from the file.
    fnTarnelPXDownload(device, narrow_data_file.c_str(), 0, found->ProductID, serial_number,
                       narrow_data_file.c_str(), nullptr, nullptr);

    return RunConverter({data_file, prefix, units_word});
}

}  // namespace ombrix::fetch
