/*
 * Exercises a player registry by three ways in: fixture text given to loadText, request packets
 * given to handle, and packed bytes given to RegistrySession::answer. The helpers build request
 * packets, and the tables compare each reply after it has been boiled down to one short line of
 * text. A RegistryVisit carries what one connection has done so far, so requests sent over the
 * same visit depend on the ones before them and the rows of a table run in order. The tests that
 * bound registrations put the process clock under manual control first. What the registry stored
 * is then read back through find, online and its counters.
 */
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// Builds a request whose object is a packed player record holding just the nickname and password;
// the other fields, the id among them, stay zero. Both strings must fit their fields with the
// terminator, as strcpy does not measure them.
RegPacket objectRequest(uint8_t kind, const char* nickname, const char* password = "") {
    // Each request keeps its own bytes: a table holds many at once.
    static std::deque<std::vector<uint8_t>> lines;
    // The packet points into this buffer instead of owning it. The static deque leaves its
    // elements where they are as it grows at the back and lives until the program ends, so packets
    // may be copied into tables and used much later.
    lines.emplace_back(kRecordLineMax);
    uint8_t* line = lines.back().data();
    player record{};
    std::strcpy(record.nickname, nickname);
    std::strcpy(record.password, password);
    RegPacket p{};
    p.kind = kind;
    std::strcpy(p.u.obj.object, "player");
    // The size is what player_pack returns, not the buffer's length: the buffer is kRecordLineMax
    // bytes so that the record has room, and the packet tells how many were written.
    p.u.obj.size = player_pack(&record, line);
    p.u.obj.data = line;
    return p;
}

// A sign-on carries id, nickname and password in the packet itself, with no packed record behind
// it, so unlike objectRequest it needs no buffer that outlives the call.
RegPacket arrive(int32_t id, const char* nickname, const char* password) {
    RegPacket p{};
    p.kind = Parrive;
    p.u.player.id = id;
    std::strcpy(p.u.player.nickname, nickname);
    std::strcpy(p.u.player.password, password);
    return p;
}

// The reply's kind and, for a refusal, its reason; for a record, the record's nickname.
std::string summary(const std::vector<RegPacket>& replies) {
    // A request that gets no reply still needs a text to compare, so an empty list becomes
    // "(none)". Otherwise the first reply alone is told; a test that cares how many there are must
    // check the size itself.
    if (replies.empty()) return "(none)";
    const RegPacket& r = replies.front();
    std::string out = reg_kind_name(r.kind);
    if (r.kind == Rerror) out += " " + std::string(r.u.error.reason);
    if (r.kind == Rfind || r.kind == Rcreate) {
        player record{};
        // The record is added only if the bytes unpack as a player. The rows that find a user
        // expect the bare "Rfind" and so rely on player_unpack turning a user record down.
        if (player_unpack(r.u.obj.data, &record, r.u.obj.size) > 0) {
            out += " " + std::string(record.nickname) + "/" + std::to_string(record.id);
        }
    }
    if (r.kind == Rarrived) out += " " + std::string(r.u.arrive.nick);
    return out;
}
} // namespace

