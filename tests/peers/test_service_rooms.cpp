// The test service's offers and rooms between three signed-on players: who hears of each
// request, and the refusals.
#include "base/ErrorList.h"
#include "client_end.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "service/Browser.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
using regtest::choice;
using regtest::packet;
using regtest::withId;
using Names = std::vector<std::string>;

// The client's sign-off.
RegPacket signOff() {
    RegPacket p = packet(Pleave);
    std::strcpy(p.u.leave.reason, "User disconnected");
    return p;
}
RegPacket talk(const char* to, const char* text) {
    RegPacket p = packet(Pmessage);
    std::strcpy(p.u.msg.nick, to);
    std::strcpy(p.u.msg.text, text);
    return p;
}
RegPacket setParam(int32_t room, const char* name, const char* value) {
    RegPacket p = packet(Psetparam);
    p.u.param.pid = room;
    std::strcpy(p.u.param.name, name);
    std::strcpy(p.u.param.value, value);
    return p;
}
RegPacket match(uint8_t kind, int32_t room, int32_t id = 0) {
    RegPacket p = packet(kind);
    p.u.match.offer = room;
    p.u.match.matchid = id;
    return p;
}

// One packet as a short text: its kind and the fields that tell who and what.
std::string show(const RegPacket& p) {
    std::string out = reg_kind_name(p.kind);
    auto add = [&out](const std::string& s) { out += " " + s; };
    switch (p.kind) {
    case Rerror:
        add(p.u.error.reason);
        break;
    case Roffer:
    case Raccept:
    case Rreject:
    case Rretraction:
    case Lselect:
    case Ldeselect:
        add(std::to_string(p.u.choice.pid));
        add(p.u.choice.nick);
        break;
    case Rretract:
    case Rlockin:
    case Rlockout:
    case Lcancel:
    case Rwithdrawn:
        add(std::to_string(p.u.id));
        break;
    case Larrived:
        add(p.u.arrive.nick);
        break;
    case Lleft:
        add(p.u.leave.nick);
        add(p.u.leave.reason);
        break;
    case Lmessage:
    case Rmessage:
        add(p.u.msg.nick);
        add(p.u.msg.text);
        break;
    case Lsetparam:
        add(std::to_string(p.u.param.pid));
        add(std::string(p.u.param.name) + "=" + p.u.param.value);
        break;
    case Lstart:
        add(std::to_string(p.u.match.offer));
        add(std::to_string(p.u.match.matchid));
        break;
    case Lendplay:
        add(std::to_string(p.u.match.matchid));
        break;
    default:
        break;
    }
    return out;
}

Names shown(const std::vector<RegPacket>& packets) {
    Names out;
    for (const RegPacket& p : packets) out.push_back(show(p));
    return out;
}

struct Step {
    const char* who;
    RegPacket request;
    Names answers;       // to the one who asked
    Names alf, bob, cat; // queued for each player (the asker's own stays empty)
    const char* why;
};

// ALF, BOB and CAT are registered; ALF proposes 7, BOB proposes 8.
void seed(ServiceRegistry& registry) {
    EXPECT_EQ(registry.loadText("ALF,A\nBOB,B\nCAT,C\n"), 0);
    registry.rooms().setProposalOwner([](int32_t id) -> std::string {
        if (id == 7) return "ALF";
        if (id == 8) return "BOB";
        return "";
    });
}

// An act: a request; "read", everyone reads what he has been sent; "ALF reads", he alone;
// "ALF back", he is back from his game; a request of kind 0, the player's line hangs up.
struct Act {
    const char* who;
    RegPacket request;
};

// ALF proposes 7, BOB proposes 8; all three are signed on.
struct SignedOn {
    SignedOn() {
        seed(registry);
        for (const char* nick : {"ALF", "BOB", "CAT"}) {
            RegPacket p = packet(Parrive);
            const player* record = registry.find(nick);
            if (!record) {
                ADD_FAILURE() << nick;
                continue;
            }
            p.u.player = *record;
            EXPECT_EQ(shown(registry.handle(p, visits[nick])), Names{"Rarrived"});
        }
    }
    Names ask(const std::string& who, const RegPacket& request) {
        return shown(registry.handle(request, visits[who]));
    }
    // What waits for the player goes on to his line, as his session sends it.
    Names notices(const std::string& who) {
        Names out;
        RegistryVisit& v = visits[who];
        for (const Notice* n; (n = registry.next(v)); v.outbox.pop())
            out.push_back(show(n->packet));
        return out;
    }
    // Does the act: the answers to a request, none to a read or a hang-up.
    Names act(const Act& a) {
        const std::string who = a.who;
        const std::string nick = who.substr(0, who.find(' '));
        if (who == "read") {
            for (const char* each : {"ALF", "BOB", "CAT"}) (void)notices(each);
        } else if (who == nick + " reads") {
            (void)notices(nick);
        } else if (who == nick + " back") {
            registry.rooms().gameOver(visits[nick]);
        } else if (a.request.kind == 0) {
            registry.endVisit(visits[who]);
        } else {
            return ask(who, a.request);
        }
        return {};
    }

    ServiceRegistry registry;
    std::map<std::string, RegistryVisit> visits;
};

// Fresh signed-on players do the acts: what those named are sent then, in the order named.
std::vector<Names> heardAfter(const std::vector<Act>& acts, const Names& who) {
    SignedOn players;
    for (const Act& act : acts) (void)players.act(act);
    std::vector<Names> heard;
    for (const std::string& nick : who) heard.push_back(players.notices(nick));
    return heard;
}

class RoomsTest : public ::testing::Test, protected SignedOn {
  protected:
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.why);
            EXPECT_EQ(ask(s.who, s.request), s.answers);
            EXPECT_EQ(notices("ALF"), s.alf);
            EXPECT_EQ(notices("BOB"), s.bob);
            EXPECT_EQ(notices("CAT"), s.cat);
        }
    }
};

} // namespace

TEST_F(RoomsTest, OffersAndTheirAnswers) {
    const std::string no = "Rerror ";
    std::vector<Step> steps = {
        {"BOB", withId(Poffer, 7), {"Roffer 7 BOB"}, {"Roffer 7 BOB"}, {}, {}, "an offer"},
        {"CAT", withId(Poffer, 7), {"Roffer 7 CAT"}, {"Roffer 7 CAT"}, {}, {}, "a second"},
        {"BOB", withId(Poffer, 7), {no + roomsOfferExists}, {}, {}, {}, "twice"},
        {"ALF", withId(Poffer, 7), {no + roomsOwnProposal}, {}, {}, {}, "on one's own"},
        {"BOB", withId(Poffer, 99), {no + roomsNoProposal}, {}, {}, {}, "no such proposal"},
        {"CAT",
         withId(Pretract, 7),
         {"Rretract 7", "Rretraction 7 CAT"},
         {"Rretraction 7 CAT"},
         {},
         {},
         "retract"},
        {"CAT", withId(Pretract, 7), {no + roomsNoOffer}, {}, {}, {}, "nothing to retract"},
        {"BOB",
         choice(Paccept, 7, "CAT"),
         {no + roomsNotProposer},
         {},
         {},
         {},
         "accept on another's proposal"},
        {"ALF",
         choice(Paccept, 7, "CAT"),
         {no + roomsNoOffer},
         {},
         {},
         {},
         "accept a retracted offer"},
        {"ALF",
         choice(Paccept, 7, "BOB"),
         {"Raccept 7 BOB"},
         {},
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {},
         "accept: the one accepted hears he is selected, outside the room too"},
        {"CAT", withId(Poffer, 7), {"Roffer 7 CAT"}, {"Roffer 7 CAT"}, {}, {}, "offer again"},
        {"CAT", withId(Plockin, 7), {"Rlockin 7"}, {}, {}, {}, "lock in, the offer pending"},
        {"ALF",
         choice(Preject, 7, "CAT"),
         {"Rreject 7 CAT"},
         {},
         {},
         {"Rreject 7 CAT"},
         "reject one in the room: the room hears it, he his own answer"},
        {"ALF", choice(Preject, 7, "CAT"), {no + roomsNoOffer}, {}, {}, {}, "reject twice"},
        {"CAT",
         withId(Poffer, 8),
         {"Roffer 8 CAT"},
         {},
         {"Roffer 8 CAT"},
         {},
         "the other proposal"},
        {"BOB",
         withId(Pretract, 8),
         {"Rretract 8"},
         {},
         {},
         {"Rwithdrawn 8"},
         "the proposer withdraws it from those who offered"},
        {"CAT", withId(Pretract, 8), {no + roomsNoOffer}, {}, {}, {}, "withdrawn offers are gone"},
    };
    run(steps);
}

