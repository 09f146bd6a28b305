#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {
RegPacket objectRequest(uint8_t kind, const char* nickname, const char* password = "") {
    // Each request keeps its own bytes: a table holds many at once.
    static std::deque<std::vector<uint8_t>> lines;
    lines.emplace_back(kRecordLineMax);
    uint8_t* line = lines.back().data();
    player record{};
    std::strcpy(record.nickname, nickname);
    std::strcpy(record.password, password);
    RegPacket p{};
    p.kind = kind;
    std::strcpy(p.u.obj.object, "player");
    p.u.obj.size = player_pack(&record, line);
    p.u.obj.data = line;
    return p;
}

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
    if (replies.empty()) return "(none)";
    const RegPacket& r = replies.front();
    std::string out = reg_kind_name(r.kind);
    if (r.kind == Rerror) out += " " + std::string(r.u.error.reason);
    if (r.kind == Rfind || r.kind == Rcreate) {
        player record{};
        if (player_unpack(r.u.obj.data, &record, r.u.obj.size) > 0) {
            out += " " + std::string(record.nickname) + "/" + std::to_string(record.id);
        }
    }
    if (r.kind == Rarrived) out += " " + std::string(r.u.arrive.nick);
    return out;
}
} // namespace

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
        ServiceRegistry registry;
        EXPECT_EQ(registry.loadText(row.text), row.result);
        if (row.result != 0) {
            EXPECT_NE(registry.error().find("line"), std::string::npos);
        }
    }
    ServiceRegistry registry;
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
    ASSERT_EQ(escaped.loadText("ALF,S,cv=one\\r\\n\\tcaf\\xE9 \\\\ \\q\\x4\n"
                               "BOB,S,cv=" +
                               std::string(190, 'c') + "\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n\n"),
              0)
        << escaped.error();
    EXPECT_STREQ(escaped.find("ALF")->cv, "one\r\n\tcaf\xE9 \\ \\q\\x4");
    EXPECT_EQ(escaped.find("BOB")->cv, std::string(190, 'c') + "\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(
        escaped.loadText("CAT,S,cv=" + std::string(191, 'c') + "\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n\n"),
        -1)
        << "201 bytes";
}

TEST(ServiceRegistry, RequestsTable) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\nCAT,MEOW,online\n"), 0);
    const int32_t alf = registry.find("ALF")->id;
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
    EXPECT_EQ(visit.playerId, alf);
    EXPECT_TRUE(registry.online("ALF"));

    RegPacket created = objectRequest(Pcreate, "NEWBIE", "PASS");
    std::string reply = summary(registry.handle(created, visit));
    ASSERT_NE(registry.find("NEWBIE"), nullptr);
    EXPECT_EQ(reply, "Rcreate NEWBIE/" + std::to_string(registry.find("NEWBIE")->id));
    EXPECT_STREQ(registry.find("NEWBIE")->password, "PASS");

    RegPacket leave{};
    leave.kind = Pleave;
    leave.u.leave.id = alf;
    std::strcpy(leave.u.leave.nick, "ALF");
    std::strcpy(leave.u.leave.reason, "User disconnected");
    EXPECT_TRUE(registry.handle(leave, visit).empty()) << "a leave gets no reply";
    EXPECT_EQ(visit.leaves, std::vector<std::string>{"User disconnected"});
    EXPECT_FALSE(registry.online("ALF"));
    EXPECT_EQ(summary(registry.handle(arrive(alf, "ALF", "SECRET"), visit)), "Rarrived ALF")
        << "signed on again after leaving";
}

TEST(ServiceRegistry, AnotherPlayersRecordComesWithoutHisPassword) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET,cv=Plays white\nBOB,PW\n"), 0);
    auto found = [&](RegistryVisit& visit, const char* nickname) {
        std::vector<RegPacket> replies = registry.handle(objectRequest(Pfind, nickname), visit);
        player record{};
        EXPECT_EQ(replies.size(), 1u);
        if (!replies.empty() && replies[0].kind == Rfind) {
            EXPECT_GT(player_unpack(replies[0].u.obj.data, &record, replies[0].u.obj.size), 0);
        }
        return record;
    };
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
    EXPECT_EQ(requests, (std::vector<std::string>{"Pfind", "(unpackable)", "(unpackable)"}));
}

TEST(ServiceRegistry, DatabaseRequestsAreToldWithTheirRecordsButNoPasswords) {
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
    RegistryVisit visit;
    std::vector<std::string> requests, records;
    for (RegPacket p : {objectRequest(Pfind, "ALF", "SECRET"), objectRequest(Pupdate, "ALF", "")}) {
        uint8_t bytes[kRegPackedMax];
        int32_t n = reg_pack(&p, bytes, sizeof bytes);
        ASSERT_GT(n, 0);
        (void)RegistrySession::answer(registry, visit, bytes, n, &requests, &records);
    }
    RegPacket close{};
    close.kind = Pclose;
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
    EXPECT_EQ(registry.find("NEW")->suspect, 0);
    EXPECT_EQ(registry.find("NEW")->blacklisted, 0);
    EXPECT_STREQ(registry.find("NEW")->cv, "hi");

    player* alf = const_cast<player*>(registry.find("ALF"));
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
