// Verdicts and units through the real program: `ombrix convert --units X` gives the same passed,
// failed or not judged as `ombrix convert` for every rule and batch, a document of mixed units is
// converted batch by batch from the unit each declares, and `archive export` takes --units as
// convert does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "ombrix_support.h"

namespace ombrix_test {
namespace {

using Json = nlohmann::json;

// The JSON document `convert` makes of `input` with `options`; null when the run fails.
Json Converted(const OmbrixFolders& folders, const std::string& input,
               const std::vector<std::string>& options) {
    // An earlier run's results are cleared first, because callers convert the same document
    // several times and the file read below has to come from this run.
    fs::remove_all(folders.out());
    fs::create_directories(folders.out());
    std::vector<std::string> args{"convert", input, "--format", "json", "--out",
                                  folders.out().string(), "--quiet"};
    // The options go after --quiet, so a caller can pass rules, units, both or neither.
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun run = RunOmbrix(folders, args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // EXPECT_EQ has recorded the failure but does not stop the test. Returning null spares the
    // parse of a document that was not made, and callers assert on null before they index the
    // result.
    if (run.exit_status != 0) return nullptr;
    return Json::parse(end_to_end_test::ReadBytes(ResultFolder(folders.out()) / "download.json"));
}

// "batch 2 pspc: fail" for every verdict of every batch.
std::vector<std::string> Outcomes(const Json& download) {
    // Entries keep the order of batches and verdicts, so comparing two lists with == also catches
    // a verdict that is missing, added or moved.
    std::vector<std::string> out;
    for (size_t b = 0; b < download["batches"].size(); ++b) {
        for (const Json& v : download["batches"][b]["verdicts"]) {
            const Json& passed = v["passed"];
            // passed has three states. Null has to be tested first, since converting a null Json
            // to bool throws.
            out.push_back("batch " + std::to_string(b + 1) + " " + v["rule"].get<std::string>() +
                          ": " + (passed.is_null() ? "not judged" : passed ? "pass" : "fail"));
        }
    }
    return out;
}

// The case that flipped: 1171 µm is above 3 × 390 µm, though both show as 46.1 mils.
constexpr const char* kFlipDocument =
    "<download><gage_type>TKX</gage_type><batch><batch_name>flip</batch_name>"
    "<probe_type>Q03</probe_type><ndft><value>390</value></ndft><unit>microns</unit><readings>"
    "<reading><value>1171</value></reading><reading><value>390</value></reading>"
    "<reading><value>390</value></reading></readings></batch></download>";

// What the program does, on the samples and the flip case (tests/inspection's VerdictCorpus
// does the same in-process over every document of the test data and batches drawn at random).
TEST(OmbrixVerdicts, ConvertInEitherUnitsAgreesVerdictForVerdict) {
    OmbrixFolders folders;
    const fs::path flip = folders.work() / "flip.xml";
    end_to_end_test::WriteBytes(flip, kFlipDocument);
    std::vector<std::string> documents{flip.string()};
    // The iteration order is unspecified, which does no harm here: each document is compared only
    // with its own conversions.
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.path().extension() == ".xml") documents.push_back(entry.path().string());
    }
    size_t verdicts = 0, failed = 0;
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        // The gauge type picks the rule, as climate documents get the dew point rule and all
        // others the thickness one. The search text leaves out the closing tag, so a type that
        // merely begins with CLX matches too.
        const bool climate =
            end_to_end_test::ReadBytes(document).find("<gage_type>CLX") != std::string::npos;
        const std::vector<std::string> rules = climate
            ? std::vector<std::string>{"--rule", "dewpoint:rh-max=85"}
            : std::vector<std::string>{"--rule", "iso19840"};
        // The run without --units is the reference; both runs below add only the units to the same
        // rules, so a difference in outcome can come from nothing else.
        const Json own = Converted(folders, document, rules);
        ASSERT_FALSE(own.is_null());
        const std::vector<std::string> expected = Outcomes(own);
        for (const char* units : {"metric", "imperial"}) {
            SCOPED_TRACE(units);
            std::vector<std::string> options = rules;
            options.insert(options.end(), {"--units", units});
            const Json converted = Converted(folders, document, options);
            ASSERT_FALSE(converted.is_null());
            EXPECT_EQ(Outcomes(converted), expected);
        }
        // Counted from the reference run only, once per document. ends_with gives a bool, so each
        // failed verdict adds 1 while passed and not judged ones add 0.
        verdicts += expected.size();
        for (const std::string& outcome : expected) failed += outcome.ends_with(": fail");
    }
    // Two empty lists are equal as well, so without these minimums the loop could succeed having
    // compared no verdicts, or no failing ones.
    EXPECT_GT(verdicts, 10u);
    EXPECT_GT(failed, 3u);
}

