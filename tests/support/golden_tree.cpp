/*
 * Reads a directory tree into a map from relative path to content, and compares two such maps to
 * report the files that are missing, different or unexpected. Under the update variable the
 * produced map is written out as the new golden tree, and nothing is compared.
 */
#include "golden_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    // Binary mode on both the reading and the writing side keeps line ends as they are on Windows
    // too.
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
    std::error_code ec;
    // Errors go to ec instead of being thrown: a root that does not exist ends the loop before its
    // first step, and a failed increment ends it with the files read so far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            files[fs::relative(it->path(), root).generic_string()] = ReadBytes(it->path());
        }
    }
    return files;
}

std::string Visible(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            // The real line break follows the visible one, so a CR LF ending prints as \r\n and
            // the output still breaks into lines.
            out += "\\n\n";
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            char hex[8];
            // The cast stops a signed char from being sign-extended: byte 0xE4 prints as \xe4.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void ExpectTreeMatchesGolden(const fs::path& actual, const fs::path& golden) {
    const auto produced = ReadTree(actual);
    if (std::getenv("OMBRIX_UPDATE_GOLDEN") != nullptr) {
        // Clearing the old tree first drops golden files that the program no longer produces.
        fs::remove_all(golden);
        for (const auto& [name, bytes] : produced) {
            fs::create_directories((golden / name).parent_path());
            WriteBytes(golden / name, bytes);
        }
        return;
    }
    const auto expected = ReadTree(golden);
    // An absent golden tree reads as an empty map, so this stops a wrong path from passing when
    // nothing was produced either.
    ASSERT_FALSE(expected.empty()) << "no golden tree " << golden;
    for (const auto& [name, bytes] : expected) {
        const auto found = produced.find(name);
        if (found == produced.end()) {
            ADD_FAILURE() << golden << ": missing " << name;
        } else if (found->second != bytes) {
            ADD_FAILURE() << golden << ": " << name << " differs\n--- expected\n" << Visible(bytes)
                          << "\n--- actual\n" << Visible(found->second);
        }
    }
    for (const auto& [name, bytes] : produced) {
        if (!expected.count(name)) ADD_FAILURE() << golden << ": unexpected " << name;
    }
}

}  // namespace test_support
