// The password screen and the refused-nickname screen.
#include "screens/BadNickName.h"
#include "screens/Password.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace logontest {

namespace {
using screentest::put;
using screentest::ScreenTest;
using screentest::slurp;

// Points inside the buttons and the tick box. The password screen and the refused-nickname screen
// share a layout, so kCancel and kRegister are the same point, and which button it hits depends on
// the screen that is open.
constexpr Point kContinue(353, 368);
constexpr Point kCancel(353, 338);
constexpr Point kStore(356, 251);
constexpr Point kReturn(353, 290);
constexpr Point kRegister(353, 338);
constexpr Point kQuit(587, 63);

class PasswordTest : public ScreenTest {
  protected:
    // The screen goes first, while what the fixture set up for it to use still stands.
    void TearDown() override {
        screen.reset();
        ScreenTest::TearDown();
    }
    std::unique_ptr<Password> screen;
};

TEST_F(PasswordTest, ContinueChecksStoresAndOnlyTouchesUsersIniWhenAsked) {
    struct Row {
        const char* typed;
        bool store;
        bool byEnter;
        // The kind of the one message the owner must get. Mdisperror means the entry was refused,
        // and then reason gives the start of the text.
        uint16_t sent;
        const char* reason;
        const char* users; // a line users.ini holds afterwards, "" for unchanged
    } rows[] = {
        {"Pass1", false, false, kind::Mvk_connect, "", ""},
        {"Pass1", false, true, kind::Mvk_connect, "", ""},
        {"Pass1", true, false, kind::Mvk_connect, "", "ZED=PASS1"},
        {"abcdefghi", true, false, kind::Mdisperror, "[Passwords must have 8 or fewer characters,",
         ""},
        {"", false, true, kind::Mdisperror, "[You must enter a password,", ""},
    };
    // Each row writes users.ini afresh, resets the parameters and builds a new screen, so a
    // password stored by one row cannot show up in the next.
    for (const Row& r : rows) {
        put("users.ini", screentest::kUsers);
        param->nickname = "zed";
        param->password = "";
        screen = std::make_unique<Password>(owner->self());
        drain();
        type(screen.get(), r.typed);
        // A click anywhere but on the field takes its focus away, so the box is ticked last.
        if (r.store) click(screen.get(), kStore);
        // Enter is pressed only when the box was not ticked: the tick takes the focus from the
        // field, so a ticked row has to go by the button.
        if (r.byEnter && !r.store)
            key(screen.get(), 13);
        else
            click(screen.get(), kContinue);
        drain();
        // Exactly one message: a refusal must not be followed by a connect, nor a connect come
        // with an error.
        ASSERT_EQ(owner->got.size(), 1u) << r.typed;
        EXPECT_EQ(owner->got[0].kind, r.sent) << r.typed;
        if (r.sent == kind::Mvk_connect) {
            // Remembering turns both into capitals; otherwise the password stays as typed.
            EXPECT_STREQ(param->password.c_str(), r.store ? "PASS1" : r.typed);
        } else {
            // rfind with position 0 can match only at the very start, so this asks whether the
            // body begins with the reason. What follows the comma is left unchecked.
            EXPECT_EQ(owner->got[0].body.rfind(r.reason, 0), 0u) << owner->got[0].body;
        }
        if (*r.users) {
            EXPECT_NE(slurp("users.ini").find(r.users), std::string::npos) << slurp("users.ini");
        } else {
            // The whole file is compared. This covers the nine-letter password too: the box is
            // ticked, yet the length is refused, so nothing may be written.
            EXPECT_EQ(slurp("users.ini"), screentest::kUsers) << r.typed;
        }
        owner->got.clear();
        screen.reset();
    }
}

// The file is removed only after the screen is built, so the store that Continue attempts has
// nothing to work on. The failure must come back as the single message, with no Mvk_connect beside
// it.
TEST_F(PasswordTest, APasswordThatCannotBeRememberedStartsNoConnection) {
    param->nickname = "zed";
    screen = std::make_unique<Password>(owner->self());
    std::remove("users.ini");
    type(screen.get(), "pw");
    click(screen.get(), kStore);
    click(screen.get(), kContinue);
    drain();
    ASSERT_EQ(owner->got.size(), 1u);
    EXPECT_EQ(owner->got[0].body.rfind("[Error storing password,", 0), 0u);
    // Cancel still goes back.
    click(screen.get(), kCancel);
    drain();
    // The list was not cleared after the error, so only its last entry is the answer to Cancel.
    EXPECT_EQ(owner->kinds().back(), kind::Mpassword_cancel);
}

// A nickname that cannot be a key of users.ini is never kept: asked to remember its password,
// the screen says so and starts nothing; without the tick the player connects as ever.
TEST_F(PasswordTest, ANicknameThatCannotBeKeptSaysThePasswordWasNotStored) {
    put("users.ini", screentest::kUsers);
    param->nickname = "1abc";
    screen = std::make_unique<Password>(owner->self());
    drain();
    type(screen.get(), "pw");
    click(screen.get(), kStore);
    click(screen.get(), kContinue);
    drain();
    ASSERT_EQ(owner->got.size(), 1u);
    EXPECT_EQ(owner->got[0].kind, kind::Mdisperror);
    EXPECT_EQ(owner->got[0].body.rfind("[Error storing password,", 0), 0u) << owner->got[0].body;
    EXPECT_EQ(slurp("users.ini"), screentest::kUsers) << "nothing was stored";
    owner->got.clear();
    // A second click on the box takes the tick away. With the list cleared and the same nickname
    // and password still in place, Continue now sends the connect and nothing else.
    click(screen.get(), kStore);
    click(screen.get(), kContinue);
    drain();
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mvk_connect});
}

