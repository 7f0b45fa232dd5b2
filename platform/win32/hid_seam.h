// Windows only: report lengths for handles that are not HID devices.
//
// The transport and download tests give the library the client end of an overlapped named pipe in
// place of a gauge, so that its reads, writes, waits and cancellation run on the kernel's own
// calls. A pipe has no HID preparsed data; this seam answers the one question the transport asks
// of a device that only the HID class driver could: its report lengths.
#pragma once

#include <windows.h>

#include "platform/hid.h"

namespace ombrix::platform::win32 {

// Gives the report lengths of `device`; false when it does not know the handle.
using CapabilitiesSeam = bool (*)(HANDLE device, HidCapabilities& out);

// Asked only when the HID support library cannot read a handle's capabilities. Null removes it.
void set_capabilities_seam(CapabilitiesSeam seam);

}  // namespace ombrix::platform::win32
