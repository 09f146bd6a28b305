// The setup dialog: what it reads from game.dat, modem.dat and vornakel.ini, its lists and
// windows, the checks of a save, the file a save writes, and the nickname screen around it.
#include "config/fileops.h"
#include "screens/Boot.h"
#include "screens/NickName.h"
#include "screens/Setup.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"
#include "ui/ListBox.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace setuptest {

namespace {
using screentest::put;
using screentest::ScreenTest;
using screentest::slurp;

// Each line holds name, directory and program. With Chess installed by kIni below, the available
// list is left with Draughts and Go, in that order.
const char* const kGameDat = "Chess,games\\chess,chess.exe\nDraughts,games\\draughts,dr.exe\n"
                             "Go,c:\\go,go.exe\n";
const char* const kModemDat = "\"Hayes compatible\",AT&F\nFast modem,AT&FX4\n";
// COM2 and 19200 are both the second button of their rows. ip_address, number and video are keys
// the screen does not set, there to prove that a save keeps them. Gone is a game game.dat does not
// list, and TZ differs from the value a save writes.
const char* const kIni = "[comms]\n  port=COM2\n  speed=19200\n  ip_address=localhost\n"
                         "[modem]\n  type=\"Hayes compatible\"\n  init=AT&F\n"
                         "[dial]\n  prefix=0\n  number=5550100\n[display]\n  video=vesa\n"
                         "[games]\n  Gone=x,y.exe\n  Chess=games\\chess,chess.exe\n"
                         "[locale]\n  TZ=GMT0\n";

// Places to press, in screen coordinates. The tests hit these widgets by position alone, so moving
// one in the dialog means changing its point here too.
constexpr Point kSave(349, 411);
constexpr Point kCancel(349, 437);
constexpr Point kAvailableUp(273, 64);
constexpr Point kAvailableDown(273, 101);
constexpr Point kAdd(335, 133);
constexpr Point kRemove(390, 133);
constexpr Point kInstalledUp(140, 179);
constexpr Point kInstalledDown(140, 216);
constexpr Point kCom4(529, 266);
constexpr Point k57600(515, 305);
constexpr Point kHelp(57, 424);
constexpr Point kVorn(588, 421);

// Each test starts from three readable files in the current directory and opens the screen itself,
// so it can change or remove a file first. The owner records each message it gets, and the tests
// judge the screen by those messages, its widgets and the file it writes.
class SetupTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        put("game.dat", kGameDat);
        put("modem.dat", kModemDat);
        put("vornakel.ini", kIni);
    }
    // The screen goes while its owner still exists, before the base takes the fixture down.
    // fileOps is global and one test replaces its rename, so it is put back here, which also
    // covers a test that an ASSERT ends early.
    void TearDown() override {
        screen.reset();
        fileOps = fileOpsDefault;
        ScreenTest::TearDown();
    }
    ::Setup* open() {
        // The new screen is built before the assignment deletes an old one, so a test that opens a
        // second screen resets the first beforehand. The drain then delivers what the constructor
        // sent, such as Mgrey and any read errors.
        screen = std::make_unique<::Setup>(owner->self());
        drain();
        return screen.get();
    }
    // The error texts the owner got, in order.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        // A body reads "[text,id,1]" with this screen's id. For id 5, "[No modem type,5,1]" has
        // the tail at 14, and substr(1, 13) gives "No modem type". Searching for the whole tail
        // from the end keeps commas inside a text, as in the bad path message. A body without the
        // tail is returned uncut, so a comparison with the plain text fails. The screen must still
        // exist, as its id is read here.
        const std::string tail = "," + std::to_string(screen->self().value()) + ",1]";
        for (const screentest::Got& g : owner->got) {
            if (g.kind != kind::Mdisperror) continue;
            const size_t at = g.body.rfind(tail);
            out.push_back(at == std::string::npos ? g.body : g.body.substr(1, at - 1));
        }
        return out;
    }
    // A press on line i of the box whose top left is (x, y).
    static void pick(Process* s, ListBox* box, int x, int y, int i) {
        const int h = box->RowHeight();
        click(s, Point(int16_t(x + 10), int16_t(y + h * i + h / 2)));
    }
    // The line counts from the top of the box, not from the start of the list, so after a scroll
    // the same number picks another entry. The corners must match where the dialog puts its boxes.
    void pickAvailable(int i) { pick(screen.get(), screen->availableBox(), 292, 57, i); }
    void pickInstalled(int i) { pick(screen.get(), screen->installedBox(), 160, 172, i); }
    void pickModem(int i) { pick(screen.get(), screen->modemBox(), 174, 259, i); }
    std::vector<std::string> lines(ListBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->GetCount(); ++i) out.push_back(box->GetField(i));
        return out;
    }
    // Owned here; the pointer open() returns is dead once this is reset.
    std::unique_ptr<::Setup> screen;
};