// Checks the fixture text's grammar, one line per player: nickname, password, then optional fields
// in any order. The limits are tried from both sides: a call-back number of 15 characters loads
// and one of 16 does not, a CV of 200 bytes loads and one of 201 does not.
TEST(ServiceRegistry, FixtureLines) {
    struct Row {
        std::string text;
        int result;
        const char* why;
    } rows[] = {
        {"ALF,SECRET\n# a comment\n\nBOB , PW # trailing\n", 0, "comments and blanks"},
        {"ALF\n", -1, "no password"},
        {"ALF,SECRET,away\n", -1, "an unknown third field"},
        {"ALF,TOOLONGPASSWORD\n", -1, "a password longer than the record holds"},
        {"ALF,A\nALF,B\n", -1, "the same nickname twice"},
        {"ABCDEFGHIJKLMNOPQRSTU,X\n", -1, "a nickname longer than 20"},
        {"ALF,S,cv=Chess on Sundays,callback=5550199\n", 0, "a CV and a call-back number"},
        {"ALF,S,callback=5550199,online,cv=x\n", 0, "in any order"},
        {"ALF,S,online,online\n", -1, "online twice"},
        {"ALF,S,callback=1234567890123456\n", -1, "a number longer than the record holds"},
        {"ALF,S,cv=" + std::string(201, 'c') + "\n", -1, "a CV longer than 200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A new registry for each row, so that ALF from one row is not a duplicate in the next.
        ServiceRegistry registry;
        EXPECT_EQ(registry.loadText(row.text), row.result);
        if (row.result != 0) {
            // A refused text must leave an error that speaks of a line, so that whoever wrote the
            // fixture can find the place.
            EXPECT_NE(registry.error().find("line"), std::string::npos);
        }
    }
    ServiceRegistry registry;
    // ALF leaves out every optional field and BOB fills them to their limits, which shows the
    // defaults (offline, empty CV) beside the longest values stored uncut.
    ASSERT_EQ(registry.loadText("ALF,SECRET\nBOB,PW,online,cv=" + std::string(200, 'c') +
                                ",callback=555010099999999\n"),
              0);
    EXPECT_FALSE(registry.online("ALF"));
    EXPECT_TRUE(registry.online("BOB"));
    EXPECT_EQ(registry.find("BOB")->cv, std::string(200, 'c'));
    EXPECT_STREQ(registry.find("BOB")->callbacknumber, "555010099999999");
    EXPECT_STREQ(registry.find("ALF")->cv, "");
    EXPECT_EQ(registry.load("/nonexistent/players.txt"), -1);
    // Bytes a line cannot hold, written as escapes; the length counts the bytes.
    ServiceRegistry escaped;
    // ALF's CV mixes escapes that are decoded with two that are not: \q is unknown and \x4 has one
    // hex digit, so both stay as written. BOB's has 190 letters and five \r\n pairs, 190 + 10 =
    // 200 bytes once decoded, though the text in the fixture is longer.
    ASSERT_EQ(escaped.loadText("ALF,S,cv=one\\r\\n\\tcaf\\xE9 \\\\ \\q\\x4\n"
                               "BOB,S,cv=" +
                               std::string(190, 'c') + "\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n\n"),
              0)
        << escaped.error();
    EXPECT_STREQ(escaped.find("ALF")->cv, "one\r\n\tcaf\xE9 \\ \\q\\x4");
    EXPECT_EQ(escaped.find("BOB")->cv, std::string(190, 'c') + "\r\n\r\n\r\n\r\n\r\n");
    // One letter more than BOB's: 191 + 10 = 201 bytes, so the refusal comes from the decoded
    // length.
    EXPECT_EQ(
        escaped.loadText("CAT,S,cv=" + std::string(191, 'c') + "\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n\n"),
        -1)
        << "201 bytes";
}

TEST(ServiceRegistry, RequestsTable) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\nCAT,MEOW,online\n"), 0);
    const int32_t alf = registry.find("ALF")->id;
    // One visit serves the whole table, so the order of the rows matters: the refused sign-ons
    // must leave it free for the good one, and the second sign-on is refused only because the good
    // one came before it.
    RegistryVisit visit;
    struct Row {
        RegPacket request;
        std::string reply;
        const char* why;
    } rows[] = {
        {objectRequest(Pfind, "ALF"), "Rfind ALF/" + std::to_string(alf), "a known player"},
        {objectRequest(Pfind, "alf"), "Rerror Nickname not registered", "nicknames match exactly"},
        {arrive(alf, "ALF", "WRONG"), "Rerror Unable to Login", "a wrong password"},
        {arrive(alf + 1, "ALF", "SECRET"), "Rerror Unable to Login", "another player's id"},
        {arrive(registry.find("CAT")->id, "CAT", "MEOW"), "Rerror already signed on elsewhere",
         "signed on elsewhere"},
        {arrive(alf, "ALF", "SECRET"), "Rarrived ALF", "the sign-on"},
        {arrive(alf, "ALF", "SECRET"), "Rerror " + std::string(registrySignedOnHere),
         "a second sign-on over the same line"},
        {objectRequest(Pcreate, "ALF", "X"), "Rerror Nickname already in use", "a taken name"},
        {objectRequest(Pcreate, "", "X"), "Rerror " + std::string(registryNicknameEmpty),
         "an empty name"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(summary(registry.handle(row.request, visit)), row.reply);
    }
    // The visit still belongs to ALF after the refused requests that followed his sign-on: a
    // refusal does not sign him off.
    EXPECT_EQ(visit.playerId, alf);
    EXPECT_TRUE(registry.online("ALF"));

    RegPacket created = objectRequest(Pcreate, "NEWBIE", "PASS");
    std::string reply = summary(registry.handle(created, visit));
    ASSERT_NE(registry.find("NEWBIE"), nullptr);
    // The id in the reply must be the one the registry stored, since the request itself carried id
    // 0.
    EXPECT_EQ(reply, "Rcreate NEWBIE/" + std::to_string(registry.find("NEWBIE")->id));
    EXPECT_STREQ(registry.find("NEWBIE")->password, "PASS");

    RegPacket leave{};
    leave.kind = Pleave;
    leave.u.leave.id = alf;
    std::strcpy(leave.u.leave.nick, "ALF");
    std::strcpy(leave.u.leave.reason, "User disconnected");
    EXPECT_TRUE(registry.handle(leave, visit).empty()) << "a leave gets no reply";
    // The reason given on leaving is kept in the visit, exactly once, though nothing is sent back.
    EXPECT_EQ(visit.leaves, std::vector<std::string>{"User disconnected"});
    EXPECT_FALSE(registry.online("ALF"));
    EXPECT_EQ(summary(registry.handle(arrive(alf, "ALF", "SECRET"), visit)), "Rarrived ALF")
        << "signed on again after leaving";
}

namespace {
// A registration over a line from an address: the reply's summary.
struct Registrar {
    ServiceRegistry& registry;
    // Counts up for refused tries too and across addresses, so no nickname comes twice and a
    // refusal is never about a taken name. The first one is N0.
    int made = 0; // nicknames given so far
    std::string add(RegistryVisit& visit) {
        const std::string nickname = "N" + std::to_string(made++);
        return summary(registry.handle(objectRequest(Pcreate, nickname.c_str(), "PW"), visit));
    }
    // count registrations from the address, over as many lines as the bound per line takes,
    // each line new; the replies that were not Rcreate, in order.
    std::vector<std::string> from(const std::string& address, int count) {
        std::vector<std::string> refused;
        std::unique_ptr<RegistryVisit> line;
        for (int i = 0; i < count; ++i) {
            // True for the first registration and again after every kRegistrationsPerLine of them,
            // so the bound on one line is never what refuses. Each call to from therefore starts
            // on a new line, even for an address used before.
            if (i % ServiceRegistry::kRegistrationsPerLine == 0) {
                line = std::make_unique<RegistryVisit>();
                // Captures the address by value, so the visit does not depend on the caller's
                // string.
                line->address = [address] { return address; };
            }
            const std::string reply = add(*line);
            // rfind with position 0 asks whether the reply starts with "Rcreate "; the nickname
            // and id after it do not matter here.
            if (reply.rfind("Rcreate ", 0) != 0) refused.push_back(reply);
        }
        return refused;
    }
};

// Holds the clock still for as long as it is in scope. The destructor gives the system clock back
// even when a failed ASSERT leaves the test early, so later tests do not inherit the stopped time.
struct TestClock {
    TestClock() { pc_clock_manual(6000000); }
    ~TestClock() { pc_clock_system(); }
};
} // namespace

// The players an address registers over the line within an hour on the service's clock are
// bounded whatever lines it uses, another address has its own, and as the hour passes each
// registration of it makes room again; the fixture's players count against nobody.
TEST(ServiceRegistry, RegistrationsFromOneAddressAreBoundedByTheHour) {
    // Declared before the registry, so the clock is already manual when the registry is made and
    // stays so until it is gone.
    TestClock clock;
    ServiceRegistry registry;
    std::string fixture;
    for (int i = 0; i < 50; ++i) fixture += "F" + std::to_string(i) + ",PW\n";
    ASSERT_EQ(registry.loadText(fixture), 0);
    Registrar registrar{registry};
    constexpr int kBound = ServiceRegistry::kRegistrationsPerAddress;
    constexpr uint64_t kHour = ServiceRegistry::kRegistrationWindowMs;
    const std::string refused = "Rerror " + std::string(registryTooManyFromAddress);
    struct Step {
        uint64_t afterMs; // the clock moved on first
        const char* address;
        int count;
        std::vector<std::string> refused; // the replies that were not Rcreate
        const char* why;
    } const steps[] = {
        {0, "10.0.0.1", kBound / 2, {}, "half its bound, over two lines and more"},
        {kHour / 2, "10.0.0.1", kBound / 2, {}, "the other half, half an hour later"},
        {0, "10.0.0.1", 1, {refused}, "one more on a new line"},
        {0, "10.0.0.2", kBound, {}, "another address has its own"},
        {kHour / 2 - 1, "10.0.0.1", 1, {refused}, "still within the hour of the first"},
        {1, "10.0.0.1", kBound / 2 + 1, {refused}, "the first half's hour past: room for them"},
        {kHour / 2, "10.0.0.1", kBound / 2, {}, "the second half's hour past"},
        {0, "", kBound + 1, {refused}, "an address nobody named is an address too"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        pc_clock_advance_ms(step.afterMs);
        EXPECT_EQ(registrar.from(step.address, step.count), step.refused);
    }
    EXPECT_EQ(registry.registeredOverTheLine(), size_t(4 * kBound));
    EXPECT_EQ(registry.users().size(), 50u + 4 * kBound);
    // The refusal is the whole text the client shows, and it says why in the player's words.
    EXPECT_LT(std::strlen(registryTooManyFromAddress), sizeof(RegPacket{}.u.error.reason));
}

// Accounts made over the line are bounded in all while the service runs, whichever addresses
// make them, and one deleted gives no room back; the fixture's and the service's own players
// count against nothing.
TEST(ServiceRegistry, AccountsMadeOverTheLineAreBoundedInAll) {
    TestClock clock;
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,PW\n"), 0);
    Registrar registrar{registry};
    constexpr size_t kAll = ServiceRegistry::kAccountsOverTheLine;
    constexpr int kPerAddress = ServiceRegistry::kRegistrationsPerAddress;
    // Fills the total with a new address for each batch, so the bound per address never gets in
    // the way while the clock stands still. The last batch takes only what is left when kAll is
    // not a multiple of kPerAddress.
    for (size_t made = 0, address = 0; made < kAll; made += kPerAddress, ++address) {
        const int count = int(std::min<size_t>(kPerAddress, kAll - made));
        ASSERT_TRUE(registrar.from("10.1." + std::to_string(address), count).empty()) << made;
    }
    EXPECT_EQ(registry.registeredOverTheLine(), kAll);
    const std::string none = "Rerror " + std::string(registryNoMoreAccounts);
    EXPECT_EQ(registrar.from("10.2.0.1", 1), std::vector<std::string>{none}) << "a new address";
    // Two windows later nothing would count against an address any more, so a refusal now can come
    // only from the bound on the total.
    pc_clock_advance_ms(2 * ServiceRegistry::kRegistrationWindowMs);
    EXPECT_EQ(registrar.from("10.2.0.1", 1), std::vector<std::string>{none}) << "hours later";

    // One of them signs on and deletes his account: still no room.
    RegistryVisit his;
    // A copy, not a reference: the registry's own record goes with the delete below.
    const player n0 = *registry.find("N0");
    ASSERT_EQ(summary(registry.handle(arrive(n0.id, "N0", "PW"), his)), "Rarrived N0");
    (void)registry.handle(objectRequest(Pdelete, "N0", "PW"), his);
    ASSERT_EQ(registry.find("N0"), nullptr);
    EXPECT_EQ(registrar.from("10.2.0.1", 1), std::vector<std::string>{none}) << "after a delete";
    EXPECT_NE(registry.addPlayer("BOB", "PW"), 0) << "the service's own";
    // ALF from the fixture, the kAll made over the line less the deleted N0, and BOB, who was
    // added although the total was used up.
    EXPECT_EQ(registry.users().size(), 1 + kAll - 1 + 1);
    EXPECT_LT(std::strlen(registryNoMoreAccounts), sizeof(RegPacket{}.u.error.reason));
}

// A request that names a player by nickname (or a user by id) goes straight to him: it looks
// at as many rows among 10,000 players as among 10, and nicknames still match exactly.
TEST(ServiceRegistry, APlayerNamedIsFoundWithoutLookingThroughTheOthers) {
    // Packs a user record instead of a player and names the object "user". An empty nickname with
    // an id set, or id 0 with a nickname, chooses which of the two the find goes by.
    const auto userFind = [](int32_t id, const char* nickname) {
        static std::deque<std::vector<uint8_t>> lines;
        lines.emplace_back(kRecordLineMax);
        user record{};
        record.id = id;
        std::strcpy(record.nickname, nickname);
        RegPacket p{};
        p.kind = Pfind;
        std::strcpy(p.u.obj.object, "user");
        p.u.obj.size = user_pack(&record, lines.back().data());
        p.u.obj.data = lines.back().data();
        return p;
    };
    RegPacket leave{};
    leave.kind = Pleave;
    struct Row {
        // A function instead of a finished packet, because ALF's id is known only once the
        // registry of that round is loaded; each round calls it anew.
        std::function<RegPacket(int32_t alf)> request;
        std::string reply; // its summary, or its kind alone
        const char* why;
    } const rows[] = {
        {[](int32_t) { return objectRequest(Pfind, "ALF"); }, "Rfind ALF", "a find"},
        {[](int32_t) { return objectRequest(Pfind, "alf"); },
         "Rerror " + std::string(registryUnknownNickname), "nicknames match exactly"},
        {[](int32_t) { return objectRequest(Pfind, "NOBODY"); },
         "Rerror " + std::string(registryUnknownNickname), "a find of nobody"},
        {[](int32_t) { return objectRequest(Pcreate, "NEWBIE", "PW"); }, "Rcreate NEWBIE",
         "a registration"},
        {[](int32_t) { return objectRequest(Pcreate, "alf", "PW"); }, "Rcreate alf",
         "a registration that differs in case alone"},
        {[](int32_t) { return objectRequest(Pcreate, "ALF", "PW"); },
         "Rerror " + std::string(registryNicknameTaken), "a taken nickname"},
        {[&](int32_t) { return userFind(0, "ALF"); }, "Rfind", "a user by nickname"},
        {[&](int32_t alf) { return userFind(alf, ""); }, "Rfind", "a user by id"},
        {[](int32_t alf) { return arrive(alf, "ALF", "SECRET"); }, "Rarrived ALF", "a sign-on"},
        {[&](int32_t) { return leave; }, "(none)", "a sign-off"},
    };
    // What each row looked at, among few players and among many.
    std::vector<size_t> looked[2];
    const int sizes[2] = {10, 10000};
    for (int k = 0; k < 2; ++k) {
        ServiceRegistry registry;
        std::string fixture = "ALF,SECRET\n";
        for (int i = 0; i < sizes[k]; ++i) fixture += "P" + std::to_string(i) + ",PW\n";
        ASSERT_EQ(registry.loadText(fixture), 0);
        const int32_t alf = registry.find("ALF")->id;
        RegistryVisit visit;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.why);
            // Taken after the find that fetched ALF's id, so only the rows looked at by this one
            // request are counted.
            const size_t before = registry.looked();
            std::string reply = summary(registry.handle(row.request(alf), visit));
            looked[k].push_back(registry.looked() - before);
            // Ids differ with the players before them: the nickname says whom it found.
            if (const size_t slash = reply.find('/'); slash != std::string::npos)
                reply.erase(slash);
            EXPECT_EQ(reply, row.reply);
        }
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].why);
        // Equal counts show that the work does not grow with the players; the limit of 4 below
        // also rules out a count that is the same in both rounds but large.
        EXPECT_EQ(looked[1][i], looked[0][i]) << "among 10,000 as among 10";
        EXPECT_LE(looked[1][i], 4u);
    }
}

