// Who may write which rows of the test service's tables, asked over the line: each player on a
// connection of his own (the client's data link and framing to a registry session), and one
// connection that never signs on. Every request is sent raw, as any client could send it; a
// refusal must leave every table as it was, an accepted write must leave the row as the
// service keeps it.
#include "base/text.h"
#include "client_end.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceTables.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ALF owns the club, the competitions and proposal 7; BETTY and CYRIL are in some of them.
const char* const kTables =
    "club name=Chess; managed=Y; creator=ALF; prospectus=Friendly; password=KNIGHT\n"
    "clubmember club=Chess; player=ALF\n"
    "clubmember club=Chess; player=CYRIL\n"
    "ladder name=Top; managed=Y; creator=ALF; game=Chess\n"
    "laentrant ladder=Top; player=ALF; position=1\n"
    "laentrant ladder=Top; player=BETTY; position=2\n"
    "league name=Sun; creator=ALF; game=Go\n"
    "leentrant league=Sun; player=ALF; division=1; points=6\n"
    "leentrant league=Sun; player=BETTY; division=1; points=3\n"
    "knockout name=Cup; creator=ALF; game=Chess\n"
    "knentrant knockout=Cup; player=ALF\n"
    "kndraw knockout=Cup; round=1; match=1; player1=ALF; player2=BETTY\n"
    "rgame name=Chess; shortname=chess\n"
    "callback player=ALF; available=30\n"
    "proposal id=7; player=ALF; game=Chess; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P\n"
    "parameter proposal=7; name=Colour; value=white\n"
    "parameter proposal=0; name=Colour; value=black\n"
    "offer proposal=7; player=BETTY; type=P; status=P\n"
    "offer proposal=7; player=CYRIL; type=P; status=P\n"
    "chat proposal=7; player=ALF; message=hello\n";

// The client's end of one connection, with the registry packets it sends and reads.
struct Connection : ClientEnd {
    using ClientEnd::ClientEnd;
    // The answer to one packet: its kind, and for a refusal its reason. The record a
    // database answer carries is kept in `record`.
    std::string ask(const RegPacket& p) {
        record.clear();
        Block block;
        const int32_t n = reg_encode(&p, block);
        if (n <= 0) return "(unpackable)";
        return askBytes(std::vector<uint8_t>(block.data(), block.data() + n));
    }
    // The answer to a packet's bytes as they stand, whether they unpack or not.
    std::string askBytes(const std::vector<uint8_t>& bytes) {
        return askBytes(bytes, int32_t(bytes.size()));
    }
    // The same, with the message's length field saying length, whatever the bytes are.
    std::string askBytes(const std::vector<uint8_t>& bytes, int32_t length) {
        bus.write(A2V(Block(bytes.data(), int32_t(bytes.size())), length));
        std::unique_ptr<Message> m = next(40);
        auto* v2a = m ? message_cast<V2A>(m.get()) : nullptr;
        if (!v2a) return "(no answer)";
        const RegPacket* reply = reg_decode(v2a->packet, v2a->length);
        if (!reply) return "(undecodable)";
        if (reply->kind == Ropen) opened = reply->u.open.size;
        if (reply->kind >= Rcreate && reply->kind <= Rdelete)
            if (const RecordType* t = recordTypeByName(reply->u.obj.object)) {
                record.assign(t->size, 0);
                if (t->unpack(reply->u.obj.data, record.data(), reply->u.obj.size) <= 0)
                    return "(record undecodable)";
            }
        return reply->kind == Rerror ? reply->u.error.reason : reg_kind_name(reply->kind);
    }
    std::vector<uint8_t> record;
    int32_t opened = 0; // the rows of the last list opened
    // A database request carrying the line form as it stands.
    std::string askRecord(uint8_t kind, const char* type, const std::vector<uint8_t>& line) {
        RegPacket p = regtest::packet(kind);
        std::snprintf(p.u.obj.object, sizeof p.u.obj.object, "%s", type);
        p.u.obj.size = int32_t(line.size());
        p.u.obj.data = line.data();
        return ask(p);
    }
};

// A record from its fixture text ("club name=Chess; creator=ALF"), packed; its id 0 unless
// the text gives one, so that it names its row by its key as the screens do.
std::vector<uint8_t> packed(const std::string& text, std::string& type) {
    type = text.substr(0, text.find(' '));
    ServiceTables scratch;
    EXPECT_EQ(scratch.loadText(text), 0) << scratch.error();
    const RecordType* t = recordTypeByName(type.c_str());
    if (!t || scratch.rows(t->code).empty()) return {};
    std::vector<uint8_t> record(static_cast<const uint8_t*>(scratch.rows(t->code)[0]),
                                static_cast<const uint8_t*>(scratch.rows(t->code)[0]) + t->size);
    if (text.find("id=") == std::string::npos || text.find(" id=") == std::string::npos)
        std::memset(record.data(), 0, 4);
    std::vector<uint8_t> line(kRecordLineMax);
    line.resize(size_t(t->pack(record.data(), line.data())));
    return line;
}

// One raw request of a test's steps: who sends it, and how it is answered.
struct Step {
    const char* who;
    uint8_t kind;
    std::string request, answer;
    const char* why;
};

class Owners : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(7000000);
        // EVE is signed on by nobody.
        ASSERT_EQ(registry.loadText("ALF,A\nBETTY,B\nCYRIL,C\nDORA,D\nEVE,E\n"), 0);
        ASSERT_EQ(registry.tables().loadText(kTables), 0) << registry.tables().error();
        for (const char* nick : {"ALF", "BETTY", "CYRIL", "DORA", "nobody"}) {
            sessions[nick] = std::make_unique<RegistrySession>(registry);
            ends[nick] = std::make_unique<Connection>(*sessions[nick]);
            ends[nick]->logOn();
            if (std::string(nick) == "nobody") continue;
            RegPacket arrive = regtest::packet(Parrive);
            arrive.u.player = *registry.find(nick);
            ASSERT_EQ(ends[nick]->ask(arrive), "Rarrived");
        }
    }
    void TearDown() override {
        ends.clear();
        sessions.clear();
        pc_clock_system();
    }

    // Every row of every table, as the service prints them.
    std::string tables() {
        std::ostringstream out;
        for (const RecordType& t : recordTypes)
            for (const void* r : registry.tables().rows(t.code)) {
                char text[kRecordTextMax] = "";
                (void)t.print(r, text, sizeof text);
                out << t.name << text << "\n";
            }
        return out.str();
    }
    // True when some row of the type holds every "field=value" piece of the text.
    bool has(const std::string& want) {
        std::istringstream in(want);
        std::string type, piece;
        in >> type;
        std::vector<std::string> pieces;
        while (in >> piece) pieces.push_back(" " + piece);
        std::istringstream rows(tables());
        for (std::string row; std::getline(rows, row);) {
            if (row.compare(0, type.size() + 1, type + " ") != 0) continue;
            bool all = true;
            for (const std::string& p : pieces)
                all = all && (row + " ").find(p + " ") != std::string::npos;
            if (all) return true;
        }
        return false;
    }

    // The request from its text is answered so, and a refusal changes nothing.
    void expectAnswer(const char* who, uint8_t kind, const std::string& request,
                      const std::string& answer) {
        const std::string before = tables();
        EXPECT_EQ(askText(who, kind, request), answer) << request;
        if (answer[0] != 'R') {
            EXPECT_EQ(tables(), before) << "a refusal changed something";
        }
    }
    // Each step in order, as expectAnswer checks it.
    void expectSteps(std::span<const Step> steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.why);
            expectAnswer(step.who, step.kind, step.request, step.answer);
        }
    }
    // A request from its text: "player NICK PASSWORD" an account, "arrive NICK PASSWORD" a
    // sign-on with the id the account has then, "offer ID" an offer to play on a proposal,
    // anything else a table's record as packed() makes it.
    std::string askText(const char* who, uint8_t kind, const std::string& text) {
        std::istringstream in(text);
        std::string word, nick, password;
        in >> word >> nick >> password;
        Connection& end = *ends[who];
        if (word == "player") {
            player record{};
            copyText(record.nickname, sizeof record.nickname, nick);
            copyText(record.password, sizeof record.password, password);
            std::vector<uint8_t> line(kRecordLineMax);
            line.resize(size_t(player_pack(&record, line.data())));
            return end.askRecord(kind, "player", line);
        }
        if (word == "arrive") {
            RegPacket arrive = regtest::packet(Parrive);
            const player* known = registry.find(nick);
            arrive.u.player.id = known ? known->id : 0;
            copyText(arrive.u.player.nickname, sizeof arrive.u.player.nickname, nick);
            copyText(arrive.u.player.password, sizeof arrive.u.player.password, password);
            return end.ask(arrive);
        }
        if (word == "offer") {
            RegPacket offer = regtest::packet(Poffer);
            offer.u.id = std::stoi(nick);
            return end.ask(offer);
        }
        std::string type;
        const std::vector<uint8_t> line = packed(text, type);
        EXPECT_FALSE(line.empty()) << text;
        return end.askRecord(kind, type.c_str(), line);
    }

    // The rows a list shows the player, opened and closed over his line; -1 when refused.
    int32_t listed(const char* who, const char* path, const char* filter) {
        Connection& end = *ends[who];
        RegPacket open = regtest::packet(Popen);
        open.u.open.fid = 3;
        copyText(open.u.open.name, sizeof open.u.open.name, path);
        copyText(open.u.open.filter, sizeof open.u.open.filter, filter);
        if (end.ask(open) != "Ropen") return -1;
        RegPacket close = regtest::packet(Pclose);
        close.u.fid = 3;
        EXPECT_EQ(end.ask(close), "Rclose");
        return end.opened;
    }

    ServiceRegistry registry;
    std::map<std::string, std::unique_ptr<RegistrySession>> sessions;
    std::map<std::string, std::unique_ptr<Connection>> ends;
};

} // namespace

