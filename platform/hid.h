// HID devices: what the transport needs of one opened HID interface, the list of present
// interfaces, and the device handles that the library gives its callers.
//
// A report always reaches the transport as the 65-byte packet the gauges speak: the report ID at
// offset 0 (0 for devices without numbered reports), then the report. Longer reports are cut to 65
// bytes; shorter ones leave the rest of the caller's buffer as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/lock_wait.h"

namespace ombrix::platform {

inline constexpr size_t kReportSize = 65;

struct HidCapabilities {
    uint16_t input_report_length = 0;   // with the report ID byte, as HidP_GetCaps gives it
    uint16_t output_report_length = 0;  // likewise
};

// Why an I/O call did not complete, in the kernel's terms.
enum class IoError {
    None,
    Pending,             // ERROR_IO_PENDING: started, completes later
    Incomplete,          // ERROR_IO_INCOMPLETE: polled before completion
    InvalidParameter,    // ERROR_INVALID_PARAMETER
    DeviceNotConnected,  // ERROR_DEVICE_NOT_CONNECTED
    GenFailure,          // ERROR_GEN_FAILURE: the device failed
    Other,
};

struct IoStatus {
    bool ok = false;              // completed
    IoError error = IoError::None;
    uint32_t code = 0;            // the platform's own number, for traces
};

class HidDevice {
public:
    virtual ~HidDevice() = default;

    virtual bool attributes(uint16_t& vendor_id, uint16_t& product_id) = 0;
    // The serial-number string in 16-bit characters; false when the device does not give it.
    virtual bool serial_number(std::u16string& out) = 0;
    virtual bool capabilities(HidCapabilities& out) = 0;
    // Where the device is attached, for people to read: its hidraw node, its Windows device path,
    // or the simulator socket and gauge number. Empty when the backend does not tell.
    virtual std::string location() const { return {}; }

    // Starts the asynchronous read of one input report. `completion` is a manual-reset event the
    // platform may use to tell completion; wait for read_completion(). One read at a time.
    virtual IoStatus start_read(const Event& completion) = 0;
    // Becomes signalled when the read started last has completed. Fits in a wait set with events.
    virtual Waitable read_completion() = 0;
    // Collects the completed read without waiting: the report goes into `report`, `bytes` tells
    // how many bytes of it were written. False when the read failed or has not completed.
    virtual bool read_result(std::span<uint8_t, kReportSize> report, uint32_t& bytes) = 0;

    // Starts writing one output report (report ID first) of `length` bytes; the bytes are copied,
    // so the caller's buffer may change at once. `completion` as for reads.
    virtual IoStatus start_write(const uint8_t* data, uint32_t length, const Event& completion) = 0;
    // Whether the write started last has completed, without waiting.
    virtual IoStatus poll_write(uint32_t& bytes_written) = 0;
    // Cancels every pending read and write of this device started by the calling thread
    // (CancelIo).
    virtual bool cancel_io() = 0;
    // Waits until a cancelled write has released its buffer and completion record.
    virtual void finish_cancelled_write() = 0;

