// The Linux hidraw backend: every /sys/class/hidraw/hidrawN in numeric order, opened through
// /dev/hidrawN. Both roots are parameters so that the enumeration can run against a made-up tree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/posix/fd_device.h"

namespace ombrix::platform::posix {

class HidrawBackend final : public HidBackend {
public:
    explicit HidrawBackend(std::string sysfs_class_root = "/sys/class/hidraw",
                           std::string dev_root = "/dev");

    int count_interfaces() override;
    std::unique_ptr<HidDevice> open_interface(int index) override;
    std::unique_ptr<HidDevice> try_open_interface(int index, OpenFailure& failure,
                                                  std::string& reason) override;
    // Identity from each interface's uevent; only the nodes of `vendor_probed` are opened (and
    // closed at once) to learn whether they can be.
    bool describe_interfaces(std::optional<uint16_t> vendor_probed,
                             std::vector<InterfaceDescription>& out, std::string& error) override;

    // The hidrawN names present, in numeric order.
    std::vector<std::string> interface_names() const;

private:
    // The node's identity as sysfs tells it (without the report lengths).
    FdDeviceIdentity identity_of(const std::string& name) const;

    std::string sysfs_root_;
    std::string dev_root_;
};

// What a uevent file of a HID device tells: "HID_ID=bus:vendor:product" in hexadecimal and
// "HID_UNIQ=serial". False when HID_ID is missing or malformed.
bool parse_hid_uevent(const std::string& text, uint16_t& vendor_id, uint16_t& product_id,
                      std::optional<std::string>& serial);

// Report lengths as HidP_GetCaps gives them (the longest input and output report, plus the
// report ID byte), and whether the reports are numbered. Lengths are 0 when the descriptor
// declares no such report.
struct ReportLayout {
    HidCapabilities caps;
    bool numbered = false;
};
ReportLayout parse_report_descriptor(std::span<const uint8_t> descriptor);

// Why open() failed, in the system's words ("permission denied"), and what that means for a
// remedy.
OpenFailure open_failure_of(int error_number);
std::string system_words(int error_number);

}  // namespace ombrix::platform::posix
