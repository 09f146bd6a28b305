// Pages and files over the whole road: the client API's requests cross the real stack to the
// test service, whose pieces come back through the service processes to the page viewer's
// chunk routine and, for files, to the screens on "A".
#include "base/Block.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/api.h"
#include "service/chunk_hook.h"
#include "tools/road.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// What the chunk routine was handed, one entry a call; data is empty for the end marker.
struct Chunk {
    int32_t number;
    bool hasData;
    Bytes data;
};
std::vector<Chunk> g_chunks;

void recordChunk(int32_t number, const uint8_t* data, int32_t length) {
    g_chunks.push_back({number, data != nullptr, data ? Bytes(data, data + length) : Bytes()});
}

// A file piece as a screen reads it from "A".
struct Piece {
    std::string name;
    int32_t length;
    Bytes data;
};

Bytes pattern(size_t n, uint8_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 13 + seed);
    return out;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ContentRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        g_chunks.clear();
        folder = fs::path(::testing::TempDir()) /
                 ("vk-content-road-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(road.ready()) << road.problem();
        road.options.content_dir = folder.string();
        html_set_chunk_hook(recordChunk);
    }
    void TearDown() override {
        html_set_chunk_hook(nullptr);
        if (vkState.connected) (void)vkDisconnect();
        vkWaitLimits = VkWaitLimits{};
        fs::remove_all(folder);
    }
    void signOn() {
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
        ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
        (void)drainA(); // what the sign-on left for the screens
    }
    // Polls both sides until done holds, one pass of the main loop at a time: "A" holds
    // about two file pieces, so the screens' side (done) must read it between polls, as the
    // main loop does. The bound counts passes, never real time: the pieces cross a real TCP
    // connection, and a busy machine takes longer over each pass, but a file takes a few.
    template <class Done> bool until(Done done) {
        for (int pass = 0; pass < 20000; ++pass) {
            if (done()) return true;
            road.settle(1);
        }
        return done();
    }
    bool pageEnded(int32_t number) {
        for (const Chunk& c : g_chunks)
            if (c.number == number && !c.hasData) return true;
        return false;
    }
    // Everything on "A", read as a screen would; file pieces are kept in pieces.
    std::vector<std::string> drainA() {
        std::vector<std::string> kinds;
        while (vkA && vkA->ready() > 0) {
            std::unique_ptr<Message> m(vkA->read());
            if (!m) break;
            kinds.push_back(messageName(m->kind()));
            if (auto* f = message_cast<AloadFile>(m.get())) {
                const uint8_t* d = f->data.data();
                pieces.push_back({f->name.c_str(), f->length, Bytes(d, d + f->data.length())});
            }
        }
        return kinds;
    }
    bool fileEnded() {
        std::vector<std::string> seen = drainA();
        kinds.insert(kinds.end(), seen.begin(), seen.end());
        for (const Piece& p : pieces)
            if (p.length == 0) return true;
        return false;
    }

    Road road{"ALF,SECRET\n"};
    fs::path folder;
    std::vector<Piece> pieces;
    std::vector<std::string> kinds;
};
} // namespace

TEST_F(ContentRoadTest, APageArrivesInOrderThroughTheChunkRoutine) {
    Bytes page = pattern(3 * ServiceContent::pieceBytes + 100, 5);
    writeFile(folder / "news.htm", page);
    signOn();
    ASSERT_EQ(vkRequestChunk("http:///news.htm", 7), 0);
    ASSERT_TRUE(until([&] { return pageEnded(7); })) << "the page's end never came";
    ASSERT_EQ(g_chunks.size(), 5u) << "four pieces and the end";
    Bytes joined;
    for (size_t i = 0; i + 1 < g_chunks.size(); ++i) {
        EXPECT_EQ(g_chunks[i].number, 7);
        EXPECT_TRUE(g_chunks[i].hasData);
        EXPECT_LE(g_chunks[i].data.size(), size_t(ServiceContent::pieceBytes));
        joined.insert(joined.end(), g_chunks[i].data.begin(), g_chunks[i].data.end());
    }
    EXPECT_EQ(joined, page) << "the bytes, in order";
    EXPECT_FALSE(g_chunks.back().hasData) << "the end comes last";
    EXPECT_TRUE(g_chunks.back().data.empty());

    // A page the service does not have still ends, with nothing before the end.
    g_chunks.clear();
    ASSERT_EQ(vkRequestChunk("http:///../news.htm", 8), 0);
    ASSERT_TRUE(until([&] { return pageEnded(8); }));
    ASSERT_EQ(g_chunks.size(), 1u);
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->content().refusals().size(), 1u);
    EXPECT_EQ(session->content().refusals()[0], "http:///../news.htm: outside the content folder");
}

TEST_F(ContentRoadTest, AFormBringsItsFileWhole) {
    Bytes file = pattern(2 * ServiceContent::pieceBytes + 1, 9);
    writeFile(folder / "files" / "upgrade.zip", file);
    signOn();
    ASSERT_EQ(vkSubmitForm("http:///files/upgrade.zip", "nick=ALF&ok=1"), 0);
    ASSERT_TRUE(until([&] { return fileEnded(); })) << "the file's end never came";
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "AsubmitForm") << "the screen hears of the form first";
    Bytes joined;
    ASSERT_EQ(pieces.size(), 4u) << "three pieces and the end";
    for (const Piece& p : pieces) {
        EXPECT_EQ(p.name, "upgrade.zip");
        EXPECT_EQ(size_t(p.length), p.data.size());
        joined.insert(joined.end(), p.data.begin(), p.data.end());
    }
    EXPECT_EQ(pieces.back().length, 0);
    EXPECT_EQ(joined, file) << "the file arrives whole";
    EXPECT_EQ(vkErrors.lastResult(), 0) << "no piece overflowed \"A\"";
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->content().forms().size(), 1u);
    EXPECT_EQ(session->content().forms()[0].action, "http:///files/upgrade.zip");
    EXPECT_EQ(session->content().forms()[0].text, "nick=ALF&ok=1");
}

TEST_F(ContentRoadTest, LengthsBeyondTheirBlockAreCutOnTheClientSide) {
    signOn();
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);
    // Messages that claim more than they carry: only the carried bytes may reach a receiver.
    session->send(PloadChunk(3, Block("abc", 3), 3000));
    session->send(PloadChunk(3, Block(), 5));
    session->send(PloadFile(String("c.bin"), Block("xyz", 3), 900));
    session->send(PloadFile(String("c.bin"), Block("q", 1), -4));
    ASSERT_TRUE(until([&] { return fileEnded(); }));
    ASSERT_EQ(g_chunks.size(), 2u);
    EXPECT_EQ(g_chunks[0].data, (Bytes{'a', 'b', 'c'})) << "cut to the block";
    EXPECT_FALSE(g_chunks[1].hasData) << "a length with no bytes behind it ends the page";
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].length, 3) << "cut to the block";
    EXPECT_EQ(pieces[0].data, (Bytes{'x', 'y', 'z'}));
    EXPECT_EQ(pieces[1].length, 0) << "a negative length is no piece: it ends the file";
    EXPECT_TRUE(pieces[1].data.empty());
}
