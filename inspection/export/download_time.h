// The time of a download as download.json records it: UTC in ISO 8601, "2024-03-05T14:07:09Z".
// A report made later from the same result folder reads it back, so that its "Downloaded" line
// names the download, never the time a file happened to be written.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::inspection {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day);

// Seconds since 1970-01-01 00:00:00 of the calendar date and time in `t`, taken as UTC.
int64_t SecondsOfCalendar(const std::tm& t);

// "2024-03-05T14:07:09Z" of seconds since 1970-01-01 00:00:00 UTC.
std::string UtcTimeText(int64_t seconds);

// And back; nothing for a text of another form or a date that does not exist.
std::optional<int64_t> SecondsOfUtcTimeText(std::string_view text);

// Seconds since 1970-01-01 of "YYYY-MM-DDThh:mm:ss" taken as UTC, when the text names a day of the
// calendar and a time of day; nothing otherwise (a 13th month, "14:07:-5", 29 February 2023).
std::optional<int64_t> SecondsOfDateTimeText(std::string_view text);

}  // namespace ombrix::inspection
