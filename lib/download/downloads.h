// The two downloads behind the exported download functions. Each runs one download session and
// tells `observer` what happens (download_observer.h); the exported functions give the observer
// that turns this into notification messages, message boxes and standard output.
#pragma once

#include <cstdint>

#include "lib/download/download_session.h"
#include "lib/transport/download_observer.h"
#include "platform/hid.h"

namespace ombrix {

// fnTarnelM40Download: the batch download of a thickness or climate gauge, post-processed and
// saved to lpszXmlFile. The length of the document received, or a negative result.
int32_t RunBatchDownload(platform::DeviceHandle device, const char* lpszXmlFile, int32_t nUnits,
                         int32_t nProductId, const char* lpszRemoveFile,
                         DownloadObserver& observer);

// The sessions of the two downloads, for those who run one themselves.
const SessionVariant& BatchSessionVariant();
const SessionVariant& AdhesionSessionVariant();

// fnTarnelPXDownload: the download of an adhesion tester into the adhesion data file. 0, or a
// negative result.
int32_t RunAdhesionDownload(platform::DeviceHandle device, const char* lpszDataFile,
                            int32_t nProductId, int32_t nSerialNumber, const char* lpszRemoveFile,
                            DownloadObserver& observer);

}  // namespace ombrix
