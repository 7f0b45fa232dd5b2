// A document converted again from a result folder keeps the time of its download, which the
// folder's download.json records in its head. Only the head is read: the readings after it may
// be a million, and a file cut short after the head still gives the time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "inspection/results/write_results.h"

namespace {

namespace fs = std::filesystem;
using ombrix::inspection::OutputFormat;

TEST(RecordedDownloadTime, ReadFromTheHeadOfDownloadJson) {
    const fs::path folder =
        fs::temp_directory_path() / ("recorded-time-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    fs::copy_file(fs::path(OMBRIX_SAMPLES) / "thickness_download.xml", folder / "download.xml");
    struct Case {
        const char* json;
        std::optional<int64_t> seconds;
    };
    const Case cases[] = {
        {R"({"format": "ombrix-download", "gauge": {"downloaded": "1999-01-01T00:00:00Z"},
             "downloaded": "2024-03-05T14:07:09Z", "batches": [{"readings": [)",
         1709647629},
        {R"({"downloaded": "2024-03-05T14:07:09Z"})", 1709647629},
        {R"({"format": "ombrix-download", "batches": [], "downloaded": "2024-03-05T14:07:09Z"})",
         std::nullopt},
        {R"({"gauge": {"downloaded": "2024-03-05T14:07:09Z"}, "batches": []})", std::nullopt},
        {R"({"downloaded": ["2024-03-05T14:07:09Z"]})", std::nullopt},
        {R"({"downloaded": 1709647629})", std::nullopt},
        {R"({"downloaded": "yesterday"})", std::nullopt},
        {R"(["downloaded", "2024-03-05T14:07:09Z"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::ofstream(folder / "download.json", std::ios::binary) << c.json;
        const auto model = ombrix::inspection::LoadModel(folder / "download.xml", true,
                                                         ombrix::inspection::UnitSystem::Metric,
                                                         {OutputFormat::Xml});
        ASSERT_TRUE(model) << model.error().message;
        EXPECT_EQ(model->downloaded_at, c.seconds);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
