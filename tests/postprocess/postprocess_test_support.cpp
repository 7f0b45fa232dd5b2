/*
 * Turns fixtures, saved files and range rows into plain strings that tests can compare, and runs
 * post-processing on fixture documents. A fixture is read as bytes, converted to the gauge's
 * narrow text and passed on with the log discarded.
 */
#include "postprocess_test_support.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "lib/postprocess/post_processing.h"
#include "platform/text.h"
#include "xmldoc/xmldoc.h"

namespace postprocess_test {

namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same float,
// whatever the locale, so 0.1f gives "0.1". It adds no terminator; result.ptr marks the end.
std::string Shortest(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Rows of 0 to 2.5 at 0.1 and of -1 to -1 give "0..2.5/0.1 -". Both limits must be -1 for a row to
// count as empty.
std::string RenderRows(const ombrix::ProbeRangeRow* const* rows, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const ombrix::ProbeRangeRow& row = *rows[i];
        if (!out.empty()) out += ' ';
        if (row.Lower == -1.0f && row.Upper == -1.0f) {
            out += '-';
        } else {
            out += Shortest(row.Lower) + ".." + Shortest(row.Upper) + "/" +
                   Shortest(row.Resolution);
        }
    }
    return out;
}

// The rows end with a null pointer, which is not counted.
std::string RenderSelection(const ombrix::RangeSelection& selection) {
    size_t count = 0;
    while (selection.rows[count] != nullptr) ++count;
    return RenderRows(selection.rows, count);
}

std::filesystem::path DataPath(const std::string& name) {
    return std::filesystem::path(OMBRIX_TEST_DATA) / "postprocess" / name;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string GaugeText(const std::string& fixture) {
    return ombrix::platform::narrow_from_utf8(ReadFile(DataPath(fixture)));
}

std::string CanonicalXml(const std::filesystem::path& path) {
    ombrix::xmldoc::Document document;
    if (!document.load_file(path)) return {};
    return document.save_to_string();
}

int32_t PostProcessFixture(const std::string& input, const std::filesystem::path& output,
                           int32_t units, int32_t product) {
    const std::string text = GaugeText(input);
    // EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_FALSE(text.empty()) << input;
    return ombrix::PostProcessDownload(text, output, units, product,
                                       ombrix::DiscardedLog());
}

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("ombrix-postprocess-" + std::to_string(random()));
        // create_directory returns false when the directory already exists, so a name in use leads
        // to another draw. Other errors throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(ombrix::platform::utf8_from_path(entry.path().filename()));
    }
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

}  // namespace postprocess_test
