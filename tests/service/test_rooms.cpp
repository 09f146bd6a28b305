/*
 * Checks the client's room layer without a service: requests are handed straight to a Player or
 * Room, and the packets they send are read from the link's stream. Packets made up as the
 * service's replies go in the same way, and the answers they cause are drained from "A". Further
 * tests call the database and event functions of the API directly. The launch tests swap the
 * global vkLine for a recorder and run a real child program in a temporary directory, so they must
 * put back both the line and the working directory.
 */
#include "client2_support.h"

#include "message/Channel.h"
#include "message/RecordTable.h"
#include "service/Player.h"
#include "service/Room.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
// Calls service() on a process directly, with no loop in between, so the effects of a request or
// reply can be checked on the next line. The packets pile up over a test, so indexes into sent()
// count from its start.
class RoomTest : public ::testing::Test {
  protected:
    ListenLink link;
    std::vector<SentPacket>& sent() { return link.stream->packets; }
    void deliver(Process& p, Message&& m) { p.service(&m); }
    void reply(Process& p, const RegPacket& packet) {
        V2A v = replyOf(packet);
        p.service(&v);
    }
};

// Locking in takes two steps: Ulockin sends Plockin to the service, and the Rlockin that comes
// back gives the player its Room and the screen its Alockin.
TEST_F(RoomTest, PlayerMakesOneRoomOnLockin) {
    Player player(Address(1));
    deliver(player, Ulockin(77));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Plockin);
    EXPECT_EQ(int32_t(sent()[0].packet.u.id), 77);
    RegPacket lock = packetOf(Rlockin);
    lock.u.id = 77;
    reply(player, lock);
    ASSERT_NE(player.child(), nullptr);
    EXPECT_EQ(player.child()->room(), 77);
    EXPECT_EQ(link.drainA(), std::vector<std::string>{"Alockin"});
    Room* first = player.child();
    lock.u.id = 78;
    reply(player, lock); // a second lock-in while in a room is ignored
    EXPECT_EQ(player.child(), first);
    EXPECT_TRUE(link.drainA().empty());
}

