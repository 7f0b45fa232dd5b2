// OmbrixDll.dll as a Windows host loads it: the export table holds the four functions under their
// plain names, fnTarnelCancelIO, COmbrixDll and nOmbrixDll under GCC's decorated names and again
// under those of Visual C++, and nothing else; and its version resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "lib/OmbrixDll.h"
#include "ombrix_version.h"

namespace {

struct Library {
    HMODULE module = LoadLibraryW(L"OmbrixDll.dll");  // beside the test program
    ~Library() {
        if (module) FreeLibrary(module);
    }
};

// The names of the module's export directory, as the loader resolves them.
std::set<std::string> ExportedNames(HMODULE module, std::string& dll_name) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (entry.Size == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    dll_name = reinterpret_cast<const char*>(base + exports->Name);
    const auto* name_table = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.insert(reinterpret_cast<const char*>(base + name_table[i]));
    }
    return names;
}

// The names Visual C++ gives COmbrixDll's members differ between x64 and x86.
#ifdef _WIN64
constexpr const char* kMsvcConstructor = "??0COmbrixDll@@QEAA@XZ";
constexpr const char* kMsvcAssignment = "??4COmbrixDll@@QEAAAEAV0@AEBV0@@Z";
#else
constexpr const char* kMsvcConstructor = "??0COmbrixDll@@QAE@XZ";
constexpr const char* kMsvcAssignment = "??4COmbrixDll@@QAEAAV0@ABV0@@Z";
#endif

TEST(ExportedSurface, OnlyTheDocumentedSymbols) {
    Library dll;
    ASSERT_NE(dll.module, nullptr) << GetLastError();
    std::string dll_name;
    const std::set<std::string> expected = {
        "fnTarnelEnumerateDevices", "fnTarnelOpenDevice", "fnTarnelM40Download",
        "fnTarnelPXDownload", "_Z16fnTarnelCancelIOv",
        // COmbrixDll: its constructor (complete and base object) and its assignment.
        "_ZN10COmbrixDllC1Ev", "_ZN10COmbrixDllC2Ev", "_ZN10COmbrixDllaSERKS_", "nOmbrixDll",
        // The same for a host built with Visual C++.
        "?fnTarnelCancelIO@@YAHXZ", kMsvcConstructor, kMsvcAssignment, "?nOmbrixDll@@3HA"};
    EXPECT_EQ(ExportedNames(dll.module, dll_name), expected);
    EXPECT_EQ(dll_name, "OmbrixDll.dll");

    for (const char* name : {"fnTarnelCancelIO", "_ZN6ombrix12SignalCancelEv"}) {
        EXPECT_EQ(GetProcAddress(dll.module, name), nullptr) << name;
    }
    const auto* n = reinterpret_cast<const int*>(GetProcAddress(dll.module, "nOmbrixDll"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*n, 0);
    using Cancel = int32_t (*)();
    const auto cancel = reinterpret_cast<Cancel>(
        reinterpret_cast<void*>(GetProcAddress(dll.module, "_Z16fnTarnelCancelIOv")));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel(), -1) << "nothing to cancel before the first download";
}

// A Visual C++ name is the same function or variable as GCC's, found by GetProcAddress; the
// constructor alone has its own code, which hands the object back as that compiler's callers
// expect.
TEST(ExportedSurface, VisualCppNamesAreAliases) {
    Library dll;
    ASSERT_NE(dll.module, nullptr) << GetLastError();
    for (const auto& [msvc, gcc] : {std::pair<const char*, const char*>{"?fnTarnelCancelIO@@YAHXZ",
                                                                        "_Z16fnTarnelCancelIOv"},
                                    {kMsvcAssignment, "_ZN10COmbrixDllaSERKS_"},
                                    {"?nOmbrixDll@@3HA", "nOmbrixDll"}}) {
        SCOPED_TRACE(msvc);
        const FARPROC alias = GetProcAddress(dll.module, msvc);
        ASSERT_NE(alias, nullptr);
        EXPECT_EQ(alias, GetProcAddress(dll.module, gcc));
    }
    const FARPROC constructor = GetProcAddress(dll.module, kMsvcConstructor);
    ASSERT_NE(constructor, nullptr);
#ifdef _WIN64
    using Construct = void* (*)(void*);
#else
    using Construct = void*(__attribute__((thiscall)) *)(void*);
#endif
    alignas(8) unsigned char object[8] = {};
    EXPECT_EQ(reinterpret_cast<Construct>(reinterpret_cast<void*>(constructor))(object), object);
}

// The version resource: what Explorer shows, and what an installer compares.
TEST(ExportedSurface, VersionResource) {
    wchar_t path[MAX_PATH];
    Library dll;
    ASSERT_NE(dll.module, nullptr);
    ASSERT_GT(GetModuleFileNameW(dll.module, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u) << GetLastError();
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{OMBRIX_VERSION_MAJOR} << 16) | OMBRIX_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{OMBRIX_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_DLL});
    for (const auto& [key, expected] :
         {std::pair<const wchar_t*, std::wstring>{L"ProductName", L"Ombrix gauge support"},
          {L"FileVersion", std::wstring(std::begin(OMBRIX_VERSION_TEXT),
                                        std::end(OMBRIX_VERSION_TEXT) - 1)},
          {L"OriginalFilename", L"OmbrixDll.dll"}}) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value),
                                   &length));
        EXPECT_EQ(std::wstring(value), expected);
    }
}

}  // namespace