TEST_F(SetupTest, ItShowsWhatTheThreeFilesHold) {
    ::Setup* s = open();
    EXPECT_TRUE(errors().empty()) << owner->got.at(0).body;
    EXPECT_EQ(owner->got.at(0).kind, kind::Mgrey);
    ASSERT_EQ(s->installed().count(), 1) << "a [games] key that game.dat lacks is not shown";
    EXPECT_STREQ(s->installed().at(0)->name.c_str(), "Chess");
    // The field joins the ini's two columns with a backslash: games\chess and chess.exe.
    EXPECT_STREQ(s->pathField(0)->GetText(), "games\\chess\\chess.exe");
    EXPECT_STREQ(s->installedBox()->GetField(0), "Chess");
    ASSERT_EQ(s->available().count(), 2);
    EXPECT_STREQ(s->availableBox()->GetField(0), "Draughts");
    EXPECT_STREQ(s->availableBox()->GetField(1), "Go");
    EXPECT_STREQ(s->availableBox()->GetField(2), "") << "never the marker of an installed game";
    // lastShown is an inclusive index, so two games give 1 and an empty list gives -1.
    EXPECT_EQ(s->availableWindow().lastShown, 1);
    EXPECT_STREQ(s->modemBox()->GetField(0), "Fast modem");
    EXPECT_STREQ(s->modemBox()->GetField(1), "Hayes compatible");
    EXPECT_STREQ(s->modemField()->GetText(), "Hayes compatible");
    EXPECT_STREQ(s->initField()->GetText(), "AT&F");
    EXPECT_STREQ(s->phoneField()->GetText(), "0");
    // Button indices start at 0 and a state of 1 means down: exactly one button in each row may be
    // down.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->portButton(i)->GetState(), i == 1 ? 1 : 0) << i;
        EXPECT_EQ(s->speedButton(i)->GetState(), i == 1 ? 1 : 0) << i;
    }
    EXPECT_NE(log().find("Setup::Setup\nCommon\nSetup::populate()\n"), std::string::npos);
    // Typing goes to the dial prefix first.
    type(s, "9");
    EXPECT_STREQ(s->phoneField()->GetText(), "09");
    click(s, kHelp);
    click(s, kVorn);
    drain();
    EXPECT_EQ(owner->count(kind::Mhelp), 1);
    EXPECT_EQ(owner->count(kind::Mabout), 1);
    // Mrestore is sent as the screen goes and reaches the owner only with the drain that follows.
    screen.reset();
    drain();
    EXPECT_EQ(owner->kinds().back(), kind::Mrestore);
    EXPECT_NE(log().find("Setup::~Setup\n"), std::string::npos);
    EXPECT_NE(log().find("Setup::stop()\n"), std::string::npos);
}

// A game counts as installed only if both the ini and game.dat name it. Without game.dat both
// lists are therefore empty, although the ini still has Chess; without the ini all three games are
// available.
TEST_F(SetupTest, AFileThatCannotBeReadIsReportedAndTheRestStillShows) {
    struct Row {
        const char* file;
        const char* reason;
        int installed;
        int available;
    } rows[] = {
        {"game.dat", "Cannot read game.dat", 0, 0},
        {"modem.dat", "Cannot read modem.dat", 1, 2},
        {"vornakel.ini", "Cannot read vornakel.ini", 0, 3},
    };
    for (const Row& r : rows) {
        // All three files are written again for each row, because the row before removed one of
        // them.
        put("game.dat", kGameDat);
        put("modem.dat", kModemDat);
        put("vornakel.ini", kIni);
        std::remove(r.file);
        ::Setup* s = open();
        EXPECT_EQ(errors(), std::vector<std::string>{r.reason});
        EXPECT_EQ(s->installed().count(), r.installed) << r.file;
        EXPECT_EQ(s->available().count(), r.available) << r.file;
        EXPECT_EQ(s->installedWindow().lastShown, r.installed - 1) << r.file;
        owner->got.clear();
        screen.reset();
        drain();
        // Closing the screen has just added its Mrestore; this clear lets the next row start with
        // no messages.
        owner->got.clear();
    }
}

