// fnTarnelPXDownload: the download of an adhesion tester's data into the adhesion data file.
#include "lib/OmbrixDll.h"
#include "lib/download/adhesion_data_file.h"
#include "lib/download/download_session.h"
#include "lib/transport/packet.h"

int32_t fnTarnelPXDownload(OmbrixDeviceHandle hDev, const char* lpszDataFile, int32_t /*nReserved*/,
                           int32_t nProductId, int32_t nSerialNumber, const char* lpszRemoveFile,
                           OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages) {
    using namespace ombrix;
    const SessionVariant variant{
        "fnTarnelPXDownload",
        {{KR41_PxData, "%s: line %d: Failed Packet RegisterDATNotification PX type\n"}},
        /*handshake_request=*/false,
        KR41_PxData,
        [=] {
            WriteAdhesionDataFile(lpszDataFile, nProductId, nSerialNumber);
            return SessionOutcome{};
        },
        [] { return int32_t{0}; },
    };
    return RunDownloadSession(variant, reinterpret_cast<platform::DeviceHandle>(hDev), lpszRemoveFile,
                              reinterpret_cast<platform::NotifyTarget>(hNotifyWnd), pNotifyMessages);
}
