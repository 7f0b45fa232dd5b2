// The library's result codes in words, for people: "the gauge was disconnected [-102]".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::inspection {

// What a download's negative result means, without the code. -102 is told apart by the caller
// (a cancel it asked for, a gauge that stopped answering, or, when neither, a lost gauge).
std::string ResultWords(int32_t result);

// "<words> [<code>]"
std::string ResultMessage(int32_t result);

// The codes that have words of their own, in the table's order (for the test that holds the table
// to the exported header's OMBRIX_E_ list).
std::vector<int32_t> ResultCodesWithWords();

}  // namespace ombrix::inspection
