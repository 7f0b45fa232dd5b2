// Ctrl-C while results are being made: the conversion stops between batches at the first request,
// and a second ends the process at once with its staging folder gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_interrupt.h"
#include "folderize/driver.h"
#include "inspection/results/write_results.h"

namespace {

namespace fs = std::filesystem;
using ombrix::inspection::OutputFormat;

// Gives a test a folder of its own and removes it at the end. The object's address in the name
// keeps apart folders that are alive at the same time, such as the three in the failure test
// below.
class ScratchFolder {
public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() /
                ("conversion-cancel." + std::to_string(reinterpret_cast<uintptr_t>(this)) + "." +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // A later object can get the same address, so leftovers under this name are cleared first;
        // the tests count entries and need to start from none.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Counts direct children only: a batch folder is one entry however many files it holds.
size_t Entries(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

// Six batches, six folders; a cancel after the second batch leaves the rest unmade.
TEST(ConversionCancel, FoldersStopBetweenBatches) {
    const fs::path input = fs::path(OMBRIX_SAMPLES) / "thickness_download.xml";
    ScratchFolder whole, cut;
    ASSERT_EQ(folderize::ConvertDownloadDocument(input.string(), (whole.path() / "").string(),
                                                 "Metric", ombrix::DiscardedLog()),
              0);
    const size_t all = Entries(whole.path());
    // With only two entries, stopping after the second batch would look the same as finishing.
    ASSERT_GE(all, 3u);
    // The callback answers false on calls 1 and 2 and true from call 3. Two folders left behind
    // therefore mean one question before each batch, with finished batches kept.
    int asked = 0;
    EXPECT_NE(folderize::ConvertDownloadDocument(input.string(), (cut.path() / "").string(),
                                                 "Metric", ombrix::DiscardedLog(),
                                                 [&] { return ++asked > 2; }),
              0);
    EXPECT_EQ(Entries(cut.path()), 2u) << "of " << all;
}

// A cancel asked before the writing starts: nothing is written, and the words say cancelled.
TEST(ConversionCancel, ACancelledTokenWritesNothing) {
    const fs::path input = fs::path(OMBRIX_SAMPLES) / "thickness_download.xml";
    const auto model = ombrix::inspection::LoadModel(input, true, ombrix::inspection::UnitSystem::Metric,
                                                     {OutputFormat::Folders});
    // Must be an assertion that leaves the test, since the model is dereferenced below.
    ASSERT_TRUE(model) << model.error().message;
    ScratchFolder cut;
    ombrix::inspection::CancelSource source;
    source.Cancel();
    const ombrix::inspection::Status written = ombrix::inspection::WriteFormats(
        *model, input, {OutputFormat::Folders, OutputFormat::Json}, cut.path(), source.Token());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ombrix::inspection::ErrorKind::Cancelled);
    EXPECT_EQ(Entries(cut.path()), 0u);
}

// A batch folder that cannot be made fails the folders with the converter's own reason, which the
// face's log hears too; no folderize.log is left in the working folder.
TEST(ConversionFailure, TheConvertersReasonIsTheFailuresReason) {
    const fs::path input = fs::path(OMBRIX_SAMPLES) / "thickness_download.xml";
    const auto model = ombrix::inspection::LoadModel(input, true, ombrix::inspection::UnitSystem::Metric,
                                                     {OutputFormat::Folders});
    ASSERT_TRUE(model) << model.error().message;
    ScratchFolder whole, blocked, working;
    // A complete run first, only to learn the names the batch folders get.
    ASSERT_TRUE(ombrix::inspection::WriteFormats(*model, input, {OutputFormat::Folders},
                                                 whole.path(), {}));
    // The first batch's folder name taken by a plain file.
    fs::path first;
    for (const auto& entry : fs::directory_iterator(whole.path())) {
        // Directory order is unspecified, so the smallest name is picked. The check for empty is
        // needed because no name sorts before an empty path.
        if (first.empty() || entry.path().filename() < first) first = entry.path().filename();
    }
    std::ofstream(blocked.path() / first) << "in the way";

    struct Heard final : ombrix::LogSink {
        // Lines are kept in order of arrival, so front() is the earliest; each is copied because a
        // string_view does not own its text.
        std::vector<std::pair<ombrix::LogLevel, std::string>> lines;
        void Log(ombrix::LogLevel level, std::string_view line) override {
            lines.emplace_back(level, std::string(line));
        }
    } heard;
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back before the first assertion,
    // which could otherwise return with the process still in a folder about to be removed.
    fs::current_path(working.path());
    const ombrix::inspection::Status written = ombrix::inspection::WriteFormats(
        *model, input, {OutputFormat::Folders}, blocked.path(), {}, {}, nullptr, &heard);
    fs::current_path(previous);
    ASSERT_FALSE(written);
    // Ends at the colon because what follows is not pinned down; rfind(text, 0) == 0 then tests
    // for a prefix.
    const std::string reason = "cannot create folder " + (blocked.path() / first).string() + ": ";
    EXPECT_EQ(written.error().kind, ombrix::inspection::ErrorKind::OutputFailed);
    EXPECT_EQ(written.error().message.rfind("the batch folders could not all be written: " + reason, 0),
              0u)
        << written.error().message;
    ASSERT_FALSE(heard.lines.empty());
    EXPECT_EQ(heard.lines.front().first, ombrix::LogLevel::Error);
    EXPECT_EQ(heard.lines.front().second.rfind(reason, 0), 0u) << heard.lines.front().second;
    EXPECT_TRUE(fs::is_empty(working.path())) << "a folderize.log in the working folder";
}

#ifndef _WIN32
// Plays an interrupt watch without a real signal: the count is fixed and the event is already set
// when the object is handed over.
class Requested final : public platform::InterruptWatch {
public:
    explicit Requested(int count) : count_(count) { event_.set(); }
    const platform::Event& requested() const override { return event_; }
    int count() const override { return count_; }
    void cleanup_done() override {}

private:
    // Manual reset keeps the event set after a wait, so later waits see the request too.
    platform::Event event_ = platform::Event::create(platform::ResetMode::Manual);
    int count_;
};

TEST(ConversionCancel, ASecondRequestEndsAtOnceWithTheStagingFolderGone) {
    ScratchFolder scratch;
    const fs::path staging = scratch.path() / ".x.partial-00000000";
    // The inner folder makes the staging folder non-empty, so removing it has to be recursive.
    fs::create_directories(staging / "batch");
    {
        Requested once(1);
        std::ostringstream err;
        // Destroyed at the end of this block, so the check after it also covers what the
        // destructor does.
        ombrix::cli::CommandInterrupt watch(once, err);
        watch.SetStaging(staging);
        EXPECT_TRUE(watch.Cancelled());
        EXPECT_TRUE(watch.Token().IsCancelled());
    }
    EXPECT_TRUE(fs::exists(staging)) << "a first request leaves the ending to the conversion";
    // The statement runs in a child process, whose exit status is compared with 130, the shell
    // convention of 128 plus SIGINT's 2.
    EXPECT_EXIT(
        {
            Requested twice(2);
            std::ostringstream err;
            ombrix::cli::CommandInterrupt watch(twice, err);
            watch.SetStaging(staging);
            // The conversion goes on and on; the watch ends the process.
            for (;;) platform::wait_any({platform::Event::create(platform::ResetMode::Manual).waitable()});
        },
        ::testing::ExitedWithCode(130), "");
    // Checked in the parent, which sees the child's removal because both share the file system.
    EXPECT_FALSE(fs::exists(staging));
}
#endif

}  // namespace
