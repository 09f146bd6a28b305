// The game launch: the argument expansion and its bounds, and the room's launch of a real
// program in its own directory with the screen dark until the service says play has ended.
#include "board_fixture.h"

#include "noticeboard/Board.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/GameLaunch.h"
#include "noticeboard/PlayerCV.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"

#include <algorithm>
#include <functional>

#include <filesystem>
#include <sys/stat.h>

namespace {
using namespace boardtest;

class Launch : public BoardTest {};

TEST_F(Launch, ExpandsEachEscape) {
    param->port = 2;
    param->speed = 19200;
    // %A becomes the parameter text, %P the port, %S the speed and %% a single percent sign.
    // Before another letter, as in %x, the sign is dropped and the letter kept; at the end of a
    // word it stays. used reports that the parameters have been placed: it is 1 after one %A and
    // still 1 after two.
    struct Case {
        const char* word;
        const char* expanded;
        int used;
    } cases[] = {{"chess.exe", "chess.exe", 0}, {"%A", "easy 3 ", 1},          {"-p%P", "-p2", 0},
                 {"-s%S", "-s19200", 0},        {"100%%", "100%", 0},          {"%x%y", "xy", 0},
                 {"end%", "end%", 0},           {"%A%A", "easy 3 easy 3 ", 1}, {"%", "%", 0}};
    for (const Case& c : cases) {
        int used = 0;
        const char* out = expandGameArgument(c.word, "easy 3 ", &used);
        ASSERT_NE(out, nullptr) << c.word;
        EXPECT_STREQ(out, c.expanded) << c.word;
        EXPECT_EQ(used, c.used) << c.word;
    }
    int used = 0;
    EXPECT_EQ(expandGameArgument(std::string(143, 'w').c_str(), "", &used), std::string(143, 'w'))
        << "the longest word that fits";
    // 143 characters and the terminator fill 144 bytes; one more gives null and not a shortened
    // word. The bound is on the expanded text: %A is two characters but 150 once replaced.
    EXPECT_EQ(expandGameArgument(std::string(144, 'w').c_str(), "", &used), nullptr);
    EXPECT_EQ(expandGameArgument("%A", std::string(150, 'v').c_str(), &used), nullptr)
        << "an expansion past the area fails, it never runs past its buffer";
}

TEST_F(Launch, BuildsTheArgumentListWithinItsArea) {
    param->port = 2;
    // The program text is split at spaces and its words are expanded one by one. If no word held
    // %A, the parameters are added as a last argument, even when empty; the text put in for %A
    // keeps its spaces and stays one argument. Sizes count one terminator per argument: "g", 140
    // w's and the empty parameters take 2 + 141 + 1 = 144 bytes and fit, while 141 w's make 145
    // and are refused.
    struct Case {
        std::string program;
        std::string parameters;
        std::vector<std::string> args; // empty: refused
    } cases[] = {
        {"game -p%P %A", "easy 3 ", {"game", "-p2", "easy 3 "}},
        {"game", "easy 3 ", {"game", "easy 3 "}},
        {"game", "", {"game", ""}},
        {"  game   -x  ", "", {"game", "-x", ""}},
        {"game %A %A", "v ", {"game", "v ", "v "}},
        // Words, terminators and the appended parameter text: 143 + 1 bytes exactly.
        {std::string(142, 'g'), "", {std::string(142, 'g'), ""}},
        {std::string(143, 'g'), "", {}},
        {"g " + std::string(140, 'w'), "", {"g", std::string(140, 'w'), ""}},
        {"g " + std::string(141, 'w'), "", {}},
        {"g", std::string(141, 'v'), {"g", std::string(141, 'v')}},
        {"g", std::string(142, 'v'), {}},
        // No program word: the parameters come from the service and must never be the program.
        {"", "easy 3 ", {}},
        {"    ", "easy 3 ", {}},
    };
    for (const Case& c : cases) {
        char area[kGameArgumentArea];
        const char* args[80];
        const int n = buildGameArguments(c.program.c_str(), c.parameters.c_str(), area, args, 80);
        if (c.args.empty()) {
            EXPECT_EQ(n, -1) << c.program.size();
            continue;
        }
        ASSERT_EQ(n, int(c.args.size())) << c.program;
        for (int i = 0; i < n; ++i) EXPECT_EQ(args[i], c.args[size_t(i)]) << c.program;
        // A null closes the list behind its last argument and is not part of the count.
        EXPECT_EQ(args[n], nullptr);
    }
}

class RoomLaunch : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        dir = std::filesystem::current_path() / "games" / "chess";
        std::filesystem::create_directories(dir);
        const std::string script = (dir / "game.sh").string();
        // The script plays the game: it writes its arguments one per line, then its working
        // directory, to args.txt in that directory. The quotes around $@ keep an argument with
        // spaces, such as "easy 3 ", on one line.
        screentest::put(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\npwd >> args.txt\n");
        ::chmod(script.c_str(), 0755);
        // A leftover from an earlier run would look like proof that this one started.
        std::filesystem::remove(dir / "args.txt");
        param->port = 2;
    }
    void TearDown() override {
        // The room goes before the base fixture it was built on, and the games folder after both.
        room.reset();
        BoardTest::TearDown();
        std::filesystem::remove_all(std::filesystem::current_path() / "games");
    }
    void game(const std::string& path) {
        // The list is emptied first, so the loops that call this for one path after another have a
        // single Chess entry, the name open() gives the room.
        param->games.clear();
        (void)param->games.append(new GameEntry("Chess", path.c_str()));
    }
    void open() {
        room = std::make_unique<Candidate>(owner->self(), 5, "Chess", "BOB", "", "", 0, "A");
        serve();
        // The three fills answer the room's lists on fids 7, 8 and 9; the last carries the
        // parameters. Their values, with a space after each, make the text the launch passes on:
        // easy and 3 become "easy 3 ".
        std::vector<uint8_t> rows;
        for (const char* v : {"easy", "3"}) {
            ::parameter p{};
            std::strcpy(p.name, "Level");
            std::strcpy(p.value, v);
            packInto<::parameter, parameter_pack>(rows, p);
        }
        fill(7, {});
        fill(8, {});
        fill(9, rows);
    }
    std::filesystem::path dir;
    std::unique_ptr<Candidate> room;
};

