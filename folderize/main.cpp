/*
 * Hands the arguments as UTF-8 to FolderizeMain and returns its result.
 */
#include <iostream>

#include "folderize/driver.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    return ombrix::folderize::FolderizeMain(ombrix::platform::utf8_arguments(argc, argv), std::cout);
}