TEST(ServiceRegistry, AnotherPlayersRecordComesWithoutHisPassword) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET,cv=Plays white\nBOB,PW\n"), 0);
    // Returns the record as the client would unpack it, or an empty one if the reply is no Rfind.
    // It uses EXPECT throughout because GoogleTest's ASSERT macros work only in functions that
    // return void.
    auto found = [&](RegistryVisit& visit, const char* nickname) {
        std::vector<RegPacket> replies = registry.handle(objectRequest(Pfind, nickname), visit);
        player record{};
        EXPECT_EQ(replies.size(), 1u);
        if (!replies.empty() && replies[0].kind == Rfind) {
            EXPECT_GT(player_unpack(replies[0].u.obj.data, &record, replies[0].u.obj.size), 0);
        }
        return record;
    };
    // Two connections: the first never signs on, the second does so as BOB. What a find reveals
    // depends on the visit it comes over, so they must not share one.
    RegistryVisit before, bob;
    EXPECT_STREQ(found(before, "ALF").password, "SECRET") << "the log-on compares it";
    ASSERT_EQ(summary(registry.handle(arrive(registry.find("BOB")->id, "BOB", "PW"), bob)),
              "Rarrived BOB");
    const player alf = found(bob, "ALF");
    EXPECT_STREQ(alf.password, "") << "BOB looks at ALF's CV";
    EXPECT_STREQ(alf.cv, "Plays white");
    EXPECT_STREQ(alf.nickname, "ALF");
    EXPECT_STREQ(found(bob, "BOB").password, "PW") << "his own";
    EXPECT_STREQ(registry.find("ALF")->password, "SECRET") << "the registry keeps it";
}