class BadNickNameTest : public ScreenTest {
  protected:
    // The fixture owns the screen, and the pointer returned is good only until the next open or
    // reset. The new screen is built before the assignment destroys the old one, so a test that
    // must not have two alive resets first.
    BadNickName* open(const char* reason) {
        screen = std::make_unique<BadNickName>(owner->self(), String(reason));
        drain();
        return screen.get();
    }
    void TearDown() override {
        screen.reset();
        ScreenTest::TearDown();
    }
    std::unique_ptr<BadNickName> screen;
};

TEST_F(BadNickNameTest, TheReasonIsShownWithTheAdviceToRegister) {
    param->nickname = "ALF";
    param->password = "WRONG";
    BadNickName* s = open("bad password");
    EXPECT_STREQ(s->nameField()->GetText(), "ALF");
    EXPECT_STREQ(s->passwordField()->GetText(), "WRONG");
    ASSERT_EQ(owner->got.size(), 1u);
    // The screen adds its advice to the reason and closes the body with its own id and a 1: for id
    // 7 it reads "[bad password. If a new player, please register.,7,1]".
    EXPECT_EQ(owner->got[0].body, "[bad password. If a new player, please register.," +
                                      std::to_string(s->self().value()) + ",1]");
    screen.reset();
    owner->got.clear();
    open("");
    EXPECT_TRUE(owner->got.empty()) << "no reason, no error screen";
}

// The 27-character name with underscores would fail the nickname screen's checks on length and
// letters, but passes here. Only an empty field is refused, by either button, and Quit works
// whatever the fields hold.
TEST_F(BadNickNameTest, ReturnAndRegisterNeedBothFieldsAndCheckNothingElse) {
    struct Row {
        const char* name;
        const char* password;
        Point at;
        uint16_t sent;
    } rows[] = {
        {"ALF", "PW", kReturn, kind::Mvk_login},
        {"ALF", "PW", kRegister, kind::Mbadnickname_register},
        {"a_very_long_nickname_indeed", "PW", kReturn, kind::Mvk_login},
        {"ALF", "", kReturn, kind::Mdisperror},
        {"", "PW", kRegister, kind::Mdisperror},
        {"ALF", "PW", kQuit, kind::Mbadnickname_quit},
    };
    for (const Row& r : rows) {
        param->nickname = r.name;
        param->password = r.password;
        BadNickName* s = open("");
        // The parameters are emptied once the screen has copied them into its fields. What they
        // hold after the click can then only have been written back by the screen.
        param->nickname = "";
        param->password = "";
        click(s, r.at);
        drain();
        ASSERT_EQ(owner->got.size(), 1u) << r.name;
        EXPECT_EQ(owner->got[0].kind, r.sent) << r.name;
        if (r.sent == kind::Mdisperror) {
            // One text serves for both cases, a missing nickname and a missing password.
            EXPECT_EQ(owner->got[0].body.rfind("[You Must Enter a Nickname and Password,", 0), 0u);
        } else if (r.sent != kind::Mbadnickname_quit) {
            EXPECT_STREQ(param->nickname.c_str(), r.name);
            EXPECT_STREQ(param->password.c_str(), r.password);
        }
        EXPECT_EQ(slurp("users.ini"), screentest::kUsers) << "nothing written";
        owner->got.clear();
        screen.reset();
    }
}

} // namespace

} // namespace logontest
