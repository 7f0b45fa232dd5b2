#include "folderize/reading_fields.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/number_text.h"
#include "folderize/batch_folder.h"
#include "folderize/document_walk.h"
#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace names = xmldoc::names;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An index text that is nothing but at most nine digits (as every gauge writes it) plus 1, written
// at `out`; null, with nothing written, for any other text, which ParseClassicInt reads.
char* put_plain_index_plus_one(char* out, const char* text) {
    constexpr size_t kMostDigits = 9;  // within an int32_t whatever they are
    uint32_t value = 0;
    size_t digits = 0;
    for (unsigned d; (d = static_cast<unsigned>(text[digits] - '0')) <= 9; ++digits) {
        if (digits == kMostDigits) return nullptr;
        value = value * 10 + d;
    }
    if (digits == 0 || text[digits] != '\0') return nullptr;
    return std::to_chars(out, out + kIndexFieldSize - 1, value + 1).ptr;
}

void put_two_digits(char* out, unsigned value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<long long> ReadingIndex(const xmldoc::Node& reading) {
    // Attribute order carries no meaning in XML: "index" counts wherever it stands.
    const char* index = reading.attribute_text(names::kIndexAttribute);
    if (!index) return std::nullopt;
    return static_cast<long long>(ombrix::ParseClassicInt(index)) + 1;
}

char* PutIndexField(char* out, const char* index_text) {
    if (index_text) {
        if (char* end = put_plain_index_plus_one(out, index_text)) {
            out = end;
        } else {
            // "%lld," without printf: to_chars writes the same digits and sign.
            const long long index = ombrix::ParseClassicInt(index_text);
            out = std::to_chars(out, out + kIndexFieldSize - 1, index + 1).ptr;
        }
    }
    *out++ = ',';
    return out;
}

std::string IndexField(const xmldoc::Node& reading) {
    char field[kIndexFieldSize];
    const char* end = PutIndexField(field, reading.attribute_text(names::kIndexAttribute));
    return std::string(field, static_cast<size_t>(end - field));
}

bool PutCalendarTimestampField(char* out, const char* date_time_text) {
    if (!date_time_text) return false;
    const char* text = date_time_text;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    // "dddd-dd-ddTdd:dd:dd", looked at position by position, so that a shorter text fails at
    // its end and nothing beyond it is read; a further digit would belong to the seconds.
    const auto digit = [text](size_t i) { return static_cast<unsigned>(text[i] - '0') <= 9; };
    if (!(digit(0) && digit(1) && digit(2) && digit(3) && text[4] == '-' && digit(5) &&
          digit(6) && text[7] == '-' && digit(8) && digit(9) && text[10] == 'T' && digit(11) &&
          digit(12) && text[13] == ':' && digit(14) && digit(15) && text[16] == ':' &&
          digit(17) && digit(18) && !digit(19))) {
        return false;
    }
    std::memcpy(out, text, 19);
    out[10] = ' ';
    out[19] = ',';
    return true;
}

char* PutTimestampField(char* out, const char* date_time_text, TimestampDay& day) {
    if (!date_time_text) return nullptr;
    if (PutCalendarTimestampField(out, date_time_text)) return out + kCalendarTimestampFieldSize;
    const char* text = date_time_text;
    while (is_space(*text)) ++text;
    // Ten digits at most, and no more than the 32-bit count: beyond it the general reading
    // saturates.
    uint64_t seconds = 0;
    size_t digits = 0;
    for (unsigned d; (d = static_cast<unsigned>(text[digits] - '0')) <= 9; ++digits) {
        if (digits == 10) return nullptr;
        seconds = seconds * 10 + d;
    }
    if (digits == 0 || seconds > INT32_MAX) return nullptr;
    for (const char* rest = text + digits; *rest; ++rest) {
        if (!is_space(*rest)) return nullptr;
    }
    constexpr uint64_t kDay = 24 * 60 * 60;
    const auto days = static_cast<int64_t>(seconds / kDay);
    if (days != day.day) {
        // From 1970 to 2038: a four-digit year, so the date is always the first 11 characters.
        std::string date;
        AppendTimestampText(date, ParseBatchDateTime(std::string_view(text, digits)).value());
        std::memcpy(day.text, date.data(), sizeof day.text);
        day.day = days;
    }
    std::memcpy(out, day.text, sizeof day.text);
    const auto in_day = static_cast<unsigned>(seconds % kDay);
    put_two_digits(out + 11, in_day / 3600);
    out[13] = ':';
    put_two_digits(out + 14, in_day / 60 % 60);
    out[16] = ':';
    put_two_digits(out + 17, in_day % 60);
    out[19] = ',';
    return out + 20;
}

void AppendTimestampField(std::string& out, const char* date_time_text) {
    if (date_time_text) AppendTimestampOf(out, TrimmedText(date_time_text));
    out += ',';
}

}  // namespace ombrix::folderize