TEST_F(RoomsTest, RoomNoticesReachTheOthers) {
    ASSERT_EQ(ask("BOB", withId(Poffer, 7)).size(), 1u);
    ASSERT_EQ(ask("ALF", choice(Paccept, 7, "BOB")).size(), 1u);
    (void)notices("ALF");
    (void)notices("BOB");
    const std::string no = "Rerror ";
    std::vector<Step> steps = {
        {"ALF", withId(Plockin, 7), {"Rlockin 7"}, {}, {}, {}, "the proposer locks in"},
        {"BOB",
         withId(Plockin, 7),
         {"Rlockin 7", "Larrived ALF"},
         {"Larrived BOB"},
         {},
         {},
         "the newcomer hears who is there, those there hear of it"},
        {"BOB", withId(Plockin, 7), {no + roomsAlreadyIn}, {}, {}, {}, "twice"},
        {"BOB",
         withId(Pretract, 7),
         {"Rretract 7", "Rretraction 7 BOB"},
         {"Rretraction 7 BOB"},
         {},
         {},
         "retract from inside the room"},
        {"ALF", withId(Pretract, 7), {no + roomsRoomOpen}, {}, {}, {}, "withdraw with a room"},
        {"BOB", talk("", "hello all"), {}, {"Lmessage BOB hello all"}, {}, {}, "to the room"},
        {"BOB", talk("ALF", "hi"), {}, {"Lmessage BOB hi"}, {}, {}, "to one in the room"},
        {"BOB", talk("CAT", "hi"), {no + roomsNoSuchPlayer}, {}, {}, {}, "to one outside the room"},
        {"BOB",
         talk("BOB", "me"),
         {"Lmessage BOB me"},
         {"Lmessage BOB me"},
         {},
         {},
         "signed with one's own name: the whole room, oneself too"},
        {"CAT", talk("BOB", "psst"), {}, {}, {"Rmessage CAT psst"}, {}, "from outside a room"},
        {"CAT", talk("CAT", "me"), {no + roomsToYourself}, {}, {}, {}, "to oneself outside"},
        {"CAT", talk("ZED", "x"), {no + roomsNoSuchPlayer}, {}, {}, {}, "to nobody"},
        {"CAT", talk("", "x"), {no + roomsNoSuchPlayer}, {}, {}, {}, "to nobody named"},
        {"BOB",
         setParam(7, "speed", "fast"),
         {"Lsetparam 7 speed=fast"},
         {"Lsetparam 7 speed=fast"},
         {},
         {},
         "a parameter, announced to all"},
        {"CAT",
         setParam(7, "speed", "slow"),
         {no + roomsNotInRoom},
         {},
         {},
         {},
         "from outside the room"},
        {"BOB",
         setParam(8, "speed", "slow"),
         {no + roomsNotInRoom},
         {},
         {},
         {},
         "for another room"},
        {"BOB", setParam(7, "", "slow"), {no + roomsNoParamName}, {}, {}, {}, "without a name"},
        {"BOB", packet(Pselect), {"Lselect 7 BOB"}, {"Lselect 7 BOB"}, {}, {}, "select"},
        {"BOB", packet(Pdeselect), {"Ldeselect 7 BOB"}, {"Ldeselect 7 BOB"}, {}, {}, "deselect"},
        {"CAT", packet(Pselect), {no + roomsNotInRoom}, {}, {}, {}, "select outside"},
        {"BOB", withId(Poffer, 7), {"Roffer 7 BOB"}, {"Roffer 7 BOB"}, {}, {}, "offer again"},
        {"ALF",
         choice(Paccept, 7, "BOB"),
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {},
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {},
         "accepted: the match is theirs"},
        {"BOB", match(Pstart, 7), {no + roomsNotProposer}, {}, {}, {}, "start by a guest"},
        {"ALF", match(Pstart, 8), {no + roomsNotInRoom}, {}, {}, {}, "start another room"},
        {"ALF", match(Pstart, 7), {"Lstart 7 5001"}, {}, {"Lstart 7 5001"}, {}, "start"},
        {"ALF", match(Pstart, 7), {no + roomsInPlay}, {}, {}, {}, "start twice"},
        {"BOB", match(Pplay, 7, 4), {no + roomsNoMatch}, {}, {}, {}, "play another match"},
        {"BOB", withId(Plockout, 8), {no + roomsNotInRoom}, {}, {}, {}, "lock out elsewhere"},
        {"BOB", withId(Plockout, 7), {"Rlockout 7"}, {"Lleft BOB Locked out"}, {}, {}, "lock out"},
        {"BOB", withId(Pcancel, 7), {no + roomsNotInRoom}, {}, {}, {}, "cancel outside"},
        {"BOB", withId(Plockin, 7), {no + roomsInPlay}, {}, {}, {}, "lock in during a match"},
    };
    run(steps);
    EXPECT_EQ(registry.rooms().roomOf("ALF"), 7);
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
    EXPECT_EQ(registry.rooms().param(7, "speed"), "fast");
}

TEST_F(RoomsTest, AnyoneMayLookOnAndOfferFromInsideTheRoom) {
    std::vector<Step> steps = {
        {"BOB", withId(Plockin, 8), {"Rlockin 8"}, {}, {}, {}, "the proposer waits in his room"},
        {"CAT",
         withId(Plockin, 8),
         {"Rlockin 8", "Larrived BOB"},
         {},
         {"Larrived CAT"},
         {},
         "in without an offer"},
        {"CAT", withId(Poffer, 8), {"Roffer 8 CAT"}, {}, {"Roffer 8 CAT"}, {}, "offer inside"},
        {"CAT",
         talk("CAT", "hello"),
         {"Lmessage CAT hello"},
         {},
         {"Lmessage CAT hello"},
         {},
         "a line in his own name"},
        {"BOB",
         choice(Preject, 8, "CAT"),
         {"Rreject 8 CAT", "Ldeselect 8 CAT"},
         {},
         {},
         {"Rreject 8 CAT"},
         "reject"},
        {"CAT", talk("", "pity"), {}, {}, {"Lmessage CAT pity"}, {}, "rejected, still in"},
        {"CAT", withId(Poffer, 8), {"Roffer 8 CAT"}, {}, {"Roffer 8 CAT"}, {}, "offer again"},
        {"BOB",
         choice(Paccept, 8, "CAT"),
         {"Raccept 8 CAT", "Lselect 8 CAT"},
         {},
         {},
         {"Raccept 8 CAT", "Lselect 8 CAT"},
         "accept in the room: the room hears whom, he once"},
        {"CAT",
         withId(Pretract, 8),
         {"Rretract 8", "Rretraction 8 CAT"},
         {},
         {"Rretraction 8 CAT"},
         {},
         "withdraw"},
    };
    run(steps);
    EXPECT_EQ(registry.rooms().roomOf("CAT"), 8);
}

