// The exported device functions: finding and opening gauges, and cancelling a download. Each is
// the transport's operation under its exported name; their messages go to standard output.
#include "lib/OmbrixDll.h"
#include "lib/transport/cancel.h"
#include "lib/transport/discovery.h"

int32_t fnTarnelEnumerateDevices(int32_t* count, DeviceEntry* entries) {
    return ombrix::EnumerateGauges(count, entries, ombrix::StandardOutputLog());
}

int32_t fnTarnelOpenDevice(int32_t vendorId, int32_t productId, int32_t serialNumber,
                           OmbrixDeviceHandle* device) {
    return ombrix::OpenGauge(vendorId, productId, serialNumber, device, ombrix::StandardOutputLog());
}

int32_t fnTarnelCancelIO() { return ombrix::SignalCancel() ? 0 : -1; }