TEST(ServiceRegistry, PacketBytesInAndOut) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
    RegistryVisit visit;
    std::vector<std::string> requests;
    RegPacket find = objectRequest(Pfind, "ALF");
    uint8_t bytes[kRegPackedMax];
    int32_t n = reg_pack(&find, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    auto replies = RegistrySession::answer(registry, visit, bytes, n, &requests);
    ASSERT_EQ(replies.size(), 1u);
    RegPacket back;
    // Unpacking must use up exactly the bytes sent, so a reply with anything left over at its end
    // fails as well.
    ASSERT_EQ(reg_unpack(replies[0].data(), &back, int32_t(replies[0].size())),
              int32_t(replies[0].size()));
    EXPECT_EQ(back.kind, Rfind);

    // Bytes that do not unpack are answered too, naming the request by its kind byte; no
    // bytes at all name nothing.
    replies = RegistrySession::answer(registry, visit, bytes, n - 1, &requests);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(reg_unpack(replies[0].data(), &back, int32_t(replies[0].size())),
              int32_t(replies[0].size()));
    EXPECT_EQ(back.kind, Rerror);
    EXPECT_EQ(back.u.error.cmd, Pfind);
    EXPECT_STREQ(back.u.error.reason, "Request does not unpack");
    EXPECT_TRUE(RegistrySession::answer(registry, visit, nullptr, 0, &requests).empty());
    // Each call adds one entry to the list, the empty one too, although it got no reply.
    EXPECT_EQ(requests, (std::vector<std::string>{"Pfind", "(unpackable)", "(unpackable)"}));
}

