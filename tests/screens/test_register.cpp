// The registration form on its own: its two modes, the rules of every field, the requests the
// client API refuses at once, and the answers as they reach it on "A". The road to the test
// service is in test_register_road.cpp.
#include "message/RecordTable.h"
#include "screens/Register.h"
#include "service/record.h"
#include "tests/screens/screen_fixture.h"
#include "ui/BitMap.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/TextBox.h"

#include <cstring>

// This file's own names, kept apart from those of the other files of its test program.
namespace registertest {

namespace {
using screentest::put;
using screentest::ScreenTest;
using screentest::slurp;

constexpr Point kRegisterOrSave(353, 368);
constexpr Point kCancel(354, 406);
constexpr Point kQuit(587, 63);
constexpr Point kHelp(57, 424);
constexpr Point kNews(115, 424);
constexpr Point kVorn(588, 421);
constexpr Point kNameField(300, 91);

class RegisterTest : public ScreenTest {
  protected:
    Register* open(int mode, const char* nickname = "newbie", const char* password = "pw") {
        param->nickname = nickname;
        param->password = password;
        screen = std::make_unique<Register>(owner->self(), mode);
        drain();
        return screen.get();
    }
    void TearDown() override {
        screen.reset();
        ScreenTest::TearDown();
    }
    // The owner's messages of the kind, in order.
    std::vector<std::string> bodies(uint16_t kind) const {
        std::vector<std::string> out;
        for (const screentest::Got& g : owner->got)
            if (g.kind == kind) out.push_back(g.body);
        return out;
    }
    std::string errorOf(const char* text) const {
        return "[" + std::string(text) + "," + std::to_string(screen->self().value()) + ",1]";
    }
    static int cursor() { return displaySet->display->Cursor(); }
    std::unique_ptr<Register> screen;
};

TEST_F(RegisterTest, EachModeHasItsOwnButtonsAndTheNicknameIsOnlyTypedWhenRegistering) {
    struct Row {
        int mode;
        Point at;
        uint16_t sent; // 0: nothing reaches the owner
    } rows[] = {
        {0, kQuit, kind::Mregister_quit},
        {0, kNews, 0},
        {0, kCancel, 0},
        {0, kHelp, kind::Mhelp},
        {0, kVorn, kind::Mabout},
        {1, kQuit, 0},
        {1, kNews, kind::Mnews},
        {1, kCancel, kind::Mregister_end},
        {1, kHelp, kind::Mhelp},
        {1, kVorn, kind::Mabout},
    };
    for (const Row& r : rows) {
        Register* s = open(r.mode);
        // Built: the owner is greyed first.
        ASSERT_FALSE(owner->got.empty());
        EXPECT_EQ(owner->got[0].kind, kind::Mgrey);
        owner->got.clear();
        if (r.mode != 0) {
            // The record could not be asked for without a line: that is shown, and the form
            // takes clicks again.
            EXPECT_EQ(s->busy(), Register::Idle);
            owner->got.clear();
        }
        // Typing starts in the password field.
        type(s, "x");
        EXPECT_STREQ(s->passwordField()->GetText(), "pwx");
        click(s, r.at);
        drain();
        if (r.sent == 0) {
            EXPECT_TRUE(owner->got.empty()) << r.mode << " " << r.at.x;
        } else {
            ASSERT_EQ(owner->got.size(), 1u) << r.mode << " " << r.at.x;
            EXPECT_EQ(owner->got[0].kind, r.sent);
            if (r.sent == kind::Mhelp || r.sent == kind::Mabout || r.sent == kind::Mnews) {
                EXPECT_EQ(owner->got[0].body, "[" + std::to_string(s->self().value()) + "]");
            }
        }
        // A click takes the nickname field only when registering.
        click(s, kNameField);
        key(s, 261); // End
        type(s, "y");
        EXPECT_STREQ(s->nameField()->GetText(), r.mode == 0 ? "newbiey" : "newbie");
        EXPECT_STREQ(s->passwordField()->GetText(), "pwx");
        screen.reset();
        drain();
        EXPECT_EQ(owner->kinds().back(), kind::Mrestore);
        owner->got.clear();
    }
}

TEST_F(RegisterTest, EveryFieldIsCheckedBeforeAnythingIsAskedOfTheService) {
    // What passes every rule reaches the client API, which refuses it at once here (there is
    // no line): that refusal is the sign that the record was let through.
    const char* const passed = "operation failed";
    const std::string tooLong(29, 'x');
    struct Row {
        const char* what;
        Field* (Register::*field)() const;
        std::string text;
        const char* reason;
    } rows[] = {
        {"everything fine", &Register::firstField, "Fred", passed},
        {"no nickname", &Register::nameField, "", "You must enter a nickname"},
        {"an underscore", &Register::nameField, "fred_b", "Nicknames must be alphanumeric"},
        {"16 characters", &Register::nameField, "abcdefghijklmnop",
         "Nicknames must have 15 or fewer characters"},
        {"15 characters", &Register::nameField, "abcdefghijklmno", passed},
        {"no password", &Register::passwordField, "", "You must enter a password"},
        {"9 characters", &Register::passwordField, "abcdefghi",
         "Passwords must have 8 or fewer characters"},
        {"a long first name", &Register::firstField, tooLong,
         "First names must have 28 or fewer characters"},
        {"28 of the first name", &Register::firstField, std::string(28, 'y'), passed},
        {"a long postcode", &Register::postcodeField, "AB12 3CDE",
         "Postcodes must have 8 or fewer characters"},
        {"a postcode of 8", &Register::postcodeField, "AB12 3CD", passed},
        {"a long call-back number", &Register::callbackField, "0123456789012345",
         "Call-back numbers must have 15 or fewer characters"},
        {"a character no record carries", &Register::firstField,
         "Fr\xE9"
         "d",
         "First names must be letters, digits and punctuation"},
    };
    for (const Row& r : rows) {
        Register* s = open(0);
        Field* f = (s->*r.field)();
        ASSERT_GE(f->Capacity(), int32_t(r.text.size())) << r.what << ": the field must hold it";
        (void)f->SetText(r.text.c_str());
        click(s, kRegisterOrSave);
        drain();
        ASSERT_EQ(owner->count(kind::Mdisperror), 1) << r.what;
        EXPECT_EQ(bodies(kind::Mdisperror)[0], errorOf(r.reason)) << r.what;
        // Nothing changed: the player corrects the form and presses again.
        EXPECT_EQ(s->busy(), Register::Idle) << r.what;
        EXPECT_EQ(cursor(), 0) << r.what;
        EXPECT_EQ(f->GetText(), r.text) << r.what;
        owner->got.clear();
        screen.reset();
        drain();
        owner->got.clear();
    }
}

TEST_F(RegisterTest, AnAddressLineOrCvTooLongForTheRecordIsRefusedToo) {
    Register* s = open(0);
    ASSERT_GE(s->addressField(2)->Capacity(), 36);
    (void)s->addressField(2)->SetText(std::string(36, 'a').c_str());
    click(s, kRegisterOrSave);
    drain();
    EXPECT_EQ(bodies(kind::Mdisperror).at(0),
              errorOf("Address lines must have 35 or fewer characters"));
    (void)s->addressField(2)->SetText(std::string(35, 'a').c_str());
    owner->got.clear();
    // The CV's lines joined by line breaks must fit the record's 200 characters.
    TextBox* cv = s->cvBox();
    std::string text;
    for (int i = 0; i < cv->GetCount(); ++i) text += std::string(80, 'c') + "\n";
    (void)cv->SetText(text.c_str());
    char joined[2048];
    (void)cv->GetText(joined, sizeof joined - 1);
    click(s, kRegisterOrSave);
    drain();
    if (std::strlen(joined) > 200) {
        EXPECT_EQ(bodies(kind::Mdisperror).at(0), errorOf("CVs must have 200 or fewer characters"));
    } else {
        EXPECT_EQ(bodies(kind::Mdisperror).at(0), errorOf("operation failed"))
            << "a CV box that cannot hold more than the record is let through";
    }
}

// 300 keys into the CV, in either mode: the box stops at the 200 characters the record holds,
// its line breaks counted, or at what its lines show (23 W's a line), every line from its
// first letter; the registration lets the CV through to the client API, which refuses it only
// for want of a line. For want of a line no details came, and none are saved.
TEST_F(RegisterTest, TheCvBoxTakesWhatTheRecordHoldsAndNoMore) {
    std::string pairs;
    for (int i = 0; i < 150; ++i) pairs += "ai";
    const std::string likes = "Likes draughts";
    const struct {
        const char* what;
        int mode;
        std::string keys; // '\r' is Enter
        std::string sent;
    } rows[] = {
        {"registering", 0, pairs, pairs.substr(0, 200)},
        {"my details", 1, pairs, pairs.substr(0, 200)},
        {"a line of its own", 0, likes + "\r" + std::string(300 - likes.size(), 'i'),
         likes + "\n" + std::string(200 - likes.size() - 1, 'i')},
        {"wide letters: what the lines show", 0, std::string(300, 'W'), std::string(4 * 23, 'W')},
    };
    for (const auto& r : rows) {
        Register* s = open(r.mode, "ALF", "secret");
        owner->got.clear();
        TextBox* cv = s->cvBox();
        click(s, Point(300, 244));
        ASSERT_EQ(cv->FocusedLine(), 0) << r.what;
        for (char c : r.keys) key(s, c == '\r' ? 13 : c);
        char text[512];
        ASSERT_EQ(cv->GetText(text, int(sizeof text) - 1), 1) << r.what;
        EXPECT_EQ(std::string(text), r.sent) << r.what;
        for (int i = 0; i < cv->GetCount(); ++i) {
            EXPECT_EQ(cv->Line(i)->Scroll(), 0) << r.what << ": line " << i;
            EXPECT_GT(cv->GetField(i)[0], 0) << r.what << ": the box is full to its last line";
        }
        click(s, kRegisterOrSave);
        drain();
        EXPECT_EQ(bodies(kind::Mdisperror),
                  std::vector<std::string>{
                      errorOf(r.mode == 0 ? "operation failed" : kDetailsNotArrivedText)})
            << r.what;
        screen.reset();
        drain();
        owner->got.clear();
    }
}

// A blank typed where the CV's first row of letters ends a pixel or two short of the box's
// edge, in the player's own font: less room than the blank and the cursor after it. The blank
// is taken and saved, and the picture of the box shows it (the cursor moves on); the Backspace
// that takes it away brings the picture back to the pixel.
TEST_F(RegisterTest, ABlankAtTheEndOfACvRowMovesTheCursorWhereItShows) {
    Register* s = open(1, "ALF", "secret");
    TextBox* cv = s->cvBox();
    const Font& font = *displaySet->normal_font;
    const int width = cv->GetRect().width, blank = font.CharWidth(' '),
              cursor = displaySet->text_cursor->Size().x;
    // Letters whose row leaves room for the blank but not for the cursor after it.
    std::string letters;
    for (int n = 0; n < 80 && letters.empty(); ++n)
        for (int l = 0; l <= n; ++l) {
            const std::string t = std::string(size_t(n - l), 'e') + std::string(size_t(l), 'l');
            const int w = font.Width(t.c_str());
            if (w + blank <= width && w + blank + cursor > width) {
                letters = t;
                break;
            }
        }
    ASSERT_FALSE(letters.empty());
    click(s, Point(300, 244));
    ASSERT_EQ(cv->FocusedLine(), 0);
    for (char c : letters) key(s, c);
    ASSERT_STREQ(cv->GetField(0), letters.c_str()) << "the letters fill the first row";
    const Rect box = cv->GetRect();
    const std::vector<int> before = pixels(box.x, box.y, box.width, box.height);
    key(s, ' ');
    char text[512];
    ASSERT_EQ(cv->GetText(text, int(sizeof text) - 1), 1);
    EXPECT_EQ(std::string(text), letters + " ") << "taken and saved";
    EXPECT_NE(pixels(box.x, box.y, box.width, box.height), before) << "and shown";
    key(s, 8);
    ASSERT_EQ(cv->GetText(text, int(sizeof text) - 1), 1);
    EXPECT_EQ(std::string(text), letters);
    EXPECT_EQ(pixels(box.x, box.y, box.width, box.height), before) << "the Backspace puts it back";
}

TEST_F(RegisterTest, ARequestTheClientApiRefusesAtOnceLeavesTheFormIdleWithItsText) {
    struct Row {
        const char* what;
        int mode;
        bool apiOpen;
    } rows[] = {
        {"a find with no line", 1, true},
        {"a create with no line", 0, true},
        {"a save before the details came", 1, true},
    };
    for (const Row& r : rows) {
        if (!r.apiOpen) (void)vkClose();
        Register* s = open(r.mode, "ALF", "secret");
        if (std::strstr(r.what, "find")) {
            // Asked for when first drawn.
            ASSERT_EQ(owner->count(kind::Mdisperror), 1) << r.what;
        } else {
            owner->got.clear();
            (void)s->firstField()->SetText("Alf");
            click(s, kRegisterOrSave);
            drain();
            ASSERT_EQ(owner->count(kind::Mdisperror), 1) << r.what;
        }
        // Saved without them, the blank fields would blank the player's record.
        EXPECT_EQ(
            bodies(kind::Mdisperror)[0],
            errorOf(std::strstr(r.what, "save") ? kDetailsNotArrivedText : "operation failed"))
            << r.what;
        EXPECT_EQ(s->busy(), Register::Idle) << r.what;
        EXPECT_EQ(cursor(), 0) << r.what << ": the pointer, not the wait cursor";
        EXPECT_STREQ(s->passwordField()->GetText(), "secret") << r.what;
        // Clicks count again.
        owner->got.clear();
        click(s, kHelp);
        drain();
        EXPECT_EQ(owner->count(kind::Mhelp), 1) << r.what;
        owner->got.clear();
        screen.reset();
        drain();
        owner->got.clear();
        if (!r.apiOpen) {
            ASSERT_EQ(vkOpen(), 0);
        }
    }
}

TEST_F(RegisterTest, AnswersOfTheServiceEndTheFormOrShowItsReason) {
    put("users.ini", "[default]\n  nickname=ALF\n[users]\n  ALF=OLD\n");
    struct Row {
        const char* what;
        int mode;
        Message* answer;
        uint16_t sent;
        const char* users; // users.ini afterwards
    };
    Acreate created(String("player"), apiRecordHandle);
    Aupdate updated(String("player"), apiRecordHandle);
    Merror refused(String("Nickname already in use"));
    Mtime time;
    Row rows[] = {
        {"created, not listed", 0, &created, kind::Mregister_end,
         "[default]\n  nickname=ALF\n[users]\n  ALF=OLD\n"},
        {"created, listed", 0, &created, kind::Mregister_end,
         "[default]\n  nickname=ALF\n[users]\n  ALF=NEWPW\n"},
        {"updated", 1, &updated, kind::Mregister_end,
         "[default]\n  nickname=ALF\n[users]\n  ALF=NEWPW\n"},
        {"refused", 0, &refused, kind::Mdisperror,
         "[default]\n  nickname=ALF\n[users]\n  ALF=OLD\n"},
        {"not its own", 0, &time, kind::Mtime, "[default]\n  nickname=ALF\n[users]\n  ALF=OLD\n"},
    };
    for (const Row& r : rows) {
        put("users.ini", "[default]\n  nickname=ALF\n[users]\n  ALF=OLD\n");
        const bool listed = std::strstr(r.what, "not listed") == nullptr;
        Register* s = open(r.mode, listed ? "alf" : "zed", "newpw");
        (void)s->callbackField()->SetText("01234");
        owner->got.clear();
        s->service(r.answer);
        drain();
        ASSERT_EQ(owner->got.size(), 1u) << r.what;
        EXPECT_EQ(owner->got[0].kind, r.sent) << r.what;
        EXPECT_EQ(slurp("users.ini"), r.users) << r.what;
        if (r.sent == kind::Mdisperror) {
            EXPECT_EQ(owner->got[0].body, errorOf("Nickname already in use"));
        }
        if (r.answer == &updated) {
            EXPECT_STREQ(param->callbackNumber.c_str(), "01234");
        }
        if (r.sent == kind::Mregister_end) {
            EXPECT_STREQ(param->password.c_str(), "NEWPW") << r.what << ": in capitals";
            EXPECT_EQ(cursor(), 0);
        }
        screen.reset();
        drain();
        owner->got.clear();
    }
}

TEST_F(RegisterTest, AFoundRecordNotWaitedForChangesNothing) {
    Register* s = open(1, "ALF", "typed");
    ASSERT_EQ(s->busy(), Register::Idle);
    player found;
    std::memset(&found, 0, sizeof found);
    std::strcpy(found.nickname, "ALF");
    std::strcpy(found.password, "STORED");
    std::strcpy(found.firstname, "Alf");
    const int32_t handle = recordTable().add(&found);
    Afind late(String("player"), handle);
    s->service(&late);
    recordTable().remove(handle);
    EXPECT_STREQ(s->passwordField()->GetText(), "typed");
    EXPECT_STREQ(s->firstField()->GetText(), "");
}

} // namespace

} // namespace registertest
