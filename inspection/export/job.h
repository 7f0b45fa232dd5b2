// The job a download was made for, as the inspector names it: project, client, site, structure,
// specification, inspector, certificate, notes, and any other field. The report shows it in its
// header and on every printed page; the JSON document carries it as "job". A field's value is one
// line of UTF-8 text, shown as the characters it holds.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/common/error.h"

namespace ombrix::inspection {

struct JobField {
    std::string key;    // a known key in lower case ("client"), any other as given
    std::string value;  // UTF-8, one line; may be empty (a field to fill in by hand)
};

// Fields in the order they are shown: the known keys in kJobKeys's order first, then the others
// in the order they were first given.
using Job = std::vector<JobField>;

// The keys people expect, in the order a job is shown.
inline constexpr std::array<std::string_view, 8> kJobKeys{
    "project", "client", "site", "structure", "specification", "inspector", "certificate", "notes"};

// Bounds that keep a job a header's worth of text.
inline constexpr size_t kMostJobFields = 50;
inline constexpr size_t kMostJobKeyBytes = 64;
inline constexpr size_t kMostJobValueBytes = 1000;
inline constexpr size_t kMostJobFileBytes = 64 * 1024;

// "Project" for "project"; any other key as given.
std::string JobKeyTitle(std::string_view key);

// The value of `key` (a known key, in lower case), or nothing.
const JobField* FindJobField(const Job& job, std::string_view key);

// Sets `key` to `value` in `job`, in its place. A key given again (known keys whatever their case,
// others exactly) keeps its place and takes the new value. Usage, with the reason, for an empty or
// too long key, a key holding "=", a text that is not UTF-8 or holds a control character, a value
// that is too long, or one field too many. White space around key and value is dropped.
Status SetJobField(Job& job, std::string_view key, std::string_view value);

// The same for "KEY=VALUE".
Status SetJobFieldFromText(Job& job, std::string_view text);

// Reads a job file into `job`: UTF-8 (a byte order mark is allowed), one "KEY = VALUE" per line;
// lines that are blank or start with "#" are skipped (a "#" later in a line is part of the
// value). InputFailed, naming the file and the line, when it cannot be read or a line is wrong.
Status ReadJobFile(const std::filesystem::path& path, Job& job);

}  // namespace ombrix::inspection