// One raw request a row, in order (each sees what the rows before it left). A refusal leaves
// every table as it was; a write that is let through leaves the row `after` describes
// ("type field=value ...", "!type ..." for a row that must be gone).
TEST_F(Owners, EachTableIsWrittenOnlyByWhomItBelongsTo) {
    const std::string signOn = tablesNotSignedOn, notYours = tablesNotYours,
                      notInName = tablesNotInYourName, service = tablesServiceOnly,
                      parents = tablesNotOwnersOwner, theirs = tablesNotTheirs,
                      clubGone = tablesClubGone, compGone = tablesCompetitionGone;
    struct Case {
        const char* who;
        uint8_t kind;
        const char* record;
        std::string answer;
        const char* after; // for an accepted write
        const char* why;
    } const cases[] = {
        // Nothing before a sign-on; a find is no write.
        {"nobody", Pcreate, "club name=Mine; creator=ALF", signOn, "", "a club before sign-on"},
        {"nobody", Pcreate, "proposal player=ALF; game=Chess", signOn, "", "a proposal too"},
        {"nobody", Pupdate, "callback player=ALF; available=1", signOn, "", "a call-back"},
        {"nobody", Pdelete, "clubmember club=Chess; player=CYRIL", signOn, "", "a membership"},
        {"nobody", Pfind, "club name=Chess", "Rfind", "club name='Chess'", "reading is open"},
        // Made in another's name.
        {"BETTY", Pcreate, "club name=Rival; creator=ALF", notInName, "", "ALF's club by BETTY"},
        {"BETTY", Pcreate, "proposal player=ALF; game=Chess", notInName, "", "ALF's proposal"},
        {"BETTY", Pcreate, "knentrant knockout=Cup; player=CYRIL", notInName, "",
         "CYRIL put in ALF's knockout"},
        {"BETTY", Pcreate, "clubmember club=Chess; player=DORA", notInName, "", "DORA made one"},
        {"BETTY", Pcreate, "offer proposal=7; player=DORA; type=P", notInName, "", "DORA's offer"},
        {"BETTY", Pcreate, "chat proposal=7; player=ALF; message=hi", notInName, "", "ALF's words"},
        {"BETTY", Pcreate, "callback player=ALF; available=5", notInName, "", "ALF's call-back"},
        {"BETTY", Pcreate, "gameplayer player=ALF; game=Go", notInName, "", "ALF's game"},
        // In one's own name, also naming others where that is the point.
        {"BETTY", Pcreate, "club name=Rival; managed=N; creator=BETTY", "Rcreate",
         "club name='Rival' creator='BETTY'", "her own club"},
        {"BETTY", Pcreate, "proposal player=BETTY; opponent=ALF; game=Chess", "Rcreate",
         "proposal player='BETTY' opponent='ALF'", "a challenge to ALF"},
        {"BETTY", Pcreate, "knentrant knockout=Cup; player=BETTY", "Rcreate",
         "knentrant knockout='Cup' player='BETTY'", "she enters the knockout"},
        {"DORA", Pcreate, "offer proposal=7; player=DORA; type=P", "Rcreate",
         "offer proposal=7 player='DORA' status='P'", "an offer, pending"},
        {"BETTY", Pcreate, "chat proposal=7; player=BETTY; message=hi", "Rcreate",
         "chat player='BETTY' message='hi'", "her own words"},
        // Standings and the service's own tables.
        {"CYRIL", Pcreate, "laentrant ladder=Top; player=CYRIL; position=1", tablesStandings, "",
         "onto the ladder at the top"},
        {"CYRIL", Pcreate, "laentrant ladder=Top; player=CYRIL", "Rcreate",
         "laentrant player='CYRIL' position=0", "onto the ladder"},
        {"BETTY", Pcreate, "kndraw knockout=Cup; round=1; match=2; player1=BETTY", service, "",
         "a draw"},
        {"BETTY", Pcreate, "rgame name=Go; shortname=go", service, "", "a game"},
        {"ALF", Pupdate, "laentrant ladder=Top; player=ALF; position=1", service, "",
         "his own place, even"},
        {"BETTY", Pupdate, "laentrant ladder=Top; player=ALF; position=99", service, "",
         "ALF's place"},
        {"BETTY", Pupdate, "leentrant league=Sun; player=ALF; division=1; points=-5", service, "",
         "ALF's points"},
        {"BETTY", Pdelete, "kndraw knockout=Cup; round=1; match=1", service, "", "a draw gone"},
        {"BETTY", Pupdate, "chat id=1; proposal=7; player=ALF; message=x", service, "",
         "words said"},
        // A proposal's rows are its proposer's.
        {"BETTY", Pcreate, "parameter proposal=7; name=Clock; value=5", parents, "",
         "a parameter of ALF's proposal"},
        {"BETTY", Pcreate, "parameter proposal=0; name=Colour; value=red", parents, "",
         "a game's values"},
        {"ALF", Pcreate, "parameter proposal=7; name=Clock; value=5", "Rcreate",
         "parameter proposal=7 name='Clock'", "his own proposal's"},
        {"BETTY", Pupdate, "parameter proposal=7; name=Colour; value=black", parents, "",
         "a parameter of ALF's changed"},
        {"ALF", Pupdate, "parameter proposal=7; name=Colour; value=black", "Rupdate",
         "parameter proposal=7 name='Colour' value='black'", "by ALF"},
        {"BETTY", Pupdate, "offer proposal=7; player=BETTY; type=P; status=A", parents, "",
         "she accepts herself"},
        {"ALF", Pupdate, "offer proposal=7; player=BETTY; type=P; status=A", "Rupdate",
         "offer player='BETTY' status='A'", "the proposer accepts her"},
        {"BETTY", Pupdate, "proposal id=7; status=W", notYours, "", "ALF's proposal withdrawn"},
        {"BETTY", Pdelete, "proposal id=7", notYours, "", "and removed"},
        // Competitions are their creators'.
        {"BETTY", Pupdate, "club name=Chess; creator=BETTY", notYours, "", "ALF's club taken"},
        {"BETTY", Pupdate, "club name=Chess; creator=ALF; prospectus=Mine", notYours, "",
         "changed in his name"},
        {"BETTY", Pdelete, "ladder name=Top", notYours, "", "ALF's ladder removed"},
        {"BETTY", Pupdate, "callback player=ALF; available=99", notYours, "", "his call-back"},
        {"ALF", Pupdate, "knockout name=Cup; creator=BETTY", tablesCreatorFixed, "", "given away"},
        {"ALF", Pupdate,
         "club name=Chess; managed=N; creator=ALF; prospectus=Weekly; "
         "password=KNIGHT",
         "Rupdate", "club name='Chess' managed='Y' creator='ALF' prospectus='Weekly'",
         "as his form saves it: the service's mark stays"},
        // Members leave, or are removed by the club's creator; no one else removes them.
        {"BETTY", Pdelete, "clubmember club=Chess; player=ALF", theirs, "",
         "ALF's membership removed"},
        {"ALF", Pdelete, "clubmember club=Chess; player=CYRIL", "Rdelete",
         "!clubmember club='Chess' player='CYRIL'", "the creator removes a member"},
        {"CYRIL", Pdelete, "laentrant ladder=Top; player=CYRIL", "Rdelete",
         "!laentrant player='CYRIL'", "he leaves the ladder"},
        {"BETTY", Pdelete, "offer proposal=7; player=CYRIL", theirs, "", "CYRIL's offer"},
        {"CYRIL", Pdelete, "offer proposal=7; player=CYRIL", "Rdelete", "!offer player='CYRIL'",
         "he retracts it"},
        {"ALF", Pdelete, "offer proposal=7; player=DORA", "Rdelete", "!offer player='DORA'",
         "the proposer removes one"},
        // A member or entrant joins a club or competition that is there.
        {"DORA", Pcreate, "clubmember club=Gone; player=DORA", clubGone, "", "no such club"},
        {"DORA", Pcreate, "clubmember club=Top; player=DORA", clubGone, "",
         "Top is a ladder, not a club"},
        {"DORA", Pcreate, "clubmember player=DORA", clubGone, "", "a member of no club"},
        {"DORA", Pcreate, "laentrant ladder=Gone; player=DORA", compGone, "", "no such ladder"},
        {"DORA", Pcreate, "leentrant league=Cup; player=DORA", compGone, "",
         "Cup is a knockout, not a league"},
        {"DORA", Pcreate, "knentrant knockout=Gone; player=DORA", compGone, "", "no such knockout"},
        {"DORA", Pcreate, "clubmember club=Chess; player=DORA", "Rcreate",
         "clubmember club='Chess' player='DORA'", "she joins the club"},
        {"DORA", Pcreate, "leentrant league=Sun; player=DORA", "Rcreate",
         "leentrant league='Sun' player='DORA'", "and the league"},
        {"ALF", Pdelete, "league name=Sun", "Rdelete", "!league name='Sun'", "ALF ends his league"},
        {"CYRIL", Pcreate, "leentrant league=Sun; player=CYRIL", compGone, "",
         "CYRIL's list still showed it"},
        // The room's withdraw: the id and the status alone; the proposal is gone with it.
        {"ALF", Pupdate, "proposal id=7; status=W", "Rupdate", "!proposal id=7", "withdrawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string type;
        const std::vector<uint8_t> line = packed(c.record, type);
        ASSERT_FALSE(line.empty()) << c.record;
        const std::string before = tables();
        EXPECT_EQ(ends[c.who]->askRecord(c.kind, type.c_str(), line), c.answer) << c.record;
        if (c.answer[0] != 'R') {
            EXPECT_EQ(tables(), before) << "a refusal changed something";
        } else if (c.after[0] == '!') {
            EXPECT_FALSE(has(c.after + 1)) << tables();
        } else {
            EXPECT_TRUE(has(c.after)) << tables();
        }
    }
}

// The online byte of proposals says who is signed on now, the proposer's own rows too; a player
// the registry does not know keeps the row's. An offer's says whether its player is in the
// proposal's room ('I') or gone from it ('O'), the letters the room's line column shows.
TEST_F(Owners, ProposalsSayWhoIsOnLineAndOffersWhoIsInTheRoom) {
    ASSERT_EQ(registry.tables().loadText(
                  "proposal id=8; player=ZED; game=Go; minskill=1; maxskill=10; online=Y\n"
                  "offer proposal=8; player=ZED; online=Y\n"),
              0);
    RegPacket leave = regtest::packet(Pleave);
    std::strcpy(leave.u.leave.reason, "User disconnected");
    ASSERT_EQ(ends["CYRIL"]->ask(leave), "(no answer)");
    auto online = [&](const char* path, const char* filter) {
        std::string out;
        Connection& alf = *ends["ALF"];
        RegPacket open = regtest::packet(Popen);
        open.u.open.fid = 2;
        std::strcpy(open.u.open.name, path);
        std::strcpy(open.u.open.filter, filter);
        EXPECT_EQ(alf.ask(open), "Ropen");
        RegPacket read = regtest::packet(Pread);
        read.u.io.fid = 2;
        read.u.io.count = 4096;
        Block block;
        const int32_t n = reg_encode(&read, block);
        alf.bus.write(A2V(block, n));
        std::unique_ptr<Message> m = alf.next(40);
        auto* v2a = m ? message_cast<V2A>(m.get()) : nullptr;
        const RegPacket* got = v2a ? reg_decode(v2a->packet, v2a->length) : nullptr;
        if (!got || got->kind != Rread) return std::string("(no read)");
        const uint8_t* at = got->u.io.data;
        for (int32_t left = got->u.io.count; left > 0;) {
            proposal p{};
            offer o{};
            const bool isOffer = std::strcmp(path, "registry/offer") == 0;
            const int32_t used =
                isOffer ? offer_unpack(at, &o, left) : proposal_unpack(at, &p, left);
            if (used <= 0) break;
            out += std::string(isOffer ? o.player : p.player) + "=" +
                   char(isOffer ? o.online : p.online) + " ";
            at += used;
            left -= used;
        }
        RegPacket close = regtest::packet(Pclose);
        close.u.fid = 2;
        EXPECT_EQ(alf.ask(close), "Rclose");
        return out;
    };
    EXPECT_EQ(online("registry/proposal", "ALF,NOW,1,10,*,*,*"), "ALF=Y ZED=Y ");
    EXPECT_EQ(online("registry/offer", "7"), "BETTY=O CYRIL=O ") << "nobody in the room";
    RegPacket in = regtest::packet(Plockin);
    in.u.id = 7;
    ASSERT_EQ(ends["BETTY"]->ask(in), "Rlockin");
    EXPECT_EQ(online("registry/offer", "7"), "BETTY=I CYRIL=O ") << "BETTY in, CYRIL gone";
    EXPECT_EQ(online("registry/offer", "8"), "ZED=O ") << "one the registry does not know";
}

// A registration whose nickname will not fit is refused for that, as is a find of one.
TEST_F(Owners, AnOverLongNicknameIsRefusedForItsLength) {
    player newcomer{};
    std::strcpy(newcomer.nickname, "SHORT");
    std::strcpy(newcomer.password, "PW");
    std::vector<uint8_t> line(kRecordLineMax);
    line.resize(size_t(player_pack(&newcomer, line.data())));
    // The nickname's text on the line (after the id) made 25 characters long.
    const std::string longName(25, 'N');
    std::vector<uint8_t> longer(line.begin(), line.begin() + 4);
    longer.push_back(0);
    longer.push_back(uint8_t(longName.size() + 1));
    longer.insert(longer.end(), longName.begin(), longName.end());
    longer.push_back(0);
    longer.insert(longer.end(), line.begin() + 4 + 2 + 6, line.end());
    for (uint8_t kind : {Pcreate, Pfind, Pupdate}) {
        SCOPED_TRACE(reg_kind_name(kind));
        EXPECT_EQ(ends["nobody"]->askRecord(kind, "player", longer),
                  "Nickname must have 20 or fewer characters");
    }
    EXPECT_EQ(registry.find(longName.substr(0, 20)), nullptr);
    EXPECT_EQ(ends["nobody"]->askRecord(Pcreate, "player", line), "Rcreate") << "as it fits";
}

// A line form with one of its texts put another of any length: the text `skip` texts on from
// the one whose length is at `at` (texts one after another).
std::vector<uint8_t> withText(std::vector<uint8_t> line, size_t at, int skip,
                              const std::string& text) {
    auto span = [&] { return 2 + size_t((line[at] << 8) | line[at + 1]); };
    for (; skip > 0; --skip) at += span();
    const size_t old = span();
    std::vector<uint8_t> field{uint8_t((text.size() + 1) >> 8), uint8_t(text.size() + 1)};
    field.insert(field.end(), text.begin(), text.end());
    field.push_back(0);
    line.erase(line.begin() + ptrdiff_t(at), line.begin() + ptrdiff_t(at + old));
    line.insert(line.begin() + ptrdiff_t(at), field.begin(), field.end());
    return line;
}

// Every malformed sign-on and registration is answered, with why: a text too long for its
// field as a record's is, bytes that do not unpack as such, an empty nickname as empty. Each
// leaves the registry as it was, and the line still signs on after.
TEST_F(Owners, EveryMalformedSignOnAndRegistrationIsAnsweredWithWhy) {
    uint8_t bytes[kRegPackedMax];
    RegPacket arrive = regtest::packet(Parrive);
    arrive.u.player = *registry.find("EVE");
    const std::vector<uint8_t> signOn(bytes, bytes + reg_pack(&arrive, bytes, sizeof bytes));
    // A registration carrying the record's line form as it stands.
    auto registration = [&](const std::vector<uint8_t>& record) {
        RegPacket p = regtest::packet(Pcreate);
        std::snprintf(p.u.obj.object, sizeof p.u.obj.object, "player");
        p.u.obj.size = int32_t(record.size());
        p.u.obj.data = record.data();
        return std::vector<uint8_t>(bytes, bytes + reg_pack(&p, bytes, sizeof bytes));
    };
    auto account = [](const std::string& nick) {
        player newcomer{};
        copyText(newcomer.nickname, sizeof newcomer.nickname, nick);
        copyText(newcomer.password, sizeof newcomer.password, "PW");
        std::vector<uint8_t> line(kRecordLineMax);
        line.resize(size_t(player_pack(&newcomer, line.data())));
        return line;
    };
    // A sign-on's nickname follows its kind byte and the id; a record's follows its id.
    constexpr size_t kSignOnNick = 1 + 4, kRecordNick = 4;
    const std::vector<uint8_t> newcomer = registration(account("NEWCOMER"));
    std::vector<uint8_t> cut = signOn, longer = signOn, shortData = newcomer;
    cut.pop_back();
    longer.push_back(0);
    shortData.pop_back();
    // The type's name is the packet's first text.
    const std::vector<uint8_t> wideObject = withText(newcomer, 1, 0, std::string(41, 'p'));
    const std::string badRecord = tablesBadRecord;
    struct Row {
        std::vector<uint8_t> bytes;
        std::string answer;
        const char* why;
    } const rows[] = {
        {withText(signOn, kSignOnNick, 0, std::string(21, 'E')),
         "Nickname must have 20 or fewer characters", "a sign-on's nickname too long"},
        {withText(signOn, kSignOnNick, 1, std::string(9, 'E')),
         "Password must have 8 or fewer characters", "its password too long"},
        {withText(signOn, kSignOnNick, 0, ""), registryBadPassword, "an empty nickname"},
        {cut, badRecord, "a sign-on cut short"},
        {longer, badRecord, "a byte after it"},
        {{Parrive}, badRecord, "the kind alone"},
        {registration(account("")), registryNicknameEmpty, "a registration with no nickname"},
        {registration(withText(account("NEWCOMER"), kRecordNick, 1, std::string(9, 'P'))),
         "Password must have 8 or fewer characters", "its password too long"},
        {shortData, "Request does not unpack", "its record shorter than its size says"},
        {wideObject, "Request does not unpack", "its type's name too long"},
        {{uint8_t(kRegKindCount)}, "Request not supported", "no kind there is"},
    };
    const size_t players = registry.users().size();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(ends["nobody"]->askBytes(r.bytes), r.answer);
        EXPECT_EQ(registry.users().size(), players);
        EXPECT_FALSE(registry.online("EVE"));
    }
    EXPECT_EQ(ends["nobody"]->askBytes(signOn), "Rarrived") << "the line signs on after";
    EXPECT_EQ(ends["nobody"]->askBytes(newcomer), "Rcreate");
}

