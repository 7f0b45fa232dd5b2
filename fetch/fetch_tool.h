// fetch_pull_data as a whole: the command line, then the listing, then the download.
#pragma once

#include <string>
#include <vector>

namespace ombrix::fetch {

// Runs the tool with `argv` (UTF-8, element 0 the program name); the result is the exit status.
int RunFetchTool(const std::vector<std::string>& argv);

}  // namespace ombrix::fetch
