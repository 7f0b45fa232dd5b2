/*
 * Converts between seconds since 1970 and ISO 8601 text with integer calendar arithmetic. Reading
 * checks the text's shape and the range of each field before it calls DaysFromCivil, which checks
 * nothing itself; writing takes its fields from the platform's calendar function.
 */
#include "inspection/export/download_time.h"

#include <cstdio>

#include "platform/clock.h"

namespace ombrix::inspection {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// -1 stands for a character that is no digit, a sign or space included; the callers' range checks
// then refuse the field.
int Digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day) {
    // January and February count as the end of the year before, so that a leap day comes last in
    // its year.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // 1970-01-01 counts as year 1969: era 4, yoe 369, doy 306, which add up to 719468 and so give
    // day 0.
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

int64_t SecondsOfCalendar(const std::tm& t) {
    return DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) * 86400 + t.tm_hour * 3600 +
           t.tm_min * 60 + t.tm_sec;
}

std::string UtcTimeText(int64_t seconds) {
    std::tm utc{};
    if (!platform::utc_calendar_time(seconds, utc)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::optional<int64_t> SecondsOfDateTimeText(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    // The month is tested before DaysInMonth, which uses it as an index.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<int64_t> SecondsOfUtcTimeText(std::string_view text) {
    // YYYY-MM-DDThh:mm:ssZ
    if (text.size() != 20 || text[19] != 'Z') return std::nullopt;
    return SecondsOfDateTimeText(text.substr(0, 19));
}

}  // namespace ombrix::inspection