// A request is whole only when its length field names exactly the bytes it unpacks from, and
// its packet holds them: a whole sign-on, registration or find under a length of 0, one below
// or past its packet is refused as malformed and changes nothing; only a packet with no byte to
// name it by goes unanswered.
TEST_F(Owners, AnA2VWhoseLengthIsNotItsPacketsIsAnsweredAsMalformed) {
    uint8_t bytes[kRegPackedMax];
    RegPacket arrive = regtest::packet(Parrive);
    arrive.u.player = *registry.find("EVE");
    const std::vector<uint8_t> signOn(bytes, bytes + reg_pack(&arrive, bytes, sizeof bytes));
    player newcomer{};
    copyText(newcomer.nickname, sizeof newcomer.nickname, "NEWCOMER");
    copyText(newcomer.password, sizeof newcomer.password, "PW");
    std::vector<uint8_t> line(kRecordLineMax);
    line.resize(size_t(player_pack(&newcomer, line.data())));
    RegPacket create = regtest::packet(Pcreate);
    std::snprintf(create.u.obj.object, sizeof create.u.obj.object, "player");
    create.u.obj.size = int32_t(line.size());
    create.u.obj.data = line.data();
    const std::vector<uint8_t> registration(bytes, bytes + reg_pack(&create, bytes, sizeof bytes));
    const std::vector<uint8_t> find = [&] {
        player eve{};
        copyText(eve.nickname, sizeof eve.nickname, "EVE");
        std::vector<uint8_t> record(kRecordLineMax);
        record.resize(size_t(player_pack(&eve, record.data())));
        RegPacket p = create;
        p.kind = Pfind;
        p.u.obj.size = int32_t(record.size());
        p.u.obj.data = record.data();
        return std::vector<uint8_t>(bytes, bytes + reg_pack(&p, bytes, sizeof bytes));
    }();
    const int32_t inSignOn = int32_t(signOn.size()), inRegistration = int32_t(registration.size());
    const std::string badRecord = tablesBadRecord, notUnpack = "Request does not unpack";
    struct Row {
        std::vector<uint8_t> bytes;
        int32_t length;
        std::string answer;
        const char* why;
    } const rows[] = {
        {signOn, 0, badRecord, "a whole sign-on under a length of 0"},
        {signOn, -1, badRecord, "under a negative length"},
        {signOn, INT32_MIN, badRecord, "under the most negative length"},
        {signOn, inSignOn + 1, badRecord, "under a length past its packet"},
        {signOn, INT32_MAX, badRecord, "under the largest length"},
        {signOn, inSignOn - 1, badRecord, "under a length one short"},
        {registration, 0, notUnpack, "a whole registration under a length of 0"},
        {registration, -5, notUnpack, "under a negative length"},
        {registration, inRegistration + 1, notUnpack, "under a length past its packet"},
        {find, 0, notUnpack, "a whole find under a length of 0"},
        {{}, 0, "(no answer)", "no byte to name it by"},
        {{}, 4, "(no answer)", "nor with a length"},
    };
    const size_t players = registry.users().size();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(ends["nobody"]->askBytes(r.bytes, r.length), r.answer);
        EXPECT_EQ(registry.users().size(), players);
        EXPECT_FALSE(registry.online("EVE"));
        EXPECT_FALSE(sessions["nobody"]->loggedIn());
    }
    EXPECT_EQ(ends["nobody"]->askBytes(find), "Rfind") << "its own length finds";
    EXPECT_EQ(ends["nobody"]->askBytes(signOn), "Rarrived") << "and signs on";
    EXPECT_EQ(ends["nobody"]->askBytes(registration), "Rcreate");
}

