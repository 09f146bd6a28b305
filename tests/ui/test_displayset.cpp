/*
 * Runs DisplaySet::Start against resource and palette files written for each test, then checks
 * what it built, what it reported and which video mode it left. The fixture's files() writes those
 * files, leaving out chosen names, and start() runs the set while capturing the standard error
 * stream. A successful start has to end in graphics mode with its frames, cursor and fonts made. A
 * start that fails at some step, a Stop and a fatal error each have to leave no display and put
 * the text mode back.
 */
#include "base/Error.h"
#include "platform/input.h"
#include "tests/ui/display_fixture.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/Frame.h"

#include <set>
#include <string>
#include <vector>

namespace {

class DisplaySetTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc_input_reset();
        pc_mouse_set_present(true);
    }
    void TearDown() override {
        // The fatal test points this global at a DisplaySet local to its body, which is gone by
        // the time TearDown runs, so the pointer is cleared before anything else.
        displaySet = nullptr;
        pc_mouse_set_present(true);
        img_reset();
        MachineTest::TearDown();
    }
    // Everything the display set loads, less the names given.
    void files(const std::set<std::string>& missing) {
        // Leaving out "norm" drops both norm32 and norm42, while "norm42" drops that one picture.
        // A name that matches no entry and neither file, such as "mouse", leaves everything
        // written.
        std::vector<ResEntry> entries;
        auto add = [&](ResEntry e) {
            // "norm" stands for every picture of that font.
            if (!missing.count(e.name) && !(missing.count("norm") && e.name.rfind("norm", 0) == 0))
                entries.push_back(e);
        };
        for (const char* c : {"hand2", "hand1", "waitcurs", "pointer2", "pointer1"})
            add(solid_entry(c, 4, 4, 0));
        add(solid_entry("textcurs", 1, 10, 255));
        for (const char* stem : {"norm", "high", "icon", "stat"})
            add(solid_entry(std::string(stem) + "32", 7, 10, 40));
        add(solid_entry("norm42", 7, 10, 42));
        if (!missing.count("vornakel.res")) write_file("vornakel.res", res_bytes(entries));
        if (!missing.count("vornakel.pal")) write_file("vornakel.pal", palette_bytes());
    }
    // Returns the result of Start, 0 for success or -1 for failure, and puts what was written to
    // the standard error stream in *errors.
    int start(DisplaySet& set, std::string* errors) {
        ::testing::internal::CaptureStderr();
        int result = set.Start(); // the screens' form: the mode the set keeps
        *errors = ::testing::internal::GetCapturedStderr();
        return result;
    }
};

TEST_F(DisplaySetTest, StartBuildsTheDisplayFramesCursorAndFonts) {
    files({});
    DisplaySet set;
    std::string errors;
    ASSERT_EQ(start(set, &errors), 0) << errors;
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("failed")));
    ASSERT_NE(set.display, nullptr);
    EXPECT_EQ(set.display->Cursor(), kCursorPointer);
    EXPECT_EQ(set.full_frame->GetRect(), Rect(0, 0, 640, 480));
    // The arguments are x, y, width and height, so this frame covers columns 102 to 596 and rows
    // 120 to 389.
    EXPECT_EQ(set.help_frame->GetRect(), Rect(102, 120, 495, 270));
    EXPECT_EQ(set.about_frame->GetRect(), Rect(190, 145, 320, 230));
    for (Font* f : {set.normal_font, set.high_font, set.hotfont, set.password_font,
                    set.clubtype_font, set.status_font})
        EXPECT_NE(f, nullptr);
    EXPECT_NE(set.text_cursor, nullptr);
    EXPECT_TRUE(pc_video_frame().graphics);
    set.Stop();
    EXPECT_EQ(set.display, nullptr);
    EXPECT_EQ(pc_video_bios_mode(), kTextMode) << "the screen is back in the mode found";
    set.Stop(); // a second stop has nothing to delete
    EXPECT_EQ(set.display, nullptr);
}

TEST_F(DisplaySetTest, EachFailingStepReportsAndGivesTheScreenBack) {
    struct Case {
        const char* missing;
        const char* tail;  // the end of what goes to the standard error stream
        bool fonts_before; // the fonts before status were made
    };
    // With "norm" missing the first font load fails. With only "norm42" missing the set gets past
    // all the other fonts and fails at the password font, which is made after the status font.
    const Case cases[] = {
        {"mouse", "Mouse initialisation failed\n", false},
        {"vornakel.res", "preload_iamges failed\n", false},
        {"vornakel.pal", "new Display failed\nunable to load palette vornakel\n", false},
        {"textcurs", "new cursor bitmap failed\n", false},
        {"norm", "load_font 1 failed\n", false},
        {"high32", "load_font 2 failed\n", false},
        {"icon32", "clubtype_font failed\n", false},
        {"stat32", "status_font failed\n", true},
        {"norm42", "make_pw_font failed\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // Without this reset the image file of the round before would still count as open, and
        // img_open refuses a second one.
        img_reset();
        use_card("standard");
        pc_mouse_set_present(std::string(c.missing) != "mouse");
        // files() only writes, so a file left from the round before would stand in for the one
        // this round wants missing.
        std::remove("vornakel.res");
        std::remove("vornakel.pal");
        files({c.missing});
        DisplaySet set;
        std::string errors;
        EXPECT_EQ(start(set, &errors), -1);
        // Only the end is compared, so lines written by earlier steps do not matter.
        EXPECT_THAT(errors, ::testing::EndsWith(c.tail));
        EXPECT_EQ(set.display, nullptr);
        EXPECT_EQ(pc_video_bios_mode(), kTextMode) << "reported in text mode, where it shows";
        if (c.fonts_before) {
            EXPECT_NE(set.normal_font, nullptr);
            EXPECT_NE(set.clubtype_font, nullptr);
        }
        if (std::string(c.missing) == "stat32") {
            EXPECT_EQ(set.password_font, nullptr) << "not made after the status font failed";
        }
        if (std::string(c.missing) == "mouse") {
            EXPECT_EQ(img_directory(), nullptr) << "the image file was not opened";
        }
    }
}

TEST_F(DisplaySetTest, TheFatalPathGivesTheScreenBack) {
    files({});
    DisplaySet set;
    std::string errors;
    ASSERT_EQ(start(set, &errors), 0);
    displaySet = &set;
    Error error;
    ::testing::internal::CaptureStderr();
    // The call returns here instead of ending the process; the wish to exit is read back through
    // exitRequested() below.
    error.fatal("Cannot load Field: x", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot load Field: x\n");
    EXPECT_EQ(set.display, nullptr);
    EXPECT_EQ(pc_video_bios_mode(), kTextMode);
    EXPECT_EQ(error.exitRequested(), 1);
}

} // namespace