TEST(ServiceRegistry, DatabaseRequestsAreToldWithTheirRecordsButNoPasswords) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
    RegistryVisit visit;
    std::vector<std::string> requests, records;
    // The update carries an empty password and the find a real one, so the find is the one that
    // shows the password being left out.
    for (RegPacket p : {objectRequest(Pfind, "ALF", "SECRET"), objectRequest(Pupdate, "ALF", "")}) {
        uint8_t bytes[kRegPackedMax];
        int32_t n = reg_pack(&p, bytes, sizeof bytes);
        ASSERT_GT(n, 0);
        (void)RegistrySession::answer(registry, visit, bytes, n, &requests, &records);
    }
    RegPacket close{};
    close.kind = Pclose;
    // A close carries a number and no record, so it must appear among the requests but not among
    // the records.
    close.u.fid = 9;
    uint8_t bytes[kRegPackedMax];
    int32_t n = reg_pack(&close, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    (void)RegistrySession::answer(registry, visit, bytes, n, &requests, &records);
    EXPECT_EQ(requests.size(), 3u);
    ASSERT_EQ(records.size(), 2u) << "database requests only";
    EXPECT_EQ(records[0].rfind("Pfind player", 0), 0u) << records[0];
    EXPECT_NE(records[0].find("nickname='ALF'"), std::string::npos) << records[0];
    EXPECT_EQ(records[0].find("SECRET"), std::string::npos) << records[0];
    EXPECT_EQ(records[1].rfind("Pupdate player", 0), 0u) << records[1];
}

