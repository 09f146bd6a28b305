// A player sits in the room of his proposal, reading at a modem's pace, while other lines come
// in, offer and hang up as fast as the service lets them, over real loopback connections and on
// the test clock. What they tell him and then take back is never sent, what he is sent makes
// sense in order, and his line stays: nothing he did made it hold more than its bound.
#include "base/ErrorList.h"
#include "base/text.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"
#include "peers/ServiceMessages.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "tests/peers/reading_line.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using regtest::withId;
using testline::Line;

class Notices : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(6000000);
        std::string players = "ALF,A\n";
        for (int i = 1; i <= kChurners; ++i) players += name(i) + ",PW\n";
        ASSERT_EQ(registry.loadText(players), 0);
        proposal p{};
        copyText(p.player, sizeof p.player, "ALF");
        copyText(p.game, sizeof p.game, "Chess");
        copyText(p.start, sizeof p.start, "NOW");
        p.status = 'O';
        room = registry.tables().add(p);
        ASSERT_NE(room, 0);
        server.setFactory([this] { return std::make_unique<RegistrySession>(registry); });
        server.addDeadline(RegistrySession::matchEnds(registry));
        server.setLog([this](const std::string& line) { log.push_back(line); });
        server.keepClosed(0);
        // Each line stands for a client of its own, all of them on this machine, and on the
        // test clock each takes a while over its log-on: all of them may be at it at once.
        server.setPerAddress(kChurners + 1);
        server.setLogOnPool(kChurners + 1);
        ASSERT_EQ(server.listen(0), 0);
    }
    void TearDown() override { pc_clock_system(); }
    static std::string name(int i) { return "C" + std::to_string(100 + i).substr(1); }
    size_t logged(const std::string& text) const {
        return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }

    static constexpr int kChurners = 16;
    ServiceRegistry registry;
    ServiceServer server;
    std::vector<std::string> log;
    int32_t room = 0;
};

