// The nickname screen: what it shows, Connect by button and by Enter, picking a known
// nickname, and the configuration it rebuilds from the files.
#include "screens/NickName.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace nicknametest {

namespace {
using screentest::put;
using screentest::ScreenTest;

// Points inside the controls: Connect in the dialog, the others on the bar that the screen shares
// through Common.
constexpr Point kConnect(353, 368);
constexpr Point kQuit(587, 63);
constexpr Point kHelp(57, 424);
constexpr Point kVorn(588, 421);
constexpr Point kNews(115, 424);

class NickNameTest : public ScreenTest {
  protected:
    // The drain lets the first drawing happen, which is when a text given here goes to the owner
    // as an error. Tests that call this in a loop build the new screen while the one before is
    // still alive, since the assignment destroys the old one last.
    NickName* open(const char* text = "") {
        screen = std::make_unique<NickName>(owner->self(), String(text));
        drain();
        return screen.get();
    }
    void TearDown() override {
        screen.reset();
        ScreenTest::TearDown();
    }
    std::unique_ptr<NickName> screen;
};

TEST_F(NickNameTest, ShowsTheCurrentNicknameAndTheKnownOnesAndNothingElseAtFirst) {
    param->nickname = "ALF";
    NickName* s = open();
    EXPECT_STREQ(s->nameField()->GetText(), "ALF");
    // The two names come from the fixture's users.ini and keep this order, on which the test that
    // picks the second line relies.
    ASSERT_EQ(s->names()->GetCount(), 2);
    EXPECT_STREQ(s->names()->GetField(0), "ALF");
    EXPECT_STREQ(s->names()->GetField(1), "BOB");
    EXPECT_TRUE(owner->got.empty()) << "an empty text shows no error screen";
    EXPECT_NE(log().find("NickName\nCommon\n"), std::string::npos);
    screen.reset();
    // The trace pins the order of destruction: the screen's own part, then Common, then the four
    // buttons one after another, and stop() last. The log is read only after the reset, since
    // these lines are written by the destructors.
    EXPECT_NE(log().find("~NickName\n~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\n"
                         "after ~vornbt\nNickName::stop()\n"),
              std::string::npos)
        << log();
}

TEST_F(NickNameTest, ATextGivenAtBuildingIsShownInTheErrorScreenWhenFirstDrawn) {
    NickName* s = open("Connection to Vornakel Failed");
    ASSERT_EQ(owner->got.size(), 1u);
    EXPECT_EQ(owner->got[0].kind, kind::Mdisperror);
    // The body is the text, the id of the sending screen and a 1, so for id 7 it ends in ",7,1]".
    EXPECT_EQ(owner->got[0].body,
              "[Connection to Vornakel Failed," + std::to_string(s->self().value()) + ",1]");
}

// A space is allowed and an underscore is not. The last name has 16 letters, one over the limit of
// 15. In the rows that connect, reason is not compared with anything.
TEST_F(NickNameTest, ConnectChecksTheNameThenStoresItAndTellsTheOwner) {
    struct Row {
        const char* typed;
        bool byEnter;
        uint16_t sent;
        const char* reason;
    } rows[] = {
        {"Fred Bloggs", false, kind::Mnickname_connect, ""},
        {"Fred Bloggs", true, kind::Mnickname_connect, "Enter does what Connect does"},
        {"", false, kind::Mdisperror, "[You must enter a nickname,"},
        {"bad_name", true, kind::Mdisperror, "[Nicknames must be alphanumeric,"},
        {"abcdefghijklmnop", false, kind::Mdisperror, "[Nicknames must have 15 or fewer"},
    };
    for (const Row& r : rows) {
        // Emptied so that the field starts blank and holds just what is typed, and so that a
        // nickname found afterwards must have been stored by Connect.
        param->nickname = "";
        NickName* s = open();
        type(s, r.typed);
        if (r.byEnter)
            key(s, 13);
        else
            click(s, kConnect);
        drain();
        ASSERT_EQ(owner->got.size(), 1u) << r.typed;
        EXPECT_EQ(owner->got[0].kind, r.sent) << r.typed;
        if (r.sent == kind::Mnickname_connect) {
            EXPECT_STREQ(param->nickname.c_str(), r.typed) << "stored as typed";
        } else {
            EXPECT_EQ(owner->got[0].body.rfind(r.reason, 0), 0u) << owner->got[0].body;
            // After a refusal the player can correct the entry instead of typing it again.
            EXPECT_STREQ(s->nameField()->GetText(), r.typed) << "the field keeps the text";
        }
        owner->got.clear();
    }
}

// Esc on the nickname screen is no key the screen or its owner takes: only Quit ends the
// program, and that is what the help page and the README tell the player.
TEST_F(NickNameTest, OnlyQuitEndsTheProgramAndThePagesSaySo) {
    NickName* s = open();
    type(s, "ALF");
    // 27 is the code of Esc. It must neither send a message nor change the field, and the click on
    // Quit then has to give the only message in the list.
    key(s, 27);
    drain();
    EXPECT_TRUE(owner->got.empty()) << "Esc reaches no one";
    EXPECT_STREQ(s->nameField()->GetText(), "ALF") << "nor the name field";
    click(s, kQuit);
    drain();
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mnickname_quit});
    for (const char* page : {"/assets/help/help.htm", "/README.md"}) {
        const std::string text = screentest::slurp(std::string(VK_SOURCE_DIR) + page);
        // The checks below look for text that must be absent and would all pass on an empty
        // string, so a page that could not be read has to fail here.
        ASSERT_FALSE(text.empty()) << page;
        EXPECT_EQ(text.find("Esc</b> on the first screen"), std::string::npos) << page;
        EXPECT_EQ(text.find("Esc or\nQuit"), std::string::npos) << page;
        EXPECT_EQ(text.find("Esc or Quit"), std::string::npos) << page;
    }
}

