// The batch download of thickness and climate gauges.
#include "lib/common/result_codes.h"
#include "lib/download/download_session.h"
#include "lib/download/downloads.h"
#include "lib/postprocess/post_processing.h"
#include "lib/transport/packet.h"
#include "lib/transport/process_state.h"

namespace ombrix {

namespace {

// A text that is not XML, or a document that cannot be processed, ends the session at once; a
// processed document whose save failed still ends it normally, with -100.
SessionOutcome PostProcessBatch(const char* lpszXmlFile, int32_t nUnits, int32_t nProductId) {
    bool ends_session = false;
    const int32_t status = PostProcessDownload(worker2Info.m_strBatchXml, lpszXmlFile, nUnits,
                                               nProductId, &ends_session);
    return {ends_session, status};
}

}  // namespace

int32_t RunBatchDownload(platform::DeviceHandle device, const char* lpszXmlFile, int32_t nUnits,
                         int32_t nProductId, const char* lpszRemoveFile,
                         platform::NotifyTarget notify, const uint32_t* notify_messages) {
    static constexpr const char* kLabel = "fnTarnelM40Download";
    const SessionVariant variant{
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
        [=] { return PostProcessBatch(lpszXmlFile, nUnits == 1 ? 1 : 0, nProductId); },
        [] { return static_cast<int32_t>(worker2Info.m_strBatchXml.size()); },
    };
    return RunDownloadSession(variant, device, lpszRemoveFile, notify, notify_messages);
}

}  // namespace ombrix
