/*
 * OmbrixDll: finding, opening and downloading the handheld gauges (coating-thickness gauges,
 * climate gauges and pull-off adhesion testers) attached over USB as HID devices.
 *
 * Usable from C and C++. Every integer argument and result is 32 bits wide on every platform.
 * Results are negative on failure: the download functions return one of the OMBRIX_E_ codes
 * below; compare with those names rather than with the numbers.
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

/* The library's result codes: plain C constants (no symbol of the library stands behind them).
 * A download returns one of these or its success value. */
#define OMBRIX_E_DOCUMENT_FAILED (-100)        /* document not well-formed, or its save failed */
#define OMBRIX_E_INVALID_HANDLE (-101)         /* the device handle is no device */
#define OMBRIX_E_CANCELLED (-102)              /* fnTarnelCancelIO, or the gauge could not be read */
#define OMBRIX_E_POST_PROCESSING_FAILED (-103) /* the document could not be post-processed */
#define OMBRIX_E_REGISTRATION_FAILED (-201)    /* a packet type could not be registered */
#define OMBRIX_E_THREAD_NOT_CREATED (-202)     /* a thread of the download could not be created */
#define OMBRIX_E_SEND_FAILED (-203)            /* a request or acknowledgement not sent, or
                                                * unregistration failed */
#define OMBRIX_E_WAIT_FAILED (-204)            /* the wait for the gauge's answer failed */
#define OMBRIX_E_HID_CAPS_UNREADABLE (-205)    /* the device cannot be read (a handle never
                                                * opened, or its report lengths unreadable) */
#define OMBRIX_E_PACKETS_LOST (-206)           /* packets of the response were lost, or it grew
                                                * beyond 64 MiB; nothing is saved */
#define OMBRIX_E_SESSION_LOCK_FAILED (-207)    /* the lock between downloads could not be made */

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
 * ends. Result: the length of the received document text, or an OMBRIX_E_ code. */
OMBRIX_API int32_t fnTarnelM40Download(OmbrixDeviceHandle hDev, const char* lpszXmlFile,
                                       int32_t nUnits, int32_t nProductId,
                                       const char* lpszRemoveFile, OmbrixNotifyWindow hNotifyWnd,
                                       const uint32_t* pNotifyMessages);

/* Downloads an adhesion tester's data into lpszDataFile: nSerialNumber, the model label of
 * nProductId (1 "PX-M", 2 "PX-A", 3 "VX"; other IDs write no file), one "0x%x" line per byte.
 * nReserved is not used (pass 0); the other arguments as for fnTarnelM40Download. Result: 0 once
 * the tester has answered in whole (written or not), or an OMBRIX_E_ code; after
 * OMBRIX_E_PACKETS_LOST no file is written. */
OMBRIX_API int32_t fnTarnelPXDownload(OmbrixDeviceHandle hDev, const char* lpszDataFile,
                                      int32_t nReserved, int32_t nProductId,
                                      int32_t nSerialNumber, const char* lpszRemoveFile,
                                      OmbrixNotifyWindow hNotifyWnd,
                                      const uint32_t* pNotifyMessages);

#ifdef __cplusplus
}
#endif

/* Asks the running download to stop; it returns OMBRIX_E_CANCELLED. Result: 0 when every stop
 * signal was given, -1 at the first that could not be (before the first download: always).
 * Exported with C++ linkage; C callers reach the same symbol through its decorated name. */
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
