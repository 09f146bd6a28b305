// Calendar dates of the spin fields and the forms: midnight local standard time, shown and
// read as day/month/year with a two-digit year.
#pragma once
#include <ctime>

// Midnight of the current local date (platform clock), as standard time.
std::time_t date_today();
// "%d/%d/%d" as day, month 1 to 12 and year; 0 for a null or empty text. Two-digit years
// pivot: 00-69 are 2000-2069, 70-99 are 1970-1999; three digits count from 1900 (100 is
// 2000). Out-of-range fields carry into the next one; missing numbers are 0.
std::time_t parse_date(const char* text);
// "%02d/%02d/%02d": day, month, year modulo 100, into out (room for 9 bytes). Returns out.
char* format_date(std::time_t value, char* out);
