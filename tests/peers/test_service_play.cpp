// Every match the test service starts ends, whatever the kind of its game, over the real line
// on the test clock: a client waits for its game and reads nothing meanwhile, one whose launch
// failed reads on at once, and a game that had the line gives it back with the filler.
#include "client_end.h"
#include "good_client.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "peers/ServiceServer.h"
#include "service/record.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using Names = std::vector<std::string>;
using regtest::packet;
using regtest::show;
using regtest::withId;

// ALF's proposal seeded, for the tests that come into its room straight away.
const char* const kAlfsDraughts = "proposal id=7; player=ALF; game=Draughts; number=2; "
                                  "minskill=1; maxskill=10; start=NOW; status=P\n";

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
    // A player signs on over a line of his own; a slow one's answers take that many quarter
    // seconds.
    PlayEnd& signOn(const char* nick, const SessionOptions& options = {}, int quarters = 40) {
        sessions.push_back(std::make_unique<RegistrySession>(*registry, options));
        ends.push_back(
            std::make_unique<PlayEnd>(*sessions.back(), RegistrySession::matchEnds(*registry)));
        PlayEnd& end = *ends.back();
        end.logOn();
        RegPacket p = packet(Parrive);
        p.u.player = *registry->find(nick);
        end.sendPacket(p);
        EXPECT_EQ(end.last("Rarrived", quarters), "Rarrived");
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
    void lockIn(PlayEnd& end, int quarters = 40) {
        end.sendPacket(withId(Plockin, room));
        EXPECT_EQ(end.last("Rlockin", quarters), "Rlockin " + std::to_string(room));
    }
    // The player offers on the room's proposal, and ALF answers: 'A' accepts him, 'R' rejects
    // him, 'P' leaves his offer pending. A slow one's answers take that many quarter seconds.
    void offerAnswered(PlayEnd& who, const char* nick, char answer, int quarters = 40) {
        const std::string about = std::to_string(room) + " " + nick;
        who.sendPacket(withId(Poffer, room));
        EXPECT_EQ(who.last("Roffer", quarters), "Roffer " + about);
        EXPECT_EQ(alf->last("Roffer"), "Roffer " + about);
        if (answer == 'P') return;
        RegPacket choice = packet(answer == 'A' ? Paccept : Preject);
        choice.u.choice.pid = room;
        std::strcpy(choice.u.choice.nick, nick);
        alf->sendPacket(choice);
        const std::string told = answer == 'A' ? "Raccept " : "Rreject ";
        EXPECT_EQ(alf->last(told), told + about);
        EXPECT_EQ(who.last(told, quarters), told + about);
    }
    // ALF's new proposal for that many players, made as the new proposal screen makes it
    // (kind 0).
    void propose(const char* game, int players = 2) {
        proposal p{};
        std::strcpy(p.player, "ALF");
        std::strcpy(p.game, game);
        p.number = int16_t(players);
        p.maxskill = 10;
        std::strcpy(p.start, "NOW");
        sendProposal(*alf, Pcreate, p);
        EXPECT_EQ(alf->last("Rcreate"), "Rcreate");
        room = registry->tables().rows<proposal>().back()->id;
    }
    // Up to the start: ALF's new proposal, BOB's offer accepted, both in the room.
    void enter(const char* game, int players = 2) {
        alf = &signOn("ALF");
        bob = &signOn("BOB");
        propose(game, players);
        offerAnswered(*bob, "BOB", 'A');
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
    int awayMs;          // his client waits for its game this long, reading nothing (0: failed
                         // at once)
    bool filler;         // the game had the line and the client gives it back with the filler
    bool speaks = false; // back, the client asks the service something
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
        {"a line game not found on either side: nothing is lent, nor asked of the line; each "
         "is back once his client sends anything (the second two seconds later)",
         "Chess",
         'N',
         {0, false, true},
         {2000, false, true}},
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
            bool spoke = false;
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
                if (p.side.speaks && !p.spoke) {
                    p.spoke = true; // answered "Already locked in", to him alone
                    p.end->sendPacket(withId(Plockin, room));
                }
                for (std::string& m : p.end->read()) {
                    if (m.rfind("Rerror", 0) == 0) continue;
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

// ALF asks to play a line game while a word of CAT's still waits for his line: he hears it
// first, then that he is to play. What CAT says once the game has the line goes nowhere near
// it; ALF hears it once his filler has given the line back.
TEST_F(PlayTest, WhatWaitedBeforeTheAskGoesFirstAndWhatCameAfterWaitsForTheLine) {
    enter("Chess");
    PlayEnd& cat = signOn("CAT");
    lockIn(cat);
    (void)alf->until("Larrived", 4);
    (void)bob->until("Larrived", 4);
    const int32_t match = begin();
    EXPECT_EQ(cat.last("Lstart"), "Lstart " + std::to_string(room));
    play(*bob, match, 'N');
    auto say = [&cat](const char* text) {
        RegPacket p = packet(Pmessage);
        std::strcpy(p.u.msg.text, text);
        cat.sendPacket(p);
        cat.away(1); // the service reads it; ALF's line is not written meanwhile
    };
    say("good luck");
    // The service reads ALF's ask before its turn writes anything to his line.
    const auto output = alf->wire.far_output;
    alf->wire.far_output = [](uint64_t) { return std::vector<uint8_t>(); };
    alf->bus.write(Cplay(room, match, 'N'));
    for (int i = 0; i < 8 && !sessions[0]->inGame(); ++i) (void)alf->bus.ready();
    ASSERT_TRUE(sessions[0]->inGame());
    alf->wire.far_output = output;
    EXPECT_EQ(alf->until("Pnowplay"), (Names{"Lmessage CAT good luck", "Pnowplay"}));
    say("well played");
    alf->away(40);
    EXPECT_TRUE(alf->wire.incoming.empty()) << "nothing written into the game's line";
    alf->wire.sent.insert(alf->wire.sent.end(), 1024, 0x57);
    EXPECT_EQ(alf->until("Lmessage"), Names{"Lmessage CAT well played"});
    bob->wire.sent.insert(bob->wire.sent.end(), 1024, 0x57);
    EXPECT_EQ(bob->until("Lendplay"),
              (Names{"Lmessage CAT good luck", "Lmessage CAT well played", "Lendplay"}));
    EXPECT_EQ(alf->last("Lendplay"), "Lendplay");
}

// A player of the match who never asks to play holds the end only until the start is ten
// seconds old; then everyone in the room hears it.
TEST_F(PlayTest, OneWhoNeverAsksToPlayIsWaitedForOnlyAWhile) {
    enter("Draughts", 3);
    PlayEnd& cat = signOn("CAT");
    offerAnswered(cat, "CAT", 'A');
    lockIn(cat);
    const uint64_t started = pc_ticks_ms();
    const int32_t match = begin();
    EXPECT_EQ(cat.last("Lstart"), "Lstart " + std::to_string(room));
    play(*alf, match, 'A');
    play(*bob, match, 'A');
    // ALF's and BOB's launches fail: both read on, while CAT's client never asks.
    std::vector<uint64_t> ended(3, 0);
    PlayEnd* all[] = {alf, bob, &cat};
    // What a service that sleeps until its next deadline would wake for, at the last look
    // before the end: the rooms' deadline, the end's own time.
    uint64_t due = UINT64_MAX;
    for (int quarter = 0; quarter < 60; ++quarter) {
        for (int i = 0; i < 3; ++i)
            for (const std::string& m : all[i]->read())
                if (m == "Lendplay" && ended[size_t(i)] == 0)
                    ended[size_t(i)] = pc_ticks_ms() - started;
        if (ended[0] == 0) due = RegistrySession::matchEnds(*registry).due();
        pc_clock_advance_ms(250);
    }
    for (uint64_t at : ended) {
        EXPECT_GE(at, ServiceRooms::kAskToPlayMs);
        EXPECT_LE(at, ServiceRooms::kAskToPlayMs + 750);
        EXPECT_GE(started + at, due) << "not before it was due";
        EXPECT_LE(started + at, due + 500) << "at the first looks after";
    }
    EXPECT_EQ(registry->rooms().nextMatchEndMs(), UINT64_MAX) << "nothing more to end";
}

// Every room screen asks to play as the start reaches it, and the service sends into the game
// the proposer and those he accepted who are in the room, as many as the game is for. Anyone
// else there is told why not: his line stays his (nothing is lent to a game of his), the match
// does not wait for him, and he hears its end with the players. A start with nobody accepted,
// or with more than the game is for, starts nothing and says so.
TEST_F(PlayTest, OnlyTheProposerAndThoseHeAcceptedArePlayersOfTheMatch) {
    const struct Row {
        const char* why;
        int players;         // the game is for
        char bob, cat;       // each one's offer as ALF answered it ('A', 'R', 'P'), 0 for none
        const char* refused; // the start's refusal, null when it starts
        bool catLater;       // ALF accepts CAT's pending offer once the match has started
    } rows[] = {
        {"BOB accepted, CAT only looking on", 2, 'A', 0, nullptr, false},
        {"BOB accepted, CAT's offer rejected", 2, 'A', 'R', nullptr, false},
        {"BOB accepted, CAT's offer not answered", 2, 'A', 'P', nullptr, false},
        {"both accepted, in a game for three", 3, 'A', 'A', nullptr, false},
        {"nobody accepted: BOB's offer not answered, CAT looking on", 2, 'P', 0, roomsNoneAccepted,
         false},
        {"nobody accepted: BOB rejected", 3, 'R', 0, roomsNoneAccepted, false},
        {"both accepted, in a game for two", 2, 'A', 'A', roomsTooManyAccepted, false},
        {"CAT accepted once the match started, a place left for him", 3, 'A', 'P', nullptr, true},
        {"CAT accepted once the match started, no place left", 2, 'A', 'P', nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        fresh();
        alf = &signOn("ALF");
        bob = &signOn("BOB");
        PlayEnd& cat = signOn("CAT");
        propose("Draughts", r.players);
        if (r.bob) offerAnswered(*bob, "BOB", r.bob);
        if (r.cat) offerAnswered(cat, "CAT", r.cat);
        lockIn(*alf);
        lockIn(*bob);
        lockIn(cat);
        struct Person {
            PlayEnd* end;
            RegistrySession* line;
            bool plays;
        } people[] = {{alf, sessions[0].get(), true},
                      {bob, sessions[1].get(), r.bob == 'A'},
                      {&cat, sessions[2].get(), r.cat == 'A' || (r.catLater && r.players > 2)}};
        for (Person& p : people) (void)p.end->until("(all)", 4);
        const uint64_t started = pc_ticks_ms();
        RegPacket go = packet(Pstart);
        go.u.match.offer = room;
        alf->sendPacket(go);
        if (r.refused) {
            EXPECT_EQ(alf->last("Rerror"), std::string("Rerror ") + r.refused);
            EXPECT_EQ(registry->rooms().matchOf(room), 0);
            for (Person& p : people) EXPECT_EQ(p.end->until("(all)", 8), Names{}) << "no start";
            continue;
        }
        const std::string start = "Lstart " + std::to_string(room);
        for (Person& p : people) EXPECT_EQ(p.end->last("Lstart"), start) << "told to everyone";
        const int32_t match = registry->rooms().matchOf(room);
        if (r.catLater) {
            RegPacket choice = packet(Paccept);
            choice.u.choice.pid = room;
            std::strcpy(choice.u.choice.nick, "CAT");
            alf->sendPacket(choice);
            const std::string told = "Raccept " + std::to_string(room) + " CAT";
            EXPECT_EQ(alf->last("Raccept "), told);
            EXPECT_EQ(cat.last("Raccept "), told);
        }
        // Each room screen asks as the start reaches it (or, accepted since, joins).
        for (Person& p : people) {
            p.end->bus.write(Cplay(room, match, 'A'));
            EXPECT_EQ(p.end->last(p.plays ? "Pnowplay" : "Rerror"),
                      p.plays ? "Pnowplay" : std::string("Rerror ") + roomsLookingOn);
            EXPECT_EQ(p.line->inGame(), p.plays) << "a line lent only to a player's game";
        }
        // The players' launches fail and they read on: back a second or so later, the match
        // ends for everyone, well before an onlooker who asked nothing more would be let go.
        std::vector<uint64_t> ended(3, 0);
        for (int quarter = 0; quarter < 60; ++quarter) {
            for (size_t i = 0; i < 3; ++i)
                for (const std::string& m : people[i].end->read())
                    if (m == "Lendplay" && ended[i] == 0) ended[i] = pc_ticks_ms() - started;
            pc_clock_advance_ms(250);
        }
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_GT(ended[i], 0u) << "the end heard by each in the room";
            EXPECT_LT(ended[i], ServiceRooms::kAskToPlayMs) << "nobody waited for";
            EXPECT_FALSE(people[i].line->inGame());
        }
    }
}

// The room screen's Challenge makes the offer's row and then offers in the room. Pressed again
// with her offer standing, pending, accepted, or accepted and back after a match, she is told
// it stands, in a sentence of her own game.
TEST_F(PlayTest, ASecondChallengeIsToldTheOfferStandsAlready) {
    alf = &signOn("ALF");
    bob = &signOn("BOB");
    propose("Draughts");
    lockIn(*alf);
    lockIn(*bob);
    (void)alf->until("Larrived", 4);
    std::vector<uint8_t> line;
    auto challenge = [&]() -> std::string {
        offer row{};
        row.proposal = room;
        std::strcpy(row.player, "BOB");
        row.type = 'P';
        bob->sendPacket(regtest::withRecord(Pcreate, "offer", row, offer_pack, line));
        Names got = bob->until("R");
        if (got.empty() || got.back() != "Rcreate") return got.empty() ? "(nothing)" : got.back();
        bob->sendPacket(withId(Poffer, room));
        return bob->last("R");
    };
    const std::string stands = std::string("Rerror ") + roomsOfferExists;
    const std::string offered = "Roffer " + std::to_string(room) + " BOB";
    EXPECT_EQ(challenge(), offered) << "the first";
    (void)alf->until("Roffer");
    EXPECT_EQ(challenge(), stands) << "pending";
    EXPECT_EQ(bob->until("(all)", 4), Names{}) << "nothing more";
    // Her room screen's offer request alone, as when her row has gone meanwhile.
    bob->sendPacket(withId(Poffer, room));
    EXPECT_EQ(bob->last("R"), stands) << "the offer in the room, pending";
    RegPacket accept = packet(Paccept);
    accept.u.choice.pid = room;
    std::strcpy(accept.u.choice.nick, "BOB");
    alf->sendPacket(accept);
    (void)bob->until("Lselect");
    EXPECT_EQ(challenge(), stands) << "accepted";
    const int32_t match = begin();
    play(*alf, match, 'A');
    play(*bob, match, 'A');
    // Both launches fail: they read on, and the match ends.
    bool ended = false;
    for (int quarter = 0; quarter < 40 && !ended; ++quarter) {
        (void)alf->read();
        for (const std::string& m : bob->read()) ended = ended || m == "Lendplay";
        pc_clock_advance_ms(250);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(challenge(), stands) << "accepted, back after the match";
    bob->sendPacket(withId(Poffer, room));
    EXPECT_EQ(bob->last("R"), stands) << "the offer in the room, after the match";
}

// A player in his game is asked where he stands once, a second after he was told to play, and
// again only after two minutes with nothing from his line: the questions wait in his line
// until his client reads it again, and it answers each. Into a line that a game holds nothing
// at all is written until the filler gives it back.
TEST_F(PlayTest, APlayerInHisGameIsAskedOnceAndAGamesLineIsLeftAlone) {
    const struct Row {
        const char* why;
        const char* game;
        char kind;
        int seconds;   // how long both games run
        int questions; // the ENQs written into each line meanwhile
    } rows[] = {
        {"a game of a minute, the line with its client: asked once", "Draughts", 'A', 60, 1},
        {"one of five minutes: asked again after each two silent minutes", "Draughts", 'A', 300, 3},
        {"a game that has the line: nothing is written into it", "Chess", 'N', 300, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        fresh();
        (void)bothPlay(r.game, r.kind);
        for (PlayEnd* p : {alf, bob}) ASSERT_TRUE(p->wire.incoming.empty());
        const LinkCounters& bobs = sessions[1]->link().counters();
        const int answered = bobs.acks_in + bobs.naks_in;
        for (int quarter = 0; quarter < 4 * r.seconds; ++quarter) {
            // A service asleep until its lines' next deadline wakes for each question.
            const uint64_t due = sessions[1]->dueMs();
            const size_t before = bob->wire.incoming.size();
            pc_clock_advance_ms(250);
            alf->wire.step();
            bob->wire.step();
            if (bob->wire.incoming.size() > before) {
                EXPECT_LE(due, pc_ticks_ms()) << "a question at " << quarter << " quarters";
            }
        }
        std::vector<uint8_t> asked;
        for (int i = 0; i < r.questions; ++i) asked.insert(asked.end(), {0x10, 0x05});
        for (PlayEnd* p : {alf, bob}) {
            EXPECT_EQ(std::vector<uint8_t>(p->wire.incoming.begin(), p->wire.incoming.end()), asked)
                << "what the service wrote into the line while the game ran";
            if (r.kind == 'N') p->wire.sent.insert(p->wire.sent.end(), 1024, 0x57);
        }
        EXPECT_FALSE(sessions[0]->lineGone() || sessions[1]->lineGone());
        EXPECT_EQ(bob->read(), Names{}) << "BOB is back first; ALF is still away";
        EXPECT_EQ(alf->until("Lendplay"), Names{"Lendplay"});
        EXPECT_EQ(bob->until("Lendplay"), Names{"Lendplay"});
        if (r.kind != 'N') {
            EXPECT_EQ(bobs.acks_in + bobs.naks_in - answered, 1 + r.questions)
                << "BOB's link acknowledged Pnowplay, then answered each question";
        }
    }
}

// A line game's bytes are the game's, however much it says and whatever it ends with: its
// player is back only with his client's filler, nothing is written into his line until then,
// nothing the game said is taken or answered, and the match ends behind the filler. The game's
// bytes go to the service as they stand, as a hostile client's would: in reads of their own
// before the filler, or in the filler's.
TEST_F(PlayTest, ALineGamesBytesAreTheGamesUntilItsClientsFiller) {
    using testbytes::Bytes;
    using testbytes::frameBytes;
    using testbytes::hex;
    const Bytes filler(ServiceLink::kFillerBytes, ServiceLink::kFillerByte);
    Bytes chatter; // runs of filler bytes each one short of the whole among them
    for (int i = 0; i < 4; ++i) {
        chatter.insert(chatter.end(), ServiceLink::kFillerBytes - 1, ServiceLink::kFillerByte);
        chatter.push_back(uint8_t('a' + i));
    }
    ServiceFraming games;
    Bytes spoiled = games.frame(hex("05 DD 00 00 00 00")); // a leave, its checksum wrong
    spoiled[5] ^= 1;
    const struct Row {
        const char* why;
        std::function<Bytes(uint8_t next)> said; // given the number the link takes next
    } rows[] = {
        {"a game that talks 4 KB", [&](uint8_t) { return chatter; }},
        {"a DLE STX among its last bytes", [](uint8_t) { return hex("41 42 10 02"); }},
        {"a frame of its own begun, of the link's next number",
         [](uint8_t next) {
             return Bytes{0x10, 0x02, next, 0x41, 0x42};
         }},
        {"a DLE ENQ", [](uint8_t) { return hex("41 10 05"); }},
        {"a frame of the link's next number, its check right, the game's",
         [](uint8_t next) {
             return frameBytes(next, {0x41, 0x42});
         }},
        {"one carrying a message frame whose checksum is wrong",
         [&](uint8_t next) { return frameBytes(next, spoiled); }},
    };
    for (const Row& r : rows) {
        for (const bool together : {false, true}) {
            SCOPED_TRACE(std::string(r.why) + (together ? ", in the filler's read" : ""));
            fresh();
            (void)bothPlay("Chess", 'N');
            // BOB's program is not there: his filler comes at once.
            bob->wire.sent.insert(bob->wire.sent.end(), filler.begin(), filler.end());
            bob->away(4);
            ASSERT_FALSE(sessions[1]->inGame());
            RegistrySession& alfs = *sessions[0];
            const size_t kinds = alfs.received().size();
            const Bytes said = r.said(alfs.link().expected());
            alf->away(8);
            if (!together) {
                alf->wire.sent.insert(alf->wire.sent.end(), said.begin(), said.end());
                alf->away(8);
            }
            EXPECT_TRUE(alfs.inGame()) << "not back for anything the game said";
            EXPECT_TRUE(alf->wire.incoming.empty()) << "nothing written into the game's line";
            Bytes last = together ? said : Bytes{};
            last.insert(last.end(), filler.begin(), filler.end());
            alf->wire.sent.insert(alf->wire.sent.end(), last.begin(), last.end());
            alf->wire.step();
            EXPECT_FALSE(alfs.inGame()) << "back with the filler";
            const Bytes first(alf->wire.incoming.begin(),
                              alf->wire.incoming.begin() +
                                  long(std::min<size_t>(2, alf->wire.incoming.size())));
            EXPECT_EQ(first, hex("10 02")) << "a frame first: no answer to the game";
            EXPECT_EQ(alfs.received().size(), kinds) << "nothing the game said taken as a message";
            EXPECT_TRUE(alfs.gamePackets().empty());
            EXPECT_FALSE(alfs.lineGone());
            EXPECT_EQ(alf->until("Lendplay"), Names{"Lendplay"});
            EXPECT_EQ(bob->until("Lendplay"), Names{"Lendplay"});
            startAgain();
            EXPECT_EQ(alf->last("Lstart"), "Lstart " + std::to_string(room)) << "a match again";
        }
    }
}

// One who asks to play and then never answers, his line kept open with a byte now and then,
// holds the match only a minute past the first player's return: the one back hears the end
// then, and the other's late return is only a return. Asking to play again holds the next
// match no longer.
TEST_F(PlayTest, APlayerBackIsNotKeptInTheDarkByAnotherForGood) {
    const struct Row {
        const char* why;
        const char* game;
        char kind;
    } rows[] = {
        {"the line stays with the client: BOB never answers the question", "Draughts", 'A'},
        {"a game that has the line: BOB's filler never comes", "Chess", 'N'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        fresh();
        enter(r.game);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "the first match" : "asked to play again");
            const int32_t match = begin();
            play(*alf, match, r.kind);
            play(*bob, match, r.kind);
            // ALF's program is not there: he reads on, and gives a line game's line back.
            if (r.kind == 'N') alf->wire.sent.insert(alf->wire.sent.end(), 1024, 0x57);
            uint64_t alfBack = 0, alfEnded = 0;
            for (int quarter = 0; quarter < 4 * 90 && alfEnded == 0; ++quarter) {
                for (const std::string& m : alf->read())
                    if (m == "Lendplay") alfEnded = pc_ticks_ms();
                if (alfBack == 0 && !sessions[0]->inGame()) alfBack = pc_ticks_ms();
                if (quarter % 120 == 0) bob->wire.sent.push_back(0);
                bob->wire.step();
                pc_clock_advance_ms(250);
            }
            ASSERT_NE(alfBack, 0u);
            EXPECT_GE(alfEnded, alfBack + ServiceRooms::kWaitForOthersMs);
            EXPECT_LE(alfEnded, alfBack + ServiceRooms::kWaitForOthersMs + 750);
            EXPECT_TRUE(sessions[1]->inGame()) << "BOB is still away, his line kept";
            EXPECT_EQ(registry->rooms().matchOf(room), 0);
            // BOB is back: his client reads its line again, or gives it back.
            if (r.kind == 'N') bob->wire.sent.insert(bob->wire.sent.end(), 1024, 0x57);
            EXPECT_EQ(bob->until("Lendplay"), Names{"Lendplay"});
            EXPECT_EQ(alf->until("Lendplay", 8), Names{}) << "his return ends nothing more";
            EXPECT_FALSE(sessions[1]->inGame());
        }
    }
}

// The ten seconds in which a player asks to play count from when the start reached his line
// (his link acknowledged it): on a slow line he asks once it has come, and plays; one who never
// asks is let go ten seconds after that, not ten seconds after the proposer pressed start.
TEST_F(PlayTest, TheTenSecondsToAskCountFromWhenTheStartReachedHisLine) {
    SessionOptions slow;
    slow.faults.delay_ms = 12000; // every byte towards BOB
    for (const bool asks : {true, false}) {
        SCOPED_TRACE(asks ? "BOB asks to play once the start has come" : "BOB never asks");
        fresh();
        ASSERT_EQ(registry->tables().loadText(kAlfsDraughts), 0);
        room = 7;
        alf = &signOn("ALF");
        bob = &signOn("BOB", slow, 400);
        offerAnswered(*bob, "BOB", 'A', 400);
        lockIn(*alf);
        lockIn(*bob, 400);
        (void)alf->until("Larrived", 4);
        const uint64_t started = pc_ticks_ms();
        RegPacket go = packet(Pstart);
        go.u.match.offer = room;
        alf->sendPacket(go);
        ASSERT_EQ(alf->last("Lstart"), "Lstart 7");
        const int32_t match = registry->rooms().matchOf(room);
        play(*alf, match, 'A'); // his launch fails: he reads on
        uint64_t bobHad = 0, alfEnded = 0;
        Names bobGot;
        for (int quarter = 0; quarter < 4 * 90 && alfEnded == 0; ++quarter) {
            for (const std::string& m : alf->read())
                if (m == "Lendplay") alfEnded = pc_ticks_ms();
            for (std::string& m : bob->read()) {
                if (m.rfind("Lstart", 0) == 0 && bobHad == 0) {
                    bobHad = pc_ticks_ms();
                    if (asks) bob->bus.write(Cplay(room, match, 'A'));
                }
                bobGot.push_back(std::move(m));
            }
            pc_clock_advance_ms(250);
        }
        EXPECT_GE(bobHad, started + slow.faults.delay_ms) << "the start crossed his slow line";
        ASSERT_NE(alfEnded, 0u);
        if (asks) {
            EXPECT_NE(std::find(bobGot.begin(), bobGot.end(), "Pnowplay"), bobGot.end())
                << "told to play, not refused: the match waited for him";
            EXPECT_GT(alfEnded, bobHad) << "and ended once he was back";
        } else {
            EXPECT_GE(alfEnded, bobHad + ServiceRooms::kAskToPlayMs - 250);
            // On a line slower than the link's probe its acknowledgement may be taken only
            // with the answer to the next probe.
            EXPECT_LE(alfEnded, bobHad + ServiceRooms::kAskToPlayMs + ServiceLink::kEnqMs + 1000);
        }
    }
}

// Over the service's own connections on the test clock: two players in a game of twenty
// minutes send nothing all that while, and their lines are kept; once back they are idle
// again, and fifteen silent minutes close a line.
TEST(PlayOverTheService, ALineIsKeptHoweverLongTheGameAndClosedWhenIdleAfterIt) {
    pc_clock_manual(7000000);
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,A\nBOB,B\n"), 0);
    ASSERT_EQ(registry.tables().loadText(kGames), 0);
    ASSERT_EQ(registry.tables().loadText(kAlfsDraughts), 0);
    ServiceServer server;
    std::vector<std::string> lines;
    server.setFactory([&registry] { return std::make_unique<RegistrySession>(registry); });
    server.addDeadline(RegistrySession::matchEnds(registry));
    server.setLog([&lines](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(server.listen(0), 0);
    goodclient::GoodClient alf(server.port(), registry.find("ALF"));
    goodclient::GoodClient bob(server.port(), registry.find("BOB"));
    // The loopback carries what is sent at once; the real clock only stops a test that hangs.
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto until = [&](const std::function<bool()>& done, bool clients = true) {
        while (std::chrono::steady_clock::now() < hung) {
            (void)server.poll();
            if (clients) {
                (void)alf.step();
                (void)bob.step();
            }
            if (done()) return true;
        }
        return false;
    };
    // Everything the service sent has been acknowledged, and nothing waits to go.
    auto settled = [&server] {
        for (const auto& s : server.sessions())
            if (!s->link().idle()) return false;
        return true;
    };
    ASSERT_TRUE(until([&] { return alf.arrived && bob.arrived; }));
    bob.request(withId(Poffer, 7));
    ASSERT_TRUE(until([&] { return alf.replies[Roffer] && bob.replies[Roffer]; }));
    RegPacket accept = packet(Paccept);
    accept.u.choice.pid = 7;
    std::strcpy(accept.u.choice.nick, "BOB");
    alf.request(accept);
    ASSERT_TRUE(until([&] { return alf.replies[Raccept] && bob.replies[Raccept]; }));
    for (goodclient::GoodClient* c : {&alf, &bob}) c->request(withId(Plockin, 7));
    ASSERT_TRUE(until([&] { return alf.replies[Rlockin] && bob.replies[Rlockin]; }));
    RegPacket go = packet(Pstart);
    go.u.match.offer = 7;
    alf.request(go);
    ASSERT_TRUE(until([&] { return alf.replies[Lstart] && bob.replies[Lstart]; }));
    const int32_t match = registry.rooms().matchOf(7);
    for (goodclient::GoodClient* c : {&alf, &bob}) c->send(Cplay(7, match, 'A'));
    ASSERT_TRUE(until(
        [&] { return alf.messages[kind::Pnowplay] && bob.messages[kind::Pnowplay] && settled(); }));

    // Twenty minutes in their games: they send nothing, and read nothing.
    for (int step = 0; step < 20 * 6; ++step) {
        pc_clock_advance_ms(10 * 1000);
        (void)server.poll();
    }
    EXPECT_EQ(server.openConnections(), 2);
    EXPECT_TRUE(lines.empty()) << lines.front();
    ASSERT_TRUE(until([&] { return alf.replies[Lendplay] && bob.replies[Lendplay]; }))
        << "both back: their links answered the service's question";

    // Back from the game, a line that sends nothing is idle as ever.
    ASSERT_TRUE(until(settled));
    pc_clock_advance_ms(ServiceServer::kIdleMs + 1000);
    ASSERT_TRUE(until([&] { return server.openConnections() == 0; }, false));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("nothing heard for 900 seconds") != std::string::npos;
                            }),
              2);
    pc_clock_system();
}
