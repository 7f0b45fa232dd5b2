// Ctrl-C while results are being made: the conversion stops between batches at the first request,
// and a second ends the process at once with its staging folder gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/conversion.h"
#include "cli/conversion_watch.h"

namespace {

namespace fs = std::filesystem;
using ombrix::cli::OutputFormat;

class ScratchFolder {
public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() /
                ("conversion-cancel." + std::to_string(reinterpret_cast<uintptr_t>(this)) + "." +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

size_t Entries(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

// Six batches, six folders; a cancel after the second batch leaves the rest unmade.
TEST(ConversionCancel, FoldersStopBetweenBatches) {
    const fs::path input = fs::path(OMBRIX_SAMPLES) / "thickness_download.xml";
    std::string reason;
    const auto model = ombrix::cli::LoadModel(input, true, ombrix::cli::UnitSystem::Metric,
                                              {OutputFormat::Folders}, reason);
    ASSERT_TRUE(model) << reason;
    ScratchFolder whole, cut;
    ASSERT_TRUE(
        ombrix::cli::WriteFormats(*model, input, {OutputFormat::Folders}, whole.path(), reason))
        << reason;
    const size_t all = Entries(whole.path());
    ASSERT_GE(all, 3u);

    int asked = 0;
    EXPECT_FALSE(ombrix::cli::WriteFormats(*model, input,
                                           {OutputFormat::Folders, OutputFormat::Json},
                                           cut.path(), reason, [&] { return ++asked > 3; }));
    EXPECT_EQ(reason, "cancelled");
    EXPECT_EQ(Entries(cut.path()), 2u) << "of " << all;
}

#ifndef _WIN32
class Requested final : public platform::InterruptWatch {
public:
    explicit Requested(int count) : count_(count) { event_.set(); }
    const platform::Event& requested() const override { return event_; }
    int count() const override { return count_; }
    void cleanup_done() override {}

private:
    platform::Event event_ = platform::Event::create(platform::ResetMode::Manual);
    int count_;
};

TEST(ConversionCancel, ASecondRequestEndsAtOnceWithTheStagingFolderGone) {
    ScratchFolder scratch;
    const fs::path staging = scratch.path() / ".x.partial-00000000";
    fs::create_directories(staging / "batch");
    {
        Requested once(1);
        std::ostringstream err;
        const ombrix::cli::ConversionWatch watch(once, staging, err);
        EXPECT_TRUE(watch.Cancelled());
        EXPECT_TRUE(watch.Check()());
    }
    EXPECT_TRUE(fs::exists(staging)) << "a first request leaves the ending to the conversion";
    EXPECT_EXIT(
        {
            Requested twice(2);
            std::ostringstream err;
            const ombrix::cli::ConversionWatch watch(twice, staging, err);
            // The conversion goes on and on; the watch ends the process.
            for (;;) platform::wait_any({platform::Event::create(platform::ResetMode::Manual).waitable()});
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_FALSE(fs::exists(staging));
}
#endif

}  // namespace