// ALF's room 7 with CAT looking on: whomever ALF accepts or rejects, the room hears it, the
// proposer too (their room screens mark his row, or add it for one not in the room), and the
// one accepted hears it once, in the room, outside it or in another.
TEST_F(RoomsTest, TheRoomHearsWhomItsProposerSelectsAndTheOneSelectedHearsItOnce) {
    ASSERT_EQ(ask("ALF", withId(Plockin, 7)).size(), 1u);
    ASSERT_EQ(ask("CAT", withId(Plockin, 7)).size(), 2u);
    (void)notices("ALF");
    const std::vector<Step> steps = {
        // A row not in the room, as the room's list of offers shows it.
        {"BOB",
         withId(Poffer, 7),
         {"Roffer 7 BOB"},
         {"Roffer 7 BOB", "Lleft BOB Not in the room"},
         {},
         {"Roffer 7 BOB", "Lleft BOB Not in the room"},
         "from outside"},
        {"ALF",
         choice(Paccept, 7, "BOB"),
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {},
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {"Lselect 7 BOB"},
         "accepted outside the room"},
        {"ALF",
         choice(Preject, 7, "BOB"),
         {"Rreject 7 BOB", "Ldeselect 7 BOB"},
         {},
         {"Rreject 7 BOB"},
         {"Ldeselect 7 BOB"},
         "turned down outside it: the room hears it, he only his answer"},
        {"BOB", withId(Plockin, 8), {"Rlockin 8"}, {}, {}, {}, "into a room of his own"},
        {"BOB",
         withId(Poffer, 7),
         {"Roffer 7 BOB"},
         {"Roffer 7 BOB"},
         {},
         {"Roffer 7 BOB"},
         "offer again: pending, no longer rejected"},
        {"ALF",
         choice(Paccept, 7, "BOB"),
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {},
         {"Raccept 7 BOB", "Lselect 7 BOB"},
         {"Lselect 7 BOB"},
         "accepted while in another room"},
        {"CAT", withId(Poffer, 7), {"Roffer 7 CAT"}, {"Roffer 7 CAT"}, {}, {}, "from inside"},
        {"ALF",
         choice(Paccept, 7, "CAT"),
         {"Raccept 7 CAT", "Lselect 7 CAT"},
         {},
         {},
         {"Raccept 7 CAT", "Lselect 7 CAT"},
         "accepted in the room"},
    };
    run(steps);
}

