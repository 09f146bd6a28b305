/*
 * Exercises the widget loader functions and the picture table behind ImageSet. The success path
 * builds widgets on the fixture's frame and reads pixels back, while the failure paths run as
 * death tests: a child process arms a failure, calls a loader and exits, and the parent then
 * checks the exit code, the error stream and, for the table of loader cases, the log file left on
 * disk. The remaining tests pin the look table, its load order and lookup by three names, none of
 * which needs pictures to be loaded.
 */
#include "base/Error.h"
#include "tests/ui/widget_fixture.h"
#include "ui/Button.h"
#include "ui/Field.h"
#include "ui/ImageSet.h"
#include "ui/ListBox.h"
#include "ui/Overlay.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"
#include "ui/loaders.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace {

using LoaderTest = WidgetTest;

TEST_F(LoaderTest, LoadersBuildWhatTheyAreAskedFor) {
    BitMap* bitmap = new_BitMap("ground");
    EXPECT_EQ(bitmap->Size(), Size(30, 20));
    // The loaders hand back raw pointers that the caller deletes, as the end of this test does.
    // The triple is passed by address and stays with the fixture.
    Button* button = new_Button("ok", frame.get(), Rect(1, 1, 20, 10), &triple);
    (void)button->Render();
    EXPECT_EQ(pixel(1, 1), 11) << "state 0 shows the triple's up picture";
    (void)button->SetState(1);
    // Render ran only once, before state 0 was read, so this pixel also shows that SetState
    // repaints the button by itself.
    EXPECT_EQ(pixel(1, 1), 12);
    (void)button->SetState(2);
    EXPECT_EQ(pixel(1, 1), 13);
    Field* field = new_Field("name", frame.get(), Rect(0, 20, 70, 10), fixed, cursor.get(), 1);
    EXPECT_EQ(field->Capacity(), 10);
    delete field;
    delete button;
    delete bitmap;
}

// Each loader's failure: the log line, then the fatal text on the error stream, exit code 1.
TEST_F(LoaderTest, FailuresAreFatalWithTheirTexts) {
    // The fatal text is used twice: as a regular expression matched against the error stream, and
    // literally when the log is compared. A new case should therefore avoid characters that are
    // special in a pattern.
    struct Case {
        const char* why;
        std::function<void(WidgetTest&)> load;
        const char* logged;
        const char* fatal;
    };
    const Case cases[] = {
        {"missing picture", [](WidgetTest&) { (void)new_BitMap("nothere"); },
         "new_BitMap failed: nothere", "Cannot load BitMap: nothere"},
        {"button out of memory",
         [](WidgetTest& t) {
             // Armed inside the lambda, so the failure is set in the child right before the loader
             // runs and cannot leak into the parent or the next case.
             gfx_fail_next_allocs(1);
             (void)new_Button("okb", t.frame.get(), Rect(0, 0, 20, 10), &t.triple);
         },
         "new_Button failed: okb", "Cannot load Button: okb"},
        {"field without its buffer",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1, 1);
             (void)new_Field("nick", t.frame.get(), Rect(0, 0, 70, 10), t.fixed, t.cursor.get());
         },
         "new_Field failed: nick", "Cannot load Field: nick"},
        {"text box says Field",
         [](WidgetTest& t) {
             // The two expected texts differ in the type they name: the log line says new_TextBox,
             // the fatal text says Field. Both are pinned as they are.
             gfx_fail_next_allocs(1, 1);
             (void)new_TextBox("notes", t.frame.get(), Rect(0, 0, 70, 30), t.fixed, t.cursor.get());
         },
         "new_TextBox failed: notes", "Cannot load Field: notes"},
        {"list box",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1, 1);
             (void)new_ListBox("games", t.frame.get(), Rect(0, 0, 70, 30), t.fixed, t.fixed);
         },
         "new_ListBox failed: games", "Cannot load ListBox: games"},
        {"scroll box",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_ScrollBox("rooms", t.frame.get(), Rect(0, 0, 70, 30), t.fixed, t.fixed,
                                 t.fixed, 1);
         },
         "new_ScrollBox failed: rooms", "Cannot load ScrollBox: rooms"},
        {"slider",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_Slider("age", t.frame.get(), t.cursor.get(), Point(0, 0), 100, 10);
         },
         "new_Slider failed: age", "Cannot load Slider: age"},
        {"ground logs no name",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_Ground(t.frame.get(), t.cursor.get(), Point(0, 0));
         },
         "new_Ground failed", "Cannot load Background"},
        {"overlay logs no name",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_Overlay(t.frame.get(), t.cursor.get(), Point(0, 0));
         },
         "new_Overlay failed", "Cannot load Overlay"},
        {"integer spin field",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_IntRangeField("hour", t.frame.get(), Rect(20, 0, 20, 10), t.fixed,
                                     t.cursor.get(), 1, 0, 23);
         },
         "new_IntRangeField failed: hour", "Cannot load IntRangeField: hour"},
        {"month spin field",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_MonthConstField("month", t.frame.get(), Rect(20, 0, 30, 10), t.fixed,
                                       t.cursor.get(), 1);
         },
         "new_MonthConstField failed: month", "Cannot load MonthConstField: month"},
        {"date spin field",
         [](WidgetTest& t) {
             gfx_fail_next_allocs(1);
             (void)new_DateRangeField("from", t.frame.get(), Rect(20, 0, 60, 10), t.fixed,
                                      t.cursor.get(), "TODAY", "TODAY", nullptr);
         },
         "new_DateRangeField failed: from", "Cannot load DateRangeField: from"},
        {"spin arrow without its look",
         [](WidgetTest& t) {
             // With no image set the failure arises in the arrow's button, not in the field, so
             // both texts name Button but carry the field's name, mins. The assignment happens in
             // the child, so the parent's imageSet is untouched.
             imageSet = nullptr;
             (void)new_IntRangeField("mins", t.frame.get(), Rect(20, 0, 20, 10), t.fixed,
                                     t.cursor.get(), 1, 0, 59);
         },
         "new_Button failed: mins", "Cannot load Button: mins"},
    };
    for (const auto& c : cases) {
        // The log passes from child to parent through this file. Removing it first keeps an
        // earlier case's log from satisfying this one.
        SCOPED_TRACE(c.why);
        (void)std::remove("widgets.log");
        // The load has to end the process: if it returned, the death test would fail. Exiting
        // inside it also means errorObject never outlives the local Error it points to.
        EXPECT_EXIT(
            {
                LogCapture log;
                Error error;
                errorObject = &error;
                c.load(*this);
            },
            ::testing::ExitedWithCode(1), c.fatal);
        FILE* f = std::fopen("widgets.log", "r");
        ASSERT_NE(f, nullptr);
        char text[512] = {};
        size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        std::string logged(text, n);
        // A picture that is not found says so first on its own line.
        EXPECT_THAT(logged, ::testing::EndsWith(std::string(c.logged) +
                                                "\nError::fatal called: " + c.fatal + "\n"));
        // First and last occurrence coincide only if the fatal line was logged once; the suffix
        // check above covers its presence.
        EXPECT_EQ(logged.find("Error::fatal called"), logged.rfind("Error::fatal called"));
    }
}

