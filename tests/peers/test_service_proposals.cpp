// A proposal and what refers to it, over the line: each player on a connection of his own (the
// client's data link and framing to a registry session). A proposal's removal takes its offers
// (rows and those made in the room), the chat of its room and the room, telling the room's
// people; an id given again after the count wraps carries nothing of the old proposal. Offers
// in the rooms count against a player's bound with his rows, and a sign-off's work is his own.
#include "base/text.h"
#include "client_end.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "peers/ServiceTables.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
using Names = std::vector<std::string>;
using regtest::choice;
using regtest::withId;

// A packet as a short text: its kind and what says who and what.
std::string show(const RegPacket& p) {
    std::string out = reg_kind_name(p.kind);
    switch (p.kind) {
    case Rerror:
        return out + " " + p.u.error.reason;
    case Roffer:
    case Raccept:
    case Rreject:
    case Rretraction:
        return out + " " + std::to_string(p.u.choice.pid) + " " + p.u.choice.nick;
    case Rretract:
    case Rlockin:
    case Rlockout:
    case Lcancel:
    case Rwithdrawn:
        return out + " " + std::to_string(p.u.id);
    case Larrived:
        return out + " " + p.u.arrive.nick;
    case Lleft:
        return out + " " + p.u.leave.nick;
    case Lstart:
        return out + " " + std::to_string(p.u.match.offer);
    default:
        return out;
    }
}

struct Line : ClientEnd {
    using ClientEnd::ClientEnd;
    void send(const RegPacket& p) { sendPacket(p); }
    // What has come and comes within a second more, in order; the record of the last
    // database answer is kept in `record`.
    Names drain(int firstQuarters = 40) {
        Names out;
        for (int quarters = firstQuarters;; quarters = 4) {
            std::unique_ptr<Message> m = next(quarters);
            if (!m) return out;
            auto* v2a = message_cast<V2A>(m.get());
            const RegPacket* p = v2a ? reg_decode(v2a->packet, v2a->length) : nullptr;
            if (!p) {
                out.push_back("(not a registry packet)");
                continue;
            }
            if (p->kind >= Rcreate && p->kind <= Rdelete)
                if (const RecordType* t = recordTypeByName(p->u.obj.object)) {
                    record.assign(t->size, 0);
                    if (t->unpack(p->u.obj.data, record.data(), p->u.obj.size) <= 0) record.clear();
                }
            out.push_back(show(*p));
        }
    }
    Names ask(const RegPacket& p) {
        send(p);
        return drain();
    }
    // The first answer alone, for requests made many times over.
    std::string askOne(const RegPacket& p) {
        send(p);
        std::unique_ptr<Message> m = next(40);
        auto* v2a = m ? message_cast<V2A>(m.get()) : nullptr;
        const RegPacket* reply = v2a ? reg_decode(v2a->packet, v2a->length) : nullptr;
        return reply ? show(*reply) : "(no answer)";
    }
    // A database request whose record is the fixture text ("club name=Chess; creator=ALF"),
    // its id 0 unless the text names one.
    Names askRecord(uint8_t kind, const std::string& text) {
        const std::string type = text.substr(0, text.find(' '));
        ServiceTables scratch;
        EXPECT_EQ(scratch.loadText(text), 0) << scratch.error();
        const RecordType* t = recordTypeByName(type.c_str());
        if (!t || scratch.rows(t->code).empty()) return {"(no record)"};
        const auto* row = static_cast<const uint8_t*>(scratch.rows(t->code)[0]);
        std::vector<uint8_t> rec(row, row + t->size);
        if (text.find(" id=") == std::string::npos) std::memset(rec.data(), 0, 4);
        std::vector<uint8_t> line(kRecordLineMax);
        line.resize(size_t(t->pack(rec.data(), line.data())));
        RegPacket p = regtest::packet(kind);
        copyText(p.u.obj.object, sizeof p.u.obj.object, type);
        p.u.obj.size = int32_t(line.size());
        p.u.obj.data = line.data();
        return ask(p);
    }
    int32_t recordId() const {
        int32_t id = 0;
        if (record.size() >= sizeof id) std::memcpy(&id, record.data(), sizeof id);
        return id;
    }
    std::vector<uint8_t> record;
};

RegPacket start(int32_t room) {
    RegPacket p = regtest::packet(Pstart);
    p.u.match.offer = room;
    return p;
}
RegPacket leave() {
    RegPacket p = regtest::packet(Pleave);
    copyText(p.u.leave.reason, sizeof p.u.leave.reason, "User disconnected");
    return p;
}
// The delete of the player's account, its record packed into line.
RegPacket accountDelete(const player& who, std::vector<uint8_t>& line) {
    return regtest::withRecord(Pdelete, "player", who, player_pack, line);
}
std::string no(const char* reason) {
    return std::string("Rerror ") + reason;
}
bool has(const Names& names, const std::string& one) {
    return std::find(names.begin(), names.end(), one) != names.end();
}

