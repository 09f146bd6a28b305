// The room explorer over the wire: real sessions of the test service over loopback connections,
// on the test clock. Two onlookers in ALF's room, one who reads after every act and one whose
// line is backed up (she reads nothing, so her link's window and then what waits for her line
// fill as they do for a client that stops reading) until the end, end with the same picture of
// the room as the service's own answers give, whatever the others do and however they go.
#include "base/text.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "tests/peers/reading_line.h"
#include "tests/peers/room_picture.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
using namespace roompicture;
using regtest::withId;
using testline::Line;

RegPacket said(const char* text) {
    RegPacket p = regtest::packet(Pmessage);
    copyText(p.u.msg.text, sizeof p.u.msg.text, text);
    return p;
}

struct WireExplorer {
    ServiceRegistry registry;
    ServiceServer server;
    int32_t room = 0;
    std::map<std::string, std::unique_ptr<Line>> lines;
    Picture eager, late;
    std::vector<std::string> acts;
    std::string broken;  // what kept the sequence from being run as asked
    uint64_t waited = 0; // what the waits have moved the clock on
    int lateFrames = 0;  // what the backed-up reader has written since she stopped reading
    // What the sequence came to, for the figures the test shows.
    bool started = false, played = false, lateBehind = false;
    // A wait is long enough that a match started and never asked to play ends in two, and all
    // of them short of the time the service gives a line that acknowledges nothing.
    static constexpr uint64_t kWaitMs = ServiceRooms::kAskToPlayMs / 2 + 500;
    static constexpr uint64_t kWaitsMs = 3 * kWaitMs;

    WireExplorer() {
        pc_clock_manual(8000000);
        EXPECT_EQ(registry.loadText("ALF,A\nBOB,B\nCAT,C\nDORA,D\nEVE,E\nFAY,F\n"), 0);
        proposal p{};
        copyText(p.player, sizeof p.player, "ALF");
        copyText(p.game, sizeof p.game, "Chess");
        copyText(p.start, sizeof p.start, "NOW");
        p.status = 'O';
        p.number = 3;
        room = registry.tables().add(p);
        eager.room = late.room = room;
        server.setFactory([this] { return std::make_unique<RegistrySession>(registry); });
        server.addDeadline(RegistrySession::matchEnds(registry));
        server.keepClosed(0);
        server.setPerAddress(16);
        server.setLogOnPool(16);
        EXPECT_EQ(server.listen(0), 0);
        for (const char* nick : {"ALF", "BOB", "CAT", "DORA", "EVE", "FAY"}) signOn(nick);
        for (const char* reader : {kEager, kLate}) lines[reader]->request(withId(Plockin, room));
        pump();
        readEager();
        for (const RegPacket& p : lines[kLate]->got) late.apply(p);
        lines[kLate]->got.clear();
        lines[kLate]->allowance = 0;
        // Lines said in the room fill the late reader's line until some wait for it, before
        // the others come in to hear them too.
        const std::string filler(sizeof(RegPacket{}.u.msg.text) - 1, 'x');
        for (int i = 0; i < 100 && lateVisitOutboxEmpty(); ++i) {
            for (int j = 0; j < 50; ++j) lines[kEager]->request(said(filler.c_str()));
            pump();
            readEager();
        }
        if (lateVisitOutboxEmpty()) broken = "the late reader's line never backed up";
        for (const char* nick : kActors) lines[nick]->request(withId(Plockin, room));
        pump();
        readEager();
    }
    ~WireExplorer() { pc_clock_system(); }

    RegistrySession* sessionOf(const std::string& nick) {
        for (const auto& s : server.sessions()) {
            auto* r = dynamic_cast<RegistrySession*>(s.get());
            if (r && !r->lineGone() && r->visit().nickname == nick) return r;
        }
        return nullptr;
    }
    bool lateVisitOutboxEmpty() {
        RegistrySession* s = sessionOf(kLate);
        return !s || s->visit().outbox.empty();
    }

    // The service's turns and every line's that reads, until nothing moves.
    void pump() {
        for (int pass = 0, quiet = 0; pass < 2000 && quiet < 4; ++pass) {
            bool busy = server.poll();
            for (auto& [nick, line] : lines) {
                if (!line) continue;
                const size_t taken = line->taken;
                line->step();
                busy = busy || line->taken != taken;
                if (nick != kEager && nick != kLate) line->got.clear();
            }
            quiet = busy ? 0 : quiet + 1;
            if (!busy) pc_clock_advance_ms(20);
        }
    }
    void readEager() {
        for (const RegPacket& p : lines[kEager]->got) eager.apply(p);
        lines[kEager]->got.clear();
    }
    void signOn(const std::string& nick) {
        std::unique_ptr<Line>& line = lines[nick];
        if (line && line->ended) line.reset();
        if (!line) {
            line = std::make_unique<Line>(server.port());
            for (int pass = 0; pass < 2000 && !line->acked; ++pass) {
                (void)server.poll();
                line->step();
                if (!line->acked) pc_clock_advance_ms(5);
            }
        }
        line->request(regtest::signOn(*registry.find(nick)));
        pump();
    }
    // A reader whose room has closed on him comes into the next one; his screen reads who is
    // there and the offers from the room's lists, as they stand when the service takes it.
    void comeBack(const std::string& nick, Picture& picture) {
        if (registry.rooms().roomOf(nick) != 0) return;
        Line& line = *lines[nick];
        if (&picture == &late) {
            // Her link sends no more than its window while she acknowledges nothing.
            if (++lateFrames >= ServiceLink::kWindow) return;
        }
        line.request(withId(Plockin, room));
        pump();
        if (registry.rooms().roomOf(nick) == room) picture.lists.push_back(truth(nick).rows);
    }

