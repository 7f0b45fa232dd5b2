// The archive against real engines: every case runs on SQLite and on a PostgreSQL server that the
// test starts itself (skipped, saying why, where Debian's server binaries are not installed):
// batches kept once, one row per reading value, the queries of list and batches, the JSON and its
// schema, the README's SQL, the upgrade of a version-1 archive, writers racing and killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine_fixture.h"
#include "inspection/archive/archive.h"
#include "inspection/archive/archive_download.h"
#include "inspection/archive/digest.h"
#include "inspection/results/load_input.h"
#include "inspection/results/write_results.h"
#include "piped_child.h"
#include "platform/process.h"

namespace archive_test {
namespace {

using Json = nlohmann::json;
using namespace ombrix;
using namespace ombrix::inspection;
using archive::ArchiveQuery;
using archive::SqlRow;
using archive::SqlValue;

Json Parsed(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not JSON (" << error.what() << "): " << text;
        return Json();
    }
}

// Every file under `root` (relative path -> bytes).
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        files[relative] = entry.is_regular_file() ? Bytes(entry.path()) : "(folder)";
    }
    return files;
}

// A column's rows as texts, NULL as "NULL".
std::vector<std::string> Column(const std::vector<SqlRow>& rows, size_t column = 0) {
    std::vector<std::string> texts;
    for (const SqlRow& row : rows) texts.push_back(row[column].value_or("NULL"));
    return texts;
}

class ArchiveEngines : public EngineTest {
protected:
    // The three documents, the tester, and the thickness document downloaded once more, later,
    // from a gauge that gives its serial over USB as "1001".
    void Fill() {
        const auto archive = Open();
        ASSERT_TRUE(archive);
        Add(*archive, kThickness);                                  // 1: 0734512, March 2024
        Add(*archive, kVerdicts);                                   // 2: 0734519, 2024-05-14
        Add(*archive, kClimate);                                    // 3: 0518833, April 2024
        ASSERT_EQ(Archive("add", {kTester.string()}).exit_status, 0);  // 4: 812
        Add(*archive, kThickness, 1717236000, "1001");              // 5: downloaded 2024-06-01
    }

    // A version-1 archive made by the ombrix of that version (tests/data/archive/README.md).
    void LoadVersionOne() {
        if (!postgres()) {
            fs::copy_file(kArchiveData / "archive-v1.sqlite3", url());
            fs::permissions(url(), fs::perms(0600));
            return;
        }
        const ProgramRun run = end_to_end_test::RunProgram(
            Cluster().bin() / "psql",
            {"-q", "-v", "ON_ERROR_STOP=1", "-o", "/dev/null", "-f",
             (kArchiveData / "archive-v1.postgresql.sql").string(), url()});
        ASSERT_EQ(run.exit_status, 0) << run.err;
    }
};

TEST_P(ArchiveEngines, KeepsEachBatchOnceAndEachFileOnce) {
    const auto archive = Open();
    ASSERT_TRUE(archive);
    const archive::AddResult first = Add(*archive, kThickness);
    const archive::AddResult again = Add(*archive, kThickness);
    const archive::AddResult later = Add(*archive, kThickness, 1717236000);
    const archive::AddResult other = Add(*archive, kClimate);
    EXPECT_EQ(first.batches_stored, 6);
    EXPECT_TRUE(first.document_stored);
    // The same file again records nothing; the same bytes downloaded at another time are a
    // download of their own whose batches are the ones kept already.
    EXPECT_TRUE(again.already_archived);
    EXPECT_EQ(again.download_id, first.download_id);
    EXPECT_FALSE(later.already_archived);
    EXPECT_EQ(later.batches_stored, 0);
    EXPECT_EQ(later.batches_linked, 6);
    EXPECT_FALSE(later.document_stored);
    EXPECT_EQ(Count("downloads"), 3);
    EXPECT_EQ(Count("documents"), 2);
    EXPECT_EQ(Count("batches"), 6 + other.batches_stored);
    const ProgramRun run = Archive("add", {kThickness.string()});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, kThickness.string() + ": already archived as download 1\n");
    EXPECT_EQ(Count("downloads"), 3);

    const auto all = archive->List({});
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_EQ(all->size(), 3u);
    const auto& listed = *all;
    EXPECT_EQ(listed[0].serial, "0734512");
    EXPECT_EQ(listed[0].sha256, archive::Sha256Hex(Bytes(kThickness)));
    EXPECT_EQ(listed[1].downloaded_at, 1717236000);
    for (size_t i = 0; i < listed[0].batches.size(); ++i) {
        SCOPED_TRACE(listed[0].batches[i].name);
        // Kept in the document's order, each once.
        EXPECT_EQ(listed[0].batches[i].id, static_cast<int64_t>(i + 1));
        EXPECT_EQ(listed[0].batches[i].id, listed[1].batches[i].id);
        EXPECT_EQ(listed[0].batches[i].downloads,
                  (std::vector<int64_t>{first.download_id, later.download_id}));
    }
    const auto document = archive->Document(later.download_id);
    ASSERT_TRUE(document) << document.error().message;
    EXPECT_EQ(document->bytes, Bytes(kThickness));
    EXPECT_EQ(document->name, "thickness_download.xml");
}

