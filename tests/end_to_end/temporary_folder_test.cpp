// The temporary folder of fetch_pull_data: $TMPDIR when it is the user's own, or a private folder
// in it (or in /tmp) that nobody else can have prepared for us.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "end_to_end_support.h"
#include "platform/posix/private_folder.h"
#include "platform/system.h"

namespace end_to_end_test {
namespace {

// Each row prepares a path in its own way and then hands it to private_folder, which answers with
// that same path when the folder may be used and with an empty string when it may not. A missing
// folder counts as usable because the call makes it.
TEST(TemporaryFolder, PrivateFolderIsOursAndNoLink) {
    ScratchFolder scratch;
    // The target of the link row is itself a private folder of ours, so being reached through a
    // link is the one ground for refusing it.
    const fs::path ours = scratch / "ours";
    fs::create_directory(ours);
    // The mode is set outright because create_directory leaves it to the umask.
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
             // Mode 0711: group and others can neither list nor write, yet the right to pass
             // through is already enough for a refusal.
             fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                             fs::perm_options::replace);
         }, false},
        {"link to a private folder of ours",
         [&](const fs::path& p) { fs::create_directory_symlink(ours, p); }, false},
        {"a file", [](const fs::path& p) { WriteBytes(p, "x"); }, false},
        {"somebody else's", [](const fs::path& p) {
             // Made private first, so that after the chown the owner is the only thing wrong with
             // it.
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
             // Only root can give a folder away; as anybody else this row shows nothing more.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
             } else {
                 // The name has to be freed first, as a link cannot be made over an existing
                 // folder.
                 fs::remove(p);
                 fs::create_directory_symlink("/", p);
             }
         }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name for each row (folder0, folder1, ...), so no row meets what an earlier one
        // left behind.
        const fs::path folder = scratch / ("folder" + std::to_string(n++));
        c.prepare(folder);
        const std::string got = ombrix::platform::posix::private_folder(folder.string());
        EXPECT_EQ(got, c.usable ? folder.string() : std::string());
        if (c.usable) {
            // lstat describes the name itself and does not follow a link.
            struct stat st{};
            ASSERT_EQ(lstat(folder.c_str(), &st), 0);
            // For the missing row this checks the mode private_folder gave the new folder; for the
            // existing one, that its mode is still 0700.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    // Only the last folder of a path is made: with "no" missing, the answer is empty.
    EXPECT_EQ(ombrix::platform::posix::private_folder((scratch / "no" / "parent").string()), "");
}

// $TMPDIR (else /tmp) when it is the user's own; in a folder that others may write into, a private
// folder of ours inside it, or nothing when that name is somebody else's or a link.
TEST(TemporaryFolder, TmpdirWhenPrivateElseAPrivateFolderInIt) {
    ScratchFolder scratch;
    // The name carries the effective user id, so user 1000 gets "ombrix-1000".
    const std::string sub = "ombrix-" + std::to_string(geteuid());
    const auto mode = [](const fs::path& p, fs::perms perms) {
        fs::permissions(p, perms, fs::perm_options::replace);
    };
    // Mode 1777: everybody may write, but the sticky bit keeps users from removing each other's
    // entries.
    const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
    struct Case {
        const char* name;
        std::string tmpdir;  // relative to the scratch folder
        std::function<void(const fs::path&)> prepare;
        // A usable answer ends in exactly one separator, whatever TMPDIR ended in: "own2//" gives
        // "own2/".
        std::string expected;  // relative to the scratch folder; "" none
    };
    const Case cases[] = {
        {"private", "own", [&](const fs::path& p) { fs::create_directory(p); mode(p, fs::perms::owner_all); },
         "own/"},
        {"private, with trailing separators", "own2//",
         [&](const fs::path& p) { fs::create_directory(p); mode(p, fs::perms::owner_all); }, "own2/"},
        {"shared and sticky", "shared",
         [&](const fs::path& p) { fs::create_directory(p); mode(p, shared); }, "shared/" + sub + "/"},
        {"ours, but others may enter", "open",
         [&](const fs::path& p) {
             fs::create_directory(p);
             // Unlike private_folder, which refuses such a folder, user_temporary_folder falls
             // back to a private one inside it.
             mode(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
         },
         "open/" + sub + "/"},
        {"a link to a private folder of ours", "link",
         [&](const fs::path& p) {
             // A private target does not make the link count as the user's own folder; the answer
             // is a subfolder, reached through the link.
             fs::create_directory(scratch / "target");
             mode(scratch / "target", fs::perms::owner_all);
             fs::create_directory_symlink(scratch / "target", p);
         },
         "link/" + sub + "/"},
        {"shared, our name planted as a link", "planted-link",
         [&](const fs::path& p) {
             fs::create_directory(p);
             mode(p, shared);
             // Private and ours, so only the link can be the reason for the empty answer. The
             // check after the loop looks in here again.
             fs::create_directory(scratch / "elsewhere");
             mode(scratch / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(scratch / "elsewhere", p / sub);
         },
         ""},
        {"shared, our name planted as somebody else's folder", "planted-folder",
         [&](const fs::path& p) {
             fs::create_directory(p);
             mode(p, shared);
             fs::create_directory(p / sub);
             mode(p / sub, fs::perms::owner_all);
             // Only root can give a folder away; anybody else plants a plain file instead.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown((p / sub).c_str(), 65534, 65534), 0);
             } else {
                 fs::remove(p / sub);
                 WriteBytes(p / sub, "");
             }
         },
         ""},
        {"missing", "missing", [](const fs::path&) {}, ""},
    };
    // The value is copied because setenv may invalidate the pointer from getenv; the optional
    // tells an unset variable from an empty one.
    const char* old = getenv("TMPDIR");
    const std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(scratch / c.tmpdir);
        // The last argument, 1, replaces the value the previous row set.
        setenv("TMPDIR", (scratch / c.tmpdir).c_str(), 1);
        const fs::path folder = ombrix::platform::user_temporary_folder();
        // Joining an empty expected value to the scratch folder would give the scratch path, so
        // "nothing" is compared as an empty string.
        EXPECT_EQ(folder.string(), c.expected.empty() ? "" : (scratch / c.expected).string());
        if (!c.expected.empty()) {
            struct stat st{};
            ASSERT_EQ(lstat(folder.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode & 0077, 0u);
        }
    }
    // Nothing was made through the planted link.
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
    // With the variable unset, /tmp is used, and as a shared folder it gets the user's subfolder.
    unsetenv("TMPDIR");
    EXPECT_EQ(ombrix::platform::user_temporary_folder().string(), "/tmp/" + sub + "/");
    // If it was unset before, the unsetenv above has already restored that state.
    if (previous) setenv("TMPDIR", previous->c_str(), 1);
}

}  // namespace
}  // namespace end_to_end_test
