// A HID device reached through a file descriptor: /dev/hidrawN, or a SOCK_SEQPACKET socket whose
// peer speaks the hidraw framing (a gauge simulator or a test's stand-in).
//
// The framing is hidraw's: for devices without numbered reports a read yields the report without
// its ID byte and a write takes the report ID (0) first; with numbered reports both carry the ID.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid.h"

namespace ombrix::platform::posix {

struct FdDeviceIdentity {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    bool has_attributes = true;  // false: the identity could not be read
    std::optional<std::u16string> serial;  // none: the device does not give one
    HidCapabilities caps{kReportSize, kReportSize};
    bool numbered_reports = false;
    std::string location;  // what location() says
    // How the device is held for one download: a descriptor whose life is the lock, waited for
    // within the limit; -1, with `status` saying why, when it is not had. Empty: flock() on the
    // device's own descriptor, as for a hidraw node.
    std::function<int(const LockWaitLimit& limit, LockWaitStatus& status)> open_lock;
};

class FdHidDevice final : public HidDevice {
public:
    // Takes ownership of `fd`, which should be non-blocking.
    FdHidDevice(int fd, FdDeviceIdentity identity);
    ~FdHidDevice() override;
    FdHidDevice(const FdHidDevice&) = delete;
    FdHidDevice& operator=(const FdHidDevice&) = delete;

    bool attributes(uint16_t& vendor_id, uint16_t& product_id) override;
    bool serial_number(std::u16string& out) override;
    bool capabilities(HidCapabilities& out) override;
    std::string location() const override { return identity_.location; }

    IoStatus start_read(const Event& completion) override;
    Waitable read_completion() override;
    bool read_result(std::span<uint8_t, kReportSize> report, uint32_t& bytes) override;

    IoStatus start_write(const uint8_t* data, uint32_t length, const Event& completion) override;
    IoStatus poll_write(uint32_t& bytes_written) override;
    bool cancel_io() override;
    void finish_cancelled_write() override;

    LockWaitStatus lock_exclusive_within(const LockWaitLimit& limit) override;
    void unlock_exclusive() override;
    void discard_input() override;

private:
    IoStatus try_write();

    int fd_;
    FdDeviceIdentity identity_;
    // Set once the peer has gone (end of file, or the kernel says the device is gone), by a read
    // or a write: from then on a read is refused at its start and never completes, as a read of
    // an unplugged device would not.
    std::shared_ptr<std::atomic<bool>> gone_;
    // Whether the last read was refused; the read completion listens to the descriptor otherwise.
    std::shared_ptr<std::atomic<bool>> read_refused_;
    Waitable completion_;
    // Reads belong to one thread; writes come from any, so their state has a lock. A cancel
    // drops only a write of the cancelling thread, as CancelIo does.
    std::mutex write_mutex_;
    std::thread::id writer_;
    std::vector<uint8_t> pending_write_;
    bool write_pending_ = false;
    IoStatus last_write_;
    uint32_t written_ = 0;
    // The descriptor that holds the lock when identity_.open_lock gave one, else -1.
    int lock_fd_ = -1;
    bool flocked_ = false;
};

}  // namespace ombrix::platform::posix