class Proposals : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(7000000);
        ASSERT_EQ(registry.loadText("ALF,A\nBOB,B\nCAT,C\nDORA,D\nP001,P\n"), 0);
        for (const char* nick : {"ALF", "BOB", "CAT", "DORA", "P001"}) {
            sessions[nick] = std::make_unique<RegistrySession>(registry);
            lines[nick] = std::make_unique<Line>(*sessions[nick]);
            lines[nick]->logOn();
            RegPacket arrive = regtest::packet(Parrive);
            arrive.u.player = *registry.find(nick);
            ASSERT_EQ(lines[nick]->ask(arrive), Names{"Rarrived"});
        }
    }
    void TearDown() override {
        lines.clear();
        sessions.clear();
        pc_clock_system();
    }
    Line& operator[](const char* nick) { return *lines[nick]; }
    // The rows of a type that name the proposal.
    size_t naming(uint8_t code, int32_t id) {
        size_t n = 0;
        for (const void* r : registry.tables().rows(code)) {
            int32_t named = 0;
            std::memcpy(&named, static_cast<const uint8_t*>(r) + 4, sizeof named); // proposal
            n += named == id;
        }
        return n;
    }
    // BOB's offer on the proposal as a row and in its room, where he stands.
    void bobStandsIn(int32_t id) {
        const std::string p = std::to_string(id);
        Line& bob = (*this)["BOB"];
        ASSERT_EQ(bob.askRecord(Pcreate, "offer proposal=" + p + "; player=BOB; type=P"),
                  Names{"Rcreate"});
        ASSERT_EQ(bob.ask(withId(Poffer, id)), Names{"Roffer " + p + " BOB"});
        ASSERT_EQ(bob.ask(withId(Plockin, id)), Names{"Rlockin " + p});
        (void)(*this)["ALF"].drain(4);
    }
    // ALF's new proposal, its id.
    int32_t propose(const char* who = "ALF") {
        Line& line = (*this)[who];
        const Names answer = line.askRecord(Pcreate, std::string("proposal player=") + who +
                                                         "; game=Chess; minskill=1; "
                                                         "maxskill=10; start=NOW; status=P");
        EXPECT_EQ(answer, Names{"Rcreate"});
        return line.recordId();
    }

    ServiceRegistry registry;
    std::map<std::string, std::unique_ptr<RegistrySession>> sessions;
    std::map<std::string, std::unique_ptr<Line>> lines;
};

} // namespace

// ALF's proposal with a parameter, offers as rows and in the room from BOB (accepted), CAT
// (rejected) and DORA (outside the room), BOB and CAT in the room with ALF and a line said
// there. ALF deletes it: those who offered hear it withdrawn and the room closes on everyone
// in it; nothing names it after, nothing of theirs counts against them, and the room's
// requests are answered as for any proposal that is not there.
TEST_F(Proposals, ADeletedProposalTakesWhatRefersToIt) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    ASSERT_EQ((*this)["ALF"].askRecord(Pcreate, "parameter proposal=" + p +
                                                    "; name=Clock; "
                                                    "value=5"),
              Names{"Rcreate"});
    for (const char* who : {"BOB", "CAT", "DORA"}) {
        SCOPED_TRACE(who);
        Line& line = (*this)[who];
        ASSERT_EQ(line.askRecord(Pcreate, "offer proposal=" + p + "; player=" + who + "; type=P"),
                  Names{"Rcreate"});
        ASSERT_EQ(line.ask(withId(Poffer, id)), Names{"Roffer " + p + " " + who});
    }
    ASSERT_TRUE(has((*this)["ALF"].ask(choice(Paccept, id, "BOB")), "Raccept " + p + " BOB"));
    ASSERT_TRUE(has((*this)["ALF"].ask(choice(Preject, id, "CAT")), "Rreject " + p + " CAT"));
    for (const char* who : {"ALF", "BOB", "CAT"})
        ASSERT_TRUE(has((*this)[who].ask(withId(Plockin, id)), "Rlockin " + p)) << who;
    ASSERT_TRUE(
        has((*this)["BOB"].askRecord(Pcreate, "chat proposal=" + p + "; player=BOB; message=hello"),
            "Rcreate"));
    for (const char* who : {"ALF", "BOB", "CAT", "DORA"}) (void)(*this)[who].drain(4);
    ASSERT_EQ(registry.tables().madeBy("BOB"), 1u) << "his offer row";
    ASSERT_EQ(registry.rooms().offersOf("BOB"), 0u) << "counted once, as his row";

    EXPECT_EQ((*this)["ALF"].askRecord(Pdelete, "proposal id=" + p),
              (Names{"Rdelete", "Lcancel " + p, "Rlockout " + p}));
    EXPECT_EQ((*this)["BOB"].drain(), (Names{"Rwithdrawn " + p, "Lcancel " + p, "Rlockout " + p}));
    EXPECT_EQ((*this)["CAT"].drain(), (Names{"Lcancel " + p, "Rlockout " + p}))
        << "rejected: no offer left to withdraw";
    EXPECT_EQ((*this)["DORA"].drain(), Names{"Rwithdrawn " + p});
    EXPECT_EQ((*this)["P001"].drain(4), Names{});

    for (uint8_t code : {RECORD_parameter, RECORD_offer, RECORD_chat})
        EXPECT_EQ(naming(code, id), 0u) << recordTypes[code].name;
    for (const char* who : {"ALF", "BOB", "CAT", "DORA"}) {
        EXPECT_EQ(registry.tables().madeBy(who), 0u) << who;
        EXPECT_EQ(registry.rooms().offersOf(who), 0u) << who;
        EXPECT_EQ(registry.rooms().roomOf(who), 0) << who;
    }

    struct Row {
        const char* who;
        RegPacket request;
        std::string answer;
        const char* why;
    } const rows[] = {
        {"BOB", withId(Pretract, id), no(roomsNoProposal), "withdraw his offer"},
        {"BOB", withId(Poffer, id), no(roomsNoProposal), "offer again"},
        {"CAT", withId(Plockin, id), no(roomsNoProposal), "come back in"},
        {"ALF", start(id), no(roomsNotInRoom), "start the room"},
        {"ALF", choice(Paccept, id, "BOB"), no(roomsNoProposal), "accept BOB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ((*this)[r.who].ask(r.request), Names{r.answer});
        EXPECT_EQ((*this)["P001"].drain(1), Names{});
    }
    EXPECT_EQ((*this)["BOB"].askRecord(Pcreate, "offer proposal=" + p + "; player=BOB; type=P"),
              Names{no(tablesProposalGone)})
        << "an offer row on it, from a list that still showed it";
    EXPECT_EQ(naming(RECORD_offer, id), 0u);
}

