#include <windows.h>

#include "platform/process.h"
#include "platform/text.h"

namespace platform {

namespace {

// Quotes one argument so that CommandLineToArgvW (and the C runtime) give it back unchanged:
// backslashes count only before a quote, where they are doubled, and a quote is escaped.
std::wstring quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::string describe(const char* what) { return std::string(what) + ": error " + std::to_string(GetLastError()); }

}  // namespace

bool run_program(const std::vector<std::string>& argv, int& exit_status, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program";
        return false;
    }
    const std::wstring program = path_from_utf8(argv[0]).wstring();
    // The program name is parsed without backslash rules; a path holds no quote, so plain
    // quotes around it are enough.
    std::wstring command = L"\"" + program + L"\"";
    for (size_t i = 1; i < argv.size(); ++i) command += L" " + quote(path_from_utf8(argv[i]).wstring());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        if (error) *error = describe("CreateProcess");
        return false;
    }
    CloseHandle(process.hThread);
    DWORD code = 0;
    const bool ok = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                    GetExitCodeProcess(process.hProcess, &code);
    if (!ok && error) *error = describe("wait");
    CloseHandle(process.hProcess);
    if (ok) exit_status = static_cast<int>(code);
    return ok;
}

}  // namespace platform
