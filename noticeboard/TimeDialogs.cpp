/*
 * Runs both time dialogs and holds the date helpers behind them. The constructor settles the
 * service's date first, because the spin fields take their starting values from it. OK goes to
 * filterOk or newOk by m_filter; each checks the choice, shows a refusal in the dialog or sends
 * the owner its message. Years count from 1900 and months from 0, as in std::tm, until a text is
 * made: the text helpers take months from 1, so callers add one.
 */
#include "noticeboard/TimeDialogs.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "platform/clock.h"
#include "screens/client.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/RangeField.h"
#include "ui/dates.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
constexpr const char* kRadio[3] = {"rbyellon", "rbyellot", "rbyellof"};

// The casts are needed because braces refuse to narrow an int that is not a constant.
std::unique_ptr<Button> radio(const char* name, int x, int y) {
    return std::unique_ptr<Button>(
        buildButton({name, {int16_t(x), int16_t(y), 15, 15}, kRadio[0], kRadio[1], kRadio[2]}));
}

// A button this dialog did not build counts as not down.
bool isDown(const Button* b) {
    return b && b->GetState() == 1;
}

} // namespace

void settleServiceDate() {
    Param& p = *param;
    // A real day of the month is never 0, so year and day both 0 mean the date is unset. A date
    // already set is left alone, and without a log-on clock there is nothing to work from.
    if (p.serviceYear != 0 || p.serviceDay != 0 || p.loginClock == 0) return;
    // The gap between the two clocks at log-on is added to the present PC time: with a log-on
    // clock of 1000, a service clock of 1600 and 1300 now, the service stands at 1900.
    const std::time_t t = pc_time() + p.serviceClock - p.loginClock;
    std::tm fields{};
    (void)localtime_r(&t, &fields);
    p.serviceYear = fields.tm_year;
    p.serviceMonth = fields.tm_mon;
    p.serviceDay = fields.tm_mday;
    p.serviceHour = fields.tm_hour;
    p.serviceMinute = fields.tm_min;
    p.serviceSecond = fields.tm_sec;
}

namespace {
// Midnight of the service's date, as the spin fields count days.
std::time_t serviceMidnight() {
    settleServiceDate();
    std::tm fields{};
    // Year and month go in as tm counts them, with no adjustment; hour, minute and second stay 0
    // from the braces, which makes it midnight.
    fields.tm_year = param->serviceYear;
    fields.tm_mon = param->serviceMonth;
    fields.tm_mday = param->serviceDay;
    // Has mktime read the date as standard time instead of working out whether summer time holds.
    fields.tm_isdst = 0;
    return std::mktime(&fields);
}
} // namespace

namespace {
// The year, counted from 1900, that its last two digits read back as.
int pivotYear(int year) {
    // Year 124 gives 24 and comes back as 124, 169 also comes back unchanged, but 170 gives 70 and
    // comes back as 70, a century early.
    int yy = year % 100;
    // The remainder of a negative year is negative in C++: -1 becomes 99.
    if (yy < 0) yy += 100;
    return yy < 70 ? yy + 100 : yy;
}
} // namespace

// Day 5, month 3, year 124 gives "05/03/24". Day and month are written as they come, with no check
// against the calendar.
std::string dayText(int day, int month, int year) {
    int yy = year % 100;
    if (yy < 0) yy += 100;
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", day, month, yy);
    return text;
}

const char* filterRange(int fromDay, int fromMonth, int toDay, int toMonth, int year,
                        DateRange& out) {
    // From 20 December to 10 January wraps, so in year 124 the texts are "20/12/24" and
    // "10/01/25". Equal dates do not wrap and make a range of one day.
    const bool wraps = toMonth < fromMonth || (toMonth == fromMonth && toDay < fromDay);
    DateRange range{dayText(fromDay, fromMonth, year),
                    dayText(toDay, toMonth, wraps ? year + 1 : year)};
    // Past 2069 the two digits read back as the 1970s. Only the year is read back: the
    // calendar would move a day the month lacks (31 Feb) into the next month, and the days go
    // out as chosen.
    const int fromYear = pivotYear(year), toYear = pivotYear(wraps ? year + 1 : year);
    // Happens when the range wraps out of year 169: the first day reads back as 169 and the last,
    // in 170, as 70.
    if (toYear < fromYear) return "The date range ends before it starts";
    // Written on success alone, so a refused range leaves the caller's value as it was.
    out = range;
    return nullptr;
}

const char* pastDate(const char* text) {
    // Measured against midnight and not the present time, so an earlier hour of the service's
    // current day is not refused.
    if (parse_date(text) < serviceMidnight()) return "That date has already passed";
    return nullptr;
}

