#include "folderize/reading_fields.h"

#include "base/number_text.h"
#include "folderize/batch_folder.h"
#include "folderize/text_formats.h"

namespace folderize {

std::optional<long long> ReadingIndex(const xmldoc::Node& reading) {
    const std::optional<xmldoc::Attribute> first = reading.first_attribute();
    if (!first || first->name != "index") return std::nullopt;
    return static_cast<long long>(ombrix::ParseClassicInt(first->value)) + 1;
}

std::string IndexField(const xmldoc::Node& reading) {
    const std::optional<long long> index = ReadingIndex(reading);
    if (!index) return {};
    return FormatText("%lld,", *index);
}

std::string TimestampField(const xmldoc::Node& reading) {
    const xmldoc::Node date_time = reading.select_single("./date_time");
    if (!date_time) return {};
    return TimestampText(DateTimeOf(date_time)) + ",";
}

}  // namespace folderize
