/*
 * OmbrixDll: finding, opening and downloading the handheld gauges (coating-thickness gauges,
 * climate gauges and pull-off adhesion testers) attached over USB as HID devices.
 *
 * Usable from C and C++. Every integer argument and result is 32 bits wide on every platform.
 * Results are negative on failure:
 *   -100 document not well-formed, or the save failed     -101 invalid device handle
 *   -102 cancelled                                          -103 post-processing failed
 *   -201 packet type registration failed                    -202 a thread could not be created
 *   -203 a request was not sent, or unregistration failed   -204 the wait for the gauge failed
 *   -207 the session lock could not be created
 *
 * Order of use: count the gauges (fnTarnelEnumerateDevices with entries NULL), list them (again,
 * with an array), open one (fnTarnelOpenDevice), download (fnTarnelM40Download for thickness and
 * climate gauges, fnTarnelPXDownload for adhesion testers; both block), and from another thread
 * fnTarnelCancelIO to stop a download under way. One download runs at a time among all processes
 * of a user's logon session; a second one waits for the first.
 *
 * Device handles: on Windows the kernel's HANDLE, on other platforms an opaque small value.
 * OMBRIX_INVALID_DEVICE (INVALID_HANDLE_VALUE on Windows) means "no device". A handle from
 * fnTarnelOpenDevice belongs to the caller; a download closes it once the gauge has answered or
 * the download was cancelled, and leaves it open on every other return.
 *
 * Notifications: a download can tell a host of its progress. On Windows the host gives a window
 * and two message numbers. Elsewhere the host gives an OmbrixNotifyTarget in place of the window:
 * its callback receives the message number. Message [1] is delivered after every report the gauge
 * sends, synchronously from the library's read thread (as a sent message: the download goes on
 * when the callback returns); message [0] once, from the calling thread, when a download has
 * ended normally (as a posted message). 0 means "no message".
 */
#ifndef OMBRIX_DLL_H
#define OMBRIX_DLL_H

/* The version of the library this header belongs to. A host built against major version N runs
 * with any libOmbrixDll.so.N (OmbrixDll.dll) of a minor version at least as high. */
#define OMBRIX_VERSION_MAJOR 1
#define OMBRIX_VERSION_MINOR 0
#define OMBRIX_VERSION_PATCH 0

#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
typedef HANDLE OmbrixDeviceHandle;
typedef HWND OmbrixNotifyWindow;
#define OMBRIX_INVALID_DEVICE INVALID_HANDLE_VALUE
#else
/* An opened gauge; NULL and OMBRIX_INVALID_DEVICE are the two "no device" values. */
typedef struct OmbrixDevice* OmbrixDeviceHandle;
#define OMBRIX_INVALID_DEVICE ((OmbrixDeviceHandle)(~(uintptr_t)0))

/* What a host gives in place of a window: `on_message(context, message)` is called with the
 * message number. It must not call back into a download. */
typedef struct OmbrixNotifyTarget {
    void (*on_message)(void* context, uint32_t message);
    void* context;
} OmbrixNotifyTarget;
typedef OmbrixNotifyTarget* OmbrixNotifyWindow;
#endif

#if defined(_WIN32)
#if defined(OMBRIX_BUILDING_DLL)
#define OMBRIX_API __declspec(dllexport)
#elif defined(OMBRIX_STATIC)
#define OMBRIX_API
#else
#define OMBRIX_API __declspec(dllimport)
#endif
#else
#define OMBRIX_API __attribute__((visibility("default")))
#endif

/* A gauge's identity: three 32-bit fields, 12 bytes, contiguous in arrays. */
typedef struct DeviceEntry {
    int32_t VendorID;     /* USB vendor ID, zero-extended */
    int32_t ProductID;    /* USB product ID, zero-extended: 1, 2 or 3 in listed entries */
    int32_t SerialNumber; /* the number at the start of the HID serial-number string */
} DeviceEntry;

