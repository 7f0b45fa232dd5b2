#include "inspection/archive/archive_query.h"

#include "inspection/export/download_time.h"

namespace ombrix::inspection::archive {

namespace {

bool Digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int Number(std::string_view text) {
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
}

// The serial conditions on `column`: the text itself, or a number without its leading zeros.
void SerialCondition(const std::string& gauge, const std::string& column, std::string& sql,
                     std::vector<SqlValue>& params) {
    const size_t zeros = gauge.find_first_not_of('0');
    if (Digits(gauge) && zeros != std::string::npos) {
        sql += "(" + column + " = ? OR LTRIM(" + column + ", '0') = ?)";
        params.push_back(SqlValue::Text(gauge));
        params.push_back(SqlValue::Text(gauge.substr(zeros)));
    } else {
        sql += column + " = ?";
        params.push_back(SqlValue::Text(gauge));
    }
}

}  // namespace

std::optional<std::string> TimeBound(std::string_view text, bool end) {
    // YYYY[-MM[-DD[(T| )HH:MM[:SS]]]]
    if (text.size() < 4 || !Digits(text.substr(0, 4))) return std::nullopt;
    const int year = Number(text.substr(0, 4));
    int month = end ? 12 : 1, day = 1, hour = end ? 23 : 0, minute = end ? 59 : 0,
        second = end ? 59 : 0;
    bool day_given = false;
    size_t at = 4;
    const auto two = [&](char separator, int& value) {
        if (at + 3 > text.size() || text[at] != separator || !Digits(text.substr(at + 1, 2))) {
            return false;
        }
        value = Number(text.substr(at + 1, 2));
        at += 3;
        return true;
    };
    if (at < text.size()) {
        if (!two('-', month)) return std::nullopt;
        if (at < text.size()) {
            if (!two('-', day)) return std::nullopt;
            day_given = true;
            if (at < text.size()) {
                if (at + 6 > text.size() || (text[at] != 'T' && text[at] != ' ') ||
                    !Digits(text.substr(at + 1, 2)) || text[at + 3] != ':' ||
                    !Digits(text.substr(at + 4, 2))) {
                    return std::nullopt;
                }
                hour = Number(text.substr(at + 1, 2));
                minute = Number(text.substr(at + 4, 2));
                second = end ? 59 : 0;
                at += 6;
                if (at < text.size() && !two(':', second)) return std::nullopt;
                if (at != text.size()) return std::nullopt;
            }
        }
    }
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (!day_given) day = end ? DaysInMonth(year, month) : 1;
    if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    return std::string(text.substr(0, 4)) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + "T" +
           TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::vector<SqlValue> Joined(std::initializer_list<const std::vector<SqlValue>*> lists) {
    std::vector<SqlValue> all;
    for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
    return all;
}

bool BuildConditions(const ArchiveQuery& query, Conditions& c, std::string& reason) {
    c = {};
    c.download = "1=1";
    c.batch = "1=1";
    c.untimed = "1=1";
    if (query.gauge) {
        c.download += " AND (";
        SerialCondition(*query.gauge, "d.serial", c.download, c.download_params);
        c.download += " OR ";
        SerialCondition(*query.gauge, "d.usb_serial", c.download, c.download_params);
        c.download += ")";
    }
    if (query.download_id) {
        c.download += " AND d.id = ?";
        c.download_params.push_back(SqlValue::Int(*query.download_id));
    }
    if (query.latest) {
        c.download +=
            " AND d.id IN (SELECT n.id FROM (SELECT e.id, ROW_NUMBER() OVER (PARTITION BY"
            " e.serial ORDER BY COALESCE(e.downloaded_at, e.archived_at) DESC, e.id DESC) AS r"
            " FROM downloads e) n WHERE n.r = 1)";
    }
    struct Bound {
        const std::optional<std::string>* text;
        bool end;
        bool download_time;
    };
    const Bound bounds[] = {{&query.since, false, false},
                            {&query.until, true, false},
                            {&query.downloaded_since, false, true},
                            {&query.downloaded_until, true, true}};
    for (const Bound& b : bounds) {
        if (!*b.text) continue;
        const std::optional<std::string> bound = TimeBound(**b.text, b.end);
        if (!bound) {
            reason = "\"" + **b.text +
                     "\" is no date: give YYYY, YYYY-MM, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]";
            return false;
        }
        const char* compare = b.end ? " <= ?" : " >= ?";
        const std::string instant = *bound + "Z";
        if (b.download_time) {
            c.download += std::string(" AND COALESCE(d.downloaded_at, d.archived_at)") + compare;
            c.download_params.push_back(SqlValue::Text(instant));
            continue;
        }
        c.batch_filter = true;
        c.batch += std::string(" AND b.batch_time") + compare;
        c.batch_params.push_back(SqlValue::Text(*bound));
        c.untimed += std::string(" AND COALESCE(d.downloaded_at, d.archived_at)") + compare;
        c.untimed_params.push_back(SqlValue::Text(instant));
    }
    if (query.coating) {
        std::string pattern = "%";
        for (const char ch : *query.coating) {
            if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
            pattern += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
        pattern += '%';
        c.batch_filter = true;
        c.batch += " AND LOWER(b.coating) LIKE ? ESCAPE '\\'";
        c.batch_params.push_back(SqlValue::Text(pattern));
        c.untimed += " AND 1=0";
    }
    return true;
}

}  // namespace ombrix::inspection::archive
