// Test helpers that differ by platform, for Windows: the program runs through the shared test
// support's runner; the time zone is the C runtime's.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <cstdlib>

#include "folderize_test_support.h"
#include "program_output.h"

namespace folderize_test {

bool MakeNamedPipe(const fs::path&) { return false; }

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    _putenv_s("TZ", zone);
    _tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    _putenv_s("TZ", previous_ ? previous_->c_str() : "");
    _tzset();
}

ProgramRun RunFolderize(const std::vector<std::string>& arguments, const fs::path& working_folder) {
    const test_support::ProgramOutput output =
        test_support::RunProgramCapturingOutput(FolderizeProgram(), arguments, working_folder);
    return ProgramRun{output.exit_status, output.out};
}

}  // namespace folderize_test
