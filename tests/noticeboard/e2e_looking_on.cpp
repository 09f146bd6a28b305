// One who only looks on stays in the room while the others play, end to end: ALF, DORA and
// EDGAR are each the real client program, headless under a script, in a run folder of their
// own, on one test service program. ALF proposes Chess, accepts DORA and starts; EDGAR came in
// without an offer. His room screen asks to play as the others' do and is told he looks on: his
// screen stays lit over the room, no game of his runs, and he hears the match's end with them.
#include "board_script.h"
#include "game_setup.h"

#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace lookingon {

namespace {
using clientrun::Client;
using clientrun::kTextLine;

using namespace boardscript;

class LookingOn : public gamesetup::GameRun {
  protected:
    // Waits for the capture of the name in the folder, read once whole (the file is there
    // before all of it is written); false once the client has ended without it or a generous
    // limit has passed.
    bool pictured(const Client& who, pid_t pid, const char* name) {
        testscript::Screenshot shot;
        auto read = [&] { return testscript::read_screenshot(who.dir + "/" + name, &shot); };
        return clientrun::waitOnFile(who.dir, 120000,
                                     [&] { return read() || ::kill(pid, 0) != 0; }) &&
               read();
    }
};

} // namespace

TEST_F(LookingOn, OneLookingOnIsToldSoAndWatchesTheMatchFromTheLitRoom) {
    clientrun::Service& service = startService(true);
    ASSERT_NE(service.port(), 0) << service.log();
    Client& alf = *this;
    Client dora("dora"), edgar("edgar");
    const std::string doraGame = holdGame(dora, true);
    // EDGAR's folder has the stand-in games as ALF's has: a game of his launched would run.
    clientrun::put(edgar.dir + "/users.ini",
                   "[default]\n  nickname=EDGAR\n[users]\n  EDGAR=EDGARPW\n");
    std::filesystem::copy(VK_BINARY_DIR "/run/games", edgar.dir + "/games",
                          std::filesystem::copy_options::recursive);
    const std::string alfTrace = alf.dir + "/api.log", doraTrace = dora.dir + "/api.log",
                      edgarTrace = edgar.dir + "/api.log";

    // ALF accepts DORA and starts once EDGAR's room has been pictured; he leaves once the test
    // has looked.
    const std::string alfScript =
        proposeAcceptAndStart(doraTrace, awaitIn("go.txt", "start", 120)) + got("Aplay[", 60) +
        got("Aendplay[", 120) + "wait 10\n" + awaitIn("go.txt", "quit", 120) + kBackToTheBoard +
        kLeave;
    alf.enter();
    m_alf = alf.start(alfScript, alf.env(service));
    ASSERT_GT(m_alf, 0);
    ASSERT_TRUE(service.waitFor("vk_testservice: connection 1\n", 60000));

    const std::string doraScript = offerAndBeAccepted(alfTrace) + got("Aplay[", 120) +
                                   got("Aendplay[", 120) + "wait 10\n" + kBackToTheBoard + kLeave;
    dora.enter();
    m_dora = dora.start(doraScript, dora.env(service));
    ASSERT_GT(m_dora, 0);
    ASSERT_TRUE(service.waitFor("vk_testservice: connection 2\n", 60000));

    // EDGAR comes into the room once DORA has been accepted, and only looks on. The start
    // asks his room screen to play; he reads why not, and watches until the match ends.
    const std::string edgarScript =
        kToTheBoard + awaitIn(doraTrace, "Your offer to play has been accepted", 120) + kRefresh +
        got("Aclose[0,0][1,") + kIntoTheRoom + kAside + "png e-room.png\n" + got("Astart[", 120) +
        await("DispError") + kAside + "png e-refused.png\n" + kContinue + await("~DispError") +
        kAside + "png e-watching.png\n" + got("Aendplay[", 120) + "wait 10\n" + kAside +
        "png e-after.png\n" + kBackToTheBoard + kLeave;
    edgar.enter();
    m_edgar = edgar.start(edgarScript, edgar.env(service));
    ASSERT_GT(m_edgar, 0);

    ASSERT_TRUE(pictured(edgar, m_edgar, "e-room.png"))
        << clientrun::slurp(edgar.dir + "/client.err");
    clientrun::put(alf.dir + "/go.txt", "start\n");
    // DORA's game holds the match until EDGAR has read his notice and looked at the room.
    ASSERT_TRUE(running(doraGame)) << clientrun::slurp(dora.dir + "/client.err");
    ASSERT_TRUE(pictured(edgar, m_edgar, "e-watching.png"))
        << clientrun::slurp(edgar.dir + "/client.err");
    release();

    EXPECT_EQ(ended(m_edgar, edgar, "EDGAR"), 0) << edgar.errors;
    EXPECT_EQ(ended(m_dora, dora, "DORA"), 0) << dora.errors;
    clientrun::put(alf.dir + "/go.txt", "start\nquit\n");
    EXPECT_EQ(ended(m_alf, alf, "ALF"), 0) << alf.errors;

    // The two players played; EDGAR asked, as his room screen does, and was told he looks on.
    const std::string edgarSaw = clientrun::slurp(edgarTrace);
    ASSERT_FALSE(edgarSaw.empty()) << "EDGAR's run is traced";
    EXPECT_NE(edgarSaw.find("You have not been accepted to play this game: you are looking on"),
              std::string::npos)
        << edgarSaw;
    EXPECT_EQ(edgarSaw.find("\nAplay["), std::string::npos) << "nothing launched";
    EXPECT_NE(edgarSaw.find("\nAendplay["), std::string::npos) << "the end heard";
    const std::string log = service.log();
    EXPECT_NE(log.find("vk_testservice: 3 got Cplay"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(alf.dir + "/games/chess/game.out")) << "ALF's game ran";
    EXPECT_TRUE(std::filesystem::exists(doraGame + "/game.out")) << "DORA's game ran";
    EXPECT_FALSE(std::filesystem::exists(edgar.dir + "/games/chess/game.out"))
        << "EDGAR's did not: his line was not lent";

    const testscript::Screenshot room = edgar.shot("e-room.png"),
                                 refused = edgar.shot("e-refused.png"),
                                 watching = edgar.shot("e-watching.png"),
                                 after = edgar.shot("e-after.png");
    using clientrun::area;
    using clientrun::colours;
    // His screen never went dark: the notice over his room, then the room as before the start.
    for (const auto* s : {&refused, &watching, &after})
        EXPECT_GT(colours(*s, 0, 0, 640, 480).size(), 3u) << "lit";
    EXPECT_NE(area(refused, 110, 180, 420, 100), area(room, 110, 180, 420, 100)) << "a notice";
    EXPECT_GE(colours(refused, 137, 237, 397, 11).size(), 2u) << "the notice's text";
    EXPECT_EQ(area(refused, 213, 126, 285, 13), area(room, 213, 126, 285, 13)) << "over the room";
    EXPECT_EQ(area(refused, 552, 235, 55, 3 * kTextLine), area(room, 552, 235, 55, 3 * kTextLine))
        << "its people's status";
    EXPECT_EQ(area(watching, 0, 100, 640, 380), area(room, 0, 100, 640, 380))
        << "his room as it was, while the others play";
    // After the match, as the players' rooms: the proposal and the people as before, the way
    // back still up, the challenge grey.
    EXPECT_EQ(area(after, 23, 168, 130, 110), area(room, 23, 168, 130, 110));
    EXPECT_EQ(area(after, 407, 235, 124, 3 * kTextLine), area(room, 407, 235, 124, 3 * kTextLine))
        << "ALF, DORA and EDGAR";
    EXPECT_EQ(area(after, 302, 416, 99, 22), area(room, 302, 416, 99, 22)) << "the way back";
    EXPECT_NE(area(after, 247, 335, 99, 22), area(room, 247, 335, 99, 22)) << "challenge grey";
}

} // namespace lookingon