TEST_F(SetupTest, ASaveRewritesTheChoicesAndKeepsEverythingElse) {
    ::Setup* s = open();
    pickAvailable(1); // Go
    click(s, kAdd);
    click(s, kCom4);
    click(s, k57600);
    // Drops the Mgrey of the opening, so that the save's message can be compared as the only one.
    owner->got.clear();
    click(s, kSave);
    drain();
    // The text after << is evaluated only when the check fails, and then there is an error for
    // at(0) to return.
    EXPECT_TRUE(errors().empty()) << errors().at(0);
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Msetup_save});
    // [games] written again from the list, in its order; TZ is always this one.
    EXPECT_EQ(slurp("vornakel.ini"),
              "[comms]\n  port=COM4\n  speed=57600\n  ip_address=localhost\n"
              "[modem]\n  type=\"Hayes compatible\"\n  init=AT&F\n"
              "[dial]\n  prefix=0\n  number=5550100\n[display]\n  video=vesa\n"
              "[locale]\n  TZ=GMT0BST\n"
              "[games]\n  Chess=games\\chess,chess.exe\n  Go=c:\\go,go.exe\n");
}

TEST_F(SetupTest, APathLongerThanItsFieldIsSavedWholeUnlessThePlayerChangedIt) {
    // 9 + 79 = 88 characters; with the backslash and chess.exe the path has 98, just inside the
    // limit of 99, so the save accepts it although the field cannot show it all.
    const std::string directory = "c:\\games\\" + std::string(79, 'd');
    put("vornakel.ini", "[comms]\n  port=COM1\n  speed=9600\n[modem]\n  type=T\n  init=AT\n"
                        "[games]\n  Chess=" +
                            directory + ",chess.exe\n");
    ::Setup* s = open();
    // Without this the test would prove nothing: a path that fits comes back whole from the field
    // anyway.
    ASSERT_LT(s->pathField(0)->Capacity(), int32_t(directory.size())) << "it must not fit";
    click(s, kInstalledDown); // nowhere to go: the paths are stored and shown again
    click(s, kSave);
    drain();
    EXPECT_EQ(owner->count(kind::Msetup_save), 1) << owner->first(kind::Mdisperror);
    EXPECT_NE(slurp("vornakel.ini").find("Chess=" + directory + ",chess.exe\n"), std::string::npos)
        << slurp("vornakel.ini");
    // What the player types replaces it.
    (void)s->pathField(0)->SetText("d:\\chess\\c.exe");
    click(s, kSave);
    drain();
    // The typed path is split at its last backslash, giving the directory d:\chess and the program
    // c.exe.
    EXPECT_NE(slurp("vornakel.ini").find("Chess=d:\\chess,c.exe\n"), std::string::npos);
}

TEST_F(SetupTest, ASaveWithoutVornakelIniWritesOnlyThisScreensKeys) {
    std::remove("vornakel.ini");
    ::Setup* s = open();
    pickAvailable(0); // Chess
    click(s, kAdd);
    pickModem(0);
    click(s, kCom4);
    click(s, k57600);
    EXPECT_STREQ(s->modemField()->GetText(), "Fast modem");
    EXPECT_STREQ(s->initField()->GetText(), "AT&FX4") << "taken from modem.dat";
    owner->got.clear();
    click(s, kSave);
    drain();
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Msetup_save});
    // With no old file to hold places, [games] comes first instead of last. The modem name is
    // quoted, and the empty dial prefix is written as a key without a value.
    EXPECT_EQ(slurp("vornakel.ini"), "[games]\n  Chess=games\\chess,chess.exe\n"
                                     "[modem]\n  type=\"Fast modem\"\n  init=AT&FX4\n"
                                     "[dial]\n  prefix=\n[comms]\n  port=COM4\n  speed=57600\n"
                                     "[locale]\n  TZ=GMT0BST\n");
}

