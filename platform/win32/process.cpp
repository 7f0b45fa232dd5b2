#include <windows.h>

#include <chrono>
#include <cstdio>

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

// A kernel handle, closed with its owner.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~OwnedHandle() {
        if (h_) CloseHandle(h_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

// How often a program run under limits is looked at: its end, the deadline, a stop.
constexpr DWORD kLookIntervalMs = 20;

// A handle the child inherits: `path` opened for reading or made anew for writing.
HANDLE InheritedFile(const std::wstring& path, bool write) {
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramOutcome run_program_limited(const std::vector<std::string>& argv,
                                   const ProgramLimits& limits) {
    ProgramOutcome outcome;
    if (argv.empty() || argv[0].empty()) {
        outcome.error = "no program";
        return outcome;
    }
    // Every process the program starts joins its job, and closing the job's last handle ends them
    // all: nothing it started outlives this call, however this call ends.
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kill_on_close{};
    kill_on_close.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                                         &kill_on_close, sizeof kill_on_close)) {
        outcome.error = describe("CreateJobObject");
        return outcome;
    }
    OwnedHandle input(InheritedFile(L"NUL", false));
    OwnedHandle output(InheritedFile(limits.output.empty() ? std::wstring(L"NUL")
                                                           : limits.output.wstring(),
                                     true));
    if (!input || !output) {
        outcome.error = describe("CreateFile");
        return outcome;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    const std::wstring program = path_from_utf8(argv[0]).wstring();
    std::wstring command = L"\"" + program + L"\"" + arguments_after(argv);
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that nothing it starts can escape it.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup, &process)) {
        outcome.error = describe("CreateProcess");
        return outcome;
    }
    OwnedHandle process_handle(process.hProcess);
    OwnedHandle thread_handle(process.hThread);
    if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        outcome.error = describe("AssignProcessToJobObject");
        return outcome;
    }
    ResumeThread(process.hThread);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const DWORD woken = WaitForSingleObject(process.hProcess, kLookIntervalMs);
        if (woken == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            TerminateJobObject(job.get(), 1);
            outcome.exit_status = static_cast<int>(code);
            outcome.end = code >= 0xC0000000u ? ProgramEnd::Crashed : ProgramEnd::Exited;
            if (outcome.end == ProgramEnd::Crashed) {
                char text[32];
                std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
                outcome.error = text;
            }
            return outcome;
        }
        if (woken != WAIT_TIMEOUT) {
            TerminateJobObject(job.get(), 1);
            outcome.end = ProgramEnd::Crashed;
            outcome.error = describe("wait");
            return outcome;
        }
        if (const ProgramEnd reached = limits.reached(started); reached != ProgramEnd::Exited) {
            TerminateJobObject(job.get(), 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            outcome.end = reached;
            return outcome;
        }
    }
}

std::filesystem::path find_program_in_path(const std::string& name) {
    if (name.empty()) return {};
    const std::filesystem::path given = path_from_utf8(name);
    const auto executable = [](const std::filesystem::path& p) {
        std::error_code ignored;
        return std::filesystem::is_regular_file(p, ignored);
    };
    if (name.find_first_of("/\\") != std::string::npos) {
        return executable(given) ? given : std::filesystem::path();
    }
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring folders(size, L'\0');
    folders.resize(GetEnvironmentVariableW(L"PATH", folders.data(), size));
    std::filesystem::path file = given;
    if (!file.has_extension()) file += L".exe";
    size_t start = 0;
    for (;;) {
        const size_t semicolon = folders.find(L';', start);
        const std::wstring folder = folders.substr(start, semicolon - start);
        if (!folder.empty() && executable(std::filesystem::path(folder) / file)) {
            return std::filesystem::path(folder) / file;
        }
        if (semicolon == std::wstring::npos) return {};
        start = semicolon + 1;
    }
}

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