// The id comes round again: ALF's proposal is deleted with BOB's offers on it, the count
// wraps past a row of the service's own at the top of the range, and P001's new proposal is
// given the same id. It is P001's alone: BOB has no offer on it to accept, nor a room to be
// in, and is told nothing.
TEST_F(Proposals, AnIdGivenAgainCarriesNothingOfTheOldProposal) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    Line& bob = (*this)["BOB"];
    ASSERT_NO_FATAL_FAILURE(bobStandsIn(id));
    ASSERT_EQ((*this)["ALF"].askRecord(Pdelete, "proposal id=" + p), Names{"Rdelete"});
    EXPECT_EQ(bob.drain(), (Names{"Rwithdrawn " + p, "Lcancel " + p, "Rlockout " + p}));

    ASSERT_EQ(registry.tables().loadText("proposal id=2147483647; player=SERVICE; game=Go"), 0);
    ASSERT_EQ(propose("P001"), id) << "the count wrapped to the free id";
    Line& p001 = (*this)["P001"];
    EXPECT_EQ(naming(RECORD_offer, id), 0u);
    EXPECT_EQ(p001.ask(choice(Paccept, id, "BOB")), Names{no(roomsNoOffer)});
    EXPECT_EQ(p001.askRecord(Pupdate, "offer proposal=" + p + "; player=BOB; type=P; status=A"),
              Names{no(tablesNotFound)});
    EXPECT_EQ(p001.ask(withId(Plockin, id)), Names{"Rlockin " + p}) << "an empty room";
    EXPECT_EQ(bob.drain(4), Names{});
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
    EXPECT_EQ(bob.ask(withId(Poffer, id)), Names{"Roffer " + p + " BOB"}) << "anew, if he will";
    EXPECT_EQ(p001.drain(), (Names{"Roffer " + p + " BOB", "Lleft BOB"})) << "not in the room";
}

// ALF withdraws his proposal from its room, as the room's withdraw does, with BOB in it and an
// offer of his standing; the count wraps and P001's new proposal is given the id before ALF's
// cancel. The room kept for that cancel is not P001's: P001 comes into a room of his own, his
// start tells only those in it, and ALF's cancel closes his own room on BOB alone.
TEST_F(Proposals, AWithdrawnProposalsRoomIsNotTheNextOneGivenItsId) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    Line& alf = (*this)["ALF"];
    Line& bob = (*this)["BOB"];
    Line& p001 = (*this)["P001"];
    Line& cat = (*this)["CAT"];
    ASSERT_EQ(alf.ask(withId(Plockin, id)), Names{"Rlockin " + p});
    ASSERT_EQ(bob.ask(withId(Poffer, id)), Names{"Roffer " + p + " BOB"});
    ASSERT_EQ(bob.ask(withId(Plockin, id)), (Names{"Rlockin " + p, "Larrived ALF"}));
    (void)alf.drain(4);
    ASSERT_EQ(alf.askRecord(Pupdate, "proposal id=" + p + "; status=W"),
              (Names{"Rupdate", "Rretraction " + p + " BOB"}));
    ASSERT_EQ(bob.drain(), Names{"Rwithdrawn " + p});

    ASSERT_EQ(registry.tables().loadText("proposal id=2147483647; player=SERVICE; game=Go"), 0);
    ASSERT_EQ(propose("P001"), id) << "the count wrapped to the free id";
    EXPECT_EQ(p001.ask(withId(Plockin, id)), Names{"Rlockin " + p}) << "an empty room";
    EXPECT_EQ(p001.ask(start(id)), Names{no(roomsNoneAccepted)}) << "he is alone in it";
    EXPECT_EQ(cat.ask(withId(Plockin, id)), (Names{"Rlockin " + p, "Larrived P001"}));
    EXPECT_EQ(p001.drain(), Names{"Larrived CAT"});
    // An offer's line tells the room of its proposal: BOB, in the room kept for ALF's cancel,
    // is gone from P001's; CAT is in it.
    for (auto [who, line] : {std::pair{"BOB", 'O'}, std::pair{"CAT", 'I'}}) {
        SCOPED_TRACE(who);
        Line& offerer = (*this)[who];
        ASSERT_EQ(
            offerer.askRecord(Pcreate, "offer proposal=" + p + "; player=" + who + "; type=P"),
            Names{"Rcreate"});
        offer made{};
        ASSERT_EQ(offerer.record.size(), sizeof made);
        std::memcpy(&made, offerer.record.data(), sizeof made);
        EXPECT_EQ(made.online, line);
    }
    // CAT's offer made in the room too, and accepted: the match is P001's and his.
    ASSERT_EQ(cat.ask(withId(Poffer, id)), Names{"Roffer " + p + " CAT"});
    ASSERT_EQ(p001.drain(), Names{"Roffer " + p + " CAT"});
    (void)p001.ask(choice(Paccept, id, "CAT"));
    (void)cat.drain();
    EXPECT_EQ(p001.ask(start(id)), Names{"Lstart " + p});
    EXPECT_EQ(cat.drain(), Names{"Lstart " + p});
    EXPECT_EQ(alf.drain(4), Names{});
    EXPECT_EQ(bob.drain(4), Names{});

    EXPECT_EQ(alf.ask(withId(Pcancel, id)), (Names{"Lcancel " + p, "Rlockout " + p}));
    EXPECT_EQ(bob.drain(), (Names{"Lcancel " + p, "Rlockout " + p}));
    EXPECT_EQ(p001.drain(4), Names{});
    EXPECT_EQ(cat.drain(4), Names{});
    EXPECT_EQ(registry.rooms().roomOf("ALF"), 0);
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
    EXPECT_EQ(registry.rooms().roomOf("P001"), id);
    EXPECT_EQ(registry.rooms().roomOf("CAT"), id);
}

