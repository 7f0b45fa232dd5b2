// SHA-256 of bytes, for the archive's files and the identities of its batches, by OpenSSL's
// libcrypto (its EVP interface). Fed piece by piece, so that a large document is hashed as it is
// read or made.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ombrix::inspection::archive {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::string_view bytes);
    // The digest as 64 lowercase hexadecimal digits; the hash must not be fed afterwards.
    std::string HexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The digest of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace ombrix::inspection::archive
