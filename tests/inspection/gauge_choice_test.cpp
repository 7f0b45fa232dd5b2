// Which gauge a download is for, and what a user is told when the command line does not say.
#include <gtest/gtest.h>

#include "inspection/gauges/gauge_choice.h"

namespace ombrix::inspection {
namespace {

// The location follows from the last digit of the serial number: 1001 gives /dev/hidraw1 and 812
// gives /dev/hidraw2.
AttachedGauge Gauge(int32_t product, int32_t serial) {
    AttachedGauge g;
    g.vendor_id = 0x2A17;
    g.product_id = product;
    g.serial_number = serial;
    g.serial_text = std::to_string(serial);
    g.location = "/dev/hidraw" + std::to_string(serial % 10);
    return g;
}

TEST(GaugeChoice, TheOneNamedOrTheOnlyOneThatCanBeDownloaded) {
    // Products 17 and 2 can be downloaded; 99 is a product the program does not know. Such a gauge
    // is passed over when another one fits, but naming it is refused with a message of its own.
    const AttachedGauge thickness = Gauge(17, 1001), tester = Gauge(2, 812), odd = Gauge(99, 77);
    struct Case {
        const char* what;
        std::vector<AttachedGauge> gauges;
        std::optional<std::string> serial;
        std::optional<int32_t> chosen;  // serial number; none: refused
        ErrorKind kind;
        std::string message_start;
        ChoiceHint hint = ChoiceHint::None;
    };
    // Where a gauge is chosen, the error kind and message are fillers. The hint depends on what
    // would settle the choice: a serial number for two different gauges, a path where both share
    // serial number 1001.
    const std::vector<Case> cases = {
        {"the only gauge", {thickness}, {}, 1001, ErrorKind::Usage, ""},
        {"the only downloadable one", {odd, tester}, {}, 812, ErrorKind::Usage, ""},
        {"named", {thickness, tester}, "812", 812, ErrorKind::Usage, ""},
        {"none attached", {}, {}, {}, ErrorKind::NoSuchGauge, "no gauge is attached"},
        {"none attached, one named", {}, "812", {}, ErrorKind::NoSuchGauge,
         "no gauge is attached"},
        {"unknown serial", {thickness, tester}, "5", {}, ErrorKind::NoSuchGauge,
         "no gauge with serial number 5 is attached; these are:\nKIND"},
        {"two and none named", {thickness, tester}, {}, {}, ErrorKind::Usage,
         "several gauges are attached", ChoiceHint::NameASerial},
        {"two with one serial", {thickness, Gauge(21, 1001)}, "1001", {}, ErrorKind::Usage,
         "several gauges have serial number 1001", ChoiceHint::NameAPath},
        {"nothing it can download", {odd}, {}, {}, ErrorKind::NoSuchGauge,
         "no gauge that ombrix can download is attached"},
        {"an unknown kind named", {odd, thickness}, "77", {}, ErrorKind::NoSuchGauge,
         "gauge 77 is an unknown product 99, which ombrix cannot download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GaugeChoice choice = ChooseGauge(c.gauges, {c.serial, std::nullopt});
        // Stops the test on a mismatch, since the lines below read either the gauge or the error
        // and each exists in one outcome only.
        ASSERT_EQ(choice.gauge.ok(), c.chosen.has_value());
        if (choice.gauge) {
            EXPECT_EQ(choice.gauge->serial_number, *c.chosen);
            continue;
        }
        EXPECT_EQ(choice.gauge.error().kind, c.kind);
        // Searching backwards from position 0 can match only at the start, so this checks how the
        // message begins.
        EXPECT_EQ(choice.gauge.error().message.rfind(c.message_start, 0), 0u)
            << choice.gauge.error().message;
        EXPECT_EQ(choice.hint, c.hint);
    }
}

TEST(GaugeChoice, CandidatesAreListedWithWhereTheyAreAttached) {
    const GaugeChoice choice = ChooseGauge({Gauge(17, 1001), Gauge(2, 812)}, {});
    EXPECT_EQ(choice.gauge.error().message, "several gauges are attached");
    // Each column is as wide as its longest entry plus two blanks: "thickness" has 9 characters,
    // so SERIAL starts after 11.
    EXPECT_EQ(choice.candidates,
              "KIND       SERIAL  ATTACHED AT\n"
              "thickness  1001    /dev/hidraw1\n"
              "PX-A       812     /dev/hidraw2\n");
}

}  // namespace
}  // namespace ombrix::inspection
