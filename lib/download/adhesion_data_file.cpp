#include "lib/download/adhesion_data_file.h"

#include <cstdio>

#include "base/gauge_catalogue.h"
#include "lib/common/trace.h"
#include "platform/events.h"
#include "platform/files.h"

namespace ombrix {

namespace {

constexpr int kAttempts = 5;
constexpr uint32_t kAttemptDelayMs = 1000;
constexpr const char* kCannotOpen = "error opening file";
constexpr const char* kNoData = "zero bytes in data buffer";

}  // namespace

const char* AdhesionModelLabel(int32_t nProductId) {
    const GaugeModel* model = FindGaugeModel(nProductId);
    if (!model || model->family != GaugeFamily::Adhesion) return nullptr;
    // The catalogue's labels are literals: their text ends in a NUL.
    return model->label.data();
}

std::string FormatAdhesionDataFile(int32_t nSerialNumber, const char* label,
                                   const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(16 + bytes.size() * 6);
    char line[32];
    std::snprintf(line, sizeof line, "%d\r\n", static_cast<int>(nSerialNumber));
    out += line;
    out += label;
    out += "\r\n";
    for (const uint8_t b : bytes) {
        std::snprintf(line, sizeof line, "0x%x\r\n", static_cast<unsigned>(b));
        out += line;
    }
    return out;
}

void WriteAdhesionDataFile(const std::filesystem::path& path, int32_t nProductId,
                           int32_t nSerialNumber, const std::vector<uint8_t>& bytes,
                           DownloadObserver& observer) {
    const char* label = AdhesionModelLabel(nProductId);
    if (!label) return;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        platform::sleep_ms(kAttemptDelayMs);
        // The file is replaced as a whole: a full disk or a failed close never leaves a
        // truncated file that looks complete, and a link planted under the name in a shared
        // temporary folder is replaced, not followed.
        std::string error;
        const bool written = platform::replace_file_contents(
            path, FormatAdhesionDataFile(nSerialNumber, label, bytes), &error);
        if (!written) {
            trace("%s: line %d: %s\n", "fnTarnelPXDownload", __LINE__, error.c_str());
            observer.OnNotice(NoticeKind::DataFileNotOpened, kCannotOpen);
            continue;
        }
        if (bytes.empty()) {
            observer.OnNotice(NoticeKind::NoTesterData, kNoData);
            continue;
        }
        return;
    }
}

}  // namespace ombrix
