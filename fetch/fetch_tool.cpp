/*
 * Carries out one run: the parsed command line either ends it with a printed text or lets the
 * listing and then the download go ahead, each able to set the exit status.
 */
#include "fetch/fetch_tool.h"

#include <cstdio>

#include "fetch/command_line.h"
#include "fetch/tester_download.h"
#include "fetch/tester_listing.h"
#include "platform/text.h"

namespace ombrix::fetch {

int RunFetchTool(const std::vector<std::string>& argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argv);
    switch (parsed.outcome) {
        case CommandLineOutcome::Nothing:
            return 0;
        case CommandLineOutcome::Usage:
            std::fputs(parsed.message.c_str(), stdout);
            return 0;
        case CommandLineOutcome::Error:
            // Unlike the usage texts, an error can quote the user's argument in UTF-8, so it is
            // converted before printing.
            std::fputs(platform::narrow_from_utf8(parsed.message).c_str(), stdout);
            return -1;
        case CommandLineOutcome::Run:
            break;
    }
    // The listing comes first whatever the order on the command line; its errors end the run.
    if (parsed.options.list && ListTesters() < 0) return -1;
    if (parsed.options.get) return FetchTester(parsed.options.serial_number, parsed.options.unit_choice);
    // Also reached when "-unit" was given alone, which prints nothing and succeeds.
    return 0;
}

}  // namespace ombrix::fetch