TEST_P(ArchiveEngines, KeepsOneRowPerReadingValueWithItsNumberAndItsText) {
    // A thickness document whose readings include texts that are no numbers.
    const fs::path odd = scratch() / "odd_values.xml";
    Write(odd, Replaced(Replaced(Bytes(kThickness), "<value> 1.40</value>", "<value>---</value>"),
                        "<value> 1.85</value>", "<value>OL</value>"));
    const auto archive = Open();
    ASSERT_TRUE(archive);
    Add(*archive, odd);
    Add(*archive, kClimate);
    ASSERT_EQ(Archive("add", {kTester.string()}).exit_status, 0);
    // Every reading value of the files is a row: thickness 1 value a reading, climate 5.
    const auto model_of = [](const fs::path& file) {
        return *LoadModel(file, true, UnitSystem::Metric, {OutputFormat::Json}, true);
    };
    int64_t cells = 0;
    for (const fs::path& file : {odd, kClimate}) {
        for (const Batch& b : model_of(file).batches) {
            cells += static_cast<int64_t>(b.readings.size() * b.quantities.size());
        }
    }
    EXPECT_EQ(Count("readings"), cells);
    // B1's second and third readings: the gauge's texts, and no number.
    auto rows = Sql("SELECT r.position, r.reading_index, r.time, r.quantity, r.unit, r.value,"
                    " r.text FROM readings r JOIN batches b ON b.id = r.batch_id"
                    " WHERE b.name = 'B1' AND b.kind = 'thickness' ORDER BY r.position");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(Column(rows, 6), (std::vector<std::string>{"1.25", "---", "OL", "2.1", "2.3"}));
    EXPECT_EQ(Column(rows, 5)[1], "NULL");
    EXPECT_EQ(std::stod(*rows[0][5]), 1.25);
    EXPECT_EQ(*rows[0][3], "thickness");
    EXPECT_EQ(*rows[0][4], "mils");
    EXPECT_EQ(rows[0][2]->substr(0, 10), "2024-03-05");
    // The engines' own types: numbers are numbers, times are times.
    const std::string type_of = postgres() ? "pg_typeof" : "typeof";
    const std::vector<std::pair<std::string, std::string>> types{
        {"SELECT " + type_of + "(value) FROM readings WHERE value IS NOT NULL LIMIT 1",
         postgres() ? "double precision" : "real"},
        {"SELECT " + type_of + "(batch_time) FROM batches WHERE batch_time IS NOT NULL LIMIT 1",
         postgres() ? "timestamp without time zone" : "text"},
        {"SELECT " + type_of + "(archived_at) FROM downloads LIMIT 1",
         postgres() ? "timestamp with time zone" : "text"},
        {"SELECT " + type_of + "(pressure) FROM adhesion_tests LIMIT 1",
         postgres() ? "double precision" : "real"},
        {"SELECT " + type_of + "(min) FROM quantities WHERE min IS NOT NULL LIMIT 1",
         postgres() ? "double precision" : "real"},
    };
    for (const auto& [sql, type] : types) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(Column(Sql(sql)), std::vector<std::string>{type});
    }
    // An ISO 8601 time of the archive, the tests one row each, as the tester wrote them.
    EXPECT_EQ(Column(Sql("SELECT SUBSTR(CAST(archived_at AS TEXT), 11, 1) FROM downloads"))[0],
              postgres() ? " " : "T");
    EXPECT_EQ(Count("adhesion_tests"), 3);
    rows = Sql("SELECT number, pressure, pressure_text FROM adhesion_tests ORDER BY position");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[0][0], "1");
    EXPECT_NEAR(std::stod(*rows[0][1]), std::stod(*rows[0][2]), 1e-9);
    EXPECT_EQ(Archive("check").exit_status, 0);
}

