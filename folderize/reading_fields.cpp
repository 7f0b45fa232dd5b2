#include "folderize/reading_fields.h"

#include <charconv>

#include "base/number_text.h"
#include "folderize/batch_folder.h"
#include "folderize/text_formats.h"
#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace names = xmldoc::names;

std::optional<long long> ReadingIndex(const xmldoc::Node& reading) {
    // Attribute order carries no meaning in XML: "index" counts wherever it stands.
    const std::optional<std::string> index = reading.attribute(names::kIndexAttribute);
    if (!index) return std::nullopt;
    return static_cast<long long>(ombrix::ParseClassicInt(*index)) + 1;
}

std::string IndexField(const xmldoc::Node& reading) {
    const std::optional<long long> index = ReadingIndex(reading);
    if (!index) return ",";
    // "%lld," without printf: to_chars writes the same digits and sign.
    char text[24];
    char* end = std::to_chars(text, text + sizeof text - 1, *index).ptr;
    *end++ = ',';
    return std::string(text, end);
}

std::string TimestampField(const xmldoc::Node& reading) {
    const xmldoc::Node date_time = reading.select_single(names::kDateTime);
    if (!date_time) return ",";
    // One allocation for the field, comma included.
    std::string field;
    field.reserve(24);
    AppendTimestampText(field, DateTimeOf(date_time));
    field += ',';
    return field;
}

}  // namespace ombrix::folderize
