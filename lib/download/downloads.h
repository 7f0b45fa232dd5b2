// The two downloads behind the exported download functions, with the platform's types for the
// device and the notification target.
#pragma once

#include <cstdint>

#include "platform/hid.h"
#include "platform/notify.h"

namespace ombrix {

// fnTarnelM40Download: the batch download of a thickness or climate gauge, post-processed and
// saved to lpszXmlFile.
int32_t RunBatchDownload(platform::DeviceHandle device, const char* lpszXmlFile, int32_t nUnits,
                         int32_t nProductId, const char* lpszRemoveFile,
                         platform::NotifyTarget notify, const uint32_t* notify_messages);

// fnTarnelPXDownload: the download of an adhesion tester into the adhesion data file.
int32_t RunAdhesionDownload(platform::DeviceHandle device, const char* lpszDataFile,
                            int32_t nProductId, int32_t nSerialNumber, const char* lpszRemoveFile,
                            platform::NotifyTarget notify, const uint32_t* notify_messages);

}  // namespace ombrix
