#include "ui/dates.h"

#include "platform/clock.h"

#include <cstdio>
#include <cstring>

namespace {
std::time_t standard_time(std::tm fields) {
    fields.tm_isdst = 0;
    return std::mktime(&fields);
}
} // namespace

std::time_t date_today() {
    std::time_t now = pc_time();
    std::tm fields{};
    localtime_r(&now, &fields);
    fields.tm_sec = 0;
    fields.tm_min = 0;
    fields.tm_hour = 0;
    return standard_time(fields);
}

std::time_t parse_date(const char* text) {
    if (!text || !*text) return 0;
    int day = 0, month = 0, year = 0;
    (void)std::sscanf(text, "%d/%d/%d", &day, &month, &year);
    std::tm fields{};
    fields.tm_mday = day;
    fields.tm_mon = month - 1;
    // Two digits cannot say the century; the pivot keeps dates written since 1970 and those
    // of the coming decades apart. Three digits are the old count from 1900.
    if (year >= 0 && year < 70)
        fields.tm_year = year + 100;
    else
        fields.tm_year = year;
    return standard_time(fields);
}

char* format_date(std::time_t value, char* out) {
    std::tm fields{};
    localtime_r(&value, &fields);
    int year = fields.tm_year % 100;
    if (year < 0) year += 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", fields.tm_mday, fields.tm_mon + 1, year);
    std::memcpy(out, text, 8);
    out[8] = 0;
    return out;
}
