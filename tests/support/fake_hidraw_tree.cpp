/*
 * Builds a temporary directory laid out like the hidraw part of sysfs and /dev, fills it from a
 * list of device descriptions, and removes it on destruction. A device's uevent text can come from
 * HidUevent, and the node modes set here are what a check run through AsUnprivilegedUser meets.
 */
#include "fake_hidraw_tree.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace ombrix::testing {

namespace fs = std::filesystem;

// Vendor and product are padded to eight hex digits: 0x2A17 and 0x11 give
// HID_ID=0003:00002A17:00000011. Without a serial the HID_UNIQ line is absent altogether; an empty
// serial still writes the line, with nothing after the equals sign.
std::string HidUevent(uint16_t vendor, uint16_t product, const std::optional<std::string>& serial) {
    char id[64];
    std::snprintf(id, sizeof id, "HID_ID=0003:%08X:%08X\n", vendor, product);
    std::string text = "DRIVER=hid-generic\n";
    text += id;
    text += "HID_NAME=Gauge\nHID_PHYS=usb-0000:00:14.0-1/input0\n";
    if (serial) text += "HID_UNIQ=" + *serial + "\n";
    text += "MODALIAS=hid:b0003g0001v00002A17p00000011\n";
    return text;
}

FakeHidrawTree::FakeHidrawTree(const std::vector<FakeHidraw>& devices) {
    std::string pattern = (fs::temp_directory_path() / "fake-hidraw.XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real path only after
    // this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    // mkdtemp makes the directory for its owner alone; without this another user could not get
    // down to the files.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(root_ / "sys/class/hidraw");
    fs::create_directories(root_ / "dev");
    for (const FakeHidraw& d : devices) {
        const fs::path device = root_ / "sys/class/hidraw" / d.name / "device";
        fs::create_directories(device);
        if (d.uevent) std::ofstream(device / "uevent", std::ios::binary) << *d.uevent;
        if (d.report_descriptor) {
            std::ofstream out(device / "report_descriptor", std::ios::binary);
            out.write(reinterpret_cast<const char*>(d.report_descriptor->data()),
                      static_cast<std::streamsize>(d.report_descriptor->size()));
        }
        if (d.dev_node) std::ofstream(root_ / "dev" / d.name);
        if (d.dev_node) {
            // Open to every user, as the udev rule makes a gauge's node, or to none but root.
            fs::permissions(root_ / "dev" / d.name,
                            d.may_open ? fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::group_write |
                                             fs::perms::others_read | fs::perms::others_write
                                       : fs::perms::none);
        }
    }
}

FakeHidrawTree::~FakeHidrawTree() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void AsUnprivilegedUser(const std::function<void()>& check) {
    if (geteuid() != 0) {
        check();
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The user ID goes last, because dropping the groups needs the privilege that setuid gives
        // up.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        check();
        // Expectations that fail in the child are recorded only in its own memory, so the exit
        // status carries the result back. _exit keeps the child from returning into the test
        // runner and from running the parent's exit handlers.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "as user nobody: 1 failed expectations (printed above), "
                                         "3 the user ID could not be given up";
}

}  // namespace ombrix::testing
