/*
 * Cuts a device handle to the low bits traces print.
 */
#include "lib/transport/session_state.h"

namespace ombrix {

unsigned handle_bits(platform::DeviceHandle handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace ombrix