// Sixteen lines each sign on, come into ALF's room, select, say a line and offer there, and go,
// four times a second each, for two minutes of the test clock, while ALF reads 1,200 bytes a
// second: half of them hang up, the others lock out and sign off first; half select before
// they offer, the others after it, and those of them who sign off withdraw the offer first. Each
// leave and retraction he hears follows the arrival or offer it ends (a second leave, of one who
// had left with his offer standing, its retraction), and what he hears a player do in the room
// comes from one he has heard arrive; what the service holds for him of its own is no more than one
// going of each line's, whose arrival and offer were already on his line; and he is still signed on
// in his room at the end.
TEST_F(Notices, APlayerInHisRoomBesideLinesThatChurnStaysOn) {
    constexpr uint64_t kStepMs = 50, kRunMs = 120 * 1000, kPeriodMs = 250;
    constexpr size_t kBytesPerSecond = 1200;

    Line alf(server.port());
    bool asked = false, in = false;
    for (int pass = 0; pass < 200 && !in; ++pass) {
        (void)server.poll();
        alf.step();
        if (alf.acked && !asked) {
            alf.request(regtest::signOn(*registry.find("ALF")));
            alf.request(withId(Plockin, room));
            asked = true;
        }
        for (const RegPacket& p : alf.got) in = in || p.kind == Rlockin;
        alf.got.clear();
    }
    ASSERT_TRUE(in) << "ALF is in his room";
    ASSERT_EQ(server.sessions().size(), 1u);
    const std::shared_ptr<ServiceSession> alfSession = server.sessions().back();
    alf.allowance = 0;
    const size_t before = alf.taken;

    struct Churner {
        player who;
        bool signsOff = false;    // locks out and signs off before he hangs up
        bool selectsLast = false; // selects after his offer (and withdraws it if he signs off)
        std::unique_ptr<Line> line;
        bool asked = false;   // signed on and came in
        bool leaving = false; // asked to lock out and sign off
        uint64_t next_ms = 0;
    };
    std::vector<Churner> churners(kChurners);
    for (int i = 0; i < kChurners; ++i) {
        churners[size_t(i)].who = *registry.find(name(i + 1));
        churners[size_t(i)].signsOff = i % 2 == 1;
        churners[size_t(i)].selectsLast = i % 4 >= 2;
    }
    RegPacket said = regtest::packet(Pmessage);
    copyText(said.u.msg.text, sizeof said.u.msg.text, "hello");
    RegPacket leave = regtest::packet(Pleave);
    copyText(leave.u.leave.reason, sizeof leave.u.leave.reason, "User disconnected");

    std::set<std::string> arrived, offered; // what ALF has heard and not yet heard ended
    std::set<std::string> kept, owed;       // rows kept by an offer after a leave; leaves owed
    int cycles = 0, refused = 0, strays = 0, ended = 0, done = 0;
    auto begins = [&strays](std::set<std::string>& open, const char* nick) {
        strays += !open.insert(nick).second;
    };
    auto ends = [&strays, &ended](std::set<std::string>& open, const char* nick) {
        strays += open.erase(nick) != 1;
        ++ended;
    };
    auto does = [&strays, &done, &arrived](const char* nick) {
        strays += arrived.count(nick) != 1;
        ++done;
    };
    size_t ownMost = 0;
    for (uint64_t at = 0; at < kRunMs; at += kStepMs) {
        for (int pass = 0; pass < 2; ++pass) {
            for (Churner& c : churners) {
                if (!c.line && pc_ticks_ms() >= c.next_ms) {
                    c.line = std::make_unique<Line>(server.port());
                    c.asked = false;
                }
                if (!c.line) continue;
                c.line->step();
                if (c.line->acked && !c.asked) {
                    c.line->request(regtest::signOn(c.who));
                    c.line->request(withId(Plockin, room));
                    if (!c.selectsLast) c.line->request(regtest::packet(Pselect));
                    c.line->request(said);
                    c.line->request(withId(Poffer, room));
                    if (c.selectsLast) c.line->request(regtest::packet(Pselect));
                    c.asked = true;
                }
                // The answer to his last request: his offer's, or his own selection's.
                const uint8_t last = c.selectsLast ? Lselect : Roffer;
                bool gone = c.line->ended;
                for (const RegPacket& p : c.line->got) {
                    refused += p.kind == Rerror;
                    if (p.kind == last && c.signsOff && !c.leaving) {
                        if (c.selectsLast) c.line->request(withId(Pretract, room));
                        c.line->request(withId(Plockout, room));
                        c.line->request(leave);
                        c.leaving = true;
                    }
                    gone = gone || p.kind == Rerror ||
                           (p.kind == (c.signsOff ? uint8_t(Rlockout) : last));
                }
                c.line->got.clear();
                if (gone) {
                    cycles += !c.line->ended;
                    c.line.reset(); // hangs up
                    c.leaving = false;
                    c.next_ms = pc_ticks_ms() + kPeriodMs;
                }
            }
            (void)server.poll();
            alf.step();
            for (const RegPacket& p : alf.got) {
                switch (p.kind) {
                case Larrived:
                    begins(arrived, p.u.arrive.nick);
                    break;
                case Lleft:
                    // One who left with his offer heard is told gone again once it is
                    // withdrawn: that leave ends the row his offer kept.
                    if (arrived.count(p.u.leave.nick) == 0) {
                        ends(owed, p.u.leave.nick);
                        break;
                    }
                    if (offered.count(p.u.leave.nick)) kept.insert(p.u.leave.nick);
                    ends(arrived, p.u.leave.nick);
                    break;
                case Roffer:
                    begins(offered, p.u.choice.nick);
                    break;
                case Rretraction:
                    ends(offered, p.u.choice.nick);
                    if (kept.erase(p.u.choice.nick)) begins(owed, p.u.choice.nick);
                    break;
                case Lselect:
                    does(p.u.choice.nick);
                    break;
                case Lmessage:
                    does(p.u.msg.nick);
                    break;
                default:
                    ADD_FAILURE() << "ALF heard " << reg_kind_name(p.kind);
                    break;
                }
            }
            alf.got.clear();
            ownMost = std::max(ownMost, alfSession->noticesWaiting());
        }
        pc_clock_advance_ms(kStepMs);
        alf.allowance += kBytesPerSecond * kStepMs / 1000;
    }
    RecordProperty("cycles", cycles);
    const size_t read = alf.taken - before;
    RecordProperty("alf_bytes", int(read));
    RecordProperty("alf_ended_heard", ended);
    RecordProperty("alf_done_heard", done);
    RecordProperty("service_own_most", int(ownMost));
    EXPECT_GE(cycles, kChurners * int(kRunMs / kPeriodMs) / 3) << "the lines churned";
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(alfSession->lineGone()) << "ALF's line stays";
    EXPECT_EQ(logged("closed"), 0u) << (log.empty() ? "" : log.front());
    EXPECT_TRUE(registry.online("ALF"));
    EXPECT_EQ(registry.rooms().roomOf("ALF"), room);
    EXPECT_EQ(strays, 0) << "each leave or retraction ends what he heard begin, and each thing "
                            "done in the room is done by one he heard arrive";
    EXPECT_GT(ended, 0) << "some goings came after he had heard of them";
    EXPECT_GT(done, 0) << "he heard some of what they did";
    EXPECT_LE(read, kBytesPerSecond * kRunMs / 1000) << "at a modem's pace";
    EXPECT_GE(read, kBytesPerSecond * kRunMs / 1000 / 2) << "and he kept reading";
    EXPECT_LE(ownMost, 2 * kChurners * Notice::kCost)
        << "a leave and a retraction of each line's whose arrival and offer he had been sent";
}

} // namespace
