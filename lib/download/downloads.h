// The two downloads behind the exported download functions. Each runs one download session and
// tells `observer` what happens (download_observer.h); the exported functions give the observer
// that turns this into notification messages, message boxes and standard output.
//
// Paths are the platform's own (UTF-8 on POSIX, wide on Windows), so that every name the file
// system allows arrives whole; the exported functions turn their narrow texts into them. None
// stands for the exported functions' null. The session lock and the gauge's own lock are waited
// for within `lock_wait` (download_session.h); the exported functions give no limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "lib/download/download_session.h"
#include "lib/transport/download_observer.h"
#include "platform/hid.h"
#include "platform/lock_wait.h"

namespace ombrix {

// fnTarnelM40Download: the batch download of a thickness or climate gauge, post-processed and
// saved to `xml_file`. The length of the document received, or a negative result.
int32_t RunBatchDownload(platform::DeviceHandle device,
                         const std::optional<std::filesystem::path>& xml_file, int32_t nUnits,
                         int32_t nProductId, const std::optional<std::filesystem::path>& remove_file,
                         DownloadObserver& observer, const platform::LockWaitLimit& lock_wait = {});

// The sessions of the two downloads, for those who run one themselves.
const SessionVariant& BatchSessionVariant();
const SessionVariant& AdhesionSessionVariant();

// fnTarnelPXDownload: the download of an adhesion tester into the adhesion data file
// `data_file`. 0, or a negative result.
int32_t RunAdhesionDownload(platform::DeviceHandle device,
                            const std::optional<std::filesystem::path>& data_file,
                            int32_t nProductId, int32_t nSerialNumber,
                            const std::optional<std::filesystem::path>& remove_file,
                            DownloadObserver& observer,
                            const platform::LockWaitLimit& lock_wait = {});

}  // namespace ombrix