// Readings just past a limit fail in mils too: judged as the document holds them, not as the
// conversion rounds them.
TEST(OmbrixVerdicts, TheFlipCaseFailsInBothUnits) {
    OmbrixFolders folders;
    const fs::path document = folders.work() / "flip.xml";
    end_to_end_test::WriteBytes(document, kFlipDocument);
    // The empty list leaves the document in its own microns; the second one converts it to mils.
    for (const std::vector<std::string>& units :
         {std::vector<std::string>{}, std::vector<std::string>{"--units", "imperial"}}) {
        std::vector<std::string> options{"--rule", "iso19840"};
        options.insert(options.end(), units.begin(), units.end());
        const Json json = Converted(folders, document.string(), options);
        ASSERT_FALSE(json.is_null());
        const Json& verdict = json["batches"][0]["verdicts"][0];
        // Comparing with false instead of negating the value keeps a null, meaning not judged,
        // from counting as a failed verdict.
        EXPECT_EQ(verdict["passed"], false) << verdict.dump();
        // The limit is 3 × 390 = 1170 µm, so only the reading of 1171 is above it and the two of
        // 390 are not.
        EXPECT_EQ(verdict["counts"]["above_maximum"], 1) << verdict.dump();
    }
}

// A batch in one unit among batches in another: converted from its own, never taken for the
// document's first batch's unit.
TEST(OmbrixVerdicts, MixedUnitDocumentsConvertEachBatchFromItsOwnUnit) {
    OmbrixFolders folders;
    const fs::path thickness = folders.work() / "mixed_thickness.xml";
    // Both batches hold nearly the same thickness in different units: 4.0 mils is 101.6 µm, next
    // to 102 µm in the first batch. A value converted from the wrong unit would therefore be off
    // by a factor of about 25.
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
    // The second batch is close to the first one's climate in °F, but its delta_t of 5.3 °F is
    // 2.94 °C, just under the 3.0 °C of the first batch. That small gap is what makes one pass and
    // the other fail.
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
    // Expected readings are rounded as exported: 4.0 mils × 25.4 = 101.6 gives 102 µm, and 102 /
    // 25.4 = 4.016 gives 4.0 mils. delta_t is a difference, so it is scaled by 1.8 without the
    // offset of 32: 3.0 °C becomes 5.4 °F, and 5.3 °F becomes 2.9 °C.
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
        // No --rule is passed, yet one verdict per batch is expected below.
        const Json json = Converted(folders, c.document.string(), {"--units", c.units});
        ASSERT_FALSE(json.is_null());
        // Has to hold before the loop, which uses the same index for the exported batches and the
        // expected ones.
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
    // The order matters: the cases below export the thickness document as id 1 and the adhesion
    // data as id 2.
    for (const std::string& file :
         {kSamples + "/thickness_download.xml", kSamples + "/adhesion_PX-A.px.dat"}) {
        const ProgramRun added =
            RunOmbrix(folders, {"archive", "add", file, "--archive", archive, "--quiet"});
        // Checked before the exit status, so that a build without the archive skips the test
        // instead of failing it.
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
    // Each document is exported once as stored and once in the other system. Only the thickness
    // export is expected to name the system it was converted from; the adhesion one changes to psi
    // with converted_from left empty.
    const Case cases[] = {
        {"1", {}, "imperial", "", "mils"},
        {"1", {"--units", "metric"}, "metric", "imperial", "um"},
        {"2", {}, "metric", "", "MPa"},
        {"2", {"--units", "imperial"}, "imperial", "", "psi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.system);
        // The folder is not created again here, so the export is given an --out that does not
        // exist yet.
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
        // value() falls back to an empty string when the key is absent, which matches the cases
        // that expect no conversion.
        EXPECT_EQ(json.value("converted_from", ""), c.converted_from);
        // Thickness exports carry units in each batch, while the adhesion export has one
        // test_units object for the whole document.
        EXPECT_EQ(c.id == "1" ? json["batches"][0]["units"]["thickness"] : json["test_units"]["pressure"],
                  c.quantity_unit);
    }
}

}  // namespace
}  // namespace ombrix_test
