// The rest of the Win32 platform layer: window messages, the notice behind its seam, the
// temporary folder, the version, and the ANSI code page conversions.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "notify_sink.h"
#include "platform/notice.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

TEST(Notifications, SentAndPostedMessagesReachTheWindow) {
    std::mutex mutex;
    std::vector<uint32_t> seen;
    ombrix::testing::NotifySink sink([&](uint32_t message) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(message);
    });
    // SendMessageA returns once the window's thread has handled the message.
    EXPECT_TRUE(ombrix::platform::send_notification(sink.target(), 0x8001));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen, (std::vector<uint32_t>{0x8001}));
    }
    // PostMessageA queues it.
    EXPECT_TRUE(ombrix::platform::post_notification(sink.target(), 0x8002));
    sink.Flush();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen, (std::vector<uint32_t>{0x8001, 0x8002}));
    }
    EXPECT_FALSE(ombrix::platform::send_notification(nullptr, 0x8001));
    EXPECT_FALSE(ombrix::platform::post_notification(nullptr, 0x8001));
}

std::vector<std::string> g_notices;
void RecordNotice(const std::string& text) { g_notices.push_back(text); }

TEST(Notice, TheSeamTakesTheMessageBoxsPlace) {
    ombrix::platform::set_notice_hook(&RecordNotice);
    ombrix::platform::show_modal_notice("Download complete");
    ombrix::platform::set_notice_hook(nullptr);
    EXPECT_EQ(g_notices, (std::vector<std::string>{"Download complete"}));
}

TEST(SystemFacts, TemporaryFolderAndVersion) {
    wchar_t saved[MAX_PATH + 1] = {};
    const DWORD had = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", L"C:\\temp with blanks"));
    EXPECT_EQ(ombrix::platform::temporary_folder().wstring(), L"C:\\temp with blanks\\");
    SetEnvironmentVariableW(L"TMP", had ? saved : nullptr);

    ombrix::platform::PlatformVersion v;
    ASSERT_TRUE(ombrix::platform::platform_version(v));
    EXPECT_EQ(v.family, ombrix::platform::PlatformVersion::Family::Windows);
    EXPECT_GE(v.major, 5u);
}

TEST(AnsiCodePage, NarrowTextIsTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1252";
    struct Case {
        std::string narrow;
        std::string utf8;
    };
    for (const Case& c : {Case{"", ""}, Case{"plain", "plain"}, Case{"Br\xFC" "cke", "Brücke"},
                          Case{"\x80 5", "€ 5"}, Case{"\xB5m", "µm"}, Case{"\xB0" "C", "°C"}}) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ombrix::platform::utf8_from_narrow(c.narrow), c.utf8);
        EXPECT_EQ(ombrix::platform::narrow_from_utf8(c.utf8), c.narrow);
    }
    // What the code page cannot hold becomes '?', never a look-alike that names another file.
    EXPECT_EQ(ombrix::platform::narrow_from_utf8("Ω 日本"), "? ??");
    EXPECT_EQ(ombrix::platform::narrow_from_utf8("a\uFF3Cb\uFF02c"), "a?b?c");
    // One byte per character: the euro sign is beyond U+00FF.
    EXPECT_EQ(ombrix::platform::latin1_from_narrow("\x80\xFC"), "?\xFC");
}

}  // namespace
