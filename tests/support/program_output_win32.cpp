/*
 * Builds a quoted command line, starts the program with its standard output on a pipe, and reads
 * the pipe until it closes before waiting for the exit. The text is then returned with CR LF
 * turned into LF, together with the low byte of the exit code.
 */
#include "program_output.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace test_support {

namespace {

std::wstring wide(const std::string& utf8) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument as the C runtime's command-line parser reads it back: quoted, with backslashes
// doubled where they precede a quote.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote,
        // one backslash becomes three: two that read back as one, and one that escapes the quote.
        // Before anything else they stay as they are.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows, so an argument ending in one backslash gets two; a single one
    // would escape that quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

ProgramOutput RunProgramCapturingOutput(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& working_folder) {
    ProgramOutput run;
    std::wstring line;
    append_quoted(line, program.wstring());
    for (const auto& a : arguments) {
        line += L' ';
        append_quoted(line, wide(a));
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end;
    // Both ends are created inheritable, then the read end is taken back so that the child gets
    // only the write end.
    if (!CreatePipe(&read_end.h, &write_end.h, &inheritable, 0) ||
        !SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end.h;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const std::wstring folder = working_folder.wstring();
    // With no separate application name, the program is taken from the first quoted part of the
    // line, so a path with spaces stays whole. CreateProcessW may write into the line, hence
    // data() on a non-const string.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return run;
    }
    Handle process_handle{process.hProcess}, thread_handle{process.hThread};
    // While this process held a write end, ReadFile would never see the pipe close. Clearing the
    // handle keeps the destructor from closing it twice.
    CloseHandle(write_end.h);
    write_end.h = nullptr;

    std::string raw;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end.h, buffer, sizeof buffer, &n, nullptr) && n > 0) raw.append(buffer, n);
    // Waiting comes after the reading: a child blocked on a full pipe would never exit.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.exit_status = static_cast<int>(code & 0xFF);

    // Standard output is a text stream: the runtime writes each "\n" as CR LF here.
    for (size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped, so CR CR LF becomes CR LF and a lone CR
        // stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        run.out += raw[i];
    }
    return run;
}

}  // namespace test_support
