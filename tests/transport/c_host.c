/* A host written in C: the exported header must compile as C, and fnTarnelCancelIO, which keeps
 * its C++ linkage, must still be reachable. */
#include <stddef.h>

#include "lib/OmbrixDll.h"

int32_t c_host_cancel(void) { return fnTarnelCancelIO(); }

int32_t c_host_count(void) {
    int32_t count = 0;
    DeviceEntry entries[2];
    (void)entries;
    return fnTarnelEnumerateDevices(&count, 0) < 0 ? -1 : count;
}

size_t c_host_entry_size(void) { return sizeof(DeviceEntry); }