// A withdrawn proposal's room waits only for its proposer's cancel, so it closes as soon as he
// is not in it: withdrawn from outside it, or left without the cancel. Those in it, BOB with an
// offer and CAT looking on, are told it withdrawn and closed either way, and are out of it.
TEST_F(Proposals, AWithdrawnRoomClosesOnceItsProposerIsNotInIt) {
    enum class Then { Nothing, LockOut, SignOff, Cancel };
    struct Row {
        bool in; // ALF is in the room when he withdraws it
        Then then;
        Names alf;  // ALF's answer to what he does then, with the proposal's id for #
        Names told; // what BOB and CAT hear of the room after BOB's Rwithdrawn
        const char* why;
    } const rows[] = {
        {false, Then::Nothing, {}, {"Lcancel #", "Rlockout #"}, "withdrawn from outside it"},
        {true,
         Then::LockOut,
         {"Rlockout #"},
         {"Lleft ALF", "Lcancel #", "Rlockout #"},
         "he locks out instead of cancelling"},
        {true, Then::SignOff, {}, {"Lleft ALF", "Lcancel #", "Rlockout #"}, "he signs off"},
        {true,
         Then::Cancel,
         {"Lcancel #", "Rlockout #"},
         {"Lcancel #", "Rlockout #"},
         "he cancels, as the room's withdraw does"},
    };
    Line& alf = (*this)["ALF"];
    Line& bob = (*this)["BOB"];
    Line& cat = (*this)["CAT"];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const int32_t id = propose();
        const std::string p = std::to_string(id);
        auto with = [&p](Names names) {
            for (std::string& n : names)
                if (n.find('#') != n.npos) n.replace(n.find('#'), 1, p);
            return names;
        };
        if (r.in) {
            ASSERT_EQ(alf.ask(withId(Plockin, id)), Names{"Rlockin " + p});
        }
        ASSERT_EQ(bob.ask(withId(Poffer, id)), Names{"Roffer " + p + " BOB"});
        ASSERT_TRUE(has(bob.ask(withId(Plockin, id)), "Rlockin " + p));
        ASSERT_TRUE(has(cat.ask(withId(Plockin, id)), "Rlockin " + p));
        (void)alf.drain(4);
        (void)bob.drain(4);
        ASSERT_TRUE(has(alf.askRecord(Pupdate, "proposal id=" + p + "; status=W"), "Rupdate"));
        if (r.then == Then::LockOut) {
            EXPECT_EQ(alf.ask(withId(Plockout, id)), with(r.alf));
        }
        if (r.then == Then::SignOff) {
            EXPECT_EQ(alf.ask(leave()), with(r.alf));
        }
        if (r.then == Then::Cancel) {
            EXPECT_EQ(alf.ask(withId(Pcancel, id)), with(r.alf));
        }
        Names bobHears{"Rwithdrawn " + p};
        for (const std::string& n : with(r.told)) bobHears.push_back(n);
        EXPECT_EQ(bob.drain(), bobHears);
        EXPECT_EQ(cat.drain(), with(r.told));
        EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
        EXPECT_EQ(registry.rooms().roomOf("CAT"), 0);
        EXPECT_EQ(registry.rooms().roomOf("ALF"), 0);
        EXPECT_EQ(cat.ask(withId(Plockin, id)), Names{no(roomsNoProposal)});
        if (r.then == Then::SignOff) {
            RegPacket arrive = regtest::packet(Parrive);
            arrive.u.player = *registry.find("ALF");
            ASSERT_EQ(alf.ask(arrive), Names{"Rarrived"});
        }
    }
}

// ALF deletes his account while BOB stands in the room of his proposal with an offer there and
// one as a row: the proposal goes as its own delete takes it, so BOB is told it withdrawn and
// the room closed, and nothing of it is left for the id to carry.
TEST_F(Proposals, AnAccountRemovedTakesItsProposalsAsTheirDeleteDoes) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    Line& bob = (*this)["BOB"];
    ASSERT_NO_FATAL_FAILURE(bobStandsIn(id));

    std::vector<uint8_t> line;
    EXPECT_TRUE(has((*this)["ALF"].ask(accountDelete(*registry.find("ALF"), line)), "Rdelete"));

    EXPECT_EQ(bob.drain(), (Names{"Rwithdrawn " + p, "Lcancel " + p, "Rlockout " + p}));
    EXPECT_EQ(naming(RECORD_offer, id), 0u);
    EXPECT_EQ(registry.tables().madeBy("BOB"), 0u);
    EXPECT_EQ(registry.rooms().offersOf("BOB"), 0u);
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);
    EXPECT_EQ(bob.ask(withId(Poffer, id)), Names{no(roomsNoProposal)});
}

