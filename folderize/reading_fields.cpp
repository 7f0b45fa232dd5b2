#include "folderize/reading_fields.h"

#include <charconv>
#include <cstring>

#include "base/number_text.h"
#include "folderize/batch_folder.h"
#include "folderize/document_walk.h"
#include "xmldoc/download_names.h"

namespace folderize {

namespace names = xmldoc::names;

namespace {

// An index text that is nothing but a few digits without a leading zero (as every gauge writes
// it) plus 1, written at `out` by counting up its own digits; null, with nothing written, for any
// other text, which ParseClassicInt reads.
char* put_plain_index_plus_one(char* out, const char* text) {
    constexpr size_t kMostDigits = 9;  // within an int32_t whatever they are
    size_t digits = 0;
    while (static_cast<unsigned>(text[digits] - '0') <= 9) {
        if (++digits > kMostDigits) return nullptr;
    }
    if (digits == 0 || text[digits] != '\0' || (text[0] == '0' && digits > 1)) return nullptr;
    // A carry past the first digit (999 + 1) makes one digit more.
    size_t all_nines = 0;
    while (all_nines < digits && text[all_nines] == '9') ++all_nines;
    if (all_nines == digits) {
        *out++ = '1';
        for (size_t i = 0; i < digits; ++i) *out++ = '0';
        return out;
    }
    std::memcpy(out, text, digits);
    size_t last = digits - 1;
    while (out[last] == '9') out[last--] = '0';
    ++out[last];
    return out + digits;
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

void AppendTimestampField(std::string& out, const char* date_time_text) {
    if (date_time_text) AppendTimestampOf(out, TrimmedText(date_time_text));
    out += ',';
}

}  // namespace folderize