TEST_F(RoomLaunch, RunsTheGameInItsDirectoryAndTheScreenComesBackAfterPlay) {
    // The backslash parts the directory from the program and its arguments: the game is started in
    // the one and named by the other.
    game(dir.string() + "\\game.sh -p%P %A");
    open();
    const int before = pixel(400, 300);
    ASSERT_NE(before, 0) << "the room's picture is up";
    const std::filesystem::path here = std::filesystem::current_path();
    // args.txt is read straight after this answer, so the launch must have waited for the program
    // to finish. The screen stays dark even so: Aendplay brings it back, not the program's exit.
    answer(Aplay());
    EXPECT_EQ(std::filesystem::current_path(), here);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(screentest::slurp((dir / "args.txt").string()),
              "-p2\neasy 3 \n" + std::filesystem::canonical(dir).string() + "\n");
    ASSERT_NE(room->blackout(), nullptr);
    EXPECT_EQ(pixel(400, 300), 0) << "dark until play ends";
    answer(Aendplay());
    EXPECT_EQ(pixel(400, 300), before);
}

TEST_F(RoomLaunch, FailuresAreSaidAndNothingStaysDark) {
    // blanked tells at which stage a launch fails. The long directory, the bare name and the empty
    // path are refused before the screen is touched. With a usable directory the screen is saved
    // first, so blackout() exists although the picture is back.
    struct Case {
        std::string path;
        const char* error;
        bool blanked; // the screen was saved and put back
    };
    const std::string longDir = dir.string() + "/" + std::string(100, 'd');
    const Case cases[] = {
        {dir.string() + "\\missing.exe", "Cannot run game|1", true},
        {longDir + "\\game.sh", "Cannot run game|1", false},
        {"game.sh", "Cannot run game|1", false},
        // An entry that names no program: the parameter text ("easy 3 ") names a program of
        // the directory here, and it must not run.
        {"", "Cannot run game|1", false},
        {dir.string() + "\\", "Cannot run game|1", true},
        {dir.string() + "\\   ", "Cannot run game|1", true},
    };
    // The bait's file name is exactly the parameter text. Started by mistake in this directory it
    // would write args.txt, which the loop checks for.
    const std::string bait = (dir / "easy 3 ").string();
    screentest::put(bait, "#!/bin/sh\necho ran > args.txt\n");
    ::chmod(bait.c_str(), 0755);
    // Created so that the long directory fails for its length and not for being absent.
    std::filesystem::create_directories(longDir);
    for (const Case& c : cases) {
        game(c.path);
        open();
        const int before = pixel(400, 300);
        owner->got.clear();
        answer(Aplay());
        EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << c.path;
        EXPECT_EQ(room->blackout() != nullptr, c.blanked) << c.path;
        EXPECT_EQ(pixel(400, 300), before) << c.path;
        EXPECT_FALSE(std::filesystem::exists(dir / "args.txt"));
        room.reset();
        serve();
    }
    param->games.clear();
    open();
    owner->got.clear();
    answer(Aplay());
    EXPECT_EQ(errors(), std::vector<std::string>{"Game not found|1"});
    EXPECT_EQ(room->blackout(), nullptr);
}

