// Two onlookers in a room, one who reads after every act and one who reads only at the end,
// end with the same picture of the room as the service's own answers give, whatever the others
// do meanwhile and however they go: random sequences of acts, each shown by its seed.
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "platform/clock.h"
#include "tests/peers/room_picture.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

int g_started = 0, g_played = 0;
namespace {
using namespace roompicture;
using regtest::choice;
using regtest::packet;
using regtest::withId;
constexpr int32_t kRoom = 7; // ALF's proposal

struct Explorer {
    ServiceRegistry registry;
    std::map<std::string, std::unique_ptr<RegistryVisit>> visits;
    Picture eager, late;
    std::vector<std::string> acts;

    // othersIn: the four others come into the room after the readers.
    explicit Explorer(bool othersIn = false) {
        eager.room = late.room = kRoom;
        pc_clock_manual(7000000);
        EXPECT_EQ(registry.loadText("ALF,A\nBOB,B\nCAT,C\nDORA,D\nEVE,E\nFAY,F\n"), 0);
        registry.rooms().setProposalOwner(
            [](int32_t id) { return id == kRoom ? std::string("ALF") : std::string(); });
        registry.rooms().setPlayerCount([](int32_t) { return 3; });
        for (const char* nick : {"ALF", "BOB", "CAT", "DORA", "EVE", "FAY"}) signOn(nick);
        // The two readers look on from the start.
        for (Picture* reader : {&eager, &late}) {
            RegistryVisit& v = visit(reader == &eager ? kEager : kLate);
            for (const RegPacket& p : registry.handle(withId(Plockin, kRoom), v)) reader->apply(p);
        }
        for (const char* nick : kActors)
            if (othersIn) (void)registry.handle(withId(Plockin, kRoom), visit(nick));
        read(kEager, eager);
    }
    ~Explorer() { pc_clock_system(); }
    RegistryVisit& visit(const std::string& nick) {
        auto& v = visits[nick];
        if (!v) v = std::make_unique<RegistryVisit>();
        return *v;
    }
    void signOn(const std::string& nick) {
        RegPacket p = packet(Parrive);
        p.u.player = *registry.find(nick);
        (void)registry.handle(p, visit(nick));
    }
    // What waits for the reader goes on to his line, as his session sends it.
    void read(const std::string& nick, Picture& picture) {
        RegistryVisit& v = visit(nick);
        for (const Notice* n; (n = registry.next(v)); v.outbox.pop()) picture.apply(n->packet);
    }
    // A reader whose room has closed on him comes into the next one, his answers behind what
    // waits for his line, as his session queues them.
    void comeBack(const std::string& nick, Picture& picture) {
        RegistryVisit& v = visit(nick);
        if (registry.rooms().roomOf(nick) != 0) return;
        const std::vector<RegPacket> replies = registry.handle(withId(Plockin, kRoom), v);
        // Its room screen reads who is there and the offers from the room's lists.
        if (registry.rooms().roomOf(nick) == kRoom) picture.lists.push_back(truth(nick).rows);
        for (const RegPacket& p : replies) {
            if (v.outbox.empty()) {
                picture.apply(p);
                continue;
            }
            std::vector<uint8_t> bytes(kRegPackedMax);
            bytes.resize(size_t(std::max(reg_pack(&p, bytes.data(), bytes.size()), 0)));
            v.outbox.answer(p, std::move(bytes), v.queuedForSelf);
        }
    }
    // The service's own answers: the room's list and each offer's standing, and its match.
    Picture truth(const std::string& reader) const {
        return truthOf(registry.rooms(), kRoom, reader);
    }

    // One act of the player's; one who is not signed on signs on instead.
    void act(const std::string& who, Does does, const std::string& whom = "") {
        RegistryVisit& v = visit(who);
        if (v.playerId == 0) {
            acts.push_back(who + " signs on");
            return signOn(who);
        }
        RegPacket request = packet(0);
        std::string done;
        if (!roomRequest(does, kRoom, whom, request, done)) {
            switch (does) {
            case Does::Play:
                if (v.playing) {
                    acts.push_back(who + " is back from his game");
                    registry.rooms().gameOver(v);
                    return;
                }
                request = match(Pplay, kRoom, registry.rooms().matchOf(kRoom));
                done = "plays";
                break;
            case Does::Say:
                request = packet(Pmessage);
                std::strcpy(request.u.msg.text, "hello");
                done = "says a line";
                break;
            case Does::HangUp:
                acts.push_back(who + " hangs up");
                registry.endVisit(v);
                visits[who] = std::make_unique<RegistryVisit>();
                return;
            case Does::Wait:
                // The service's clock ends a match whose players are not all back by then.
                acts.push_back("a minute passes");
                pc_clock_advance_ms(ServiceRooms::kWaitForOthersMs + 1000);
                registry.rooms().endMatchesDue();
                return;
            case Does::SignOff:
                request = packet(Pleave);
                std::strcpy(request.u.leave.reason, "User disconnected");
                done = "signs off";
                break;
            default: // the room's own requests, above
                break;
            }
        }
        acts.push_back(who + " " + done);
        (void)registry.handle(request, v);
    }
    void act(std::mt19937& rng) {
        std::vector<std::string> offered;
        for (const char* nick : kActors)
            if (registry.rooms().offerStatus(kRoom, nick) != 'L') offered.push_back(nick);
        const RandomAct a = randomAct(rng, offered);
        act(a.who, a.does, a.whom);
    }