TEST_F(NickNameTest, TheCommonBarAsksTheOwnerAndNewsIsGrey) {
    struct Row {
        Point at;
        // The kind expected from the click, with 0 standing for no message at all.
        uint16_t sent;
    } rows[] = {
        {kHelp, kind::Mhelp}, {kQuit, kind::Mnickname_quit}, {kVorn, kind::Mabout}, {kNews, 0}};
    for (const Row& r : rows) {
        NickName* s = open();
        click(s, r.at);
        drain();
        if (r.sent == 0) {
            EXPECT_TRUE(owner->got.empty()) << "news is grey and in no list";
        } else {
            ASSERT_EQ(owner->got.size(), 1u);
            EXPECT_EQ(owner->got[0].kind, r.sent);
        }
        if (r.sent == kind::Mhelp || r.sent == kind::Mabout) {
            // Help and about carry the id of the screen that asked. The body of the quit message
            // is not checked.
            EXPECT_EQ(owner->got[0].body, "[" + std::to_string(s->self().value()) + "]");
        }
        owner->got.clear();
    }
}

TEST_F(NickNameTest, AKnownNicknamePickedFromTheListGoesIntoTheFieldWithNoLineLeftSelected) {
    NickName* s = open();
    click(s, Point(300, 250)); // the second line, BOB
    EXPECT_STREQ(s->nameField()->GetText(), "BOB");
    // -1 means no line is selected: the pick is copied into the field and the mark is taken off
    // again.
    EXPECT_EQ(s->names()->GetState(), -1);
    // A press that slides off a button and is released elsewhere does nothing.
    Mmouse_ldown down(kConnect.x, kConnect.y);
    // The three messages are handed to the screen one by one, since press and release must fall on
    // different points: down on Connect, a move to (10, 10), up there. The name field holds BOB,
    // so a Connect that did fire would show up as a message.
    s->service(&down);
    Mmouse_move away(10, 10);
    s->service(&away);
    Mmouse_lup up(10, 10);
    s->service(&up);
    drain();
    EXPECT_TRUE(owner->got.empty());
}

TEST_F(NickNameTest, TheRebuiltConfigurationKeepsTheOptionsGivenAtStart) {
    // The file lacks the number and the speed is not a number: the command line's stand.
    put("vornakel.ini", "[comms]\n  port=COM2\n  speed=fast\n[modem]\n  init=ATZ\n");
    // Static, as the dial parameters hold a pointer to the array and not a copy.
    static char program[] = "client", n[] = "-n", number[] = "5551234", s[] = "-s",
                speed[] = "2400", cvec[] = "-cvec", vector[] = "96";
    static char* argv[] = {program, n, number, s, speed, cvec, vector};
    const DialParams saved = dialParams;
    // The screen has no command line of its own. When it rebuilds the configuration it takes the
    // options from here, so they must be in place before open().
    dialParams.argc = 7;
    dialParams.argv = argv;
    open();
    EXPECT_STREQ(param->dialNumber.c_str(), "5551234");
    EXPECT_EQ(param->speed, 2400);
    // Reading goes line by line and ends at "speed=fast". COM2 stood before that line and counts,
    // while number and speed come from -n and -s.
    EXPECT_EQ(param->port, 2) << "read from the file before it stopped";
    EXPECT_EQ(param->users.count(), 2) << "users.ini read again";
    dialParams = saved;
}

TEST_F(NickNameTest, SavedSettingsAreReadBoundAndTheClientApiReopened) {
    static char program[] = "client", cvec[] = "-cvec", vector[] = "96";
    static char* argv[] = {program, cvec, vector};
    const DialParams saved = dialParams;
    dialParams.argc = 3;
    dialParams.argv = argv;
    NickName* s = open();
    // Written after the screen was opened, so the values checked below can only come from the
    // reading that the save message sets off.
    put("vornakel.ini", "[comms]\n  port=COM3\n  speed=38400\n[modem]\n  init=AT&F\n"
                        "[dial]\n  prefix=0\n  number=777\n");
    Msetup_save save;
    // One message does all three steps before service returns: the file is read, the stack's
    // parameters are bound and the client API is opened. No drain is needed before the checks.
    s->service(&save);
    EXPECT_NE(vkState.open, 0);
    // COM3 counted from 0. Below, prefix "0" and number "777" are joined to "0777".
    EXPECT_EQ(dialParams.port, 2);
    EXPECT_EQ(dialParams.speed, 38400);
    EXPECT_STREQ(dialParams.number, "0777");
    EXPECT_STREQ(dialParams.init, "AT&F");
    EXPECT_EQ(dialParams.argc, 3) << "the command line of start-up stays";
    EXPECT_EQ(dialParams.argv, argv);
    // The dial parameters are global, so the copy taken at the start is put back for the tests
    // that follow.
    dialParams = saved;
}

} // namespace

} // namespace nicknametest
