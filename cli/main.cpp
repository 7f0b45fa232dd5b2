// ombrix: one command for every gauge. See command_line.h for the command line and
// exit_status.h for what the program returns.
#include <iostream>

#include "cli/archive_command.h"
#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "cli/download_command.h"
#include "cli/exit_status.h"
#include "cli/list_command.h"
#include "cli/watch_command.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    using namespace ombrix::cli;
    // The vector stays alive for the whole of main; the parser gets a copy of its strings in
    // UTF-8.
    const std::vector<std::string> arguments = ombrix::platform::utf8_arguments(argc, argv);
    Options options;
    std::string error;
    bool archive_error = false;
    // The first argument, the program's name, is left out. With an empty list the range runs from
    // begin() to end(), because begin() + 1 would lie past the end.
    if (!ParseCommandLine({arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()},
                          options, error, &archive_error)) {
        // Goes to standard error, so that output a caller reads from standard output holds no
        // error text; archive_error picks the help that fits.
        std::cerr << "ombrix: " << error
                  << (archive_error ? "\n(ombrix archive --help tells how to use it)\n"
                                    : "\n(ombrix --help tells how to use it)\n");
        return kExitUsage;
    }
    // What a command returns becomes the exit status unchanged.
    switch (options.command) {
        case Command::Help:
            std::cout << HelpText();
            return kExitSuccess;
        case Command::Version:
            std::cout << VersionText();
            return kExitSuccess;
        case Command::List:
            return ListCommand(options.json, std::cout, std::cerr);
        case Command::Download:
            return DownloadCommand(options, std::cout, std::cerr);
        case Command::Watch:
            return WatchCommand(options, std::cout, std::cerr);
        case Command::Convert:
            return ConvertCommand(options, std::cout, std::cerr);
        case Command::Report:
            return ReportCommand(options, std::cout, std::cerr);
        case Command::Archive:
            return ArchiveCommand(options, std::cout, std::cerr);
    }
    // Reached only with a command value that no case above names, since each case returns.
    return kExitUsage;
}