// Each row has one fault and is otherwise complete, so its reason can come from one check only.
// COM9 and 14400 match no button, which leaves none down. "go.exe" has no directory. 97
// characters, a backslash and "go" make 100, one over the limit.
TEST_F(SetupTest, AnIncompleteChoiceOrABadPathIsRefusedAndNothingIsWritten) {
    struct Row {
        std::string ini;
        // Applied after opening, for faults made on the screen; null where the ini alone holds the
        // fault.
        void (*change)(::Setup&);
        const char* reason;
    } rows[] = {
        {"[comms]\n  port=COM2\n  speed=19200\n[modem]\n  type=T\n  init=AT\n", nullptr,
         "No games selected"},
        {"[comms]\n  port=COM2\n  speed=19200\n[modem]\n  init=AT\n[games]\n  Go=a,b\n", nullptr,
         "No modem type"},
        {"[comms]\n  port=COM2\n  speed=19200\n[modem]\n  type=T\n  init=AT\n[games]\n  Go=a,b\n",
         [](::Setup& s) { (void)s.initField()->SetText(""); }, "No modem initialisation string"},
        {"[comms]\n  port=COM9\n  speed=19200\n[modem]\n  type=T\n  init=AT\n[games]\n  Go=a,b\n",
         nullptr, "No comms port specified"},
        {"[comms]\n  port=COM1\n  speed=14400\n[modem]\n  type=T\n  init=AT\n[games]\n  Go=a,b\n",
         nullptr, "No comms speed specified"},
        {"[comms]\n  port=COM1\n  speed=9600\n[modem]\n  type=T\n  init=AT\n[games]\n  Go=a,b\n",
         [](::Setup& s) { (void)s.pathField(0)->SetText("go.exe"); },
         "The path of Go must be a directory, \\ and a program"},
        {"[comms]\n  port=COM1\n  speed=9600\n[modem]\n  type=T\n  init=AT\n[games]\n  Go=" +
             std::string(97, 'd') + ",go\n",
         nullptr, "The path of Go must have 99 or fewer characters"},
    };
    for (const Row& r : rows) {
        put("vornakel.ini", r.ini);
        ::Setup* s = open();
        // A faulty choice is no error on opening; it is reported only when a save is tried.
        ASSERT_TRUE(errors().empty()) << r.reason << ": " << errors().at(0);
        if (r.change) r.change(*s);
        click(s, kSave);
        drain();
        EXPECT_EQ(errors(), std::vector<std::string>{r.reason});
        EXPECT_EQ(owner->count(kind::Msetup_save), 0) << r.reason;
        EXPECT_EQ(slurp("vornakel.ini"), r.ini) << r.reason;
        owner->got.clear();
        screen.reset();
        drain();
        owner->got.clear();
    }
}

TEST_F(SetupTest, AFailedWriteOrAnUnreadableFileLeavesTheFileAndTheScreenAsTheyWere) {
    ::Setup* s = open();
    // Only the last step of the write fails: the new text is to replace the old file by a rename,
    // so until that succeeds vornakel.ini must hold its old contents.
    fileOps.rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    owner->got.clear();
    click(s, kSave);
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot write vornakel.ini"});
    EXPECT_EQ(owner->count(kind::Msetup_save), 0);
    EXPECT_EQ(slurp("vornakel.ini"), kIni);
    // The screen stays and a later save goes through.
    fileOps = fileOpsDefault;
    owner->got.clear();
    click(s, kSave);
    drain();
    EXPECT_EQ(owner->count(kind::Msetup_save), 1);
    screen.reset();
    drain();
    owner->got.clear();

    // There, but not readable to its end: a save of this screen's keys alone would lose the
    // rest, so none is made.
    std::remove("vornakel.ini");
    // A directory of that name exists but cannot be read as a file, which sets this case apart
    // from a missing ini, where a save is allowed.
    std::filesystem::create_directory("vornakel.ini");
    s = open();
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot read vornakel.ini"});
    pickAvailable(0);
    click(s, kAdd);
    owner->got.clear();
    click(s, kSave);
    drain();
    // The game is chosen but no modem type, and that is what gets reported: the choices are
    // checked before the file is read again. Once they are complete, the same press reports the
    // file.
    EXPECT_EQ(errors(), std::vector<std::string>{"No modem type"}) << "the choices first";
    (void)s->modemField()->SetText("T");
    (void)s->initField()->SetText("AT");
    click(s, kCom4);
    click(s, k57600);
    owner->got.clear();
    click(s, kSave);
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot read vornakel.ini"});
    EXPECT_EQ(owner->count(kind::Msetup_save), 0);
    EXPECT_TRUE(std::filesystem::is_directory("vornakel.ini"));
    EXPECT_FALSE(std::filesystem::exists("vornakel.tmp"));
    screen.reset();
    std::filesystem::remove("vornakel.ini");
}

