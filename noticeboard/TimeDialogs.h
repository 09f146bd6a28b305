// The time dialogs, on spin fields that start at the service's date and time. FilterTime
// chooses the board search's time: now, today, or a range of days from a first to a last day
// and month. NewTime chooses when a new proposal or challenge is to be played: now, or a day,
// month, hour and minute.
//
// Dates go to the service with a two-digit year, which it reads back with the pivot of the
// spin fields (00-69 the 2000s, 70-99 the 1900s); the helpers here write them so and refuse a
// date that would read back before the service's date or a range that would end before it
// starts.
#pragma once
#include "screens/Dialog.h"

#include <memory>
#include <string>

class IntRangeField;
class MonthConstField;

// "%02d/%02d/%02d": day, month 1 to 12, and the year counted from 1900 by its last two digits.
std::string dayText(int day, int month, int year);

// The first and last day of a search's range, in the service's year (the one after for a last
// day and month that come before the first ones).
struct DateRange {
    std::string from;
    std::string to;
};
// Months 1 to 12. Null and the range written into out, or the text that refuses it.
const char* filterRange(int fromDay, int fromMonth, int toDay, int toMonth, int year,
                        DateRange& out);
// The service date is set by the clock ticks of the welcome page and the board; a dialog
// opened before the first tick takes it from the log-on's clocks instead of day 0 of 1900.
void settleServiceDate();
// Null, or the text that refuses a date that reads back before the service date's day.
const char* pastDate(const char* text);

class TimeDialog : public Dialog {
  public:
    ~TimeDialog() override;

    Button* ok() const { return m_ok.get(); }
    Button* cancel() const { return m_cancel.get(); }
    Button* now() const { return m_now.get(); }
    Button* today() const { return m_today.get(); }     // null in NewTime
    Button* between() const { return m_between.get(); } // null in NewTime
    // FilterTime: first day, last day; NewTime: day, hour, minute.
    IntRangeField* number(int i) const { return m_numbers[i].get(); }
    // FilterTime: first month, last month; NewTime: month.
    MonthConstField* month(int i) const { return m_months[i].get(); }

  protected:
    TimeDialog(Address owner, bool filter);

  private:
    void filterOk();
    void newOk();
    void blankDate();
    std::unique_ptr<IntRangeField> numberField(const char* name, int x, int y, int32_t value,
                                               int32_t maximum, int32_t minimum = 1);
    std::unique_ptr<MonthConstField> monthField(const char* name, int x, int y);

    bool m_filter;
    std::unique_ptr<Button> m_ok, m_cancel, m_now, m_today, m_between;
    std::unique_ptr<IntRangeField> m_numbers[3];
    std::unique_ptr<MonthConstField> m_months[2];
};

class FilterTime : public TimeDialog {
  public:
    explicit FilterTime(Address owner) : TimeDialog(owner, true) {}
};

class NewTime : public TimeDialog {
  public:
    explicit NewTime(Address owner) : TimeDialog(owner, false) {}
};