#ifdef __cplusplus
extern "C" {
#endif

/* Lists the adhesion testers (product ID 1, 2 or 3). count: entries NULL: receives the number of
 * gauges; entries given: the capacity of entries on entry (unchanged on return), which receives
 * up to that many in discovery order. Result: parse result of the last gauge-vendor device's
 * serial number (1 number read, 0 no number, -1 empty), 0 when there was none, -1 when count is
 * NULL. */
OMBRIX_API int32_t fnTarnelEnumerateDevices(int32_t* count, DeviceEntry* entries);

/* Opens the first device with this vendor ID, product ID and serial number into *device (set it
 * to NULL first and test it afterwards: it is written only on success). Result: the serial-number
 * parse result of the last device of that vendor examined (1 for the device opened), 0 when none,
 * -1 when device is NULL. */
OMBRIX_API int32_t fnTarnelOpenDevice(int32_t vendorId, int32_t productId, int32_t serialNumber,
                                      OmbrixDeviceHandle* device);

/* Downloads every stored batch of a thickness (nProductId 17) or climate (21) gauge, converts the
 * values into nUnits (1: microns / deg f; otherwise mils / deg c) and saves the document to
 * lpszXmlFile; other product IDs download without saving. lpszRemoveFile (or NULL) is deleted
 * first. hNotifyWnd and pNotifyMessages (two numbers) may be NULL. Blocks until the download
 * ends. Result: the length of the received document text, or -100 to -207 as above. */
OMBRIX_API int32_t fnTarnelM40Download(OmbrixDeviceHandle hDev, const char* lpszXmlFile,
                                       int32_t nUnits, int32_t nProductId,
                                       const char* lpszRemoveFile, OmbrixNotifyWindow hNotifyWnd,
                                       const uint32_t* pNotifyMessages);

/* Downloads an adhesion tester's data into lpszDataFile: nSerialNumber, the model label of
 * nProductId (1 "PX-M", 2 "PX-A", 3 "VX"; other IDs write no file), one "0x%x" line per byte.
 * nReserved is not used (pass 0); the other arguments as for fnTarnelM40Download. Result: 0 once
 * the tester has answered (written or not), or -101 to -207 as above. */
OMBRIX_API int32_t fnTarnelPXDownload(OmbrixDeviceHandle hDev, const char* lpszDataFile,
                                      int32_t nReserved, int32_t nProductId,
                                      int32_t nSerialNumber, const char* lpszRemoveFile,
                                      OmbrixNotifyWindow hNotifyWnd,
                                      const uint32_t* pNotifyMessages);

#ifdef __cplusplus
}
#endif

/* Asks the running download to stop; it returns -102. Result: 0 when every stop signal was given,
 * -1 at the first that could not be (before the first download: always). Exported with C++
 * linkage; C callers reach the same symbol through its decorated name. */
#ifdef __cplusplus
OMBRIX_API int32_t fnTarnelCancelIO();
#elif defined(__GNUC__) && !defined(_MSC_VER)
/* The symbol as the assembler spells it. Targets whose C symbols carry a prefix (x86 Windows: "_")
 * need it in front, except on a DLL import, where GCC puts it there itself. */
#if defined(_WIN32) && !defined(OMBRIX_BUILDING_DLL) && !defined(OMBRIX_STATIC)
#define OMBRIX_CANCEL_SYMBOL "_Z16fnTarnelCancelIOv"
#else
#define OMBRIX_SYMBOL_TEXT_(prefix) #prefix
#define OMBRIX_SYMBOL_TEXT(prefix) OMBRIX_SYMBOL_TEXT_(prefix)
#define OMBRIX_CANCEL_SYMBOL OMBRIX_SYMBOL_TEXT(__USER_LABEL_PREFIX__) "_Z16fnTarnelCancelIOv"
#endif
OMBRIX_API int32_t fnTarnelCancelIO(void) __asm__(OMBRIX_CANCEL_SYMBOL);
#endif

#ifdef __cplusplus
/* Kept for hosts that expect it; it has no state and does nothing. */
class OMBRIX_API COmbrixDll {
public:
    COmbrixDll();
    COmbrixDll& operator=(const COmbrixDll&);
};

/* Kept for hosts that expect it: 0, never read or written by the library. */
extern OMBRIX_API int nOmbrixDll;
#endif

#endif /* OMBRIX_DLL_H */