TEST_F(SetupTest, WindowsArePlacedSoThatTheElementShows) {
    struct Row {
        // p is the element to show, n the lines of the box and t the length of the list. An
        // element among the first n gives the first window and one among the last n the last; any
        // other goes on the second line. With n 4 and t 9, element 4 gives 3 to 6, but element 5
        // is already within 5 to 8, so the window is that and not 4 to 7.
        int32_t p, n, t, first, last;
    } rows[] = {
        {2, 4, 3, 0, 2},  // all fit
        {0, 4, 4, 0, 3},  // exactly fit
        {2, 4, 9, 0, 3},  // among the first lines
        {4, 4, 9, 3, 6},  // on the second line
        {8, 4, 9, 5, 8},  // the last
        {5, 4, 9, 5, 8},  // within the last lines
        {0, 4, 0, 0, -1}, // an empty list
    };
    for (const Row& r : rows) {
        ::Setup::Window w = ::Setup::place(r.p, r.n, r.t);
        EXPECT_EQ(w.firstShown, r.first) << r.p << "/" << r.t;
        EXPECT_EQ(w.lastShown, r.last) << r.p << "/" << r.t;
    }
}

TEST_F(SetupTest, AddRemoveAndScrollKeepTheListsSortedAndThePathsWithTheirGames) {
    // Games A0 .. A9; all but A4 and A9 installed.
    std::string dat, games;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "A" + std::to_string(i);
        dat += name + ",d" + std::to_string(i) + ",p" + std::to_string(i) + ".exe\n";
        // The ini says p.exe where game.dat says p4.exe and the like, so a path shows which file
        // it came from.
        if (i != 4 && i != 9) games += "  " + name + "=d" + std::to_string(i) + ",p.exe\n";
    }
    put("game.dat", dat);
    put("vornakel.ini", "[games]\n" + games);
    ::Setup* s = open();
    const int n = s->pathCount();
    // At least two lines are needed to tell a selected line from the top one, and fewer than eight
    // so that the installed box can scroll.
    ASSERT_GE(n, 2);
    ASSERT_LT(n, 8) << "the window must be smaller than the list";
    ASSERT_EQ(s->installed().count(), 8);

    // Typed paths go with their games when the box scrolls.
    (void)s->pathField(0)->SetText("typed\\a0.exe");
    // The scroll must store the typed text with A0 before the fields take the paths of the next
    // games; otherwise A1 would get it or it would be lost.
    click(s, kInstalledDown);
    EXPECT_EQ(s->installedWindow().firstShown, 1);
    EXPECT_STREQ(s->installedBox()->GetField(0), "A1");
    EXPECT_STREQ(s->pathField(0)->GetText(), "d1\\p.exe");
    click(s, kInstalledUp);
    EXPECT_STREQ(s->pathField(0)->GetText(), "typed\\a0.exe");
    click(s, kInstalledUp);
    EXPECT_EQ(s->installedWindow().firstShown, 0) << "not above the first";

    struct Row {
        int pick; // the line of the available box
        const char* name;
    } rows[] = {{0, "A4"}, {0, "A9"}};
    for (const Row& r : rows) {
        pickAvailable(r.pick);
        click(s, kAdd);
        const int32_t t = s->installed().count();
        int32_t p = 0;
        while (p < t && !(s->installed().at(p)->name == String(r.name))) ++p;
        ASSERT_LT(p, t) << r.name;
        const ::Setup::Window want = ::Setup::place(p, n, t);
        EXPECT_EQ(s->installedWindow().firstShown, want.firstShown) << r.name;
        EXPECT_EQ(s->installedWindow().lastShown, want.lastShown) << r.name;
        EXPECT_EQ(s->installedBox()->GetState(), p - want.firstShown) << r.name;
        for (int i = 0; i < n; ++i) {
            EXPECT_STREQ(s->installedBox()->GetField(i),
                         s->installed().at(want.firstShown + i)->name.c_str());
            EXPECT_STREQ(s->pathField(i)->GetText(),
                         s->installed().at(want.firstShown + i)->path.c_str());
        }
        // Strictly less, so a game listed twice would fail as well as one out of order.
        for (int32_t i = 1; i < t; ++i)
            EXPECT_LT(std::strcmp(s->installed().at(i - 1)->name.c_str(),
                                  s->installed().at(i)->name.c_str()),
                      0);
    }
    EXPECT_STREQ(s->installed().at(4)->path.c_str(), "d4\\p4.exe") << "game.dat's columns";
    EXPECT_EQ(s->available().count(), 0);
    EXPECT_STREQ(s->availableBox()->GetField(0), "");

    // Back again: the removed game is selected in the available box.
    pickInstalled(0);
    // The box is scrolled to the end, so its top line is not A0; the name is read from it, and
    // copied because the removal changes the line.
    const std::string gone = s->installedBox()->GetField(0);
    click(s, kRemove);
    ASSERT_EQ(s->available().count(), 1);
    EXPECT_EQ(std::string(s->available().at(0)->c_str()), gone);
    EXPECT_EQ(s->availableBox()->GetState(), 0);
    // -1 means no line is selected, so another press on Remove has no game to act on.
    EXPECT_EQ(s->installedBox()->GetState(), -1);
    EXPECT_EQ(s->installed().count(), 9);
    // A press on an empty line adds nothing.
    pickAvailable(2);
    click(s, kAdd);
    EXPECT_EQ(s->installed().count(), 9);
    // The available box does not scroll past its list.
    click(s, kAvailableDown);
    click(s, kAvailableUp);
    EXPECT_EQ(s->availableWindow().firstShown, 0);
}

