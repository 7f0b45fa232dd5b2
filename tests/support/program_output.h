// Running one of our programs from a test and collecting what it printed (Windows: through
// CreateProcessW and a pipe, with each argument quoted as the C runtime splits it again).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct ProgramOutput {
    int exit_status = -1;  // its low 8 bits, as a POSIX shell sees it, or -1 when it did not exit
    std::string out;       // standard output as text: each line ends in "\n"
};

// Runs `program` with `arguments` (UTF-8, without the program name) in `working_folder`, with the
// environment of the test process, and waits for it. A failure to start fails the test.
ProgramOutput RunProgramCapturingOutput(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& working_folder);

}  // namespace test_support
