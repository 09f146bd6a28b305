// The board's accepted lamp, end to end: ALF and DORA are each the real client program,
// headless under a script, on one test service program. DORA comes into ALF's room, offers
// and goes back to the board; ALF accepts her there, and her board's accepted lamp lights.
// ALF's room hears whom he selected, and his own board's lamp stays dark.
// Each script waits on its own trace and, where it waits for the other player, on the
// other's trace or on a word the test writes.
#include "board_script.h"
#include "tests/screens/client_run.h"

#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace acceptedlamp {

namespace {
using clientrun::Client;
using clientrun::ClientRun;
using clientrun::Service;

using boardscript::await;
using boardscript::click;
using boardscript::got;
using boardscript::kQuit;
using boardscript::kToTheBoard;

// A text in another file: the other player's trace, or a word the test writes.
std::string awaitIn(const std::string& file, const std::string& text, int seconds = 60) {
    return "await " + std::to_string(seconds) + " " + file + " " + text + "\n";
}

const char* const kTables = "rgame name=Chess; shortname=Chess; vornakelcompliant=N\n"
                            "proposal id=5; player=ALF; game=Chess; number=2; minskill=1; "
                            "maxskill=10; start=NOW; status=P\n";

// The board's first row and its locker; the room's offer (a candidate's challenge, the
// proposer's accept), its second person and its way back to the board.
const std::string kIntoTheRoom =
    click(240, 205) + click(258, 310) + got("Alockin[") + got("Aclose[0,0][9,") + "wait 5\n";
const std::string kAcceptOrChallenge = click(296, 346);
const std::string kSecondPerson = click(450, 251);
const std::string kBackToTheBoard =
    click(351, 427) + got("Alockout[") + got("Aclose[0,0][1,") + "wait 5\n";
// The pointer out of the way of the pictures, and time for what the move started.
const std::string kAside = "move 620 472\nwait 10\n";
const std::string kLeave = kQuit + await("~Board") + await("NickName") + "wait 5\nexit 0\n";

// The board's two lamps: an offer received, and the player accepted for a game.
struct Lamp {
    const char* what;
    int x, y;
};
constexpr Lamp kReceived{"received", 76, 85};
constexpr Lamp kAccepted{"accepted", 76, 98};

std::vector<uint32_t> lamp(const testscript::Screenshot& s, const Lamp& l) {
    return clientrun::area(s, l.x, l.y, 8, 8);
}

class AcceptedLamp : public ClientRun {
  protected:
    void TearDown() override {
        for (pid_t pid : {m_alf, m_dora})
            if (pid > 0 && ::kill(pid, 0) == 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                (void)waitpid(pid, &status, 0);
            }
        ClientRun::TearDown();
    }
    int ended(pid_t& pid, Client& who, const char* name) {
        const int code = testscript::wait_scripted_program(
            pid, who.dir + "/client.err", &who.errors, std::string(name) + "'s client", 110);
        pid = -1;
        return code;
    }
    // Waits for a file of a run to stand, while both clients run.
    bool appears(const Client& who, const std::string& name) {
        const std::string path = who.dir + "/" + name;
        return clientrun::waitOnFile(who.dir, 90000,
                                     [&] {
                                         return std::filesystem::exists(path) ||
                                                ::kill(m_alf, 0) != 0 || ::kill(m_dora, 0) != 0;
                                     }) &&
               std::filesystem::exists(path);
    }

    pid_t m_alf = -1, m_dora = -1;
};

} // namespace

