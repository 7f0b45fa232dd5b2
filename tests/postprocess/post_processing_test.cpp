/*
 * Runs post-processing on gauge documents and checks the result code, the saved document and what
 * is left in the folder. Every case gets a temporary directory of its own, so its listing shows
 * any stray or missing file. Saved documents are compared with golden files in canonical form,
 * while failing input must leave an existing file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/common/result_codes.h"
#include "lib/postprocess/post_processing.h"
#include "platform/text.h"
#include "postprocess_test_support.h"

namespace {

namespace fs = std::filesystem;
using postprocess_test::CanonicalXml;
using postprocess_test::DataPath;
using postprocess_test::PostProcessFixture;
using postprocess_test::ReadFile;
using postprocess_test::TempDir;

// Both sides go through CanonicalXml, so a difference in layout between the saved file and the
// golden file does not count, only one in content.
TEST(PostProcessDownload, RewritesDocumentsAsTheGoldenFilesShow) {
    struct Case {
        const char* input;
        int32_t units;
        int32_t product;
        const char* golden;
    };
    for (const Case& c : {
             Case{"thickness.xml", 0, 17, "thickness.mils.xml"},
             Case{"thickness.xml", 1, 17, "thickness.microns.xml"},
             // Any choice but 1 means the gauge's own units.
             Case{"thickness.xml", 2, 17, "thickness.mils.xml"},
             Case{"thickness.xml", -1, 17, "thickness.mils.xml"},
             Case{"no_batches.xml", 0, 17, "no_batches.mils.xml"},
             Case{"climate.xml", 0, 21, "climate.celsius.xml"},
             Case{"climate.xml", 1, 21, "climate.fahrenheit.xml"},
             Case{"climate.xml", 4, 21, "climate.celsius.xml"},
         }) {
        SCOPED_TRACE(std::string(c.input) + " units " + std::to_string(c.units));
        TempDir dir;
        const fs::path output = dir.path() / "download.xml";
        // A file left from an earlier download is replaced as a whole.
        std::ofstream(output) << "earlier download, longer than nothing";
        ASSERT_EQ(PostProcessFixture(c.input, output, c.units, c.product), ombrix::kResultOk);
        const std::string golden = CanonicalXml(DataPath(c.golden));
        // CanonicalXml returns an empty string for a file that does not load. Without this check,
        // an unreadable golden file would match an unreadable output.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(CanonicalXml(output), golden);
        // The listing also shows that no temporary file stays behind next to the output.
        EXPECT_EQ(dir.Listing(), "download.xml");
    }
}

// Text that cannot be parsed and a parsed document with the wrong root give different result
// codes. Products that are not post-processed return kResultOk, yet they must write nothing
// either.
TEST(PostProcessDownload, FailuresWriteNothing) {
    const std::string thickness = postprocess_test::GaugeText("thickness.xml");
    struct Case {
        const char* what;
        std::string text;
        int32_t product;
        int32_t result;
    };
    // Half of the thickness document ends before its root element is closed, which makes it a
    // parse failure.
    const Case cases[] = {
        {"not well-formed", "<download><batch></download>", 17, ombrix::kResultDocumentFailed},
        {"empty text", "", 21, ombrix::kResultDocumentFailed},
        {"two root elements", "<download/><download/>", 17, ombrix::kResultDocumentFailed},
        {"cut short", thickness.substr(0, thickness.size() / 2), 17,
         ombrix::kResultDocumentFailed},
        {"root is not download", "<upload><batch/></upload>", 17,
         ombrix::kResultPostProcessingFailed},
        {"root is not download (climate)", "<?xml version=\"1.0\"?><data/>", 21,
         ombrix::kResultPostProcessingFailed},
        // Other gauges' documents are not post-processed at all.
        {"adhesion tester", thickness, 1, ombrix::kResultOk},
        {"other product, not even XML", "garbage", 0, ombrix::kResultOk},
    };
    // Each case runs twice, first with no file at the output path and then with one in place, so
    // both creating and overwriting are ruled out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path output = dir.path() / "download.xml";
        EXPECT_EQ(ombrix::PostProcessDownload(c.text, output, 0, c.product,
                                              ombrix::DiscardedLog()),
                  c.result);
        // An empty listing means that the directory holds no entry at all, not even a partial
        // file.
        EXPECT_EQ(dir.Listing(), "");

        // A file that is already there keeps what it held.
        std::ofstream(output) << "kept";
        EXPECT_EQ(ombrix::PostProcessDownload(c.text, output, 1, c.product,
                                              ombrix::DiscardedLog()),
                  c.result);
        EXPECT_EQ(ReadFile(output), "kept");
        EXPECT_EQ(dir.Listing(), "download.xml");
    }
}

TEST(PostProcessDownload, FailedSaveIsReportedAndLeavesNoFile) {
    const std::string text = postprocess_test::GaugeText("thickness.xml");
    TempDir dir;
    // Serves as the target of one case and is present in all of them, which is why every expected
    // listing is "a folder".
    fs::create_directory(dir.path() / "a folder");
    struct Case {
        const char* what;
        fs::path path;
        const char* listing;
    };
    const Case cases[] = {
        {"folder does not exist", dir.path() / "missing" / "download.xml", "a folder"},
        {"target is a folder", dir.path() / "a folder", "a folder"},
        {"empty path", fs::path(), "a folder"},
    };
    // The document itself is valid here, so the failure comes from saving. It is reported with the
    // same code as a parse failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ombrix::PostProcessDownload(text, c.path, 0, 17, ombrix::DiscardedLog()),
                  ombrix::kResultDocumentFailed);
        EXPECT_EQ(dir.Listing(), c.listing);
        // The listing covers only the top level, so a file left inside the target folder has to be
        // looked for separately.
        EXPECT_TRUE(fs::is_empty(dir.path() / "a folder"));
    }
}

TEST(PostProcessDownload, SavesUnderAnyNameThePlatformAllows) {
    TempDir dir;
    // The name is converted explicitly because on Windows a path built from a narrow string is
    // read in the ANSI code page, not as UTF-8.
    const fs::path output = dir.path() / ombrix::platform::path_from_utf8("Brücke Süd Messung 1.xml");
    ASSERT_EQ(PostProcessFixture("thickness.xml", output, 0, 17), ombrix::kResultOk);
    EXPECT_EQ(CanonicalXml(output), CanonicalXml(DataPath("thickness.mils.xml")));
    // Listing gives names in UTF-8, so it can be compared with the same literal the path was made
    // from.
    EXPECT_EQ(dir.Listing(), "Brücke Süd Messung 1.xml");
}

}  // namespace
