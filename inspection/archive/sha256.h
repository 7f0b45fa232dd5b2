// SHA-256 of bytes, for the archive's documents and the identities of its batches. Fed piece by
// piece, so that a large document is hashed as it is read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix::inspection::archive {

class Sha256 {
public:
    Sha256();
    void Add(std::string_view bytes);
    // The digest as 64 lowercase hexadecimal digits; the hash must not be fed afterwards.
    std::string HexDigest();

private:
    void Block(const unsigned char* block);

    std::array<uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes fed
};

// The digest of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace ombrix::inspection::archive