// The directory's text must fit its 100-character buffer with its terminator: 99 characters
// run, 100 fail before the screen goes dark.
TEST_F(RoomLaunch, ADirectoryOfNinetyNineCharactersRunsAndOneOfAHundredDoesNot) {
    const std::string base = dir.string() + "/";
    // The padding is c.length - base.size() in unsigned numbers, which would wrap to a huge count
    // if base were the longer one. With a base of 60 it is 39 characters for the 99 case and 40
    // for the 100 case.
    ASSERT_LT(base.size(), 90u) << "the test's folder leaves room for the padding";
    struct Case {
        size_t length;
        bool runs;
    };
    for (const Case c : {Case{99, true}, Case{100, false}}) {
        const std::string folder = base + std::string(c.length - base.size(), 'd');
        ASSERT_EQ(folder.size(), c.length);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(dir / "game.sh", folder + "/game.sh",
                                   std::filesystem::copy_options::overwrite_existing);
        game(folder + "\\game.sh -p%P");
        open();
        owner->got.clear();
        answer(Aplay());
        const std::string ran = screentest::slurp(folder + "/args.txt");
        if (c.runs) {
            EXPECT_TRUE(errors().empty()) << c.length;
            EXPECT_EQ(ran, "-p2\neasy 3 \n" + std::filesystem::canonical(folder).string() + "\n");
            ASSERT_NE(room->blackout(), nullptr) << c.length;
            answer(Aendplay());
        } else {
            EXPECT_EQ(errors(), std::vector<std::string>{"Cannot run game|1"});
            EXPECT_EQ(ran, "") << "nothing ran";
            EXPECT_EQ(room->blackout(), nullptr) << "the screen never went dark";
        }
        room.reset();
        serve();
    }
}

// The screen's pixels that are not black.
size_t lit(const std::vector<int>& screen) {
    return size_t(std::count_if(screen.begin(), screen.end(), [](int p) { return p != 0; }));
}

// The same of the whole screen without the pointer, which is back once the game has ended.
size_t litBesidesPointer() {
    Display* display = displaySet->display;
    // SetCursor() returns the shape it replaces, which is put back after the count. Left visible,
    // the pointer's own pixels would be counted as something drawn.
    const int shape = display->SetCursor(kCursorHidden);
    size_t n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) n += pc_video_pixel(x, y) != 0 ? 1 : 0;
    (void)display->SetCursor(shape);
    return n;
}

