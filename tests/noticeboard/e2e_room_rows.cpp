// The rows of a proposer's room as the service fills them, end to end: ALF opens the room of his
// own proposal with BOB already looking on in it. Both rows the service gives are lurkers, as is
// CYRIL, whom the room adds itself when he comes in later; and BOB, a lurker, goes from the list
// when he leaves.
#include "second_connection.h"
#include "tests/screens/client_run.h"

#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace roomrows {

namespace {
using clientrun::ClientRun;
using clientrun::kTextLine;
using clientrun::Service;

const char* const kPlayers = "ALF,ALFPASS\nBOB,BOBPW\nCYRIL,CYRILPW\n";
const char* const kTables = "proposal id=5; player=ALF; game=Chess; number=2; minskill=1; "
                            "maxskill=10; start=NOW; status=P; online=Y; vornakelcompliant=A\n";

// The room's players and status lists (line k of each).
std::vector<uint32_t> player(const testscript::Screenshot& s, int k) {
    return clientrun::area(s, 407, 235 + kTextLine * k, 124, kTextLine);
}
std::vector<uint32_t> status(const testscript::Screenshot& s, int k) {
    return clientrun::area(s, 547, 235 + kTextLine * k, 60, kTextLine);
}
int playersShown(const testscript::Screenshot& s) {
    int shown = 0;
    for (int k = 0; k < 6; ++k)
        shown += clientrun::colours(s, 407, 235 + kTextLine * k, 124, kTextLine).size() > 1;
    return shown;
}

std::string got(const std::string& text, int seconds = 30) {
    const std::string s = std::to_string(seconds);
    return "await " + s + " api.log A<<" + text + "\nawait " + s + " api.log " + text + "\n";
}

class RoomRows : public ClientRun {};

TEST_F(RoomRows, TheProposersRoomListsLurkersAsLurking) {
    clientrun::put(dir + "/rows-players.txt", kPlayers);
    clientrun::put(dir + "/rows-tables.txt", kTables);
    Service service(dir, {"--players=" + dir + "/rows-players.txt",
                          "--tables=" + dir + "/rows-tables.txt", "--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();

    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_TRUE(bob.connected);
    ASSERT_EQ(bob.logOn("BOB", 20), "");
    RegPacket lockin = e2e::packet(Plockin);
    lockin.u.id = 5;
    bob.send(lockin);
    ASSERT_EQ(bob.next("his lock-in", 20), "Rlockin 5");

    // Into his room from the board's only row; CYRIL comes in, then BOB goes.
    const std::string script =
        "wait 3\nclick 353 368\nawait 60 api.log Welcome\nawait 60 api.log displaypage\n"
        "click 160 198\nawait 30 api.log FollowLink: 'vornakel:board' left to the screen\n"
        "await 30 api.log ~Welcome\nawait 30 api.log Board\n" +
        got("Aclose[0,0][1,") + "click 240 205\nclick 258 310\n" + got("Alockin[") +
        got("Aclose[0,0][7,") + "wait 5\npng room.png\n" + got("Aarrived[", 60) +
        "wait 5\npng arrived.png\n" + got("Aleft[", 60) + "wait 5\npng left.png\n" +
        "click 351 427\n" + got("Alockout[") + got("Aclose[0,0][1,") +
        "click 587 63\nawait 30 api.log ~Board\nawait 30 api.log NickName\nwait 5\nexit 0\n";
    const pid_t alf = start(script, env(service));
    ASSERT_GT(alf, 0);

    const std::string trace = dir + "/api.log";
    auto traced = [&](const char* text) {
        return clientrun::waitOnFile(
            trace, 120000, [&] { return clientrun::slurp(trace).find(text) != std::string::npos; });
    };
    const bool filled = traced("\nAclose[0,0][7,");
    e2e::SecondConnection cyril(uint16_t(service.port()));
    std::string cyrilIn = "(not tried)", bobOut = "(not tried)";
    if (filled && cyril.connected && cyril.logOn("CYRIL", 20).empty()) {
        cyril.send(lockin);
        cyrilIn = cyril.until("Rlockin", 20);
        // BOB goes once ALF's room has been pictured with all three in it.
        if (traced("\nAarrived[") && clientrun::waitOnFile(dir, 60000, [&] {
                return std::filesystem::exists(dir + "/arrived.png");
            })) {
            RegPacket lockout = e2e::packet(Plockout);
            lockout.u.id = 5;
            bob.send(lockout);
            bobOut = bob.until("Rlockout", 20);
        }
    }
    EXPECT_EQ(finish(alf), 0) << errors;
    ASSERT_TRUE(filled) << "waited for ALF's room\n" << errors;
    ASSERT_EQ(cyrilIn, "Rlockin 5");
    ASSERT_EQ(bobOut, "Rlockout 5");

    const testscript::Screenshot arrived = shot("arrived.png"), left = shot("left.png");
    ASSERT_EQ(playersShown(arrived), 3) << "and CYRIL";
    // CYRIL's row is the room's own "Lurking"; the two the service gave say the same.
    EXPECT_EQ(status(arrived, 0), status(arrived, 2)) << "BOB, looking on";
    EXPECT_EQ(status(arrived, 1), status(arrived, 2)) << "ALF, the proposer";
    // A lurker who leaves goes from the list: ALF and CYRIL move up.
    EXPECT_EQ(playersShown(left), 2);
    EXPECT_EQ(player(left, 0), player(arrived, 1));
    EXPECT_EQ(player(left, 1), player(arrived, 2));
}

} // namespace

} // namespace roomrows