TEST(ImageLooks, TableHoldsTheSixtyTwoLooksAndTheirOrder) {
    struct Row {
        int slot;
        const char *up, *down, *grey;
    };
    // A sample of the table, not all of it. Slots 8 and 20 carry the same three names, and some
    // looks reuse one picture for two states, such as down and grey in slot 35.
    const Row rows[] = {
        {0, "hlpiup", "hlpidn", "hlpigr"},        {4, "bacceup", "baccedo", "baccebl"},
        {8, "bchdeup", "bchdedo", "bchdebl"},     {20, "bchdeup", "bchdedo", "bchdebl"},
        {23, "bokup", "bokdo", "bokbl"},          {35, "skillbar", "skillbdo", "skillbdo"},
        {41, "bwithup", "bwithdo", "bwithbl"},    {42, "yup2", "yup2m", "bup2"},
        {50, "y_s_left", "b_s_left", "b_s_left"}, {51, "y_s_rigt", "b_s_rigt", "b_s_rigt"},
        {53, "bdnarru", "bdnarrd", "bdnarru"},    {54, "rbyellon", "rbyellot", "rbyellof"},
        {61, "y_s_rig", "ysrgtwdn", "ysrgtwdn"},
    };
    for (const auto& r : rows) {
        const ImageLook* look = ImageSet::Look(r.slot);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->slot, r.slot);
        EXPECT_STREQ(look->up, r.up);
        EXPECT_STREQ(look->down, r.down);
        EXPECT_STREQ(look->grey, r.grey);
    }
    // Valid slots run from 0 to 61, so these two probe just past each end.
    EXPECT_EQ(ImageSet::Look(62), nullptr);
    EXPECT_EQ(ImageSet::Look(-1), nullptr);
    std::set<int> seen;
    for (int s = 0; s < ImageSet::kLooks; ++s) {
        EXPECT_EQ(ImageSet::Look(s)->slot, s) << "rows in slot order";
        seen.insert(ImageSet::loadOrder[s]);
    }
    // A repeated entry would leave the set smaller than the number of looks.
    EXPECT_EQ(seen.size(), size_t(ImageSet::kLooks)) << "every slot loads exactly once";
    EXPECT_EQ(ImageSet::loadOrder[37], 37);
    // Load order departs from slot order here: slot 41 is loaded ahead of 38, which pushes 38 and
    // 40 one place later, and position 42 is back in step.
    EXPECT_EQ(ImageSet::loadOrder[38], 41);
    EXPECT_EQ(ImageSet::loadOrder[39], 38);
    EXPECT_EQ(ImageSet::loadOrder[41], 40);
    EXPECT_EQ(ImageSet::loadOrder[42], 42);
}

using ImageSetTest = WidgetTest;

TEST(ImageSetLooks, FoundByTheirThreeNames) {
    // Load is not called, so Find has to work from the names alone.
    ImageSet set;
    EXPECT_EQ(set.Find("bokup", "bokdo", "bokbl"), set.Triple(23));
    EXPECT_EQ(set.Find("bokup", "bokdo", "bokup"), nullptr) << "all three must match";
    EXPECT_EQ(set.Find("bokup", "bokbl", "bokdo"), nullptr) << "in their order";
    EXPECT_EQ(set.Find("bokup", nullptr, "bokbl"), nullptr);
    for (int slot = 0; slot < ImageSet::kLooks; ++slot) {
        const ImageLook* look = ImageSet::Look(slot);
        ImageTriple* found = set.Find(look->up, look->down, look->grey);
        ASSERT_NE(found, nullptr) << look->up;
        // Compares names rather than slots because slots 8 and 20 share all three, and one search
        // can return only one of them. The subtraction relies on the triples lying contiguously in
        // slot order.
        EXPECT_STREQ(ImageSet::Look(int(found - set.Triple(0)))->up, look->up);
    }
}

TEST_F(ImageSetTest, LoadStopsAtTheFirstMissingPicture) {
    // The loaders end the program on a missing picture: the first name of slot 0 is missing
    // here, so loading ends there with its log line.
    EXPECT_EXIT(
        {
            Error error;
            errorObject = &error;
            ImageSet set;
            (void)set.Load();
        },
        ::testing::ExitedWithCode(1), "Cannot load BitMap: hlpiup");
}

} // namespace
