// The gauges ombrix lists and chooses from, found in a made-up /sys and /dev: a gauge this user
// may not open is listed with the reason and the remedy, and a download of it says the same.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/exit_status.h"
#include "inspection/gauges/gauge_choice.h"
#include "cli/list_command.h"
#include "fake_hidraw_tree.h"
#include "lib/transport/discovery.h"
#include "platform/posix/hidraw.h"

namespace ombrix::cli {
namespace {

using namespace ombrix::inspection;

using ombrix::testing::FakeHidraw;
using ombrix::testing::FakeHidrawTree;
using ombrix::testing::HidUevent;

// The table, the JSON and the refused choice are all expected to carry these exact words.
const std::string kRemedy =
    "permission denied: install the udev rule, or add yourself to plugdev, then re-plug the gauge";

// Puts a made-up tree in place of the machine's own devices for the length of one test. tree_ is
// declared before backend_ because backend_ is built from its roots; in the other order they would
// be read before tree_ is constructed.
class Listing : public ::testing::Test {
protected:
    // hidraw1 has a different vendor number from the others and is expected in no listing. hidraw3
    // and hidraw4 share product 21, and their serials differ only in the letter, which is what
    // choosing by text needs.
    Listing()
        : tree_({{"hidraw0", HidUevent(0x2A17, 17, "1001"), std::nullopt},
                 {"hidraw1", HidUevent(0x046D, 0xC52B, "7"), std::nullopt},
                 {"hidraw2", HidUevent(0x2A17, 2, "812"), std::nullopt, true, false},
                 {"hidraw3", HidUevent(0x2A17, 21, "A-7"), std::nullopt},
                 {"hidraw4", HidUevent(0x2A17, 21, "B-7"), std::nullopt}}),
          backend_(tree_.sysfs_root(), tree_.dev_root()) {
        SetHidBackend(&backend_);
    }
    // Runs before the members are destroyed, so the backend is withdrawn while it still exists and
    // no pointer to it outlives the test.
    ~Listing() override { SetHidBackend(nullptr); }

    std::string At(int n) const { return tree_.dev_root() + "/hidraw" + std::to_string(n); }

    FakeHidrawTree tree_;
    platform::posix::HidrawBackend backend_;
};

// File permissions do not hold root back, so the whole body runs as an unprivileged user; as root,
// hidraw2 could be opened and the refusals expected here would not come.
TEST_F(Listing, AGaugeThatCannotBeOpenedIsListedWithTheReasonAndTheRemedy) {
    ombrix::testing::AsUnprivilegedUser([&] {
        std::ostringstream out, err;
        // One gauge that cannot be opened is enough for this status, though the other three are
        // listed as usual.
        EXPECT_EQ(ListCommand(false, out, err), kExitUnreachable);
        EXPECT_EQ(out.str(), "KIND       SERIAL  ATTACHED AT\n"
                             "thickness  1001    " + At(0) + "\n"
                             "PX-A       812     " + At(2) + "  (cannot be opened)\n"
                             "climate    A-7     " + At(3) + "\n"
                             "climate    B-7     " + At(4) + "\n");
        EXPECT_EQ(err.str(), "ombrix: PX-A 812 at " + At(2) + " cannot be opened: " + kRemedy + "\n");

        std::ostringstream json, json_err;
        EXPECT_EQ(ListCommand(true, json, json_err), kExitUnreachable);
        EXPECT_NE(json.str().find("\"cannot_open\": \"" + kRemedy + "\""), std::string::npos)
            << json.str();
        EXPECT_NE(json.str().find("\"serial_text\": \"A-7\""), std::string::npos);

        // A download of it fails with the same words; the others remain to be chosen.
        const Result<std::vector<AttachedGauge>> listing = ListAttachedGauges();
        ASSERT_TRUE(listing);
        GaugeChoice choice = ChooseGauge(*listing, {std::string("812"), std::nullopt});
        EXPECT_FALSE(choice.gauge);
        EXPECT_EQ(ExitStatusOf(choice.gauge.error().kind), kExitUnreachable);
        // The same words as on the error stream above, without the program's name in front and the
        // newline.
        EXPECT_EQ(choice.gauge.error().message,
                  "PX-A 812 at " + At(2) + " cannot be opened: " + kRemedy);
        choice = ChooseGauge(*listing, {std::string("1001"), std::nullopt});
        ASSERT_TRUE(choice.gauge);
        EXPECT_EQ(choice.gauge->location, At(0));

        // The exported discovery answers as ever: it lists what it can open.
        int32_t count = 0;
        EnumerateGauges(&count, nullptr, DiscardedLog());
        EXPECT_EQ(count, 0);  // hidraw2, the only tester, cannot be opened
    });
}

// hidraw2 appears in no case: this test does not drop privileges, so whether that gauge opens
// depends on who runs it.
TEST_F(Listing, SerialTextsAndPlacesChooseAmongGaugesThatShareANumber) {
    const Result<std::vector<AttachedGauge>> listing = ListAttachedGauges();
    ASSERT_TRUE(listing);
    struct Case {
        const char* what;
        std::optional<std::string> serial, path;
        std::optional<std::string> chosen;  // location; none: refused
        int status;
    };
    const std::vector<Case> cases = {
        {"a text", std::string("B-7"), {}, At(4), kExitSuccess},
        {"a number", std::string("1001"), {}, At(0), kExitSuccess},
        {"a place", {}, At(3), At(3), kExitSuccess},
        {"no such text", std::string("C-7"), {}, {}, kExitNoSuchGauge},
        {"no such place", {}, At(9), {}, kExitNoSuchGauge},
        {"both texts read as 0", std::string("0"), {}, {}, kExitNoSuchGauge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GaugeChoice choice = ChooseGauge(*listing, {c.serial, c.path});
        // Has to end the test on a mismatch: below, *c.chosen is read after a success and error()
        // after a refusal, which holds only when both sides agree.
        ASSERT_EQ(choice.gauge.ok(), c.chosen.has_value());
        if (choice.gauge) {
            EXPECT_EQ(choice.gauge->location, *c.chosen);
        } else {
            EXPECT_EQ(ExitStatusOf(choice.gauge.error().kind), c.status);
        }
    }
}

}  // namespace
}  // namespace ombrix::cli