// A line is one player while his account lasts, and only he: once DORA deletes her account
// her line writes nothing more, and the nickname registered again is its new owner's alone; a
// line signed on as BETTY cannot sign on as EVE as well. One raw request a row, in order; a
// refusal leaves every table as it was.
TEST_F(Owners, ALineIsOnePlayerForAsLongAsItsAccountLasts) {
    const std::string signOn = tablesNotSignedOn;
    const Step steps[] = {
        {"DORA", Pcreate, "club name=Dora; managed=N; creator=DORA", "Rcreate", "her club"},
        {"DORA", Pdelete, "player DORA D", "Rdelete", "she deletes her account, the line stays"},
        {"BETTY", Pfind, "club name=Dora", tablesNotFound, "her club went with her account"},
        {"DORA", Pupdate, "club name=Chess; creator=DORA; prospectus=Mine", signOn,
         "her line changes nothing after"},
        {"DORA", Pcreate, "club name=Again; managed=N; creator=DORA", signOn, "nor makes any"},
        {"DORA", Poffer, "offer 7", roomsNotSignedOn, "nor offers to play"},
        {"nobody", Pcreate, "player DORA NEW", "Rcreate", "another registers the nickname"},
        {"nobody", Parrive, "arrive DORA NEW", "Rarrived", "and signs on with it"},
        {"nobody", Pcreate, "club name=Fresh; managed=N; creator=DORA", "Rcreate",
         "the new DORA's club"},
        {"DORA", Pupdate, "club name=Fresh; managed=N; creator=DORA; prospectus=Mine", signOn,
         "the old line changes it"},
        {"DORA", Pdelete, "club name=Fresh", signOn, "or removes it"},
        {"DORA", Pupdate, "player DORA NEW", registryNotYourAccount, "or takes the account"},
        {"DORA", Parrive, "arrive DORA D", registryBadPassword, "the old password opens nothing"},
        {"BETTY", Parrive, "arrive EVE E", registrySignedOnHere, "a signed-on line signs on again"},
        {"BETTY", Pcreate, "club name=Eve; managed=N; creator=EVE", tablesNotInYourName,
         "it is not EVE"},
        {"BETTY", Pcreate, "club name=Betty; managed=N; creator=BETTY", "Rcreate",
         "it is still BETTY"},
        {"CYRIL", Parrive, "arrive CYRIL C", registrySignedOnHere, "even as its own player"},
        {"DORA", Parrive, "arrive EVE E", "Rarrived", "EVE is free: another line signs her on"},
    };
    expectSteps(steps);
    EXPECT_TRUE(has("club name='Fresh' creator='DORA' prospectus=''")) << tables();
    EXPECT_FALSE(has("club name='Again'"));
    for (const char* nick : {"BETTY", "CYRIL", "DORA", "EVE"})
        EXPECT_TRUE(registry.online(nick)) << nick;
    EXPECT_EQ(sessions["nobody"]->visit().nickname, "DORA");
    EXPECT_EQ(sessions["DORA"]->visit().nickname, "EVE");
    EXPECT_EQ(sessions["BETTY"]->visit().nickname, "BETTY");
}

