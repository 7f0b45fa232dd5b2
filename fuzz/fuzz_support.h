// What the libFuzzer targets share: reading a fuzz input piece by piece, packets that live in
// allocations of exactly their own size, a private scratch folder, and the check that turns a
// broken invariant into a crash libFuzzer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/transport/packet.h"

namespace ombrix_fuzz {

// Prints the broken invariant and aborts: libFuzzer then saves the input as a crash.
[[noreturn]] void Fail(const char* file, int line, const char* condition,
                       const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                    \
    do {                                                                 \
        if (!(condition))                                                \
            ::ombrix_fuzz::Fail(__FILE__, __LINE__, #condition, detail); \
    } while (false)

// The fuzz input, consumed from the front. Reads past the end give zeros and empty spans, so that
// every input, however short, is a complete case.
class InputReader {
  public:
    InputReader(const uint8_t* data, size_t size) : rest_(data, size) {}

    bool empty() const { return rest_.empty(); }
    size_t remaining() const { return rest_.size(); }
    uint8_t byte();
    // Up to `n` bytes; fewer when the input ends first.
    std::span<const uint8_t> bytes(size_t n);
    // Everything that is left.
    std::string_view text();

  private:
    std::span<const uint8_t> rest_;
};

// A packet in a heap block of exactly 65 bytes: AddressSanitizer then reports any read beyond its
// last byte, which a packet inside a larger object would hide.
using HeapPacket = std::unique_ptr<ombrix::DATPacket>;
static_assert(sizeof(ombrix::DATPacket) == ombrix::kPacketSize);
HeapPacket MakeHeapPacket(std::span<const uint8_t> bytes);  // zero-padded to 65 bytes

// The payload as the handlers must read it: up to the first NUL, at most Length bytes, never
// beyond the 60 payload bytes. Computed here from the bytes, independently of the library.
std::string ExpectedPayloadText(const ombrix::DATPacket& packet);

// A folder of this process alone, made fresh in the temporary folder (owner-only) and removed with
// everything in it when the process ends normally.
class PrivateFolder {
  public:
    explicit PrivateFolder(std::string_view label);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Removes everything inside, keeping the folder.
    void Empty() const;

  private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ombrix_fuzz
