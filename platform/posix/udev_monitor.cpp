/*
 * Turns hidraw events from libudev into DeviceEvents for one vendor. open_udev_monitor sets up a
 * netlink monitor whose descriptor a wait set can watch; when it is readable, take_events drains
 * it, gathers each device's properties into a map and lets hidraw_event_of decide whether they
 * make an event. Vendor and product are read out of the device path's text, so a node that is
 * already gone can still be identified. parse_uevent_properties builds the same kind of map from
 * plain text.
 */
#include "platform/posix/udev_monitor.h"

#include <errno.h>
#include <libudev.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/posix/hidraw.h"
#include "platform/posix/readable_source.h"

namespace ombrix::platform::posix {

namespace {

// Tells an absent property (no value) from an empty one. The view points into `properties` and is
// good only while that entry lives.
std::optional<std::string_view> property(const UeventProperties& properties, std::string_view key) {
    const auto found = properties.find(key);
    if (found == properties.end()) return std::nullopt;
    return std::string_view(found->second);
}

// Eight digits are the most a uint32_t can hold. The whole text must be digits: "0003" gives 3,
// while "12G" fails because parsing stops before the G, and a "0x" prefix fails likewise.
bool hex_field(std::string_view text, uint32_t& out) {
    if (text.empty() || text.size() > 8) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

// libudev's objects, each released by its own unref.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPointer = std::unique_ptr<T, UdevDeleter>;

class UdevMonitor final : public DeviceMonitor {
public:
    // ready_ takes its descriptor from monitor_, not from the parameter, which has been moved from
    // by then. Members are initialised in the order of their declaration, so monitor_ must stay
    // declared before ready_.
    UdevMonitor(UdevPointer<udev> context, UdevPointer<udev_monitor> monitor, uint16_t vendor_id)
        : context_(std::move(context)),
          monitor_(std::move(monitor)),
          vendor_id_(vendor_id),
          ready_(std::make_shared<ReadableSource>(udev_monitor_get_fd(monitor_.get()))) {}

    // The source does not own the descriptor, which closes with the udev monitor: do not wait on
    // it after this object is gone.
    Waitable ready() override { return ready_; }

    bool take_events(std::vector<DeviceEvent>& out, std::string& error) override {
        (void)error;  // a netlink socket does not end; a lost event is udev's to resend never
        // The socket is non-blocking: receive_device answers null once nothing is waiting.
        while (UdevPointer<udev_device> device{udev_monitor_receive_device(monitor_.get())}) {
            UeventProperties properties;
            for (udev_list_entry* e = udev_device_get_properties_list_entry(device.get()); e;
                 e = udev_list_entry_get_next(e)) {
                const char* value = udev_list_entry_get_value(e);
                properties.emplace(udev_list_entry_get_name(e), value ? value : "");
            }
            // The serial number is the HID device's, one level up; it is still there on "add".
            if (udev_device* parent =
                    udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr)) {
                // `parent` is borrowed from `device` and released with it, so it must not get a
                // UdevPointer of its own.
                if (const char* uniq = udev_device_get_property_value(parent, "HID_UNIQ")) {
                    // emplace keeps a HID_UNIQ that the event itself already carried.
                    properties.emplace("HID_UNIQ", uniq);
                }
            }
            if (std::optional<DeviceEvent> event = hidraw_event_of(properties, vendor_id_)) {
                out.push_back(std::move(*event));
            }
        }
        return true;
    }

private:
    UdevPointer<udev> context_;
    UdevPointer<udev_monitor> monitor_;
    uint16_t vendor_id_;
    Waitable ready_;
};

}  // namespace

// A path ending in "/0003:1234:ABCD.0007/hidraw/hidraw2" gives vendor 0x1234 and product 0xABCD.
// The outputs are written only on success.
bool hid_identity_from_devpath(std::string_view devpath, uint16_t& vendor_id,
                               uint16_t& product_id) {
    // ".../<hid device>/hidraw/hidrawN"
    const size_t node = devpath.rfind('/');
    if (node == std::string_view::npos) return false;
    const std::string_view upto_class = devpath.substr(0, node);
    if (!upto_class.ends_with("/hidraw")) return false;
    const std::string_view upto_hid = upto_class.substr(0, upto_class.size() - 7);
    // Without a further slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is
    // taken.
    const std::string_view hid = upto_hid.substr(upto_hid.rfind('/') + 1);
    const size_t first = hid.find(':');
    // A missing separator is passed on as npos, so the one test of `dot` below covers all three.
    const size_t second = first == std::string_view::npos ? first : hid.find(':', first + 1);
    const size_t dot = second == std::string_view::npos ? second : hid.find('.', second + 1);
    // Bus and instance are parsed only to check the form of the name. Vendor and product may have
    // up to eight digits, hence the range check before they are narrowed to 16 bits.
    uint32_t bus = 0, vendor = 0, product = 0, instance = 0;
    if (dot == std::string_view::npos || !hex_field(hid.substr(0, first), bus) ||
        !hex_field(hid.substr(first + 1, second - first - 1), vendor) ||
        !hex_field(hid.substr(second + 1, dot - second - 1), product) ||
        !hex_field(hid.substr(dot + 1), instance) || vendor > 0xFFFF || product > 0xFFFF) {
        return false;
    }
    vendor_id = static_cast<uint16_t>(vendor);
    product_id = static_cast<uint16_t>(product);
    return true;
}

std::optional<DeviceEvent> hidraw_event_of(const UeventProperties& properties, uint16_t vendor_id) {
    // An absent property compares unequal to any text, so a map without SUBSYSTEM or ACTION gives
    // no event.
    if (property(properties, "SUBSYSTEM") != "hidraw") return std::nullopt;
    const std::optional<std::string_view> action = property(properties, "ACTION");
    DeviceEvent event;
    if (action == "add") {
        event.change = DeviceChange::Attached;
    } else if (action == "remove") {
        event.change = DeviceChange::Detached;
    } else {
        return std::nullopt;
    }
    // Without a DEVPATH the empty text has no slash: the location must then come from DEVNAME, and
    // the device stays unidentified.
    const std::string_view devpath = property(properties, "DEVPATH").value_or("");
    if (const std::optional<std::string_view> name = property(properties, "DEVNAME");
        name && !name->empty()) {
        // udev gives the node's path; the kernel's own uevent its name under /dev.
        event.location = name->front() == '/' ? std::string(*name) : "/dev/" + std::string(*name);
    } else if (const size_t slash = devpath.rfind('/'); slash != std::string_view::npos) {
        // No usable DEVNAME: the last part of the path names the node, so ".../hidraw/hidraw2"
        // becomes "/dev/hidraw2".
        event.location = "/dev/" + std::string(devpath.substr(slash + 1));
    } else {
        return std::nullopt;
    }
    event.identified = hid_identity_from_devpath(devpath, event.vendor_id, event.product_id);
    // A node whose vendor cannot be told is not ours to tell of, except when it goes: whoever
    // listens knows whether it had it.
    if (event.change == DeviceChange::Attached &&
        (!event.identified || event.vendor_id != vendor_id)) {
        return std::nullopt;
    }
    // An unidentified removal passes with `identified` false, so the listener has to match it by
    // location.
    if (event.change == DeviceChange::Detached && event.identified &&
        event.vendor_id != vendor_id) {
        return std::nullopt;
    }
    if (const std::optional<std::string_view> uniq = property(properties, "HID_UNIQ")) {
        event.serial = std::string(*uniq);
    }
    return event;
}

// Reads KEY=value lines and skips the rest, such as a line without "=" or with lower-case letters
// in its key. Only the first "=" splits, so a value may contain more of them; a repeated key keeps
// its last value.
UeventProperties parse_uevent_properties(std::string_view text) {
    UeventProperties properties;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed is still read; the empty view then ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        const std::string_view key = line.substr(0, eq);
        if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string_view::npos) {
            continue;
        }
        properties.insert_or_assign(std::string(key), std::string(line.substr(eq + 1)));
    }
    return properties;
}

