// Spin fields: a value shown in a Field between a left (back) and a right (forward) arrow
// button; at the ends the value wraps to the other end. The panel presses the arrows and
// calls the steps; Next and Previous return the new text and leave the Field to the caller.
#pragma once
#include "ui/Rect.h"
#include "ui/gfx_alloc.h"

#include <cstdint>
#include <ctime>
#include <string>

class BitMap;
class Button;
class Field;
class Font;
class Frame;

class RangeField {
  public:
    VK_GFX_ALLOCATED

    RangeField(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor);
    virtual const char* Next() = 0;
    virtual const char* Previous() = 0;
    virtual ~RangeField();
    RangeField(const RangeField&) = delete;
    RangeField& operator=(const RangeField&) = delete;

    int Render();
    // The first failure of the field, the right or the left button, or null.
    const char* ErrorText() const;

    Button* left;
    Button* right;
    Field* field;
};

class IntRangeField : public RangeField {
  public:
    IntRangeField(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor,
                  int32_t value, int32_t minimum, int32_t maximum);
    const char* Next() override;
    const char* Previous() override;

    int32_t GetValue() const { return m_value; }
    const char* SetValue(int32_t value);

  private:
    int32_t m_value;
    int32_t m_minimum;
    int32_t m_maximum;
    char m_text[12]; // any int32, sign included
};

class MonthConstField : public RangeField {
  public:
    MonthConstField(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor,
                    int32_t month);
    const char* Next() override;
    const char* Previous() override;

    int32_t GetValue() const { return m_month; }
    static const char* const monthNames[12];

  private:
    const char* Name() const;

    int32_t m_month;
};

class DateRangeField : public RangeField {
  public:
    // Each date "TODAY" or day/month/year; a null last date means there is none.
    DateRangeField(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor,
                   const char* current, const char* first, const char* last);
    const char* Next() override;
    const char* Previous() override;

    const char* SetValue(const char* date);
    std::time_t Current() const { return m_current; }
    std::time_t First() const { return m_first; }
    std::time_t Last() const { return m_last; }

  private:
    const char* Show();

    std::time_t m_current = 0;
    std::time_t m_first = 0;
    std::time_t m_last = 0; // 0: no last date
    int32_t m_step = 86400;
    char m_text[9];
};

// What a field of this width shows for a number: its digits, or, when they do not all fit,
// the field filled with '#', so that a number cut short is never read as a smaller one.
std::string fitted_number(int32_t value, const Font* font, int width);

IntRangeField* new_IntRangeField(const char* name, Frame* frame, Rect rect, Font* font,
                                 BitMap* cursor, int32_t value, int32_t minimum, int32_t maximum);
MonthConstField* new_MonthConstField(const char* name, Frame* frame, Rect rect, Font* font,
                                     BitMap* cursor, int32_t month);
DateRangeField* new_DateRangeField(const char* name, Frame* frame, Rect rect, Font* font,
                                   BitMap* cursor, const char* current, const char* first,
                                   const char* last);
