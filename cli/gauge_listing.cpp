/*
 * Walks the HID interfaces by index and keeps those that open, give their attributes and carry the
 * vendor ID, in the order they were found.
 */
#include "cli/gauge_listing.h"

#include "lib/transport/discovery.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace ombrix::cli {

std::vector<AttachedGauge> ListAttachedGauges() {
    std::vector<AttachedGauge> gauges;
    const int n = CountHidInterfaces();
    for (int i = 0; i < n; ++i) {
        const std::unique_ptr<platform::HidDevice> device = OpenHidInterface(i);
        if (!device) continue;
        uint16_t vendor = 0, product = 0;
        // The IDs are set by attributes(), so that call has to come before the comparison.
        if (!device->attributes(vendor, product) || vendor != GAUGE_VENDOR_ID) continue;
        AttachedGauge gauge;
        gauge.vendor_id = vendor;
        gauge.product_id = product;
        std::u16string serial;
        // A gauge whose serial number cannot be read is still listed, with number 0 and an empty
        // text.
        if (device->serial_number(serial)) {
            // The text ends at its first NUL, as the library reads it.
            serial.resize(std::char_traits<char16_t>::length(serial.c_str()));
            ParseSerialNumber(serial, gauge.serial_number);
            gauge.serial_text = platform::utf8_from_utf16(serial);
        }
        gauge.location = platform::utf8_from_narrow(device->location());
        gauges.push_back(std::move(gauge));
    }
    return gauges;
}

}  // namespace ombrix::cli