TEST_P(ArchiveEngines, ListsAndFindsBatchesByEveryFilter) {
    Fill();
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string list;     // archive list: "download:batch|batch ..."
        std::string batches;  // archive batches: "batch batch ..." (names, oldest first)
    };
    const std::vector<Case> cases{
        {"a gauge", {"--gauge", "0518833"}, "3:B1|B2", "B1 B2"},
        {"a serial number without its zeros", {"--gauge", "518833"}, "3:B1|B2", "B1 B2"},
        {"a serial's text in part", {"--gauge", "18833"}, "", ""},
        {"the serial a gauge gave over USB", {"--gauge", "1001"}, "5:B1|B2|B2s1|B2s2|B3|B4",
         "B1 B2 B2s1 B2s2 B3 B4"},
        {"a year", {"--since", "2024", "--until", "2024"},
         "1:B1|B2|B2s1|B2s2|B3|B4 2:Ballast-PSPC-pass|Ballast-PSPC-fail|Beam-PA2-pass|"
         "Beam-PA2-fail|Tank-NDFT-250 3:B1|B2 5:B1|B2|B2s1|B2s2|B3|B4",
         "B1 B2 B2s1 B2s2 B3 B4 B1 B2 Ballast-PSPC-pass Ballast-PSPC-fail Beam-PA2-pass "
         "Beam-PA2-fail Tank-NDFT-250"},
        {"a month", {"--since", "2024-04", "--until", "2024-04"}, "3:B1|B2", "B1 B2"},
        {"one whole day", {"--since", "2024-04-12", "--until", "2024-04-12"}, "3:B2", "B2"},
        {"until a minute", {"--since", "2024-04-01", "--until", "2024-04-11T08:30"}, "3:B1", "B1"},
        {"downloaded in a month", {"--downloaded-since", "2024-06", "--downloaded-until", "2024-06"},
         "5:B1|B2|B2s1|B2s2|B3|B4", "B1 B2 B2s1 B2s2 B3 B4"},
        {"downloaded until a minute", {"--downloaded-until", "2024-06-01T10:00"},
         "5:B1|B2|B2s1|B2s2|B3|B4", "B1 B2 B2s1 B2s2 B3 B4"},
        {"downloaded before the first", {"--downloaded-until", "2024-06-01T09:59"}, "", ""},
        {"a coating in any case", {"--coating", "EPOXY, 2"},
         "2:Ballast-PSPC-pass|Ballast-PSPC-fail", "Ballast-PSPC-pass Ballast-PSPC-fail"},
        {"a wildcard is a character", {"--coating", "%"}, "", ""},
        // A file archived by add has no download time of its own: its archiving time counts.
        {"the newest download of each gauge", {"--latest"},
         "1:B1|B2|B2s1|B2s2|B3|B4 2:Ballast-PSPC-pass|Ballast-PSPC-fail|Beam-PA2-pass|"
         "Beam-PA2-fail|Tank-NDFT-250 3:B1|B2 4:",
         "B1 B2 B2s1 B2s2 B3 B4 B1 B2 Ballast-PSPC-pass Ballast-PSPC-fail Beam-PA2-pass "
         "Beam-PA2-fail Tank-NDFT-250"},
    };
    // The options as the archive's query holds them.
    const auto query_of = [](const std::vector<std::string>& options) {
        ArchiveQuery query;
        for (size_t i = 0; i < options.size(); ++i) {
            const std::string& o = options[i];
            if (o == "--latest") {
                query.latest = true;
                continue;
            }
            const std::string value = options[++i];
            if (o == "--gauge") query.gauge = value;
            if (o == "--since") query.since = value;
            if (o == "--until") query.until = value;
            if (o == "--downloaded-since") query.downloaded_since = value;
            if (o == "--downloaded-until") query.downloaded_until = value;
            if (o == "--coating") query.coating = value;
        }
        return query;
    };
    const auto archive = Open(archive::ArchiveAccess::Read);
    ASSERT_TRUE(archive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto listed = archive->List(query_of(c.options));
        ASSERT_TRUE(listed) << listed.error().message;
        std::string found;
        for (const auto& d : *listed) {
            found += (found.empty() ? "" : " ") + std::to_string(d.id) + ":";
            for (size_t i = 0; i < d.batches.size(); ++i) found += (i ? "|" : "") + d.batches[i].name;
        }
        EXPECT_EQ(found, c.list);
        const auto batches = archive->Batches(query_of(c.options), {});
        ASSERT_TRUE(batches) << batches.error().message;
        found.clear();
        for (const auto& b : batches->batches) found += (found.empty() ? "" : " ") + b.name;
        EXPECT_EQ(found, c.batches);
        // The command takes the same options and finds the same (for a few of them: the rest
        // is the query's).
        if (c.options.size() < 3 || c.options[0] == "--gauge") continue;
        std::vector<std::string> options = c.options;
        options.push_back("--json");
        ProgramRun run = Archive("list", options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const Json json = Parsed(run.out);
        EXPECT_EQ(json["downloads"].size(), listed->size());
        run = Archive("batches", options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(Parsed(run.out)["batches"].size(), batches->batches.size());
    }
    const ProgramRun refused = Archive("batches", {"--since", "2024-13"});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.err.find("\"2024-13\" is no date"), std::string::npos) << refused.err;
}

