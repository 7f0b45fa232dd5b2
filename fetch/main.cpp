// fetch_pull_data: lists the attached adhesion testers, or downloads one tester's data into the
// temporary folder and converts it there with folderize.
#include <cstdio>

#include "fetch/fetch_tool.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    const int status = argc > 0 ? ombrix::fetch::RunFetchTool(ombrix::platform::utf8_arguments(argc, argv)) : 0;
    std::fflush(stdout);
    return status;
}
