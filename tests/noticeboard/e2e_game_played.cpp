// Two players play the demonstration's game to its end, end to end: ALF and DORA are each the
// real client program, headless under a script, in a run folder of their own, on one test
// service program. ALF proposes through the new proposal screen, DORA comes into his room and
// offers, ALF accepts and starts. The first start finds DORA's game gone; the second runs the
// stand-in game on both sides. ALF then withdraws and proposes again. Each script waits on its
// own trace and, where it waits for the other player, on the other's; the service traces both.
#include "board_script.h"
#include "game_setup.h"

#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace gameplayed {

namespace {
using clientrun::Client;
using clientrun::kTextLine;
using clientrun::Service;

using namespace boardscript;

// The board's result rows: line k of the seven lists, from the icon to the skill.
std::vector<uint32_t> row(const testscript::Screenshot& s, int k) {
    return clientrun::area(s, 175, 200 + kTextLine * k, 445, kTextLine);
}

// How many times a text stands in another between two marks.
int countBetween(const std::string& text, const std::string& what, size_t from, size_t to) {
    int n = 0;
    for (size_t at = text.find(what, from); at < to; at = text.find(what, at + 1)) ++n;
    return n;
}

class GamePlayed : public gamesetup::GameRun {};

} // namespace

TEST_F(GamePlayed, ProposedOfferedAcceptedPlayedToItsEndThenWithdrawnAndGoneFromBothBoards) {
    Service& service = startService();
    ASSERT_NE(service.port(), 0) << service.log();
    Client& alf = *this;
    // DORA's game's folder is without its program at first.
    Client dora("dora");
    const std::string doraGame = holdGame(dora, false);

    const std::string alfTrace = alf.dir + "/api.log", doraTrace = dora.dir + "/api.log";
    const std::string script =
        kToTheBoard + kAside + "png a-board0.png\n" + kPropose + kAside + "png a-proposed.png\n" +
        kIntoTheRoom +
        // DORA comes in and offers; ALF accepts her, and starts once she has read it.
        got("Aoffer[") + kSecondPerson + kAcceptOrChallenge + got("Aaccept[") +
        awaitIn(doraTrace, "Your offer to play has been accepted") +
        awaitIn(doraTrace, "~DispError") + kAside + "png a-room.png\n" +
        // The first start: DORA's game is gone, his plays; both come back to the room.
        kStart + got("Astart[") + got("Aplay[", 60) + got("Aendplay[", 60) + "wait 10\n" + kAside +
        "png a-back1.png\n" + kBackToTheBoard + kIntoTheRoom +
        awaitIn(doraTrace, "Aclose[0,0][9,") + kAside + "png a-room2.png\n" +
        // The second: his game is over, hers still runs, and two ticks of his clocks pass in
        // the dark.
        kStart + got("Astart[") + got("Aplay[", 60) + await("Malarm[") + await("Malarm[") + kAside +
        "png a-dark.png\n" + got("Aendplay[", 90) + "wait 10\n" + kAside + "png a-back2.png\n" +
        kBackToTheBoard + kAside + "png a-board2.png\n" +
        // He withdraws: told so over the room, which the service closes, and the board
        // searched again behind it; then a Refresh.
        kIntoTheRoom + kWithdraw + got("Aupdate[") + got("Acancel[") + await("DispError") +
        await("Alockout[") + got("Aclose[0,0][1,") + kAside + "png a-cancelled.png\n" + kContinue +
        await("~DispError") + kNoticeboard + await("~Candidate") + kRefresh +
        got("Aclose[0,0][1,") + kAside + "png a-gone.png\n" +
        // And proposes again; he leaves once DORA has looked.
        kPropose + kRefresh + got("Aclose[0,0][1,") + kAside + "png a-again.png\n" +
        awaitIn("go.txt", "quit", 90) + kLeave;
    alf.enter();
    m_alf = alf.start(script, alf.env(service));
    ASSERT_GT(m_alf, 0);
    // His line is the service's first, so his run is traced as his; DORA's the second.
    ASSERT_TRUE(service.waitFor("vk_testservice: connection 1\n", 60000));

    // DORA comes in once ALF's room has read who is in it: she is the second person there.
    const std::string doraScript =
        kToTheBoard + awaitIn(alfTrace, "Aclose[0,0][9,") + kRefresh + got("Aclose[0,0][1,") +
        kAside + "png d-board1.png\n" + kIntoTheRoom + kAcceptOrChallenge + got("Aoffer[") +
        got("Aaccept[") + await("DispError") + kAside + "png d-accepted.png\n" + kContinue +
        await("~DispError") +
        // The first start: her game is not there.
        got("Aplay[", 60) + await("Cannot run game") + await("DispError") + got("Aendplay[", 60) +
        kAside + "png d-failed.png\n" + kContinue + await("~DispError") + kAside +
        "png d-after-failed.png\n" + awaitIn("gate.txt", "restored") + kBackToTheBoard +
        kIntoTheRoom +
        // The second: her game runs until the test lets it go.
        got("Aplay[", 60) + got("Aendplay[", 90) + kAside + "png d-back2.png\n" + kBackToTheBoard +
        kAside + "png d-board2.png\n" +
        // ALF withdraws and proposes again: a Refresh shows the new proposal alone.
        awaitIn(alfTrace, "Proposal Created", 90) + kRefresh + got("Aclose[0,0][1,") + kAside +
        "png d-gone.png\n" + kLeave;
    dora.enter();
    m_dora = dora.start(doraScript, dora.env(service));
    ASSERT_GT(m_dora, 0);

    // Her first launch fails; her game comes back for the second start.
    auto inTrace = [&](const std::string& trace, const std::string& text) {
        return clientrun::waitOnFile(trace, 90000,
                                     [&] {
                                         return clientrun::slurp(trace).find(text) !=
                                                    std::string::npos ||
                                                ::kill(m_dora, 0) != 0 || ::kill(m_alf, 0) != 0;
                                     }) &&
               clientrun::slurp(trace).find(text) != std::string::npos;
    };
    ASSERT_TRUE(inTrace(doraTrace, "Cannot run game"))
        << clientrun::slurp(dora.dir + "/client.err");
    putProgram(doraGame);
    clientrun::put(dora.dir + "/gate.txt", "restored\n");
    // Her second game holds until ALF's dark screen is saved.
    const std::string dark = alf.dir + "/a-dark.png";
    ASSERT_TRUE(clientrun::waitOnFile(
                    alf.dir, 90000,
                    [&] { return std::filesystem::exists(dark) || ::kill(m_alf, 0) != 0; }) &&
                std::filesystem::exists(dark))
        << clientrun::slurp(alf.dir + "/client.err");
    release();

    EXPECT_EQ(ended(m_dora, dora, "DORA"), 0) << dora.errors;
    clientrun::put(alf.dir + "/go.txt", "quit\n");
    EXPECT_EQ(ended(m_alf, alf, "ALF"), 0) << alf.errors;
    const std::string alfSaw = clientrun::slurp(alfTrace), doraSaw = clientrun::slurp(doraTrace);
    ASSERT_FALSE(alfSaw.empty());
    ASSERT_FALSE(doraSaw.empty()) << "DORA's run is traced";

    // The proposal as the new proposal screen made it, its kind the service's; the second
    // start was taken (no match left in play by the failed launch), and the withdraw.
    const std::string log = service.log();
    EXPECT_NE(log.find("1 record Pcreate proposal"), std::string::npos) << log;
    EXPECT_EQ(countBetween(alfSaw, "\nAstart[", 0, alfSaw.size()), 2);
    EXPECT_EQ(alfSaw.find("A match is in play"), std::string::npos);
    EXPECT_NE(log.find("status='W'"), std::string::npos) << log;
    EXPECT_NE(alfSaw.find("Game has been cancelled by you"), std::string::npos);
    // Each match came back on its own: at most a few of ALF's clock ticks (one each three
    // seconds) between his play and its end the first time, when nobody's game was held (the
    // service ends it about a second after the later player is back).
    const size_t play1 = alfSaw.find("\nAplay["), end1 = alfSaw.find("\nAendplay[");
    ASSERT_LT(play1, end1);
    EXPECT_LE(countBetween(alfSaw, "\nMalarm[", play1, end1), 3);
    EXPECT_EQ(countBetween(doraSaw, "\nA<<Aendplay[", 0, doraSaw.size()), 2);

    // The stand-in game ran in each player's folder with its arguments, and had the line.
    EXPECT_EQ(clientrun::slurp(alf.dir + "/games/chess/game.out"),
              "dir=" + std::filesystem::canonical(alf.dir + "/games/chess").string() +
                  "\narg=chess.exe\narg=\nline=COM1\n");
    EXPECT_EQ(clientrun::slurp(doraGame + "/game.out"),
              "dir=" + std::filesystem::canonical(doraGame).string() +
                  "\narg=chess.exe\narg=hold=release\narg=\nline=COM1\n");

    // What the players saw.
    const testscript::Screenshot board0 = alf.shot("a-board0.png"),
                                 proposed = alf.shot("a-proposed.png"),
                                 room = alf.shot("a-room.png"), room2 = alf.shot("a-room2.png"),
                                 back1 = alf.shot("a-back1.png"), darkShot = alf.shot("a-dark.png"),
                                 back2 = alf.shot("a-back2.png"), board2 = alf.shot("a-board2.png"),
                                 gone = alf.shot("a-gone.png"), again = alf.shot("a-again.png");
    const testscript::Screenshot dBoard = dora.shot("d-board1.png"),
                                 failed = dora.shot("d-failed.png"),
                                 afterFailed = dora.shot("d-after-failed.png"),
                                 dBack = dora.shot("d-back2.png"),
                                 dBoard2 = dora.shot("d-board2.png"),
                                 dGone = dora.shot("d-gone.png");
    using clientrun::area;
    using clientrun::colours;
    // ALF's proposal is the board's one row, on both boards.
    EXPECT_EQ(row(board0, 0), row(board0, 5)) << "an empty board";
    for (const auto* b : {&proposed, &board2, &dBoard, &dBoard2}) {
        EXPECT_NE(row(*b, 0), row(board0, 0)) << "his proposal";
        EXPECT_EQ(row(*b, 1), row(board0, 1)) << "alone";
    }
    EXPECT_EQ(row(dBoard, 0), row(proposed, 0)) << "the same row for DORA";
    // While his game and hers ran, his screen stayed dark: nothing of the room or the board,
    // not even the clocks that ticked meanwhile (the pointer stands in the corner).
    EXPECT_EQ(colours(darkShot, 0, 0, 620, 460), std::set<uint32_t>{0}) << "dark";
    // After each game the room is back: not the dark screen, the proposal's fields and the
    // people as before it, and only the way back and the CV still up.
    for (auto [back, before] : {std::pair{&back1, &room}, std::pair{&back2, &room2}}) {
        EXPECT_GT(colours(*back, 0, 0, 640, 480).size(), 3u);
        EXPECT_EQ(area(*back, 23, 168, 130, 110), area(*before, 23, 168, 130, 110));
        EXPECT_EQ(area(*back, 407, 235, 124, 81), area(*before, 407, 235, 124, 81)) << "people";
        EXPECT_EQ(area(*back, 302, 416, 99, 22), area(*before, 302, 416, 99, 22)) << "way back";
        EXPECT_NE(area(*back, 39, 315, 99, 22), area(*before, 39, 315, 99, 22)) << "start grey";
    }
    // DORA was told her game could not run, over her room, which then stood whole again.
    EXPECT_NE(area(failed, 110, 180, 420, 100), area(afterFailed, 110, 180, 420, 100));
    EXPECT_GE(colours(failed, 137, 237, 397, 11).size(), 2u) << "the notice's text";
    EXPECT_GT(colours(afterFailed, 0, 0, 640, 480).size(), 3u);
    EXPECT_EQ(area(dBack, 23, 168, 130, 110), area(afterFailed, 23, 168, 130, 110));
    EXPECT_GT(colours(dBack, 0, 0, 640, 480).size(), 3u) << "her room after her game";
    // Withdrawn, the proposal is gone from his board; proposed again, each board lists it once.
    EXPECT_EQ(row(gone, 0), row(board0, 0)) << "nothing left";
    for (const auto* b : {&again, &dGone}) {
        EXPECT_EQ(row(*b, 0), row(proposed, 0)) << "the new proposal";
        EXPECT_EQ(row(*b, 1), row(board0, 1)) << "and not the withdrawn one beside it";
    }
}

} // namespace gameplayed
