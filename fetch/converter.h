// Running folderize on the downloaded file: by argument vector, never through a shell, found as
// the platform finds programs (the folder of fetch_pull_data first).
#pragma once

#include <string>

namespace ombrix::fetch {

struct ConverterArguments {
    std::string input;        // the data file, UTF-8
    std::string prefix;       // the output prefix, UTF-8
    std::string units_word;   // "Metric" or "Imperial"
};

// Runs the converter, waits for it and prints "done" on success. The tool's exit status: 0, or
// -1 after an error line when the converter could not be started or failed.
int RunConverter(const ConverterArguments& arguments);

}  // namespace ombrix::fetch
