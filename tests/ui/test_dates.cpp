/*
 * Checks that short day/month/year texts turn into times and back, and that today's date is cut to
 * midnight. Expected values are seconds since 1970 in UTC, so the fixture fixes the time zone
 * before each test. The test of today's date sets the platform clock by hand, and TearDown returns
 * it to the system clock.
 */
#include "platform/clock.h"
#include "ui/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Dates : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without UTC the expected midnights would shift with the machine's own zone; tzset makes
        // the C library read the new value.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { pc_clock_system(); }
};

TEST_F(Dates, ParseReadsTwoDigitYearsAcrossTheCentury) {
    struct Case {
        const char* text;
        std::time_t expected;
        const char* why;
    };
    // Years below 70 fall in the 2000s, while 70 and above count from 1900, so 100 also means
    // 2000.
    const Case cases[] = {
        {nullptr, 0, "no text"},
        {"", 0, "empty text"},
        {"31/12/96", 851990400, "a date of the last century"},
        {"05/03/97", 857520000, "leading zeros"},
        {"5/3/97", 857520000, "no leading zeros"},
        {"31/12/99", 946598400, "the last day before the change"},
        {"01/01/00", 946684800, "00 is 2000, not 1900"},
        {"01/01/100", 946684800, "three digits count from 1900"},
        {"15/12/26", 1797292800, "this year"},
        {"01/01/69", 3124224000, "the pivot's last year is still ahead"},
        {"02/01/70", 86400, "70 is 1970"},
        {"0/1/97", 851990400, "day 0 is the last of the month before"},
        {"31/0/97", 851990400, "month 0 is December of the year before"},
        {"05/03/97 and more", 857520000, "text after the year is ignored"},
        {"5/3", 952214400, "a missing year reads as 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parse_date(c.text), c.expected);
    }
}

TEST_F(Dates, FormatWritesTwoDigitsAndReadsBack) {
    struct Case {
        std::time_t value;
        const char* shown;
    };
    const Case cases[] = {
        {851990400, "31/12/96"},          {857520000, "05/03/97"},  {946598400, "31/12/99"},
        {946684800, "01/01/00"},          {1797292800, "15/12/26"}, {3124224000, "01/01/69"},
        {1797292800 + 43200, "15/12/26"}, // noon shows the same day
    };
    for (const auto& c : cases) {
        char text[9] = "xxxxxxxx";
        SCOPED_TRACE(c.shown);
        EXPECT_STREQ(format_date(c.value, text), c.shown);
        EXPECT_EQ(std::string(text).size(), 8u) << "fits the eight-character fields";
        // Formatting loses the time of day, so only midnight can be read back: noon, 1797292800 +
        // 43200, comes back as 1797292800.
        std::time_t midnight = c.value - c.value % 86400;
        EXPECT_EQ(parse_date(text), midnight);
    }
}

TEST_F(Dates, TodayIsMidnightOfTheClocksDate) {
    // At 23:59 the result must still be the start of the same day, not the nearest midnight.
    pc_clock_manual(1797292800 + 23 * 3600 + 59 * 60);
    EXPECT_EQ(date_today(), 1797292800);
    pc_clock_manual(946684800 - 1); // one second before the change of century
    EXPECT_EQ(date_today(), 946598400);
    // One more second reaches 946684800 exactly, which is already the new day's midnight.
    pc_clock_advance(1);
    EXPECT_EQ(date_today(), 946684800);
}

} // namespace
