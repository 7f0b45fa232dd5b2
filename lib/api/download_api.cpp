// The exported download functions. A host's device handle and notification window are the
// platform's own device handle and notification target.
#include "lib/OmbrixDll.h"
#include "lib/download/downloads.h"

namespace {

platform::DeviceHandle AsDevice(OmbrixDeviceHandle hDev) {
    return reinterpret_cast<platform::DeviceHandle>(hDev);
}

platform::NotifyTarget AsNotifyTarget(OmbrixNotifyWindow hNotifyWnd) {
    return reinterpret_cast<platform::NotifyTarget>(hNotifyWnd);
}

}  // namespace

int32_t fnTarnelM40Download(OmbrixDeviceHandle hDev, const char* lpszXmlFile, int32_t nUnits,
                            int32_t nProductId, const char* lpszRemoveFile,
                            OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages) {
    return ombrix::RunBatchDownload(AsDevice(hDev), lpszXmlFile, nUnits, nProductId, lpszRemoveFile,
                                    AsNotifyTarget(hNotifyWnd), pNotifyMessages);
}

int32_t fnTarnelPXDownload(OmbrixDeviceHandle hDev, const char* lpszDataFile, int32_t /*nReserved*/,
                           int32_t nProductId, int32_t nSerialNumber, const char* lpszRemoveFile,
                           OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages) {
    return ombrix::RunAdhesionDownload(AsDevice(hDev), lpszDataFile, nProductId, nSerialNumber,
                                       lpszRemoveFile, AsNotifyTarget(hNotifyWnd), pNotifyMessages);
}
