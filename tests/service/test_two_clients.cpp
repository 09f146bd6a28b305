// Two players on one test service at once. ALF is the whole client: the API, its processes,
// the stack over the emulated UART, modem and terminal server, TCP. The client API is one per
// program, so BOB cannot be a second API in this process; he is a second TCP connection made
// of the client's own data link and message framing, speaking registry packets himself, so the
// service meets him exactly as it meets any client.
#include "../comms/link_wire.h"
#include "base/ErrorList.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/RecordTable.h"
#include "peers/ServiceRooms.h"
#include "peers/ServiceTables.h"
#include "service/Init.h"
#include "service/Player.h"
#include "service/Room.h"
#include "service/Root.h"
#include "service/Session.h"
#include "service/api.h"
#include "service/api_requests.h"
#include "service/record.h"
#include "tests/support/reg_packets.h"
#include "tests/support/socket_wire.h"
#include "tools/road.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
using Names = std::vector<std::string>;
const char* const kPlayers = "ALF,SECRET\nBOB,PW\n";

using regtest::show;

// An answer on "A" as a short text, by the same rule.
std::string show(const Message& m) {
    std::ostringstream out;
    out << messageName(m.kind());
    if (auto* a = message_cast<Merror>(&m)) out << " " << a->text.c_str();
    if (auto* a = message_cast<Aoffer>(&m)) out << " " << a->pid << " " << a->nick.c_str();
    if (auto* a = message_cast<Aaccept>(&m)) out << " " << a->pid << " " << a->nick.c_str();
    if (auto* a = message_cast<Aselect>(&m)) out << " " << a->pid << " " << a->nick.c_str();
    if (auto* a = message_cast<Aretraction>(&m)) out << " " << a->pid << " " << a->nick.c_str();
    if (auto* a = message_cast<Aretract>(&m)) out << " " << a->id;
    if (auto* a = message_cast<Alockin>(&m)) out << " " << a->id;
    if (auto* a = message_cast<Aarrived>(&m)) out << " " << a->nick.c_str();
    if (auto* a = message_cast<Amessage>(&m))
        out << " " << a->nick.c_str() << " " << a->text.c_str();
    if (auto* a = message_cast<Asetparam>(&m))
        out << " " << a->name.c_str() << "=" << a->value.c_str();
    return out.str();
}

// BOB: the client's data link and framing over his own TCP connection to the service.
class SecondPlayer : public SocketLinkEnd {
  public:
    explicit SecondPlayer(uint16_t port) : SocketLinkEnd(port) {
        // His waits move no time of their own: the road's polls move it, and hold it while
        // bytes cross the sockets.
        link.wire.wait_step_ms = 0;
    }
    void renumber() { ASSERT_EQ(link.renumber(), 0); }
};

class TwoClients : public ::testing::Test {
  protected:
    void SetUp() override {
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        ASSERT_TRUE(road.ready()) << road.problem();
        bob = std::make_unique<SecondPlayer>(road.port());
        ASSERT_TRUE(bob->connected);
        road.watch(bob->fd);
    }
    void TearDown() override {
        bob.reset();
        gameMode = 0;
    }