// Members and entrants go with the club or competition they name: BETTY joins each of ALF's,
// ALF removes it, and when CYRIL makes one of the same name BETTY is no member of his, nor does
// her old membership count against her. One raw request a row, in order, for each kind.
TEST_F(Owners, AClubOrCompetitionRemovedTakesItsMembers) {
    struct Kind {
        const char* type;   // the club or competition
        const char* member; // its members' type and the field naming it
        const char* field;
        const char* extra; // the rest of a new one
    } const kinds[] = {
        {"club", "clubmember", "club", ""},
        {"ladder", "laentrant", "ladder", "; game=Chess"},
        {"league", "leentrant", "league", "; game=Go"},
        {"knockout", "knentrant", "knockout", "; game=Chess"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        const std::string type = k.type, made = type + " name=Same; managed=N; creator=";
        const std::string member = std::string(k.member) + " " + k.field + "=Same; player=BETTY";
        struct Step {
            const char* who;
            uint8_t kind;
            std::string request, answer;
            size_t betty; // the rows BETTY has made, after
            const char* why;
        } const steps[] = {
            {"ALF", Pcreate, made + "ALF" + k.extra, "Rcreate", 0, "ALF's"},
            {"BETTY", Pcreate, member, "Rcreate", 1, "BETTY joins it"},
            {"ALF", Pdelete, type + " name=Same", "Rdelete", 0, "ALF removes it"},
            {"BETTY", Pfind, member, tablesNotFound, 0, "her membership went with it"},
            {"CYRIL", Pcreate, made + "CYRIL" + k.extra, "Rcreate", 0, "CYRIL's of that name"},
            {"BETTY", Pfind, member, tablesNotFound, 0, "she is no member of his"},
            {"BETTY", Pcreate, member, "Rcreate", 1, "until she joins it"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.why);
            EXPECT_EQ(askText(step.who, step.kind, step.request), step.answer) << step.request;
            EXPECT_EQ(registry.tables().madeBy("BETTY"), step.betty);
        }
        // Her list of those she is in (the seeded ones among them) loses it with its removal.
        const std::string path = "registry/" + type;
        const int32_t in = listed("BETTY", path.c_str(), "BETTY,Member");
        ASSERT_GE(in, 1);
        ASSERT_EQ(askText("CYRIL", Pdelete, type + " name=Same"), "Rdelete");
        EXPECT_EQ(listed("BETTY", path.c_str(), "BETTY,Member"), in - 1);
        EXPECT_FALSE(has(std::string(k.member) + " " + k.field + "='Same'")) << tables();
    }
    // The knockout's draw goes with it too: a new Cup has none.
    ASSERT_EQ(askText("ALF", Pdelete, "knockout name=Cup"), "Rdelete");
    ASSERT_EQ(askText("CYRIL", Pcreate, "knockout name=Cup; managed=N; creator=CYRIL"), "Rcreate");
    EXPECT_FALSE(has("kndraw knockout='Cup'")) << tables();
    EXPECT_FALSE(has("knentrant knockout='Cup'")) << tables();
    EXPECT_EQ(listed("CYRIL", "registry/kndraw", "Cup"), 0);
}

// A club or competition renamed takes its members, entrants and draw to the new name, their
// places and points kept, and so the ladders of a club and the proposals naming either; a new
// one of the old name has none of them. A rename to a name that rows already name (seeded so)
// is refused, and leaves every table as it was.
TEST_F(Owners, AClubOrCompetitionRenamedTakesItsMembersAlong) {
    ASSERT_EQ(registry.tables().loadText("clubmember club=Ghost; player=DORA\n"
                                         "proposal player=DORA; game=Go; ladder=Haunt\n"
                                         "ladder name=Lost; creator=ALF; game=Go; club=Gone\n"),
              0);
    const auto idOf = [&](uint8_t code, const char* name) {
        for (const void* r : registry.tables().rows(code))
            if (std::strcmp(static_cast<const char*>(r) + 4, name) == 0)
                return std::to_string(*static_cast<const int32_t*>(r));
        return std::string("0");
    };
    const std::string chess = idOf(RECORD_club, "Chess"), top = idOf(RECORD_ladder, "Top"),
                      sun = idOf(RECORD_league, "Sun"), cup = idOf(RECORD_knockout, "Cup");
    const std::string lost = idOf(RECORD_ladder, "Lost");
    const Step steps[] = {
        // What names them beside their members: a ladder of the club, BETTY's proposals.
        {"ALF", Pupdate,
         "ladder id=" + top + "; name=Top; managed=N; creator=ALF; game=Chess; club=Chess",
         "Rupdate", "Top is Chess's ladder"},
        {"BETTY", Pcreate, "proposal player=BETTY; game=Go; club=Chess", "Rcreate",
         "for Chess's members"},
        {"BETTY", Pcreate, "proposal player=BETTY; game=Go; opponent=ALF; ladder=Top", "Rcreate",
         "a challenge on Top"},
        {"BETTY", Pcreate, "proposal player=BETTY; game=Go; opponent=ALF; league=Sun", "Rcreate",
         "on Sun"},
        {"BETTY", Pcreate, "proposal player=BETTY; game=Go; opponent=ALF; knockout=Cup", "Rcreate",
         "on Cup"},
        // A field an update leaves as it was is not looked at; one it changes must name a row.
        {"ALF", Pupdate, "ladder id=" + lost + "; name=Lost; creator=ALF; game=Go; club=Gone",
         "Rupdate", "the seeded ladder's club, as it was"},
        {"ALF", Pupdate, "ladder id=" + lost + "; name=Lost; creator=ALF; game=Go; club=Gone2",
         tablesClubGone, "another club that is not there"},
        {"ALF", Pupdate, "club id=" + chess + "; name=Ghost; managed=N; creator=ALF",
         tablesDuplicate, "DORA's seeded row names Ghost already"},
        {"ALF", Pupdate,
         "ladder id=" + top + "; name=Haunt; managed=N; creator=ALF; game=Chess; club=Chess",
         tablesDuplicate, "DORA's seeded proposal names Haunt already"},
        {"ALF", Pupdate, "club id=" + chess + "; name=Chess2; managed=N; creator=ALF", "Rupdate",
         "the club renamed"},
        {"CYRIL", Pfind, "clubmember club=Chess2; player=CYRIL", "Rfind", "CYRIL went with it"},
        {"CYRIL", Pfind, "clubmember club=Chess; player=CYRIL", tablesNotFound,
         "none is left under the old name"},
        {"DORA", Pcreate, "club name=Chess; managed=N; creator=DORA", "Rcreate",
         "DORA's club of the old name"},
        {"CYRIL", Pfind, "clubmember club=Chess; player=CYRIL", tablesNotFound,
         "CYRIL is no member of hers"},
        {"CYRIL", Pdelete, "clubmember club=Chess2; player=CYRIL", "Rdelete",
         "he leaves the renamed one"},
        {"ALF", Pupdate,
         "ladder id=" + top + "; name=Top2; managed=N; creator=ALF; game=Chess; club=Chess2",
         "Rupdate", "the ladder renamed"},
        {"ALF", Pupdate, "league id=" + sun + "; name=Sun2; creator=ALF; game=Go", "Rupdate",
         "the league renamed"},
        {"ALF", Pupdate, "knockout id=" + cup + "; name=Cup2; creator=ALF; game=Chess", "Rupdate",
         "the knockout renamed"},
        {"BETTY", Pcreate, "laentrant ladder=Top; player=BETTY", tablesCompetitionGone,
         "Top is gone"},
        {"CYRIL", Pcreate, "ladder name=Top; managed=N; creator=CYRIL; game=Go", "Rcreate",
         "CYRIL's ladder of the old name"},
    };
    expectSteps(steps);
    EXPECT_TRUE(has("clubmember club='Chess2' player='ALF'")) << tables();
    EXPECT_TRUE(has("clubmember club='Ghost' player='DORA'")) << tables();
    EXPECT_TRUE(has("laentrant ladder='Top2' player='BETTY' position=2")) << tables();
    EXPECT_TRUE(has("leentrant league='Sun2' player='ALF' division=1 points=6")) << tables();
    EXPECT_TRUE(has("knentrant knockout='Cup2' player='ALF'")) << tables();
    EXPECT_TRUE(has("kndraw knockout='Cup2' round=1 match=1 player1='ALF'")) << tables();
    EXPECT_TRUE(has("ladder name='Top2' club='Chess2'")) << tables();
    for (const char* now :
         {"club='Chess2' opponent=''", "ladder='Top2'", "league='Sun2'", "knockout='Cup2'"})
        EXPECT_TRUE(has(std::string("proposal player='BETTY' ") + now)) << now << "\n" << tables();
    for (const char* old :
         {"clubmember club='Chess'", "laentrant ladder='Top'", "leentrant league='Sun'",
          "knentrant knockout='Cup'", "kndraw knockout='Cup'", "ladder club='Chess'",
          "proposal club='Chess'", "proposal ladder='Top'", "proposal league='Sun'",
          "proposal knockout='Cup'"})
        EXPECT_FALSE(has(old)) << "left under the old name: " << old << "\n" << tables();
}

// Every row that names a row of another table goes with it or forgets it, whoever made it: a
// ladder, league or knockout of a club removed stays, naming no club; a proposal naming a club
// or competition removed, or a player whose account is, goes (a challenge to DORA, so the next
// DORA's diary is empty); so do the draw rows naming her, and what names a proposal removed. A
// new row must name rows that are there, and the next of each name or id inherits nothing. One
// raw request a row, in order.
TEST_F(Owners, EveryRowNamingARowGoneGoesOrForgetsIt) {
    ASSERT_EQ(registry.tables().loadText("kndraw knockout=Cup; round=1; match=2; player1=DORA\n"
                                         "kndraw knockout=Cup; round=2; match=1; player1=CYRIL; "
                                         "player2=DORA\n"
                                         "instance proposal=7; status=P\n"
                                         "instanceplayer proposal=7; player=BETTY\n"
                                         "instanceplayer proposal=1; player=DORA\n"),
              0);
    const std::string cyrils = "proposal player=CYRIL; game=Go; ";
    const Step steps[] = {
        {"BETTY", Pcreate, "club name=Bclub; managed=N; creator=BETTY", "Rcreate", "her club"},
        {"ALF", Pcreate, "ladder name=ATop; managed=N; creator=ALF; game=Go; club=Bclub", "Rcreate",
         "ALF's ladder of her club"},
        {"ALF", Pcreate, "league name=ASun; creator=ALF; game=Go; club=Bclub", "Rcreate",
         "a league of it"},
        {"ALF", Pcreate, "knockout name=ACup; creator=ALF; game=Go; club=Bclub", "Rcreate",
         "a knockout of it"},
        {"CYRIL", Pcreate, cyrils + "club=Bclub", "Rcreate", "for its members"},
        {"CYRIL", Pcreate, cyrils + "opponent=ALF; ladder=Top", "Rcreate", "a challenge on Top"},
        {"CYRIL", Pcreate, cyrils + "opponent=BETTY; league=Sun", "Rcreate", "on Sun"},
        {"CYRIL", Pcreate, cyrils + "opponent=ALF; knockout=ACup", "Rcreate", "on ACup"},
        {"BETTY", Pcreate, "proposal player=BETTY; game=Go; opponent=DORA", "Rcreate",
         "a challenge to DORA"},
        // What is not there is refused: the next of its name would inherit it.
        {"ALF", Pcreate, "ladder name=Far; managed=N; creator=ALF; game=Go; club=Nowhere",
         tablesClubGone, "a ladder of no such club"},
        {"CYRIL", Pcreate, cyrils + "opponent=ALF; ladder=Nowhere", tablesCompetitionGone,
         "on no such ladder"},
        {"CYRIL", Pcreate, cyrils + "opponent=NOBODY", registryUnknownNickname,
         "a challenge to nobody registered"},
        {"BETTY", Pcreate, "chat proposal=999; player=BETTY; message=hi", tablesProposalGone,
         "a chat line of a proposal never made"},
        {"BETTY", Pcreate, "chat player=BETTY; message=hi", tablesProposalGone, "nor of none"},
        // Removals, each by its owner.
        {"BETTY", Pdelete, "club name=Bclub", "Rdelete", "her club removed"},
        {"ALF", Pdelete, "ladder name=Top", "Rdelete", "Top removed"},
        {"ALF", Pdelete, "league name=Sun", "Rdelete", "Sun removed"},
        {"ALF", Pdelete, "knockout name=ACup", "Rdelete", "ACup removed"},
        {"ALF", Pdelete, "proposal id=7", "Rdelete", "proposal 7 removed"},
        {"BETTY", Pcreate, "chat proposal=7; player=BETTY; message=late", tablesProposalGone,
         "a line said in its room after"},
    };
    expectSteps(steps);
    for (const char* kept : {"ladder name='ATop' club=''", "league name='ASun' club=''",
                             "kndraw player1='ALF' player2='BETTY'"})
        EXPECT_TRUE(has(kept)) << kept << "\n" << tables();
    for (const char* gone : {"proposal club='Bclub'", "proposal ladder='Top'",
                             "proposal league='Sun'", "proposal knockout='ACup'", "chat proposal=7",
                             "instance proposal=7", "instanceplayer proposal=7"})
        EXPECT_FALSE(has(gone)) << gone << "\n" << tables();
    EXPECT_EQ(registry.tables().madeBy("CYRIL"), 0u);

    // DORA's account: the challenge to her and the draw rows naming her go with it.
    EXPECT_EQ(listed("DORA", "registry/proposal", "DORA,MYDIARY"), 1);
    ASSERT_EQ(listed("CYRIL", "registry/kndraw", "Cup"), 3);
    ASSERT_EQ(askText("DORA", Pdelete, "player DORA D"), "Rdelete");
    EXPECT_FALSE(has("proposal opponent='DORA'")) << tables();
    EXPECT_EQ(listed("CYRIL", "registry/kndraw", "Cup"), 1);
    EXPECT_EQ(tables().find("'DORA'"), std::string::npos) << tables();
    EXPECT_EQ(registry.tables().madeBy("BETTY"), 0u);

    // The next of each name.
    ASSERT_EQ(askText("nobody", Pcreate, "player DORA NEW"), "Rcreate");
    ASSERT_EQ(askText("nobody", Parrive, "arrive DORA NEW"), "Rarrived");
    EXPECT_EQ(listed("nobody", "registry/proposal", "DORA,MYDIARY"), 0) << "her diary";
    EXPECT_EQ(askText("nobody", Pcreate, "club name=Bclub; managed=N; creator=DORA"), "Rcreate");
    EXPECT_EQ(askText("CYRIL", Pcreate, "ladder name=Top; managed=N; creator=CYRIL; game=Go"),
              "Rcreate");
    EXPECT_EQ(askText("CYRIL", Pcreate, "knockout name=ACup; creator=CYRIL; game=Go"), "Rcreate");
    for (const char* none :
         {"proposal club='Bclub'", "ladder club='Bclub'", "league club='Bclub'",
          "knockout club='Bclub'", "proposal ladder='Top'", "laentrant ladder='Top'",
          "proposal knockout='ACup'", "knentrant knockout='ACup'", "kndraw knockout='ACup'"})
        EXPECT_FALSE(has(none)) << none << "\n" << tables();
}

// An account removed takes its player's rows, and what refers to them: DORA makes as many rows
// as a player may (her club with BETTY in it, entries, a proposal with a parameter, an offer,
// echoes), and a seeded row names her; once she deletes her account another registers DORA
// and starts with nothing: her first club is accepted, and none of the old rows is there to
// find or change. BETTY's membership of the old DORA's club went too.
TEST_F(Owners, AnAccountRemovedTakesItsRows) {
    ASSERT_EQ(registry.tables().loadText("gameplayer player=DORA; game=Go; skilllevel=3\n"), 0);
    const char* const rows[] = {
        "club name=Dora; managed=N; creator=DORA", "clubmember club=Chess; player=DORA",
        "laentrant ladder=Top; player=DORA",       "knentrant knockout=Cup; player=DORA",
        "callback player=DORA; available=5",       "offer proposal=7; player=DORA; type=P",
    };
    std::string type;
    for (const char* row : rows) {
        // As a record of its table (askText would read an offer as the room's request).
        const std::vector<uint8_t> line = packed(row, type);
        ASSERT_EQ(ends["DORA"]->askRecord(Pcreate, type.c_str(), line), "Rcreate") << row;
    }
    ASSERT_EQ(askText("DORA", Pcreate, "proposal player=DORA; game=Go"), "Rcreate");
    const std::string proposalId =
        std::to_string(reinterpret_cast<const proposal*>(ends["DORA"]->record.data())->id);
    ASSERT_EQ(
        askText("DORA", Pcreate, "parameter proposal=" + proposalId + "; name=Clock; value=5"),
        "Rcreate");
    ASSERT_EQ(askText("BETTY", Pcreate, "clubmember club=Dora; player=BETTY"), "Rcreate");
    const size_t betty = registry.tables().madeBy("BETTY");
    // Echoes name nobody: they are hers by who made them.
    const std::vector<uint8_t> again = packed("echo text=again", type);
    while (registry.tables().madeBy("DORA") < ServiceTables::kRowsPerPlayer)
        ASSERT_EQ(ends["DORA"]->askRecord(Pcreate, "echo", again), "Rcreate");
    const std::string fresh = "club name=Fresh; managed=N; creator=DORA";
    ASSERT_EQ(askText("DORA", Pcreate, fresh), tablesTooManyRows) << "she has made her rows";

    ASSERT_EQ(askText("DORA", Pdelete, "player DORA D"), "Rdelete");
    EXPECT_EQ(registry.tables().madeBy("DORA"), 0u);
    EXPECT_EQ(registry.tables().madeBy("BETTY"), betty - 1) << "her membership of Dora went";
    EXPECT_TRUE(registry.tables().rows(RECORD_echo).empty());
    EXPECT_FALSE(has("clubmember club='Dora'")) << tables();
    EXPECT_FALSE(has("parameter proposal=" + proposalId)) << tables();
    EXPECT_FALSE(has("gameplayer player='DORA'")) << "the seeded one too";
    const std::string all = tables();
    EXPECT_EQ(all.find("'DORA'"), std::string::npos) << all;

    ASSERT_EQ(askText("nobody", Pcreate, "player DORA NEW"), "Rcreate");
    ASSERT_EQ(askText("nobody", Parrive, "arrive DORA NEW"), "Rarrived");
    EXPECT_EQ(askText("nobody", Pupdate, "club name=Dora; managed=N; creator=DORA; prospectus=x"),
              tablesNotFound);
    EXPECT_EQ(askText("nobody", Pupdate, "callback player=DORA; available=9"), tablesNotFound);
    EXPECT_EQ(askText("nobody", Pfind, "proposal id=" + proposalId), tablesNotFound);
    EXPECT_EQ(askText("nobody", Pcreate, fresh), "Rcreate") << "the new DORA's first club";
    EXPECT_EQ(registry.tables().madeBy("DORA"), 1u);
    EXPECT_EQ(askText("nobody", Pcreate, "clubmember club=Chess; player=DORA"), "Rcreate")
        << "she joins Chess of her own accord";
}

// A player registers once: a line registers a few at most, the nicknames it was refused not
// counted, and another line still registers; the players it did register sign on.
TEST_F(Owners, ALineRegistersAFewPlayersAtMost) {
    struct Step {
        const char* who;
        std::string request;
        std::string answer;
        const char* why;
    };
    std::vector<Step> steps = {{"nobody", "player ALF X", registryNicknameTaken, "a taken one"}};
    for (int i = 0; i < ServiceRegistry::kRegistrationsPerLine; ++i)
        steps.push_back(
            {"nobody", "player NEW" + std::to_string(i) + " PW", "Rcreate", "one more"});
    steps.push_back({"nobody", "player LAST PW", registryTooManyRegistered, "one too many"});
    steps.push_back({"ALF", "player LAST PW", "Rcreate", "another line"});
    steps.push_back({"nobody", "arrive NEW0 PW", "Rarrived", "one it registered signs on"});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        EXPECT_EQ(askText(step.who, Pcreate, step.request), step.answer) << step.request;
    }
    EXPECT_NE(registry.find("LAST"), nullptr);
    EXPECT_EQ(registry.users().size(), 5u + ServiceRegistry::kRegistrationsPerLine + 1);
}