// BOB's offer on ALF's proposal 7 is withdrawn, by BOB or by his going: he hears it after his
// answer, ALF hears it, and so does everyone else in the room of 7, each once, so that every
// room screen that showed the offer shows him looking on. On his going the retraction comes
// before his leave, so that the room screens drop his row.
TEST(RoomsRetraction, IsHeardOnceByTheOneWhoWithdrewTheProposerAndTheRoom) {
    const Act read{"read", packet(0)};
    std::vector<uint8_t> bobRecord(kRecordLineMax);
    RegPacket removal = packet(Pdelete);
    {
        player bob{};
        std::strcpy(bob.nickname, "BOB");
        std::strcpy(removal.u.obj.object, "player");
        removal.u.obj.size = player_pack(&bob, bobRecord.data());
        removal.u.obj.data = bobRecord.data();
    }
    const RegPacket leave = signOff();
    const Act alfIn{"ALF", withId(Plockin, 7)}, bobIn{"BOB", withId(Plockin, 7)},
        catIn{"CAT", withId(Plockin, 7)}, bobOffers{"BOB", withId(Poffer, 7)},
        accepted{"ALF", choice(Paccept, 7, "BOB")}, rejected{"ALF", choice(Preject, 7, "BOB")},
        withdraws{"BOB", withId(Pretract, 7)};
    const Names retracted = {"Rretract 7", "Rretraction 7 BOB"};
    const std::string told = "Rretraction 7 BOB";
    struct Row {
        std::vector<Act> acts;
        Names answers;       // to the last act
        Names alf, bob, cat; // what each is sent after the last read
        const char* why;
    } const rows[] = {
        {{alfIn, bobIn, catIn, bobOffers, accepted, read, withdraws},
         retracted,
         {told},
         {},
         {told},
         "an accepted offer withdrawn in the room"},
        {{catIn, bobOffers, accepted, read, withdraws},
         retracted,
         {told},
         {},
         {told, "Lleft BOB Not in the room"},
         "from outside the room, its proposer outside it too: the row it kept goes"},
        {{alfIn, catIn, bobOffers, rejected, read, withdraws},
         retracted,
         {told, "Lleft BOB Not in the room"},
         {},
         {told, "Lleft BOB Not in the room"},
         "a rejected one"},
        {{{"CAT", withId(Plockin, 8)}, bobOffers, accepted, read, withdraws},
         retracted,
         {told},
         {},
         {},
         "nobody in the proposal's room: another room hears nothing"},
        {{alfIn, catIn, read, bobOffers, withdraws},
         retracted,
         {},
         {},
         {},
         "an offer nobody has heard of: nothing of it is told"},
        {{alfIn, bobIn, catIn, bobOffers, accepted, read, {"BOB", leave}},
         {},
         {told, "Lleft BOB User disconnected"},
         {},
         {told, "Lleft BOB User disconnected"},
         "a sign-off: the one who goes hears nothing"},
        {{alfIn, bobIn, catIn, bobOffers, read, {"BOB", packet(0)}},
         {},
         {told, "Lleft BOB Connection lost"},
         {},
         {told, "Lleft BOB Connection lost"},
         "a hang-up, the offer pending"},
        {{alfIn, bobIn, catIn, bobOffers, rejected, read, {"BOB", removal}},
         {"Rdelete"},
         {told, "Lleft BOB Account deleted"},
         {},
         {told, "Lleft BOB Account deleted"},
         "his account removed, the offer rejected"},
        {{catIn, bobOffers, accepted, read, {"BOB", leave}},
         {},
         {told},
         {},
         {told, "Lleft BOB User disconnected"},
         "a sign-off from outside the room: the room, which added his row, drops it"},
        {{alfIn, bobIn, catIn, bobOffers, {"BOB", withId(Plockout, 7)}, read, {"BOB", leave}},
         {},
         {told, "Lleft BOB User disconnected"},
         {},
         {told, "Lleft BOB User disconnected"},
         "a sign-off after he left the room: the row his offer kept there goes"},
        {{alfIn,
          bobIn,
          catIn,
          bobOffers,
          accepted,
          {"BOB", withId(Plockout, 7)},
          read,
          {"BOB", packet(0)}},
         {},
         {told, "Lleft BOB Connection lost"},
         {},
         {told, "Lleft BOB Connection lost"},
         "a hang-up after he left it, accepted"},
        {{alfIn,
          bobIn,
          catIn,
          bobOffers,
          {"BOB", withId(Plockout, 7)},
          {"BOB", withId(Plockin, 8)},
          read,
          {"BOB", leave}},
         {},
         {told, "Lleft BOB User disconnected"},
         {},
         {told, "Lleft BOB User disconnected"},
         "from another room: each room hears him go once"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        SignedOn players;
        Names answers;
        for (const Act& act : row.acts) answers = players.act(act);
        EXPECT_EQ(answers, row.answers);
        EXPECT_EQ(players.notices("ALF"), row.alf);
        EXPECT_EQ(players.notices("BOB"), row.bob);
        EXPECT_EQ(players.notices("CAT"), row.cat);
    }
}

// An offer is heard by everyone in its proposal's room, as one coming in reads it from the
// list; what he does after it there is told after it, and nothing has to be unlearnt.
TEST(RoomsOffer, IsHeardByEveryoneInTheRoom) {
    const Act read{"read", packet(0)}, alfReads{"ALF reads", packet(0)};
    const Act alfIn{"ALF", withId(Plockin, 7)}, bobIn{"BOB", withId(Plockin, 7)},
        catIn{"CAT", withId(Plockin, 7)}, bobOffers{"BOB", withId(Poffer, 7)},
        bobOut{"BOB", withId(Plockout, 7)}, accepted{"ALF", choice(Paccept, 7, "BOB")},
        withdraws{"BOB", withId(Pretract, 7)};
    const std::string offered = "Roffer 7 BOB";
    struct Row {
        std::vector<Act> acts;
        Names alf, cat; // what each is sent after the last read
        const char* why;
    } const rows[] = {
        {{alfIn, bobIn, catIn, read, bobOffers}, {offered}, {offered}, "the whole room hears it"},
        {{catIn, bobIn, read, bobOffers}, {offered}, {offered}, "its proposer outside the room"},
        {{alfIn, catIn, read, bobIn, bobOffers, bobOut},
         {offered, "Lleft BOB Locked out"},
         {offered, "Lleft BOB Locked out"},
         "one who comes, offers and goes unheard: his offer stands, its row not in the room"},
        {{alfIn, catIn, read, bobIn, bobOffers, withdraws, bobOut},
         {},
         {},
         "comes, offers, withdraws and goes: nothing to tell"},
        {{alfIn, bobIn, catIn, read, bobOffers, accepted, alfReads, withdraws},
         {"Rretraction 7 BOB"},
         {},
         "offered, accepted and withdrawn unread: nothing of it stands"},
        {{{"CAT", withId(Plockin, 8)}, alfIn, bobIn, read, bobOffers},
         {offered},
         {},
         "another room hears nothing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(heardAfter(row.acts, {"ALF", "CAT"}), (std::vector<Names>{row.alf, row.cat}));
    }
}

// What the proposer decides about a player, and the end of a match, reach the one they are
// about though the line of the one whose request made them goes before he has read them (he
// is in a game in another room, or his line is backed up); what was only news of the room the
// proposer closed goes with him.
TEST(RoomsDecision, ReachesThePlayerItIsAboutWhoeverGoes) {
    const Act read{"read", packet(0)};
    const RegPacket leave = signOff();
    const Act catOffers{"CAT", withId(Poffer, 8)}, catIn7{"CAT", withId(Plockin, 7)},
        bobIn8{"BOB", withId(Plockin, 8)}, alfIn8{"ALF", withId(Plockin, 8)},
        catIn8{"CAT", withId(Plockin, 8)}, accepted{"BOB", choice(Paccept, 8, "CAT")},
        rejected{"BOB", choice(Preject, 8, "CAT")}, bobHangsUp{"BOB", packet(0)};
    const Act alfIn{"ALF", withId(Plockin, 7)}, bobIn{"BOB", withId(Plockin, 7)},
        catIn{"CAT", withId(Plockin, 7)}, start{"ALF", match(Pstart, 7)},
        alfPlays{"ALF", match(Pplay, 7, 5001)};
    const Names closed = {"Lleft BOB Connection lost", "Lcancel 8", "Rlockout 8"};
    // And his hang-up withdraws his offer, which kept his row there.
    const Names over = {"Rretraction 7 CAT", "Lleft CAT Connection lost", "Lendplay 5001"};
    struct Row {
        std::vector<Act> acts;
        Names alf, bob, cat; // what each is sent after the last read
        const char* why;
    } const rows[] = {
        {{catOffers, catIn7, read, accepted, bobHangsUp},
         {},
         {},
         {"Raccept 8 CAT", "Lselect 8 CAT"},
         "accepted while in another room, the proposer hangs up"},
        {{catOffers, catIn7, read, rejected, bobHangsUp},
         {},
         {},
         {"Rreject 8 CAT"},
         "rejected likewise"},
        {{catOffers, catIn7, read, accepted, {"BOB", leave}},
         {},
         {},
         {"Raccept 8 CAT", "Lselect 8 CAT"},
         "the proposer signs off"},
        {{bobIn8, alfIn8, catIn8, catOffers, read, accepted, bobHangsUp},
         closed,
         {},
         {"Raccept 8 CAT", closed[0], "Lselect 8 CAT", closed[1], closed[2]},
         "in the proposer's room: the one accepted hears it, the room only that it closed"},
        {{{"CAT", withId(Poffer, 7)},
          {"ALF", choice(Paccept, 7, "CAT")},
          alfIn,
          bobIn,
          catIn,
          start,
          alfPlays,
          read,
          {"ALF back", packet(0)},
          {"CAT", withId(Plockout, 7)},
          {"CAT", packet(0)}},
         over,
         over,
         {},
         "the match ended by the lock-out of a player who never asked to play, his line gone "
         "before the others read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(heardAfter(row.acts, {"ALF", "BOB", "CAT"}),
                  (std::vector<Names>{row.alf, row.bob, row.cat}));
    }
}

// BOB's offer made again after ALF rejected it, and withdrawn before ALF or the room has read
// the renewal: told of the first offer, each is told the renewal and that it is gone, and the
// room shows him looking on.
TEST(RoomsRenewal, AWithdrawnRenewalIsHeardByThoseToldOfTheFirstOffer) {
    const Act read{"read", packet(0)};
    const Act alfIn{"ALF", withId(Plockin, 7)}, bobIn{"BOB", withId(Plockin, 7)},
        catIn{"CAT", withId(Plockin, 7)}, bobOffers{"BOB", withId(Poffer, 7)},
        rejected{"ALF", choice(Preject, 7, "BOB")}, withdraws{"BOB", withId(Pretract, 7)},
        bobOut{"BOB", withId(Plockout, 7)};
    const Names gone = {"Roffer 7 BOB", "Rretraction 7 BOB"};
    struct Row {
        std::vector<Act> acts;
        Names alf, cat; // what each is sent after the last read
        const char* why;
    } const rows[] = {
        {{bobOffers, read, rejected, read, bobOffers, withdraws},
         gone,
         {},
         "the proposer outside his room"},
        {{alfIn, bobIn, catIn, bobOffers, rejected, read, bobOffers, withdraws},
         {"Rretraction 7 BOB"},
         {"Rretraction 7 BOB"},
         "in the room: the proposer and the room, who saw him rejected, see him looking on"},
        {{alfIn, bobIn, catIn, read, bobOffers, rejected, bobOffers, withdraws},
         {"Rretraction 7 BOB"},
         {},
         "the first offer and its rejection unread too: the proposer heard his own word, the "
         "room nothing"},
        {{alfIn, catIn, bobOffers, read, rejected, read, bobIn, bobOffers, withdraws, bobOut},
         {"Rretraction 7 BOB", "Lleft BOB Locked out"},
         {"Rretraction 7 BOB", "Lleft BOB Locked out"},
         "comes in, offers again, withdraws and goes unheard: the row of the first offer goes"},
        {{alfIn, catIn, read, bobIn, bobOffers, withdraws, bobOut},
         {},
         {},
         "a first offer withdrawn unheard: nobody was told anything"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(heardAfter(row.acts, {"ALF", "CAT"}), (std::vector<Names>{row.alf, row.cat}));
    }
}

// CAT comes into ALF's room and goes while ALF reads nothing (his line is backed up, or he is
// in his game). ALF is told what stands of CAT's visit when he reads, whatever CAT did in
// between: nothing when nothing of it is left; and none of it counts against CAT's later
// visits, since it is the room's state, not what CAT queued.
TEST(RoomsVisit, WhatAVisitLeavesIsTheRoomAsItStands) {
    const Act alfReads{"ALF reads", packet(0)};
    const RegPacket leave = signOff();
    const Act in{"CAT", withId(Plockin, 7)}, offers{"CAT", withId(Poffer, 7)},
        selects{"CAT", packet(Pselect)}, deselects{"CAT", packet(Pdeselect)},
        says{"CAT", talk("ALF", "hi")}, withdraws{"CAT", withId(Pretract, 7)},
        out{"CAT", withId(Plockout, 7)}, hangsUp{"CAT", packet(0)}, signsOff{"CAT", leave};
    struct Row {
        std::vector<Act> acts;
        Names alf; // what ALF is sent
        const char* why;
    } const rows[] = {
        {{in, offers, selects, withdraws, out, hangsUp},
         {},
         "comes in, offers, selects, withdraws, locks out and hangs up"},
        {{in, offers, withdraws, out, hangsUp}, {}, "the same without the selection"},
        {{in, offers, selects, deselects, says, withdraws, out, hangsUp},
         {},
         "with a deselection and a line said to ALF, which go with his line"},
        {{in, offers, selects, withdraws, signsOff}, {}, "signs off instead"},
        {{in, offers, selects, hangsUp}, {}, "hangs up, his offer pending"},
        {{in, alfReads, offers, selects, withdraws, out, hangsUp},
         {"Lleft CAT Locked out"},
         "his arrival heard: his leave"},
        {{in, offers, alfReads, selects, withdraws, out, hangsUp},
         {"Rretraction 7 CAT", "Lleft CAT Locked out"},
         "his offer heard: its withdrawal, then his leave"},
        {{in, offers, alfReads, selects, hangsUp},
         {"Rretraction 7 CAT", "Lleft CAT Connection lost"},
         "his offer heard, and his hang-up withdraws it"},
        {{offers, alfReads, {"ALF", choice(Preject, 7, "CAT")}, in, offers, hangsUp},
         {"Rretraction 7 CAT", "Lleft CAT Connection lost"},
         "his rejected offer made again unheard, then his hang-up: the row ALF knew goes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        SignedOn players;
        ASSERT_EQ(players.ask("ALF", withId(Plockin, 7)), Names{"Rlockin 7"});
        for (const Act& act : row.acts) (void)players.act(act);
        // CAT signs on again: nothing his last visit did waits counted against this one.
        RegPacket again = packet(Parrive);
        again.u.player = *players.registry.find("CAT");
        EXPECT_EQ(players.ask("CAT", again), Names{"Rarrived"});
        EXPECT_EQ(players.visits["CAT"].heldForOthers(), 0u);
        EXPECT_EQ(players.notices("ALF"), row.alf);
        EXPECT_EQ(*players.visits["ALF"].queuedByService, 0u) << "all of it gone on to the line";
    }
}

TEST_F(RoomsTest, CancelClosesTheRoomOnEveryone) {
    ASSERT_EQ(ask("BOB", withId(Poffer, 7)).size(), 1u);
    ASSERT_EQ(ask("ALF", choice(Paccept, 7, "BOB")).size(), 1u);
    ASSERT_EQ(ask("ALF", withId(Plockin, 7)).size(), 1u);
    ASSERT_EQ(ask("BOB", withId(Plockin, 7)).size(), 2u);
    (void)notices("ALF");
    (void)notices("BOB");
    EXPECT_EQ(ask("BOB", withId(Pcancel, 7)), Names{"Rerror " + std::string(roomsNotProposer)});
    EXPECT_EQ(ask("ALF", withId(Pcancel, 7)), (Names{"Lcancel 7", "Rlockout 7"}));
    EXPECT_EQ(notices("BOB"), (Names{"Lcancel 7", "Rlockout 7"}));
    EXPECT_EQ(notices("CAT"), Names{});
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
    EXPECT_EQ(ask("BOB", withId(Plockin, 7)), Names{"Rlockin 7"}) << "the accepted offer stays";
}

TEST_F(RoomsTest, MatchEndsWhenEveryPlayerIsBack) {
    ASSERT_EQ(ask("BOB", withId(Poffer, 7)).size(), 1u);
    ASSERT_EQ(ask("ALF", choice(Paccept, 7, "BOB")).size(), 1u);
    ASSERT_EQ(ask("ALF", withId(Plockin, 7)).size(), 1u);
    ASSERT_EQ(ask("BOB", withId(Plockin, 7)).size(), 2u);
    ServiceRooms& rooms = registry.rooms();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        (void)notices("ALF");
        (void)notices("BOB");
        ASSERT_EQ(ask("ALF", match(Pstart, 7)).size(), 1u);
        ASSERT_EQ(notices("BOB").size(), 1u);
        int32_t id = rooms.matchOf(7);
        ASSERT_NE(id, 0);
        EXPECT_EQ(rooms.play(visits["CAT"], 7, id), roomsNotInRoom);
        EXPECT_EQ(rooms.play(visits["ALF"], 7, id + 1), roomsNoMatch);
        EXPECT_EQ(rooms.play(visits["ALF"], 7, id), nullptr);
        EXPECT_TRUE(visits["ALF"].playing);
        rooms.gameOver(visits["ALF"]);
        EXPECT_EQ(notices("ALF"), Names{}) << "the other player is still to play";
        EXPECT_EQ(ask("BOB", match(Pplay, 7, id)), Names{}) << "the answer is a Pnowplay";
        EXPECT_EQ(visits["BOB"].nowPlay, 1);
        visits["BOB"].nowPlay = 0;
        rooms.gameOver(visits["BOB"]);
        std::string end = "Lendplay " + std::to_string(id);
        EXPECT_EQ(notices("ALF"), Names{end});
        EXPECT_EQ(notices("BOB"), Names{end});
        EXPECT_EQ(notices("CAT"), Names{});
        EXPECT_EQ(rooms.matchOf(7), 0) << "the room may start again";
    }
}

TEST_F(RoomsTest, LeavingTellsRoomAndProposer) {
    ASSERT_EQ(ask("BOB", withId(Poffer, 7)).size(), 1u);
    ASSERT_EQ(ask("CAT", withId(Poffer, 7)).size(), 1u);
    ASSERT_EQ(ask("ALF", choice(Paccept, 7, "BOB")).size(), 1u);
    ASSERT_EQ(ask("ALF", withId(Plockin, 7)).size(), 1u);
    ASSERT_EQ(ask("BOB", withId(Plockin, 7)).size(), 2u);
    (void)notices("ALF");
    (void)notices("BOB");
    (void)notices("CAT");

    // An offerer's line goes: the proposer and the room hear its offer has gone, and, as he is
    // not in the room, that he has: the row the room's list gave him for his offer goes.
    registry.endVisit(visits["CAT"]);
    EXPECT_EQ(notices("ALF"), (Names{"Rretraction 7 CAT", "Lleft CAT Connection lost"}));
    EXPECT_EQ(notices("BOB"), (Names{"Rretraction 7 CAT", "Lleft CAT Connection lost"}));
    EXPECT_EQ(notices("CAT"), Names{});

    // The proposer leaves: the room closes on the guest.
    const RegPacket leave = signOff();
    EXPECT_EQ(ask("ALF", leave), Names{});
    EXPECT_EQ(notices("BOB"), (Names{"Lleft ALF User disconnected", "Lcancel 7", "Rlockout 7"}));
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
    EXPECT_EQ(registry.visits().size(), 1u);

    // Nobody signed on is left to ask for BOB's offers.
    EXPECT_EQ(ask("CAT", withId(Poffer, 8)), Names{"Rerror " + std::string(roomsNotSignedOn)});
    RegistryVisit stranger;
    EXPECT_EQ(shown(registry.handle(withId(Poffer, 7), stranger)),
              Names{"Rerror " + std::string(roomsNotSignedOn)});
}

// The session's side: notices queued by another visit go out on the next round, the play
// request is answered with Pnowplay, and the filler after a game ends the match.
namespace {
struct RoomsEnd : ClientEnd {
    using ClientEnd::ClientEnd;
    // The next message as a short text: a registry packet by show(), else its kind.
    std::string nextShown(int quarters = 40) {
        std::unique_ptr<Message> m = next(quarters);
        if (!m) return "(nothing)";
        if (auto* v2a = message_cast<V2A>(m.get())) {
            const RegPacket* p = reg_decode(v2a->packet, v2a->length);
            return p ? show(*p) : "(undecodable)";
        }
        return messageName(m->kind());
    }
};
} // namespace

TEST(RoomsSession, NoticesAndPlayOverTheLine) {
    pc_clock_manual(7000000);
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,A\nBOB,B\n"), 0);
    registry.rooms().setProposalOwner([](int32_t id) { return id == 7 ? "ALF" : ""; });
    RegistrySession alfSession(registry), bobSession(registry);
    RoomsEnd alf(alfSession), bob(bobSession);
    alf.logOn();
    bob.logOn();
    for (auto [end, nick] : {std::pair{&alf, "ALF"}, std::pair{&bob, "BOB"}}) {
        RegPacket p = packet(Parrive);
        p.u.player = *registry.find(nick);
        end->sendPacket(p);
        EXPECT_EQ(end->nextShown(), "Rarrived");
    }

    bob.sendPacket(withId(Poffer, 7));
    EXPECT_EQ(bob.nextShown(), "Roffer 7 BOB");
    EXPECT_EQ(alf.nextShown(), "Roffer 7 BOB") << "queued by BOB's request, sent on ALF's line";
    alf.sendPacket(choice(Paccept, 7, "BOB"));
    EXPECT_EQ(alf.nextShown(), "Raccept 7 BOB");
    EXPECT_EQ(bob.nextShown(), "Raccept 7 BOB");
    EXPECT_EQ(bob.nextShown(), "Lselect 7 BOB");
    alf.sendPacket(withId(Plockin, 7));
    EXPECT_EQ(alf.nextShown(), "Rlockin 7");
    bob.sendPacket(withId(Plockin, 7));
    EXPECT_EQ(bob.nextShown(), "Rlockin 7");
    EXPECT_EQ(bob.nextShown(), "Larrived ALF");
    EXPECT_EQ(alf.nextShown(), "Larrived BOB");

    // Playing before a match has started is refused; the refusal names the play request.
    bob.bus.write(Cplay(7, 0, 'N'));
    std::unique_ptr<Message> refusal = bob.next();
    ASSERT_TRUE(message_cast<V2A>(refusal.get()));
    const RegPacket* why = reg_decode(message_cast<V2A>(refusal.get())->packet,
                                      message_cast<V2A>(refusal.get())->length);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->u.error.cmd, Pplay);
    EXPECT_STREQ(why->u.error.reason, roomsNoMatch);

    alf.sendPacket(match(Pstart, 7));
    EXPECT_EQ(alf.nextShown(), "Lstart 7 5001");
    EXPECT_EQ(bob.nextShown(), "Lstart 7 5001");
    alf.bus.write(Cplay(7, 5001, 'N'));
    EXPECT_EQ(alf.nextShown(), "Pnowplay");
    bob.bus.write(Cplay(7, 5001, 'N'));
    EXPECT_EQ(bob.nextShown(), "Pnowplay");

    // A filler short of its last byte does not end the game; the whole filler does.
    const std::vector<uint8_t> some(ServiceLink::kFillerBytes - 1, ServiceLink::kFillerByte);
    const std::vector<uint8_t> block(ServiceLink::kFillerBytes, ServiceLink::kFillerByte);
    alf.wire.sent.insert(alf.wire.sent.end(), block.begin(), block.end());
    bob.wire.sent.insert(bob.wire.sent.end(), some.begin(), some.end());
    EXPECT_EQ(alf.nextShown(8), "(nothing)");
    bob.away(8);
    EXPECT_NE(registry.rooms().matchOf(7), 0) << "BOB is still playing";
    bob.wire.sent.push_back(ServiceLink::kFillerByte);
    EXPECT_EQ(bob.nextShown(), "Lendplay 5001");
    EXPECT_EQ(alf.nextShown(), "Lendplay 5001");
    EXPECT_EQ(registry.rooms().matchOf(7), 0);
    pc_clock_system();
}

// What a client has not read yet reaches it in the order it happened: the notices others'
// requests queued for it, and behind them the answers to what it asked meanwhile, which the
// service answers in the turn that reads them, before that turn writes to its line. A lock-out
// takes back what still waits of the room left (its notices do not say which room they are
// of), and a leave takes back an arrival not yet sent with what the player did in between.
namespace {
struct Said {
    const char* who; // "ALF", "BOB", "CAT", or "read": ALF reads what has come
    RegPacket request;
};

// ALF proposes 7, BOB proposes 8; each player has his own line to the service.
struct Players {
    Players() {
        seed(registry);
        for (const char* nick : {"ALF", "BOB", "CAT"}) {
            sessions[nick] = std::make_unique<RegistrySession>(registry);
            ends[nick] = std::make_unique<RoomsEnd>(*sessions[nick]);
            ends[nick]->logOn();
            RegPacket p = packet(Parrive);
            p.u.player = *registry.find(nick);
            ends[nick]->sendPacket(p);
            EXPECT_EQ(ends[nick]->nextShown(), "Rarrived");
        }
    }
    // What has come for the player, until nothing more comes.
    Names read(const std::string& who) {
        Names out;
        for (std::string m; (m = ends[who]->nextShown(out.empty() ? 40 : 8)) != "(nothing)";)
            out.push_back(m);
        return out;
    }
    // BOB and CAT read their answers. What ALF asks the service reads and answers before its
    // turn writes anything to ALF's line, as in a turn that others' requests have come in.
    void say(const Said& s) {
        if (std::string(s.who) == "ALF") {
            RoomsEnd& alf = *ends["ALF"];
            const size_t asked = sessions["ALF"]->requests().size();
            const auto output = alf.wire.far_output;
            alf.wire.far_output = [](uint64_t) { return std::vector<uint8_t>(); };
            alf.sendPacket(s.request);
            for (int i = 0; i < 8 && sessions["ALF"]->requests().size() == asked; ++i)
                (void)alf.bus.ready(); // the client's link sends it
            alf.wire.far_output = output;
            EXPECT_EQ(sessions["ALF"]->requests().size(), asked + 1) << "the service read it";
        } else {
            ends[s.who]->sendPacket(s.request);
            (void)read(s.who);
        }
    }

    ServiceRegistry registry;
    std::map<std::string, std::unique_ptr<RegistrySession>> sessions;
    std::map<std::string, std::unique_ptr<RoomsEnd>> ends;
};
} // namespace

TEST(RoomsSession, WhatAClientHasNotReadComesInTheOrderItHappened) {
    pc_clock_manual(7000000);
    const Said read{"read", packet(0)};
    const RegPacket leave = signOff();
    struct Row {
        std::vector<Said> said;
        Names alf; // all that ALF reads, in order
        const char* why;
    } const rows[] = {
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"CAT", withId(Plockin, 8)},
          {"BOB", talk("", "hello")},
          {"ALF", withId(Plockout, 8)},
          {"ALF", withId(Plockin, 7)},
          read},
         {"Rlockin 8", "Larrived BOB", "Rlockout 8", "Rlockin 7"},
         "a lock-out and a lock-in elsewhere: nothing more of the room left"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"BOB", talk("", "bye")},
          {"BOB", withId(Pcancel, 8)},
          {"ALF", withId(Plockin, 7)},
          {"ALF", withId(Plockout, 7)},
          read},
         {"Rlockin 8", "Larrived BOB", "Lmessage BOB bye", "Lcancel 8", "Rlockout 8", "Rlockin 7",
          "Rlockout 7"},
         "a room closed on him is told before the next one's answers"},
        {{{"BOB", withId(Poffer, 7)},
          {"ALF", choice(Paccept, 7, "BOB")},
          {"BOB", withId(Pretract, 7)},
          read},
         {"Roffer 7 BOB", "Raccept 7 BOB", "Rretraction 7 BOB"},
         "an accept after the offer it answers, and the offer's withdrawal after both"},
        {{{"BOB", withId(Poffer, 7)},
          {"ALF", choice(Preject, 7, "BOB")},
          {"BOB", withId(Pretract, 7)},
          read},
         {"Roffer 7 BOB", "Rreject 7 BOB", "Rretraction 7 BOB"},
         "a reject likewise"},
        {{{"ALF", withId(Plockin, 7)},
          read,
          {"BOB", withId(Plockin, 7)},
          {"BOB", packet(Pselect)},
          {"BOB", talk("", "hi")},
          {"BOB", withId(Plockout, 7)},
          read},
         {"Rlockin 7"},
         "an arrival taken back takes what he did in the room with it"},
        {{{"ALF", withId(Plockin, 7)},
          read,
          {"BOB", withId(Plockin, 7)},
          {"BOB", packet(Pselect)},
          {"BOB", talk("ALF", "psst")},
          {"BOB", leave},
          read},
         {"Rlockin 7"},
         "and so does a sign-off"},
        {{{"ALF", withId(Plockin, 7)},
          {"BOB", withId(Plockin, 7)},
          read,
          {"BOB", packet(Pselect)},
          {"BOB", talk("", "hi")},
          {"BOB", withId(Plockout, 7)},
          read},
         {"Rlockin 7", "Larrived BOB", "Lselect 7 BOB", "Lmessage BOB hi", "Lleft BOB Locked out"},
         "an arrival he has heard: all of it, in order"},
        {{{"BOB", withId(Poffer, 7)},
          {"ALF", choice(Paccept, 7, "BOB")},
          {"ALF", withId(Plockin, 7)},
          {"BOB", withId(Plockin, 7)},
          read,
          {"ALF", match(Pstart, 7)},
          read,
          {"BOB", talk("", "ready")},
          {"ALF", match(Pplay, 7, 5001)},
          read},
         {"Roffer 7 BOB", "Raccept 7 BOB", "Rlockin 7", "Larrived BOB", "Lstart 7 5001",
          "Lmessage BOB ready", "Pnowplay"},
         "told to play after what was said before he asked: the game does not hold it back"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"CAT", withId(Poffer, 8)},
          {"CAT", withId(Plockin, 8)},
          {"BOB", choice(Paccept, 8, "CAT")},
          {"CAT", withId(Plockout, 8)},
          read},
         {"Rlockin 8", "Larrived BOB", "Lselect 8 CAT"},
         "one selected who came and went unheard: the selection is the proposer's and stays"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"CAT", withId(Poffer, 8)},
          {"BOB", choice(Paccept, 8, "CAT")},
          {"ALF", withId(Plockout, 8)},
          read},
         {"Rlockin 8", "Larrived BOB", "Rlockout 8"},
         "another's selection goes with the room he left: it would light his board's lamp"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"ALF", withId(Poffer, 8)},
          {"BOB", choice(Paccept, 8, "ALF")},
          {"ALF", withId(Plockout, 8)},
          read},
         {"Rlockin 8", "Larrived BOB", "Roffer 8 ALF", "Raccept 8 ALF", "Lselect 8 ALF",
          "Rlockout 8"},
         "his own selection reaches him though he left the room before he read it"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"CAT", withId(Poffer, 8)},
          {"BOB", choice(Paccept, 8, "CAT")},
          {"CAT", withId(Pretract, 8)},
          read},
         {"Rlockin 8", "Larrived BOB"},
         "in another's room: one selected from outside it, then his withdrawal: nothing stands"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          read,
          {"CAT", withId(Plockin, 8)},
          {"CAT", withId(Poffer, 8)},
          {"BOB", choice(Paccept, 8, "CAT")},
          {"CAT", leave},
          read},
         {"Rlockin 8", "Larrived BOB"},
         "one who came, offered, was selected and signed off unheard: his withdrawal takes the "
         "selection, his leave the rest"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          {"CAT", withId(Plockin, 8)},
          read,
          {"CAT", withId(Poffer, 8)},
          {"BOB", choice(Paccept, 8, "CAT")},
          {"CAT", leave},
          read},
         {"Rlockin 8", "Larrived BOB", "Larrived CAT", "Lleft CAT User disconnected"},
         "one heard coming in: his leave, and nothing of the offer that no longer stands"},
        {{{"ALF", withId(Plockin, 7)},
          read,
          {"CAT", withId(Plockin, 7)},
          {"CAT", withId(Poffer, 7)},
          {"ALF", choice(Paccept, 7, "CAT")},
          {"CAT", leave},
          read},
         {"Rlockin 7", "Larrived CAT", "Roffer 7 CAT", "Raccept 7 CAT", "Lselect 7 CAT",
          "Rretraction 7 CAT", "Lleft CAT User disconnected"},
         "the proposer accepted one he had not heard come in: all of it, the leave last"},
        {{{"ALF", withId(Plockin, 7)},
          read,
          {"CAT", withId(Plockin, 7)},
          {"CAT", withId(Poffer, 7)},
          {"CAT", leave},
          read},
         {"Rlockin 7"},
         "nor come in and offer: nothing of him"},
        {{{"BOB", withId(Plockin, 8)},
          {"ALF", withId(Plockin, 8)},
          {"ALF", withId(Poffer, 8)},
          {"BOB", choice(Paccept, 8, "ALF")},
          {"ALF", withId(Pretract, 8)},
          read},
         {"Rlockin 8", "Larrived BOB", "Roffer 8 ALF", "Raccept 8 ALF", "Lselect 8 ALF",
          "Rretract 8", "Rretraction 8 ALF"},
         "his own withdrawal: his answer, then the retraction that marks him looking on"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Players players;
        Names alf;
        for (const Said& s : row.said) {
            if (std::string(s.who) == "read") {
                const Names got = players.read("ALF");
                alf.insert(alf.end(), got.begin(), got.end());
            } else {
                players.say(s);
            }
        }
        EXPECT_EQ(alf, row.alf);
    }
    pc_clock_system();
}

