// A made-up /sys/class/hidraw and /dev in a temporary directory, for running the hidraw
// enumeration without devices. The device nodes are plain files: enough to be opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::testing {

struct FakeHidraw {
    std::string name;                  // "hidraw3"
    std::optional<std::string> uevent;  // none: no uevent file
    std::optional<std::vector<uint8_t>> report_descriptor;
    bool dev_node = true;              // false: /dev/hidrawN is missing, so it cannot be opened
};

// The uevent text of a HID device.
std::string HidUevent(uint16_t vendor, uint16_t product, const std::optional<std::string>& serial);

class FakeHidrawTree {
public:
    explicit FakeHidrawTree(const std::vector<FakeHidraw>& devices);
    ~FakeHidrawTree();
    FakeHidrawTree(const FakeHidrawTree&) = delete;
    FakeHidrawTree& operator=(const FakeHidrawTree&) = delete;

    std::string sysfs_root() const { return (root_ / "sys/class/hidraw").string(); }
    std::string dev_root() const { return (root_ / "dev").string(); }

private:
    std::filesystem::path root_;
};

}  // namespace ombrix::testing