std::unique_ptr<DeviceMonitor> open_udev_monitor(uint16_t vendor_id, std::string& error) {
    UdevPointer<udev> context{udev_new()};
    if (!context) {
        // errno may be left at 0 on failure, and ENOMEM then stands in so that the message has a
        // reason.
        error = "cannot use udev: " + system_words(errno ? errno : ENOMEM);
        return nullptr;
    }
    // udev's events come once its rules have set the node up. Where udev does not run (a
    // container, a minimal system) it tells nothing, and the kernel's own events are all there
    // is: the node is there as soon as they come, with no rules to wait for.
    const bool udev_runs = access("/run/udev/control", F_OK) == 0;
    UdevPointer<udev_monitor> monitor{
        udev_monitor_new_from_netlink(context.get(), udev_runs ? "udev" : "kernel")};
    if (!monitor) {
        error = "cannot listen to udev's events: " + system_words(errno ? errno : ENOMEM);
        return nullptr;
    }
    // The filter has to be in place before receiving is enabled, or events of other subsystems
    // could already be queued. Both calls return a negative errno value, hence -rc below.
    int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr);
    if (rc >= 0) rc = udev_monitor_enable_receiving(monitor.get());
    if (rc < 0) {
        error = "cannot listen to udev's events: " + system_words(-rc);
        return nullptr;
    }
    return std::make_unique<UdevMonitor>(std::move(context), std::move(monitor), vendor_id);
}

}  // namespace ombrix::platform::posix