// CAT has offered on BOB's proposal and plays a match in ALF's room, accepted there; BOB
// accepts him, or rejects him, and hangs up while CAT's game has his line. Back from his game, CAT
// is told.
TEST(RoomsSession, ADecisionWaitsForOneInHisGameThoughItsMakerHasGone) {
    pc_clock_manual(7000000);
    for (const uint8_t kind : {Paccept, Preject}) {
        SCOPED_TRACE(reg_kind_name(kind));
        Players players;
        RoomsEnd& alf = *players.ends["ALF"];
        RoomsEnd& cat = *players.ends["CAT"];
        players.say({"CAT", withId(Poffer, 8)});
        (void)players.read("BOB");
        players.say({"CAT", withId(Poffer, 7)});
        alf.sendPacket(choice(Paccept, 7, "CAT"));
        (void)players.read("ALF");
        (void)players.read("CAT");
        alf.sendPacket(withId(Plockin, 7));
        (void)players.read("ALF");
        players.say({"CAT", withId(Plockin, 7)});
        (void)players.read("ALF");
        alf.sendPacket(match(Pstart, 7));
        EXPECT_EQ(players.read("ALF"), Names{"Lstart 7 5001"});
        EXPECT_EQ(players.read("CAT"), Names{"Lstart 7 5001"});
        cat.bus.write(Cplay(7, 5001, 'N'));
        ASSERT_EQ(cat.nextShown(), "Pnowplay");
        players.say({"BOB", choice(kind, 8, "CAT")});
        players.ends.erase("BOB"); // his line goes
        players.sessions.erase("BOB");
        cat.away(8);
        const std::vector<uint8_t> filler(ServiceLink::kFillerBytes, ServiceLink::kFillerByte);
        cat.wire.sent.insert(cat.wire.sent.end(), filler.begin(), filler.end());
        const Names told =
            kind == Paccept ? Names{"Raccept 8 CAT", "Lselect 8 CAT"} : Names{"Rreject 8 CAT"};
        Names heard;
        for (size_t i = 0; i < told.size(); ++i) heard.push_back(cat.nextShown());
        EXPECT_EQ(heard, told);
    }
    pc_clock_system();
}

