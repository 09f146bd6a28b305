// The rows of a room as the service fills them, end to end: ALF opens the room of his own
// proposal with BOB already looking on in it. Both rows the service gives are lurkers, as is
// CYRIL, whom the room adds itself when he comes in later; and BOB, a lurker, goes from the list
// when he leaves. And in BOB's room, ALF's own offer, accepted and withdrawn, shows him looking
// on again, and CYRIL, accepted, goes from the list when he signs off, from inside the room or
// after he has left it.
#include "board_script.h"
#include "second_connection.h"
#include "tests/screens/client_run.h"

#include <cstdlib>
#include <filesystem>

// This file's own names, kept apart from those of the other files of its test program.
namespace roomrows {

namespace {
using clientrun::ClientRun;
using clientrun::kTextLine;
using clientrun::Service;

using boardscript::await;
using boardscript::got;
using boardscript::kAcceptOrChallenge;
using boardscript::kAside;
using boardscript::kBackToTheBoard;
using boardscript::kContinue;
using boardscript::kIntoTheRoom;
using boardscript::kLeave;
using boardscript::kToTheBoard;
using boardscript::kWithdraw;

const char* const kPlayers = "ALF,ALFPASS\nBOB,BOBPW\nCYRIL,CYRILPW\n";
const char* const kTables = "proposal id=5; player=ALF; game=Chess; number=2; minskill=1; "
                            "maxskill=10; start=NOW; status=P; online=Y; vornakelcompliant=A\n";
// BOB's proposal, with room for three.
const char* const kBobsTables = "proposal id=5; player=BOB; game=Chess; number=3; minskill=1; "
                                "maxskill=10; start=NOW; status=P; online=Y; "
                                "vornakelcompliant=A\n";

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

// A request about proposal 5.
RegPacket onFive(uint8_t kind) {
    RegPacket p = e2e::packet(kind);
    p.u.id = 5;
    return p;
}

// A second player signs on and locks in to proposal 5: what the lock-in was answered, or what
// went wrong before it.
std::string intoTheRoom(e2e::SecondConnection& who, const char* nickname) {
    if (!who.connected) return "(not connected)";
    if (std::string why = who.logOn(nickname, 20); !why.empty()) return why;
    who.send(onFive(Plockin));
    return who.until("Rlockin", 20);
}

// He signs off; what a request after it is answered, once his line has taken the leave.
std::string signOff(e2e::SecondConnection& who, const char* nickname) {
    RegPacket leave = e2e::packet(Pleave);
    std::strcpy(leave.u.leave.reason, "User disconnected");
    who.send(leave);
    ::player himself{};
    std::strcpy(himself.nickname, nickname);
    return who.create(Pfind, "player", himself, player_pack, 20);
}

// ALF goes into BOB's room from the board and, once CYRIL has come in and offered, pictures
// the offer pending as pending.png.
std::string cyrilsOfferPending() {
    return kToTheBoard + kIntoTheRoom + got("Aarrived[", 60) + got("Aoffer[", 60) + kAside +
           "png pending.png\n";
}

class RoomRows : public ClientRun {
  protected:
    // The service with the players and the tables, in files named for the run, tracing ALF.
    Service serve(const std::string& name, const std::string& tables) {
        clientrun::put(dir + "/" + name + "-players.txt", kPlayers);
        clientrun::put(dir + "/" + name + "-tables.txt", tables);
        return Service(dir, {"--players=" + dir + "/" + name + "-players.txt",
                             "--tables=" + dir + "/" + name + "-tables.txt", "--trace-nick=ALF"});
    }
    // Waits for the text in ALF's trace; false once a generous limit has passed.
    bool traced(const char* text) {
        const std::string trace = dir + "/api.log";
        return clientrun::waitOnFile(
            trace, 120000, [&] { return clientrun::slurp(trace).find(text) != std::string::npos; });
    }
    // Waits for ALF's capture of the name; false once a generous limit has passed.
    bool pictured(const std::string& name) {
        return clientrun::waitOnFile(dir, 60000,
                                     [&] { return std::filesystem::exists(dir + "/" + name); });
    }
};

TEST_F(RoomRows, TheProposersRoomListsLurkersAsLurking) {
    Service service = serve("rows", kTables);
    ASSERT_NE(service.port(), 0) << service.log();
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_EQ(intoTheRoom(bob, "BOB"), "Rlockin 5");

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

    const bool filled = traced("\nAclose[0,0][7,");
    e2e::SecondConnection cyril(uint16_t(service.port()));
    std::string cyrilIn = "(not tried)", bobOut = "(not tried)";
    if (filled) {
        cyrilIn = intoTheRoom(cyril, "CYRIL");
        // BOB goes once ALF's room has been pictured with all three in it.
        if (traced("\nAarrived[") && pictured("arrived.png")) {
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

// BOB waits in the room of his proposal; ALF comes in from the board, and then CYRIL, whom BOB
// accepts once ALF's screen shows his offer pending. ALF offers, BOB accepts him, and ALF withdraws
// his offer: his row says he is looking on, as BOB's does, while CYRIL's still says accepted. Then
// CYRIL signs off, and his row goes.
TEST_F(RoomRows, AWithdrawnOfferShowsLurkingAndOneWhoSignsOffGoes) {
    Service service = serve("withdrawn", kBobsTables);
    ASSERT_NE(service.port(), 0) << service.log();
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_EQ(intoTheRoom(bob, "BOB"), "Rlockin 5");

    const std::string script =
        cyrilsOfferPending() + got("Aselect[", 60) + kAside + "png cyril.png\n" +
        kAcceptOrChallenge + got("Aoffer[") + got("Aaccept[", 60) + await("DispError") + kContinue +
        await("~DispError") + kAside + "png accepted.png\n" + kWithdraw + got("Aretract[") +
        got("Aretraction[") + kAside + "png withdrawn.png\n" + got("Aretraction[", 60) +
        got("Aleft[") + kAside + "png gone.png\n" + kBackToTheBoard + kLeave;
    const pid_t alf = start(script, env(service));
    ASSERT_GT(alf, 0);

    // What BOB and CYRIL were answered or told, in order.
    std::vector<std::string> said;
    auto accept = [&](const char* nick) {
        RegPacket p = e2e::packet(Paccept);
        p.u.choice.pid = 5;
        std::strcpy(p.u.choice.nick, nick);
        bob.send(p);
        said.push_back(bob.until("Raccept", 20));
    };
    e2e::SecondConnection cyril(uint16_t(service.port()));
    if (traced("\nAclose[0,0][9,")) {
        said.push_back(intoTheRoom(cyril, "CYRIL"));
        cyril.send(onFive(Poffer));
        said.push_back(cyril.until("Roffer", 20));
        // Accepted once ALF's room has been pictured with his offer in it.
        if (traced("\nAoffer[0,0][5,CYRIL]")) (void)pictured("pending.png");
        accept("CYRIL");
        said.push_back(cyril.until("Lselect", 20));
        said.push_back(bob.until("Roffer", 90)); // ALF's, once he has looked
        if (said.back() == "Roffer 5 ALF") {
            accept("ALF");
            said.push_back(bob.until("Rretraction", 90));
            // CYRIL, in the room, hears of the accept and the retraction too.
            said.push_back(cyril.until("Lselect", 20));
            said.push_back(cyril.until("Rretraction", 20));
            if (said.back() == "Rretraction 5 ALF" && traced("\nAretraction[0,0][5,ALF]")) {
                said.push_back(signOff(cyril, "CYRIL"));
                said.push_back(bob.until("Lleft", 30));
            }
        }
    }
    EXPECT_EQ(finish(alf), 0) << errors;
    ASSERT_EQ(said, (std::vector<std::string>{
                        "Rlockin 5", "Roffer 5 CYRIL", "Raccept 5 CYRIL", "Lselect 5 CYRIL",
                        "Roffer 5 ALF", "Raccept 5 ALF", "Rretraction 5 ALF", "Lselect 5 ALF",
                        "Rretraction 5 ALF", "Rfind", "Lleft CYRIL User disconnected"}))
        << errors;

    // BOB (the proposer, looking on), ALF and CYRIL, in the order they came.
    const testscript::Screenshot pending = shot("pending.png"), withCyril = shot("cyril.png"),
                                 accepted = shot("accepted.png"), withdrawn = shot("withdrawn.png"),
                                 gone = shot("gone.png");
    // CYRIL's offer, made in the room, is pending on ALF's screen too.
    ASSERT_EQ(playersShown(pending), 3);
    EXPECT_NE(status(pending, 2), status(pending, 0)) << "CYRIL no longer looks on";
    EXPECT_NE(status(pending, 2), status(withCyril, 2)) << "nor is he accepted yet";
    ASSERT_EQ(playersShown(withCyril), 3);
    EXPECT_EQ(status(withCyril, 1), status(withCyril, 0)) << "ALF looks on";
    EXPECT_NE(status(withCyril, 2), status(withCyril, 0)) << "CYRIL accepted";
    EXPECT_EQ(status(accepted, 1), status(withCyril, 2)) << "ALF accepted";
    // Withdrawn, ALF looks on again; CYRIL's offer stands.
    ASSERT_EQ(playersShown(withdrawn), 3);
    EXPECT_EQ(status(withdrawn, 1), status(withCyril, 0)) << "ALF's offer withdrawn";
    EXPECT_EQ(status(withdrawn, 2), status(withCyril, 2)) << "CYRIL still accepted";
    // CYRIL signed off: his offer withdrawn and he gone, his row goes.
    EXPECT_EQ(playersShown(gone), 2);
    EXPECT_EQ(player(gone, 0), player(withCyril, 0));
    EXPECT_EQ(player(gone, 1), player(withCyril, 1));
    EXPECT_EQ(status(gone, 1), status(withCyril, 0));
}

// BOB waits in the room of his proposal with ALF looking on; CYRIL comes in and offers, which
// ALF's screen shows pending, then leaves the room, his offer keeping his row, and signs off
// from outside it: his row goes from ALF's screen.
TEST_F(RoomRows, OneWhoLeftWithHisOfferAndSignsOffGoes) {
    Service service = serve("leftoffer", kBobsTables);
    ASSERT_NE(service.port(), 0) << service.log();
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_EQ(intoTheRoom(bob, "BOB"), "Rlockin 5");

    const std::string script = cyrilsOfferPending() + got("Aleft[", 60) + kAside + "png out.png\n" +
                               got("Aretraction[", 60) + got("Aleft[", 60) + kAside +
                               "png gone.png\n" + kBackToTheBoard + kIntoTheRoom + kAside +
                               "png again.png\n" + kBackToTheBoard + kLeave;
    const pid_t alf = start(script, env(service));
    ASSERT_GT(alf, 0);

    std::vector<std::string> said;
    e2e::SecondConnection cyril(uint16_t(service.port()));
    if (traced("\nAclose[0,0][9,")) {
        said.push_back(intoTheRoom(cyril, "CYRIL"));
        // The client's way: the offer's row, then the offer in the room.
        ::offer row{};
        row.proposal = 5;
        std::strcpy(row.player, "CYRIL");
        row.type = 'P';
        // Behind what the room told him as he came in.
        std::string made = cyril.create(Pcreate, "offer", row, offer_pack, 20);
        if (made != "Rcreate") made = cyril.until("Rcreate", 20);
        said.push_back(made);
        cyril.send(onFive(Poffer));
        said.push_back(cyril.until("Roffer", 20));
        if (pictured("pending.png")) {
            cyril.send(onFive(Plockout));
            said.push_back(cyril.until("Rlockout", 20));
        }
        if (pictured("out.png")) {
            said.push_back(signOff(cyril, "CYRIL"));
            said.push_back(bob.until("Rretraction", 30));
            said.push_back(bob.until("Lleft", 30));
        }
    }
    EXPECT_EQ(finish(alf), 0) << errors;
    ASSERT_EQ(said, (std::vector<std::string>{"Rlockin 5", "Rcreate", "Roffer 5 CYRIL",
                                              "Rlockout 5", "Rfind", "Rretraction 5 CYRIL",
                                              "Lleft CYRIL User disconnected"}))
        << errors;

    // BOB (the proposer, looking on), ALF and CYRIL, in the order they came.
    const testscript::Screenshot pending = shot("pending.png"), out = shot("out.png"),
                                 gone = shot("gone.png");
    ASSERT_EQ(playersShown(pending), 3);
    EXPECT_NE(status(pending, 2), status(pending, 0)) << "CYRIL's offer pending";
    ASSERT_EQ(playersShown(out), 3) << "his offer keeps his row";
    EXPECT_EQ(status(out, 2), status(pending, 2));
    EXPECT_EQ(playersShown(gone), 2) << "signed off, he goes";
    EXPECT_EQ(player(gone, 1), player(pending, 1));
    // Nor is his offer's row listed when ALF comes into the room again.
    EXPECT_EQ(playersShown(shot("again.png")), 2) << "his withdrawn offer's row went with him";
}

// ALF, looking on in BOB's room, presses Withdraw with no offer made: the service's answer says
// so in his words, and the error display shows it whole on its one line, clear of its box.
TEST_F(RoomRows, WithdrawWithNoOfferIsAnsweredInHisWords) {
    Service service = serve("nooffer", kBobsTables);
    ASSERT_NE(service.port(), 0) << service.log();
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_EQ(intoTheRoom(bob, "BOB"), "Rlockin 5");

    const std::string script = kToTheBoard + kIntoTheRoom + kWithdraw + await("DispError") +
                               kAside + "png refused.png\n" + kContinue + await("~DispError") +
                               kBackToTheBoard + kLeave;
    const pid_t alf = start(script, env(service));
    ASSERT_GT(alf, 0);
    EXPECT_EQ(finish(alf), 0) << errors;
    const std::string trace = clientrun::slurp(dir + "/api.log");
    EXPECT_NE(trace.find("[You have no offer to withdraw in this room]"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("Record not found"), std::string::npos) << trace;

    // The error display's line (137, 237, 397, 11) in its box: ink on the line alone, white
    // two rows and columns round it, and nothing on a line above it.
    const testscript::Screenshot s = shot("refused.png");
    ASSERT_GT(s.width, 0u);
    const uint32_t white = s.px(138, 238), panel = s.px(140, 215);
    ASSERT_NE(white, panel);
    int first = -1, last = -1;
    for (int x = 137; x < 534; ++x)
        for (int y = 237; y < 248; ++y)
            if (s.px(x, y) != white) {
                if (first < 0) first = x;
                last = x;
            }
    ASSERT_GE(first, 0) << "no text shown";
    // Centred with white to spare at both ends: not cut.
    EXPECT_GT(first, 137 + 20);
    EXPECT_LT(last, 533 - 20);
    EXPECT_LE(std::abs((first - 137) - (533 - last)), 2) << "centred on the line";
    for (int x = 135; x < 536; ++x)
        for (int y : {235, 236, 248, 249}) EXPECT_EQ(s.px(x, y), white) << x << "," << y;
    for (int y = 235; y < 250; ++y)
        for (int x : {135, 136, 534, 535}) EXPECT_EQ(s.px(x, y), white) << x << "," << y;
    EXPECT_EQ(clientrun::colours(s, 137, 205, 397, 28).size(), 1u) << "a second line above";
}

} // namespace

} // namespace roomrows
