// What the tests of the real ombrix program share: where things are, a run of the program in a
// scratch folder of its own (with a private session lock), the one result folder a run makes, and
// the golden trees.
#pragma once

#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace ombrix_test {

using end_to_end_test::Environment;
using end_to_end_test::ProgramRun;
namespace fs = std::filesystem;

extern const fs::path kOmbrix;
extern const fs::path kGaugesim;
extern const std::string kSamples;   // samples/
extern const std::string kCliData;   // tests/data/cli/
extern const std::string kEndToEndData;  // tests/data/end_to_end/

// A scratch folder with `out/` for results, `work/` to run in and `run/`, a private folder for
// the session lock, so that no other test's download (of this worktree or another) holds it.
class OmbrixFolders {
public:
    OmbrixFolders();
    fs::path out() const { return scratch_ / "out"; }
    fs::path work() const { return scratch_ / "work"; }
    fs::path run() const { return scratch_ / "run"; }
    const end_to_end_test::ScratchFolder& scratch() const { return scratch_; }
    // The environment of a run: the simulator when there is one, the private lock folder.
    Environment For(const end_to_end_test::SimulatorProcess* simulator) const;

private:
    end_to_end_test::ScratchFolder scratch_{"ombrix-test"};
};

ProgramRun RunOmbrix(const OmbrixFolders& folders, const std::vector<std::string>& args,
                     const end_to_end_test::SimulatorProcess* simulator = nullptr);

// The one folder a run published in `out`; fails the test when there is not exactly one, or when
// anything else is there (a staging folder left behind).
fs::path ResultFolder(const fs::path& out);

// What a run printed on standard output: each entry of the result folder, one per line.
std::string ListingOf(const fs::path& result);

// Compares a result folder with the golden tree tests/data/cli/<golden_case>; for a tester
// (`adhesion`) the conversion time in its batch folder's name and header is masked first.
// OMBRIX_UPDATE_GOLDEN set writes the golden tree instead.
void ExpectResultMatchesGolden(const fs::path& result, const std::string& golden_case,
                               bool adhesion);

}  // namespace ombrix_test