    // One turn of everything: ALF's client with the service, then BOB's line, unless BOB is
    // away in his game (his client reads nothing then).
    void pump() {
        road.settle(1);
        if (!bobAway) bob->pump();
    }
    // Polls until the condition holds. What is awaited crosses real TCP connections, and a
    // busy machine takes longer over each pass, so the bound counts passes, never real time:
    // what comes takes a few, and a wait for something that never comes ends at the limit and
    // fails saying what it waited for. After one such wait the road is broken, and the waits
    // after it give up at once.
    bool until(const std::function<bool()>& done, const std::string& what) {
        for (int pass = 0; !done(); ++pass) {
            if (m_timedOut || pass >= kPassLimit) {
                if (!m_timedOut) ADD_FAILURE() << "waited " << kPassLimit << " passes for " << what;
                m_timedOut = true;
                return false;
            }
            pump();
        }
        return true;
    }
    // Polls a number of passes in which nothing should come: whether the condition held.
    bool within(const std::function<bool()>& done, int passes) {
        for (int i = 0; i < passes; ++i) {
            if (done()) return true;
            pump();
        }
        return done();
    }
    // ALF's next answer on "A", read as a screen would get it; "(nothing)" when none came.
    // With passes, the number to look for one that should not come; else one that should.
    std::string alf(int passes = 0) {
        std::unique_ptr<Message> m;
        auto taken = [&] {
            if (vkA && vkA->ready() > 0) m.reset(vkA->read());
            return m != nullptr;
        };
        if (!(passes > 0 ? within(taken, passes) : until(taken, "ALF's next answer on A")))
            return "(nothing)";
        std::string out = show(*m);
        alfAnswers.push_back(std::move(m));
        return out;
    }
    // BOB's next message, by the same rule; registry packets by show().
    std::string bobNext(int passes = 0) {
        auto came = [&] { return !bob->inbox.empty(); };
        if (!(passes > 0 ? within(came, passes) : until(came, "BOB's next message")))
            return "(nothing)";
        return bob->take();
    }
    void bobLogOn() {
        bob->write(Clogin_begin(String(""), String(""), String("7"), String("")));
        ASSERT_EQ(bobNext(), "Plogin_ack");
        bob->renumber();
        ASSERT_EQ(bobNext(), "Phello");
        RegPacket arrive = regtest::packet(Parrive);
        arrive.u.player = *road.registry.find("BOB");
        bob->send(arrive);
        ASSERT_EQ(bobNext(), "Rarrived");
    }
    std::string chain() const {
        if (!vkRoot || !vkRoot->child() || !vkRoot->child()->child()) return "none";
        Player* p = vkRoot->child()->child()->child();
        if (!p) return "Session";
        return p->child() ? "Room" : "Player";
    }

    static constexpr int kPassLimit = 20000;
    bool m_timedOut = false;
    Road road{kPlayers};
    std::unique_ptr<SecondPlayer> bob;
    bool bobAway = false; // BOB's game runs: his line is not read
    std::vector<std::unique_ptr<Message>> alfAnswers;
};

RegPacket withId(uint8_t kind, int32_t id) {
    RegPacket p = regtest::packet(kind);
    p.u.id = id;
    return p;
}
} // namespace

