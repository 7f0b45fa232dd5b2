// fnTarnelM40Download: the batch download of thickness and climate gauges.
#include "lib/OmbrixDll.h"
#include "lib/session/download_session.h"
#include "lib/session/post_processing.h"
#include "lib/session/result_codes.h"
#include "lib/transport/packet.h"
#include "lib/transport/process_state.h"
#include "xmldoc/xmldoc.h"

namespace ombrix {

namespace {

// The post-processing gives -100 both for a text that is not XML (the session ends at once) and
// for a save that failed (the session still ends normally); the text is checked first to tell
// the two apart.
SessionOutcome PostProcessBatch(const char* lpszXmlFile, int32_t nUnits, int32_t nProductId) {
    const std::string& text = worker2Info.m_strBatchXml;
    if (nProductId == kProductIdThickness || nProductId == kProductIdClimate) {
        xmldoc::Document doc;
        if (!doc.load_narrow_text(text)) return {true, kResultDocumentFailed};
    }
    const int32_t status = PostProcessDownload(text, lpszXmlFile, nUnits, nProductId);
    if (status == kResultPostProcessingFailed) return {true, status};
    return {false, status};
}

}  // namespace

}  // namespace ombrix

int32_t fnTarnelM40Download(OmbrixDeviceHandle hDev, const char* lpszXmlFile, int32_t nUnits,
                            int32_t nProductId, const char* lpszRemoveFile,
                            OmbrixNotifyWindow hNotifyWnd, const uint32_t* pNotifyMessages) {
    using namespace ombrix;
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
    return RunDownloadSession(variant, reinterpret_cast<platform::DeviceHandle>(hDev), lpszRemoveFile,
                              reinterpret_cast<platform::NotifyTarget>(hNotifyWnd), pNotifyMessages);
}
