// Every match the test service starts ends, whatever the kind of its game, over the real line
// on the test clock: a client waits for its game and reads nothing meanwhile, one whose launch
// failed reads on at once, and a game that had the line gives it back with the filler.
#include "client_end.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "service/record.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using Names = std::vector<std::string>;
using regtest::packet;
using regtest::show;

const char* const kGames = "rgame name=Chess; shortname=Chess; vornakelcompliant=N\n"
                           "rgame name=Draughts; shortname=Draughts; vornakelcompliant=A\n";

struct PlayEnd : ClientEnd {
    using ClientEnd::ClientEnd;
    // The messages that have come, registry packets by show(), else by kind.
    Names read() {
        Names out;
        while (bus.ready() > 0) {
            std::unique_ptr<Message> m(bus.read());
            if (auto* v2a = message_cast<V2A>(m.get())) {
                const RegPacket* p = reg_decode(v2a->packet, v2a->length);
                out.push_back(p ? show(*p) : "(undecodable)");
            } else {
                out.push_back(messageName(m->kind()));
            }
        }
        return out;
    }
    // What comes within that many quarter seconds, the first message that begins with awaited
    // ending the wait; all of it, in order.
    Names until(const std::string& awaited, int quarters = 40) {
        Names out;
        for (int i = 0; i < quarters; ++i) {
            for (std::string& got : read()) {
                const bool last = got.rfind(awaited, 0) == 0;
                out.push_back(std::move(got));
                if (last) return out;
            }
            pc_clock_advance_ms(250);
        }
        return out;
    }
    std::string last(const std::string& awaited, int quarters = 40) {
        Names got = until(awaited, quarters);
        return got.empty() ? "(nothing)" : got.back();
    }
};

// ALF proposes a game, BOB offers and is accepted, both come into the room and ALF starts it.
class PlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(7000000);
        fresh();
    }
    void TearDown() override { pc_clock_system(); }

    // A service of its own, with nobody on it yet.
    void fresh() {
        ends.clear();
        sessions.clear();
        registry = std::make_unique<ServiceRegistry>();
        ASSERT_EQ(registry->loadText("ALF,A\nBOB,B\nCAT,C\n"), 0);
        ASSERT_EQ(registry->tables().loadText(kGames), 0) << registry->tables().error();
    }
    PlayEnd& signOn(const char* nick) {
        sessions.push_back(std::make_unique<RegistrySession>(*registry));
        ends.push_back(std::make_unique<PlayEnd>(*sessions.back()));
        PlayEnd& end = *ends.back();
        end.logOn();
        RegPacket p = packet(Parrive);
        p.u.player = *registry->find(nick);
        end.sendPacket(p);
        EXPECT_EQ(end.last("Rarrived"), "Rarrived");
        return end;
    }
    // A proposal record in a database request of that kind.
    void sendProposal(PlayEnd& end, uint8_t kind, const proposal& p) {
        RegPacket request = packet(kind);
        std::strcpy(request.u.obj.object, "proposal");
        uint8_t line[kRecordLineMax];
        request.u.obj.size = proposal_pack(&p, line);
        request.u.obj.data = line;
        end.sendPacket(request);
    }
    void lockIn(PlayEnd& end) {
        RegPacket in = packet(Plockin);
        in.u.id = room;
        end.sendPacket(in);
        EXPECT_EQ(end.last("Rlockin"), "Rlockin " + std::to_string(room));
    }
    // Up to the start: ALF's new proposal, made as the new proposal screen makes it (kind 0),
    // BOB's offer accepted, both in the room.
    void enter(const char* game) {
        alf = &signOn("ALF");
        bob = &signOn("BOB");
        proposal p{};
        std::strcpy(p.player, "ALF");
        std::strcpy(p.game, game);
        p.number = 2;
        p.maxskill = 10;
        std::strcpy(p.start, "NOW");
        sendProposal(*alf, Pcreate, p);
        EXPECT_EQ(alf->last("Rcreate"), "Rcreate");
        room = registry->tables().rows<proposal>().back()->id;
        RegPacket offer = packet(Poffer);
        offer.u.id = room;
        bob->sendPacket(offer);
        EXPECT_EQ(bob->last("Roffer"), "Roffer " + std::to_string(room) + " BOB");
        EXPECT_EQ(alf->last("Roffer"), "Roffer " + std::to_string(room) + " BOB");
        RegPacket accept = packet(Paccept);
        accept.u.choice.pid = room;
        std::strcpy(accept.u.choice.nick, "BOB");
        alf->sendPacket(accept);
        EXPECT_EQ(alf->last("Raccept"), "Raccept " + std::to_string(room) + " BOB");
        EXPECT_EQ(bob->last("Raccept"), "Raccept " + std::to_string(room) + " BOB");
        lockIn(*alf);
        lockIn(*bob);
        (void)alf->until("Larrived", 4);
    }
    // The proposer's start; the room's match id.
    int32_t begin() {
        RegPacket go = packet(Pstart);
        go.u.match.offer = room;
        alf->sendPacket(go);
        EXPECT_EQ(alf->last("Lstart"), "Lstart " + std::to_string(room));
        EXPECT_EQ(bob->last("Lstart"), "Lstart " + std::to_string(room));
        return registry->rooms().matchOf(room);
    }
    // The client's room screen asks to play as its kind letter says, and is told to.
    void play(PlayEnd& end, int32_t match, char kind) {
        end.bus.write(Cplay(room, match, kind));
        EXPECT_EQ(end.last("Pnowplay"), "Pnowplay");
    }
    // Into the room, the start, and both told to play; the match id.
    int32_t bothPlay(const char* game, char kind) {
        enter(game);
        const int32_t match = begin();
        EXPECT_NE(match, 0);
        play(*alf, match, kind);
        play(*bob, match, kind);
        return match;
    }
    // The proposer's start pressed again.
    void startAgain() {
        RegPacket again = packet(Pstart);
        again.u.match.offer = room;
        alf->sendPacket(again);
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::vector<std::unique_ptr<RegistrySession>> sessions;
    std::vector<std::unique_ptr<PlayEnd>> ends;
    PlayEnd* alf = nullptr;
    PlayEnd* bob = nullptr;
    int32_t room = 0;
};