TEST_P(ArchiveEngines, BatchesGiveStatisticsInTheUnitsAskedAndTheVerdicts) {
    Fill();
    // Each batch in its own units, the stored verdicts of the rules its document asks for.
    ProgramRun run = Archive("batches", {"--gauge", "0734519", "--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    Json batches = Parsed(run.out)["batches"];
    ASSERT_EQ(batches.size(), 5u);
    const Json& pass = batches[0];
    EXPECT_EQ(pass["name"], "Ballast-PSPC-pass");
    EXPECT_EQ(pass["unit"], "um");
    EXPECT_EQ(pass["statistics"]["count"], 20);
    EXPECT_EQ(pass["statistics"]["mean"], 338.2);
    EXPECT_EQ(pass["verdicts"], Json::parse(R"([{"rule": "pspc", "passed": true}])"));
    EXPECT_EQ(pass["downloads"], Json::parse("[2]"));
    // In mils, converted and rounded to the hundredth.
    run = Archive("batches", {"--gauge", "0734519", "--units", "imperial", "--json"});
    batches = Parsed(run.out)["batches"];
    EXPECT_EQ(batches[0]["unit"], "mils");
    EXPECT_EQ(batches[0]["statistics"]["mean"], 13.31);
    EXPECT_EQ(batches[0]["statistics"]["count"], 20);
    // Climate in Fahrenheit: a temperature and a spread.
    run = Archive("batches", {"--gauge", "0518833", "--units", "imperial", "--json"});
    batches = Parsed(run.out)["batches"];
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0]["unit"], "F");
    EXPECT_EQ(batches[0]["statistics"]["min"], 54.3);     // 12.4 C
    EXPECT_EQ(batches[0]["statistics"]["stddev"], 3.8);   // 2.1 C wide
    // The batches that failed a rule, as stored; and judged again by a rule asked for.
    std::string failed;
    run = Archive("batches", {"--failed", "pa2", "--json"});
    batches = Parsed(run.out)["batches"];
    for (const Json& b : batches) failed += b["name"].get<std::string>() + " ";
    EXPECT_EQ(failed, "Beam-PA2-fail ");
    failed.clear();
    run = Archive("batches", {"--gauge", "0734519", "--rule", "iso19840:ndft=300",
                              "--failed", "iso19840", "--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    batches = Parsed(run.out)["batches"];
    for (const Json& b : batches) failed += b["name"].get<std::string>() + " ";
    EXPECT_EQ(failed, "Beam-PA2-pass Beam-PA2-fail Tank-NDFT-250 ");
    // CSV: one header, one row per batch, CR LF.
    run = Archive("batches", {"--csv"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("id,gauge,model,serial,batch,time,coating,substrate,probe,quantity,"
                            "unit,count,min,max,mean,stddev,verdicts,downloads\r\n",
                            0),
              0u);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 6 + 5 + 2);
    EXPECT_NE(run.out.find(",Beam-PA2-fail,2024-05-14T14:30:00,Alkyd primer,"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(",pa2:fail,2\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(Archive("batches", {"--json", "--csv"}).exit_status, 2);
}

TEST_P(ArchiveEngines, JsonKeepsItsTypesAndMatchesItsSchema) {
    Fill();
    const std::vector<std::vector<std::string>> commands{
        {"list", "--json"}, {"show", "2", "--json"}, {"show", "4", "--json"},
        {"batches", "--json"}, {"batches", "--units", "imperial", "--json"}};
    std::vector<std::string> validate{OMBRIX_CHECK_EXPORTS, "validate",
                                      OMBRIX_DOCS "/ombrix-archive.schema.json"};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const ProgramRun run = Archive(command[0], {command.begin() + 1, command.end()});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const fs::path file = scratch() / ("listing" + std::to_string(validate.size()) + ".json");
        Write(file, run.out);
        validate.push_back(file.string());
    }
    const ProgramRun valid = end_to_end_test::RunProgram(OMBRIX_PYTHON, validate);
    EXPECT_EQ(valid.exit_status, 0) << valid.out << valid.err;
    // Numbers as numbers, under download.json's names.
    const Json shown = Parsed(Archive("show", {"2", "--json"}).out);
    const Json& stats = shown["batches"][0]["statistics"]["thickness"];
    EXPECT_EQ(stats["count"], 20);
    EXPECT_TRUE(stats["min"].is_number());
    EXPECT_TRUE(stats["stddev"].is_number());
    EXPECT_EQ(shown["batches"][0]["timestamp"], "2024-05-14T08:30:00");
    EXPECT_EQ(shown["batches"][0]["units"]["thickness"], "um");
    EXPECT_EQ(shown["gauge"]["serial"], "0734519");
    const Json tester = Parsed(Archive("show", {"4", "--json"}).out);
    EXPECT_EQ(tester["test_count"], 3);
    EXPECT_TRUE(tester["tests"][0]["pressure"].is_number());
    const Json later = Parsed(Archive("show", {"5", "--json"}).out);
    EXPECT_EQ(later["downloaded"], "2024-06-01T10:00:00Z");
    EXPECT_EQ(later["gauge"]["usb_serial"], "1001");
}

TEST_P(ArchiveEngines, TheReadmesQueriesRunAsWritten) {
    Fill();
    // The SQL block of the README's archive section, one statement after another.
    const std::string readme = Bytes(fs::path(OMBRIX_SOURCE) / "README.md");
    const size_t section = readme.find("### Archive");
    ASSERT_NE(section, std::string::npos);
    const size_t start = readme.find("```sql\n", section);
    ASSERT_NE(start, std::string::npos);
    const size_t end = readme.find("```", start + 7);
    const std::string block = readme.substr(start + 7, end - start - 7);
    std::vector<std::string> statements;
    for (size_t at = 0, semicolon; (semicolon = block.find(';', at)) != std::string::npos;
         at = semicolon + 1) {
        statements.push_back(block.substr(at, semicolon - at));
    }
    ASSERT_EQ(statements.size(), 3u) << block;
    // The mean thickness of each coating per month.
    auto rows = Sql(statements[0]);
    std::set<std::string> means;
    for (const SqlRow& row : rows) {
        means.insert(row[0].value_or("") + " " + row[1].value_or("") + " " + row[2].value_or("") +
                     " " + row[3].value_or("") + " " +
                     std::to_string(std::lround(std::stod(row[4].value_or("0")) * 100)));
    }
    EXPECT_TRUE(means.count("Epoxy primer 2024-03 mils 5 178")) << testing::PrintToString(means);
    EXPECT_TRUE(means.count("Alkyd primer 2024-05 um 32 11884")) << testing::PrintToString(means);
    // Every batch that failed a rule.
    rows = Sql(statements[1]);
    std::vector<std::string> failed;
    for (const SqlRow& row : rows) failed.push_back(*row[1] + " " + *row[4]);
    EXPECT_EQ(failed, (std::vector<std::string>{"B2 dewpoint", "Ballast-PSPC-fail pspc",
                                                "Beam-PA2-fail pa2"}));
    // The last download of each gauge.
    rows = Sql(statements[2]);
    std::vector<std::string> last;
    for (const SqlRow& row : rows) last.push_back(*row[0] + " " + *row[1]);
    EXPECT_EQ(last, (std::vector<std::string>{"0518833 3", "0734512 1", "0734519 2", "812 4"}));
}

TEST_P(ArchiveEngines, UpgradesAVersionOneArchiveMadeByTheOlderProgram) {
    LoadVersionOne();
    // Reading commands read: they neither upgrade it nor pretend to understand it.
    ProgramRun run = Archive("list");
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_NE(run.err.find("schema version 1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ombrix archive upgrade"), std::string::npos) << run.err;
    run = Archive("upgrade");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(Column(Sql("SELECT MAX(version) FROM schema_version")), std::vector<std::string>{"2"});
    run = Archive("list", {"--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Json listed = Parsed(run.out)["downloads"];
    ASSERT_EQ(listed.size(), 7u);
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i]["id"], i + 1);
    EXPECT_EQ(listed[0]["archived_by"], "inspector");
    EXPECT_EQ(listed[3]["units"], "imperial");
    EXPECT_EQ(listed[3]["test_count"], 3);
    EXPECT_EQ(listed[6]["downloaded"], "2024-04-12T16:02:11Z");
    // Version 1 kept the zinc-silicate copy's first batch as the sample's own; now it is its own.
    EXPECT_NE(listed[5]["batches"][0]["id"], listed[0]["batches"][0]["id"]);
    EXPECT_EQ(listed[5]["batches"][0]["coating"], "Zinc silicate");
    EXPECT_EQ(listed[5]["batches"][1]["id"], listed[0]["batches"][1]["id"]);
    EXPECT_EQ(Count("batches"), 6 + 2 + 5 + 1);
    EXPECT_GT(Count("readings"), 100);
    run = Archive("check");
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // New downloads follow the old ones.
    run = Archive("add", {(kArchiveData / "zinc_silicate_copy.xml").string()});
    EXPECT_NE(run.out.find(": already archived as download 6"), std::string::npos) << run.out;
    run = Archive("add", {kVerdicts.string()});
    EXPECT_NE(run.out.find(": already archived as download 3"), std::string::npos) << run.out;
    const auto open = Open();
    ASSERT_TRUE(open);
    EXPECT_EQ(Add(*open, kClimate, 1717236000).download_id, 8);
}

TEST_P(ArchiveEngines, ExportsWhatConvertMakesOfTheSameFile) {
    const fs::path out = scratch() / "out";
    const std::string formats = "folders,csv,json,xml,report";
    ASSERT_EQ(Archive("add", {kVerdicts.string()}).exit_status, 0);
    ASSERT_EQ(Ombrix({"convert", kVerdicts.string(), "--format", formats, "--out",
                      (out / "convert").string(), "--quiet"}).exit_status,
              0);
    ASSERT_EQ(Archive("export", {"1", "--format", formats, "--out", (out / "export").string()})
                  .exit_status,
              0);
    const auto converted = Tree(out / "convert" / "coating_verdicts_download");
    const auto exported = Tree(out / "export" / "archive-1-coating_verdicts_download");
    EXPECT_GT(converted.size(), 5u);
    for (const auto& [name, bytes] : converted) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(exported.count(name));
        EXPECT_TRUE(exported.at(name) == bytes);
    }
    EXPECT_EQ(exported.size(), converted.size());
    // Nothing else is left in the output folder (the stored file's staging copy is gone).
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "export"), fs::directory_iterator()), 1);
}

