// The temporary folder of fetch_pull_data: $TMPDIR, or a private folder under /tmp that nobody
// else can have prepared for us.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "end_to_end_support.h"
#include "platform/posix/private_folder.h"
#include "platform/system.h"

namespace end_to_end_test {
namespace {

TEST(TemporaryFolder, PrivateFolderIsOursAndNoLink) {
    ScratchFolder scratch;
    const fs::path ours = scratch / "ours";
    fs::create_directory(ours);
    fs::permissions(ours, fs::perms::owner_all, fs::perm_options::replace);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        bool usable;
    };
    const Case cases[] = {
        {"missing: made", [](const fs::path&) {}, true},
        {"ours, private", [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
         }, true},
        {"others may enter", [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                             fs::perm_options::replace);
         }, false},
        {"link to a private folder of ours",
         [&](const fs::path& p) { fs::create_directory_symlink(ours, p); }, false},
        {"a file", [](const fs::path& p) { WriteBytes(p, "x"); }, false},
        {"somebody else's", [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
             // Only root can give a folder away; as anybody else this row shows nothing more.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
             } else {
                 fs::remove(p);
                 fs::create_directory_symlink("/", p);
             }
         }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratch / ("folder" + std::to_string(n++));
        c.prepare(folder);
        const std::string got = platform::posix::private_folder(folder.string());
        EXPECT_EQ(got, c.usable ? folder.string() : std::string());
        if (c.usable) {
            struct stat st{};
            ASSERT_EQ(lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    EXPECT_EQ(platform::posix::private_folder((scratch / "no" / "parent").string()), "");
}

TEST(TemporaryFolder, TmpdirFirstElsePrivateFolderUnderTmp) {
    const char* old = getenv("TMPDIR");
    const std::string previous = old ? old : "";
    setenv("TMPDIR", "/var/tmp/some folder", 1);
    EXPECT_EQ(platform::user_temporary_folder().string(), "/var/tmp/some folder/");
    unsetenv("TMPDIR");
    const fs::path folder = platform::user_temporary_folder();
    EXPECT_EQ(folder.string(), "/tmp/ombrix-" + std::to_string(geteuid()) + "/");
    struct stat st{};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    if (old) setenv("TMPDIR", previous.c_str(), 1);
}

}  // namespace
}  // namespace end_to_end_test
