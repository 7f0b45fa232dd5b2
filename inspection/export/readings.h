// The readings of a batch, kept compactly: a download may hold a million of them, and a vector of
// `Reading` values (three optionals and a vector of strings each) would take several times the
// memory of the parsed document they come from. `Readings` packs every reading into one byte
// buffer and hands out `Reading` values on access, with the interface of a vector that the writers,
// the verdicts and the tests use (size, indexing, iteration, push_back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::inspection {

// A value as the converter writes it; empty when the reading or batch has none.
using ValueText = std::optional<std::string>;

struct Reading {
    std::optional<long long> index;        // from 1, as readings.txt numbers them
    std::optional<std::string> timestamp;  // ISO 8601, "2024-03-05T14:07:09"
    std::vector<ValueText> values;         // one per quantity of the batch
};

class Readings {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Reading;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Reading;

        const_iterator() = default;
        Reading operator*() const { return (*readings_)[position_]; }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_;
        }

    private:
        friend class Readings;
        const_iterator(const Readings* readings, size_t position)
            : readings_(readings), position_(position) {}
        const Readings* readings_ = nullptr;
        size_t position_ = 0;
    };

    Readings() = default;
    Readings(std::initializer_list<Reading> readings);

    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // The reading at `position` (< size()), as a value of its own.
    Reading operator[](size_t position) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(const Reading& reading);
    // Appends a reading from its parts, without making a `Reading` first (the reader of a
    // document, once per reading).
    void Append(std::optional<long long> index, const std::optional<std::string>& timestamp,
                const std::vector<ValueText>& values);
    // Keeps the first `count` readings, or adds readings without index, time or values up to it.
    void resize(size_t count);
    void clear();

private:
    std::string bytes_;             // the readings one after another (readings.cpp: the layout)
    std::vector<uint64_t> starts_;  // where each reading begins in bytes_
};

}  // namespace ombrix::inspection
