/*
 * Builds a spin field from two arrow buttons and a text Field, and steps the number, month or date
 * it shows. The base constructor makes the three parts first, so each derived constructor can
 * store its value and then put the first text into the Field. Later steps change the stored value
 * and return its text without touching the Field. The new_ functions at the end pass each new spin
 * field through checked_spin, which reports one that did not come up whole.
 */
#include "ui/RangeField.h"

#include "ui/Button.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/ImageSet.h"
#include "ui/dates.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kLeftLook = 50;  // y_s_left
constexpr int kRightLook = 51; // y_s_rigt

// Null while there is no imageSet; the arrow buttons are then made with a null triple.
ImageTriple* look(int slot) {
    return imageSet ? imageSet->Triple(slot) : nullptr;
}

std::time_t date_of(const char* text, std::time_t today) {
    return text && std::strcmp(text, "TODAY") == 0 ? today : parse_date(text);
}
} // namespace

// The arrows are 15 pixels square and stand outside rect, so the caller must leave room for them:
// a rect at x 100 and 40 wide has its left arrow on columns 84 to 98 and its right one on 142 to
// 156.
RangeField::RangeField(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor)
    : left(new_Button(name, frame, Rect(rect.x - 16, rect.y - 1, 15, 15), look(kLeftLook))),
      right(new_Button(name, frame, Rect(rect.x + rect.width + 2, rect.y - 1, 15, 15),
                       look(kRightLook))),
      field(new_Field(name, frame, rect, font, cursor, 0)) {}

// The spin field owns its three parts, which is why the class cannot be copied.
RangeField::~RangeField() {
    delete left;
    delete right;
    delete field;
}

int RangeField::Render() {
    // No short cut here: the right button and the field are drawn even when an earlier part fails,
    // and one failure makes the result 0.
    int ok = left->Render();
    ok &= right->Render();
    ok &= field->Render();
    return ok;
}

const char* RangeField::ErrorText() const {
    if (field && field->ErrorText()) return field->ErrorText();
    if (right && right->ErrorText()) return right->ErrorText();
    if (left && left->ErrorText()) return left->ErrorText();
    return nullptr;
}

IntRangeField::IntRangeField(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor,
                             int32_t value, int32_t minimum, int32_t maximum)
    : RangeField(name, frame, rect, font, cursor), m_minimum(minimum), m_maximum(maximum) {
    (void)field->SetText(SetValue(value));
}

// Stores the value without checking it against the range. The text returned is the member buffer,
// which the next step or SetValue overwrites.
const char* IntRangeField::SetValue(int32_t value) {
    m_value = value;
    std::snprintf(m_text, sizeof m_text, "%d", int(m_value));
    return m_text;
}

// A value set from outside the range (a number the service holds) steps into it: to the
// nearer end in the step's direction, or round to the far one.
const char* IntRangeField::Next() {
    // Compared before adding, so that a maximum of INT32_MAX cannot overflow.
    return SetValue(m_value >= m_maximum || m_value < m_minimum ? m_minimum : m_value + 1);
}

// With a range of 1 to 5, 3 gives 2, 1 goes round to 5, and a 9 set from outside comes down to 5.
// Testing before subtracting keeps a minimum of INT32_MIN from overflowing.
const char* IntRangeField::Previous() {
    return SetValue(m_value <= m_minimum || m_value > m_maximum ? m_maximum : m_value - 1);
}

const char* const MonthConstField::monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

MonthConstField::MonthConstField(const char* name, Frame* frame, Rect rect, Font* font,
                                 BitMap* cursor, int32_t month)
    : RangeField(name, frame, rect, font, cursor), m_month(month) {
    (void)field->SetText(Name());
}

// Months count from 0, so 0 is Jan and 11 is Dec; a month outside that range shows as an empty
// text instead of reading past the table.
const char* MonthConstField::Name() const {
    return m_month >= 0 && m_month < 12 ? monthNames[m_month] : "";
}

const char* MonthConstField::Next() {
    m_month = m_month + 1 > 11 ? 0 : m_month + 1;
    return Name();
}

const char* MonthConstField::Previous() {
    m_month = m_month - 1 < 0 ? 11 : m_month - 1;
    return Name();
}

DateRangeField::DateRangeField(const char* name, Frame* frame, Rect rect, Font* font,
                               BitMap* cursor, const char* current, const char* first,
                               const char* last)
    : RangeField(name, frame, rect, font, cursor) {
    // The clock is read once, so that "TODAY" given for two of the dates yields equal values; Next
    // and Previous find the ends by equality.
    std::time_t today = date_today();
    m_current = date_of(current, today);
    (void)field->SetText(Show());
    m_first = date_of(first, today);
    m_last = last ? date_of(last, today) : 0;
}

const char* DateRangeField::Show() {
    return format_date(m_current, m_text);
}

// With a last date two steps after the first, the dates run first, first + 1 day, last, then first
// again. Without a last date they run on forward.
const char* DateRangeField::Next() {
    if (m_last != 0 && m_current == m_last)
        m_current = m_first;
    else
        m_current += m_step;
    return Show();
}

// At the first date this goes round to the last one, or stays where it is when there is no last
// date.
const char* DateRangeField::Previous() {
    if (m_current != m_first)
        m_current -= m_step;
    else if (m_last != 0)
        m_current = m_last;
    return Show();
}

// The date goes straight to parse_date, without the "TODAY" test of the constructor, and is not
// held to the first and last dates.
const char* DateRangeField::SetValue(const char* date) {
    m_current = parse_date(date);
    return Show();
}

// In a font 8 pixels to the character and a width of 30, 123 takes 24 and is returned as it is,
// while 12345 takes 40 and becomes "###", since a fourth mark would need 32. At least one '#'
// comes back however narrow the field is. Without a font nothing can be measured, so the digits
// are returned.
std::string fitted_number(int32_t value, const Font* font, int width) {
    std::string digits = std::to_string(value);
    if (!font || font->Width(digits.c_str()) <= width) return digits;
    std::string marks = "#";
    while (font->Width((marks + '#').c_str()) <= width) marks += '#';
    return marks;
}

namespace {
// The null test comes first because ErrorText needs an object. T is deduced, so each new_ function
// gets its own type back without a cast.
template <class T>
T* checked_spin(T* spin, const char* logLine, const char* fatalText, const char* name) {
    if (!spin || spin->ErrorText()) loader_failed(logLine, fatalText, name);
    return spin;
}
} // namespace

IntRangeField* new_IntRangeField(const char* name, Frame* frame, Rect rect, Font* font,
                                 BitMap* cursor, int32_t value, int32_t minimum, int32_t maximum) {
    return checked_spin(new IntRangeField(name, frame, rect, font, cursor, value, minimum, maximum),
                        "new_IntRangeField failed: ", "Cannot load IntRangeField: ", name);
}

MonthConstField* new_MonthConstField(const char* name, Frame* frame, Rect rect, Font* font,
                                     BitMap* cursor, int32_t month) {
    return checked_spin(new MonthConstField(name, frame, rect, font, cursor, month),
                        "new_MonthConstField failed: ", "Cannot load MonthConstField: ", name);
}

DateRangeField* new_DateRangeField(const char* name, Frame* frame, Rect rect, Font* font,
                                   BitMap* cursor, const char* current, const char* first,
                                   const char* last) {
    return checked_spin(new DateRangeField(name, frame, rect, font, cursor, current, first, last),
                        "new_DateRangeField failed: ", "Cannot load DateRangeField: ", name);
}
