// The two enumerations every request of the tool starts with: the number of gauges, then the
// gauges themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/OmbrixDll.h"

namespace ombrix::fetch {

// The number of attached testers. False, after the enumeration error line, when the library
// reports a negative result.
bool CountGauges(int32_t& count);

// `count` records, filled in discovery order; records that the enumeration does not reach (a
// gauge removed since it was counted) stay all zero. False, after the enumeration error line, on
// a negative result.
bool ListGauges(int32_t count, std::vector<DeviceEntry>& entries);

bool IsAdhesionTester(const DeviceEntry& entry);

}  // namespace ombrix::fetch