TEST(ServiceRegistry, AConnectionThatGoesEndsItsVisit) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
    {
        RegistrySession session(registry);
        // The sign-on has to go into the session's own visit, as that is the one ended when the
        // session is destroyed at the closing brace. The const_cast allows calling handle
        // directly, without packing bytes for the session.
        RegistryVisit& visit = const_cast<RegistryVisit&>(session.visit());
        (void)registry.handle(arrive(registry.find("ALF")->id, "ALF", "SECRET"), visit);
        EXPECT_TRUE(registry.online("ALF"));
    }
    EXPECT_FALSE(registry.online("ALF")) << "a dropped line does not leave the player signed on";
}

TEST(ServiceRegistry, ThePlayerSetsHisDetailsButNeverTheRegistrysMarksOnHim) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
    RegistryVisit visit;
    // Repacks a request with both marks set and a CV, keeping its nickname and password. The new
    // record goes into a buffer of its own, since the longer CV changes the packed size.
    auto withMarks = [](RegPacket packet, const char* cv) {
        player record{};
        EXPECT_GT(player_unpack(packet.u.obj.data, &record, packet.u.obj.size), 0);
        record.suspect = 'Y';
        record.blacklisted = 'Y';
        std::strcpy(record.cv, cv);
        static std::deque<std::vector<uint8_t>> lines;
        lines.emplace_back(kRecordLineMax);
        packet.u.obj.size = player_pack(&record, lines.back().data());
        packet.u.obj.data = lines.back().data();
        return packet;
    };
    ASSERT_EQ(registry.handle(withMarks(objectRequest(Pcreate, "NEW", "PW"), "hi"), visit)[0].kind,
              Rcreate);
    // The marks sent as 'Y' are dropped on a new player, who starts with none, while the CV from
    // the same record is kept.
    EXPECT_EQ(registry.find("NEW")->suspect, 0);
    EXPECT_EQ(registry.find("NEW")->blacklisted, 0);
    EXPECT_STREQ(registry.find("NEW")->cv, "hi");

    // Taken after NEW was created and read again after the update, so the checks below rely on the
    // update changing ALF's record in place.
    player* alf = const_cast<player*>(registry.find("ALF"));
    // 'S' and 'B' differ both from the 'Y' in the request and from zero, so the checks at the end
    // would notice a mark that was overwritten as well as one that was cleared.
    alf->suspect = 'S';
    alf->blacklisted = 'B';
    ASSERT_EQ(registry.handle(arrive(alf->id, "ALF", "SECRET"), visit)[0].kind, Rarrived);
    RegPacket update = withMarks(objectRequest(Pupdate, "ALF", "NEWPW"), "changed");
    ASSERT_EQ(registry.handle(update, visit)[0].kind, Rupdate);
    EXPECT_STREQ(alf->cv, "changed");
    EXPECT_STREQ(alf->password, "NEWPW");
    EXPECT_EQ(alf->suspect, 'S');
    EXPECT_EQ(alf->blacklisted, 'B');
}
