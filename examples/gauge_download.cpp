// How a host application downloads a thickness or climate gauge through OmbrixDll: open the gauge
// by its identity, download with progress on standard error, keep the saved document, and turn it
// into batch folders with folderize.
//
//   gauge_download <product id> <serial number> <unit choice> <output folder>
//
// Product ID 17 is a thickness gauge, 21 a climate gauge. Unit choice 1 converts the readings to
// microns (thickness) or degrees Fahrenheit (climate) and tells folderize "Metric"; 0 keeps the
// gauge's mils or degrees Celsius and tells it "Imperial". The document is saved as download.xml
// in the output folder, and folderize makes its batch folders there; the folder must exist and be
// writable, which is checked before the gauge is asked.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/OmbrixDll.h"
#include "platform/process.h"

namespace {

// Message numbers are the host's choice; the library hands them back unchanged.
constexpr uint32_t kDownloadEnded = 0x8001;
constexpr uint32_t kReportRead = 0x8002;

struct Progress {
    std::atomic<unsigned> reports{0};
    // On a terminal each count overwrites the last; in a file or a pipe each has its own line.
    bool on_terminal = isatty(STDERR_FILENO) == 1;
};

// Runs on the library's read thread for every report, and on ours once the download has ended.
void ShowProgress(void* context, uint32_t message) {
    auto& progress = *static_cast<Progress*>(context);
    const char* start = progress.on_terminal ? "\r" : "";
    if (message == kReportRead) {
        const unsigned n = ++progress.reports;
        if (n % 32 == 0) std::fprintf(stderr, progress.on_terminal ? "\r%u reports" : "%u reports\n", n);
    } else if (message == kDownloadEnded) {
        std::fprintf(stderr, "%s%u reports, download complete\n", start, progress.reports.load());
    }
}

// What a failed download means to the person at the host, by the library's result code.
const char* DescribeFailure(int32_t result) {
    switch (result) {
        case OMBRIX_E_DOCUMENT_FAILED:
            return "the gauge's document is not well-formed, or it could not be saved";
        case OMBRIX_E_INVALID_HANDLE: return "the gauge was not open";
        case OMBRIX_E_CANCELLED: return "cancelled, or the gauge could no longer be read";
        case OMBRIX_E_POST_PROCESSING_FAILED: return "the gauge's document could not be converted";
        case OMBRIX_E_SEND_FAILED: return "the request did not reach the gauge";
        case OMBRIX_E_WAIT_FAILED: return "waiting for the gauge failed";
        case OMBRIX_E_SESSION_LOCK_FAILED: return "no other download could be kept out";
        default: return "the library could not run the download";
    }
}

bool ReadNumber(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

// The document and folderize's batch folders go into the output folder: it must be there and
// writable before the gauge is asked, so that a download is never spent on a place it cannot be
// saved to.
bool OutputFolderUsable(const std::string& folder) {
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "the output folder %s does not exist or is not a folder\n", folder.c_str());
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "the output folder %s cannot be written into\n", folder.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long product_id = 0, serial_number = 0, unit_choice = 0;
    if (argc != 5 || !ReadNumber(argv[1], product_id) || (product_id != 17 && product_id != 21) ||
        !ReadNumber(argv[2], serial_number) || !ReadNumber(argv[3], unit_choice) ||
        *argv[4] == '\0') {
        std::fprintf(stderr, "usage: gauge_download <17|21> <serial number> <0|1> <output folder>\n");
        return 2;
    }
    if (!OutputFolderUsable(argv[4])) return 1;
    std::string folder = argv[4];
    if (folder.back() != '/') folder += '/';
    const std::string document = folder + "download.xml";

    OmbrixDeviceHandle device = nullptr;
    fnTarnelOpenDevice(GAUGE_VENDOR_ID, static_cast<int32_t>(product_id),
                       static_cast<int32_t>(serial_number), &device);
    if (!device) {
        std::fprintf(stderr, "no gauge %ld with serial number %ld is attached\n", product_id,
                     serial_number);
        return 1;
    }

    // The download closes the device once the gauge has answered. Naming the document as the file
    // to remove first means that a failed download never leaves an earlier one in its place.
    Progress shown;
    OmbrixNotifyTarget progress{&ShowProgress, &shown};
    const uint32_t messages[2] = {kDownloadEnded, kReportRead};
    const int32_t result = fnTarnelM40Download(device, document.c_str(), unit_choice == 1 ? 1 : 0,
                                               static_cast<int32_t>(product_id), document.c_str(),
                                               &progress, messages);
    if (result < 0) {
        std::fprintf(stderr, "download failed: %s [%d]\n", DescribeFailure(result), result);
        return 1;
    }
    std::fprintf(stderr, "%d bytes received, saved as %s\n", result, document.c_str());

    // folderize prints nothing for download documents; its exit status tells.
    int status = 0;
    if (!ombrix::platform::run_program_by_name(
            {"folderize", document, folder, unit_choice == 1 ? "Metric" : "Imperial"}, status) ||
        status != 0) {
        std::fprintf(stderr, "folderize could not convert %s\n", document.c_str());
        return 1;
    }
    return 0;
}