// While the game has the screen nothing of the room draws on it, whatever the service says or
// the player clicks and types; once play ends the room is there as it is now, drawn whole.
TEST_F(RoomLaunch, NothingOfTheRoomDrawsOnTheDarkScreenUntilPlayEnds) {
    game(dir.string() + "\\game.sh %A");
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a player arrives and one leaves",
         [this] {
             answer(Aarrived(0, 0, String("DORA")));
             answer(Aarrived(0, 0, String("EDGAR")));
             answer(Aleft(0, String("EDGAR"), String("")));
         }},
        {"offers and their answers",
         [this] {
             answer(Aoffer(5, String("DORA")));
             answer(Aaccept(5, String("ALF")));
             answer(Areject(5, String("DORA")));
             answer(Aretraction(5, String("DORA")));
         }},
        {"a chat line and a parameter",
         [this] {
             answer(Amessage(String("DORA"), String("good game")));
             answer(Asetparam(String("Level"), String("hard")));
         }},
        {"the player clicks and types",
         [this] {
             for (const char* b : {"challenge", "join", "withdraw", "cv", "noticeboard"})
                 click(room.get(), room->button(b));
             click(room.get(), Point(450, 240)); // the players list's first row
             type(room.get(), "hello");
             key(room.get(), 13);
             serve();
         }},
        {"the service closes the room", [this] { answer(Alockout()); }},
    };
    for (const Case& c : cases) {
        open();
        (void)requests();
        // The packets of opening the room are thrown away, so the checks for emptiness below speak
        // of the dark time alone.
        sent().clear();
        const std::vector<int> before = pixels();
        answer(Aplay());
        ASSERT_NE(room->blackout(), nullptr) << c.what;
        EXPECT_TRUE(gameHasScreen()) << c.what;
        c.act();
        EXPECT_EQ(litBesidesPointer(), 0u) << c.what;
        EXPECT_TRUE(requests().empty()) << c.what << ": nothing pressed in the dark";
        EXPECT_TRUE(sent().empty()) << c.what;
        EXPECT_EQ(room->playerCV(), nullptr) << c.what;

        answer(Aendplay());
        EXPECT_FALSE(gameHasScreen()) << c.what;
        const std::vector<int> back = pixels();
        // An exact match with before cannot be asked for, since the act may have changed the
        // room's lists or buttons. More than half as many lit pixels rules out a blank or barely
        // drawn screen.
        EXPECT_GT(lit(back), lit(before) / 2) << c.what << ": the room is back";
        // What shows is the room as it is now: drawing it whole changes nothing.
        room->Render();
        EXPECT_EQ(pixels(), back) << c.what;
        // These two hold in all five cases, not just after the lock-out: once play has ended the
        // room can be left but no longer challenged in.
        EXPECT_FALSE(room->listed(room->button("challenge"))) << c.what;
        EXPECT_TRUE(room->listed(room->button("noticeboard"))) << c.what;
        room.reset();
        owner->got.clear();
        serve();
    }
}

// A panel over the room when play starts is over it again when play ends; the room comes back
// whole, its lasting buttons up, when the panel goes.
TEST_F(RoomLaunch, APanelOverTheRoomIsThereAgainAfterPlayAndTheRoomAfterIt) {
    game(dir.string() + "\\game.sh");
    open();
    // DORA gives the players list a row to select, so that the cv button has a player to show.
    answer(Aarrived(0, 0, String("DORA")));
    (void)room->list("players")->SetState(0);
    click(room.get(), room->button("cv"));
    serve();
    ASSERT_NE(room->playerCV(), nullptr);
    const std::vector<int> underPanel = pixels();
    answer(Aplay());
    // EDGAR comes in the dark with the panel up. The picture after play must still equal the one
    // from before, so he cannot show yet; the count of 2 at the end proves that his arrival was
    // kept.
    answer(Aarrived(0, 0, String("EDGAR")));
    EXPECT_EQ(lit(pixels()), 0u);
    answer(Aendplay());
    EXPECT_EQ(pixels(), underPanel) << "the panel and the grey room as they were";
    Mplayercv_ok done;
    room->service(&done);
    serve();
    EXPECT_EQ(room->playerCV(), nullptr);
    EXPECT_EQ(room->button("noticeboard")->GetState(), 0);
    const std::vector<int> back = pixels();
    room->Render();
    EXPECT_EQ(pixels(), back) << "the room as it is now, its buttons up";
    EXPECT_EQ(room->list("players")->GetCount(), 2);
}