// A row's id is the service's own, whatever a create names. ALF's clubs name ids at the ends of
// the range and 0, BETTY's name 0 and one of ALF's: each is answered with its own row under an id
// no other club has. A delete by id or by name removes the row it names and no other, and each
// player's count of rows follows his rows. One raw request a row, in order.
TEST_F(Owners, EveryRowHasAnIdOfItsOwn) {
    struct Step {
        const char* who;
        uint8_t kind;
        int32_t id;        // the id the request names...
        const char* named; // ...or the one the service gave this earlier club, when set
        const char* name;  // the club's name, "" for none
        std::string answer;
        size_t alf, betty; // the rows each has made, after
        const char* why;
    } const steps[] = {
        {"ALF", Pcreate, INT32_MAX, nullptr, "Top", "Rcreate", 1, 0, "naming the largest id"},
        {"ALF", Pcreate, -INT32_MAX, nullptr, "Low", "Rcreate", 2, 0, "the smallest but one"},
        {"ALF", Pcreate, INT32_MIN, nullptr, "Least", "Rcreate", 3, 0, "the smallest"},
        {"ALF", Pcreate, 0, nullptr, "Zero", "Rcreate", 4, 0, "naming none"},
        {"BETTY", Pcreate, 0, nullptr, "Betty", "Rcreate", 4, 1, "BETTY's, naming none"},
        {"BETTY", Pcreate, 0, "Top", "Bets", "Rcreate", 4, 2, "naming ALF's id"},
        {"BETTY", Pcreate, 0, nullptr, "Betty", tablesDuplicate, 4, 2, "a name taken"},
        {"BETTY", Pdelete, 0, "Top", "", tablesNotYours, 4, 2, "ALF's by its id"},
        {"BETTY", Pdelete, 0, nullptr, "Zero", tablesNotYours, 4, 2, "ALF's by its name"},
        {"BETTY", Pdelete, 0, "Betty", "", "Rdelete", 4, 1, "her own by its id"},
        {"BETTY", Pdelete, 0, nullptr, "Bets", "Rdelete", 4, 0, "her own by its name"},
        {"BETTY", Pdelete, 0, "Betty", "", tablesNotFound, 4, 0, "gone"},
        {"ALF", Pdelete, INT32_MAX, nullptr, "", tablesNotFound, 4, 0, "an id no club has"},
        {"ALF", Pdelete, INT32_MIN, nullptr, "", tablesNotFound, 4, 0, "nor this"},
        {"ALF", Pdelete, 0, "Least", "", "Rdelete", 3, 0, "his by its id"},
        {"ALF", Pdelete, 0, nullptr, "Low", "Rdelete", 2, 0, "his by its name"},
    };
    // Each club's id as its create was answered: every one, and those still there.
    std::map<std::string, int32_t> ever, given;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        club c{};
        c.id = step.named ? ever[step.named] : step.id;
        copyText(c.name, sizeof c.name, step.name);
        copyText(c.creator, sizeof c.creator, step.who);
        c.managed = 'N';
        std::vector<uint8_t> line(kRecordLineMax);
        line.resize(size_t(club_pack(&c, line.data())));
        const std::string before = tables();
        Connection& end = *ends[step.who];
        ASSERT_EQ(end.askRecord(step.kind, "club", line), step.answer);
        EXPECT_EQ(registry.tables().madeBy("ALF"), step.alf);
        EXPECT_EQ(registry.tables().madeBy("BETTY"), step.betty);
        if (step.answer != "Rcreate" && step.answer != "Rdelete") {
            EXPECT_EQ(tables(), before) << "a refusal changed something";
            continue;
        }
        ASSERT_EQ(end.record.size(), sizeof(club));
        const club* answered = reinterpret_cast<const club*>(end.record.data());
        const int32_t id = answered->id;
        if (step.kind == Pcreate) {
            EXPECT_STREQ(answered->name, step.name) << "answered with its own row";
            EXPECT_GT(id, 0);
            for (const auto& [name, other] : given) EXPECT_NE(id, other) << name << "'s id";
            given[step.name] = ever[step.name] = id;
            const club* kept = registry.tables().row<club>(id);
            ASSERT_NE(kept, nullptr);
            EXPECT_STREQ(kept->name, step.name);
            EXPECT_STREQ(kept->creator, step.who);
        } else {
            const std::string removed = answered->name;
            EXPECT_TRUE(removed == (step.named ? step.named : step.name)) << removed;
            EXPECT_EQ(registry.tables().row<club>(id), nullptr);
            given.erase(removed);
        }
        // Every club left is where its id says, once.
        for (const auto& [name, other] : given) {
            const club* kept = registry.tables().row<club>(other);
            ASSERT_NE(kept, nullptr) << name;
            EXPECT_EQ(kept->name, name);
        }
        EXPECT_EQ(registry.tables().rows<club>().size(), given.size() + 1) << "and Chess";
    }
}

