// The download of an adhesion tester's data into the adhesion data file.
#include "lib/download/adhesion_data_file.h"
#include "lib/download/download_session.h"
#include "lib/download/downloads.h"
#include "lib/transport/packet.h"

namespace ombrix {

// KR41_PxData serves twice: as the request byte the session sends and as the one packet type it
// registers. No handshake request goes out before it.
const SessionVariant& AdhesionSessionVariant() {
    static const SessionVariant variant{
        "fnTarnelPXDownload",
        {{KR41_PxData, "%s: line %d: Failed Packet RegisterDATNotification PX type\n"}},
        /*handshake_request=*/false,
        KR41_PxData,
    };
    return variant;
}

int32_t RunAdhesionDownload(platform::DeviceHandle device,
                            const std::optional<std::filesystem::path>& data_file,
                            int32_t nProductId, int32_t nSerialNumber,
                            const std::optional<std::filesystem::path>& remove_file,
                            DownloadObserver& observer, const platform::LockWaitLimit& lock_wait) {
    // The locks taken in Run() are held until this object goes, so the data file is written and
    // OnCompleted() called before a waiting download can start.
    DownloadSession session(observer);
    const SessionResult received =
        session.Run(AdhesionSessionVariant(), device, remove_file, lock_wait);
    // After a failed session no data file is written and OnCompleted() is not called.
    if (received.status < 0) return received.status;
    if (data_file) {
        WriteAdhesionDataFile(*data_file, nProductId, nSerialNumber, received.adhesion_data,
                              observer);
    }
    observer.OnCompleted();
    return 0;
}

}  // namespace ombrix
