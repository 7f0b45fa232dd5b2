/*
 * Builds chart axes and converts numbers and times to and from text. LinearAxis rounds its step
 * with NiceStep, widens the domain to whole steps and labels the ticks with the decimals the step
 * needs. TimeAxis keeps its domain as given and puts ticks at multiples of a clock step, labelled
 * through CivilFromSeconds. Times are plain seconds without a time zone, so the gauge's clock
 * reading comes back unchanged.
 */
#include "inspection/report/chart_axes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "inspection/export/download_time.h"

namespace ombrix::inspection::report {

namespace {

struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
};

// The civil date and time of seconds since 1970-01-01 (DaysFromCivil goes the other way).
Civil CivilFromSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, but a time before 1970 belongs to the day below: -1 becomes
    // day -1 with 86399 seconds left, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day zero to 1 March of year 0, so that a leap day is the last day of its counted year.
    // The calendar repeats every 400 years, or 146097 days, and the steps below find the year and
    // day within that era.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 0 to 9 are March to December and 10 and 11 are January and
    // February. Those two belong to the next calendar year, hence the 1 added to the year below.
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = yoe + era * 400 + (month <= 2);
    return Civil{year,
                 month,
                 day,
                 static_cast<int>(rest / 3600),
                 static_cast<int>(rest / 60 % 60),
                 static_cast<int>(rest % 60)};
}

// Accepts digits only, no sign or space. When it returns false, out may hold part of a number and
// must not be used.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Clock steps for time axes, in seconds.
constexpr std::array<int64_t, 22> kTimeSteps{
    1,    2,    5,     10,    15,    30,    60,     120,    300,    600,    900,
    1800, 3600, 7200,  10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2419200};

}  // namespace

double Scale::operator()(double value) const {
    // A domain without width, such as a time axis for a single moment, would divide by zero; its
    // value goes to the middle. The target range may run downward, as it does for heights in SVG:
    // from 0..10 onto 100..0, 4 becomes 60.
    if (from_high == from_low) return (to_low + to_high) / 2;
    return to_low + (value - from_low) * (to_high - to_low) / (from_high - from_low);
}

double NiceStep(double rough) {
    // Written as a negation so that NaN is caught together with zero and negative values.
    if (!(rough > 0) || !std::isfinite(rough)) return 1;
    // The power of ten at or below the rough step: 0.37 gives 0.1, and the first multiple that is
    // large enough is 5 * 0.1 = 0.5.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // A little slack: 0.3 / 0.1 must not come out as 3.0000000000000004 and pick the next step.
        if (m * power >= rough * (1 - 1e-9)) return m * power;
    }
    return 10 * power;
}

int DecimalsOfStep(double step) {
    for (int decimals = 0; decimals < 12; ++decimals) {
        // Tries more decimals until the step is whole: 0.25 and 2.5 are not, 25 is, so a step of
        // 0.25 needs two. The tolerance absorbs binary rounding.
        const double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return decimals;
    }
    return 12;
}

std::string FixedText(double value, int decimals) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A number with more characters than the buffer holds, such as 1e70 written out, ends here.
    if (ec != std::errc()) return "?";
    std::string text(buffer, end);
    // A small negative value can round to "-0.00"; the sign is dropped when no other digit than 0
    // follows it.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

int DecimalsOfText(std::string_view text) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos) return 0;
    int decimals = 0;
    // Counting stops at the first character that is no digit, so "12.50 um" has two decimals.
    for (size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++decimals;
    }
    return decimals;
}

