/*
 * Supplies the fuzz targets with input pieces, packets and expected text, and with files in a
 * scratch folder. The reader keeps one span of unread bytes, and each read shortens it from the
 * front, so the order of calls decides which bytes mean what. Folder creation and file writes that
 * fail end in the same abort as a broken invariant, while clean-up errors are ignored.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#include "platform/system.h"

namespace ombrix_fuzz {

namespace fs = std::filesystem;

void Fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n%s\n", file, line, condition,
                 detail.c_str());
    std::fflush(stderr);
    std::abort();
}

uint8_t InputReader::byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
}

std::span<const uint8_t> InputReader::bytes(size_t n) {
    // Clamping keeps first() and subspan() within the span, where a larger count would be
    // undefined: asking for 65 with 10 left yields 10 and leaves the reader empty.
    const size_t taken = std::min(n, rest_.size());
    const auto out = rest_.first(taken);
    rest_ = rest_.subspan(taken);
    return out;
}

// The view points into the fuzzer's own buffer, so it must not outlive that input.
std::string_view InputReader::text() {
    const auto all = bytes(rest_.size());
    return {reinterpret_cast<const char*>(all.data()), all.size()};
}

HeapPacket MakeHeapPacket(std::span<const uint8_t> bytes) {
    auto packet = std::make_unique<ombrix::DATPacket>();
    std::copy_n(bytes.begin(), std::min(bytes.size(), ombrix::kPacketSize), packet->data());
    return packet;
}

std::string ExpectedPayloadText(const ombrix::DATPacket& packet) {
    std::string text;
    // The Length byte can claim up to 255, so a claim of 200 is cut to the payload size of 60.
    const size_t limit = std::min<size_t>(packet[2], ombrix::kPayloadSize);
    for (size_t i = 0; i < limit; ++i) {
        const char c = static_cast<char>(packet[ombrix::kPayloadOffset + i]);
        if (c == '\0') break;
        text += c;
    }
    return text;
}

PrivateFolder::PrivateFolder(std::string_view label) {
    std::random_device random;
    const fs::path base = ombrix::platform::temporary_folder();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            base / (std::string(label) + "." + std::to_string(random()) + std::to_string(random()));
        std::error_code error;
        // False for anything that is there already, a symbolic link included: never share one.
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            // Set only once a folder has been created, so the destructor never removes one this
            // object did not make.
            path_ = candidate;
            return;
        }
    }
    Fail(__FILE__, __LINE__, "create_directory",
         "no private folder could be made in " + base.string());
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void PrivateFolder::Empty() const {
    std::error_code error;
    // Paths are gathered before anything is removed, because deleting entries during the walk
    // could make the iterator skip or repeat some.
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(path_, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        // A fresh error code per entry lets the loop go on when one removal fails.
        std::error_code ignored;
        fs::remove_all(entry, ignored);
    }
}

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good(), "cannot write " + path.string());
}

}  // namespace ombrix_fuzz
