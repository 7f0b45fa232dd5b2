// Batches whose folder names come out the same in one run (names without digits, stored in the
// same second) each keep a folder of their own; names that differ, the folder a root batch shares
// with its sub-batches and a folder made before the run stay as they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "folderize/driver.h"
#include "folderize/log.h"
#include "folderize_test_support.h"

namespace ombrix::folderize {
namespace {

namespace fs = std::filesystem;
using folderize_test::ReadBytes;
using folderize_test::ScratchFolder;
using folderize_test::WriteBytes;

constexpr const char* kWhen = "2024-03-05T14:07:09";
// The name expected for a batch stored at kWhen whose name has no digits: batch number 0 padded to
// five digits, the serial number 42 that Document writes padded to seven, then the date and the
// time.
constexpr const char* kFolder = "B00000_0000042_20240305_140709";

// With the defaults, {"Deck"} alone is a fresh batch stored at kWhen, so two such entries collide
// unless their names carry different numbers.
struct Batch {
    const char* name;
    const char* date_time = kWhen;
    const char* root_batch = nullptr;  // the "root_batch" text; none: a fresh batch
};

// Builds a download document in which each batch holds exactly one reading, so the number of
// readings found in a folder tells how many batches were written to it. The texts go in unescaped
// and must hold no markup characters.
std::string Document(bool climate, const std::vector<Batch>& batches) {
    std::string text = "<download><gage_sn>42</gage_sn>";
    if (climate) text += "<gage_type>CLX</gage_type>";
    for (const Batch& b : batches) {
        text += std::string("<batch><batch_name>") + b.name + "</batch_name><date_time>" +
                b.date_time + "</date_time>";
        // A null pointer leaves the element out, which makes a fresh batch. The text "root" opens
        // a group, and another text such as "sub" makes a sub-batch that belongs to the group
        // before it.
        if (b.root_batch) text += std::string("<root_batch>") + b.root_batch + "</root_batch>";
        text += "<readings><reading index=\"0\"><value>1.5</value></reading></readings></batch>";
    }
    return text + "</download>";
}

// Each folder's batch names: its header's, then any sub-batches' set numbers in readings.txt.
std::map<std::string, std::string> FolderContents(const fs::path& out) {
    std::map<std::string, std::string> folders;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string header = ReadBytes(entry.path() / "header.txt");
        const size_t at = header.find("batch_name:");
        // The value starts after the 11 characters of "batch_name:" and ends before the CR of its
        // line. A header without that field gives "?", which matches no expected name and so shows
        // up in the comparison.
        std::string name = at == std::string::npos
                               ? "?"
                               : header.substr(at + 11, header.find('\r', at) - at - 11);
        const std::string readings = ReadBytes(entry.path() / "readings.txt");
        const size_t lines = static_cast<size_t>(std::count(readings.begin(), readings.end(), '\n'));
        // One line of readings.txt is not a reading, hence the minus 1: a root batch with two
        // sub-batches gives four lines and reads "Deck (3)".
        folders[entry.path().filename().string()] = name + " (" + std::to_string(lines - 1) + ")";
    }
    return folders;
}

// Sorts messages by level. Whatever is not a warning lands in errors, so expecting errors to be
// empty also refuses messages of other levels. The lines are copied, because a string_view does
// not keep its text alive.
struct Heard final : ombrix::LogSink {
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    void Log(ombrix::LogLevel level, std::string_view line) override {
        (level == ombrix::LogLevel::Warning ? warnings : errors).emplace_back(line);
    }
};

TEST(FolderCollision, EveryBatchKeepsAFolderOfItsOwn) {
    const std::string f = kFolder;
    struct Case {
        const char* what;
        bool climate;
        std::vector<Batch> batches;
        std::map<std::string, std::string> folders;  // folder: header's batch name (readings)
        // One warning is expected for each fresh or root batch that has to take another folder:
        // three colliding batches give 2. A sub-batch that follows its root into a "_2" folder
        // adds none, so the last case expects 1.
        size_t warnings;
    };
    const Case cases[] = {
        {"two names without digits in one second", false, {{"Deck"}, {"Hull"}},
         {{f, "Deck (1)"}, {f + "_2", "Hull (1)"}}, 1},
        {"three of them, climate", true, {{"Deck"}, {"Hull"}, {"Keel"}},
         {{f, "Deck (1)"}, {f + "_2", "Hull (1)"}, {f + "_3", "Keel (1)"}}, 2},
        {"the same name a second apart", false,
         {{"Deck"}, {"Deck", "2024-03-05T14:07:10"}},
         {{f, "Deck (1)"}, {"B00000_0000042_20240305_140710", "Deck (1)"}}, 0},
        {"numbered batches", false, {{"B1"}, {"B2"}},
         {{"B00001_0000042_20240305_140709", "B1 (1)"},
          {"B00002_0000042_20240305_140709", "B2 (1)"}},
         0},
        {"a root batch and its sub-batches share one folder", false,
         {{"Deck", kWhen, "root"}, {"Deck", kWhen, "sub"}, {"Deck", kWhen, "sub"}},
         {{f, "Deck (3)"}}, 0},
        {"a second group in the same second, its sub-batch follows it", false,
         {{"Deck", kWhen, "root"}, {"Deck", kWhen, "sub"}, {"Hull", kWhen, "root"},
          {"Hull", kWhen, "sub"}},
         {{f, "Deck (2)"}, {f + "_2", "Hull (2)"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scratch folder for each case keeps the folders of one case from being found on
        // disk by the next.
        ScratchFolder scratch;
        fs::create_directory(scratch.path() / "out");
        WriteBytes(scratch.path() / "in.xml", Document(c.climate, c.batches));
        Heard heard;
        EXPECT_EQ(ConvertDownloadDocument((scratch.path() / "in.xml").string(),
                                          scratch.prefix() + "out/", "Metric", heard),
                  0);
        // The maps are compared whole, so a folder too many fails the test just as a missing or
        // wrongly filled one does.
        EXPECT_EQ(FolderContents(scratch.path() / "out"), c.folders);
        EXPECT_EQ(heard.warnings.size(), c.warnings);
        EXPECT_TRUE(heard.errors.empty());
        if (!heard.warnings.empty()) {
            const std::string out = scratch.prefix() + "out/";
            // Only the first warning's text is checked. In every case that expects warnings the
            // first collision is over kFolder and moves to "_2", so one text serves them all.
            EXPECT_EQ(heard.warnings.front(), "folder " + out + f +
                                                  " is an earlier batch's in this run: this batch "
                                                  "is written to " + out + f + "_2");
        }
    }
}

// A folder from before the run is used again, as specified: running the same conversion twice
// gives the same folders, not new ones.
TEST(FolderCollision, AFolderFromBeforeTheRunIsUsedAgain) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "out");
    WriteBytes(scratch.path() / "in.xml", Document(false, {{"Deck"}, {"Hull"}}));
    // The second pass finds both folders on disk already. Names count as taken only within one
    // conversion, so "Deck" must get the plain name again and "Hull" the "_2" one. The count of 1
    // also shows that the readings are replaced, not appended.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(ConvertDownloadDocument((scratch.path() / "in.xml").string(),
                                          scratch.prefix() + "out/", "Metric",
                                          ombrix::DiscardedLog()),
                  0);
    }
    const std::string f = kFolder;
    EXPECT_EQ(FolderContents(scratch.path() / "out"),
              (std::map<std::string, std::string>{{f, "Deck (1)"}, {f + "_2", "Hull (1)"}}));
}

// The program's log says so too.
TEST(FolderCollision, TheProgramLogsTheFolderItTookInstead) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "out");
    WriteBytes(scratch.path() / "in.xml", Document(false, {{"Deck"}, {"Hull"}}));
    // The scratch folder is the program's working folder as well, which is why its log is looked
    // for there.
    const folderize_test::ProgramRun run = folderize_test::RunFolderize(
        {(scratch.path() / "in.xml").string(), scratch.prefix() + "out/", "Metric"},
        scratch.path());
    EXPECT_EQ(run.exit_status, 0);
    const std::string out = scratch.prefix() + "out/";
    folderize_test::ExpectLogMessages(
        scratch.path() / kLogFileName,
        {"wmain: folder " + out + kFolder + " is an earlier batch's in this run: this batch is "
         "written to " + out + kFolder + "_2"});
}

}  // namespace
}  // namespace ombrix::folderize