// The user-row tables of rooms, read as a browser reads them.
TEST_F(RoomsTest, RoomTablesShowTheirPeople) {
    auto browse = [this](const std::string& who, const char* path) {
        Names out;
        RegPacket open = packet(Popen);
        open.u.open.fid = 4;
        std::strcpy(open.u.open.name, path);
        std::vector<RegPacket> opened = registry.handle(open, visits[who]);
        if (opened.size() != 1 || opened[0].kind != Ropen) {
            ADD_FAILURE() << path;
            return out;
        }
        RegPacket read = packet(Pread);
        read.u.io.fid = 4;
        read.u.io.count = kBrowserReadSize;
        std::vector<RegPacket> got = registry.handle(read, visits[who]);
        if (got.size() == 1 && got[0].kind == Rread) {
            const uint8_t* at = got[0].u.io.data;
            int32_t left = got[0].u.io.count;
            while (left > 0) {
                user u{};
                int32_t n = user_unpack(at, &u, left);
                if (n <= 0) break;
                out.push_back(u.nickname);
                at += n;
                left -= n;
            }
        }
        RegPacket close = packet(Pclose);
        close.u.fid = 4;
        (void)registry.handle(close, visits[who]);
        return out;
    };
    ASSERT_EQ(ask("BOB", withId(Poffer, 7)).size(), 1u);
    ASSERT_EQ(ask("ALF", choice(Paccept, 7, "BOB")).size(), 1u);
    ASSERT_EQ(ask("ALF", withId(Plockin, 7)).size(), 1u);
    ASSERT_EQ(ask("BOB", withId(Plockin, 7)).size(), 2u);
    ASSERT_EQ(ask("BOB", packet(Pselect)).size(), 1u);
    struct Row {
        const char* who;
        const char* path;
        Names people;
    } rows[] = {
        {"ALF", "room", {"ALF", "BOB"}}, {"CAT", "room", {}},    {"CAT", "room/7", {"ALF", "BOB"}},
        {"CAT", "room/8", {}},           {"CAT", "room/7x", {}}, {"ALF", "selected", {"BOB"}},
        {"CAT", "selected/7", {"BOB"}},  {"ALF", "playing", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.who) + " " + row.path);
        EXPECT_EQ(browse(row.who, row.path), row.people);
    }
    ASSERT_EQ(ask("BOB", packet(Pdeselect)).size(), 1u);
    EXPECT_EQ(browse("ALF", "selected"), Names{});
    (void)notices("ALF");
    ASSERT_EQ(ask("ALF", match(Pstart, 7)).size(), 1u);
    ASSERT_EQ(registry.rooms().play(visits["BOB"], 7, registry.rooms().matchOf(7)), nullptr);
    EXPECT_EQ(browse("CAT", "playing"), Names{"BOB"});
}

