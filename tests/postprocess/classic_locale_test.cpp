// Gauges and the programs that read saved downloads write numbers with a full stop, whatever the
// desktop's locale says. These tests run the number handling under a locale with a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/number_text.h"
#include "lib/common/result_codes.h"
#include "lib/postprocess/reading_rounding.h"
#include "postprocess_test_support.h"

namespace {

class DecimalCommaLocale : public testing::Test {
protected:
    void SetUp() override {
#ifdef OMBRIX_TEST_LOCPATH
        // The build tree holds a generated German locale for machines that have none installed.
        if (const char* previous = std::getenv("LOCPATH")) saved_locpath_ = previous;
        setenv("LOCPATH", OMBRIX_TEST_LOCPATH, 1);
        locpath_set_ = true;
#endif
        saved_locale_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252",
                                 "de-DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
        }
        if (!active_ || std::string(std::localeconv()->decimal_point) != ",") {
            GTEST_SKIP() << "no locale with a decimal comma on this machine";
        }
    }
    void TearDown() override {
        std::setlocale(LC_ALL, saved_locale_.c_str());
#ifdef OMBRIX_TEST_LOCPATH
        if (locpath_set_) {
            if (saved_locpath_) {
                setenv("LOCPATH", saved_locpath_->c_str(), 1);
            } else {
                unsetenv("LOCPATH");
            }
        }
#endif
    }

private:
    std::string saved_locale_;
    std::optional<std::string> saved_locpath_;
    bool locpath_set_ = false;
    bool active_ = false;
};

TEST_F(DecimalCommaLocale, NumbersKeepTheFullStop) {
    // The C library follows the locale here ...
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
    // ... the library does not.
    EXPECT_EQ(ombrix::ParseClassicNumber("1.5"), 1.5);
    EXPECT_EQ(ombrix::ParseClassicNumber("1,5"), 1.0);
    EXPECT_EQ(ombrix::FormatFixed(1.25, 2), "1.25");
    ombrix::Rounding rounding(ombrix::DiscardedLog());
    EXPECT_EQ(ombrix::FormatReading(rounding, 2, 0, 0, 1.234f), " 1.25");
}

TEST_F(DecimalCommaLocale, PostProcessedDocumentsAreTheSame) {
    struct Case {
        const char* input;
        int32_t units;
        int32_t product;
        const char* golden;
    };
    for (const Case& c : {Case{"thickness.xml", 0, 17, "thickness.mils.xml"},
                          Case{"thickness.xml", 1, 17, "thickness.microns.xml"},
                          Case{"climate.xml", 1, 21, "climate.fahrenheit.xml"}}) {
        SCOPED_TRACE(c.golden);
        postprocess_test::TempDir dir;
        const auto output = dir.path() / "download.xml";
        ASSERT_EQ(postprocess_test::PostProcessFixture(c.input, output, c.units, c.product),
                  ombrix::kResultOk);
        EXPECT_EQ(postprocess_test::CanonicalXml(output),
                  postprocess_test::CanonicalXml(postprocess_test::DataPath(c.golden)));
    }
}

}  // namespace