// A proposal goes as its own delete takes it when what it names goes: ALF's proposal for the
// members of CAT's club when CAT removes the club, his challenge to DORA when she removes her
// account. BOB, who stands in each room with an offer, hears it withdrawn and the room closed.
TEST_F(Proposals, AProposalGoesWithTheClubOrPlayerItNames) {
    Line& alf = (*this)["ALF"];
    Line& bob = (*this)["BOB"];
    ASSERT_EQ((*this)["CAT"].askRecord(Pcreate, "club name=Cats; managed=N; creator=CAT"),
              Names{"Rcreate"});
    ASSERT_EQ(alf.askRecord(Pcreate, "proposal player=ALF; game=Chess; club=Cats"),
              Names{"Rcreate"});
    const int32_t forCats = alf.recordId();
    ASSERT_EQ(alf.askRecord(Pcreate, "proposal player=ALF; game=Chess; opponent=DORA"),
              Names{"Rcreate"});
    const int32_t toDora = alf.recordId();
    struct Gone {
        int32_t id;
        const char* who;
        std::string request;
    } const gone[] = {
        {forCats, "CAT", "club name=Cats"},
        {toDora, "DORA", ""},
    };
    for (const Gone& g : gone) {
        SCOPED_TRACE(g.who);
        const std::string p = std::to_string(g.id);
        ASSERT_NO_FATAL_FAILURE(bobStandsIn(g.id));
        if (g.request.empty()) {
            std::vector<uint8_t> line;
            EXPECT_TRUE(
                has((*this)[g.who].ask(accountDelete(*registry.find(g.who), line)), "Rdelete"));
        } else {
            EXPECT_EQ((*this)[g.who].askRecord(Pdelete, g.request), Names{"Rdelete"});
        }
        EXPECT_EQ(bob.drain(), (Names{"Rwithdrawn " + p, "Lcancel " + p, "Rlockout " + p}));
        EXPECT_EQ(registry.tables().row<proposal>(g.id), nullptr);
        EXPECT_EQ(naming(RECORD_offer, g.id), 0u);
        EXPECT_EQ(registry.rooms().offersOf("BOB"), 0u);
        EXPECT_EQ(bob.ask(withId(Poffer, g.id)), Names{no(roomsNoProposal)});
    }
    EXPECT_EQ(registry.tables().madeBy("ALF"), 0u);
}

// A chat line, like an offer, names a proposal that is there: BOB's line in ALF's room goes
// with the proposal, one said after it is refused, and once the count wraps and P001's new
// proposal is given the id its room has no line in it.
TEST_F(Proposals, AChatLineNamesAProposalThatIsThere) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    Line& bob = (*this)["BOB"];
    const std::string said = "chat proposal=" + p + "; player=BOB; message=hello";
    ASSERT_EQ(bob.askRecord(Pcreate, said), Names{"Rcreate"});
    const int32_t line = bob.recordId();
    ASSERT_EQ((*this)["ALF"].askRecord(Pdelete, "proposal id=" + p), Names{"Rdelete"});
    EXPECT_EQ(naming(RECORD_chat, id), 0u);
    EXPECT_EQ(bob.askRecord(Pfind, "chat id=" + std::to_string(line)), Names{no(tablesNotFound)});
    EXPECT_EQ(bob.askRecord(Pcreate, said), Names{no(tablesProposalGone)}) << "said after";

    ASSERT_EQ(registry.tables().loadText("proposal id=2147483647; player=SERVICE; game=Go"), 0);
    ASSERT_EQ(propose("P001"), id) << "the count wrapped to the free id";
    EXPECT_EQ(naming(RECORD_chat, id), 0u);
    EXPECT_EQ(bob.askRecord(Pcreate, said), Names{"Rcreate"}) << "in the new room";
}

// A room whose proposal's row went another way than the proposal's removal (as a fixture's
// row may) starts nothing.
TEST_F(Proposals, ARoomWithoutItsProposalStartsNothing) {
    const int32_t id = propose();
    ASSERT_EQ((*this)["ALF"].ask(withId(Plockin, id)), Names{"Rlockin " + std::to_string(id)});
    ASSERT_TRUE(has((*this)["BOB"].ask(withId(Plockin, id)), "Rlockin " + std::to_string(id)));
    (void)(*this)["ALF"].drain(4);
    ASSERT_TRUE(registry.tables().remove(RECORD_proposal, id));
    EXPECT_EQ((*this)["ALF"].ask(start(id)), Names{no(roomsNoProposal)});
    EXPECT_EQ((*this)["BOB"].drain(4), Names{});
    EXPECT_EQ(registry.rooms().matchOf(id), 0);
}