TEST_F(SetupTest, AGameThatGameDatNoLongerListsIsNotAdded) {
    ::Setup* s = open();
    // Changed while the screen is open: the list still shows Go, and the add must look in game.dat
    // again to find it gone.
    put("game.dat", "Chess,games\\chess,chess.exe\nDraughts,games\\draughts,dr.exe\n");
    pickAvailable(1); // Go
    owner->got.clear();
    click(s, kAdd);
    drain();
    EXPECT_EQ(errors(), std::vector<std::string>{"Go is no longer listed in game.dat"});
    EXPECT_EQ(s->installed().count(), 1);
    // The refused game stays in the available list instead of vanishing from both.
    EXPECT_EQ(s->available().count(), 2);
}

TEST_F(SetupTest, TheNicknameScreenOpensItAndAppliesASave) {
    const BootScreens saved = bootScreens;
    // The nickname screen opens the setup dialog through this global hook, so the real one is put
    // in for the test.
    bootScreens.setup = openSetup;
    // Static, because dialParams keeps only the pointer to the arguments.
    static char program[] = "client";
    static char* argv[] = {program};
    const DialParams savedDial = dialParams;
    dialParams.argc = 1;
    dialParams.argv = argv;
    auto nick = std::make_unique<NickName>(owner->self(), String(""));
    drain();
    click(nick.get(), Point(353, 338)); // setup
    drain();
    auto* setup = static_cast<::Setup*>(nick->setupScreen());
    ASSERT_NE(setup, nullptr);
    // The nickname screen is the owner here, so it and not the fixture's owner receives
    // Msetup_save and acts on it.
    EXPECT_EQ(setup->owner(), nick->self());
    click(setup, kCom4);
    click(setup, k57600);
    click(setup, kSave);
    drain();
    // The nickname screen has deleted the dialog, so the setup pointer must not be used from here
    // on.
    EXPECT_EQ(nick->setupScreen(), nullptr) << "deleted once saved";
    // The port is counted from 0, so COM4 is 3, while the speed is kept as its own number.
    EXPECT_EQ(dialParams.port, 3);
    EXPECT_EQ(dialParams.speed, 57600);
    EXPECT_EQ(dialParams.argc, 1) << "the command line of start-up stays";
    EXPECT_NE(vkState.open, 0);
    // Cancel only closes it.
    click(nick.get(), Point(353, 338));
    drain();
    ASSERT_NE(nick->setupScreen(), nullptr);
    click(static_cast<::Setup*>(nick->setupScreen()), kCancel);
    drain();
    EXPECT_EQ(nick->setupScreen(), nullptr);
    // The nickname screen goes before the globals it works with are put back.
    nick.reset();
    dialParams = savedDial;
    bootScreens = saved;
}

} // namespace

} // namespace setuptest