// The board under the room: its clocks and lamps keep time in the dark without drawing, and
// show again once the game gives the screen back.
class BoardLaunch : public RoomLaunch {
  protected:
    void SetUp() override {
        // Has to run first, since it sets dir, which the game's path is made from. The clock set
        // next gives the board a known time to start from.
        RoomLaunch::SetUp();
        clockAt(1'000'000);
        game(dir.string() + "\\game.sh");
    }
    void TearDown() override {
        board.reset();
        RoomLaunch::TearDown();
    }
    // Hides the base's tick() and ticks this board. The base must be named in full, or the lookup
    // would stop at this function.
    void tick(int times = 1) { BoardTest::tick(board.get(), times); }
    std::unique_ptr<Board> board;
};

TEST_F(BoardLaunch, TheBoardsClocksAndLampsDrawNothingInTheDark) {
    board = std::make_unique<Board>(owner->self());
    serve();
    fill(1, proposals({{5, "BOB", "Chess", "", "", "", 'A'}}));
    (void)board->rows().game->SetState(0);
    click(board.get(), board->button("locker"));
    answer(Alockin(5));
    // This room belongs to the board; the local name hides the fixture's own room, which stays
    // empty in this test.
    Candidate* room = board->candidate();
    ASSERT_NE(room, nullptr);
    fill(7, {});
    fill(8, {});
    fill(9, {});
    // One tick before the pictures are taken, so that the comparisons start from clocks already
    // drawn.
    tick();
    const std::vector<int> clocks = pixels(9, 18, 75, 40);
    const int lamp = pixel(80, 89);
    answer(Aplay());
    ASSERT_NE(room->blackout(), nullptr);
    // A minute and more: both clocks' texts change; an offer on another proposal and a
    // selection light the lamps; a grey from a dialog over the board draws its clocks.
    tick(21);
    answer(Aoffer(9, String("DORA")));
    answer(Aselect(9, String("ALF")));
    Mgrey grey;
    board->service(&grey);
    Mrestore restore;
    board->service(&restore);
    EXPECT_EQ(litBesidesPointer(), 0u);
    // With the screen black, the lamp and the clock are read from their own state: they go on in
    // the dark, just unseen.
    EXPECT_EQ(board->receivedLamp()->GetState(), 0);
    EXPECT_STREQ(board->field("connect")->GetText(), "      0h    1m");

    answer(Aendplay());
    // Aendplay puts the old picture back, and the next tick draws what has changed meanwhile.
    // Hence the clocks match here and differ after tick().
    EXPECT_EQ(pixels(9, 18, 75, 40), clocks) << "the screen from before the game, as it was";
    tick();
    EXPECT_NE(pixels(9, 18, 75, 40), clocks) << "the clocks show the time again";
    EXPECT_NE(pixel(80, 89), lamp) << "and the lamp lit in the dark";
    const std::vector<int> back = pixels();
    room->Render();
    EXPECT_EQ(pixels(), back);

    // The way back to the board: the room's notice, the answer to the lock-out, then the rows of
    // the board's own search on fid 1, after which the locker button is up again.
    Mcandidate_notice notice;
    board->service(&notice);
    answer(Alockout());
    fill(1, proposals({{5, "BOB", "Chess", "", "", "", 'A'}}));
    EXPECT_EQ(board->button("locker")->GetState(), 0);
    const std::vector<int> boardBack = pixels();
    board->Render();
    EXPECT_EQ(pixels(), boardBack) << "the whole board, drawn as it is now";
}

} // namespace
