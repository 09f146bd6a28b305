// The error display: its picture by kind, Continue, and an error answer while it is up.
#include "screens/DispError.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"

namespace {
using screentest::ScreenTest;

class DispErrorTest : public ScreenTest {};

TEST_F(DispErrorTest, TheKindChoosesThePictureAndAnyOtherKindIsASystemError) {
    struct Row {
        int kind;
        const char* picture;
    } rows[] = {{0, "generror"}, {1, "apperror"},  {2, "syserror"},
                {3, "syserror"}, {-1, "syserror"}, {1000, "syserror"}};
    for (const Row& r : rows) {
        EXPECT_STREQ(DispError::pictureOf(r.kind), r.picture) << r.kind;
        // Built and drawn with such a kind, the dialog shows, and goes, without harm.
        auto* dialog = new DispError("text", owner->self(), r.kind);
        drain();
        delete dialog;
        drain();
    }
    EXPECT_EQ(owner->count(kind::Mgrey), 6);
    EXPECT_EQ(owner->count(kind::Mrestore), 6);
}

TEST_F(DispErrorTest, OnlyContinueAcknowledgesAndTheScreenUnderneathComesBack) {
    const int before = pixel(150, 200);
    auto* dialog = new DispError("Nicknames must be alphanumeric", owner->self(), 1);
    drain();
    EXPECT_NE(pixel(150, 200), before) << "the picture is drawn over the screen";
    EXPECT_STREQ(dialog->textField()->GetText(), "Nicknames must be alphanumeric");
    key(dialog, 13);
    key(dialog, 'x');
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0) << "Enter and letters do nothing";
    EXPECT_STREQ(dialog->textField()->GetText(), "Nicknames must be alphanumeric");
    click(dialog, Point(10, 10));
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0) << "a click beside the button";
    click(dialog, Point(334, 269));
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 1);
    delete dialog;
    drain();
    EXPECT_EQ(pixel(150, 200), before) << "the area under it is put back";
    EXPECT_EQ(owner->kinds().back(), kind::Mrestore);
}

TEST_F(DispErrorTest, AnErrorAnswerOpensASecondDialogWhoseContinueClosesOnlyIt) {
    auto* dialog = new DispError("first", owner->self(), 1);
    drain();
    Merror answer{String("database create failed")};
    dialog->service(&answer);
    drain();
    ASSERT_NE(dialog->second(), nullptr);
    // A second answer replaces the second dialog rather than leaking it with its channels.
    Merror again{String("database find failed")};
    dialog->service(&again);
    drain();
    ASSERT_NE(dialog->second(), nullptr);
    EXPECT_STREQ(const_cast<DispError*>(dialog->second())->textField()->GetText(),
                 "database find failed");
    // The newest dialog takes the clicks: Continue closes it, not the first.
    click(const_cast<DispError*>(dialog->second()), Point(334, 269));
    drain();
    EXPECT_EQ(dialog->second(), nullptr);
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 0);
    delete dialog;
    drain();
    const std::string text = log();
    size_t built = 0, gone = 0;
    for (size_t at = 0; (at = text.find("DispError\n", at)) != std::string::npos; ++at) ++built;
    for (size_t at = 0; (at = text.find("~DispError\n", at)) != std::string::npos; ++at) ++gone;
    EXPECT_EQ(gone, 3u) << "every dialog built was destroyed";
    EXPECT_EQ(built, 6u) << "each name line is also inside its ~ line";
}

TEST_F(DispErrorTest, OtherKindsClimbToTheOwner) {
    auto* dialog = new DispError("x", owner->self(), 0);
    drain();
    Mhelp help(77);
    dialog->service(&help);
    drain();
    EXPECT_EQ(owner->first(kind::Mhelp), "[77]");
    delete dialog;
}

} // namespace
