// The verdicts do not depend on the units shown: every download document of the samples and the
// test data, and batches drawn at random around the limits, judged as convert judges them (the
// file as it holds it, then converted into metric or imperial units the way `convert --units`
// converts it) give the same passed, failed or not judged for every rule and batch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The test's own folder (other worktrees' tests may run beside it), removed with what the
// conversions wrote there when the test ends.
struct Scratch {
    fs::path path = fs::path(::testing::TempDir()) /
                    ("ombrix-verdict-corpus-" +
                     std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
    Scratch() { fs::create_directories(path); }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Thickness batches in microns or mils drawn around the limits of ISO 19840 and PSPC: readings
// near 80 %, 90 %, 100 % and 300 % of their NDFT, where a rounding to the other unit's resolution
// would move them across. The first batch is the one that flipped: 1171 µm is above 3 × 390 µm,
// though both show as 46.1 mils.
std::string DrawnDocument(std::mt19937& random, bool microns, int batches) {
    std::string text = "<?xml version=\"1.0\"?>\n<download><gage_type>TKX</gage_type>\n";
    if (microns) {
        text += "<batch><batch_name>flip</batch_name><probe_type>Q03</probe_type>"
                "<ndft><value>390</value></ndft><unit>microns</unit><readings>"
                "<reading><value>1171</value></reading><reading><value>390</value></reading>"
                "<reading><value>390</value></reading></readings></batch>\n";
    }
    std::uniform_int_distribution<int> ndft_microns(40, 600), count(3, 9), pick(0, 9),
        offset(-3, 3);
    const double factors[] = {0.8, 0.9, 1.0, 1.0, 1.05, 1.1, 1.1, 1.2, 1.5, 3.0};
    const auto shown = [&](double value_microns) {
        char buffer[32];
        if (microns) {
            std::snprintf(buffer, sizeof buffer, "%d",
                          static_cast<int>(value_microns + 0.5) + offset(random));
        } else {
            std::snprintf(buffer, sizeof buffer, "%.1f",
                          value_microns / 25.4 + offset(random) * 0.05);
        }
        return std::string(buffer);
    };
    for (int b = 0; b < batches; ++b) {
        const int ndft = ndft_microns(random);
        text += "<batch><batch_name>R" + std::to_string(b) +
                "</batch_name><probe_type>Q03</probe_type><pspc>" + (b % 2 ? "yes" : "no") +
                "</pspc><ndft><value>" + shown(ndft) + "</value></ndft><unit>" +
                (microns ? "microns" : "mils") + "</unit><readings>";
        for (int r = count(random); r > 0; --r) {
            text += "<reading><value>" + shown(ndft * factors[pick(random)]) + "</value></reading>";
        }
        text += "</readings></batch>\n";
    }
    return text + "</download>\n";
}

std::vector<verdicts::RuleRequest> Rules(const std::string& text) {
    verdicts::RuleRequest request;
    std::string error;
    EXPECT_TRUE(verdicts::ParseRuleRequest(text, request, error)) << error;
    return {request};
}

// "batch 2 pspc: fail" for every verdict of every batch.
std::vector<std::string> Outcomes(const Download& model) {
    std::vector<std::string> out;
    for (size_t b = 0; b < model.batches.size(); ++b) {
        for (const Verdict& v : model.batches[b].verdicts) {
            out.push_back("batch " + std::to_string(b + 1) + " " + v.rule + ": " +
                          (!v.passed ? "not judged" : *v.passed ? "pass" : "fail"));
        }
    }
    return out;
}

TEST(VerdictCorpus, EveryDocumentGetsTheSameVerdictsInEitherUnits) {
    const Scratch scratch;
    std::vector<fs::path> documents;
    std::set<std::string> seen;
    for (const char* root : {"samples", "tests/data"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(OMBRIX_SOURCE_DIR) / root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
            const std::string bytes = FileText(entry.path());
            if (bytes.find("<download") == std::string::npos || !seen.insert(bytes).second) continue;
            documents.push_back(entry.path());
        }
    }
    std::mt19937 random(19840);
    for (const bool microns : {true, false}) {
        const fs::path drawn = scratch.path / (microns ? "drawn_microns.xml" : "drawn_mils.xml");
        std::ofstream(drawn, std::ios::binary) << DrawnDocument(random, microns, 400);
        documents.push_back(drawn);
    }
    const std::vector<OutputFormat> formats = {OutputFormat::Json};
    size_t judged = 0, passed = 0, failed = 0;
    bool flip_seen = false;
    for (const fs::path& document : documents) {
        SCOPED_TRACE(document.string());
        const bool climate = FileText(document).find("<gage_type>CLX") != std::string::npos;
        // ISO 19840 with each batch's own NDFT, or the dew point with a humidity limit, besides
        // the rules the document asks for: limits that come with the document, in its units.
        const std::vector<verdicts::RuleRequest> rules =
            Rules(climate ? "dewpoint:rh-max=85" : "iso19840");
        Result<LoadedInput> own = LoadInput(document, UnitSystem::Metric, formats, true);
        if (!own) continue;  // not a document convert reads
        JudgeModel(own->model, rules, true);
        const std::vector<std::string> expected = Outcomes(own->model);
        for (const UnitSystem units : {UnitSystem::Metric, UnitSystem::Imperial}) {
            SCOPED_TRACE(std::string(UnitSystemName(units)));
            Result<LoadedInput> loaded = LoadInput(document, units, formats, true);
            ASSERT_TRUE(loaded);
            JudgeModel(loaded->model, rules, true, units);
            const Status converted =
                ConvertInputInto(*loaded, units, formats, true, scratch.path, false);
            ASSERT_TRUE(converted) << converted.error().message;
            EXPECT_EQ(Outcomes(loaded->model), expected);
            if (loaded->scratch) fs::remove(loaded->file);
        }
        judged += expected.size();
        for (const std::string& outcome : expected) {
            passed += outcome.ends_with(": pass");
            failed += outcome.ends_with(": fail");
        }
        flip_seen = flip_seen || (document.filename() == "drawn_microns.xml" &&
                                  expected.front() == "batch 1 iso19840: fail");
    }
    // No empty comparison: many verdicts, a fair share of them passed and failed, the flip case
    // among them.
    EXPECT_GT(judged, 600u);
    EXPECT_GT(passed, 150u);
    EXPECT_GT(failed, 150u);
    EXPECT_TRUE(flip_seen);
}

}  // namespace
}  // namespace ombrix::inspection
