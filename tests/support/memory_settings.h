// An in-memory settings store for tests.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/settings.h"

namespace ombrix::testing {

// Keeps each value in a map under section, backslash and entry, so that equal entry names in two
// sections stay apart. One mutex covers both methods, so threads may share a store. Reading an
// absent entry returns the fallback without storing it.
class MemorySettingsStore final : public platform::SettingsStore {
public:
    int32_t read_int(const std::string& section, const std::string& entry, int32_t fallback) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = values_.find(section + "\\" + entry);
        return it == values_.end() ? fallback : it->second;
    }
    bool write_int(const std::string& section, const std::string& entry, int32_t value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[section + "\\" + entry] = value;
        return true;
    }

private:
    std::mutex mutex_;
    std::map<std::string, int32_t> values_;
};

}  // namespace ombrix::testing
