// Byte-exact golden trees: the files a program made, compared file by file and byte by byte with
// the ones kept under tests/data. One environment variable, OMBRIX_UPDATE_GOLDEN, makes the run
// write the golden trees anew instead.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test_support {

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// Every regular file under `root`, by its path relative to `root` with '/' between the parts;
// nothing when `root` does not exist.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root);

// `bytes` for a failure message: CR and LF shown as \r and \n (LF also ends the line), bytes from
// 0x80 up in hexadecimal, so that a missing CR or a wrong code page shows.
std::string Visible(const std::string& bytes);

// Compares the tree under `actual` with the golden tree at `golden`, with a failure naming every
// missing, unexpected or differing file. With OMBRIX_UPDATE_GOLDEN set, the golden tree is
// replaced by the actual one instead.
void ExpectTreeMatchesGolden(const std::filesystem::path& actual,
                             const std::filesystem::path& golden);

}  // namespace test_support
