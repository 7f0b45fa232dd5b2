// The traces a field engineer reads when a download's post-processing fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/postprocess/post_processing.h"
#include "postprocess_test_support.h"

namespace {

// The trace sink reads OMBRIX_TRACE once per process, at the first trace; CTest runs every test in
// a process of its own, so this test can still choose where the traces go.
bool SendTracesTo(const std::string& path) {
#ifdef _WIN32
    _putenv_s("OMBRIX_TRACE", path.c_str());
#else
    setenv("OMBRIX_TRACE", path.c_str(), 1);
#endif
    return ombrix::trace_enabled();
}

// The trace file is a text file, with the platform's line ends.
#ifdef _WIN32
constexpr const char* kLineEnd = "\\r\\n";
#else
constexpr const char* kLineEnd = "\\n";
#endif

TEST(PostProcessingTraces, NameTheOperationTheLineAndWhatFailed) {
    postprocess_test::TempDir dir;
    const auto trace_file = dir.path() / "trace.txt";
    if (!SendTracesTo(trace_file.string())) {
        GTEST_SKIP() << "the traces of this process were already decided";
    }
    const std::filesystem::path output = dir.path() / "download.xml";
    const std::filesystem::path missing = dir.path() / "missing" / "download.xml";
    const std::string thickness = postprocess_test::GaugeText("thickness.xml");

    struct Case {
        std::string text;
        std::filesystem::path file;
        int32_t result;
        const char* trace;
    };
    const Case cases[] = {
        {"<download>", output, ombrix::kResultDocumentFailed,
         "fnTarnelM40Download: line \\d+: loadXML vBool == VARIANT_FALSE"},
        {"<upload/>", output, ombrix::kResultPostProcessingFailed,
         "fnTarnelM40Download: line \\d+: spXMLNode.p == NULL"},
        {thickness, missing, ombrix::kResultDocumentFailed,
         "fnTarnelM40Download: line \\d+: XMLDOMDocument save error \\(fatal\\)"},
        {thickness, output, ombrix::kResultOk,
         "fnTarnelM40Download: line \\d+: batch_name = Brücke Süd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(ombrix::PostProcessDownload(c.text, c.file, 0, 17, ombrix::DiscardedLog()),
                  c.result);
        // Each line carries the time and the thread before the text.
        const std::regex line("(^|\\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[\\d+\\] " +
                              std::string(c.trace) + kLineEnd);
        EXPECT_TRUE(std::regex_search(postprocess_test::ReadFile(trace_file), line))
            << postprocess_test::ReadFile(trace_file);
    }
}

}  // namespace