TEST_F(TwoClients, ProposalToPlayAndBack) {
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
    bobLogOn();

    // BOB proposes a game.
    proposal mine{};
    std::strcpy(mine.player, "BOB");
    std::strcpy(mine.game, "chess");
    mine.number = 2;
    std::vector<uint8_t> packed(kRecordLineMax);
    RegPacket create = regtest::packet(Pcreate);
    std::strcpy(create.u.obj.object, "proposal");
    create.u.obj.size = proposal_pack(&mine, packed.data());
    create.u.obj.data = packed.data();
    bob->send(create);
    ASSERT_EQ(bobNext(), "Rcreate");
    proposal created{};
    ASSERT_GT(proposal_unpack(bob->last.u.obj.data, &created, bob->last.u.obj.size), 0);
    const int32_t id = created.id;
    ASSERT_NE(id, 0);

    // ALF finds it through the proposals' browser.
    const int32_t fid = 3;
    ASSERT_EQ(vkFileOpen(14, fid, "", ""), 0) << vkErrorText;
    EXPECT_EQ(alf(), "Aopen");
    ASSERT_EQ(vkFileNext(fid), 0) << vkErrorText;
    ASSERT_EQ(alf(), "Anext");
    auto* next = message_cast<Anext>(alfAnswers.back().get());
    ASSERT_NE(next->record, 0);
    const proposal* found = recordTable().find<const proposal>(next->record);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, id);
    EXPECT_STREQ(found->player, "BOB");
    EXPECT_STREQ(found->game, "chess");
    ASSERT_EQ(vkFileNext(fid), 0);
    ASSERT_EQ(alf(), "Anext");
    EXPECT_EQ(message_cast<Anext>(alfAnswers.back().get())->record, 0) << "one proposal only";
    EXPECT_EQ(alf(), "Aclose");
    const std::string pid = std::to_string(id);

    // ALF offers; BOB accepts; both lock in.
    ASSERT_EQ(vkOffer(id), 0);
    EXPECT_EQ(alf(), "Aoffer " + pid + " ALF");
    EXPECT_EQ(bobNext(), "Roffer " + pid + " ALF");
    RegPacket accept = regtest::packet(Paccept);
    accept.u.choice.pid = id;
    std::strcpy(accept.u.choice.nick, "ALF");
    bob->send(accept);
    EXPECT_EQ(bobNext(), "Raccept " + pid + " ALF");
    EXPECT_EQ(alf(), "Aaccept " + pid + " ALF");
    EXPECT_EQ(alf(), "Aselect " + pid + " ALF") << "ALF, on the board, is told he is selected";
    bob->send(withId(Plockin, id));
    EXPECT_EQ(bobNext(), "Rlockin " + pid);
    ASSERT_EQ(vkLockin(id), 0);
    EXPECT_EQ(alf(), "Alockin " + pid);
    EXPECT_EQ(alf(), "Aarrived BOB");
    EXPECT_EQ(chain(), "Room");
    EXPECT_EQ(bobNext(), "Larrived ALF");

    // A word each way, and a parameter that both hear of.
    ASSERT_EQ(vkMessage("", "good luck"), 0);
    EXPECT_EQ(bobNext(), "Lmessage ALF good luck");
    RegPacket talk = regtest::packet(Pmessage);
    std::strcpy(talk.u.msg.nick, "ALF");
    std::strcpy(talk.u.msg.text, "thanks");
    bob->send(talk);
    EXPECT_EQ(alf(), "Amessage BOB thanks");
    ASSERT_EQ(vkSetParam("colour", "white"), 0);
    EXPECT_EQ(alf(), "Asetparam colour=white");
    EXPECT_EQ(bobNext(), "Lsetparam colour=white");
    EXPECT_EQ(road.registry.rooms().param(id, "colour"), "white");

    // BOB starts the match; both play it.
    RegPacket start = regtest::packet(Pstart);
    start.u.match.offer = id;
    bob->send(start);
    EXPECT_EQ(bobNext(), "Lstart " + pid);
    const int32_t match = bob->last.u.match.matchid;
    EXPECT_NE(match, 0);
    EXPECT_EQ(alf(), "Astart");
    Room* room = vkRoot->child()->child()->child()->child();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->match(), match);

    ASSERT_EQ(vkPlay('N'), 0);
    vkEvent event{};
    ASSERT_TRUE(until([&] { return vkGetEvent(&event) != kEventNone; }, "ALF's play event"));
    EXPECT_EQ(event.type, kEventPlay);
    EXPECT_EQ(gameMode, 1);
    bob->write(Cplay(id, match, 'N'));
    EXPECT_EQ(bobNext(), "Pnowplay");
    bobAway = true;

    // ALF's game runs in its directory with its arguments while the line is lent to it, and
    // ends in the midst of a frame of its own: a DLE STX, a number, a byte.
    std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("vk-two-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "game");
    std::filesystem::copy_file(VK_BINARY_DIR "/peers/vk_testgame", dir / "game" / "play");
    std::filesystem::path before = std::filesystem::current_path();
    const char* args[] = {"play", "-p2", "white ", "say=414210020041", nullptr};
    EXPECT_EQ(vkSpawnGame((dir / "game").c_str(), args, 'N'), 0) << vkErrorText;
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(gameMode, 0) << "the line is the client's again";
    std::ifstream out(dir / "game" / "game.out");
    std::string line;
    Names seen;
    while (std::getline(out, line)) seen.push_back(line);
    EXPECT_EQ(seen, (Names{"dir=" + (dir / "game").string(), "arg=play", "arg=-p2", "arg=white ",
                           "arg=say=414210020041", "line=COM1"}))
        << "the game has the call on descriptor 3 while the client has let the port go";
    std::filesystem::remove_all(dir);

    // ALF's filler is back on the service's line behind his game's bytes, and ends his game
    // all the same; the match ends when BOB is back too.
    EXPECT_EQ(alf(300), "(nothing)") << "BOB is still playing";
    bobAway = false;
    bob->raw(std::vector<uint8_t>(1024, 0x57));
    EXPECT_EQ(alf(), "Aendplay");
    EXPECT_EQ(bobNext(), "Lendplay");
    RegistrySession* alfSession = nullptr;
    for (int i = 0; i < road.connections(); ++i)
        if (road.session(i)->visit().nickname == "ALF") alfSession = road.session(i);
    ASSERT_NE(alfSession, nullptr);
    EXPECT_TRUE(until([&] { return alfSession->link().counters().fillers == 1; },
                      "the whole filler, four blocks of 256, down the resumed line"));
    EXPECT_EQ(road.registry.rooms().matchOf(id), 0);

    // ALF's requests that the service refuses in the room, each with its reason.
    struct Row {
        std::function<int()> call;
        std::string answer;
    } rows[] = {
        {[] { return vkStart(); }, roomsNotProposer},
        {[] { return vkCancel(); }, roomsNotProposer},
        {[&] { return vkOffer(id + 1000); }, roomsNoProposal},
        {[&] { return vkOffer(id); }, roomsOfferExists},
        {[&] { return vkAccept(id, "BOB"); }, roomsNotProposer},
        {[&] { return vkReject(id, "BOB"); }, roomsNotProposer},
        {[] { return vkMessage("CAT", "hello?"); }, roomsNoSuchPlayer},
        {[] { return vkSetParam("", "x"); }, roomsNoParamName},
        {[] { return vkPlay('N'); }, roomsNoMatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        ASSERT_EQ(row.call(), 0);
        EXPECT_EQ(alf(), "Merror " + row.answer);
    }
    EXPECT_EQ(bobNext(100), "(nothing)") << "BOB hears nothing of ALF's refusals";

    // ALF locks out: BOB sees him go, and ALF's requests reach the Player again.
    ASSERT_EQ(vkLockout(), 0);
    EXPECT_EQ(alf(), "Alockout");
    EXPECT_EQ(bobNext(), "Lleft ALF Locked out");
    ASSERT_TRUE(until([&] { return chain() == "Player"; }, "ALF's requests to reach the Player"));
    struct Outside {
        std::function<int()> call;
        std::string answer;
        std::string then = ""; // and what follows it
    } outside[] = {
        {[] { return vkMessage("", "anyone?"); }, "Mproto"},
        {[] { return vkStart(); }, "Mproto"},
        {[] { return vkLockout(); }, "Mproto"},
        {[&] { return vkRetract(id); }, "Aretract " + pid, "Aretraction " + pid + " ALF"},
        {[&] { return vkRetract(id); }, "Merror " + std::string(roomsNoOffer)},
        {[&] { return vkLockin(id + 1000); }, "Merror " + std::string(roomsNoProposal)},
        {[&] {
             proposal key{};
             key.id = id + 1000;
             return vkFind(RECORD_proposal, &key);
         },
         "Merror " + std::string(tablesNotFound)},
    };
    for (const Outside& row : outside) {
        SCOPED_TRACE(row.answer);
        ASSERT_EQ(row.call(), 0);
        EXPECT_EQ(alf(), row.answer);
        if (!row.then.empty()) {
            EXPECT_EQ(alf(), row.then);
        }
    }
    EXPECT_EQ(bobNext(), "Rretraction " + pid + " ALF");
    EXPECT_EQ(bobNext(), "Lleft ALF Locked out") << "the row his offer kept goes with it";

    // ALF leaves; the service lets him go, and BOB is told nothing more.
    ASSERT_EQ(vkDisconnect(), 0);
    road.settle();
    EXPECT_FALSE(road.registry.online("ALF"));
    EXPECT_TRUE(road.registry.online("BOB"));
    EXPECT_EQ(bobNext(200), "(nothing)");
    RegPacket leave = regtest::packet(Pleave);
    std::strcpy(leave.u.leave.reason, "User disconnected");
    bob->send(leave);
    EXPECT_TRUE(until([&] { return !road.registry.online("BOB"); }, "the service to let BOB go"));
}