// Offers in the rooms count against a player's bound as his rows do, refused with the rows'
// own text, and a withdrawn one makes room again. A sign-off looks only at what it removes:
// beside BOB's offers at the bound, DORA's leave with one offer looks at a few, BOB's own
// leave at each of his, CAT's hang-up at each of his, and the request of another that follows
// each is answered at once.
TEST_F(Proposals, OffersCountWithRowsAndASignOffIsItsOwnWork) {
    constexpr int kProposals = int(ServiceTables::kRowsPerPlayer) + 2;
    std::string seed;
    for (int id = 1; id <= kProposals; ++id)
        seed += "proposal id=" + std::to_string(id) + "; player=ZED; game=Go\n";
    ASSERT_EQ(registry.tables().loadText(seed), 0);
    Line& bob = (*this)["BOB"];
    ASSERT_EQ(bob.askRecord(Pcreate, "club name=Bob; managed=N; creator=BOB"), Names{"Rcreate"});
    const int offers = int(ServiceTables::kRowsPerPlayer) - 1;
    for (int id = 1; id <= offers; ++id)
        ASSERT_EQ(bob.askOne(withId(Poffer, id)), "Roffer " + std::to_string(id) + " BOB");
    const std::string full = no(tablesTooManyRows);
    EXPECT_EQ(bob.ask(withId(Poffer, offers + 1)), Names{full}) << "one club and the offers";
    EXPECT_EQ(bob.askRecord(Pcreate, "club name=Bob2; managed=N; creator=BOB"), Names{full});
    EXPECT_EQ(bob.ask(withId(Pretract, 1)), (Names{"Rretract 1", "Rretraction 1 BOB"}));
    EXPECT_EQ(bob.askRecord(Pcreate, "club name=Bob2; managed=N; creator=BOB"), Names{"Rcreate"});
    EXPECT_EQ(bob.ask(withId(Poffer, offers + 1)), Names{full}) << "full again";

    constexpr int kCatOffers = 500;
    for (int id = 1; id <= kCatOffers; ++id)
        ASSERT_EQ((*this)["CAT"].askOne(withId(Poffer, id)),
                  "Roffer " + std::to_string(id) + " CAT");
    ASSERT_EQ((*this)["DORA"].ask(withId(Poffer, kProposals)),
              Names{"Roffer " + std::to_string(kProposals) + " DORA"});

    // Each sign-off, then P001's request: the offers and rows each looked at, and how long
    // P001 waited.
    struct Row {
        const char* who;
        bool hangUp;
        size_t least, most;
        const char* why;
    } const rows[] = {
        {"DORA", false, 1, 64, "one offer, beside BOB's and CAT's"},
        {"BOB", false, size_t(offers) - 1, 8 * size_t(offers), "his offers at the bound"},
        {"CAT", true, kCatOffers, 8 * kCatOffers, "his line hangs up"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const size_t before = registry.looked();
        const auto began = std::chrono::steady_clock::now();
        if (r.hangUp) {
            lines[r.who].reset();
            sessions[r.who].reset();
        } else {
            EXPECT_EQ((*this)[r.who].ask(leave()), Names{});
        }
        const size_t looked = registry.looked() - before;
        EXPECT_EQ((*this)["P001"].askRecord(Pfind, "club name=Bob"), Names{"Rfind"});
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        RecordProperty(std::string(r.who) + "_looked", int(looked));
        RecordProperty(std::string(r.who) + "_ms", int(waited * 1000));
        EXPECT_GE(looked, r.least);
        EXPECT_LE(looked, r.most);
        EXPECT_EQ(registry.rooms().offersOf(r.who), 0u);
    }
}

// Offers the client's way (the offer row, then the offer in the room on its answer), and what
// the proposer hears of them.
namespace {
// An offer row request, its record packed into bytes, which hold it while it is sent.
RegPacket offerRow(uint8_t kind, int32_t proposal, const char* player, char status,
                   std::vector<uint8_t>& bytes) {
    offer o{};
    o.proposal = proposal;
    copyText(o.player, sizeof o.player, player);
    o.type = 'P';
    o.status = status;
    return regtest::withRecord(kind, "offer", o, offer_pack, bytes);
}
} // namespace

// BOB offers the client's way on ZED's proposals up to his bound: each offer counts once, so
// he makes as many as his bound, and one more is refused either way. One withdrawn the
// client's way makes room for one; a row deleted under an offer that stays in its room leaves
// that offer counting by itself.
TEST_F(Proposals, OffersTheClientsWayCountOnceUpToTheBound) {
    constexpr int kBound = int(ServiceTables::kRowsPerPlayer);
    std::string seed;
    for (int id = 1; id <= kBound + 2; ++id)
        seed += "proposal id=" + std::to_string(id) + "; player=ZED; game=Go\n";
    ASSERT_EQ(registry.tables().loadText(seed), 0);
    Line& bob = (*this)["BOB"];
    std::vector<uint8_t> bytes;
    auto clientsWay = [&](int32_t id) {
        const std::string row = bob.askOne(offerRow(Pcreate, id, "BOB", 0, bytes));
        if (row != "Rcreate") return row;
        return bob.askOne(withId(Poffer, id));
    };
    for (int id = 1; id <= kBound; ++id)
        ASSERT_EQ(clientsWay(id), "Roffer " + std::to_string(id) + " BOB");
    EXPECT_EQ(registry.tables().madeBy("BOB"), size_t(kBound));
    EXPECT_EQ(registry.rooms().offersOf("BOB"), 0u) << "each counted as its row";
    const std::string full = no(tablesTooManyRows);
    EXPECT_EQ(clientsWay(kBound + 1), full);
    EXPECT_EQ(bob.ask(withId(Poffer, kBound + 1)), Names{full}) << "nor in the room alone";

    EXPECT_EQ(bob.ask(offerRow(Pdelete, 1, "BOB", 0, bytes)), Names{"Rdelete"});
    EXPECT_EQ(bob.ask(withId(Pretract, 1)), (Names{"Rretract 1", "Rretraction 1 BOB"}));
    EXPECT_EQ(clientsWay(kBound + 1), "Roffer " + std::to_string(kBound + 1) + " BOB");
    EXPECT_EQ(clientsWay(kBound + 2), full) << "full again";

    EXPECT_EQ(bob.ask(offerRow(Pdelete, 2, "BOB", 0, bytes)), Names{"Rdelete"});
    EXPECT_EQ(registry.rooms().offersOf("BOB"), 1u) << "the room's offer counts by itself";
    EXPECT_EQ(clientsWay(kBound + 2), full);
    EXPECT_EQ(bob.ask(withId(Pretract, 2)), (Names{"Rretract 2", "Rretraction 2 BOB"}));
    EXPECT_EQ(clientsWay(kBound + 2), "Roffer " + std::to_string(kBound + 2) + " BOB");
    EXPECT_EQ(registry.tables().madeBy("BOB") + registry.rooms().offersOf("BOB"), size_t(kBound));
}

// An offer made the client's way (its row, then in the room) stands on ALF's proposal, and CAT
// has an offer row he has not yet offered in the room: the offerer's going, a sign-off or a
// hang-up, withdraws his offer and takes its row, which a room's list would show standing;
// CAT's row stays.
TEST_F(Proposals, AGoingTakesTheRowsOfTheOffersItWithdraws) {
    struct Row {
        const char* who;
        bool hangUp;
    } const rows[] = {{"BOB", false}, {"DORA", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.who);
        const int32_t id = propose();
        const std::string p = std::to_string(id);
        Line& line = (*this)[r.who];
        ASSERT_EQ(line.askRecord(Pcreate, "offer proposal=" + p + "; player=" + r.who + "; type=P"),
                  Names{"Rcreate"});
        ASSERT_EQ(line.ask(withId(Poffer, id)), (Names{"Roffer " + p + " " + r.who}));
        ASSERT_EQ(line.ask(withId(Plockin, id)), Names{"Rlockin " + p});
        ASSERT_EQ((*this)["CAT"].askRecord(Pcreate, "offer proposal=" + p + "; player=CAT; type=P"),
                  Names{"Rcreate"});
        ASSERT_EQ(naming(RECORD_offer, id), 2u);
        if (r.hangUp) {
            lines[r.who].reset();
            sessions[r.who].reset();
        } else {
            EXPECT_EQ(line.ask(leave()), Names{});
        }
        EXPECT_EQ(naming(RECORD_offer, id), 1u) << "CAT's row alone";
        EXPECT_EQ(registry.tables().madeBy(r.who), 0u);
        EXPECT_EQ(registry.rooms().offersOf(r.who), 0u);
    }
    EXPECT_EQ(registry.tables().madeBy("CAT"), 2u);
}

// ALF rejects BOB's offer, made the client's way, and CAT's, made in the room alone: each
// withdraws his, the client's way or in the room, ALF hears it retracted, nothing of it counts
// against them, and each may offer again.
TEST_F(Proposals, ARejectedOfferIsWithdrawn) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    Line& alf = (*this)["ALF"];
    std::vector<uint8_t> bytes;
    struct Row {
        const char* who;
        bool asRow;
    } const rows[] = {{"BOB", true}, {"CAT", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.who);
        Line& line = (*this)[r.who];
        if (r.asRow) {
            ASSERT_EQ(line.ask(offerRow(Pcreate, id, r.who, 0, bytes)), Names{"Rcreate"});
        }
        ASSERT_EQ(line.ask(withId(Poffer, id)), (Names{"Roffer " + p + " " + r.who}));
        ASSERT_EQ(alf.drain(), (Names{"Roffer " + p + " " + r.who}));
        if (r.asRow) {
            ASSERT_EQ(alf.ask(offerRow(Pupdate, id, r.who, 'R', bytes)), Names{"Rupdate"});
        }
        ASSERT_EQ(alf.ask(choice(Preject, id, r.who)), (Names{"Rreject " + p + " " + r.who}));
        ASSERT_EQ(line.drain(), (Names{"Rreject " + p + " " + r.who}));

        if (r.asRow) {
            EXPECT_EQ(line.ask(offerRow(Pdelete, id, r.who, 0, bytes)), Names{"Rdelete"});
        }
        EXPECT_EQ(line.ask(withId(Pretract, id)),
                  (Names{"Rretract " + p, "Rretraction " + p + " " + r.who}));
        EXPECT_EQ(alf.drain(), (Names{"Rretraction " + p + " " + r.who}));
        EXPECT_EQ(registry.tables().madeBy(r.who), 0u);
        EXPECT_EQ(registry.rooms().offersOf(r.who), 0u);
        EXPECT_EQ(line.ask(withId(Pretract, id)), Names{no(roomsNoOffer)}) << "withdrawn once";
        EXPECT_EQ(line.ask(withId(Poffer, id)), (Names{"Roffer " + p + " " + r.who}));
        EXPECT_EQ(alf.drain(), (Names{"Roffer " + p + " " + r.who}));
    }
}

