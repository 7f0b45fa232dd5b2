/*
 * Lists the vendor's HID interfaces as gauges, and words or compares their serial numbers.
 * ListAttachedGauges takes both serial_text and serial_number from the same description;
 * SerialWords and SerialMatches then go by the text to tell whether the number may be used. A
 * gauge that cannot be opened stays in the list with its problem in words, while a failure to
 * describe the interfaces at all fails the whole call.
 */
#include "inspection/gauges/gauge_listing.h"

#include <charconv>
#include <optional>

#include "lib/transport/discovery.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace ombrix::inspection {

namespace {

// HidD_GetSerialNumberString's buffer holds at most this many characters before its NUL.
constexpr size_t kSerialChars = 2048 / sizeof(char16_t) - 1;

// Only spaces and tabs are removed; a text of nothing else becomes empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The number a text is, whole (white space aside); none for anything else.
std::optional<int32_t> WholeNumber(std::string_view text) {
    text = Trimmed(text);
    // from_chars takes a minus sign but no plus, so a plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops at the a and gives none, as does a number too
    // large for int32_t.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string OpenProblemText(platform::OpenFailure failure, const std::string& reason) {
    switch (failure) {
        case platform::OpenFailure::None:
            // ChooseGauge reads an empty problem as a gauge that can be opened, so this case must
            // stay empty.
            return {};
        case platform::OpenFailure::PermissionDenied:
#ifdef _WIN32
            return reason + ": close any other program that uses the gauge, then re-plug it";
#else
            return reason +
                   ": install the udev rule, or add yourself to plugdev, then re-plug the gauge";
#endif
        case platform::OpenFailure::InUse:
            return reason + ": close the other program that uses the gauge, then try again";
        case platform::OpenFailure::Other:
            break;
    }
    return reason + ": re-plug the gauge and try again";
}

Result<std::vector<AttachedGauge>> ListAttachedGauges() {
    std::vector<AttachedGauge> gauges;
    std::vector<platform::InterfaceDescription> interfaces;
    std::string unreachable;
    if (!DescribeHidInterfaces(interfaces, unreachable)) {
        return Error(ErrorKind::CannotOpen, unreachable);
    }
    for (const platform::InterfaceDescription& d : interfaces) {
        if (!d.identified || d.vendor_id != GAUGE_VENDOR_ID) continue;
        AttachedGauge gauge;
        gauge.vendor_id = d.vendor_id;
        gauge.product_id = d.product_id;
        if (d.serial) {
            // The text ends at its first NUL, as the library reads it.
            std::u16string serial = *d.serial;
            // The limit is 2048 / 2 - 1 = 1023 characters. The cut comes before the search for a
            // NUL, so nothing beyond it counts.
            if (serial.size() > kSerialChars) serial.resize(kSerialChars);
            // c_str() ends in a NUL, so length stops even when the text holds none; the characters
            // 1, 2, NUL, 7 are cut to "12".
            serial.resize(std::char_traits<char16_t>::length(serial.c_str()));
            ParseSerialNumber(serial, gauge.serial_number);
            gauge.serial_text = platform::utf8_from_utf16(serial);
        }
        gauge.location = platform::utf8_from_narrow(d.location);
        gauge.interface_index = d.index;
        gauge.failure = d.failure;
        gauge.problem = OpenProblemText(d.failure, platform::utf8_from_narrow(d.reason));
        gauges.push_back(std::move(gauge));
    }
    return gauges;
}

std::string SerialWords(const AttachedGauge& gauge) {
    if (WholeNumber(gauge.serial_text)) return std::to_string(gauge.serial_number);
    if (gauge.serial_text.empty()) return "(none)";
    return gauge.serial_text;
}

bool SerialMatches(const AttachedGauge& gauge, const std::string& wanted) {
    if (gauge.serial_text == wanted) return true;
    const std::optional<int32_t> number = WholeNumber(wanted);
    // A wanted "0042" becomes 42 and is compared with serial_number, but only when the gauge's own
    // text is a number; a gauge without a serial text therefore matches no number.
    return number && WholeNumber(gauge.serial_text) && gauge.serial_number == *number;
}

}  // namespace ombrix::inspection
