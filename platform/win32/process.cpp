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

// Starts the command line `command` (with `application` as the program, or found by CreateProcess's
// search from the command line's first token when it is null) and waits for it.
bool create_and_wait(const wchar_t* application, std::wstring command, int& exit_status,
                     std::string* error) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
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

std::wstring arguments_after(const std::vector<std::string>& argv) {
    std::wstring out;
    for (size_t i = 1; i < argv.size(); ++i) out += L" " + quote(path_from_utf8(argv[i]).wstring());
    return out;
}

}  // namespace

bool run_program(const std::vector<std::string>& argv, int& exit_status, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program";
        return false;
    }
    const std::wstring program = path_from_utf8(argv[0]).wstring();
    // The program name is parsed without backslash rules; a path holds no quote, so plain
    // quotes around it are enough.
    return create_and_wait(program.c_str(), L"\"" + program + L"\"" + arguments_after(argv),
                           exit_status, error);
}

bool run_program_by_name(const std::vector<std::string>& argv, int& exit_status,
                         std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program";
        return false;
    }
    // Without an application name CreateProcess takes the program from the command line's first
    // token and searches for it: the running program's folder, the current folder, the system
    // folders, then PATH; ".exe" is added to a name without an extension.
    return create_and_wait(nullptr, quote(path_from_utf8(argv[0]).wstring()) + arguments_after(argv),
                           exit_status, error);
}

}  // namespace platform