    // The differences at the end of the acts, empty when there are none.
    std::string run(const std::vector<Act>& script) {
        for (const Act& a : script) {
            act(a.who, a.does, a.whom);
            read(kEager, eager);
        }
        return ended("");
    }
    // The differences at the end, empty when there are none.
    std::string run(uint32_t seed, int count) {
        std::mt19937 rng(seed);
        bool played = false, started = false;
        for (int i = 0; i < count; ++i) {
            started = started || registry.rooms().matchOf(kRoom) != 0;
            for (auto& [n, v] : visits) played = played || v->playing;
            act(rng);
            read(kEager, eager);
            comeBack(kEager, eager);
            comeBack(kLate, late);
            read(kEager, eager);
        }
        g_started += started;
        g_played += played;
        return ended("seed " + std::to_string(seed) + ": ");
    }
    std::string ended(const std::string& named) {
        read(kLate, late);
        return differences(eager, truth(kEager), late, truth(kLate), acts, named);
    }
};
} // namespace

TEST(RoomPicture, EveryReaderEndsWithTheRoomAsTheServiceHoldsIt) {
    int differing = 0;
    std::string shown;
    constexpr uint32_t kSequences = 2000;
    for (uint32_t seed = 1; seed <= kSequences; ++seed) {
        Explorer explorer(true);
        const std::string difference = explorer.run(seed, 16);
        if (difference.empty()) continue;
        ++differing;
        if (differing <= 20) shown += difference + "\n";
    }
    printf("started %d played %d\n", g_started, g_played);
    EXPECT_EQ(differing, 0) << differing << " of " << kSequences << " differ:\n" << shown;
}

// What the late reader lost or was told alone while the others came and went, each as the
// eager one sees it.
TEST(RoomPicture, WhatOthersDoAndHowTheyGoLeavesTheRoomAsItStands) {

    const Act dora{"DORA", Does::LockIn}, doraOffers{"DORA", Does::Offer},
        alfIn{"ALF", Does::LockIn}, alfOut{"ALF", Does::LockOut}, bobIn{"BOB", Does::LockIn},
        bobOffers{"BOB", Does::Offer}, bobOut{"BOB", Does::LockOut},
        accepts{"ALF", Does::Accept, "BOB"}, rejects{"ALF", Does::Reject, "BOB"},
        withdraws{"BOB", Does::Withdraw};
    struct Row {
        std::vector<Act> acts;
        bool doraToldToPlay; // DORA, accepted, must hear the start
        const char* why;
    } const rows[] = {
        {{alfIn,
          dora,
          doraOffers,
          {"ALF", Does::Accept, "DORA"},
          {"ALF", Does::Start},
          alfOut,
          {"ALF", Does::HangUp}},
         true,
         "the start, its proposer out of the room and gone before the players read it"},
        {{bobIn, bobOffers, accepts, {"ALF", Does::HangUp}},
         false,
         "the proposer accepts from outside his room and hangs up"},
        {{bobIn, bobOffers, rejects, {"ALF", Does::SignOff}}, false, "rejects and signs off"},
        {{bobIn, bobOffers, bobOut}, false, "one comes, offers and goes: his offer stands"},
        {{bobIn, bobOffers, bobOut, {"BOB", Does::HangUp}},
         false,
         "and hangs up: nothing to end of one the late reader never saw"},
        {{bobIn, bobOffers, bobOut, withdraws}, false, "or withdraws it"},
        {{bobIn, bobOffers, accepts, withdraws, bobOffers, bobOut},
         false,
         "accepted, withdrawn and made again within one visit nobody has read, and he goes: it "
         "stands"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Explorer explorer;
        std::vector<Act> acts = row.acts;
        if (row.doraToldToPlay) {
            // DORA's line is behind too: she reads at the end.
            const std::string difference = explorer.run(acts);
            EXPECT_EQ(difference, "");
            Picture dora;
            dora.room = kRoom;
            dora.in = true;
            explorer.read("DORA", dora);
            EXPECT_NE(dora.match, 0) << "DORA is told to play";
            EXPECT_EQ(dora.match, explorer.registry.rooms().matchOf(kRoom));
            continue;
        }
        EXPECT_EQ(explorer.run(acts), "");
    }
}
