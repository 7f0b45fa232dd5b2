// Columns that the readings files of climate and thickness batches share, made from the texts
// the walk over the document gathered (folderize/document_walk.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

// The reading's index plus 1, from its attribute named "index" wherever it stands (read as a
// decimal integer, 0 without digits); nothing when the reading has no such attribute.
std::optional<long long> ReadingIndex(const xmldoc::Node& reading);

// The most an index field takes.
inline constexpr size_t kIndexFieldSize = 24;
// "%lld," with the index plus 1, read from the "index" attribute's text as ReadingIndex reads
// it; an empty field (",") without one (null), so that the columns after it stay in place.
// Written at `out`, which has room for kIndexFieldSize characters; the end of the field.
char* PutIndexField(char* out, const char* index_text);
// The same for a reading element.
std::string IndexField(const xmldoc::Node& reading);

// "%04d-%02d-%02d %02d:%02d:%02d," from a "date_time" text as the document holds it (white space
// not yet removed), or an empty field (",") without one (null). Appended to `out`.
void AppendTimestampField(std::string& out, const char* date_time_text);
// The same field, 20 characters, written at `out`, when the text is the calendar form the gauges
// store ("2024-03-05T14:07:09", as nearly every reading has it); false, with nothing written, for
// any other text.
inline constexpr size_t kCalendarTimestampFieldSize = 20;
bool PutCalendarTimestampField(char* out, const char* date_time_text);

// The calendar day of the last timestamp PutTimestampField wrote from seconds since 1970. One
// writer's loop keeps it, so that the readings of one day, which come one after the other, work
// the date out once.
struct TimestampDay {
    int64_t day = -1;  // days since 1970; -1: none yet
    char text[11] = {};  // "YYYY-MM-DD "
};
// The same field, 20 characters, written at `out` for the calendar form and for seconds since
// 1970 given as nothing but digits (white space around them aside) within the 32-bit count the
// gauge stores: the end of the field. Null, with nothing written, for any other text.
char* PutTimestampField(char* out, const char* date_time_text, TimestampDay& day);

}  // namespace ombrix::folderize
