// Verdicts and units through the real program: `ombrix convert --units X` gives the same passed,
// failed or not judged as `ombrix convert` for every rule and batch of every document of the test
// corpus (and of batches drawn at random around the limits), a document of mixed units is
// converted batch by batch from the unit each declares, and `archive export` takes --units as
// convert does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "ombrix_support.h"

namespace ombrix_test {
namespace {

using Json = nlohmann::json;

// The JSON document `convert` makes of `input` with `options`; null when the run fails.
Json Converted(const OmbrixFolders& folders, const std::string& input,
               const std::vector<std::string>& options, int* status = nullptr) {
    fs::remove_all(folders.out());
    fs::create_directories(folders.out());
    std::vector<std::string> args{"convert", input, "--format", "json", "--out",
                                  folders.out().string(), "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun run = RunOmbrix(folders, args);
    if (status) *status = run.exit_status;
    if (run.exit_status != 0) return nullptr;
    return Json::parse(end_to_end_test::ReadBytes(ResultFolder(folders.out()) / "download.json"));
}

// "batch 2 pspc: fail" for every verdict of every batch.
std::vector<std::string> Outcomes(const Json& download) {
    std::vector<std::string> out;
    for (size_t b = 0; b < download["batches"].size(); ++b) {
        for (const Json& v : download["batches"][b]["verdicts"]) {
            const Json& passed = v["passed"];
            out.push_back("batch " + std::to_string(b + 1) + " " + v["rule"].get<std::string>() +
                          ": " + (passed.is_null() ? "not judged" : passed ? "pass" : "fail"));
        }
    }
    return out;
}

// Thickness batches in `unit` ("microns" or "mils") drawn around the limits of ISO 19840 and PSPC:
// readings near 80 %, 90 %, 100 % and 300 % of their NDFT, where a rounding to the other unit's
// resolution would move them across.
std::string RandomDocument(std::mt19937& random, bool microns, int batches) {
    std::string text = "<?xml version=\"1.0\"?>\n<download><gage_type>TKX</gage_type>"
                       "<gage_sn>77</gage_sn>\n";
    // The case that flipped: 1171 µm is above 3 × 390 µm, though both show as 46.1 mils.
    if (microns) {
        text += "<batch><batch_name>flip</batch_name><probe_type>Q03</probe_type><pspc>no</pspc>"
                "<ndft><value>390</value></ndft><unit>microns</unit><readings>"
                "<reading><value>1171</value></reading><reading><value>390</value></reading>"
                "<reading><value>390</value></reading></readings></batch>\n";
    }
    std::uniform_int_distribution<int> ndft_microns(40, 600), count(3, 9), pick(0, 5),
        offset(-3, 3);
    for (int b = 0; b < batches; ++b) {
        const int ndft = ndft_microns(random);
        const double factors[] = {0.8, 0.9, 1.0, 1.0, 3.0, 1.2};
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
        text += "<batch><batch_name>R" + std::to_string(b) + "</batch_name>"
                "<probe_type>Q03</probe_type><pspc>" + (b % 2 ? "yes" : "no") +
                "</pspc><ndft><value>" + shown(ndft) + "</value></ndft><unit>" +
                (microns ? "microns" : "mils") + "</unit><readings>";
        for (int r = count(random); r > 0; --r) {
            text += "<reading><value>" + shown(ndft * factors[pick(random)]) + "</value></reading>";
        }
        text += "</readings></batch>\n";
    }
    return text + "</download>\n";
}

TEST(OmbrixVerdicts, ConvertInEitherUnitsAgreesVerdictForVerdict) {
    OmbrixFolders folders;
    // Every download document of the samples and the test data, once each.
    std::vector<std::string> documents;
    std::set<std::string> seen;
    const fs::path data = fs::path(kCliData).parent_path();
    for (const fs::path& root : {fs::path(kSamples), data}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
            const std::string bytes = end_to_end_test::ReadBytes(entry.path());
            if (bytes.find("<download") == std::string::npos || !seen.insert(bytes).second) continue;
            documents.push_back(entry.path().string());
        }
    }
    std::mt19937 random(19840);
    for (const bool microns : {true, false}) {
        const fs::path drawn = folders.work() / (microns ? "drawn_microns.xml" : "drawn_mils.xml");
        end_to_end_test::WriteBytes(drawn, RandomDocument(random, microns, 120));
        documents.push_back(drawn.string());
    }
    size_t verdicts = 0, failed = 0;
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const bool climate =
            end_to_end_test::ReadBytes(document).find("<gage_type>CLX") != std::string::npos;
        // The document's own rules, and ISO 19840 with each batch's NDFT or the dew point with
        // a humidity limit: limits that come with the document, in its units.
        const std::vector<std::string> rules = climate
            ? std::vector<std::string>{"--rule", "dewpoint:rh-max=85"}
            : std::vector<std::string>{"--rule", "iso19840"};
        int status = 0;
        const Json own = Converted(folders, document, rules, &status);
        if (own.is_null()) {
            // Not a document convert reads: no other units can change that.
            EXPECT_EQ(Converted(folders, document, {"--units", "imperial"}, &status), nullptr);
            continue;
        }
        const std::vector<std::string> expected = Outcomes(own);
        for (const char* units : {"metric", "imperial"}) {
            SCOPED_TRACE(units);
            // A document wholly in these units is left as it is: nothing to compare.
            std::set<std::string> held;
            for (const Json& batch : own["batches"]) {
                for (const auto& [quantity, unit] : batch["units"].items()) held.insert(unit);
            }
            held.erase("%");
            const std::set<std::string> wanted = std::string(units) == "metric"
                ? std::set<std::string>{"um", "C"} : std::set<std::string>{"mils", "F"};
            if (!held.empty() && std::includes(wanted.begin(), wanted.end(), held.begin(),
                                               held.end())) {
                continue;
            }
            std::vector<std::string> options = rules;
            options.insert(options.end(), {"--units", units});
            const Json converted = Converted(folders, document, options, &status);
            ASSERT_FALSE(converted.is_null()) << "status " << status;
            EXPECT_EQ(Outcomes(converted), expected);
        }
        verdicts += expected.size();
        for (const std::string& outcome : expected) failed += outcome.ends_with(": fail");
    }
    // The corpus is no empty comparison: many verdicts, some of them failed.
    EXPECT_GT(verdicts, 300u);
    EXPECT_GT(failed, 50u);
}

// Readings just past a limit fail in mils too: judged as the document holds them, not as the
// conversion rounds them.
TEST(OmbrixVerdicts, TheFlipCaseFailsInBothUnits) {
    OmbrixFolders folders;
    const fs::path document = folders.work() / "flip.xml";
    std::mt19937 random(1);
    end_to_end_test::WriteBytes(document, RandomDocument(random, true, 0));
    for (const std::vector<std::string>& units :
         {std::vector<std::string>{}, std::vector<std::string>{"--units", "imperial"}}) {
        std::vector<std::string> options{"--rule", "iso19840"};
        options.insert(options.end(), units.begin(), units.end());
        const Json json = Converted(folders, document.string(), options);
        ASSERT_FALSE(json.is_null());
        const Json& verdict = json["batches"][0]["verdicts"][0];
        EXPECT_EQ(verdict["passed"], false) << verdict.dump();
        EXPECT_EQ(verdict["counts"]["above_maximum"], 1) << verdict.dump();
    }
}

// A batch in one unit among batches in another: converted from its own, never taken for the
// document's first batch's unit.
TEST(OmbrixVerdicts, MixedUnitDocumentsConvertEachBatchFromItsOwnUnit) {
    OmbrixFolders folders;
    const fs::path thickness = folders.work() / "mixed_thickness.xml";
    end_to_end_test::WriteBytes(
        thickness,
        "<download><gage_type>TKX</gage_type>"
        "<batch><batch_name>M</batch_name><probe_type>Q03</probe_type><pspc>yes</pspc>"
        "<ndft><value>100</value></ndft><unit>microns</unit><readings>"
        "<reading><value>102</value></reading><reading><value>104</value></reading>"
        "</readings></batch>"
        "<batch><batch_name>I</batch_name><probe_type>Q03</probe_type><pspc>yes</pspc>"
        "<ndft><value>4.0</value></ndft><unit>mils</unit><readings>"
        "<reading><value>4.0</value></reading><reading><value>4.1</value></reading>"
        "</readings></batch></download>");
    const fs::path climate = folders.work() / "mixed_climate.xml";
    end_to_end_test::WriteBytes(
        climate,
        "<download><gage_type>CLX</gage_type>"
        "<batch><batch_name>C</batch_name><probe_type>Q25</probe_type><t_unit>deg c</t_unit>"
        "<readings><reading><t_air>20.0</t_air><t_surface>15.0</t_surface><t_dew>12.0</t_dew>"
        "<delta_t>3.0</delta_t></reading></readings></batch>"
        "<batch><batch_name>F</batch_name><t_unit>deg f</t_unit><readings><reading>"
        "<t_air>68.0</t_air><t_surface>59.0</t_surface><t_dew>53.7</t_dew><delta_t>5.3</delta_t>"
        "</reading></readings></batch></download>");
    struct Case {
        const char* name;
        fs::path document;
        const char* units;
        const char* quantity;
        // Per batch: its unit, its first reading, its verdict.
        std::vector<std::tuple<const char*, double, bool>> batches;
    };
    const Case cases[] = {
        {"a mils batch in a microns document, to metric", thickness, "metric", "thickness",
         {{"um", 102, true}, {"um", 102, true}}},
        {"the same to imperial: the mils batch is not divided again", thickness, "imperial",
         "thickness", {{"mils", 4.0, true}, {"mils", 4.0, true}}},
        {"a \u00b0F batch in a \u00b0C document, to imperial: not converted again", climate,
         "imperial", "surface_minus_dew_point", {{"F", 5.4, true}, {"F", 5.3, false}}},
        {"the same to metric", climate, "metric", "surface_minus_dew_point",
         {{"C", 3.0, true}, {"C", 2.9, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json json = Converted(folders, c.document.string(), {"--units", c.units});
        ASSERT_FALSE(json.is_null());
        ASSERT_EQ(json["batches"].size(), c.batches.size());
        for (size_t b = 0; b < c.batches.size(); ++b) {
            SCOPED_TRACE(b);
            const Json& batch = json["batches"][b];
            const auto& [unit, first, passed] = c.batches[b];
            EXPECT_EQ(batch["units"][c.quantity], unit);
            EXPECT_DOUBLE_EQ(batch["readings"][0][c.quantity].get<double>(), first);
            ASSERT_EQ(batch["verdicts"].size(), 1u);
            EXPECT_EQ(batch["verdicts"][0]["passed"], passed) << batch["verdicts"][0].dump();
        }
    }
}

TEST(OmbrixArchiveExport, TakesUnitsAsConvertDoes) {
    OmbrixFolders folders;
    const std::string archive = "sqlite:" + (folders.work() / "archive.sqlite3").string();
    for (const std::string& file :
         {kSamples + "/thickness_download.xml", kSamples + "/adhesion_PX-A.px.dat"}) {
        const ProgramRun added =
            RunOmbrix(folders, {"archive", "add", file, "--archive", archive, "--quiet"});
        if (added.err.find("not built into") != std::string::npos) {
            GTEST_SKIP() << "the archive is not built in";
        }
        ASSERT_EQ(added.exit_status, 0) << added.err;
    }
    struct Case {
        std::string id;
        std::vector<std::string> units;
        const char* system;
        const char* converted_from;  // empty: not converted
        const char* quantity_unit;   // the first batch's thickness, or the tests' pressure
    };
    const Case cases[] = {
        {"1", {}, "imperial", "", "mils"},
        {"1", {"--units", "metric"}, "metric", "imperial", "um"},
        {"2", {}, "metric", "", "MPa"},
        {"2", {"--units", "imperial"}, "imperial", "", "psi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.system);
        fs::remove_all(folders.out());
        std::vector<std::string> args{"archive", "export", c.id,    "--archive",
                                      archive,   "--format", "json", "--out",
                                      folders.out().string()};
        args.insert(args.end(), c.units.begin(), c.units.end());
        const ProgramRun run = RunOmbrix(folders, args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const Json json =
            Json::parse(end_to_end_test::ReadBytes(ResultFolder(folders.out()) / "download.json"));
        EXPECT_EQ(json["units"], c.system);
        EXPECT_EQ(json.value("converted_from", ""), c.converted_from);
        EXPECT_EQ(c.id == "1" ? json["batches"][0]["units"]["thickness"] : json["test_units"]["pressure"],
                  c.quantity_unit);
    }
}

}  // namespace
}  // namespace ombrix_test
