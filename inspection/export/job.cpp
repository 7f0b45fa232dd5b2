/*
 * Builds the list of fields that describe a job, from single KEY=VALUE texts or from a file of
 * such lines, and looks fields up in it. A file's lines go through SetJobFieldFromText, which
 * splits each one, to SetJobField, which alone checks and stores a field. So the same rules hold
 * for both sources. Failures come back as a Status with a message for the user.
 */
#include "inspection/export/job.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "inspection/export/utf8_text.h"
#include "platform/text.h"

namespace ombrix::inspection {

namespace {

// Read with the rank of a key in kJobKeys, so both arrays must keep the same order and length.
constexpr std::array<std::string_view, 8> kJobKeyTitles{
    "Project", "Client", "Site", "Structure", "Specification", "Inspector", "Certificate", "Notes"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The result is a view into the same characters, valid only as long as they are.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The rank of a known key; kJobKeys.size() for any other.
size_t RankOf(std::string_view key) {
    // For an unknown key find returns the end, so its rank is one past the last known key and it
    // sorts behind them all.
    return static_cast<size_t>(std::find(kJobKeys.begin(), kJobKeys.end(), key) - kJobKeys.begin());
}

// Why `text` cannot be a job's text, or nothing: it must be UTF-8 without control characters
// (a tab counts as a space and is dropped at the ends only).
std::string TextFault(std::string_view text) {
    // Steps by whole UTF-8 sequences. A length of 0 has to return at once, as the loop would
    // otherwise stay on the same byte.
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t') return "holds a control character";
        if (byte == 0x7F) return "holds a control character";
        const size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0) return "is not UTF-8 text";
        i += length;
    }
    return {};
}

std::string Quoted(std::string_view text) {
    // The cut at 80 bytes can fall inside a character, and a text may be quoted before it has been
    // checked, hence the pass through WellFormedUtf8.
    return "\"" + WellFormedUtf8(text.substr(0, std::min<size_t>(text.size(), 80))) +
           (text.size() > 80 ? "...\"" : "\"");
}

}  // namespace

std::string JobKeyTitle(std::string_view key) {
    const size_t rank = RankOf(key);
    return rank < kJobKeys.size() ? std::string(kJobKeyTitles[rank]) : std::string(key);
}

const JobField* FindJobField(const Job& job, std::string_view key) {
    const auto found =
        std::find_if(job.begin(), job.end(), [&](const JobField& f) { return f.key == key; });
    return found == job.end() ? nullptr : &*found;
}

// Every check comes before the first change, so a refused field leaves the job as it was. Lengths
// are counted in bytes after trimming, and an empty value is accepted.
Status SetJobField(Job& job, std::string_view given_key, std::string_view given_value) {
    const std::string_view key = Trimmed(given_key);
    const std::string_view value = Trimmed(given_value);
    if (key.empty()) return Error(ErrorKind::Usage, "a job field needs a name before \"=\"");
    if (key.size() > kMostJobKeyBytes) {
        return Error(ErrorKind::Usage, "the job field name " + Quoted(key) + " is longer than " +
                                           std::to_string(kMostJobKeyBytes) + " bytes");
    }
    // A text split at its first "=" cannot get here with one in the key; this catches direct
    // callers.
    if (key.find('=') != std::string_view::npos) {
        return Error(ErrorKind::Usage, "the job field name " + Quoted(key) + " holds \"=\"");
    }
    if (const std::string fault = TextFault(key); !fault.empty()) {
        return Error(ErrorKind::Usage, "the job field name " + Quoted(key) + " " + fault);
    }
    if (const std::string fault = TextFault(value); !fault.empty()) {
        return Error(ErrorKind::Usage, "the job field " + Quoted(key) + " " + fault);
    }
    if (value.size() > kMostJobValueBytes) {
        return Error(ErrorKind::Usage, "the job field " + Quoted(key) + " is longer than " +
                                           std::to_string(kMostJobValueBytes) + " bytes");
    }
    const std::string lower = Lower(key);
    const size_t rank = RankOf(lower);
    // Known keys are stored in lower case, so "Client" and "client" are one field. Other keys keep
    // their case, and two that differ only in case are two fields.
    const std::string stored = rank < kJobKeys.size() ? lower : std::string(key);
    for (JobField& field : job) {
        // A key given again replaces its value in place. This comes before the limit on fields, so
        // a full job can still be changed.
        if (field.key == stored) {
            field.value = std::string(value);
            return {};
        }
    }
    if (job.size() >= kMostJobFields) {
        return Error(ErrorKind::Usage,
                     "a job holds at most " + std::to_string(kMostJobFields) + " fields");
    }
    // Known keys in their order, before every other key; others after the last, as given.
    const auto place = std::find_if(job.begin(), job.end(),
                                    [&](const JobField& f) { return RankOf(f.key) > rank; });
    // With fields of ranks 0 and 2 present, a new one of rank 1 goes in front of rank 2.
    job.insert(rank < kJobKeys.size() ? place : job.end(), JobField{stored, std::string(value)});
    return {};
}

Status SetJobFieldFromText(Job& job, std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return Error(ErrorKind::Usage,
                     "a job field is KEY=VALUE (client=Harbour Board), not " + Quoted(text));
    }
    // Only the first "=" separates: "a=b=c" sets "a" to "b=c".
    return SetJobField(job, text.substr(0, equals), text.substr(equals + 1));
}

Status ReadJobFile(const std::filesystem::path& path, Job& job) {
    const std::string shown = platform::utf8_from_path(path);
    std::error_code error;
    // A directory sets no error code, which is when the message says "not a file".
    if (!std::filesystem::is_regular_file(path, error)) {
        return Error(ErrorKind::InputFailed, "cannot read the job file " + shown + ": " +
                                                 (error ? error.message() : "not a file"));
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        // One byte more than allowed tells a file that is too large without reading it all.
        bytes.resize(kMostJobFileBytes + 1);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    // A file shorter than the buffer ends the read with both the fail and the end-of-file flag,
    // which is the normal case. A failed open sets no end-of-file flag and is reported here.
    if (!in && !in.eof()) {
        return Error(ErrorKind::InputFailed, "cannot read the job file " + shown);
    }
    if (bytes.size() > kMostJobFileBytes) {
        return Error(ErrorKind::InputFailed, "the job file " + shown + " is larger than " +
                                                 std::to_string(kMostJobFileBytes / 1024) +
                                                 " KiB: not a job file");
    }
    std::string_view text = bytes;
    // Left in place, the mark would become part of the first key.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        // Trimming also drops the "\r" of Windows line ends. Without a final newline, `end` is
        // npos and the rest of the text is the line.
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        // Reading stops at the first bad line, and the fields of the lines before it stay in
        // `job`. The line number in the message counts blank and "#" lines too.
        if (Status set = SetJobFieldFromText(job, line); !set) {
            return Error(ErrorKind::InputFailed, "the job file " + shown + ", line " +
                                                     std::to_string(number) + ": " +
                                                     set.error().message);
        }
    }
    return {};
}

}  // namespace ombrix::inspection
