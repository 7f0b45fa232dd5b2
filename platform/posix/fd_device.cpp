#include "platform/posix/fd_device.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/flock_wait.h"
#include "platform/posix/wait_source.h"

namespace ombrix::platform::posix {

namespace {

// The device's descriptor becoming readable completes the read. A read refused because the
// device had gone never completes; one started before it went completes (and fails) when the
// descriptor reports the end, even if a write noticed the loss first.
class ReadCompletion final : public PollSource {
public:
    ReadCompletion(int fd, std::shared_ptr<std::atomic<bool>> refused)
        : fd_(fd), refused_(std::move(refused)) {}
    int poll_fd() const override { return refused_->load() ? -1 : fd_; }
    bool claim() override { return true; }

private:
    int fd_;
    std::shared_ptr<std::atomic<bool>> refused_;
};

bool means_gone(int err) {
    return err == ENODEV || err == EIO || err == EPIPE || err == ECONNRESET || err == ENOTCONN ||
           err == EBADF;
}

IoStatus failure(int err) {
    IoStatus s;
    s.code = static_cast<uint32_t>(err);
    if (err == EINVAL || err == EMSGSIZE) s.error = IoError::InvalidParameter;
    else if (means_gone(err)) s.error = IoError::GenFailure;
    else s.error = IoError::Other;
    return s;
}

}  // namespace

FdHidDevice::FdHidDevice(int fd, FdDeviceIdentity identity)
    : fd_(fd),
      identity_(std::move(identity)),
      gone_(std::make_shared<std::atomic<bool>>(false)),
      read_refused_(std::make_shared<std::atomic<bool>>(false)),
      completion_(std::make_shared<ReadCompletion>(fd_, read_refused_)) {}

FdHidDevice::~FdHidDevice() {
    if (lock_fd_ >= 0) close(lock_fd_);
    if (fd_ >= 0) close(fd_);
}

bool FdHidDevice::attributes(uint16_t& vendor_id, uint16_t& product_id) {
    if (!identity_.has_attributes) return false;
    vendor_id = identity_.vendor_id;
    product_id = identity_.product_id;
    return true;
}

bool FdHidDevice::serial_number(std::u16string& out) {
    if (!identity_.serial) return false;
    out = *identity_.serial;
    return true;
}

bool FdHidDevice::capabilities(HidCapabilities& out) {
    if (fd_ < 0) return false;
    out = identity_.caps;
    return true;
}

IoStatus FdHidDevice::start_read(const Event&) {
    // Nothing is read yet: the read happens when the descriptor is readable and read_result()
    // collects it, so that the data goes straight into the caller's buffer under its lock.
    IoStatus s;
    read_refused_->store(gone_->load());
    if (read_refused_->load()) {
        s.error = IoError::DeviceNotConnected;
        s.code = ENODEV;
    } else {
        s.error = IoError::Pending;
        s.code = EINPROGRESS;
    }
    return s;
}

Waitable FdHidDevice::read_completion() { return completion_; }

bool FdHidDevice::read_result(std::span<uint8_t, kReportSize> report, uint32_t& bytes) {
    bytes = 0;
    uint8_t raw[4096];
    ssize_t n;
    do {
        n = read(fd_, raw, sizeof raw);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (means_gone(errno)) gone_->store(true);
        return false;
    }
    if (n == 0) {
        // End of file: the peer of a socket has closed, or the device has gone.
        gone_->store(true);
        return false;
    }
    const size_t got = static_cast<size_t>(n);
    if (identity_.numbered_reports) {
        const size_t take = std::min(got, kReportSize);
        std::memcpy(report.data(), raw, take);
        bytes = static_cast<uint32_t>(take);
    } else {
        const size_t take = std::min(got, kReportSize - 1);
        report[0] = 0;
        std::memcpy(report.data() + 1, raw, take);
        bytes = static_cast<uint32_t>(take + 1);
    }
    return true;
}

IoStatus FdHidDevice::try_write() {
    IoStatus s;
    for (;;) {
        ssize_t n = send(fd_, pending_write_.data(), pending_write_.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = write(fd_, pending_write_.data(), pending_write_.size());
        if (n >= 0) {
            s.ok = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            s.error = IoError::Incomplete;
            s.code = static_cast<uint32_t>(errno);
            return s;  // still pending
        }
        if (means_gone(errno)) gone_->store(true);
        s = failure(errno);
        break;
    }
    pending_write_.clear();
    write_pending_ = false;
    return s;
}

IoStatus FdHidDevice::start_write(const uint8_t* data, uint32_t length, const Event&) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    writer_ = std::this_thread::get_id();
    pending_write_.assign(data, data + length);
    write_pending_ = true;
    last_write_ = try_write();
    if (last_write_.ok) written_ = length;
    IoStatus s = last_write_;
    if (write_pending_) s.error = IoError::Pending;
    return s;
}

IoStatus FdHidDevice::poll_write(uint32_t& bytes_written) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (write_pending_) {
        const uint32_t length = static_cast<uint32_t>(pending_write_.size());
        last_write_ = try_write();
        if (last_write_.ok) written_ = length;
    }
    if (last_write_.ok) bytes_written = written_;
    return last_write_;
}

bool FdHidDevice::cancel_io() {
    // A write that has not gone out yet is simply dropped; reads are only collected on demand.
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (write_pending_ && writer_ == std::this_thread::get_id()) {
        pending_write_.clear();
        write_pending_ = false;
        last_write_ = IoStatus{false, IoError::Other, static_cast<uint32_t>(ECANCELED)};
    }
    return fd_ >= 0;
}

void FdHidDevice::finish_cancelled_write() {}

LockWaitStatus FdHidDevice::lock_exclusive_within(const LockWaitLimit& limit) {
    if (identity_.open_lock) {
        if (lock_fd_ >= 0) return LockWaitStatus::Held;
        LockWaitStatus status = LockWaitStatus::Failed;
        lock_fd_ = identity_.open_lock(limit, status);
        return lock_fd_ >= 0 ? LockWaitStatus::Held : status;
    }
    if (fd_ < 0) return LockWaitStatus::Failed;
    const LockWaitStatus status = flock_within(fd_, limit);
    flocked_ = status == LockWaitStatus::Held;
    return status;
}

void FdHidDevice::unlock_exclusive() {
    if (lock_fd_ >= 0) {
        close(lock_fd_);
        lock_fd_ = -1;
    }
    if (flocked_) {
        flock(fd_, LOCK_UN);
        flocked_ = false;
    }
}

void FdHidDevice::discard_input() {
    // Bounded, so that a device that never stops sending cannot hold the download here; what
    // is left after that many reports is recent enough to be the gauge's own business.
    constexpr int kMostReports = 4096;
    uint8_t raw[4096];
    for (int i = 0; i < kMostReports; ++i) {
        const ssize_t n = recv(fd_, raw, sizeof raw, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOTSOCK) {
            // A device node: opened non-blocking, so a read finds nothing rather than waiting.
            if (read(fd_, raw, sizeof raw) > 0) continue;
        }
        return;
    }
}

}  // namespace ombrix::platform::posix
