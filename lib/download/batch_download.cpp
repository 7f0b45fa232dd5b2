// The batch download of thickness and climate gauges.
#include "lib/common/result_codes.h"
#include "lib/download/download_session.h"
#include "lib/download/downloads.h"
#include "lib/postprocess/post_processing.h"
#include "lib/transport/packet.h"

namespace ombrix {

namespace {

constexpr const char* kLabel = "fnTarnelM40Download";

}  // namespace

const SessionVariant& BatchSessionVariant() {
    static const SessionVariant variant{
        kLabel,
        {
            {KR41_BatchDataRespStart,
             "%s: line %d: Failed Packet RegisterDATNotification KR41_BatchDataRespStart\n"},
            {KR41_BatchDataResp, "%s: line %d: Failed Packet RegisterDATNotification KR41_BatchDataResp\n"},
            {KR41_BatchDataRespEnd,
             "%s: line %d: Failed Packet RegisterDATNotification KR41_BatchDataRespEnd\n"},
            {KR41_DataRespStart, "%s: line %d: Failed Packet RegisterDATNotification KR41_DataRespStart\n"},
            {KR41_DataResp, "%s: line %d: Failed Packet RegisterDATNotification KR41_DataResp\n"},
            {KR41_DataRespEnd, "%s: line %d: Failed Packet RegisterDATNotification KR41_DataRespEnd\n"},
            {KR41_Progress, "%s: line %d: Failed Packet RegisterDATNotification KR41_Progress\n"},
        },
        /*handshake_request=*/true,
        KR41_BatchDataReq,
    };
    return variant;
}

int32_t RunBatchDownload(platform::DeviceHandle device,
                         const std::optional<std::filesystem::path>& xml_file, int32_t nUnits,
                         int32_t nProductId, const std::optional<std::filesystem::path>& remove_file,
                         DownloadObserver& observer, const platform::LockWaitLimit& lock_wait) {
    DownloadSession session(observer);
    const SessionResult received =
        session.Run(BatchSessionVariant(), device, remove_file, lock_wait);
    if (received.status < 0) return received.status;
    // A text that is not XML, or a document that cannot be processed, ends the download at once;
    // a processed document whose save failed still ends it normally, with -100.
    bool ends_session = false;
    // Without a file the save fails, as it does for a name that cannot be written.
    const int32_t status =
        PostProcessDownload(received.document, xml_file.value_or(std::filesystem::path()),
                            nUnits == 1 ? 1 : 0, nProductId, observer, &ends_session);
    if (ends_session) return status;
    observer.OnCompleted();
    return status < 0 ? status : static_cast<int32_t>(received.document.size());
}

}  // namespace ombrix
