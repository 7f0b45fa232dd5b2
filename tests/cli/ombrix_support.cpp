/*
 * Gives each test its own folders, runs the real program in them and checks what it left on disk.
 * The environment is built from the same folders, so the lock and temporary files stay inside the
 * scratch folder too. After a run, its one result folder is found first, and that path is then
 * listed or compared with a golden tree.
 */
#include "ombrix_support.h"

#include <gtest/gtest.h>

namespace ombrix_test {

const fs::path kOmbrix = fs::path(OMBRIX_BIN_DIR) / "ombrix";
const fs::path kGaugesim = fs::path(OMBRIX_BIN_DIR) / "gaugesim";
const std::string kSamples = OMBRIX_END_TO_END_SAMPLES;
const std::string kCliData = OMBRIX_CLI_DATA;
const std::string kEndToEndData = OMBRIX_END_TO_END_DATA "/end_to_end";

OmbrixFolders::OmbrixFolders() {
    fs::create_directory(out());
    fs::create_directory(work());
    fs::create_directory(run());
    // XDG_RUNTIME_DIR points here, and by its specification such a folder is open to its owner
    // alone.
    fs::permissions(run(), fs::perms::owner_all, fs::perm_options::replace);
}

Environment OmbrixFolders::For(const end_to_end_test::SimulatorProcess* simulator) const {
    Environment env = simulator ? simulator->HostEnvironment()
                                : Environment{{"OMBRIX_SIMULATOR", std::nullopt}};
    // A lock between downloads of its own: a stalled download here keeps no other test waiting.
    env["XDG_RUNTIME_DIR"] = run().string();
    env["OMBRIX_TEST_SESSION_LOCK_DIR"] = run().string();
    // Temporary files land beside out/, work/ and run/, where a test can look for leftovers.
    env["TMPDIR"] = scratch_.path().string();
    return env;
}

ProgramRun RunOmbrix(const OmbrixFolders& folders, const std::vector<std::string>& args,
                     const end_to_end_test::SimulatorProcess* simulator) {
    return end_to_end_test::RunProgram(kOmbrix, args, folders.For(simulator), folders.work());
}

fs::path ResultFolder(const fs::path& out) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) entries.push_back(e.path());
    if (entries.size() != 1 || !fs::is_directory(entries.front())) {
        std::string found;
        for (const fs::path& p : entries) found += " " + p.filename().string();
        // Does not end the test, so the empty path returned next is the caller's sign to stop.
        ADD_FAILURE() << "expected one result folder in " << out << ", found:" << found;
        return {};
    }
    return entries.front();
}

std::string ListingOf(const fs::path& result) {
    std::vector<std::string> lines;
    for (const fs::directory_entry& e : fs::directory_iterator(result)) {
        // The slash takes part in the sort: a folder a and a file a.b come out as a.b, then a/,
        // since '.' sorts before '/'.
        lines.push_back(e.path().string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& line : lines) listing += line + "\n";
    return listing;
}

void ExpectResultMatchesGolden(const fs::path& result, const std::string& golden_case,
                               bool adhesion) {
    if (adhesion) {
        // A tester's batch folder is named for the time of the conversion.
        for (const fs::directory_entry& e : fs::directory_iterator(result)) {
            if (e.is_directory() && e.path().filename().string().rfind("B", 0) == 0) {
                // Changes the result on disk, so a check of the real folder name has to come
                // before this.
                end_to_end_test::MaskConversionTime(e.path());
            }
        }
    }
    end_to_end_test::ExpectTreeMatchesGolden(result, fs::path(kCliData) / golden_case);
}

}  // namespace ombrix_test
