// pugixml_floor FILE: parses a download document with pugixml and walks its readings, nothing
// else, so that the benchmark can set folderize's peak memory beside pugixml's.
#include <cstdio>

#include "bench/folderize/pugixml_floor.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pugixml_floor FILE\n");
        return 2;
    }
    return pugixml_floor::ParseAndWalk(argv[1]) < 0 ? 1 : 0;
}
