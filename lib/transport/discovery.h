// Finding gauges: the present HID interfaces, their identity, and opening one by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/OmbrixDll.h"
#include "lib/common/log_sink.h"
#include "platform/hid.h"

namespace ombrix {

// The HID interfaces the discovery looks at: the platform's own unless a test gave others.
void SetHidBackend(platform::HidBackend* backend);

// Number of HID interfaces present, gauges or not.
int CountHidInterfaces();
// Opens interface `index` (enumeration order); null when there is none or it cannot be opened.
std::unique_ptr<platform::HidDevice> OpenHidInterface(int index);

// The listing people see (not exported; the exported calls below keep to what they open): every
// present interface identified without opening it, the gauges of our vendor tried for opening
// too, so that one that cannot be opened is shown with the reason. False with the reason in
// `error` when there is no list at all (a simulator that cannot be reached).
bool DescribeHidInterfaces(std::vector<platform::InterfaceDescription>& out, std::string& error);
// Opens interface `index`; null with the system's reason when it cannot.
std::unique_ptr<platform::HidDevice> TryOpenHidInterface(int index, platform::OpenFailure& failure,
                                                         std::string& reason);

// fnTarnelEnumerateDevices: the gauges of GAUGE_VENDOR_ID with product ID 1, 2 or 3.
int32_t EnumerateGauges(int32_t* count, DeviceEntry* entries, LogSink& log);

// fnTarnelOpenDevice: the first interface of this identity, opened into *device.
int32_t OpenGauge(int32_t vendorId, int32_t productId, int32_t serialNumber,
                  OmbrixDeviceHandle* device, LogSink& log);

// What ParseSerialNumber returns: the result of "%ld", the number of values read, or EOF.
inline constexpr int kSerialNumberRead = 1;
inline constexpr int kSerialNumberMissing = 0;  // the text does not begin with a number
inline constexpr int kSerialTextBlank = -1;     // the text is empty or white space only

// Reads a serial-number text the way "%ld" reads wide text: white space skipped, optional sign,
// decimal digits up to the first other character. kSerialNumberRead with `number` set when a
// number was read (clamped to 32 bits); otherwise `number` is unchanged.
int ParseSerialNumber(const std::u16string& text, int32_t& number);

}  // namespace ombrix
