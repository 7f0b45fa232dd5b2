// A made-up /sys/class/hidraw and /dev in a temporary directory, for running the hidraw
// enumeration without devices. The device nodes are plain files: enough to be opened. The tree is
// readable by every user, so that a test may look at it as another user too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::testing {

struct FakeHidraw {
    std::string name;                  // "hidraw3"
    std::optional<std::string> uevent;  // none: no uevent file
    std::optional<std::vector<uint8_t>> report_descriptor;
    bool dev_node = true;              // false: /dev/hidrawN is missing, so it cannot be opened
    bool may_open = true;              // false: the node's mode lets nobody but root open it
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

// Runs `check` as a user who may not open what only root may: in this process for such a user;
// for root (as CI runs), in a child that has given up root for nobody's user ID, so that a node
// closed to users is closed to it too. The child's failed expectations fail the caller's test.
void AsUnprivilegedUser(const std::function<void()>& check);

}  // namespace ombrix::testing
