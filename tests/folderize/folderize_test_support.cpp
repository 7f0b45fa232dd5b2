#include "folderize_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace folderize_test {

ScratchFolder::ScratchFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("folderize-test." + std::to_string(random()));
        // create_directory is false for a folder that exists already: never share one.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    ADD_FAILURE() << "no scratch folder could be made";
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

namespace {

// Made absolute at start-up, before any test changes the working folder: on Windows a path that
// begins with a separator means "on the current drive".
const fs::path kTestDataRoot = fs::absolute(fs::path(OMBRIX_TEST_DATA) / "folderize");
const fs::path kFolderizeProgram = fs::absolute(OMBRIX_FOLDERIZE_PROGRAM);

}  // namespace

fs::path TestData(const std::string& name) { return kTestDataRoot / name; }

fs::path FolderizeProgram() { return kFolderizeProgram; }

std::string InFolder(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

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

void ExpectLogMessages(const fs::path& log_file, const std::vector<std::string>& expected) {
    const std::vector<std::string> actual = LogMessages(log_file);
#if defined(_WIN32)
    const auto without_reason = [](const std::vector<std::string>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            const size_t colon = m.rfind(": ");
            EXPECT_TRUE(colon != std::string::npos && colon + 2 < m.size()) << "no reason: " << m;
            out.push_back(m.substr(0, colon == std::string::npos ? m.size() : colon));
        }
        return out;
    };
    EXPECT_EQ(without_reason(actual), without_reason(expected));
#else
    EXPECT_EQ(actual, expected);
#endif
}

}  // namespace folderize_test
