/*
 * Runs the panel demonstration once under a script and judges it by two results: the lines it
 * writes to its error stream and the screenshot it leaves in the run folder. The text checks come
 * first and show that clicks and typing reached the widgets; the pixel checks then show that the
 * widgets were drawn. A bad exit code, an unreadable picture or a wrong size ends the test at
 * once, because the later checks depend on it.
 */
#include "tests/support/scripted_program.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kRunDir = std::string(VK_BINARY_DIR) + "/run";

// Runs the demonstration panel under a script, headless, where the built resources are.
// Returns its exit code, or -1 when it did not end normally; its error stream in *errors.
int run_demo(const std::string& script, std::string* errors) {
    return testscript::run_scripted_program(std::string(VK_BINARY_DIR) + "/tests/ui/panel_demo",
                                            std::string(VK_SOURCE_DIR) + "/tests/ui/scripts/" +
                                                script,
                                            kRunDir + "/" + script + ".err", errors);
}

TEST(PanelDemo, ClicksTypesScrollsAndStepsUnderAScript) {
    ASSERT_EQ(chdir(kRunDir.c_str()), 0) << "the built resources live here";
    std::string png = kRunDir + "/panel-demo.png";
    // A picture left by an earlier run would let the read below succeed even if this run saved
    // nothing.
    std::remove(png.c_str());
    std::string errors;
    ASSERT_EQ(run_demo("panel_demo.vks", &errors), 0) << errors;
    EXPECT_THAT(errors, ::testing::HasSubstr("label=clicked 2\n")) << "two clicks on the button";
    EXPECT_THAT(errors, ::testing::HasSubstr("name=Vornakel\n")) << "typed into the field";
    EXPECT_THAT(errors, ::testing::HasSubstr("top=2\n")) << "two clicks on the scroll button";
    // One substring holds both lines, so shown=0 must follow hours=0 directly.
    EXPECT_THAT(errors, ::testing::HasSubstr("hours=0\nshown=0\n")) << "22, 23, then round to 0";
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("selected=-1"))) << "a line picked";

    testscript::Screenshot shot;
    ASSERT_TRUE(testscript::read_screenshot(png, &shot)) << "the script saved it";
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 480u);
    auto px = [&](int x, int y) { return shot.px(x, y); };
    // Each widget's area shows text on its white ground: white and at least one other colour.
    struct Area {
        const char* what;
        int x, y, w, h;
    };
    for (Area a : {Area{"label", 150, 45, 150, 20}, Area{"field", 40, 100, 200, 20},
                   Area{"list", 40, 140, 250, 100}, Area{"spin field", 80, 280, 30, 20}}) {
        std::set<uint32_t> colours;
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) colours.insert(px(x, y));
        EXPECT_TRUE(colours.count(0xFFFFFFu)) << a.what;
        EXPECT_GE(colours.size(), 2u) << a.what;
    }
    // The button is checked only for two different colours, without asking for white as the text
    // areas do.
    std::set<uint32_t> button;
    for (int y = 40; y < 65; ++y)
        for (int x = 40; x < 100; ++x) button.insert(px(x, y));
    EXPECT_GE(button.size(), 2u) << "the button's picture is drawn";
    std::remove(png.c_str());
}

} // namespace