// Texts too long for their packet fields are cut, not refused: a nick of 26 letters to 20, a text
// of 200 to 127, a parameter name of 19 to 15. The fields are read here as C strings, so each cut
// must leave room for the terminator.
TEST_F(RoomTest, RoomRequestsCarryTheRoomAndCutTexts) {
    Room room(Address(1), 42);
    deliver(room,
            Umessage(String("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), String(std::string(200, 't').c_str())));
    deliver(room, Usetparam(String("a-name-of-twenty-ch"), String("v")));
    deliver(room, Ulockout());
    deliver(room, Ucancel());
    deliver(room, Ustart());
    deliver(room, Uaccept(5, String("BOB")));
    ASSERT_EQ(sent().size(), 6u);
    const RegPacket& msg = sent()[0].packet;
    EXPECT_EQ(msg.kind, Pmessage);
    EXPECT_EQ(std::string(msg.u.msg.nick), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(std::string(msg.u.msg.text), std::string(127, 't'));
    EXPECT_EQ(sent()[1].packet.kind, Psetparam);
    EXPECT_EQ(int32_t(sent()[1].packet.u.param.pid), 42);
    EXPECT_EQ(std::string(sent()[1].packet.u.param.name), "a-name-of-twent");
    struct Case {
        size_t at;
        uint8_t kind;
    } ids[] = {{2, Plockout}, {3, Pcancel}};
    for (const Case& c : ids) {
        EXPECT_EQ(sent()[c.at].packet.kind, c.kind);
        EXPECT_EQ(int32_t(sent()[c.at].packet.u.id), 42);
    }
    // Pstart carries the room's number in match.offer, unlike the lock-out and the cancel, which
    // carry it in id.
    EXPECT_EQ(sent()[4].packet.kind, Pstart);
    EXPECT_EQ(int32_t(sent()[4].packet.u.match.offer), 42);
    EXPECT_EQ(sent()[5].packet.kind, Paccept);
    EXPECT_EQ(std::string(sent()[5].packet.u.choice.nick), "BOB");
}

TEST_F(RoomTest, PlayCarriesTheMatchAndASignedCode) {
    Room room(Address(1), 9);
    // 0x85 is 133, and as a signed byte 133 - 256 = -123. Widening to 16 bits has to keep the
    // sign, or the code would go out as 133.
    deliver(room, Uplay(int16_t(int8_t(0x85))));
    RegPacket start = packetOf(Lstart);
    // The room remembers the match number from Lstart: the play sent before it carries 0, the one
    // after it 3131.
    start.u.match.matchid = 3131;
    reply(room, start);
    deliver(room, Uplay(7));
    std::vector<const Cplay*> plays;
    // Cplay is a message of its own and not a registry packet, so it is looked for among the
    // stream's other messages.
    for (auto& m : link.stream->others) {
        if (auto* p = message_cast<Cplay>(m.get())) plays.push_back(p);
    }
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0]->matchid, 0);
    EXPECT_EQ(plays[0]->code, int16_t(-123));
    EXPECT_EQ(plays[1]->matchid, 3131);
    EXPECT_EQ(plays[1]->room, 9);
    EXPECT_EQ(link.drainA(), std::vector<std::string>{"Astart"});
}

// Each notice gives one answer of its own, except Rlockin, which a Room that already exists takes
// in silence. Rerror comes out as Merror.
TEST_F(RoomTest, NoticesBecomeAnswers) {
    Room room(Address(1), 9);
    struct Case {
        uint8_t kind;
        const char* answer;
    } cases[] = {
        {Lsetparam, "Asetparam"},   {Larrived, "Aarrived"},       {Lcancel, "Acancel"},
        {Lleft, "Aleft"},           {Lendplay, "Aendplay"},       {Lmessage, "Amessage"},
        {Rwithdrawn, "Awithdrawn"}, {Roffer, "Aoffer"},           {Rretract, "Aretract"},
        {Raccept, "Aaccept"},       {Rreject, "Areject"},         {Lselect, "Aselect"},
        {Ldeselect, "Adeselect"},   {Rretraction, "Aretraction"}, {Rlockin, nullptr},
        {Rerror, "Merror"},
    };
    for (const Case& c : cases) {
        RegPacket p = packetOf(c.kind);
        if (c.kind == Lleft) std::strcpy(p.u.leave.reason, "gone home");
        if (c.kind == Raccept) {
            p.u.choice.pid = 12;
            std::strcpy(p.u.choice.nick, "CAT");
            std::strcpy(p.u.choice.reason, "not passed on");
        }
        reply(room, p);
        auto got = link.drainA();
        if (!c.answer) {
            EXPECT_TRUE(got.empty()) << int(c.kind);
            continue;
        }
        ASSERT_EQ(got, std::vector<std::string>{c.answer}) << int(c.kind);
        // drainA returns only names; the message itself stays last in link.answers. message_cast
        // gives null for other kinds, so the field checks run only on the rows they belong to.
        if (auto* a = message_cast<Aaccept>(link.answers.back().get())) {
            EXPECT_EQ(a->pid, 12);
            EXPECT_EQ(a->nick, String("CAT"));
        }
        if (auto* a = message_cast<Aleft>(link.answers.back().get())) {
            EXPECT_EQ(a->reason, String("gone home"));
        }
    }
}

TEST_F(RoomTest, LockoutEndsOnlyTheRoom) {
    Player player(Address(1));
    RegPacket lock = packetOf(Rlockin);
    lock.u.id = 5;
    reply(player, lock);
    ASSERT_NE(player.child(), nullptr);
    // The Room answers Alockout itself, but the Player lets go of it only when it services the
    // room's report. No loop runs here, so the test empties the queue by hand.
    reply(*player.child(), packetOf(Rlockout));
    EXPECT_EQ(link.drainA(), (std::vector<std::string>{"Alockin", "Alockout"}));
    // The room's report reaches the player through "I".
    while (vkI->ready() > 0) {
        // read() hands over the message, which is freed once the player has serviced it.
        std::unique_ptr<Message> m(vkI->read());
        player.service(m.get());
    }
    EXPECT_EQ(player.child(), nullptr);
    deliver(player, Ulockout()); // Room-only requests reach the player again: Mproto
    EXPECT_EQ(link.drainA(), std::vector<std::string>{"Mproto"});
}

// A type that names no table is a bad argument even with a good record, while a good type with a
// null record gives the failure text of the operation called. Neither may send a packet.
TEST_F(RoomTest, DatabaseRequestsFailCleanly) {
    player p{};
    std::strcpy(p.nickname, "ALF");
    struct Case {
        int32_t (*call)(int32_t, const void*);
        int32_t type;
        const void* record;
        const char* text;
    } cases[] = {
        {dbFind, 22, &p, vkTextBadArgument},        {dbUpdate, -1, &p, vkTextBadArgument},
        {dbCreate, 3, nullptr, vkTextCreateFailed}, {dbUpdate, 3, nullptr, vkTextUpdateFailed},
        {dbDelete, 3, nullptr, vkTextDeleteFailed}, {dbFind, 3, nullptr, vkTextFindFailed},
    };
    for (const Case& c : cases) {
        // Cleared so that the text left by the row before cannot pass for this one's.
        vkErrorText = nullptr;
        EXPECT_EQ(c.call(c.type, c.record), -1);
        EXPECT_EQ(vkErrorText, c.text);
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(dbDelete(RECORD_player, &p), 0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Pdelete);
    EXPECT_EQ(std::string(sent()[0].packet.u.obj.object), "player");
    // With the link down a well-formed request fails in the call itself, and no answer follows on
    // "A".
    link.cut();
    club c{};
    EXPECT_EQ(dbCreate(RECORD_club, &c), -1);
    EXPECT_EQ(vkErrorText, vkTextOperationFailed);
    EXPECT_TRUE(link.drainA().empty());
}

// Events come out in the order the answers went in, and a nick of 25 characters is cut to 20.
TEST_F(RoomTest, EventsCarryTheAnswersFields) {
    vkA->write(Aoffer(31, String("A-NICK-LONGER-THAN-TWENTY")));
    vkA->write(Asetparam(String("speed"), String("fast")));
    vkA->write(Merror(String("no room")));
    vkA->write(Aplay());
    vkEvent e{};
    EXPECT_EQ(vkGetEvent(&e), kEventOffer);
    EXPECT_EQ(int32_t(e.u.choice.id), 31);
    EXPECT_EQ(std::string(e.u.choice.nick), "A-NICK-LONGER-THAN-T");
    EXPECT_EQ(vkGetEvent(&e), kEventSetParam);
    EXPECT_EQ(std::string(e.u.param.name), "speed");
    EXPECT_EQ(std::string(e.u.param.value), "fast");
    EXPECT_EQ(vkGetEvent(&e), kEventError);
    const char* text = e.u.text;
    EXPECT_STREQ(text, "no room");
    // Taking the play event is what switches game mode on; vkGameEnd switches it off. gameMode is
    // global, so leaving it at 1 would make guarded calls fail in later tests.
    EXPECT_EQ(vkGetEvent(&e), kEventPlay);
    EXPECT_EQ(gameMode, 1);
    EXPECT_EQ(vkOffer(1), -1); // guarded calls fail in game mode
    EXPECT_EQ(vkErrorText, vkTextOperationFailed);
    EXPECT_EQ(vkGameEnd(), 0);
    EXPECT_EQ(gameMode, 0);
    EXPECT_EQ(vkGameSend(reinterpret_cast<const uint8_t*>("x"), 1, 2), -1);
}

// The launch tests run the stand-in game from a directory of their own.
class SpawnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("vk-spawn-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir / "game");
        std::filesystem::copy_file(VK_BINARY_DIR "/peers/vk_testgame", m_dir / "game" / "play",
                                   std::filesystem::copy_options::overwrite_existing);
        m_before = std::filesystem::current_path();
        m_line = vkLine;
        // The recorder in place of the real line: the log gets S for a suspend, R for a resume,
        // and W with the length for a block of filler.
        vkLine = VkLine{suspend, resume, write, nullptr, started};
        s_log.clear();
    }
    void TearDown() override {
        vkLine = m_line;
        // Leaves the test's directory before it is removed, in case a failed launch left the
        // process inside it.
        std::filesystem::current_path(m_before);
        std::filesystem::remove_all(m_dir);
    }
    std::string out() {
        std::ifstream in(m_dir / "game" / "game.out");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int32_t suspend() { return s_log += "S", 0; }
    static int32_t resume() { return s_log += "R", 0; }
    // Logs a block as filler only if every byte is 0x57, and as "?" otherwise, so stray data would
    // spoil the expected log. Returning n reports the whole block as written.
    static int32_t write(const uint8_t* data, int32_t n) {
        bool filler = true;
        for (int32_t i = 0; i < n; ++i) filler = filler && data[i] == 0x57;
        s_log += filler ? "W" + std::to_string(n) : "?";
        return n;
    }
    static bool started() { return true; }
    // Static because the hooks are plain functions with no object to reach; it outlives each test,
    // so SetUp empties it.
    static inline std::string s_log;
    std::filesystem::path m_dir, m_before;
    VkLine m_line;
};

// The drive prefix is dropped before the directory is entered, and the result is the game's own
// exit status, 3. The space and the semicolon must arrive unchanged, which they would not if a
// shell split the arguments.
TEST_F(SpawnTest, RunsTheGameInItsDirectoryWithItsArguments) {
    std::string dir = (m_dir / "game").string();
    const char* args[] = {"play", "exit=3", "two words", ";rm -rf x", nullptr};
    EXPECT_EQ(vkSpawnGame(("C:" + dir).c_str(), args, 'M'), 3);
    EXPECT_EQ(out(),
              "dir=" + dir + "\narg=play\narg=exit=3\narg=two words\narg=;rm -rf x\nline=none\n");
    EXPECT_EQ(std::filesystem::current_path(), m_before);
    EXPECT_EQ(s_log, ""); // not a line game
}

TEST_F(SpawnTest, LineGameBorrowsTheLineAndFillsItAfterwards) {
    std::string dir = (m_dir / "game").string();
    const char* args[] = {"play", nullptr};
    EXPECT_EQ(vkSpawnGame(dir.c_str(), args, 'N'), 0);
    // The filler comes after the resume, since only then is the line the client's again: four
    // blocks of 256, 1024 bytes in all.
    EXPECT_EQ(s_log, "SRW256W256W256W256");
    s_log.clear();
    const char* missing[] = {"nothere", nullptr};
    EXPECT_EQ(vkSpawnGame(dir.c_str(), missing, 'N'), -1);
    EXPECT_EQ(vkErrorText, vkTextNotFound);
    EXPECT_EQ(s_log, "SRW256W256W256W256"); // the line comes back also when nothing ran
}

TEST_F(SpawnTest, FailuresAreReportedAndTheDirectoryRestored) {
    std::string dir = (m_dir / "game").string();
    const char* onPath[] = {"true", nullptr}; // on the search path, not in the game's directory
    EXPECT_EQ(vkSpawnGame(dir.c_str(), onPath, 'A'), -1);
    EXPECT_EQ(vkErrorText, vkTextNotFound);
    // The file is there but has lost its execute permission, which must be told apart from a
    // missing one: spawn failed, not "not found".
    std::filesystem::permissions(m_dir / "game" / "play", std::filesystem::perms::owner_read);
    const char* notRunnable[] = {"play", nullptr};
    EXPECT_EQ(vkSpawnGame(dir.c_str(), notRunnable, 'I'), -1);
    EXPECT_EQ(vkErrorText, vkTextSpawnFailed);
    // Even for a line game the directory is entered before the line is suspended, so this failure
    // leaves the log empty, unlike a missing program.
    EXPECT_EQ(vkSpawnGame((dir + "/none").c_str(), notRunnable, 'N'), -1);
    EXPECT_EQ(vkErrorText, vkTextChdirFailed);
    EXPECT_EQ(s_log, ""); // the line was never touched
    EXPECT_EQ(std::filesystem::current_path(), m_before);
    vkLine.started = nullptr; // no stack: a line game cannot start
    EXPECT_EQ(vkSpawnGame(dir.c_str(), notRunnable, 'N'), -1);
    EXPECT_EQ(vkErrorText, vkTextOperationFailed);
}

// The drive is the letter's place in the alphabet in either case, so C gives 3 and z gives 26.
// Without a letter followed by a colon, as in "GAMES", "1:x" or an empty path, it is -1.
TEST(SpawnDrive, DriveOfAPath) {
    struct Case {
        const char* path;
        int drive;
    } cases[] = {{"C:\\GAMES", 3}, {"a:", 1}, {"z:x", 26}, {"GAMES", -1}, {"", -1}, {"1:x", -1}};
    for (const Case& c : cases) EXPECT_EQ(vkDriveOf(c.path), c.drive) << c.path;
}
} // namespace
