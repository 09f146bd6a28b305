// The game launch: the argument expansion and its bounds, and the room's launch of a real
// program in its own directory with the screen dark until the service says play has ended.
#include "board_fixture.h"

#include "noticeboard/Candidate.h"
#include "noticeboard/GameLaunch.h"
#include "ui/Overlay.h"

#include <filesystem>
#include <sys/stat.h>

namespace {
using namespace boardtest;

class Launch : public BoardTest {};

TEST_F(Launch, ExpandsEachEscape) {
    param->port = 2;
    param->speed = 19200;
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
    EXPECT_EQ(expandGameArgument(std::string(144, 'w').c_str(), "", &used), nullptr);
    EXPECT_EQ(expandGameArgument("%A", std::string(150, 'v').c_str(), &used), nullptr)
        << "an expansion past the area fails, it never runs past its buffer";
}

TEST_F(Launch, BuildsTheArgumentListWithinItsArea) {
    param->port = 2;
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
        screentest::put(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\npwd >> args.txt\n");
        ::chmod(script.c_str(), 0755);
        std::filesystem::remove(dir / "args.txt");
        param->port = 2;
    }
    void TearDown() override {
        room.reset();
        BoardTest::TearDown();
        std::filesystem::remove_all(std::filesystem::current_path() / "games");
    }
    void game(const std::string& path) {
        param->games.clear();
        (void)param->games.append(new GameEntry("Chess", path.c_str()));
    }
    void open() {
        room = std::make_unique<Candidate>(owner->self(), 5, "Chess", "BOB", "", "", 0, "A");
        serve();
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
    game(dir.string() + "\\game.sh -p%P %A");
    open();
    const int before = pixel(400, 300);
    ASSERT_NE(before, 0) << "the room's picture is up";
    const std::filesystem::path here = std::filesystem::current_path();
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
    const std::string bait = (dir / "easy 3 ").string();
    screentest::put(bait, "#!/bin/sh\necho ran > args.txt\n");
    ::chmod(bait.c_str(), 0755);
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

} // namespace
