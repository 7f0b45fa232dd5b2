#include <iostream>

#include "folderize/driver.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    return folderize::FolderizeMain(platform::utf8_arguments(argc, argv), std::cout);
}
