#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/notify.h"
#include "platform/system.h"

namespace {

TEST(RunProgram, ExitStatusAndArgumentsWithoutShell) {
    struct Case {
        std::vector<std::string> argv;
        bool started;
        int status;
    };
    const Case cases[] = {
        {{"/bin/true"}, true, 0},
        {{"/bin/false"}, true, 1},
        // Spaces, quotes and shell characters arrive as they are, one argument each.
        {{"/usr/bin/test", "a b;echo \"x\" $(y)", "=", "a b;echo \"x\" $(y)"}, true, 0},
        {{"/usr/bin/test", "a", "=", "a b"}, true, 1},
        {{"/nonexistent/program"}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
        int status = 99;
        std::string error;
        EXPECT_EQ(platform::run_program(c.argv, status, &error), c.started) << error;
        if (c.started) {
            EXPECT_EQ(status, c.status);
        }
    }
}

TEST(SystemFacts, TemporaryFolderAndVersion) {
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(platform::temporary_folder().string(), "/var/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::temporary_folder().string(), "/tmp/");
    platform::PlatformVersion v;
    ASSERT_TRUE(platform::platform_version(v));
    EXPECT_EQ(v.family, platform::PlatformVersion::Family::Posix);
    EXPECT_GT(v.major, 0u);
}

TEST(Notifications, CallbackTargetsReceiveTheMessage) {
    struct Seen {
        std::vector<uint32_t> messages;
    } seen;
    platform::CallbackNotifyTarget target{
        [](void* context, uint32_t message) { static_cast<Seen*>(context)->messages.push_back(message); },
        &seen};
    EXPECT_TRUE(platform::send_notification(&target, 0x8001));
    EXPECT_TRUE(platform::post_notification(&target, 0x8002));
    EXPECT_FALSE(platform::send_notification(nullptr, 1));
    EXPECT_EQ(seen.messages, (std::vector<uint32_t>{0x8001, 0x8002}));
}

}  // namespace
