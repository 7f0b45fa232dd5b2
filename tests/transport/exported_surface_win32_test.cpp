// OmbrixDll.dll as a Windows host loads it: the export table holds the four functions under their
// plain names, fnTarnelCancelIO under its decorated name, COmbrixDll and nOmbrixDll, and nothing
// else.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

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

TEST(ExportedSurface, OnlyTheDocumentedSymbols) {
    Library dll;
    ASSERT_NE(dll.module, nullptr) << GetLastError();
    std::string dll_name;
    const std::set<std::string> expected = {
        "fnTarnelEnumerateDevices", "fnTarnelOpenDevice", "fnTarnelM40Download",
        "fnTarnelPXDownload", "_Z16fnTarnelCancelIOv",
        // COmbrixDll: its constructor (complete and base object) and its assignment.
        "_ZN10COmbrixDllC1Ev", "_ZN10COmbrixDllC2Ev", "_ZN10COmbrixDllaSERKS_", "nOmbrixDll"};
    EXPECT_EQ(ExportedNames(dll.module, dll_name), expected);
    EXPECT_EQ(dll_name, "OmbrixDll.dll");

    for (const char* name : {"fnTarnelCancelIO", "_ZN6ombrix9writeInfoE"}) {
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

}  // namespace
