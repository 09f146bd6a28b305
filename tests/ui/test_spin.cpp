/*
 * Builds spin fields, each an edit field with two arrow buttons, and steps them through numbers,
 * months and dates. Next and Previous change the stored value and return its text. The constructor
 * puts the starting text into the field, while SetValue leaves the field as it was. The tests
 * therefore compare returned text and GetValue after a step, and the field's own text for the
 * starting value.
 */
#include "tests/ui/widget_fixture.h"
#include "ui/Button.h"
#include "ui/Field.h"
#include "ui/RangeField.h"

#include <string>
#include <vector>

namespace {

using SpinTest = WidgetTest;

TEST_F(SpinTest, ArrowsSitBesideTheField) {
    IntRangeField spin("n", frame.get(), Rect(100, 50, 40, 13), fixed, cursor.get(), 1, 0, 9);
    // The arrows are 15 by 15 and start one pixel above the field. The left one covers columns 84
    // to 98 and leaves column 99 free; the field ends at 139, and the right one starts at 142,
    // leaving 140 and 141 free.
    EXPECT_EQ(spin.left->GetRect(), Rect(84, 49, 15, 15));
    EXPECT_EQ(spin.right->GetRect(), Rect(142, 49, 15, 15));
    EXPECT_EQ(spin.field->GetRect(), Rect(100, 50, 40, 13));
    EXPECT_EQ(spin.Render(), 1);
    EXPECT_EQ(pixel(84, 49), 1) << "the left arrow's up look";
    EXPECT_EQ(pixel(142, 49), 3) << "the right arrow's up look";
}

TEST_F(SpinTest, IntegerStepsWrapAtTheBounds) {
    struct Case {
        int value, minimum, maximum;
        bool next;
        int expected;
        const char* text;
    };
    const Case cases[] = {
        {23, 0, 23, true, 0, "0"},
        {0, 0, 23, false, 23, "23"},
        {5, 0, 23, true, 6, "6"},
        {5, 0, 23, false, 4, "4"},
        {7, 7, 7, true, 7, "7"},
        {7, 7, 7, false, 7, "7"},
        {-3, -5, 5, true, -2, "-2"},
        {-5, -5, 5, false, 5, "5"},
        {2147483647, 0, 2147483647, true, 0, "0"}, // no overflow at the top
        // A value set from outside the range steps into it, never further out.
        {6, 10, 25, true, 10, "10"},   // below: up to the nearer end
        {6, 10, 25, false, 25, "25"},  // below: round to the far end
        {30, 10, 25, false, 25, "25"}, // above: down to the nearer end
        {30, 10, 25, true, 10, "10"},  // above: round
    };
    for (const auto& c : cases) {
        IntRangeField spin("n", frame.get(), Rect(100, 50, 40, 13), fixed, cursor.get(), c.value,
                           c.minimum, c.maximum);
        // The field holds at most five characters here, so 2147483647 appears as 21474. A start
        // outside the range, such as 30 for 10 to 25, is shown as given; only a step brings it
        // inside.
        EXPECT_STREQ(spin.field->GetText(), std::to_string(c.value).substr(0, 5).c_str());
        EXPECT_STREQ(c.next ? spin.Next() : spin.Previous(), c.text) << c.value;
        EXPECT_EQ(spin.GetValue(), c.expected);
    }
}

TEST_F(SpinTest, SetValueLeavesTheFieldToTheCaller) {
    IntRangeField spin("n", frame.get(), Rect(100, 50, 70, 13), fixed, cursor.get(), 3, 0, 9);
    EXPECT_STREQ(spin.SetValue(7), "7");
    EXPECT_EQ(spin.GetValue(), 7);
    EXPECT_STREQ(spin.field->GetText(), "3");
    EXPECT_STREQ(spin.SetValue(123), "123") << "set as given, not clamped";
}

TEST_F(SpinTest, MonthsWrapRoundTheYear) {
    // Months count from 0, so 11 is December and a step up from it gives 0.
    MonthConstField spin("m", frame.get(), Rect(100, 50, 40, 13), fixed, cursor.get(), 11);
    EXPECT_STREQ(spin.field->GetText(), "Dec");
    EXPECT_STREQ(spin.Next(), "Jan");
    EXPECT_EQ(spin.GetValue(), 0);
    EXPECT_STREQ(spin.Previous(), "Dec");
    EXPECT_EQ(spin.GetValue(), 11);
    EXPECT_STREQ(spin.Previous(), "Nov");
}

TEST_F(SpinTest, DatesStepByDaysAndWrapBetweenFirstAndLast) {
    struct Case {
        const char* why;
        const char* current;
        const char* first;
        const char* last;
        std::vector<bool> steps; // true: Next
        std::vector<std::string> shown;
    };
    // The first and last dates both belong to the range. In the first case TODAY is 15/12/26 and
    // there is no last date to wrap to, so a step back from the first date stays there. In the
    // fourth, 01/01/100 is the same day as 01/01/00, so the first step back wraps to 03/01/00.
    const Case cases[] = {
        {"today without a last date",
         "TODAY",
         "TODAY",
         nullptr,
         {false, true, true, false},
         {"15/12/26", "16/12/26", "17/12/26", "16/12/26"}},
        {"from the last date back to the first",
         "03/01/97",
         "01/01/97",
         "03/01/97",
         {true, false, false},
         {"01/01/97", "03/01/97", "02/01/97"}},
        {"across the change of century",
         "30/12/99",
         "30/12/99",
         "02/01/00",
         {true, true, true, true},
         {"31/12/99", "01/01/00", "02/01/00", "30/12/99"}},
        {"back across it",
         "01/01/00",
         "01/01/100",
         "03/01/00",
         {false, false},
         {"03/01/00", "02/01/00"}},
        {"into the coming decades", "31/12/29", "TODAY", "TODAY", {true}, {"01/01/30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DateRangeField spin("d", frame.get(), Rect(100, 50, 60, 13), fixed, cursor.get(), c.current,
                            c.first, c.last);
        // The word TODAY, too, must reach the field as an eight-character date.
        EXPECT_EQ(std::string(spin.field->GetText()).size(), 8u);
        std::vector<std::string> shown;
        for (bool next : c.steps) shown.push_back(next ? spin.Next() : spin.Previous());
        EXPECT_EQ(shown, c.shown);
    }
    DateRangeField today("d", frame.get(), Rect(100, 50, 60, 13), fixed, cursor.get(), "TODAY",
                         "01/01/26", "");
    EXPECT_STREQ(today.field->GetText(), "15/12/26");
    EXPECT_EQ(today.Last(), 0) << "an empty last date is no last date";
    // As with integers, the new text is returned and the field keeps the date it was built with.
    EXPECT_STREQ(today.SetValue("31/12/96"), "31/12/96");
    EXPECT_STREQ(today.field->GetText(), "15/12/26");
}

} // namespace
