#include "folderize_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace folderize_test {

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "folderize-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ScratchFolder::prefix() const { return path_.string() + "/"; }

ScopedWorkingDirectory::ScopedWorkingDirectory(const fs::path& folder)
    : previous_(fs::current_path()) {
    fs::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

fs::path TestData(const std::string& name) { return fs::path(OMBRIX_TEST_DATA) / "folderize" / name; }

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), root).generic_string()] = ReadBytes(entry.path());
    }
    return files;
}

namespace {

// Shows CR and LF, so that a missing CR is visible in a failure message.
std::string visible(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n\n";
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void ExpectTreeMatchesGolden(const fs::path& actual, const std::string& golden) {
    const fs::path golden_root = TestData(golden);
    const auto produced = ReadTree(actual);
    if (std::getenv("OMBRIX_UPDATE_GOLDEN") != nullptr) {
        fs::remove_all(golden_root);
        for (const auto& [name, bytes] : produced) {
            fs::create_directories((golden_root / name).parent_path());
            WriteBytes(golden_root / name, bytes);
        }
        return;
    }
    const auto expected = ReadTree(golden_root);
    ASSERT_FALSE(expected.empty()) << "no golden tree " << golden_root;
    for (const auto& [name, bytes] : expected) {
        const auto found = produced.find(name);
        if (found == produced.end()) {
            ADD_FAILURE() << golden << ": missing " << name;
        } else if (found->second != bytes) {
            ADD_FAILURE() << golden << ": " << name << " differs\n--- expected\n"
                          << visible(bytes) << "\n--- actual\n"
                          << visible(found->second);
        }
    }
    for (const auto& [name, bytes] : produced) {
        if (!expected.count(name)) ADD_FAILURE() << golden << ": unexpected " << name;
    }
}

std::vector<std::string> LogMessages(const fs::path& log_file) {
    static const std::regex kEntry(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} -?\d+ ([^\r\n]*)$)");
    std::vector<std::string> messages;
    const std::string bytes = ReadBytes(log_file);
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "log entry without CR LF: " << visible(bytes.substr(start));
            break;
        }
        const std::string line = bytes.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, kEntry)) {
            messages.push_back(match[1]);
        } else {
            ADD_FAILURE() << "log entry of another shape: " << visible(line);
        }
        start = end + 2;
    }
    return messages;
}

ProgramRun RunFolderize(const std::vector<std::string>& arguments, const fs::path& working_folder,
                        const std::vector<std::string>& environment) {
    ProgramRun run;
    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> argv_text{OMBRIX_FOLDERIZE_PROGRAM};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& extra : environment) {
            if (extra.substr(0, extra.find('=')) == name) replaced = true;
        }
        if (!replaced) env_text.push_back(entry);
    }
    env_text.insert(env_text.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folder = working_folder.string();

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0 || ::dup2(pipe_fds[1], STDOUT_FILENO) < 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    if (child < 0) {
        ::close(pipe_fds[0]);
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

}  // namespace folderize_test
