/*
 * Walks the HID interfaces by index, opening each and reading its identity, either to list the
 * adhesion testers or to open the one device asked for. Both walks share read_identity and skip an
 * interface that cannot be opened or read, so one bad device does not end the search. Every access
 * to interfaces goes through backend(), which takes the process-wide backend if one is set and the
 * system's otherwise.
 */
#include "lib/transport/discovery.h"

#include <atomic>
#include <string>

#include "base/gauge_catalogue.h"
#include "base/number_text.h"
#include "base/white_space.h"
#include "lib/OmbrixDll.h"

namespace ombrix {

namespace {

// Not owned: a backend set here must outlive every call that may use it.
std::atomic<platform::HidBackend*> g_hidBackend{nullptr};

platform::HidBackend& backend() {
    // Loaded once, so a change by another thread cannot put a null between the test and the use.
    platform::HidBackend* b = g_hidBackend.load();
    return b ? *b : platform::system_hid_backend();
}

// HidD_GetSerialNumberString fills a 2048-byte buffer of 16-bit characters, NUL-terminated.
constexpr size_t kSerialChars = 2048 / sizeof(char16_t) - 1;

// The identity of one opened interface as both discovery calls read it. The serial number is
// read only for the vendor looked for; `parse` is then its parse result.
struct Identity {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    int32_t serial = 0;
    int parse = 0;
};

// False only when the attributes cannot be read. An interface of another vendor gives true with
// serial and parse left at 0, so the caller must still compare the vendor. A serial number that
// cannot be read is logged and then treated as an empty text: serial 0, parse kSerialTextBlank.
bool read_identity(platform::HidDevice& device, int32_t vendor_wanted, const char* label,
                   int message_line, Identity& out, LogSink& log) {
    if (!device.attributes(out.vendor_id, out.product_id)) return false;
    if (static_cast<int32_t>(out.vendor_id) != vendor_wanted) return true;
    std::u16string text;
    if (!device.serial_number(text)) {
        log.Log(LogLevel::Warning, std::string(label) + " " + std::to_string(message_line) +
                                       ": HidD_GetSerialNumberString() error");
        text.clear();
    }
    // At most 1023 characters, the buffer's 1024 less the NUL.
    if (text.size() > kSerialChars) text.resize(kSerialChars);
    // The text ends at its first NUL, as the buffer's string does.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    out.serial = 0;  // a text without a number gives 0
    out.parse = ParseSerialNumber(text, out.serial);
    return true;
}

}  // namespace

void SetHidBackend(platform::HidBackend* backend) { g_hidBackend.store(backend); }

int CountHidInterfaces() { return backend().count_interfaces(); }

std::unique_ptr<platform::HidDevice> OpenHidInterface(int index) {
    return backend().open_interface(index);
}

bool DescribeHidInterfaces(std::vector<platform::InterfaceDescription>& out, std::string& error) {
    return backend().describe_interfaces(static_cast<uint16_t>(GAUGE_VENDOR_ID), out, error);
}

std::unique_ptr<platform::HidDevice> TryOpenHidInterface(int index, platform::OpenFailure& failure,
                                                         std::string& reason) {
    return backend().try_open_interface(index, failure, reason);
}

// By the rules of "%ld", " 0123X" gives 123 and kSerialNumberRead, "X123" gives
// kSerialNumberMissing.
int ParseSerialNumber(const std::u16string& text, int32_t& number) {
    const std::u16string_view view(text);
    const size_t start = SkipClassicSpace(view);
    if (start == view.size()) return kSerialTextBlank;
    const auto scanned = ScanClassicInt(view, start);
    if (!scanned) return kSerialNumberMissing;
    number = scanned->value;
    return kSerialNumberRead;
}

// Works in two modes. Without `entries` it counts the testers into *count; with `entries`, *count
// is the capacity and is only read, so a capacity of 2 with three testers present fills two
// entries.
int32_t EnumerateGauges(int32_t* count, DeviceEntry* entries, LogSink& log) {
    static constexpr const char* kLabel = "fnTarnelEnumerateDevices";
    const int n = CountHidInterfaces();
    if (!count) {
        log.Log(LogLevel::Error, std::string(kLabel) + " 2957: count==NULL");
        return -1;
    }
    int32_t result = 0;
    int32_t filled = 0;
    if (!entries) *count = 0;
    for (int i = 0; i < n; ++i) {
        const auto device = OpenHidInterface(i);
        if (!device) continue;
        Identity id;
        if (!read_identity(*device, GAUGE_VENDOR_ID, kLabel, 2992, id, log)) continue;
        if (id.vendor_id != GAUGE_VENDOR_ID) continue;
        // Taken before the product filter: the last readable interface of the vendor decides the
        // result, whatever its product. It stays 0 when there is none.
        result = id.parse;
        if (!IsAdhesionTester(id.product_id)) continue;
        if (!entries) {
            ++*count;
        } else if (filled < *count) {
            entries[filled++] = DeviceEntry{id.vendor_id, id.product_id, id.serial};
        }
    }
    return result;
}

// *device is written only on a match. Otherwise it keeps its value, and the result is the parse
// result of the last readable interface of that vendor, or 0.
int32_t OpenGauge(int32_t vendorId, int32_t productId, int32_t serialNumber,
                  OmbrixDeviceHandle* device, LogSink& log) {
    static constexpr const char* kLabel = "fnTarnelOpenDevice";
    const int n = CountHidInterfaces();
    if (!device) {
        log.Log(LogLevel::Error, std::string(kLabel) + " 3042: hDev==NULL");
        return -1;
    }
    int32_t result = 0;
    for (int i = 0; i < n; ++i) {
        // Released at the end of each pass unless a match moves it into adopt_device.
        auto opened = OpenHidInterface(i);
        if (!opened) continue;
        Identity id;
        if (!read_identity(*opened, vendorId, kLabel, 3072, id, log)) continue;
        if (static_cast<int32_t>(id.vendor_id) != vendorId) continue;
        result = id.parse;
        // A serial text without a number is listed as 0, so 0 opens it.
        if (static_cast<int32_t>(id.product_id) == productId && id.serial == serialNumber) {
            *device = reinterpret_cast<OmbrixDeviceHandle>(platform::adopt_device(std::move(opened)));
            // The first match ends the walk, so of two devices with the same identity the lower
            // index is opened.
            return result;
        }
    }
    return result;
}

}  // namespace ombrix