// How one player's game goes, on the test clock from the moment he was told to play.
struct Side {
    int awayMs;  // his client waits for its game this long, reading nothing (0: failed at once)
    bool filler; // the game had the line and the client gives it back with the filler
};

struct Case {
    const char* why;
    const char* game;
    char kind; // the letter the clients launch with
    Side alf, bob;
};

} // namespace

// The match ends once both are back, and not before: both hear Lendplay within a second or so
// of the later one's return, and the room may start again.
TEST_F(PlayTest, EveryMatchEndsOnceBothPlayersAreBack) {
    const Case cases[] = {
        {"a game that had the line: both give it back with the filler",
         "Chess",
         'N',
         {5000, true},
         {3000, true}},
        {"a game that left the line with its client: both wait for it",
         "Draughts",
         'A',
         {3000, false},
         {8000, false}},
        {"a launch that failed on one side, the other's game runs on",
         "Draughts",
         'A',
         {0, false},
         {6000, false}},
        {"the game not found on either side: nothing is lent, nothing waited for",
         "Chess",
         'N',
         {0, false},
         {0, false}},
        {"a line game whose program is missing on one side: the filler at once",
         "Chess",
         'N',
         {0, true},
         {4000, true}},
        {"a proposal of a game the service does not list (kind 0)",
         "Go",
         '\0',
         {2000, false},
         {0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        (void)bothPlay(c.game, c.kind);
        const uint64_t told = pc_ticks_ms();
        const uint64_t lastBack = uint64_t(std::max(c.alf.awayMs, c.bob.awayMs));
        struct Player {
            PlayEnd* end;
            Side side;
            Names got;
            uint64_t endedAt = 0;
        } players[] = {{alf, c.alf, {}}, {bob, c.bob, {}}};
        for (int quarter = 0; quarter < 80; ++quarter) {
            const uint64_t at = pc_ticks_ms() - told;
            for (Player& p : players) {
                if (at < uint64_t(p.side.awayMs)) {
                    p.end->wire
                        .step(); // in his game: the service goes on, his client reads nothing
                    continue;
                }
                if (p.side.filler && at < uint64_t(p.side.awayMs) + 250)
                    p.end->wire.sent.insert(p.end->wire.sent.end(), 1024, 0x57);
                for (std::string& m : p.end->read()) {
                    if (m == "Lendplay" && p.endedAt == 0) p.endedAt = pc_ticks_ms() - told;
                    p.got.push_back(std::move(m));
                }
            }
            pc_clock_advance_ms(250);
        }
        for (const Player& p : players) {
            EXPECT_EQ(p.got, Names{"Lendplay"});
            EXPECT_GE(p.endedAt, lastBack) << "not while one still plays";
            EXPECT_LE(p.endedAt, lastBack + 1750) << "within a second or so of the later return";
        }
        EXPECT_EQ(registry->rooms().matchOf(room), 0);
        startAgain();
        EXPECT_EQ(alf->last("Lstart"), "Lstart " + std::to_string(room));
        EXPECT_EQ(bob->last("Lstart"), "Lstart " + std::to_string(room)) << "a match again";
    }
}

// The proposer's launch failed: while BOB's game runs, Start is refused as a match in play;
// once BOB is back both hear the end, and the proposal may be withdrawn.
TEST_F(PlayTest, AFailedLaunchLeavesTheRoomToStartAgainOrWithdraw) {
    (void)bothPlay("Draughts", 'A');
    startAgain();
    Names alfGot;
    for (int i = 0; i < 12; ++i) {
        bob->away(1);
        for (std::string& m : alf->read()) alfGot.push_back(std::move(m));
    }
    EXPECT_EQ(alfGot, Names{std::string("Rerror ") + roomsInPlay}) << "BOB still plays";
    EXPECT_EQ(bob->last("Lendplay"), "Lendplay") << "BOB's client reads its line again";
    EXPECT_EQ(alf->last("Lendplay"), "Lendplay");
    startAgain();
    EXPECT_EQ(alf->last("Lstart"), "Lstart " + std::to_string(room)) << "a match again";
    EXPECT_EQ(bob->last("Lstart"), "Lstart " + std::to_string(room));
    // The proposer withdraws, as the room's withdraw button does: the update, then the cancel.
    proposal gone{};
    gone.id = room;
    gone.status = 'W';
    sendProposal(*alf, Pupdate, gone);
    EXPECT_EQ(alf->last("Rupdate"), "Rupdate");
    EXPECT_EQ(bob->last("Rwithdrawn"), "Rwithdrawn") << "BOB had an offer on it";
    RegPacket cancel = packet(Pcancel);
    cancel.u.id = room;
    alf->sendPacket(cancel);
    EXPECT_EQ(alf->until("Rlockout"), (Names{"Lcancel", "Rlockout " + std::to_string(room)}));
    EXPECT_EQ(bob->until("Rlockout"), (Names{"Lcancel", "Rlockout " + std::to_string(room)}));
    EXPECT_EQ(registry->rooms().roomOf("ALF"), 0);
}

// A game of a minute, while the room talks: what is said waits for BOB's return, so his line
// outlives the half minute an unanswered frame is given, and he hears it before the end.
TEST_F(PlayTest, ALongGameKeepsItsLineAndHearsTheRoomOnceBack) {
    (void)bothPlay("Draughts", 'A');
    RegPacket say = packet(Pmessage);
    std::strcpy(say.u.msg.text, "waiting for you");
    alf->sendPacket(say);
    Names alfGot;
    for (int i = 0; i < 240; ++i) {
        bob->away(1);
        for (std::string& m : alf->read()) alfGot.push_back(std::move(m));
    }
    EXPECT_EQ(alfGot, Names{}) << "BOB still plays";
    EXPECT_FALSE(sessions[1]->lineGone()) << "BOB's line";
    EXPECT_EQ(bob->until("Lendplay"), (Names{"Lmessage ALF waiting for you", "Lendplay"}));
    EXPECT_EQ(alf->last("Lendplay"), "Lendplay");
}

// One in the room who never asks to play holds the end only until the start is ten seconds
// old; then everyone in the room hears it.
TEST_F(PlayTest, OneWhoNeverAsksToPlayIsWaitedForOnlyAWhile) {
    enter("Draughts");
    PlayEnd& cat = signOn("CAT");
    lockIn(cat);
    const uint64_t started = pc_ticks_ms();
    const int32_t match = begin();
    EXPECT_EQ(cat.last("Lstart"), "Lstart " + std::to_string(room));
    play(*alf, match, 'A');
    play(*bob, match, 'A');
    // ALF's and BOB's launches fail: both read on, while CAT's client only looks on.
    std::vector<uint64_t> ended(3, 0);
    PlayEnd* all[] = {alf, bob, &cat};
    for (int quarter = 0; quarter < 60; ++quarter) {
        for (int i = 0; i < 3; ++i)
            for (const std::string& m : all[i]->read())
                if (m == "Lendplay" && ended[size_t(i)] == 0)
                    ended[size_t(i)] = pc_ticks_ms() - started;
        pc_clock_advance_ms(250);
    }
    for (uint64_t at : ended) {
        EXPECT_GE(at, ServiceRooms::kAskToPlayMs);
        EXPECT_LE(at, ServiceRooms::kAskToPlayMs + 750);
    }
}