// A room's Withdraw deletes the player's own offer row first: with none standing (he only
// looks on, or has withdrawn it already) he is told so in his own words. A row not there for
// any other reason is still "Record not found".
TEST_F(Proposals, WithdrawingWithNoOfferStandingSaysSo) {
    const int32_t id = propose();
    const std::string p = std::to_string(id);
    Line& bob = (*this)["BOB"];
    ASSERT_EQ(bob.ask(withId(Plockin, id)), Names{"Rlockin " + p}) << "looking on";
    (void)(*this)["ALF"].drain(4);
    std::vector<uint8_t> bytes;
    struct Row {
        const char* who;
        uint8_t kind;
        const char* player; // whose offer the row names
        bool made;          // BOB's offer made and withdrawn before
        const char* answer;
        const char* why;
    } const rows[] = {
        {"BOB", Pdelete, "BOB", false, tablesNoOfferToWithdraw, "looking on, no offer made"},
        {"BOB", Pdelete, "BOB", true, tablesNoOfferToWithdraw, "his offer withdrawn already"},
        {"ALF", Pdelete, "BOB", false, tablesNotFound, "another's offer that is not there"},
        {"BOB", Pupdate, "BOB", false, tablesNotFound, "a change of an offer not there"},
        {"BOB", Pfind, "BOB", false, tablesNotFound, "a look for one"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        if (r.made) {
            ASSERT_EQ(bob.ask(offerRow(Pcreate, id, "BOB", 0, bytes)), Names{"Rcreate"});
            ASSERT_EQ(bob.ask(offerRow(Pdelete, id, "BOB", 0, bytes)), Names{"Rdelete"});
        }
        EXPECT_EQ((*this)[r.who].ask(offerRow(r.kind, id, r.player, 'P', bytes)),
                  Names{no(r.answer)});
        (void)(*this)["ALF"].drain(4);
    }
    EXPECT_EQ(naming(RECORD_offer, id), 0u);
}

// BOB comes into ALF's room and offers, then goes: by hanging up, by signing off, by
// withdrawing and locking out, or by those two and a hang-up before ALF's line has taken them.
// What ALF had not yet been sent of him is taken back, and he is told nothing of it; what he
// had been sent is ended, in order.
TEST_F(Proposals, WhatGoesBeforeItsReaderHeardOfItIsTakenBack) {
    enum class End { HangUp, SignOff, Withdraw, WithdrawAndHangUp };
    struct Row {
        End end;
        bool heard; // ALF's line took the arrival and the offer before BOB went
        Names alf;  // what ALF hears after, with the proposal's id for #
        const char* why;
    } const rows[] = {
        {End::HangUp, false, {}, "a hang-up"},
        {End::HangUp, true, {"Rretraction # BOB", "Lleft BOB"}, "a hang-up, heard"},
        {End::SignOff, false, {}, "a sign-off"},
        {End::SignOff, true, {"Rretraction # BOB", "Lleft BOB"}, "a sign-off, heard"},
        {End::Withdraw, false, {}, "a withdrawal and a lock-out"},
        {End::Withdraw, true, {"Rretraction # BOB", "Lleft BOB"}, "the two, heard"},
        {End::WithdrawAndHangUp, false, {}, "the two and a hang-up"},
        {End::WithdrawAndHangUp, true, {"Rretraction # BOB", "Lleft BOB"}, "the three, heard"},
    };
    Line& alf = (*this)["ALF"];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const int32_t id = propose();
        const std::string p = std::to_string(id);
        ASSERT_EQ(alf.ask(withId(Plockin, id)), Names{"Rlockin " + p});
        Line& bob = (*this)["BOB"];
        ASSERT_EQ(bob.ask(withId(Plockin, id)), (Names{"Rlockin " + p, "Larrived ALF"}));
        ASSERT_EQ(bob.ask(withId(Poffer, id)), Names{"Roffer " + p + " BOB"});
        if (r.heard) {
            ASSERT_EQ(alf.drain(), (Names{"Larrived BOB", "Roffer " + p + " BOB"}));
        }
        if (r.end == End::Withdraw || r.end == End::WithdrawAndHangUp) {
            EXPECT_EQ(bob.ask(withId(Pretract, id)),
                      (Names{"Rretract " + p, "Rretraction " + p + " BOB"}));
            EXPECT_EQ(bob.ask(withId(Plockout, id)), Names{"Rlockout " + p});
        }
        if (r.end == End::SignOff) {
            EXPECT_EQ(bob.ask(leave()), Names{});
        }
        if (r.end == End::HangUp || r.end == End::WithdrawAndHangUp) {
            // As the service ends a line that has gone: its line's hold first, then the rest.
            lines["BOB"].reset();
            sessions["BOB"]->release();
            sessions["BOB"].reset();
        }
        Names expected;
        for (std::string n : r.alf)
            expected.push_back(n.find('#') == n.npos ? n : n.replace(n.find('#'), 1, p));
        EXPECT_EQ(alf.drain(), expected);
        EXPECT_EQ(registry.rooms().roomOf("ALF"), id) << "he sits on in his room";
        ASSERT_EQ(alf.ask(withId(Plockout, id)), Names{"Rlockout " + p});
        if (r.end != End::Withdraw) {
            if (!sessions["BOB"]) {
                sessions["BOB"] = std::make_unique<RegistrySession>(registry);
                lines["BOB"] = std::make_unique<Line>(*sessions["BOB"]);
                lines["BOB"]->logOn();
            }
            RegPacket arrive = regtest::packet(Parrive);
            arrive.u.player = *registry.find("BOB");
            ASSERT_EQ((*this)["BOB"].ask(arrive), Names{"Rarrived"});
        }
    }
}
