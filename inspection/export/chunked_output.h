// The bytes of an export file on their way to where they are stored, handed on in pieces of a
// fixed size while they are made, so that a file of a million readings is never held whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ombrix::inspection {

// Where the pieces go; false once a piece could not be stored (every later piece is then
// dropped). platform::ByteSink has this shape.
using PieceSink = std::function<bool(std::string_view piece)>;

class ChunkedOutput {
public:
    explicit ChunkedOutput(const PieceSink& sink) : sink_(sink) { buffer_.reserve(kPiece); }
    ChunkedOutput(const ChunkedOutput&) = delete;
    ChunkedOutput& operator=(const ChunkedOutput&) = delete;

    void Append(std::string_view bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= kPiece) Flush();
    }
    void Append(char c) {
        buffer_ += c;
        if (buffer_.size() >= kPiece) Flush();
    }
    // Hands on what is left; false when any piece could not be stored.
    bool Finish() {
        Flush();
        return ok_;
    }

private:
    static constexpr size_t kPiece = 64 * 1024;

    void Flush() {
        if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_);
        buffer_.clear();
    }

    const PieceSink& sink_;
    std::string buffer_;
    bool ok_ = true;
};

// The whole text of what `produce` writes, for callers that want it in memory (tests, small
// files).
inline std::string CollectPieces(const std::function<bool(const PieceSink&)>& produce) {
    std::string bytes;
    const PieceSink sink = [&bytes](std::string_view piece) {
        bytes += piece;
        return true;
    };
    produce(sink);
    return bytes;
}

}  // namespace ombrix::inspection
