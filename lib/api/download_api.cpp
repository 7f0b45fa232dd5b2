// The exported download functions. A host's device handle and notification window are the
// platform's own device handle and notification target; what a download tells its observer reaches
// the host as it always has: notification messages, message boxes and standard output.
#include <filesystem>
#include <optional>

#include "lib/OmbrixDll.h"
#include "lib/download/downloads.h"
#include "platform/notice.h"
#include "platform/notify.h"
#include "platform/text.h"

namespace {

ombrix::platform::DeviceHandle AsDevice(OmbrixDeviceHandle hDev) {
    return reinterpret_cast<ombrix::platform::DeviceHandle>(hDev);
}

// A host's path, narrow text as the header specifies it (the ANSI code page on Windows), as the
// path the library works with; none for null.
std::optional<std::filesystem::path> PathArgument(const char* narrow) {
    if (!narrow) return std::nullopt;
    return ombrix::platform::path_from_utf8(ombrix::platform::utf8_from_narrow(narrow));
}

// The observer the exported functions give a download.
class HostAdapter final : public ombrix::DownloadObserver {
public:
    HostAdapter(OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages)
        : target_(reinterpret_cast<ombrix::platform::NotifyTarget>(hNotifyWnd)),
          ended_(pNotifyMessages ? pNotifyMessages[0] : 0),
          report_read_(pNotifyMessages ? pNotifyMessages[1] : 0) {}

    // Message [1], sent: the host has seen the report before the next one is read.
    void OnReportReceived() override {
        if (target_ && report_read_ != 0) ombrix::platform::send_notification(target_, report_read_);
    }
    // Message [0], posted once the download has ended well.
    void OnCompleted() override {
        if (target_ && ended_ != 0) ombrix::platform::post_notification(target_, ended_);
    }
    void OnNotice(ombrix::NoticeKind, const std::string& text) override {
        ombrix::platform::show_modal_notice(text);
    }
    void Log(ombrix::LogLevel level, std::string_view line) override {
        ombrix::StandardOutputLog().Log(level, line);
    }

private:
    const ombrix::platform::NotifyTarget target_;
    const uint32_t ended_;
    const uint32_t report_read_;
};

}  // namespace

int32_t fnTarnelM40Download(OmbrixDeviceHandle hDev, const char* lpszXmlFile, int32_t nUnits,
                            int32_t nProductId, const char* lpszRemoveFile,
                            OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages) {
    HostAdapter host(hNotifyWnd, pNotifyMessages);
    return ombrix::RunBatchDownload(AsDevice(hDev), PathArgument(lpszXmlFile), nUnits, nProductId,
                                    PathArgument(lpszRemoveFile), host);
}

int32_t fnTarnelPXDownload(OmbrixDeviceHandle hDev, const char* lpszDataFile, int32_t /*nReserved*/,
                           int32_t nProductId, int32_t nSerialNumber, const char* lpszRemoveFile,
                           OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages) {
    HostAdapter host(hNotifyWnd, pNotifyMessages);
    return ombrix::RunAdhesionDownload(AsDevice(hDev), PathArgument(lpszDataFile), nProductId,
                                       nSerialNumber, PathArgument(lpszRemoveFile), host);
}
