/*
 * Loads the built shared library at run time and looks up symbols by name, checking that the
 * public ones resolve, that selected internal ones do not, and that the data symbol and the cancel
 * function work through the addresses found.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "lib/OmbrixDll.h"

namespace {

// The shared library exports the five functions, COmbrixDll and nOmbrixDll, and nothing else.
TEST(ExportedSurface, OnlyTheDocumentedSymbols) {
    void* dll = dlopen(OMBRIX_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dll, nullptr) << dlerror();
    for (const char* exported :
         {"fnTarnelEnumerateDevices", "fnTarnelOpenDevice", "fnTarnelM40Download", "fnTarnelPXDownload",
          "_Z16fnTarnelCancelIOv", "_ZN10COmbrixDllC1Ev", "_ZN10COmbrixDllaSERKS_", "nOmbrixDll"}) {
        EXPECT_NE(dlsym(dll, exported), nullptr) << exported;
    }
    // The plain name must be missing because fnTarnelCancelIO has C++ linkage and is exported only
    // under its mangled name, which the call below uses.
    for (const char* hidden : {"fnTarnelCancelIO", "_ZN6ombrix9WriteFuncEPNS_9WriteInfoE",
                               "_ZN6ombrix10ReadThreadERNS_11SessionCoreE", "_ZN6ombrix12SignalCancelEv"}) {
        EXPECT_EQ(dlsym(dll, hidden), nullptr) << hidden;
    }
    EXPECT_EQ(*static_cast<int*>(dlsym(dll, "nOmbrixDll")), 0);
    using Cancel = int32_t (*)();
    const auto cancel = reinterpret_cast<Cancel>(dlsym(dll, "_Z16fnTarnelCancelIOv"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel(), -1) << "nothing to cancel before the first download";
    dlclose(dll);
}

}  // namespace
