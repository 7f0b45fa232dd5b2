#include "folderize/reading_fields.h"

#include "base/number_text.h"
#include "folderize/batch_folder.h"
#include "folderize/text_formats.h"

namespace folderize {

std::string IndexField(const xmldoc::Node& reading) {
    const std::optional<xmldoc::Attribute> first = reading.first_attribute();
    if (!first || first->name != "index") return {};
    return FormatText("%lld,", static_cast<long long>(ombrix::ParseClassicInt(first->value)) + 1);
}

std::string TimestampField(const xmldoc::Node& reading) {
    const xmldoc::Node date_time = reading.select_single("./date_time");
    if (!date_time) return {};
    return TimestampText(DateTimeOf(date_time)) + ",";
}

}  // namespace folderize
