/*
 * Hands out opaque handles for HID devices and turns them back into shared pointers. adopt_device
 * moves a device into one process-wide map under a fresh number, device_from_handle looks that
 * number up, and close_device_handle erases it. One mutex guards both the map and the counter.
 */
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/hid.h"

namespace ombrix::platform {

namespace {

// Open devices by handle number. Numbers count up from 1 and are never given out twice, so a
// handle that was closed (or never given) finds nothing.
class DeviceRegistry {
public:
    DeviceHandle add(std::unique_ptr<HidDevice> device) {
        std::lock_guard<std::mutex> lock(mutex_);
        const uintptr_t id = next_++;
        devices_.emplace(id, std::shared_ptr<HidDevice>(std::move(device)));
        return reinterpret_cast<DeviceHandle>(id);
    }
    std::shared_ptr<HidDevice> find(DeviceHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
        // The caller gets its own reference, so a device closed by another thread meanwhile lives
        // until that caller lets go.
        return it == devices_.end() ? nullptr : it->second;
    }
    bool remove(DeviceHandle handle) {
        std::shared_ptr<HidDevice> last;  // released outside the lock
        // Declared after `last` and so destroyed before it: the mutex is already free if dropping
        // the final reference runs the device's destructor.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == devices_.end()) return false;
        last = std::move(it->second);
        devices_.erase(it);
        return true;
    }

private:
    std::mutex mutex_;
    uintptr_t next_ = 1;
    std::map<uintptr_t, std::shared_ptr<HidDevice>> devices_;
};

DeviceRegistry& registry() {
    static DeviceRegistry instance;
    return instance;
}

}  // namespace

DeviceHandle invalid_device_handle() { return reinterpret_cast<DeviceHandle>(~uintptr_t{0}); }

DeviceHandle adopt_device(std::unique_ptr<HidDevice> device) {
    // A null device takes no number and yields the all-ones handle, not a null one.
    if (!device) return invalid_device_handle();
    return registry().add(std::move(device));
}

std::shared_ptr<HidDevice> device_from_handle(DeviceHandle handle) {
    if (!handle || handle == invalid_device_handle()) return nullptr;
    return registry().find(handle);
}

bool close_device_handle(DeviceHandle handle) {
    if (!handle || handle == invalid_device_handle()) return false;
    return registry().remove(handle);
}

}  // namespace ombrix::platform