// A proposal's parameters go with it: a proposal made naming a taken id gets one of its own, a
// parameter is made on it, and once the proposal is removed its parameter is gone too (there
// would be nobody left who may remove it) and ALF has made nothing; proposal 7's stays.
TEST_F(Owners, AProposalsParametersGoWithIt) {
    Connection& alf = *ends["ALF"];
    ASSERT_EQ(askText("ALF", Pcreate, "proposal id=7; player=ALF; game=Go"), "Rcreate");
    const int32_t id = reinterpret_cast<const proposal*>(alf.record.data())->id;
    EXPECT_NE(id, 7);
    EXPECT_STREQ(registry.tables().row<proposal>(7)->game, "Chess") << "7 is as it was";
    const std::string mine = std::to_string(id);
    ASSERT_EQ(askText("ALF", Pcreate, "parameter proposal=" + mine + "; name=Clock; value=5"),
              "Rcreate");
    EXPECT_EQ(registry.tables().madeBy("ALF"), 2u);
    ASSERT_EQ(askText("ALF", Pdelete, "proposal id=" + mine), "Rdelete");
    EXPECT_FALSE(has("parameter proposal=" + mine)) << tables();
    EXPECT_TRUE(has("parameter proposal=7 name='Colour'")) << tables();
    EXPECT_EQ(registry.tables().madeBy("ALF"), 0u);
}

