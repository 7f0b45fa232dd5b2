// Names made from what a gauge sends: file names that stay where they are put, and unit tokens for
// column names.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace ombrix::inspection {

// The stems of one folder so far, in lower case, and for each stem given again the suffix to try
// next: a download of thousands of batches of one name takes each name in one step, not by trying
// every suffix from "-2" on.
struct TakenStems {
    std::set<std::string> names;
    std::map<std::string, int> next_suffix;
};

// A file name stem from `text` (a batch name): letters, digits, '-', '_' and '.' are kept, every
// other byte becomes '_', no leading dot, at most 64 characters, never a name Windows reserves
// (CON, NUL, COM1, ...). `fallback` stands in for an empty text. The stem differs, ignoring case,
// from every stem in `taken` ("-2", "-3", ... are added as needed) and is added to it.
std::string UniqueFileStem(std::string_view text, std::string_view fallback, TakenStems& taken);

// A unit as a column name ends: "%" is "pct", "/" is "_per_" ("MPa/s" gives "MPa_per_s").
std::string UnitToken(std::string_view unit);

}  // namespace ombrix::inspection
