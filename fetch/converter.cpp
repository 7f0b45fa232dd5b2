#include "fetch/converter.h"

#include <cstdio>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"

namespace ombrix::fetch {

namespace {

constexpr const char* kConverter = "folderize";
constexpr const char* kConverterError = "error: folderize error.\n";
constexpr const char* kCommandLineTooLong = "error: folderize command line too long.\n";
constexpr const char* kDone = "done\n";
// Longest command line handed to the platform, terminating zero included.
constexpr size_t kMaxCommandLine = 1024;

// The length of the command line as the platform gets it: the program name, then every argument
// after a blank and within quotes.
size_t CommandLineLength(const std::vector<std::string>& argv) {
    size_t length = 0;
    for (size_t i = 0; i < argv.size(); ++i) {
        length += platform::narrow_from_utf8(argv[i]).size() + (i == 0 ? 0 : 3);
    }
    return length + 1;
}

}  // namespace

int RunConverter(const ConverterArguments& arguments) {
    const std::vector<std::string> argv{kConverter, arguments.input, arguments.prefix,
                                        arguments.units_word};
    if (CommandLineLength(argv) > kMaxCommandLine) {
        std::fputs(kCommandLineTooLong, stdout);
        return -1;
    }
    // The converter prints its folder on the same standard output: what was printed before goes
    // out first.
    std::fflush(stdout);
    int status = 0;
    if (!platform::run_program_by_name(argv, status) || status < 0) {
        std::fputs(kConverterError, stdout);
        return -1;
    }
    std::printf("%s", kDone);
    return 0;
}

}  // namespace ombrix::fetch
