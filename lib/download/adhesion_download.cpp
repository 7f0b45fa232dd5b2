// The download of an adhesion tester's data into the adhesion data file.
#include "lib/download/adhesion_data_file.h"
#include "lib/download/download_session.h"
#include "lib/download/downloads.h"
#include "lib/transport/packet.h"

namespace ombrix {

int32_t RunAdhesionDownload(platform::DeviceHandle device, const char* lpszDataFile,
                            int32_t nProductId, int32_t nSerialNumber, const char* lpszRemoveFile,
                            platform::NotifyTarget notify, const uint32_t* notify_messages) {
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
    return RunDownloadSession(variant, device, lpszRemoveFile, notify, notify_messages);
}

}  // namespace ombrix
