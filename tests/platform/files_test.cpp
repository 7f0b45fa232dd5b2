// Files written into folders that others may write into: output files that never follow a link
// nor open anything but a plain file, plain folders, and lock files that make processes take
// turns. The same tests hold for both platforms; links are made where the platform lets a test
// make them.
#include "platform/file_lock.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ombrix::platform::OutputFile;

// A new folder under the system's temporary directory for one test, removed with all its contents
// when the test ends, also when an assertion leaves it early.
class Scratch {
public:
    Scratch() {
        std::random_device random;
        // create_directory returns false when the name is already taken, so the loop draws another
        // number until the folder is newly made and shared with no other run.
        do {
            path_ = fs::temp_directory_path() / ("files-test." + std::to_string(random()));
        } while (!fs::create_directory(path_));
    }
    ~Scratch() {
        // The overload with an error code does not throw over a failed deletion, as an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Binary mode keeps "\r\n" as written on every platform. A missing file reads as an empty string,
// so use exists() to tell the two apart.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier content. The temporary stream closes at the end of the statement, so the bytes
// are in the file before the next line runs.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A symbolic link, where the platform lets this process make one.
bool Link(const fs::path& target, const fs::path& link, bool folder) {
    // A missing target is no error, which allows dangling links; a refusal by the platform returns
    // false instead of throwing.
    std::error_code ec;
    if (folder) {
        fs::create_directory_symlink(target, link, ec);
    } else {
        fs::create_symlink(target, link, ec);
    }
    return !ec;
}

TEST(OutputFile, CreatesEmptiesAndAppends) {
    Scratch scratch;
    const fs::path path = scratch / "readings.txt";
    // Longer than the text written next, so that bytes left over from it would show in the final
    // comparison.
    Write(path, "an earlier, longer content");
    std::error_code error;
    {
        OutputFile file;
        ASSERT_TRUE(file.open(path, OutputFile::Opening::Create, error)) << error.message();
        EXPECT_TRUE(file.write("first\r\n", error));
        EXPECT_TRUE(file.close(error));
        EXPECT_FALSE(file.is_open());
    }
    {
        OutputFile file;
        ASSERT_TRUE(file.open(path, OutputFile::Opening::Append, error)) << error.message();
        EXPECT_TRUE(file.write("second\r\n", error));
    }  // closed with its owner
    EXPECT_EQ(Read(path), "first\r\nsecond\r\n");
}

TEST(OutputFile, RefusesWhatIsNoPlainFileAndNeverFollowsALink) {
    Scratch scratch;
    const fs::path victim = scratch / "victim.txt";
    Write(victim, "keep");
    fs::create_directory(scratch / "folder");
    // Tells whether this process may make links at all; the cases that need one are skipped if
    // not.
    const bool links = Link(victim, scratch / "link", false);
    Link(scratch / "missing-target", scratch / "dangling", false);
    struct Case {
        const char* name;
        std::string file;
        OutputFile::Opening opening;
        std::errc reason;
        bool needs_links;
    };
    const Case cases[] = {
        {"append to a missing file", "missing", OutputFile::Opening::Append,
         std::errc::no_such_file_or_directory, false},
        {"a folder", "folder", OutputFile::Opening::Create, std::errc::is_a_directory, false},
        {"a link to a file", "link", OutputFile::Opening::Create,
         std::errc::too_many_symbolic_link_levels, true},
        {"a link to a file, to append", "link", OutputFile::Opening::Append,
         std::errc::too_many_symbolic_link_levels, true},
        {"a link to nothing", "dangling", OutputFile::Opening::Create,
         std::errc::too_many_symbolic_link_levels, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_links && !links) continue;  // no links for this process on this platform
        OutputFile file;
        std::error_code error;
        EXPECT_FALSE(file.open(scratch / c.file, c.opening, error));
        // The exact reason is checked, so a link refused for some other cause, such as a missing
        // target, does not pass.
        EXPECT_EQ(error, std::make_error_code(c.reason)) << error.message();
        EXPECT_FALSE(file.is_open());
    }
    // Opening through the link with Create would have emptied this file.
    EXPECT_EQ(Read(victim), "keep");
    // Following the dangling link with Create would have made its target.
    EXPECT_FALSE(fs::exists(scratch / "missing-target"));
}

TEST(PlainFolder, OnlyAFolderItself) {
    Scratch scratch;
    fs::create_directory(scratch / "folder");
    Write(scratch / "file", "");
    EXPECT_TRUE(ombrix::platform::is_plain_folder(scratch / "folder"));
    EXPECT_FALSE(ombrix::platform::is_plain_folder(scratch / "file"));
    EXPECT_FALSE(ombrix::platform::is_plain_folder(scratch / "missing"));
    // The link leads to a real folder and is still refused: the path itself has to be the folder.
    if (Link(scratch / "folder", scratch / "link", true)) {
        EXPECT_FALSE(ombrix::platform::is_plain_folder(scratch / "link"));
    }
}

TEST(FileLock, HoldersTakeTurns) {
    Scratch scratch;
    const fs::path path = scratch / "folder.lock";
    std::error_code error;
    auto first = ombrix::platform::FileLock::acquire(path, error);
    ASSERT_TRUE(first) << error.message();
    // Another lock on the same file, even in this process, waits for the first to go.
    std::future<bool> second = std::async(std::launch::async, [&] {
        std::error_code e;
        return ombrix::platform::FileLock::acquire(path, e) != nullptr;
    });
    // Still waiting after 300 ms means the second acquire is blocked by the first. The check is
    // not fatal, so the release below runs even if it fails.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Must come before any assertion that can leave the test: the future's destructor waits for
    // its task, which cannot finish while this lock is held.
    first.reset();
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    // The second lock was a temporary, released within its task, so the file stays although nobody
    // holds it now.
    EXPECT_TRUE(fs::exists(path)) << "left behind";

    const fs::path victim = scratch / "victim.txt";
    Write(victim, "keep");
    if (Link(victim, scratch / "link.lock", false)) {
        EXPECT_FALSE(ombrix::platform::FileLock::acquire(scratch / "link.lock", error));
        EXPECT_EQ(Read(victim), "keep");
    }
    fs::create_directory(scratch / "folder");
    // A folder gives a null lock at once, where a lock held by another would make the call wait.
    EXPECT_FALSE(ombrix::platform::FileLock::acquire(scratch / "folder", error));
}

}  // namespace
