// ombrix watch, the real program against gauges served by this test, which plugs them in and
// pulls them out as a person at an inspection station would: gauges attached at different times
// after the watch started, a gauge pulled out in the middle of its download, one attached again
// with the same batches, an archive that cannot be reached, and Ctrl-C at rest and during a
// download. Every wait is for an event the watch or the gauge reports.
#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "in_process_simulator.h"
#include "ombrix_support.h"

namespace ombrix_test {
namespace {

using Json = nlohmann::json;

const std::string kThickness = "pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml";
const std::string kClimate = "pid=21,sn=2002,memory=" + kSamples + "/climate_download.xml";

// `ombrix watch ARGS --out OUT` on the gauges of `simulator`, left running.
class RunningWatch {
public:
    RunningWatch(const OmbrixFolders& folders, const end_to_end_test::InProcessSimulator& simulator,
                 std::vector<std::string> args)
        : process_(kOmbrix, WithOut(std::move(args), folders.out()), Env(folders, simulator),
                   folders.work()) {}

    end_to_end_test::ChildProcess& process() { return process_; }
    // Waits until the JSON events on standard output hold `text` (keys come in a fixed order).
    bool WaitFor(const std::string& text) { return process_.WaitForOutput(text); }

private:
    static std::vector<std::string> WithOut(std::vector<std::string> args, const fs::path& out) {
        args.insert(args.begin(), "watch");
        args.insert(args.end(), {"--out", out.string()});
        return args;
    }
    static Environment Env(const OmbrixFolders& folders,
                           const end_to_end_test::InProcessSimulator& simulator) {
        Environment env = folders.For(nullptr);
        env["OMBRIX_SIMULATOR"] = simulator.socket_path();
        return env;
    }
    end_to_end_test::ChildProcess process_;
};

// The events a run printed, one JSON object per line, each valid against the schema.
std::vector<Json> EventsOf(const ProgramRun& run, const OmbrixFolders& folders) {
    std::vector<Json> events;
    std::vector<std::string> files{OMBRIX_CHECK_EXPORTS, "validate",
                                   OMBRIX_DOCS "/ombrix-watch.schema.json"};
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        events.push_back(Json::parse(line));
        const fs::path file = folders.work() / ("event-" + std::to_string(events.size()) + ".json");
        end_to_end_test::WriteBytes(file, line);
        files.push_back(file.string());
    }
    const ProgramRun valid = end_to_end_test::RunProgram(OMBRIX_PYTHON, files);
    EXPECT_EQ(valid.exit_status, 0) << valid.out << valid.err;
    return events;
}

// The events' names in order, with the gauge's kind where an event has a gauge: "saved thickness".
std::vector<std::string> Names(const std::vector<Json>& events) {
    std::vector<std::string> names;
    for (const Json& e : events) {
        std::string name = e["event"];
        if (e.contains("gauge") && e["gauge"].is_object()) name += " " + e["gauge"]["kind"].get<std::string>();
        // How often a download tells its progress depends on the machine: left out.
        if (name.rfind("progress", 0) != 0) names.push_back(name);
    }
    return names;
}

std::vector<fs::path> FoldersIn(const fs::path& out) {
    std::vector<fs::path> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

void SkipWithoutArchive() {
#ifndef OMBRIX_TEST_HAVE_ARCHIVE
    GTEST_SKIP() << "the archive is not built into this ombrix";
#endif
}

TEST(OmbrixWatch, TwoGaugesAttachedAfterTheStartAreBothArchivedWithTheirResults) {
    SkipWithoutArchive();
    end_to_end_test::InProcessSimulator simulator({kThickness, kClimate});
    simulator.detach(0);
    simulator.detach(1);
    OmbrixFolders folders;
    const fs::path archive = folders.scratch() / "archive.sqlite3";
    RunningWatch watch(folders, simulator,
                       {"--json", "--archive=" + archive.string(), "--format", "csv"});
    ASSERT_TRUE(watch.WaitFor(R"("event":"watching","attached":0)"));
    simulator.attach(0);
    ASSERT_TRUE(watch.WaitFor(R"("event":"saved","gauge":{"kind":"thickness")"));
    simulator.attach(1);
    ASSERT_TRUE(watch.WaitFor(R"("event":"saved","gauge":{"kind":"climate")"));
    watch.process().Signal(SIGINT);
    const ProgramRun run = watch.process().Wait();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<Json> events = EventsOf(run, folders);
    EXPECT_EQ(Names(events),
              (std::vector<std::string>{"watching", "attached thickness", "downloading thickness",
                                        "downloaded thickness", "archived thickness",
                                        "saved thickness", "attached climate",
                                        "downloading climate", "downloaded climate",
                                        "archived climate", "saved climate", "stopped"}));
    std::vector<fs::path> saved;
    for (const Json& e : events) {
        if (e["event"] == "archived") {
            EXPECT_GT(e["batches_new"].get<int>(), 0) << e.dump();
        }
        if (e["event"] == "saved") saved.push_back(fs::path(e["folder"].get<std::string>()).parent_path());
        if (e["event"] == "attached") {
            EXPECT_EQ(e["gauge"]["attached_at"],
                      simulator.socket_path() + " gauge " +
                          (e["gauge"]["kind"] == "thickness" ? "0" : "1"));
        }
    }
    EXPECT_EQ(events.back()["exit_status"], 0);
    const std::vector<fs::path> made = FoldersIn(folders.out());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].filename().string().rfind("climate-2002-", 0), 0u) << made[0];
    EXPECT_EQ(made[1].filename().string().rfind("thickness-1001-", 0), 0u) << made[1];
    EXPECT_TRUE(fs::is_directory(made[0] / "csv"));
    EXPECT_TRUE(fs::is_directory(made[1] / "csv"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(fs::canonical(saved[0]), fs::canonical(made[1]));
    EXPECT_EQ(fs::canonical(saved[1]), fs::canonical(made[0]));
}

TEST(OmbrixWatch, AGaugeAttachedAgainWithTheSameBatchesAddsADownloadAndNoBatch) {
    SkipWithoutArchive();
    end_to_end_test::InProcessSimulator simulator({kThickness});
    OmbrixFolders folders;
    const fs::path archive = folders.scratch() / "archive.sqlite3";
    RunningWatch watch(folders, simulator, {"--json", "--archive=" + archive.string()});
    ASSERT_TRUE(watch.WaitFor(R"("event":"saved")"));
    simulator.detach(0);
    ASSERT_TRUE(watch.WaitFor(R"("event":"detached")"));
    simulator.attach(0);
    ASSERT_TRUE(watch.process().WaitForOutputCount(R"("event":"saved")", 2));
    // Ctrl-C at rest: the watch ends as asked, with nothing to undo.
    watch.process().Signal(SIGINT);
    const ProgramRun run = watch.process().Wait();
    EXPECT_EQ(run.exit_status, 0) << run.err;

    std::vector<Json> archived;
    for (const Json& e : EventsOf(run, folders)) {
        if (e["event"] == "archived") archived.push_back(e);
    }
    ASSERT_EQ(archived.size(), 2u);
    EXPECT_EQ(archived[0]["download_id"], 1);
    EXPECT_EQ(archived[1]["download_id"], 2);
    const int batches = archived[0]["batches_new"];
    EXPECT_GT(batches, 0);
    EXPECT_EQ(archived[1]["batches_new"], 0);
    EXPECT_EQ(archived[1]["batches_already_archived"], batches);
    EXPECT_EQ(FoldersIn(folders.out()).size(), 2u);
}

TEST(OmbrixWatch, AGaugePulledOutMidDownloadLeavesNothingAndIsTriedAgainAtItsNextAttachment) {
    // The gauge sends 20 packets of its answer and holds the rest back, so that it is surely
    // pulled out in the middle.
    end_to_end_test::InProcessSimulator simulator({kThickness + ",fault=stall:20"});
    OmbrixFolders folders;
    RunningWatch watch(folders, simulator, {"--json", "--stall-timeout", "0"});
    ASSERT_TRUE(simulator.gauge(0).events().wait_for(ombrix::gaugesim::EventKind::stalled, 1,
                                                     end_to_end_test::kBound));
    simulator.detach(0);
    ASSERT_TRUE(watch.WaitFor(R"("event":"failed")"));
    ASSERT_TRUE(watch.WaitFor(R"("event":"detached")"));
    EXPECT_TRUE(fs::is_empty(folders.out()));

    // Attached again, it is downloaded again; Ctrl-C in the middle of that download cancels it.
    simulator.attach(0);
    ASSERT_TRUE(simulator.gauge(0).events().wait_for(ombrix::gaugesim::EventKind::stalled, 2,
                                                     end_to_end_test::kBound));
    watch.process().Signal(SIGINT);
    const ProgramRun run = watch.process().Wait();
    EXPECT_EQ(run.exit_status, 130 - 256);
    EXPECT_EQ(run.err, "cancelled\n");
    EXPECT_TRUE(fs::is_empty(folders.out()));

    const std::vector<Json> events = EventsOf(run, folders);
    EXPECT_EQ(Names(events),
              (std::vector<std::string>{"watching", "attached thickness", "downloading thickness",
                                        "failed thickness", "detached thickness",
                                        "attached thickness", "downloading thickness",
                                        "stopped"}));
    for (const Json& e : events) {
        if (e["event"] == "failed") {
            EXPECT_EQ(e["kind"], "TransferFailed") << e.dump();
        }
    }
    EXPECT_EQ(events.back()["exit_status"], 130);
}

TEST(OmbrixWatch, OnceInWordsAnArchiveThatCannotBeReachedStillLeavesTheResults) {
    SkipWithoutArchive();
    end_to_end_test::InProcessSimulator simulator({kClimate});
    OmbrixFolders folders;
    // Not a database: the archive cannot be opened.
    const fs::path archive = folders.scratch() / "archive.sqlite3";
    end_to_end_test::WriteBytes(archive, "not an archive, only words that fill the first page\n");
    RunningWatch watch(folders, simulator, {"--once", "--archive=" + archive.string()});
    const ProgramRun run = watch.process().Wait();
    EXPECT_EQ(run.exit_status, 5) << run.err;
    const fs::path result = ResultFolder(folders.out());
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(run.out, ListingOf(result));
    const std::string at = simulator.socket_path() + " gauge 0";
    EXPECT_TRUE(std::regex_match(
        run.err,
        std::regex("watching for gauges \\(1 attached now; Ctrl-C ends\\)\n"
                   "attached: climate gauge 2002 at " + std::regex_replace(at, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n"
                   "downloading: climate gauge 2002\n"
                   "(downloading: climate gauge 2002: [^\n]*\n)*"
                   "downloaded: climate gauge 2002: [0-9.]+ KiB in [0-9.]+ s\n"
                   "not archived: climate gauge 2002: cannot archive the download: [^\n]+ "
                   "\\(the results are saved all the same\\)\n"
                   "saved: climate gauge 2002: [^\n]+/climate-2002-[0-9-]+/( \\(verdicts: [^\n]+\\))?\n")))
        << run.err;
}

}  // namespace
}  // namespace ombrix_test