TEST_F(AcceptedLamp, LightsOnTheBoardOfThePlayerTheProposerAccepted) {
    clientrun::put(dir + "/lamp-players.txt", "ALF,ALFPASS\nDORA,DORAPW\n");
    clientrun::put(dir + "/lamp-tables.txt", kTables);
    Service service(dir, {"--players=" + dir + "/lamp-players.txt",
                          "--tables=" + dir + "/lamp-tables.txt", "--trace-nick=ALF,DORA"});
    ASSERT_NE(service.port(), 0) << service.log();

    Client& alf = *this;
    Client dora("dora");
    clientrun::put(dora.dir + "/users.ini", "[default]\n  nickname=DORA\n[users]\n  DORA=DORAPW\n");
    const std::string doraTrace = dora.dir + "/api.log";

    // ALF waits in his room for DORA's offer; once she is back on the board and the test has
    // looked, he accepts her from the room's people, where her offer keeps her. His room hears
    // that she is selected; back on his board, his lamps show.
    const std::string script =
        kToTheBoard + kIntoTheRoom + got("Aoffer[", 90) + awaitIn("go.txt", "accept", 90) +
        kSecondPerson + kAcceptOrChallenge + got("Aaccept[") + got("Aselect[") +
        awaitIn("go.txt", "quit", 90) + kBackToTheBoard + kAside + "png a-board.png\n" + kLeave;
    alf.enter();
    m_alf = alf.start(script, alf.env(service));
    ASSERT_GT(m_alf, 0);
    // His line is the service's first, so his run is traced as his; DORA's the second.
    ASSERT_TRUE(service.waitFor("vk_testservice: connection 1\n", 60000));

    // DORA: her board, then into his room once it has read who is in it; her offer, and back
    // to the board, where she is told she has been selected.
    const std::string doraScript = kToTheBoard + kAside + "png d-board.png\n" +
                                   awaitIn(alf.dir + "/api.log", "Aclose[0,0][9,") + kIntoTheRoom +
                                   kAcceptOrChallenge + got("Aoffer[") + kBackToTheBoard + kAside +
                                   "png d-offered.png\n" + got("Aselect[", 90) + kAside +
                                   "png d-lit.png\n" + kLeave;
    dora.enter();
    m_dora = dora.start(doraScript, dora.env(service));
    ASSERT_GT(m_dora, 0);

    ASSERT_TRUE(appears(dora, "d-offered.png")) << clientrun::slurp(dora.dir + "/client.err");
    clientrun::put(alf.dir + "/go.txt", "accept\n");
    EXPECT_EQ(ended(m_dora, dora, "DORA"), 0) << dora.errors;
    clientrun::put(alf.dir + "/go.txt", "accept\nquit\n");
    EXPECT_EQ(ended(m_alf, alf, "ALF"), 0) << alf.errors;

    // She was on the board, out of the room, when the accept came: told so, and selected.
    const std::string doraSaw = clientrun::slurp(doraTrace);
    const size_t back = doraSaw.find("\nAlockout["), selected = doraSaw.find("\nAselect[");
    ASSERT_NE(selected, std::string::npos) << doraSaw;
    EXPECT_LT(back, selected) << "selected on the board, not in the room";
    EXPECT_NE(doraSaw.find("\nAselect[0,0][5,DORA]"), std::string::npos);

    // The accepted lamp was dark on her board until the accept, and lit after it; the received
    // lamp, for offers on her own proposals, stayed dark.
    const testscript::Screenshot board = dora.shot("d-board.png"),
                                 offered = dora.shot("d-offered.png"), lit = dora.shot("d-lit.png");
    EXPECT_EQ(lamp(offered, kAccepted), lamp(board, kAccepted)) << "dark before the accept";
    EXPECT_NE(lamp(lit, kAccepted), lamp(offered, kAccepted)) << "lit after it";
    EXPECT_EQ(lamp(lit, kReceived), lamp(offered, kReceived)) << "the other lamp stays dark";
    EXPECT_EQ(lamp(board, kReceived), lamp(board, kAccepted)) << "both dark look alike";
    // Nothing else of the board changed: the lists and fields as before.
    EXPECT_EQ(clientrun::area(lit, 150, 150, 490, 330),
              clientrun::area(offered, 150, 150, 490, 330));

    // ALF's room heard whom he selected; the selection was DORA's, so his board's accepted
    // lamp stayed dark, while the received one lit for her offer.
    EXPECT_NE(clientrun::slurp(alf.dir + "/api.log").find("\nAselect[0,0][5,DORA]"),
              std::string::npos);
    const testscript::Screenshot alfBoard = alf.shot("a-board.png");
    EXPECT_EQ(lamp(alfBoard, kAccepted), lamp(board, kAccepted)) << "ALF's accepted lamp dark";
    EXPECT_NE(lamp(alfBoard, kReceived), lamp(board, kReceived)) << "his received lamp lit";
}

} // namespace acceptedlamp