    // Waits until this handle holds the gauge for one download: an exclusive lock that every
    // process honours, whoever its user and whatever its environment (hidraw: flock() on the
    // opened node; the simulator: a LOCK connection; Windows: a named mutex in the global
    // namespace named after the gauge's identity). Held until unlock_exclusive() or until the
    // device is closed. False when the lock cannot be taken; true at once for a device that
    // has no such lock.
    bool lock_exclusive() { return lock_exclusive_within(LockWaitLimit{}) == LockWaitStatus::Held; }
    // The same wait, ended early by `limit`.
    virtual LockWaitStatus lock_exclusive_within(const LockWaitLimit& limit) {
        (void)limit;
        return LockWaitStatus::Held;
    }
    virtual void unlock_exclusive() {}
    // Drops the input reports that have arrived and not been read yet: they answer somebody
    // else's request.
    virtual void discard_input() {}
};

// Holds a device's exclusive lock for a scope (see HidDevice::lock_exclusive), once the wait
// within `limit` has given it.
class DeviceLockGuard {
public:
    explicit DeviceLockGuard(std::shared_ptr<HidDevice> device, const LockWaitLimit& limit = {})
        : device_(std::move(device)),
          status_(device_ ? device_->lock_exclusive_within(limit) : LockWaitStatus::Failed) {}
    ~DeviceLockGuard() {
        if (held()) device_->unlock_exclusive();
    }
    DeviceLockGuard(const DeviceLockGuard&) = delete;
    DeviceLockGuard& operator=(const DeviceLockGuard&) = delete;
    bool held() const noexcept { return status_ == LockWaitStatus::Held; }
    LockWaitStatus status() const noexcept { return status_; }

private:
    std::shared_ptr<HidDevice> device_;
    LockWaitStatus status_;
};

// Why an interface cannot be opened, as far as the remedy differs.
enum class OpenFailure {
    None,
    PermissionDenied,  // the user may not open it (Linux: device node permissions)
    InUse,             // another program holds it exclusively
    Other,
};

// One HID interface as the system describes it without opening it for I/O: Linux reads sysfs,
// Windows the device setup data and a query-only handle.
struct InterfaceDescription {
    int index = -1;               // what open_interface takes
    bool identified = false;      // vendor and product are known
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::optional<std::u16string> serial;  // none: the system does not tell it
    std::string location;         // as HidDevice::location() says it
    OpenFailure failure = OpenFailure::None;  // whether it can be opened for reading and writing
    std::string reason;           // the system's words for `failure`; empty when it opens
};

// The HID interfaces present in the system, in a stable enumeration order.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    // How many HID interfaces are present, gauges or not.
    virtual int count_interfaces() = 0;
    // Opens interface `index` (0-based) for reading and writing, shared, asynchronous; null when
    // there is no such interface or it cannot be opened.
    virtual std::unique_ptr<HidDevice> open_interface(int index) = 0;

    // Every present interface, identified without opening it. Interfaces of `vendor_probed` (all
    // when none) are tried for reading and writing too, and say why they cannot be opened. False
    // with the reason in `error` when there is no list to be had at all (a simulator that cannot
    // be reached). The default opens each interface, for backends that know no better.
    virtual bool describe_interfaces(std::optional<uint16_t> vendor_probed,
                                     std::vector<InterfaceDescription>& out, std::string& error) {
        (void)vendor_probed;
        (void)error;
        out.clear();
        const int n = count_interfaces();
        for (int i = 0; i < n; ++i) {
            InterfaceDescription d;
            d.index = i;
            if (const auto device = open_interface(i)) {
                d.identified = device->attributes(d.vendor_id, d.product_id);
                std::u16string serial;
                if (device->serial_number(serial)) d.serial = serial;
                d.location = device->location();
            } else {
                d.failure = OpenFailure::Other;
                d.reason = "cannot be opened";
            }
            out.push_back(std::move(d));
        }
        return true;
    }
    // open_interface with the system's words for a failure in `reason`.
    virtual std::unique_ptr<HidDevice> try_open_interface(int index, OpenFailure& failure,
                                                          std::string& reason) {
        auto device = open_interface(index);
        failure = device ? OpenFailure::None : OpenFailure::Other;
        reason = device ? std::string() : std::string("cannot be opened");
        return device;
    }
};

// The platform's own list: SetupDi and HidD on Windows, hidraw under /sys and /dev on Linux; on
// POSIX the gauges of the simulator that OMBRIX_SIMULATOR names, when it is set.
HidBackend& system_hid_backend();

// Device handles, as the library's callers hold them. Windows: the kernel's HANDLE. POSIX: small
// numbers into a registry of open devices, never reused, so a stale or made-up handle finds
// nothing instead of somebody else's device.
using DeviceHandle = void*;
DeviceHandle invalid_device_handle();
// Gives the device to the caller as a handle; the invalid handle when it cannot.
DeviceHandle adopt_device(std::unique_ptr<HidDevice> device);
// The device behind a handle; null for the invalid, null, a closed or an unknown handle.
std::shared_ptr<HidDevice> device_from_handle(DeviceHandle handle);
// Closes the handle; the device itself goes once nothing uses it any more. False when the handle
// was not open.
bool close_device_handle(DeviceHandle handle);

}  // namespace ombrix::platform
