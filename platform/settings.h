// The per-application settings store: integers in named sections, kept across runs.
//
// The library offers none of its own; a host (or a test) may hand one in.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or `fallback` when the entry is missing.
    virtual int32_t read_int(const std::string& section, const std::string& entry,
                             int32_t fallback) = 0;
    // False when the value could not be stored.
    virtual bool write_int(const std::string& section, const std::string& entry,
                           int32_t value) = 0;
};

}  // namespace platform