// What counts against a player is only what he may remove: chat lines and log events, which
// nobody removes, count against nobody, and each of their tables keeps its last lines. BETTY
// says more lines in a room, and logs more events, than a player may make rows; then she makes
// a club.
TEST_F(Owners, ChatAndLogEventsLeaveAPlayerRoomForRows) {
    const size_t lines = std::max(ServiceTables::kRowsPerPlayer, ServiceTables::kLogKept) + 1;
    Connection& betty = *ends["BETTY"];
    for (uint8_t code : {RECORD_chat, RECORD_logevent}) {
        const char* type = recordTypes[code].name;
        SCOPED_TRACE(type);
        for (size_t i = 0; i < lines; ++i) {
            std::vector<uint8_t> line(kRecordLineMax);
            if (code == RECORD_chat) {
                chat said{};
                said.proposal = 7;
                copyText(said.player, sizeof said.player, "BETTY");
                copyText(said.message, sizeof said.message, std::to_string(i));
                line.resize(size_t(chat_pack(&said, line.data())));
            } else {
                logevent event{};
                copyText(event.player, sizeof event.player, "BETTY");
                event.event = 'L';
                copyText(event.reference, sizeof event.reference, std::to_string(i));
                line.resize(size_t(logevent_pack(&event, line.data())));
            }
            ASSERT_EQ(betty.askRecord(Pcreate, type, line), "Rcreate") << i;
        }
        const auto kept = registry.tables().rows(code);
        ASSERT_EQ(kept.size(), ServiceTables::kLogKept);
        const char* oldest = code == RECORD_chat
                                 ? static_cast<const chat*>(kept.front())->message
                                 : static_cast<const logevent*>(kept.front())->reference;
        EXPECT_EQ(oldest, std::to_string(lines - ServiceTables::kLogKept)) << "the oldest went";
        EXPECT_EQ(registry.tables().madeBy("BETTY"), 0u);
    }
    EXPECT_EQ(askText("BETTY", Pcreate, "club name=Talk; managed=N; creator=BETTY"), "Rcreate");
    EXPECT_EQ(registry.tables().madeBy("BETTY"), 1u);
}