// The status letter of each person in a room follows his offer on its proposal: looking on
// (the proposer among them), pending, accepted, rejected, and looking on again once withdrawn.
TEST_F(RoomsTest, RoomRowsSayWhereEachOfferStands) {
    auto statuses = [this] {
        std::string out;
        for (const user& u : registry.rooms().people(7, false))
            out +=
                std::string(u.nickname) + "=" + (u.status ? std::string(1, u.status) : "0") + " ";
        return out;
    };
    ASSERT_EQ(ask("ALF", withId(Plockin, 7)).size(), 1u);
    ASSERT_EQ(ask("BOB", withId(Plockin, 7)).size(), 2u);
    ASSERT_EQ(ask("CAT", withId(Plockin, 7)).size(), 3u);
    struct Row {
        const char* who;
        RegPacket request;
        const char* rows;
    } const rows[] = {
        {"ALF", packet(Pselect), "ALF=L BOB=L CAT=L "},
        {"BOB", withId(Poffer, 7), "ALF=L BOB=P CAT=L "},
        {"CAT", withId(Poffer, 7), "ALF=L BOB=P CAT=P "},
        {"ALF", choice(Paccept, 7, "BOB"), "ALF=L BOB=A CAT=P "},
        {"ALF", choice(Preject, 7, "CAT"), "ALF=L BOB=A CAT=R "},
        {"BOB", withId(Pretract, 7), "ALF=L BOB=L CAT=R "},
        {"CAT", withId(Poffer, 7), "ALF=L BOB=L CAT=P "},
    };
    for (const Row& r : rows) {
        (void)ask(r.who, r.request);
        EXPECT_EQ(statuses(), r.rows) << r.who << " " << reg_kind_name(r.request.kind);
    }
}