TimeDialog::TimeDialog(Address owner, bool filter)
    : Dialog(filter ? "FilterTime" : "NewTime", owner, false, filter ? "timfp" : "timfo",
             Point(187, 152)),
      m_filter(filter) {
    // Must come before the fields are built, as they copy their first values from param.
    settleServiceDate();
    const Param& p = *param;
    if (filter) {
        m_ok.reset(buildButton({"ok", {296, 293, 99, 22}, "bokup", "bokdo", "bokbl"}));
        m_cancel.reset(buildButton({"canc", {412, 293, 99, 22}, "bcancup", "bcancdo", "bcancbl"}));
        m_now = radio("now", 364, 195);
        m_today = radio("today", 425, 195);
        m_between = radio("between", 396, 235);
        // Both ends start on the service's day and month, so an untouched range covers that one
        // day. m_numbers[2] stays null in this branch.
        m_numbers[0] = numberField("day1f", 275, 266, p.serviceDay, 31);
        m_numbers[1] = numberField("day2f", 433, 266, p.serviceDay, 31);
        m_months[0] = monthField("month1f", 341, 266);
        m_months[1] = monthField("month2f", 499, 266);
    } else {
        m_ok.reset(buildButton({"bokup", {298, 295, 99, 22}, "bokup", "bokdo", "bokbl"}));
        m_cancel.reset(
            buildButton({"bcancup", {414, 295, 99, 22}, "bcancup", "bcancdo", "bcancbl"}));
        m_now = radio("now", 393, 195);
        m_numbers[0] = numberField("day", 287, 257, p.serviceDay, 31);
        m_months[0] = monthField("month", 353, 257);
        // The explicit 0 replaces numberField's minimum of 1, which would rule out the hour after
        // midnight and the full hour.
        m_numbers[1] = numberField("hour", 421, 257, p.serviceHour, 23, 0);
        m_numbers[2] = numberField("minute", 487, 257, p.serviceMinute, 59, 0);
    }
    (void)buttons.append(m_ok.get());
    (void)buttons.append(m_cancel.get());
    // The new proposal has no today or between, and their null pointers must stay out of the
    // group.
    for (Button* b : {m_now.get(), m_today.get(), m_between.get()})
        if (b) (void)radioA.append(b);
    finish();
    // After the bar's, which finish() registers.
    onPress(m_ok.get(), [this] { m_filter ? filterOk() : newOk(); });
    onPress(m_cancel.get(), filter ? kind::Mfilter_time_cancel : kind::Mnew_time_cancel);
    // Now is alone in its group, so once chosen it stays down and this acts at every release
    // that no button above took.
    if (!filter) onPress(m_now.get(), [this] { blankDate(); });
}

TimeDialog::~TimeDialog() {
    traceGone();
}

// Takes the maximum before the minimum, the reverse of new_IntRangeField, so that the minimum can
// default to 1. The dialog's list gets a bare pointer; the caller must keep the returned owner.
std::unique_ptr<IntRangeField> TimeDialog::numberField(const char* name, int x, int y,
                                                       int32_t value, int32_t maximum,
                                                       int32_t minimum) {
    DisplaySet& d = *displaySet;
    std::unique_ptr<IntRangeField> f(
        new_IntRangeField(name, d.full_frame, Rect(int16_t(x), int16_t(y), 29, 13), d.normal_font,
                          d.text_cursor, value, minimum, maximum));
    (void)intRanges.append(f.get());
    return f;
}

std::unique_ptr<MonthConstField> TimeDialog::monthField(const char* name, int x, int y) {
    DisplaySet& d = *displaySet;
    std::unique_ptr<MonthConstField> f(
        new_MonthConstField(name, d.full_frame, Rect(int16_t(x), int16_t(y), 29, 13), d.normal_font,
                            d.text_cursor, param->serviceMonth));
    (void)monthConsts.append(f.get());
    return f;
}

void TimeDialog::filterOk() {
    const bool now = isDown(m_now.get()), today = isDown(m_today.get()),
               range = isDown(m_between.get());
    if (!now && !today && !range) return error("You must select one of Now, Today or Date Range");
    const Field* dates[4] = {m_numbers[0]->field, m_months[0]->field, m_numbers[1]->field,
                             m_months[1]->field};
    // Today needs the four fields filled just as a range does; now alone passes with blanks.
    if (!now)
        for (const Field* f : dates)
            if (f->GetText()[0] == '\0') return error("You must enter all date fields");
    const int32_t d1 = m_numbers[0]->GetValue(), m1 = m_months[0]->GetValue();
    const int32_t d2 = m_numbers[1]->GetValue(), m2 = m_months[1]->GetValue();
    // The range's texts serve this check and are then dropped: the message carries the days as
    // chosen and the months still counted from 0.
    if (range && !now && !today) {
        DateRange checked;
        if (const char* refused = filterRange(d1, m1 + 1, d2, m2 + 1, param->serviceYear, checked))
            return error(refused);
    }
    Mfilter_time_ok ok(now, today, range, d1, m1, d2, m2);
    sendOwner(ok);
}

void TimeDialog::newOk() {
    const Param& p = *param;
    const int32_t month = m_months[0]->GetValue();
    // Read from the text, so a field emptied by blankDate gives 0.
    const int32_t day = int32_t(std::strtol(m_numbers[0]->field->GetText(), nullptr, 10));
    // Only day and month say whether the date is still to come this year.
    const int32_t dayValue = m_numbers[0]->GetValue();
    // With the service at 20 December, 5 January falls in the next year and 20 December itself
    // stays in this one.
    const bool nextYear =
        month < p.serviceMonth || (month == p.serviceMonth && dayValue < p.serviceDay);
    const std::string date = dayText(day, month + 1, p.serviceYear + (nextYear ? 1 : 0));
    char text[64];
    // The dialog has no field for seconds, so the service's own are used.
    std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", date.c_str(),
                  int(m_numbers[1]->GetValue()), int(m_numbers[2]->GetValue()),
                  int(p.serviceSecond));
    const bool now = isDown(m_now.get());
    // Now sends the blanked fields, which nobody reads; a date must still lie ahead.
    if (!now)
        if (const char* refused = pastDate(text)) return error(refused);
    Mnew_time_ok ok(String(text), now ? 1 : 0);
    sendOwner(ok);
}

// Once now is chosen the date says nothing.
void TimeDialog::blankDate() {
    // The casts give the list one element type, which the two field classes would not. These four
    // exist in the new proposal's dialog; the filter has no third number, so this must not run
    // there.
    for (RangeField* f :
         {static_cast<RangeField*>(m_numbers[0].get()), static_cast<RangeField*>(m_months[0].get()),
          static_cast<RangeField*>(m_numbers[1].get()),
          static_cast<RangeField*>(m_numbers[2].get())})
        (void)f->field->SetText("");
}
