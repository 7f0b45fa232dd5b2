// A folder of our own in a place that others may write into too (/tmp).
#pragma once

#include <string>

namespace platform::posix {

// Makes the folder `path` with mode 0700 when it is missing, and gives it back when it is a real
// directory (not a link to one) that belongs to the effective user and that nobody else may enter;
// empty otherwise, so that nothing is ever written into a folder that somebody else prepared.
std::string private_folder(const std::string& path);

}  // namespace platform::posix