// Each offer a request looks at counts in its turn, as players and rows do, and a request
// looks only at the offers it is about: beside BOB's 2,000 offers on ALF's proposals, CAT's
// offer, an answer, a withdrawal and CAT's leave each look at a few, and BOB's own leave at
// each of his.
TEST_F(RoomsTest, ARequestLooksAtTheOffersItIsAbout) {
    constexpr int kOffers = 2000;
    registry.rooms().setProposalOwner(
        [](int32_t id) -> std::string { return id >= 1 && id <= kOffers + 1 ? "ALF" : ""; });
    for (int id = 1; id <= kOffers; ++id)
        ASSERT_EQ(ask("BOB", withId(Poffer, id)), Names{"Roffer " + std::to_string(id) + " BOB"});
    ASSERT_EQ(ask("CAT", withId(Poffer, 1)), Names{"Roffer 1 CAT"});
    const RegPacket leave = signOff();
    constexpr size_t kFew = 16;
    struct Row {
        const char* who;
        RegPacket request;
        size_t least, most; // offers looked at
        const char* why;
    } const rows[] = {
        {"CAT", withId(Poffer, kOffers + 1), 1, kFew, "an offer, looking for one made before"},
        {"ALF", choice(Preject, kOffers, "BOB"), 1, kFew, "an answer to the last"},
        {"ALF", withId(Pretract, kOffers - 1), 1, kFew, "a proposal withdrawn from BOB"},
        {"ALF", withId(Pretract, 1), 2, kFew, "one withdrawn from BOB and CAT"},
        {"CAT", leave, 1, kFew, "CAT's one offer goes with him"},
        {"BOB", leave, kOffers - 2, 8 * kOffers, "BOB's go with him"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const size_t before = registry.looked();
        (void)ask(r.who, r.request);
        EXPECT_GE(registry.looked() - before, r.least);
        EXPECT_LE(registry.looked() - before, r.most);
    }
    EXPECT_EQ(registry.rooms().offersOf("BOB"), 0u);
}

// A player's offers count against his bound with his rows, whatever their answer: at the
// bound one more is refused with the rows' text, one made again after a rejection takes the
// rejected one's place, and one withdrawn from him makes room.
TEST_F(RoomsTest, OffersAtTheBoundOfAPlayersRows) {
    constexpr int kBound = int(ServiceTables::kRowsPerPlayer);
    registry.rooms().setProposalOwner(
        [](int32_t id) -> std::string { return id >= 1 && id <= kBound + 1 ? "ALF" : ""; });
    for (int id = 1; id <= kBound; ++id)
        ASSERT_EQ(ask("BOB", withId(Poffer, id)), Names{"Roffer " + std::to_string(id) + " BOB"});
    (void)notices("ALF");
    const std::string full = "Rerror " + std::string(tablesTooManyRows);
    const std::string next = std::to_string(kBound + 1);
    std::vector<Step> steps = {
        {"BOB", withId(Poffer, kBound + 1), {full}, {}, {}, {}, "one past the bound"},
        {"ALF", choice(Preject, 5, "BOB"), {"Rreject 5 BOB"}, {}, {"Rreject 5 BOB"}, {}, "reject"},
        {"BOB", withId(Poffer, kBound + 1), {full}, {}, {}, {}, "a rejected one still counts"},
        {"BOB", withId(Poffer, 5), {"Roffer 5 BOB"}, {"Roffer 5 BOB"}, {}, {}, "in its place"},
        {"ALF", withId(Pretract, 9), {"Rretract 9"}, {}, {"Rwithdrawn 9"}, {}, "withdrawn"},
        {"BOB",
         withId(Poffer, kBound + 1),
         {"Roffer " + next + " BOB"},
         {"Roffer " + next + " BOB"},
         {},
         {},
         "room again"},
    };
    run(steps);
    EXPECT_EQ(registry.rooms().offersOf("BOB"), size_t(kBound));
}