TEST_P(ArchiveEngines, TwoWritersAtOnceLoseAndDoubleNothing) {
    // 50 documents of 50 gauges; both writers archive all of them, each file in a transaction:
    // each is archived once, the other writer told that it already is.
    constexpr int kFiles = 50;
    const std::string document = Bytes(kVerdicts);
    std::vector<std::string> args{OMBRIX_PROGRAM, "archive", "add", "--archive", url()};
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = scratch() / ("gauge" + std::to_string(i) + ".xml");
        Write(file, Replaced(document, "<gage_sn>0734519</gage_sn>",
                             "<gage_sn>9" + std::to_string(100000 + i) + "</gage_sn>"));
        args.push_back(file.string());
    }
    ASSERT_EQ(Archive("add", {kClimate.string()}).exit_status, 0);  // the schema first
    std::vector<test_support::PipedChild> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(test_support::SpawnPipedChild(args));
        ASSERT_GT(writers.back().pid, 0);
        close(writers.back().to_child);
    }
    std::string said;
    for (const auto& writer : writers) {
        char buffer[4096];
        for (ssize_t n; (n = read(writer.from_child, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        close(writer.from_child);
        int status = 0;
        ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    }
    size_t already = 0;
    for (size_t at = said.find("already archived as"); at != std::string::npos;
         at = said.find("already archived as", at + 1)) {
        ++already;
    }
    EXPECT_EQ(already, static_cast<size_t>(kFiles)) << said;
    EXPECT_EQ(Count("downloads"), 1 + kFiles);
    EXPECT_EQ(Count("documents"), 1 + kFiles);
    EXPECT_EQ(Count("batches"), 2 + 5 * kFiles);
    EXPECT_EQ(Count("download_batches"), 2 + 5 * kFiles);
}

TEST_P(ArchiveEngines, AWriterKilledMidTransactionLeavesNothingHalfStored) {
    {
        const auto archive = Open();
        ASSERT_TRUE(archive);
        Add(*archive, kClimate);
    }
    test_support::PipedChild writer =
        test_support::SpawnPipedChild({OMBRIX_ARCHIVE_WRITER, url(), kThickness.string()});
    ASSERT_GT(writer.pid, 0);
    std::string said;
    char c;
    while (said.find("inside") == std::string::npos && read(writer.from_child, &c, 1) == 1) said += c;
    ASSERT_EQ(said, "inside");
    kill(writer.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    close(writer.to_child);
    close(writer.from_child);

    const auto archive = Open();
    ASSERT_TRUE(archive);
    EXPECT_EQ(Count("downloads"), 1);
    EXPECT_EQ(Count("documents"), 1);
    EXPECT_EQ(Count("batches"), 2);
    const auto report = archive->Check();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_TRUE(report->faults.empty()) << report->faults.front();
    // And the archive still takes writers (PostgreSQL may have spent the killed writer's ids).
    EXPECT_GT(Add(*archive, kThickness).download_id, 1);
    EXPECT_EQ(Count("downloads"), 2);
}

TEST_P(ArchiveEngines, ACancelBeforeTheCommitKeepsNothingAndOneAfterItPublishes) {
    // The download's last steps as download --archive takes them: outputs written, then the
    // archive, then the publication. Ctrl-C once the commit has begun is too late to undo it:
    // the results are published too. Before it, neither is kept.
    const auto read = archive::ReadArchivableFile(kClimate, std::nullopt);
    ASSERT_TRUE(read);
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "before the commit" : "after the commit");
        Reset();
        const fs::path out = scratch() / (before ? "before" : "after");
        fs::create_directories(out);
        CancelSource cancel;
        auto staging = OutputStaging::Create(out, "climate");
        ASSERT_TRUE(staging);
        ResultsPlan plan;
        plan.formats = {OutputFormat::Json};
        const fs::path input = staging->folder() / "download.xml";
        Write(input, read->source.bytes);
        plan.before_publish = [&]() -> Status {
            if (before) cancel.Cancel();
            auto added = archive::ArchiveDownloadFile(url(), read->model, input, true, cancel.Token());
            if (!before) cancel.Cancel();  // the moment the commit returned
            if (!added) return std::move(added).error();
            return {};
        };
        const auto published = WriteResults(read->model, input, plan, *staging, cancel.Token());
        if (before) {
            ASSERT_FALSE(published);
            EXPECT_EQ(published.error().kind, ErrorKind::Cancelled);
            EXPECT_TRUE(fs::is_empty(out));
            // Nothing archived: no archive at all, or one without a download.
            archive::ArchiveOptions reading;
            reading.access = archive::ArchiveAccess::Read;
            const auto read = archive::OpenArchive(url(), reading);
            if (read) {
                EXPECT_TRUE((*read)->List({})->empty());
            }
        } else {
            ASSERT_TRUE(published) << published.error().message;
            EXPECT_TRUE(fs::exists(published->where / "download.json"));
            EXPECT_EQ(Count("downloads"), 1);
        }
    }
}

TEST_P(ArchiveEngines, ADownloadIsArchivedWithTheSerialItsGaugeGaveOverUsb) {
    end_to_end_test::SimulatorProcess simulator(
        fs::path(OMBRIX_BIN_DIR) / "gaugesim",
        {"pid=17,sn=1001,handshake=yes,memory=" + kThickness.string()});
    Environment environment = simulator.HostEnvironment();
    for (int download = 1; download <= 2; ++download) {
        SCOPED_TRACE(download);
        const ProgramRun run = Ombrix({"download", "--serial", "1001", "--archive=" + url(),
                                       "--out", scratch().string(), "--format", "json"},
                                      environment);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.err.find(download == 1 ? "(6 batches new, 0 already archived)"
                                             : "(0 batches new, 6 already archived)"),
                  std::string::npos)
            << run.err;
    }
    // Found by the serial its document holds and by the one it gave over USB.
    for (const char* gauge : {"0734512", "1001"}) {
        const Json listed = Parsed(Archive("list", {"--gauge", gauge, "--json"}).out);
        ASSERT_EQ(listed["downloads"].size(), 2u) << gauge;
        EXPECT_EQ(listed["downloads"][1]["gauge"]["usb_serial"], "1001");
        EXPECT_TRUE(listed["downloads"][1]["downloaded"].is_string());
    }
    EXPECT_EQ(Archive("check").exit_status, 0);
}

