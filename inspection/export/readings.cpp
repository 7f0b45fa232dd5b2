#include "inspection/export/readings.h"

#include <cstring>

namespace ombrix::inspection {

// One reading in bytes_:
//   a byte of flags (kHasIndex, kHasTimestamp);
//   the index, 8 bytes as the machine holds a long long, when it has one;
//   the timestamp's length (a varint) and its bytes, when it has one;
//   the number of values (a varint), then for each its length plus 1 (a varint; 0: no value)
//   and its bytes.
// The buffer never leaves the process, so the machine's byte order is the layout's.

namespace {

constexpr unsigned char kHasIndex = 1;
constexpr unsigned char kHasTimestamp = 2;

void PutSize(std::string& bytes, size_t n) {
    while (n >= 0x80) {
        bytes += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    bytes += static_cast<char>(n);
}

size_t TakeSize(const char*& at) {
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        n |= static_cast<size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return n;
    }
}

}  // namespace

Readings::Readings(std::initializer_list<Reading> readings) {
    for (const Reading& r : readings) push_back(r);
}

void Readings::push_back(const Reading& reading) {
    Append(reading.index, reading.timestamp, reading.values);
}

void Readings::Append(std::optional<long long> index, const std::optional<std::string>& timestamp,
                      const std::vector<ValueText>& values) {
    starts_.push_back(bytes_.size());
    unsigned char flags = 0;
    if (index) flags |= kHasIndex;
    if (timestamp) flags |= kHasTimestamp;
    bytes_ += static_cast<char>(flags);
    if (index) {
        char raw[sizeof(long long)];
        std::memcpy(raw, &*index, sizeof raw);
        bytes_.append(raw, sizeof raw);
    }
    if (timestamp) {
        PutSize(bytes_, timestamp->size());
        bytes_ += *timestamp;
    }
    PutSize(bytes_, values.size());
    for (const ValueText& value : values) {
        PutSize(bytes_, value ? value->size() + 1 : 0);
        if (value) bytes_ += *value;
    }
}

Reading Readings::operator[](size_t position) const {
    Reading reading;
    const char* at = bytes_.data() + starts_[position];
    const auto flags = static_cast<unsigned char>(*at++);
    if (flags & kHasIndex) {
        long long index = 0;
        std::memcpy(&index, at, sizeof index);
        at += sizeof index;
        reading.index = index;
    }
    if (flags & kHasTimestamp) {
        const size_t length = TakeSize(at);
        reading.timestamp.emplace(at, length);
        at += length;
    }
    const size_t count = TakeSize(at);
    reading.values.reserve(count);
    for (size_t v = 0; v < count; ++v) {
        const size_t length = TakeSize(at);
        if (length == 0) {
            reading.values.emplace_back();
            continue;
        }
        reading.values.emplace_back(std::string(at, length - 1));
        at += length - 1;
    }
    return reading;
}

void Readings::resize(size_t count) {
    if (count < size()) {
        bytes_.resize(starts_[count]);
        starts_.resize(count);
        return;
    }
    while (size() < count) push_back(Reading{});
}

void Readings::clear() {
    bytes_.clear();
    starts_.clear();
}

}  // namespace ombrix::inspection
