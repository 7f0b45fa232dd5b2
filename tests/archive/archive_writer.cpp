// A writer that is killed in the middle of archiving: it opens the archive at argv[1], starts
// archiving the download document argv[2] and, between the first batches, says "inside" on
// standard output and waits for its standard input to close (the test kills it first).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/archive/archive.h"
#include "cli/conversion.h"

int main(int argc, char** argv) {
    using namespace ombrix;
    if (argc != 3) {
        std::cerr << "usage: archive_writer URL DOCUMENT\n";
        return 2;
    }
    std::string reason;
    const auto location = archive::ResolveArchiveLocation(std::string(argv[1]), reason);
    const auto opened = location ? archive::Archive::Open(*location, reason) : nullptr;
    const auto model = cli::LoadModel(argv[2], true, cli::UnitSystem::Metric,
                                      {cli::OutputFormat::Json}, reason, true);
    if (!opened || !model) {
        std::cerr << "archive_writer: " << reason << "\n";
        return 1;
    }
    archive::DownloadSource source;
    std::ifstream in(argv[2], std::ios::binary);
    source.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    source.name = "download.xml";
    int calls = 0;
    const auto hold = [&] {
        if (++calls == 2) {  // one batch stored, more to come
            std::cout << "inside" << std::endl;
            char c;
            while (read(0, &c, 1) > 0) {
            }
        }
        return false;
    };
    archive::AddResult added;
    if (!opened->Add(*model, source, added, reason, hold)) {
        std::cerr << "archive_writer: " << reason << "\n";
        return 1;
    }
    return 0;
}