    Picture truth(const std::string& reader) const {
        return truthOf(registry.rooms(), room, reader);
    }

    void act(const std::string& who, Does does, const std::string& whom) {
        if (!registry.online(who)) {
            acts.push_back(who + " signs on");
            return signOn(who);
        }
        Line& line = *lines[who];
        RegistrySession* session = sessionOf(who);
        std::string done;
        if (RegPacket request; roomRequest(does, room, whom, request, done)) {
            line.request(request);
        } else {
            switch (does) {
            case Does::Play:
                if (session && session->inGame()) {
                    // His game is over: his client reads its line again and sends its next frame.
                    line.allowance = SIZE_MAX;
                    line.request(said("back"));
                    done = "is back from his game";
                    break;
                }
                line.send(Cplay(room, registry.rooms().matchOf(room), 'A'));
                done = "plays";
                break;
            case Does::Say:
                line.request(said("hello"));
                done = "says a line";
                break;
            case Does::HangUp:
                lines[who].reset();
                done = "hangs up";
                break;
            case Does::SignOff: {
                RegPacket leave = regtest::packet(Pleave);
                copyText(leave.u.leave.reason, sizeof leave.u.leave.reason, "User disconnected");
                line.request(leave);
                done = "signs off";
                break;
            }
            case Does::Wait:
                // The service's clock ends a match whose players have not asked to play by then.
                if (waited + kWaitMs > kWaitsMs) {
                    done = "a moment passes";
                    break;
                }
                waited += kWaitMs;
                pc_clock_advance_ms(kWaitMs);
                done = "some seconds pass";
                break;
            default: // the room's own requests, above
                break;
            }
        }
        acts.push_back(who + " " + done);
        pump();
        // One in his game reads nothing until it is over.
        for (const char* nick : kActors)
            if (RegistrySession* s = sessionOf(nick); s && s->inGame() && lines[nick])
                lines[nick]->allowance = 0;
    }

    // The differences at the end, empty when there are none.
    std::string run(uint32_t seed, int count) {
        if (!broken.empty()) return "seed " + std::to_string(seed) + ": " + broken;
        std::mt19937 rng(seed);
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> offered;
            for (const char* nick : kActors)
                if (registry.rooms().offerStatus(room, nick) != 'L') offered.push_back(nick);
            const RandomAct a = randomAct(rng, offered);
            act(a.who, a.does, a.whom);
            started = started || registry.rooms().matchOf(room) != 0;
            for (const char* nick : kActors)
                if (RegistrySession* s = sessionOf(nick)) played = played || s->inGame();
            readEager();
            comeBack(kEager, eager);
            readEager();
            comeBack(kLate, late);
        }
        return ended("seed " + std::to_string(seed) + ": ");
    }
    std::string ended(const std::string& named) {
        if (!sessionOf(kLate)) return named + "the late reader's line was closed";
        lateBehind = !lateVisitOutboxEmpty();
        lines[kLate]->allowance = SIZE_MAX;
        pump();
        readEager();
        for (const RegPacket& p : lines[kLate]->got) late.apply(p);
        lines[kLate]->got.clear();
        return differences(eager, truth(kEager), late, truth(kLate), acts, named);
    }
};
} // namespace

TEST(RoomWire, BothReadersEndWithTheRoomAsTheServiceHoldsIt) {
    int differing = 0, started = 0, played = 0, behind = 0;
    std::string shown;
    // More of them for a measurement: VK_ROOM_WIRE_SEQUENCES=2000.
    const char* asked = std::getenv("VK_ROOM_WIRE_SEQUENCES");
    const uint32_t sequences = asked ? uint32_t(std::strtoul(asked, nullptr, 10)) : 50;
    for (uint32_t seed = 1; seed <= sequences; ++seed) {
        WireExplorer explorer;
        const std::string difference = explorer.run(seed, 14);
        started += explorer.started;
        played += explorer.played;
        behind += explorer.lateBehind;
        if (difference.empty()) continue;
        ++differing;
        if (differing <= 20) shown += difference + "\n";
    }
    printf("%u sequences: a match started in %d, played in %d; the late line still behind at "
           "the end in %d\n",
           sequences, started, played, behind);
    EXPECT_EQ(differing, 0) << differing << " of " << sequences << " differ:\n" << shown;
}
