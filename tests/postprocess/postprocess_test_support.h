// Helpers shared by the post-processing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "lib/common/log_sink.h"
#include "lib/postprocess/range_selection.h"

namespace postprocess_test {

// The log lines of post-processing as standard output shows them: each followed by a line end.
class RecordedLog final : public ombrix::LogSink {
public:
    void Log(ombrix::LogLevel, std::string_view line) override {
        text_ += line;
        text_ += '\n';
    }
    std::string Take() { return std::exchange(text_, {}); }

private:
    std::string text_;
};

// Rows as "lower..upper/resolution", empty rows as "-", separated by spaces.
std::string RenderRows(const ombrix::ProbeRangeRow* const* rows, size_t count);
std::string RenderSelection(const ombrix::RangeSelection& selection);

// A fixture file of tests/data/postprocess.
std::filesystem::path DataPath(const std::string& name);
std::string ReadFile(const std::filesystem::path& path);
// A document fixture (stored in UTF-8) as a gauge sends it: narrow text, which on Windows is the
// ANSI code page, so "Brücke" arrives there as single bytes.
std::string GaugeText(const std::string& fixture);

// The elements, attributes and texts of an XML file, written out the one way our saver writes
// them, so that two documents compare equal exactly when their content is equal. Empty when the
// file does not load.
std::string CanonicalXml(const std::filesystem::path& path);

// Post-processes the fixture `input` into `output`; its log lines are dropped.
int32_t PostProcessFixture(const std::string& input, const std::filesystem::path& output,
                           int32_t units, int32_t product);

// A directory of its own for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The names of the entries in UTF-8, sorted, separated by spaces.
    std::string Listing() const;

private:
    std::filesystem::path path_;
};

}  // namespace postprocess_test