TEST_P(ArchiveEngines, CheckFindsACorruptedDocument) {
    const auto archive = Open();
    ASSERT_TRUE(archive);
    Add(*archive, kClimate);
    Add(*archive, kThickness);
    auto report = archive->Check();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_TRUE(report->faults.empty());
    EXPECT_EQ(report->documents, 2);
    std::string changed = Bytes(kThickness);
    changed[changed.size() / 2] ^= 1;
    Sql("UPDATE document_contents SET content = ? WHERE document_id = 2",
        {SqlValue::Bytes(changed)});
    report = archive->Check();
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_FALSE(report->faults.empty());
    EXPECT_EQ(report->faults[0].rfind("document 2 no longer has its SHA-256", 0), 0u)
        << report->faults[0];
    EXPECT_EQ(Archive("check").exit_status, 11);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveEngines, ::testing::Values("sqlite", "postgresql"),
                         EngineName);

TEST(ArchiveFile, IsPrivateInAPrivateFolderOfTheUsersData) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    ASSERT_EQ(Ombrix({"archive", "add", kClimate.string()},
                     {{"XDG_DATA_HOME", (scratch / "data").string()}, {"OMBRIX_ARCHIVE", std::nullopt}})
                  .exit_status,
              0);
    const fs::path file = scratch / "data" / "ombrix" / "archive.sqlite3";
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ArchiveLocation, MasksEveryPasswordForm) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"postgresql://ann:s3cret@db.example:5432/qa?sslmode=verify-full",
         "postgresql://ann:***@db.example:5432/qa?sslmode=verify-full"},
        {"postgres://ann@db/qa?password=s3cret&sslmode=require",
         "postgres://ann@db/qa?password=***&sslmode=require"},
        {"postgres://ann@db/qa?pass%77ord=s3cret", "postgres://ann@db/qa?pass%77ord=***"},
        {"postgres://ann@db/qa?sslmode=require&%70%61ssword=s3cret",
         "postgres://ann@db/qa?sslmode=require&%70%61ssword=***"},
        {"postgresql://ann:p@ss@db/qa", "postgresql://ann:***@db/qa"},
        {"postgresql://db/qa?passwords=x", "postgresql://db/qa?passwords=x"},
        {"postgresql://db/qa", "postgresql://db/qa"},
    };
    for (const auto& [url, masked] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(archive::MaskPassword(url), masked);
    }
    EXPECT_EQ(archive::PasswordsOf("postgres://ann:s%33cret@db/qa"),
              (std::vector<std::string>{"s%33cret", "s3cret"}));
}

TEST(ArchiveSchema, ANewerArchiveIsRefused) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const std::string path = (scratch / "archive.sqlite3").string();
    std::string reason;
    {
        auto archive = archive::Archive::Open(archive::OpenSqlite(path, false, reason));
        ASSERT_TRUE(archive) << archive.error().message;
        ASSERT_TRUE((*archive)->engine().Run("INSERT INTO schema_version VALUES (99, 0)", {},
                                             nullptr, reason));
    }
    for (const auto access : {archive::ArchiveAccess::Write, archive::ArchiveAccess::Read}) {
        archive::ArchiveOptions options;
        options.access = access;
        const auto refused =
            archive::Archive::Open(archive::OpenSqlite(path, access, false, reason), options);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find("schema version 99, made by a newer ombrix"),
                  std::string::npos)
            << refused.error().message;
    }
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(archive::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(archive::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(archive::Sha256Hex(two_blocks),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    archive::Sha256 pieces;
    for (const char c : two_blocks) pieces.Add(std::string_view(&c, 1));
    EXPECT_EQ(pieces.HexDigest(), archive::Sha256Hex(two_blocks));
}

}  // namespace
}  // namespace archive_test
