// The adhesion data file: the tester's serial number, its model label, then one "0x%x" line per
// data byte, every line ended by CR LF on every platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/transport/download_observer.h"

namespace ombrix {

// The model label of an adhesion tester's product ID ("PX-M", "PX-A" or "VX" for 1, 2 and 3, as
// the gauge catalogue has them); null for any other.
const char* AdhesionModelLabel(int32_t nProductId);

// The file's bytes.
std::string FormatAdhesionDataFile(int32_t nSerialNumber, const char* label,
                                   const std::vector<uint8_t>& bytes);

// Writes the data of the download that just ended (`bytes`) to `data_file`: up to five attempts a
// second apart, each failed one a notice to `observer`. Nothing for a product ID without a label.
void WriteAdhesionDataFile(const std::filesystem::path& data_file, int32_t nProductId,
                           int32_t nSerialNumber, const std::vector<uint8_t>& bytes,
                           DownloadObserver& observer);

}  // namespace ombrix
