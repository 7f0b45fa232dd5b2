/*
 * Turns text sent by a gauge into names that can be used for files and columns. UniqueFileStem
 * cleans the text first, then moves it off the reserved names, and only then compares it with the
 * stems handed out before, so that what is compared is what is returned. The caller keeps one
 * TakenStems per folder and passes it to each call.
 */
#include "inspection/export/file_names.h"

#include <algorithm>
#include <array>

namespace ombrix::inspection {

namespace {

constexpr size_t kMaxStem = 64;

constexpr std::array<std::string_view, 22> kReservedOnWindows{
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

bool Kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
}

}  // namespace

std::string UniqueFileStem(std::string_view text, std::string_view fallback, TakenStems& taken) {
    std::string stem;
    for (const unsigned char c : text.substr(0, kMaxStem))
        stem += Kept(c) ? static_cast<char>(c) : '_';
    while (!stem.empty() && stem.front() == '.') stem.erase(0, 1);
    // Windows drops trailing dots from names.
    while (!stem.empty() && stem.back() == '.') stem.pop_back();
    if (stem.empty()) stem = fallback;
    // Windows reserves these names with an extension too, so only the part before the first dot is
    // compared: "Con.1" gives "con" and becomes "_Con.1".
    const std::string base_lower = Lower(stem.substr(0, stem.find('.')));
    if (std::find(kReservedOnWindows.begin(), kReservedOnWindows.end(), base_lower) !=
        kReservedOnWindows.end()) {
        stem = "_" + stem;
    }
    const std::string lower = Lower(stem);
    // The set holds the lower-case form while the caller gets the stem in its own case.
    if (taken.names.insert(lower).second) return stem;
    // Names are only ever added: every suffix below the one remembered is still taken.
    int& n = taken.next_suffix.try_emplace(lower, 2).first->second;
    while (taken.names.count(lower + "-" + std::to_string(n))) ++n;
    taken.names.insert(lower + "-" + std::to_string(n));
    // The suffix in use is returned and the next one remembered: "A", "a", "a" give "A", "a-2",
    // "a-3".
    return stem + "-" + std::to_string(n++);
}

std::string UnitToken(std::string_view unit) {
    std::string token;
    for (const char c : unit) {
        if (c == '%') {
            token += "pct";
        } else if (c == '/') {
            token += "_per_";
        } else {
            token += c;
        }
    }
    return token;
}

}  // namespace ombrix::inspection
