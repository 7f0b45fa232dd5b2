// A result is moved to the first free name of NAME, NAME-2, ... and never over what is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "inspection/results/free_name.h"

namespace ombrix::inspection {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder with an empty "out" in it. Sources are put beside "out", so a
// move stays within one file system, and the random number in the name keeps runs at the same time
// apart.
class FreeNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("free-name-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, so a failed
        // cleanup cannot fail the test.
        fs::remove_all(folder_, ignored);
    }

    static void Write(const fs::path& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next step.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
};

TEST_F(FreeNameTest, NamesOfTheRow) {
    EXPECT_EQ(NumberedName("B1", 1, ".html"), "B1.html");
    EXPECT_EQ(NumberedName("B1", 2, ".html"), "B1-2.html");
    EXPECT_EQ(NumberedName("conv", 100), "conv-100");
}

TEST_F(FreeNameTest, TakesTheFirstFreeNameAndLeavesTakenOnesAlone) {
    const fs::path out = folder_ / "out";
    Write(out / "r.html", "first");
    fs::create_directory(out / "r-2.html");  // a folder holds the name just as well
    Write(folder_ / "new.html", "new");
    const FreeNameMove moved = MoveToFreeName(folder_ / "new.html", out, "r", ".html", 5);
    ASSERT_TRUE(moved.moved_to);
    EXPECT_EQ(*moved.moved_to, out / "r-3.html");
    EXPECT_EQ(Read(out / "r-3.html"), "new");
    EXPECT_EQ(Read(out / "r.html"), "first");
    EXPECT_FALSE(fs::exists(folder_ / "new.html"));
}

TEST_F(FreeNameTest, EveryNameTakenMovesNothing) {
    const fs::path out = folder_ / "out";
    for (int n = 1; n <= 3; ++n) {
        // Each taken folder gets something inside, because a POSIX rename may replace an empty
        // folder with another one.
        fs::create_directories(out / NumberedName("result", n) / "inside");
    }
    fs::create_directories(folder_ / "staging" / "file");
    // The limit of 3 covers result, result-2 and result-3, all of them taken.
    const FreeNameMove moved = MoveToFreeName(folder_ / "staging", out, "result", "", 3);
    EXPECT_FALSE(moved.moved_to);
    // Running out of names is told by an empty moved_to alone, without an error.
    EXPECT_FALSE(moved.error) << moved.error.message();
    EXPECT_TRUE(fs::exists(folder_ / "staging" / "file"));
}

TEST_F(FreeNameTest, AnotherFailureIsToldWithItsName) {
    const FreeNameMove moved =
        MoveToFreeName(folder_ / "missing", folder_ / "out", "x", ".html", 3);
    EXPECT_FALSE(moved.moved_to);
    EXPECT_TRUE(moved.error);
    // A missing source fails at the first name, and x-2.html is not tried.
    EXPECT_EQ(moved.failed_at, folder_ / "out" / "x.html");
}

}  // namespace
}  // namespace ombrix::inspection