Axis LinearAxis(double low, double high, int target_ticks, double to_low, double to_high,
                std::string caption, double min_step) {
    if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0;
    if (low > high) std::swap(low, high);
    if (high == low) {
        // One value: a domain of one step on either side, the step fitting the value's size.
        const double half = low == 0 ? 1 : NiceStep(std::fabs(low) / 10);
        low -= half;
        high += half;
    }
    const int target = std::max(target_ticks, 1);
    const double step = std::max(NiceStep((high - low) / target), min_step);
    // The slack of 1e-9 steps keeps a bound that already lies on a tick from gaining another step
    // through rounding error. A domain of 0.5 to 5.5 with step 1 becomes 0 to 6.
    const double first = std::floor(low / step + 1e-9) * step;
    const double last = std::ceil(high / step - 1e-9) * step;
    const int decimals = DecimalsOfStep(step);
    Axis axis;
    axis.scale = Scale{first, last, to_low, to_high};
    axis.caption = std::move(caption);
    const auto count = static_cast<int>(std::llround((last - first) / step));
    // Each value is computed from i, so rounding errors do not add up along the axis. The second
    // condition bounds the number of ticks.
    for (int i = 0; i <= count && i <= 2 * target; ++i) {
        const double value = first + i * step;
        axis.ticks.push_back(Tick{value, FixedText(value, decimals)});
    }
    return axis;
}

Axis TimeAxis(int64_t low, int64_t high, int target_ticks, double to_low, double to_high,
              std::string caption) {
    if (low > high) std::swap(low, high);
    Axis axis;
    axis.scale = Scale{static_cast<double>(low), static_cast<double>(high), to_low, to_high};
    axis.caption = std::move(caption);
    const int64_t span = high - low;
    const int target = std::max(target_ticks, 1);
    int64_t step = kTimeSteps.back();
    // Takes the first step that covers the span within the target: for 3 hours and a target of 6,
    // 900 * 6 is too short and 1800 * 6 = 10800 fits, giving half-hour ticks.
    for (const int64_t s : kTimeSteps) {
        if (s * target >= span) {
            step = s;
            break;
        }
    }
    while (span / step > 2 * target) step *= 2;  // spans beyond the table: whole multiples of 4 weeks
    const Civil first_day = CivilFromSeconds(low);
    const Civil last_day = CivilFromSeconds(high);
    const bool one_day = first_day.year == last_day.year && first_day.month == last_day.month &&
                         first_day.day == last_day.day;
    // Finds the first multiple of the step at or after low. Truncation rounds a positive quotient
    // down, so 1 is added: 3700 with step 1800 gives 3 * 1800 = 5400. A negative quotient is
    // already rounded up.
    int64_t tick = low % step == 0 ? low : (low / step + (low > 0 ? 1 : 0)) * step;
    for (; tick <= high; tick += step) {
        const Civil c = CivilFromSeconds(tick);
        char label[40];
        // The label carries what tells neighbouring ticks apart: the date for steps of a day or
        // more, date and time when the axis crosses midnight, and seconds only for steps under a
        // minute.
        if (step >= 86400) {
            std::snprintf(label, sizeof label, "%04lld-%02d-%02d", static_cast<long long>(c.year),
                          c.month, c.day);
        } else if (!one_day) {
            std::snprintf(label, sizeof label, "%02d-%02d %02d:%02d", c.month, c.day, c.hour,
                          c.minute);
        } else if (step < 60) {
            std::snprintf(label, sizeof label, "%02d:%02d:%02d", c.hour, c.minute, c.second);
        } else {
            std::snprintf(label, sizeof label, "%02d:%02d", c.hour, c.minute);
        }
        axis.ticks.push_back(Tick{static_cast<double>(tick), label});
    }
    return axis;
}

std::optional<int64_t> SecondsOfTimestamp(std::string_view text) {
    // "YYYY-MM-DDThh:mm:ss", the form the export model gives every timestamp.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length is tested first, which makes the fixed positions after it valid to read.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || !ReadDigits(text, 0, 4, year) ||
        !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day) ||
        !ReadDigits(text, 11, 2, hour) || !ReadDigits(text, 14, 2, minute) ||
        !ReadDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // A gauge's clock may say anything; out-of-range fields still give a number, and the chart
    // only needs an order.
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Puts a space between date and time for people to read, so SecondsOfTimestamp, which requires a
// 'T' there, does not accept this text.
std::string TimestampOfSeconds(int64_t seconds) {
    const Civil c = CivilFromSeconds(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return text;
}

}  // namespace ombrix::inspection::report
