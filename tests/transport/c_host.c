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

/* The result codes by name, as a C host compares with them. */
static const int32_t c_host_codes[] = {
    OMBRIX_E_DOCUMENT_FAILED,     OMBRIX_E_INVALID_HANDLE,     OMBRIX_E_CANCELLED,
    OMBRIX_E_POST_PROCESSING_FAILED, OMBRIX_E_REGISTRATION_FAILED, OMBRIX_E_THREAD_NOT_CREATED,
    OMBRIX_E_SEND_FAILED,         OMBRIX_E_WAIT_FAILED,        OMBRIX_E_HID_CAPS_UNREADABLE,
    OMBRIX_E_PACKETS_LOST,        OMBRIX_E_SESSION_LOCK_FAILED,
};

const int32_t* c_host_result_codes(size_t* count) {
    *count = sizeof c_host_codes / sizeof c_host_codes[0];
    return c_host_codes;
}
