/*
 * Loads a file whole in binary mode, or reads just far enough into one to judge it by its first
 * telling character.
 */
#include "inspection/export/source_file.h"

#include <fstream>
#include <iterator>

namespace ombrix::inspection {

namespace fs = std::filesystem;

bool ReadFileBytes(const fs::path& path, std::string& bytes, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot be opened";
        return false;
    }
    // assign replaces whatever bytes held before, so an empty file gives an empty string and
    // success.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

bool LooksLikeDocument(const fs::path& input) {
    std::ifstream in(input, std::ios::binary);
    char c = 0;
    static constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    size_t bom = 0;
    while (in.get(c)) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes EF BB BF 20 3C pass the mark, then the space, and the 3C gives true.
        if (bom < 3 && byte == kByteOrderMark[bom]) {
            ++bom;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '<';
    }
    // An empty, blank or unopenable file ends here, because get finds no character to judge.
    return false;
}

}  // namespace ombrix::inspection
