// The test service under abuse, over real loopback connections: a frame that never ends, a
// client that floods, one that never reads, connections that say nothing, too many of them,
// and thousands of reconnects. Through all of it the service holds no more than its bounds
// and a well-behaved client still logs on in its usual time.
#include "base/ErrorList.h"
#include "base/text.h"
#include "message/Buffer.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"
#include "peers/ServiceMessages.h"
#include "peers/ServiceServer.h"
#include "peers/ServiceTables.h"
#include "platform/clock.h"
#include "service/Browser.h"
#include "tests/peers/good_client.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using goodclient::Bytes;
using goodclient::connectTo;
using goodclient::framed;
using goodclient::GoodClient;
using goodclient::lineEnded;
using Clock = std::chrono::steady_clock;

// A test that runs this long has hung: a safety limit for the loops that wait on the real
// clock, far beyond what any of them takes on a slow machine (the longest took some 130 s
// under the sanitizers with two whole test runs sharing two processors); nothing is decided
// by it.
constexpr std::chrono::seconds kHung{300};
// What one turn moves from a link's queue towards the socket, while its frames still wait for
// their acknowledgement: a window of the longest frames, every byte escaped.
constexpr size_t kTurnOutput = ServiceLink::kWindow * 2 * (ServiceLink::kMaxPayload + 8);

class Abuse : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test clock stands still unless a test moves it: no link's probe gives up on a
        // client, and no line's deadline passes, while a slow or busy machine takes its time.
        pc_clock_manual(6000000);
        ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
        alf = registry.find("ALF");
        server.setFactory([this] { return std::make_unique<RegistrySession>(registry); });
        server.addDeadline(RegistrySession::matchEnds(registry));
        server.setLog([this](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(server.listen(0), 0);
    }
    void TearDown() override {
        pc_clock_system();
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }

    // The registry's sessions serve a folder of the test's own, empty or with the largest
    // file served, big.bin.
    void serveFolder(bool bigFile) {
        m_folder =
            std::filesystem::temp_directory_path() / ("vk_abuse_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        if (bigFile) {
            std::ofstream big(m_folder / "big.bin", std::ios::binary);
            std::string bytes(size_t(ServiceContent::fileLimit), '\0');
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + (i >> 9));
            big << bytes;
        }
        m_options.content_dir = m_folder.string();
        server.setFactory(
            [this] { return std::make_unique<RegistrySession>(registry, m_options); });
    }
    // Clients that each connect and send the block; their sockets.
    std::vector<int> sendFromEach(int clients, const Bytes& block) {
        std::vector<int> fds;
        for (int c = 0; c < clients; ++c) {
            fds.push_back(connectTo(server.port()));
            EXPECT_GE(fds.back(), 0);
            for (int p = 0; p < 100 && server.accepted() < uint64_t(fds.size()); ++p)
                (void)server.poll();
            EXPECT_EQ(::send(fds.back(), block.data(), block.size(), MSG_NOSIGNAL),
                      ssize_t(block.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // across the loopback
        return fds;
    }

    // Polls the server and the client until it has logged on (its player signed on, when it
    // has one) or the time is up; the time it took, or a negative duration when it did not.
    // The time only stops a test that hangs: it decides nothing.
    double logOn(GoodClient& client, double seconds = double(kHung.count())) {
        auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
            (void)server.poll();
            most = std::max(most, server.heldBytes());
            if (client.step()) return std::chrono::duration<double>(Clock::now() - start).count();
        }
        return -1;
    }
    // Sends the bytes round and round on a line of its own, reading nothing, until the server
    // drops the line (or 64 MB or a minute have gone); how many were sent. `most` keeps the
    // most the server held meanwhile.
    size_t sendUntilDropped(const Bytes& bytes) {
        const int fd = connectTo(server.port());
        EXPECT_GE(fd, 0);
        if (fd < 0) return 0;
        size_t sent = 0, at = 0;
        const auto start = Clock::now();
        while (!(server.accepted() > 0 && server.openConnections() == 0) &&
               sent < 64u * 1024 * 1024 && Clock::now() - start < kHung) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                at = (at + size_t(n)) % bytes.size();
            }
            (void)server.poll();
            most = std::max(most, server.heldBytes());
        }
        ::close(fd);
        return sent;
    }
    // The player who logged on last beside the others: each of his requests was answered in
    // the turn that read it (two turns: it can have come in the one before), or later only for
    // work of his own before it (his sign-on looks through his rows), and meanwhile
    // the service did for the others no more than their turns' bounds, whatever they sent:
    // he waited behind no flood, however long the machine takes over a turn.
    // largestRequest is the most work one request of theirs makes (a row looked at each).
    void expectServedInItsTurn(const ServiceSession& late, int others, size_t largestRequest = 1) {
        ASSERT_TRUE(late.loggedIn());
        EXPECT_GT(late.turnsToLogOn(), 0u);
        const Waited& w = late.waited();
        EXPECT_LE(w.turns, 2 + w.own / ServiceSession::kWorkPerTurn)
            << "his requests were answered in the turn that read them, or after his own work";
        const uint64_t turns = w.turns * uint64_t(others);
        EXPECT_LE(w.work, turns * (ServiceSession::kWorkPerTurn + largestRequest))
            << "the work done for the others meanwhile";
        EXPECT_LE(w.bytes, turns * ServiceServer::kReadPerTurn) << "what was read of them";
        EXPECT_LE(w.queued, turns * (ServiceServer::kOutputLimit + kTurnOutput))
            << "what was queued for them";
    }
    // The player's session, the newest the server has.
    const ServiceSession& newest() const { return *server.sessions().back(); }
    // Polls the server and the client until it is told the service is unavailable.
    bool toldUnavailable(GoodClient& client) {
        for (auto start = Clock::now(); !client.unavailable && !client.arrived && !client.ended &&
                                        Clock::now() - start < kHung;) {
            (void)server.poll();
            (void)client.step();
        }
        return client.unavailable;
    }
    // Players P1 to Pn besides ALF, as they stand once all are added (a new one moves the
    // others).
    std::vector<player> addPlayers(int n) {
        for (int i = 1; i <= n; ++i)
            EXPECT_NE(registry.addPlayer("P" + std::to_string(i), "PW"), 0);
        alf = registry.find("ALF");
        std::vector<player> added;
        for (int i = 1; i <= n; ++i) added.push_back(*registry.find("P" + std::to_string(i)));
        return added;
    }
    // Clients of these players each signed on, one after another.
    std::vector<std::unique_ptr<GoodClient>> signOn(const std::vector<player>& who,
                                                    const char* from = "127.0.0.1") {
        std::vector<std::unique_ptr<GoodClient>> clients;
        for (const player& p : who) {
            clients.push_back(
                std::make_unique<GoodClient>(GoodClient::From{from}, server.port(), &p));
            EXPECT_GE(logOn(*clients.back()), 0) << p.nickname;
        }
        return clients;
    }

    size_t countLines(const std::string& text) const {
        size_t n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }

    ServiceRegistry registry;
    const player* alf = nullptr;
    ServiceServer server;
    std::vector<std::string> lines;
    size_t most = 0; // the most the server held at any poll

  private:
    std::filesystem::path m_folder;
    SessionOptions m_options;
};

// Bytes the heap has handed out and not had back, or 0 where that cannot be told (a sanitizer
// keeps a heap of its own).
#if defined(__SANITIZE_ADDRESS__)
#define VK_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VK_OWN_HEAP 1
#endif
#endif
size_t heapInUse() {
#if defined(__GLIBC__) && !defined(VK_OWN_HEAP)
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

// The same request in numbered frames, 128 unless told: the numbering going round once.
Bytes numbered(const Message& message, int count = 128) {
    Bytes one = framed(message), block;
    for (int i = 0; i < count; ++i) {
        Bytes frame = testbytes::frameBytes(uint8_t(i & 0x7F), one);
        block.insert(block.end(), frame.begin(), frame.end());
    }
    return block;
}

// Both ways through the socket a flooding client is worth no more than its bounded read and
// the longest frame; the good client needs only a few bytes more.
constexpr size_t kHeldBound = 64 * 1024;
TEST_F(Abuse, AFloodOfAFrameThatNeverEndsStarvesNobody) {
    // The flood runs beside the service in a thread of its own, at the speed of the loopback,
    // for at most 64 MB (4,096 of the service's turns), or until the test is taken for hung.
    std::atomic<bool> stop{false}, finished{false};
    std::atomic<size_t> sent{0};
    int flooder = connectTo(server.port());
    ASSERT_GE(flooder, 0);
    std::thread flood([&] {
        Bytes chunk(64 * 1024, 0x41);
        chunk[0] = 0x10;
        chunk[1] = 0x02;
        chunk[2] = 0x00;
        auto start = Clock::now();
        size_t at = 0;
        while (!stop && sent < 64u * 1024 * 1024 && Clock::now() - start < kHung) {
            ssize_t n = ::send(flooder, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                at = 0;
                chunk[0] = chunk[1] = chunk[2] = 0x41; // the frame's start only once
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        finished = !stop;
    });
    // Let the flood get going first.
    while (sent < 1024 * 1024 && !finished) (void)server.poll();
    GoodClient client(server.port(), alf);
    double took = logOn(client);
    bool floodOver = finished;
    stop = true;
    flood.join();
    ::close(flooder);
    ASSERT_GE(took, 0) << "logged on";
    expectServedInItsTurn(newest(), 1);
    EXPECT_FALSE(floodOver) << "the log-on did not have to wait for the flood to end";
    EXPECT_GT(sent.load(), 1024u * 1024) << "the flood was real";
    EXPECT_LE(most, kHeldBound) << "the endless frame is not kept";
}

TEST_F(Abuse, OnePollTakesABoundedReadFromAConnection) {
    // A megabyte of good frames waits in the socket at once: one turn of the service takes no
    // more than its bounded read of it, and the next turn the next part.
    Bytes hello = framed(Chello());
    Bytes block;
    for (int seq = 0; block.size() < 1024 * 1024; seq = (seq + 1) & 0x7F) {
        Bytes frame = testbytes::frameBytes(uint8_t(seq), hello);
        block.insert(block.end(), frame.begin(), frame.end());
    }
    const size_t frameSize = testbytes::frameBytes(0, hello).size();
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    int buffer = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (int p = 0; p < 100 && server.openConnections() == 0; ++p) (void)server.poll();
    ASSERT_EQ(server.openConnections(), 1);
    size_t sent = 0;
    for (int tries = 0; tries < 1000 && sent < block.size(); ++tries) {
        ssize_t n = ::send(fd, block.data() + sent, block.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += size_t(n);
    }
    ASSERT_GT(sent, 4 * ServiceServer::kReadPerTurn) << "enough waits for several turns";
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // all of it across the loopback
    const ServiceSession& session = *server.sessions().back();
    int before = session.link().counters().frames_in;
    (void)server.poll();
    int taken = session.link().counters().frames_in - before;
    EXPECT_GT(taken, 0);
    EXPECT_LE(size_t(taken) * frameSize, ServiceServer::kReadPerTurn + frameSize);
    (void)server.poll();
    EXPECT_GT(session.link().counters().frames_in - before, taken) << "the next turn goes on";
    ::close(fd);
}

// Answers every page asked for with a kilobyte, as a page of the service would be.
class Talker : public RegistrySession {
  public:
    using RegistrySession::RegistrySession;

  protected:
    void handleOther(Message& message) override {
        auto* request = message_cast<CrequestChunk>(&message);
        if (!request) return RegistrySession::handleOther(message);
        std::string body(1000, 'p');
        send(PloadChunk(request->number, Block(body.data(), int32_t(body.size())),
                        int32_t(body.size())));
    }
};

TEST_F(Abuse, AClientThatNeverReadsIsDropped) {
    // Numbered link frames, each asking for a page, which the service answers; the client
    // neither reads the answers nor acknowledges them. The test clock stands still, so the
    // link's own probes never give up on the client first, however slow the machine.
    pc_clock_manual(6000000);
    server.setFactory([this] { return std::make_unique<Talker>(registry); });
    Bytes request = framed(CrequestChunk(String("http:///news.htm"), 1));
    Bytes block;
    for (int seq = 0; seq < 128; ++seq) {
        Bytes frame = testbytes::frameBytes(uint8_t(seq), request);
        block.insert(block.end(), frame.begin(), frame.end());
    }
    const size_t sent = sendUntilDropped(block);
    EXPECT_EQ(server.openConnections(), 0) << "dropped after " << sent << " bytes";
    EXPECT_EQ(countLines("bytes are waiting for a client that does not take them"), 1u);
    EXPECT_LE(most, ServiceServer::kOutputLimit + kHeldBound);

    // Nobody else is held up.
    GoodClient client(server.port(), alf);
    EXPECT_GE(logOn(client), 0);
    EXPECT_LT(sent, 4 * ServiceServer::kOutputLimit);
}

TEST_F(Abuse, ClosedConnectionsFreeTheirSessions) {
    std::weak_ptr<ServiceSession> first;
    constexpr int kReconnects = 2000;
    for (int i = 0; i < kReconnects; ++i) {
        int fd = connectTo(server.port());
        ASSERT_GE(fd, 0);
        for (int p = 0; p < 100 && server.accepted() < uint64_t(i + 1); ++p) (void)server.poll();
        if (i == 0) first = server.sessions().back();
        ::close(fd);
        for (int p = 0; p < 100 && server.openConnections() > 0; ++p) (void)server.poll();
        ASSERT_EQ(server.openConnections(), 0);
    }
    EXPECT_EQ(server.accepted(), uint64_t(kReconnects));
    EXPECT_TRUE(first.expired()) << "the first session is gone";
    EXPECT_EQ(server.sessions().size(), ServiceServer::kKeptClosed) << "only the last few stay";

    server.keepClosed(0);
    int fd = connectTo(server.port());
    for (int p = 0; p < 100 && server.openConnections() == 0; ++p) (void)server.poll();
    ::close(fd);
    for (int p = 0; p < 100 && server.openConnections() > 0; ++p) (void)server.poll();
    EXPECT_TRUE(server.sessions().empty());
}

// The service sleeps until its next deadline, whatever its lines are doing, on the test clock:
// with nothing open, for ever; beside a line that has sent nothing, until its minute of
// silence is up; beside one that sent a byte halfway through it, until its minute to log on
// is; beside one that has not acknowledged the log-on's answer, until its link's probe; beside
// a player signed on who has heard everything, until his silence has lasted its bound; beside a
// refused line that has not logged its link on, until its second to do so is up, and one that
// has, until it has been told long enough. Each bound is woken for at its moment, not a
// millisecond later, and does then what it is for, not a millisecond before.
TEST_F(Abuse, TheServiceSleepsUntilItsNextDeadline) {
    struct Row {
        const char* what;
        enum { Bare, Noisy, Unacknowledged, SignedOn, Refused, RefusedLoggedOn } line;
        uint64_t dueMs;    // from the time the line was through
        const char* close; // the log's reason once it is due, or null: it is probed, or closed
                           // with its refusal logged as it came
    } rows[] = {
        {"a line that sends nothing", Row::Bare, ServiceServer::kIdleBeforeLogOnMs + 1,
         "nothing heard for 60 seconds"},
        {"a line that sends a byte halfway", Row::Noisy, ServiceServer::kLogOnMs + 1,
         "not logged on within 60 seconds"},
        {"a link log-on not acknowledged", Row::Unacknowledged, ServiceLink::kEnqMs, nullptr},
        {"a player who has heard everything", Row::SignedOn, ServiceServer::kIdleMs + 1,
         "nothing heard for 900 seconds"},
        {"a refused line with no link log-on", Row::Refused, ServiceServer::kTellMs + 1,
         "no link log-on within 1000 ms of its refusal"},
        {"a refused line told why", Row::RefusedLoggedOn, ServiceServer::kRefusalMs + 1, nullptr},
    };
    server.keepClosed(1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pc_clock_manual(6000000);
        lines.clear();
        EXPECT_EQ(server.waitMs(), -1) << "nothing open: nothing is due";
        const bool refused = r.line == Row::Refused || r.line == Row::RefusedLoggedOn;
        server.setSlots(refused ? 0 : ServiceServer::kMaxConnections);
        GoodClient client(server.port(), r.line == Row::SignedOn ? alf : nullptr,
                          r.line == Row::Unacknowledged || r.line == Row::SignedOn ||
                              r.line == Row::RefusedLoggedOn);
        const uint64_t before = server.accepted();
        if (r.line == Row::Unacknowledged) (void)client.step(); // sends its log-on
        for (int p = 0; p < 100 && server.accepted() == before; ++p) (void)server.poll();
        const uint64_t through = pc_ticks_ms();
        if (r.line == Row::Unacknowledged) {
            // Its log-on is read and answered; the client never reads the answer.
            for (int p = 0; p < 200 && newest().link().framesQueued() == 0; ++p)
                (void)server.poll();
        } else if (r.line == Row::SignedOn) {
            ASSERT_GE(logOn(client), 0);
            // The service takes the client's last acknowledgements.
            for (int p = 0; p < 200 && !newest().link().idle(); ++p) {
                (void)server.poll();
                (void)client.step();
            }
            ASSERT_TRUE(newest().link().idle());
        } else if (r.line == Row::RefusedLoggedOn) {
            ASSERT_TRUE(toldUnavailable(client));
            // The service takes the client's acknowledgement of the hello.
            for (int p = 0; p < 20; ++p) {
                (void)server.poll();
                (void)client.step();
            }
        } else if (r.line == Row::Noisy) {
            pc_clock_advance_ms(ServiceServer::kLogOnMs / 2);
            const uint8_t noise = 0x41;
            ASSERT_EQ(::send(client.fd, &noise, 1, MSG_NOSIGNAL), 1);
            const uint64_t read = server.done().bytes;
            for (int p = 0; p < 200 && server.done().bytes == read; ++p) (void)server.poll();
            ASSERT_GT(server.done().bytes, read) << "its byte is heard";
        }
        const int probes = refused ? 0 : newest().link().counters().enqs_out;
        EXPECT_EQ(server.waitMs(), int(through + r.dueMs - pc_ticks_ms()));
        pc_clock_advance_ms(through + r.dueMs - 1 - pc_ticks_ms());
        EXPECT_EQ(server.waitMs(), 1) << "a deadline, not a period";
        (void)server.poll();
        EXPECT_EQ(server.openConnections() + server.refusing(), 1) << "not a millisecond early";
        pc_clock_advance_ms(1);
        EXPECT_EQ(server.waitMs(), 0);
        // The turn it wakes for does what was due: it is not woken for it again at once.
        (void)server.poll();
        EXPECT_NE(server.waitMs(), 0);
        if (r.line == Row::Unacknowledged) {
            EXPECT_EQ(newest().link().counters().enqs_out, probes + 1) << "probed";
        } else {
            EXPECT_EQ(server.openConnections() + server.refusing(), 0) << "closed";
            if (r.close) {
                EXPECT_EQ(countLines(std::string("closed: ") + r.close), 1u);
            }
        }
        ::close(client.fd);
        client.fd = -1;
        for (int p = 0; p < 200 && server.openConnections() + server.refusing() > 0; ++p)
            (void)server.poll();
    }
}

// The service's own deadlines (a match's end by the clock) are woken for and done as its
// lines' bounds are: at their moment, once, before the lines' turns.
TEST_F(Abuse, TheServicesOwnDeadlineIsWokenForAndDone) {
    uint64_t due = UINT64_MAX;
    int done = 0;
    server.addDeadline({"a test's", [&due] { return due; },
                        [&due, &done] {
                            ++done;
                            due = UINT64_MAX;
                        }});
    EXPECT_EQ(server.waitMs(), -1) << "nothing due";
    due = pc_ticks_ms() + 2500;
    EXPECT_EQ(server.waitMs(), 2500);
    pc_clock_advance_ms(2499);
    (void)server.poll();
    EXPECT_EQ(done, 0) << "not a millisecond early";
    EXPECT_EQ(server.waitMs(), 1);
    pc_clock_advance_ms(1);
    EXPECT_EQ(server.waitMs(), 0);
    (void)server.poll();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(server.waitMs(), -1);
}

// A signed-on line closed for its link or its framing has its reason in the log, as every
// dropped line has: one that stops acknowledging what it is sent, once its link has probed it
// for 28 seconds and given up; a frame whose checksum or number is wrong, at once; and one the
// options drop after a frame, at once.
TEST_F(Abuse, ALineClosedForItsLinkOrItsFramingSaysWhy) {
    struct Row {
        const char* why;
        enum { StopsAcknowledging, BadChecksum, BadSequence, DroppedByOption } fault;
        uint64_t afterMs;   // from the fault, on the test clock
        const char* reason; // what the log says after "closed: "
    } const rows[] = {
        {"a line that stops acknowledging", Row::StopsAcknowledging,
         ServiceLink::kEnqMs * ServiceLink::kDeadAfter,
         "its link gave up: nothing it was sent was acknowledged in 28 seconds"},
        {"a frame with its checksum wrong", Row::BadChecksum, 0,
         "its message framing is broken: bad checksum"},
        {"a frame out of its turn", Row::BadSequence, 0,
         "its message framing is broken: bad sequence"},
        {"the options drop it after its first frame", Row::DroppedByOption, 0,
         "dropped after frame 1, as the options ask"},
    };
    server.keepClosed(1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        lines.clear();
        SessionOptions options;
        if (r.fault == Row::DroppedByOption) options.faults.drop_line_after = 1;
        server.setFactory(
            [this, options] { return std::make_unique<RegistrySession>(registry, options); });
        GoodClient client(server.port(), alf);
        if (r.fault == Row::DroppedByOption) {
            // Its link's log-on is the first frame; the sign-on behind it is one too many.
            for (auto start = Clock::now(); !client.acked && Clock::now() - start < kHung;) {
                (void)server.poll();
                (void)client.step();
            }
        } else {
            ASSERT_GE(logOn(client), 0);
        }
        const uint64_t queued = newest().link().framesQueued();
        RegPacket again;
        std::memset(&again, 0, sizeof again);
        again.kind = Parrive;
        again.u.player = *alf;
        Bytes frame = framed(A2V(Block(), 0));
        if (r.fault == Row::StopsAcknowledging) {
            client.request(again); // its answer is never acknowledged
        } else if (r.fault == Row::BadChecksum) {
            frame[5] ^= 0x01;
            client.link.send(frame.data(), frame.size());
        } else if (r.fault == Row::BadSequence) {
            ServiceFraming numbering;
            std::vector<uint8_t> message(frame.begin() + ServiceFraming::kHeader, frame.end());
            for (int n = 0; n < 5; ++n) frame = numbering.frame(message); // numbered 4
            client.link.send(frame.data(), frame.size());
        }
        (void)client.step();
        // What it sent is read, and answered when it asks, on a test clock that stands still.
        for (auto start = Clock::now();
             server.openConnections() > 0 && Clock::now() - start < kHung &&
             (r.fault != Row::StopsAcknowledging || newest().link().framesQueued() == queued);)
            (void)server.poll();
        // Then the idle service, woken only for its deadlines, until the line has gone.
        const uint64_t from = pc_ticks_ms();
        for (auto start = Clock::now(); server.openConnections() > 0 &&
                                        pc_ticks_ms() - from <= r.afterMs &&
                                        Clock::now() - start < kHung;) {
            (void)server.poll();
            const int wait = server.waitMs();
            if (server.openConnections() > 0 && wait > 0) pc_clock_advance_ms(uint64_t(wait));
        }
        EXPECT_EQ(server.openConnections(), 0);
        EXPECT_EQ(pc_ticks_ms() - from, r.afterMs);
        EXPECT_EQ(countLines(std::string("closed: ") + r.reason), 1u);
    }
}

TEST_F(Abuse, ConnectionsThatSayNothingAreClosed) {
    struct Row {
        bool logOn;
        uint64_t silentMs;
        bool closed;
        const char* why;
    } rows[] = {
        {false, ServiceServer::kIdleBeforeLogOnMs, false, "a connection gets a minute to log on"},
        {false, ServiceServer::kIdleBeforeLogOnMs + 1000, true, "but not more"},
        {true, ServiceServer::kIdleBeforeLogOnMs + 1000, false, "a player may read for a while"},
        {true, ServiceServer::kIdleMs + 1000, true, "but not for ever"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        pc_clock_manual(6000000);
        lines.clear();
        GoodClient client(server.port(), alf);
        if (r.logOn) {
            ASSERT_GE(logOn(client), 0);
            // The service takes the client's last acknowledgement before the silence starts.
            for (int p = 0; p < 20; ++p) {
                (void)server.poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            for (int p = 0; p < 100 && server.openConnections() == 0; ++p) (void)server.poll();
        }
        ASSERT_EQ(server.openConnections(), 1);
        pc_clock_advance_ms(r.silentMs);
        (void)server.poll();
        EXPECT_EQ(server.openConnections(), r.closed ? 0 : 1);
        EXPECT_EQ(countLines("nothing heard for"), r.closed ? 1u : 0u);
        if (r.closed) {
            // The client sees its end of the line go.
            uint8_t byte;
            ssize_t n = -1;
            for (int p = 0; p < 200 && n != 0; ++p) {
                n = ::recv(client.fd, &byte, 1, 0);
                if (n != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(n, 0);
        }
        ::close(client.fd);
        client.fd = -1;
        for (int p = 0; p < 100 && server.openConnections() > 0; ++p) (void)server.poll();
    }
}

// With every slot held by players signed on (one machine's, within its bound), connections
// that come at once and log on as the link does are each told the service is unavailable,
// however many: they hold no slot, each is counted at its fixed cost (its log-on's answers fit
// the room that includes), and each is closed once it has had its time to hear it. Once a slot
// is free, a player logs on again.
TEST_F(Abuse, EveryConnectionBeyondTheBoundIsToldWhyAndClosed) {
    pc_clock_manual(6000000);
    server.setPerAddress(ServiceServer::kMaxConnections + 1);
    constexpr int kRefused = 40;
    const std::vector<player> players = addPlayers(ServiceServer::kMaxConnections);
    std::vector<std::unique_ptr<GoodClient>> holders = signOn(players);
    ASSERT_EQ(server.openConnections(), ServiceServer::kMaxConnections);
    // All of them are through and have sent their link's log-on before the service looks.
    std::vector<std::unique_ptr<GoodClient>> refused;
    for (int i = 0; i < kRefused; ++i) {
        refused.push_back(std::make_unique<GoodClient>(server.port()));
        ASSERT_GE(refused.back()->fd, 0);
        (void)refused.back()->step();
    }
    auto turns = [&](int count) {
        for (int p = 0; p < count; ++p) {
            (void)server.poll();
            for (auto& c : refused) (void)c->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    turns(200);
    EXPECT_EQ(server.openConnections(), ServiceServer::kMaxConnections);
    EXPECT_EQ(server.refusing(), kRefused);
    EXPECT_EQ(countLines("refused: 32 connections are open already; it is told the service is "
                         "unavailable"),
              size_t(kRefused));
    EXPECT_EQ(countLines("disconnect"), 0u);
    for (int i = 0; i < kRefused; ++i) {
        EXPECT_TRUE(refused[size_t(i)]->acked) << "refused " << i << ": its link logged on";
        EXPECT_TRUE(refused[size_t(i)]->unavailable) << "refused " << i << ": and was told";
        EXPECT_FALSE(refused[size_t(i)]->ended) << "refused " << i << ": and may hear it out";
    }
    EXPECT_EQ(server.refusingBytes(), kRefused * ServiceServer::kRefusedCost);
    // Their time to hear it ends; the slots' holders are still within their silence.
    pc_clock_advance_ms(ServiceServer::kRefusalMs + 1000);
    turns(20);
    EXPECT_EQ(server.refusing(), 0);
    EXPECT_EQ(server.openConnections(), ServiceServer::kMaxConnections);
    for (auto& c : refused) {
        for (int p = 0; p < 200 && !c->ended; ++p) {
            (void)c->step();
            if (!c->ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(c->ended) << "its line is closed";
        EXPECT_EQ(c->disconnect, "") << "once told, it only ends";
    }
    EXPECT_EQ(server.sessions().size(), size_t(ServiceServer::kMaxConnections))
        << "refused connections leave no session";
    // Once one goes, a new one is served again and logs on.
    holders.front().reset();
    for (int p = 0; p < 100 && server.openConnections() == ServiceServer::kMaxConnections; ++p)
        (void)server.poll();
    GoodClient client(server.port(), alf);
    EXPECT_GE(logOn(client), 0);
    EXPECT_FALSE(client.unavailable);
}

// A new connection beside lines that have not logged on: each row fills some slots with
// players signed on and the rest with lines that have not (bare ones that send nothing, or
// ones whose link has logged on), then a player comes. He gets a slot whenever one is held by
// a line not logged on that is to go for him, and a line that has logged on is never the one
// given up.
TEST_F(Abuse, ANewConnectionTakesTheSlotOfALineNotLoggedOnNeverOfOneLoggedOn) {
    const int pool = ServiceServer::kLogOnPool;
    struct Row {
        const char* what;
        int signedOn;         // players signed on first
        int bare, linkLogOns; // then lines that have not logged on: the log-ons first
        uint64_t waitMs;      // time that passes before the player comes
        const char* gone;     // the line that goes for him ("": none; "refused": he is)
    } rows[] = {
        {"the pool full of bare lines: the oldest goes at once", 0, pool, 0, 0, "bare"},
        {"a bare line goes before older ones whose link has logged on", 0, 1, pool - 1, 0, "bare"},
        {"with the pool full of log-ons the oldest goes at once", 0, 0, pool, 0, "link"},
        {"the slots full, a bare line goes at once", 31, 1, 0, 0, "bare"},
        {"the slots full, a link's log-on within its grace stays", 31, 0, 1, 0, "refused"},
        {"and goes once it has had it", 31, 0, 1, ServiceServer::kLogOnGraceMs + 1, "link"},
        {"every slot signed on: nobody gives way", 32, 0, 0, 0, "refused"},
        {"room to spare: nobody goes", 4, 2, 2, 0, ""},
    };
    const std::vector<player> players = addPlayers(ServiceServer::kMaxConnections);
    server.setPerAddress(ServiceServer::kMaxConnections + 1);
    server.keepClosed(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pc_clock_manual(6000000);
        lines.clear();
        std::vector<std::unique_ptr<GoodClient>> on =
            signOn(std::vector<player>(players.begin(), players.begin() + r.signedOn));
        std::vector<std::unique_ptr<GoodClient>> bare, links;
        for (int i = 0; i < r.linkLogOns; ++i) {
            links.push_back(std::make_unique<GoodClient>(server.port()));
            for (int p = 0; p < 200 && !links.back()->step(); ++p) (void)server.poll();
            ASSERT_TRUE(links.back()->acked);
        }
        for (int i = 0; i < r.bare; ++i) {
            const uint64_t before = server.accepted();
            bare.push_back(std::make_unique<GoodClient>(server.port(), nullptr, false));
            for (int p = 0; p < 100 && server.accepted() == before; ++p) (void)server.poll();
        }
        ASSERT_EQ(server.openConnections(), r.signedOn + r.bare + r.linkLogOns)
            << (lines.empty() ? "" : lines.back());
        const uint64_t accepted = server.accepted();
        pc_clock_advance_ms(r.waitMs);
        GoodClient player(server.port(), alf);
        for (int p = 0; p < 200 && server.accepted() == accepted; ++p) (void)server.poll();
        const std::string gone = r.gone;
        if (gone == "refused") {
            EXPECT_TRUE(toldUnavailable(player));
            EXPECT_EQ(countLines("32 connections are open already"), 1u);
        } else {
            EXPECT_GE(logOn(player), 0) << "he got in";
        }
        EXPECT_EQ(countLines("a new connection wants its slot"),
                  gone == "bare" || gone == "link" ? 1u : 0u);
        // Which line went: it sees its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // across the loopback
        auto ended = [&](std::vector<std::unique_ptr<GoodClient>>& clients) {
            size_t n = 0;
            for (auto& c : clients) n += lineEnded(c->fd);
            return n;
        };
        EXPECT_EQ(ended(bare), gone == "bare" ? 1u : 0u);
        EXPECT_EQ(ended(links), gone == "link" ? 1u : 0u);
        if (!bare.empty() && gone == "bare") {
            EXPECT_TRUE(lineEnded(bare.front()->fd)) << "the oldest";
        }
        if (r.bare == 0 && gone == "link") {
            EXPECT_TRUE(lineEnded(links.front()->fd)) << "the oldest";
        }
        EXPECT_EQ(ended(on), 0u) << "every player signed on stays";
        for (auto& c : on) EXPECT_TRUE(c->arrived);
        on.clear();
        bare.clear();
        links.clear();
        ::close(player.fd);
        player.fd = -1;
        for (int p = 0; p < 200 && server.openConnections() + server.refusing() > 0; ++p) {
            (void)server.poll();
            if (p == 100) pc_clock_advance_ms(ServiceServer::kRefusalMs + 1);
        }
        ASSERT_EQ(server.openConnections(), 0);
    }
}

// One address holds at most its bound of slots, logged on or not: a line from it past the
// bound takes the place of one of its own that has not logged on, or is refused, and another
// address's player gets in beside it.
TEST_F(Abuse, OneAddressHoldsNoMoreThanItsBound) {
    pc_clock_manual(6000000);
    const int bound = ServiceServer::kPerAddress;
    const std::vector<player> players = addPlayers(bound + 1);
    std::vector<std::unique_ptr<GoodClient>> on =
        signOn(std::vector<player>(players.begin(), players.begin() + bound - 1), "127.0.0.2");
    ASSERT_EQ(server.openConnections(), bound - 1);
    // Its last slot, held by a bare line, goes to its next connection.
    GoodClient bare(GoodClient::From{"127.0.0.2"}, server.port(), nullptr, false);
    for (int p = 0; p < 100 && server.openConnections() < bound; ++p) (void)server.poll();
    GoodClient more(GoodClient::From{"127.0.0.2"}, server.port(), &players[size_t(bound - 1)]);
    ASSERT_GE(logOn(more, 5), 0) << "it took its own bare line's slot";
    EXPECT_EQ(countLines("a new connection wants its slot"), 1u);
    // With all of its slots signed on, the next one from it is refused.
    GoodClient past(GoodClient::From{"127.0.0.2"}, server.port(), &players[size_t(bound)]);
    EXPECT_TRUE(toldUnavailable(past));
    EXPECT_EQ(countLines("refused: 16 connections from 127.0.0.2 are open already"), 1u);
    // Another address's player signs on beside them; nobody went for him.
    GoodClient player(GoodClient::From{"127.0.0.3"}, server.port(), alf);
    EXPECT_GE(logOn(player, 5), 0);
    EXPECT_EQ(server.openConnections(), bound + 1);
    EXPECT_EQ(countLines("a new connection wants its slot"), 1u);
    for (auto& c : on) EXPECT_FALSE(c->ended);
}

// A player whose link has logged on, his sign-on not yet sent (or whose link's log-on has not
// come yet), beside a flood of lines that log their link on and never sign on, twice as many
// as the pool holds, each from one of a few other addresses in turn: the flood gives up its
// own lines, not his, unless it comes from as many addresses as the pool holds, when he is the
// oldest of equals.
TEST_F(Abuse, AFloodOfLinkLogOnsGivesUpItsOwnLinesNotAPlayersOnHisWayIn) {
    const int pool = ServiceServer::kLogOnPool;
    struct Row {
        int addresses;
        bool hisLogOnLate; // his link's log-on comes after the flood
        bool heGetsIn;
    } rows[] = {{1, false, true},
                {pool / 2, false, true},
                {pool - 1, false, true},
                {pool, false, false},
                {1, true, true}};
    server.keepClosed(0);
    for (const Row& r : rows) {
        SCOPED_TRACE("the flood from " + std::to_string(r.addresses) + " addresses" +
                     (r.hisLogOnLate ? ", his link's log-on late" : ""));
        lines.clear();
        const uint64_t accepted = server.accepted();
        GoodClient player(GoodClient::From{"127.0.0.1"}, server.port(), alf);
        if (!r.hisLogOnLate) (void)player.step(); // his link's log-on goes; he reads on later
        auto heard = [&] {
            return server.accepted() > accepted &&
                   server.sessions().back()->linkLoggedOn() != r.hisLogOnLate;
        };
        for (int p = 0; p < 200 && !heard(); ++p) (void)server.poll();
        (void)server.poll(); // his line has had its turn
        ASSERT_TRUE(heard());
        std::vector<std::unique_ptr<GoodClient>> flood;
        for (int i = 0; i < 2 * pool; ++i) {
            const std::string from = "127.0.1." + std::to_string(1 + i % r.addresses);
            flood.push_back(
                std::make_unique<GoodClient>(GoodClient::From{from.c_str()}, server.port()));
            for (int p = 0; p < 200 && !flood.back()->step(); ++p) (void)server.poll();
            ASSERT_TRUE(flood.back()->acked);
        }
        EXPECT_EQ(countLines("a new connection wants its slot"), size_t(pool + 1));
        if (r.heGetsIn) {
            EXPECT_GE(logOn(player, 5), 0) << "he signs on";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // across the loopback
            EXPECT_TRUE(lineEnded(player.fd)) << "the oldest of equals went";
        }
        flood.clear();
        ::close(player.fd);
        player.fd = -1;
        for (int p = 0; p < 200 && server.openConnections() > 0; ++p) (void)server.poll();
        ASSERT_EQ(server.openConnections(), 0);
    }
}

// Every accepted line, refused ones too, has the system probe its far end while it is silent,
// as often as the bounds say: a far end gone without a word is found gone.
TEST_F(Abuse, EveryAcceptedLineHasItsFarEndProbed) {
    server.setSlots(1);
    GoodClient held(server.port());
    for (int p = 0; p < 200 && !held.step(); ++p) (void)server.poll();
    GoodClient refused(server.port());
    for (int p = 0; p < 200 && !refused.step(); ++p) (void)server.poll();
    ASSERT_EQ(server.openConnections(), 1);
    ASSERT_EQ(server.refusing(), 1);
    // The service's own ends of the lines, in this process: bound to its port, not listening.
    int found = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != server.port() ||
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening)
            continue;
        ++found;
        auto option = [fd](int level, int name) {
            int value = -1;
            socklen_t n = sizeof value;
            EXPECT_EQ(getsockopt(fd, level, name, &value, &n), 0);
            return value;
        };
        EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), ServiceServer::kKeepIdleS);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), ServiceServer::kKeepIntervalS);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), ServiceServer::kKeepProbes);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 120 * 1000)
            << "what is written into it is given the probes' two minutes";
    }
    EXPECT_EQ(found, 2) << server.port();
}

// A refused connection that cannot be told (its link's log-on has not come within the second,
// or refused ones hold their bound already, or it makes them hold more) is sent a disconnect
// that says the service is unavailable, which a client shows at once, and its line ends.
TEST_F(Abuse, ARefusedConnectionThatCannotBeToldIsSentTheReasonAndClosed) {
    const std::string unavailable = "Vornakel service temporarily unavailable";
    struct Row {
        const char* what;
        int64_t logOnAfterMs; // when its link's log-on goes, -1 never
        size_t limit;         // what refused ones may hold together
        bool flood;           // sends a hello 128 times, each kept in its history
        bool told;
        const char* line; // of the log, when it is not told
    } rows[] = {
        {"its link's log-on within the second", int64_t(ServiceServer::kTellMs),
         ServiceServer::kRefusingLimit, false, true, nullptr},
        {"none within it", -1, ServiceServer::kRefusingLimit, false, false,
         "no link log-on within 1000 ms of its refusal"},
        {"refused ones hold their bound", 0, ServiceServer::kRefusedCost - 1, false, false,
         "closed at once"},
        {"it makes them hold more", 0, ServiceServer::kRefusedCost, true, false,
         "refused ones hold more than"},
    };
    server.setSlots(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pc_clock_manual(6000000);
        lines.clear();
        server.setRefusingLimit(r.limit);
        GoodClient client(server.port(), nullptr, false);
        ASSERT_GE(client.fd, 0);
        for (int p = 0; p < 100 && server.accepted() == 0; ++p) (void)server.poll();
        auto turns = [&](int count) {
            for (int p = 0; p < count && !client.ended; ++p) {
                (void)server.poll();
                (void)client.step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        turns(20);
        if (r.logOnAfterMs >= 0) {
            pc_clock_advance_ms(uint64_t(r.logOnAfterMs));
            client.logOn();
        } else {
            pc_clock_advance_ms(ServiceServer::kTellMs);
            turns(20);
            EXPECT_FALSE(client.ended) << "it has the whole second";
            pc_clock_advance_ms(1);
        }
        if (r.flood) {
            const Bytes hellos = numbered(Chello());
            (void)::send(client.fd, hellos.data(), hellos.size(), MSG_NOSIGNAL);
        }
        turns(200);
        EXPECT_EQ(server.refusing(), r.told ? 1 : 0);
        EXPECT_LE(server.refusingBytes(), r.limit);
        if (r.told) {
            EXPECT_TRUE(client.unavailable);
            EXPECT_EQ(client.disconnect, "");
            EXPECT_FALSE(client.ended);
        } else {
            EXPECT_EQ(client.disconnect, unavailable);
            EXPECT_TRUE(client.ended);
            EXPECT_EQ(countLines(r.line), 1u);
            EXPECT_EQ(countLines("sent a disconnect that says the service is unavailable"), 1u);
        }
        ::close(client.fd);
        client.fd = -1;
        for (int p = 0; p < 100 && server.refusing() > 0; ++p) (void)server.poll();
        server.setRefusingLimit(ServiceServer::kRefusingLimit);
        pc_clock_advance_ms(ServiceServer::kRefusalMs + 1000);
        (void)server.poll();
    }
}

// What refused connections hold is counted at no less than what they take from the heap, and
// bounded: once they hold their bound, each new one is sent the reason and closed at once, and
// the ones told are kept.
TEST_F(Abuse, RefusedConnectionsAreHeldToTheirBoundInMemory) {
    pc_clock_manual(6000000);
    server.setSlots(0);
    constexpr int kRoom = 24, kPast = 8;
    server.setRefusingLimit(kRoom * ServiceServer::kRefusedCost);
    Bytes logOn;
    {
        GoodClient model(server.port());
        logOn = model.link.output(pc_ticks_ms());
        for (int p = 0; p < 100 && server.accepted() == 0; ++p) (void)server.poll();
    }
    for (int p = 0; p < 100 && server.refusing() > 0; ++p) (void)server.poll();
    pc_clock_advance_ms(ServiceServer::kRefusalMs + 1000);
    (void)server.poll();
    lines.clear();
    lines.reserve(4 * (kRoom + kPast));
    std::vector<int> fds;
    fds.reserve(kRoom + kPast);
    const size_t before = heapInUse();
    size_t refusingMost = 0;
    for (int i = 0; i < kRoom + kPast; ++i) {
        fds.push_back(connectTo(server.port()));
        ASSERT_GE(fds.back(), 0);
        ASSERT_EQ(::send(fds.back(), logOn.data(), logOn.size(), MSG_NOSIGNAL),
                  ssize_t(logOn.size()));
    }
    for (int p = 0; p < 200; ++p) {
        (void)server.poll();
        refusingMost = std::max(refusingMost, server.refusingBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const size_t after = heapInUse();
    EXPECT_EQ(server.refusing(), kRoom);
    EXPECT_LE(refusingMost, kRoom * ServiceServer::kRefusedCost);
    EXPECT_EQ(countLines("it is told the service is unavailable"), size_t(kRoom));
    EXPECT_EQ(countLines("closed at once"), size_t(kPast));
    if (before != 0) {
        const size_t grew = after > before ? after - before : 0;
        EXPECT_LE(grew, server.refusingBytes()) << "the heap grew by " << grew;
    }
    // Each of those past the bound heard why, and its line ended.
    size_t gone = 0;
    for (int fd : fds) {
        GoodClient heard(GoodClient::Line{fd});
        for (int p = 0; p < 200 && !heard.ended && !heard.acked; ++p) {
            (void)heard.step();
            if (!heard.ended && !heard.acked)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (heard.ended) {
            ++gone;
            EXPECT_EQ(heard.disconnect, "Vornakel service temporarily unavailable");
        } else {
            EXPECT_TRUE(heard.acked) << "a told one's link's log-on was answered";
        }
    }
    EXPECT_EQ(gone, size_t(kPast));
}

// Clients that ask for the largest file served, 300 times each in about 12 KB, and never read
// an answer. Each is held to the bound before every answer, not only once a whole turn of its
// requests has been answered: at most kOutputLimit and one frame waits for it. Once it is
// dropped, what its line held is freed, even while its session is kept for a look.
TEST_F(Abuse, ClientsThatAskForAFileAndNeverReadStayWithinTheirBound) {
    pc_clock_manual(6000000);
    serveFolder(true);
    constexpr int kClients = 4, kRequests = 300;
    const Bytes block = numbered(CsubmitForm(String("big.bin"), String("")), kRequests);
    ASSERT_LT(block.size(), ServiceServer::kReadPerTurn) << "one turn takes all of them";
    std::vector<int> fds = sendFromEach(kClients, block);
    // A player logs on meanwhile, in his usual time.
    GoodClient client(server.port(), alf);
    ASSERT_GE(logOn(client), 0) << "logged on";
    expectServedInItsTurn(newest(), kClients);
    auto start = Clock::now();
    while (server.openConnections() > 1 && Clock::now() - start < kHung) {
        (void)server.poll();
        most = std::max(most, server.heldBytes());
    }
    EXPECT_EQ(server.openConnections(), 1) << "only the player is left";
    EXPECT_EQ(countLines("bytes are waiting for a client that does not take them"),
              size_t(kClients));
    // The stated bound, inside a turn too: no client ever has more than kOutputLimit and one
    // turn's output waiting, counted as the memory it takes, and all of them together with what
    // they sent no more than their bounds.
    EXPECT_LE(server.mostWaiting(), ServiceServer::kOutputLimit + kTurnOutput);
    EXPECT_LE(most, kClients * (ServiceServer::kOutputLimit + kHeldBound));
    size_t kept = 0;
    for (const auto& session : server.sessions()) {
        if (session->loggedIn()) continue; // the player's
        ++kept;
        EXPECT_EQ(session->queuedBytes(), 0u) << "its answers went with its line";
        EXPECT_EQ(session->receivedBytes(), 0u);
    }
    EXPECT_EQ(kept, size_t(kClients));
    for (int fd : fds) ::close(fd);
}

// Connections that never sign a player on but keep busy every 20 seconds, with a byte of
// noise, or through the link's log-on (which names nobody) and a hello now and then while
// they answer the link: what they send is heard, but the time to log on is bounded from the
// accept, and while they hold every place of the lines not logged on a player who arrives
// takes the place of the one that has waited longest, at once.
TEST_F(Abuse, ConnectionsThatNeverLogOnGiveWayToAPlayerAndEndAtTheirDeadline) {
    constexpr int kPool = ServiceServer::kLogOnPool;
    for (bool linkLogOn : {false, true}) {
        SCOPED_TRACE(linkLogOn ? "the link's log-on" : "noise");
        pc_clock_manual(6000000);
        lines.clear();
        std::vector<std::unique_ptr<GoodClient>> busy;
        for (int i = 0; i < kPool; ++i) {
            busy.push_back(std::make_unique<GoodClient>(server.port()));
            ASSERT_GE(busy.back()->fd, 0);
            for (int p = 0; p < 100 && server.openConnections() < i + 1; ++p) (void)server.poll();
        }
        ASSERT_EQ(server.openConnections(), kPool);
        // A turn of all of them, the service's between theirs; a link's client answers what
        // came and sends what it has.
        auto turns = [&](int count) {
            for (int p = 0; p < count; ++p) {
                (void)server.poll();
                if (linkLogOn)
                    for (auto& c : busy) (void)c->step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        if (linkLogOn) {
            turns(200);
            for (auto& c : busy) ASSERT_TRUE(c->acked) << "each has logged on as the link does";
        }
        auto trickle = [&] {
            const uint8_t noise = 0x41;
            for (auto& c : busy) {
                if (linkLogOn)
                    c->send(Chello());
                else
                    (void)::send(c->fd, &noise, 1, MSG_NOSIGNAL);
            }
            turns(20);
        };
        pc_clock_advance_ms(20000);
        trickle();
        ASSERT_EQ(server.openConnections(), kPool) << "it is heard";

        GoodClient client(server.port(), alf);
        ASSERT_GE(logOn(client), 0) << "the player got a slot";
        expectServedInItsTurn(newest(), kPool - 1);
        EXPECT_EQ(countLines("a new connection wants its slot"), 1u);
        EXPECT_EQ(countLines("refused"), 0u);
        EXPECT_EQ(server.openConnections(), kPool);

        pc_clock_advance_ms(20000);
        trickle();
        pc_clock_advance_ms(20000);
        trickle();
        EXPECT_EQ(server.openConnections(), kPool) << "a minute to log on, to the millisecond";
        pc_clock_advance_ms(1000);
        trickle();
        EXPECT_EQ(countLines("not logged on within 60 seconds"), size_t(kPool - 1));
        EXPECT_EQ(server.openConnections(), 1) << "the player stays";
        EXPECT_EQ(countLines("nothing heard for"), 0u);
        busy.clear();
        ::close(client.fd);
        client.fd = -1;
        for (int p = 0; p < 100 && server.openConnections() > 0; ++p) (void)server.poll();
        ASSERT_EQ(server.openConnections(), 0);
    }
}

// What a connection can make the service hold, at most: what waits for it, what it is still
// sending, and the histories of what it did.
constexpr size_t kConnectionBound =
    ServiceServer::kOutputLimit + kTurnOutput + kHeldBound + 6 * History<std::string>::kBound;

// Clients that never read and ask again and again for a page that is not there: each answer is
// small, so what it costs to hold is mostly the bookkeeping around it, and each refusal and
// kind received is one more line of history. Each client is dropped once what waits for it
// takes its bound in memory, the heap grows by no more than their bounds, and once they have
// gone it has all of it back; a player logs on meanwhile in his usual time.
TEST_F(Abuse, ClientsThatAskForAMissingPageAndNeverReadAreHeldToTheirBoundInMemory) {
    pc_clock_manual(6000000);
    server.keepClosed(0);
    serveFolder(false);
    const size_t before = heapInUse();
    size_t heapMost = before;

    constexpr int kClients = 4;
    const Bytes block = numbered(CrequestChunk(String("http:///missing.htm"), 1));
    std::vector<int> fds;
    std::vector<size_t> at(kClients, 0);
    for (int c = 0; c < kClients; ++c) {
        fds.push_back(connectTo(server.port()));
        ASSERT_GE(fds.back(), 0);
    }
    size_t sent = 0;
    auto start = Clock::now();
    while (!(server.accepted() >= uint64_t(kClients) && server.openConnections() == 0) &&
           Clock::now() - start < kHung) {
        for (int c = 0; c < kClients; ++c) {
            ssize_t n = ::send(fds[size_t(c)], block.data() + at[size_t(c)],
                               block.size() - at[size_t(c)], MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                at[size_t(c)] = (at[size_t(c)] + size_t(n)) % block.size();
            }
        }
        (void)server.poll();
        most = std::max(most, server.heldBytes());
        heapMost = std::max(heapMost, heapInUse());
    }
    for (int fd : fds) ::close(fd);
    EXPECT_EQ(server.openConnections(), 0) << "all dropped after " << sent << " bytes";
    EXPECT_EQ(countLines("bytes are waiting for a client that does not take them"),
              size_t(kClients));
    EXPECT_LE(server.mostWaiting(), ServiceServer::kOutputLimit + kTurnOutput);
    EXPECT_LE(most, kClients * kConnectionBound);
    if (before != 0) {
        // The count is the memory: the heap grew by no more than what was counted.
        EXPECT_LE(heapMost - before, kClients * kConnectionBound + 1024 * 1024)
            << "the heap grew by " << heapMost - before;
        EXPECT_LE(heapInUse(), before + 1024 * 1024) << "and had it back once they went";
    }
    GoodClient client(server.port(), alf);
    ASSERT_GE(logOn(client), 0);
    expectServedInItsTurn(newest(), 0);
}

// Clients that each ask for the largest file three times, less than their own bound, and never
// read: together they would hold more than the service's bound, so the ones holding the most
// go until the rest are within it, and a player logs on meanwhile in his usual time.
TEST_F(Abuse, ClientsWithinTheirOwnBoundsAreHeldToTheServicesBoundTogether) {
    pc_clock_manual(6000000);
    server.keepClosed(0);
    serveFolder(true);
    constexpr int kClients = 24, kRequests = 3;
    static_assert(kClients * kRequests * ServiceContent::fileLimit > ServiceServer::kHeldLimit);
    static_assert(kRequests * ServiceContent::fileLimit * 5 / 4 < ServiceServer::kOutputLimit);
    // Each stands for a client of its own that has not signed on yet.
    server.setLogOnPool(kClients + 1);
    server.setPerAddress(kClients + 1);
    std::vector<int> fds =
        sendFromEach(kClients, numbered(CsubmitForm(String("big.bin"), String("")), kRequests));
    for (int p = 0; p < 20; ++p) {
        (void)server.poll();
        most = std::max(most, server.heldBytes());
    }
    GoodClient client(server.port(), alf);
    ASSERT_GE(logOn(client), 0) << "logged on";
    expectServedInItsTurn(newest(), kClients);
    EXPECT_GE(countLines("it holds the most while all connections hold more than"), 1u);
    EXPECT_EQ(countLines("bytes are waiting for a client that does not take them"), 0u);
    EXPECT_LT(server.openConnections(), kClients + 1);
    EXPECT_GT(server.openConnections(), 1) << "only as many went as had to";
    EXPECT_LE(most, ServiceServer::kHeldLimit + kConnectionBound);
    EXPECT_LE(server.heldBytes(), ServiceServer::kHeldLimit);
    for (int fd : fds) ::close(fd);
}

// A client that reads and acknowledges everything and submits 2 KB forms to an action that
// names nothing, as fast as the line takes them, for a bounded time: it is answered all along
// and never waits on anything, but what is kept of its forms, its refused addresses and its
// kinds stays within their bounds, and a player logs on beside it in his usual time.
TEST_F(Abuse, AClientThatSubmitsFormsWithoutEndKeepsOnlyItsBoundedHistory) {
    serveFolder(false);
    const size_t before = heapInUse();
    size_t heapMost = before;

    GoodClient former(server.port());
    const std::string text(2000, 'f');
    const CsubmitForm form(String("nothing.cgi"), String(text.c_str()));
    ASSERT_LT(framed(form).size(), ServiceFraming::kMaxFrame);
    constexpr int kForms = 4000;
    int submitted = 0;
    auto turn = [&] {
        if (former.acked && former.link.queuedBytes() < ServiceLink::costOf(4096) &&
            submitted < kForms) {
            former.send(form);
            ++submitted;
        }
        (void)former.step();
        (void)server.poll();
        most = std::max(most, server.heldBytes());
        heapMost = std::max(heapMost, heapInUse());
    };
    const auto start = Clock::now();
    while (submitted < kForms / 2 && Clock::now() - start < kHung) turn();
    // A player logs on while the forms go on.
    GoodClient client(server.port(), alf);
    bool loggedOn = false;
    while ((submitted < kForms || !loggedOn) && Clock::now() - start < kHung) {
        turn();
        loggedOn = loggedOn || client.step();
    }
    EXPECT_EQ(submitted, kForms) << "the forms went through";
    EXPECT_EQ(server.openConnections(), 2) << "neither was dropped";
    ASSERT_TRUE(loggedOn) << "the player logged on";
    expectServedInItsTurn(newest(), 1);
    auto* session = dynamic_cast<RegistrySession*>(server.sessions()[0].get());
    ASSERT_NE(session, nullptr);
    EXPECT_LE(session->keptBytes(), 6 * History<std::string>::kBound);
    ASSERT_FALSE(session->content().forms().empty());
    EXPECT_EQ(session->content().forms().back().text, text) << "the newest are kept";
    EXPECT_LT(session->content().forms().size(), size_t(submitted));
    EXPECT_EQ(session->receivedHistory().total(), size_t(submitted) + 1) << "all are counted";
    EXPECT_LE(most, 2 * kConnectionBound);
    if (before != 0) {
        EXPECT_LE(heapMost - before, 2 * kConnectionBound)
            << "the heap grew by " << heapMost - before;
    }
}

// A registry request framed as the client frames it.
Bytes framedRequest(const RegPacket& packet) {
    Block block;
    const int32_t length = reg_encode(&packet, block);
    return framed(A2V(block, length));
}

RegPacket openOf(int32_t fid, const char* path, const char* filter) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = Popen;
    p.u.open.fid = fid;
    copyText(p.u.open.name, sizeof p.u.open.name, path);
    copyText(p.u.open.filter, sizeof p.u.open.filter, filter);
    return p;
}

// Proposals on the board, each by one of the players, as the board's own rows look.
void fillBoard(ServiceTables& tables, int count, const std::vector<const char*>& players) {
    for (int i = 0; i < count; ++i) {
        proposal p{};
        copyText(p.player, sizeof p.player, players[size_t(i) % players.size()]);
        copyText(p.game, sizeof p.game, "Chess");
        copyText(p.start, sizeof p.start, "NOW");
        p.number = 2;
        p.maxskill = 2000;
        p.status = 'O';
        ASSERT_NE(tables.add(p), 0);
    }
}

// Clients signed on as players open all 20 of their lists on a board of 20,000 proposals and
// never close one: what the lists hold counts against each connection, an open past its bound
// is refused, the heap grows by no more than the bounds, and a player logs on beside them in
// his usual time. Once they have gone, the heap has it back.
TEST_F(Abuse, OpenListsCountAgainstTheirConnectionsBound) {
    server.keepClosed(0);
    const std::vector<const char*> names = {"BOB", "CAT", "DAN", "EVE"};
    for (const char* n : names) ASSERT_NE(registry.addPlayer(n, "PW"), 0);
    // Found once all are added: a new player moves the others.
    alf = registry.find("ALF");
    std::vector<const player*> who;
    for (const char* n : names) who.push_back(registry.find(n));
    fillBoard(registry.tables(), 20000, {"ALF", "BOB"});
    const size_t before = heapInUse();
    size_t heapMost = before;
    std::vector<std::unique_ptr<GoodClient>> clients;
    for (const player* p : who) {
        clients.push_back(std::make_unique<GoodClient>(server.port(), p));
        ASSERT_GE(logOn(*clients.back()), 0);
    }
    for (auto& c : clients)
        for (int32_t fid = 0; fid < kFidCount; ++fid)
            c->request(openOf(fid, "registry/proposal", "BOB,NOW,*,*,*,*,*"));
    auto answered = [&] {
        for (auto& c : clients)
            if (c->replies[Ropen] + c->replies[Rerror] < kFidCount) return false;
        return true;
    };
    GoodClient late(server.port(), alf);
    bool loggedOn = false;
    auto start = Clock::now();
    while (!(answered() && loggedOn) && Clock::now() - start < kHung) {
        (void)server.poll();
        for (auto& c : clients) (void)c->step();
        loggedOn = loggedOn || late.step();
        most = std::max(most, server.heldBytes());
        heapMost = std::max(heapMost, heapInUse());
    }
    ASSERT_TRUE(answered());
    ASSERT_TRUE(loggedOn) << "the player logged on";
    // Each open looks through the board's 20,000 proposals.
    expectServedInItsTurn(newest(), int(clients.size()), 20000);
    EXPECT_EQ(server.openConnections(), int(clients.size()) + 1) << "nobody was dropped";
    for (auto& c : clients) {
        EXPECT_GT(c->replies[Ropen], 0) << "lists within the bound open";
        EXPECT_GT(c->replies[Rerror], 0) << "and those past it are refused";
        for (const std::string& why : c->refusals) EXPECT_EQ(why, tablesOpenFull);
    }
    for (const auto& session : server.sessions())
        EXPECT_LE(session->keptBytes(),
                  ServiceTables::kOpenLimit + 6 * History<std::string>::kBound);
    const size_t bound = clients.size() * ServiceTables::kOpenLimit + 5 * kConnectionBound;
    EXPECT_LE(most, bound);
    if (before != 0) {
        EXPECT_LE(heapMost - before, bound) << "the heap grew by " << heapMost - before;
    }
    // A list closed makes room for another.
    GoodClient& first = *clients[0];
    const int opened = first.replies[Ropen];
    RegPacket close;
    std::memset(&close, 0, sizeof close);
    close.kind = Pclose;
    close.u.fid = 0;
    first.request(close);
    first.request(openOf(0, "registry/proposal", "BOB,NOW,*,*,*,*,*"));
    start = Clock::now();
    while (first.replies[Ropen] == opened && Clock::now() - start < kHung) {
        (void)server.poll();
        (void)first.step();
    }
    EXPECT_EQ(first.replies[Rclose], 1);
    EXPECT_EQ(first.replies[Ropen], opened + 1);
    clients.clear();
    ::close(late.fd);
    late.fd = -1;
    for (int p = 0; p < 1000 && server.openConnections() > 0; ++p) (void)server.poll();
    EXPECT_EQ(server.openConnections(), 0);
    if (before != 0) {
        EXPECT_LE(heapInUse(), before + 1024 * 1024) << "and had it back once they went";
    }
}

// Connections that never sign on send bursts of filtered opens at once, each of which looks
// through every proposal and the club's members: they are answered a few a turn, after every
// other connection has had its turn, so a player's sign-on beside them is served in its usual
// time and before the bursts are done.
TEST_F(Abuse, ABurstOfFilteredOpensWaitsItsTurnBehindASignOn) {
    fillBoard(registry.tables(), 20000, {"ALF", "BOB", "CAT"});
    for (int i = 0; i < 400; ++i) {
        clubmember m{};
        copyText(m.club, sizeof m.club, "Chess");
        copyText(m.player, sizeof m.player, ("P" + std::to_string(i)).c_str());
        ASSERT_NE(registry.tables().add(m), 0);
    }
    constexpr int kClients = 4, kOpens = 40;
    Bytes burst;
    for (int i = 0; i < kOpens; ++i) {
        Bytes frame = testbytes::frameBytes(
            uint8_t(i),
            framedRequest(openOf(i % kFidCount, "registry/proposal", "ALF,NOW,*,*,*,*,Chess")));
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    ASSERT_LT(burst.size(), ServiceServer::kReadPerTurn) << "one read takes all of them";
    std::vector<int> fds = sendFromEach(kClients, burst);
    std::vector<RegistrySession*> raw;
    for (const auto& session : server.sessions())
        raw.push_back(dynamic_cast<RegistrySession*>(session.get()));
    GoodClient client(server.port(), alf);
    ASSERT_GE(logOn(client), 0) << "logged on";
    // Each open looks through the 20,000 proposals and the club's 400 members.
    expectServedInItsTurn(newest(), kClients, 20401);
    size_t done = 0;
    for (RegistrySession* r : raw) done += r->requests().size();
    EXPECT_LT(done, size_t(kClients * kOpens)) << "before the bursts were all answered";
    auto start = Clock::now();
    while (done < size_t(kClients * kOpens) && Clock::now() - start < kHung) {
        (void)server.poll();
        done = 0;
        for (RegistrySession* r : raw) done += r->requests().size();
    }
    EXPECT_EQ(done, size_t(kClients * kOpens)) << "and every open is answered in the end";
    for (RegistrySession* r : raw)
        EXPECT_GT(r->waited().turns, uint64_t(kOpens)) << "a burst waits a turn for each open";
    for (int fd : fds) ::close(fd);
}

// A player floods another, who does not read, with private messages: what waits for the
// victim is the sender's, so the sender goes and the victim stays; a player logs on meanwhile
// in his usual time. A victim who reads gets every message of a long run of them, and nobody
// goes.
TEST_F(Abuse, AMessageFloodDropsItsSenderNotItsVictim) {
    pc_clock_manual(6000000);
    ASSERT_NE(registry.addPlayer("BOB", "PW"), 0);
    ASSERT_NE(registry.addPlayer("CAT", "PW"), 0);
    alf = registry.find("ALF"); // a new player moves the others
    RegPacket message;
    std::memset(&message, 0, sizeof message);
    message.kind = Pmessage;
    copyText(message.u.msg.nick, sizeof message.u.msg.nick, "BOB");
    std::memset(message.u.msg.text, 'm', sizeof message.u.msg.text - 1);
    for (bool victimReads : {true, false}) {
        SCOPED_TRACE(victimReads ? "the victim reads" : "the victim does not read");
        lines.clear();
        GoodClient victim(server.port(), registry.find("BOB"));
        ASSERT_GE(logOn(victim), 0);
        GoodClient sender(server.port(), alf);
        ASSERT_GE(logOn(sender), 0);
        // The two newest sessions are the victim's and the sender's.
        const ServiceSession* victimSession = server.sessions()[server.sessions().size() - 2].get();
        // Messages as fast as the sender's line takes them, at most kMessages.
        const int kMessages = victimReads ? 2000 : 40000;
        int sent = 0;
        std::unique_ptr<GoodClient> late;
        bool loggedOn = false;
        auto start = Clock::now();
        size_t victimMost = 0;
        while (Clock::now() - start < kHung) {
            if (sender.link.queuedBytes() < ServiceLink::costOf(4096) && sent < kMessages) {
                sender.request(message);
                ++sent;
            }
            (void)sender.step();
            if (victimReads) (void)victim.step();
            (void)server.poll();
            most = std::max(most, server.heldBytes());
            victimMost = std::max(victimMost, victimSession->queuedBytes());
            if (!late && sent > 1000)
                late = std::make_unique<GoodClient>(server.port(), registry.find("CAT"));
            loggedOn = loggedOn || (late && late->step());
            if (victimReads && victim.replies[Rmessage] == kMessages && loggedOn) break;
            if (!victimReads &&
                countLines("queued for others by a client that sends without end") > 0 && loggedOn)
                break;
        }
        ASSERT_TRUE(loggedOn) << "a player logged on meanwhile";
        expectServedInItsTurn(newest(), 2);
        EXPECT_FALSE(victimSession->lineGone()) << "the victim stays";
        EXPECT_EQ(countLines("bytes are waiting for a client that does not take them"), 0u);
        if (victimReads) {
            EXPECT_EQ(victim.replies[Rmessage], kMessages) << "every message came";
            EXPECT_EQ(countLines("queued for others by a client that sends without end"), 0u);
            EXPECT_EQ(server.openConnections(), 3);
        } else {
            EXPECT_EQ(countLines("queued for others by a client that sends without end"), 1u)
                << "the sender went after " << sent << " messages";
            EXPECT_EQ(server.openConnections(), 2) << "the victim and the late player";
            EXPECT_LE(victimMost, RegistrySession::kNoticeWindow + kTurnOutput)
                << "what waits on the victim's own line";
            EXPECT_LE(most, 3 * kConnectionBound);
        }
        late.reset();
        ::close(victim.fd);
        victim.fd = -1;
        ::close(sender.fd);
        sender.fd = -1;
        for (int p = 0; p < 1000 && server.openConnections() > 0; ++p) (void)server.poll();
        ASSERT_EQ(server.openConnections(), 0);
    }
}

// A record packed into a database request's packet; data holds its bytes while it is sent.
template <class T>
RegPacket recordRequest(uint8_t kind, const char* type, const T& record, Bytes& data,
                        int32_t (*pack)(const T*, uint8_t*)) {
    data.assign(kRecordLineMax, 0);
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    copyText(p.u.obj.object, sizeof p.u.obj.object, type);
    p.u.obj.size = pack(&record, data.data());
    p.u.obj.data = data.data();
    return p;
}

// The registry request that finds ALF's account.
A2V findAlf() {
    player who{};
    copyText(who.nickname, sizeof who.nickname, "ALF");
    Bytes data;
    RegPacket find = recordRequest(Pfind, "player", who, data, player_pack);
    Block packed;
    const int32_t length = reg_encode(&find, packed);
    return A2V(packed, length);
}

// A line refused a sign-on, or that registered a player, has a person at it: he has the time a
// signed-on player has to retype his password or fill in the registration form, over the same
// line, and it is kept through a silence as a signed-on line is. A line that has done neither
// still has its minute to log on whatever it sends, and a silence past the longer bound still
// ends one that was refused.
TEST_F(Abuse, ALineWithSomebodyAtItHasTimeToSignOn) {
    enum class First { Nothing, BadPassword, UnknownNickname, SignedOnElsewhere, Registration };
    constexpr uint64_t kMinute = 60 * 1000;
    struct Row {
        First first;
        uint64_t thenMs;    // from its answer to the sign-on that follows
        uint64_t talkMs;    // a request that is no sign-on this often meanwhile; 0: silence
        const char* closed; // the log's reason when the line goes before the sign-on, or null
        const char* why;
    } const rows[] = {
        {First::BadPassword, ServiceServer::kLogOnMs + 1000, 20000, nullptr,
         "a bad password, retyped after a minute"},
        {First::BadPassword, 5 * kMinute, 0, nullptr, "a bad password, retyped"},
        {First::UnknownNickname, 5 * kMinute, kMinute, nullptr, "a nickname mistyped, retyped"},
        {First::SignedOnElsewhere, 5 * kMinute, 0, nullptr, "signed on elsewhere, another tried"},
        {First::Registration, 4 * kMinute, 0, nullptr, "registered, then signed on"},
        {First::Nothing, ServiceServer::kLogOnMs + 1000, 20000, "not logged on within 60 seconds",
         "nobody refused or registered still has its minute"},
        {First::BadPassword, ServiceServer::kIdleMs + 1000, 0, "nothing heard for 900 seconds",
         "refused, then silent for the signed-on bound"},
        {First::BadPassword, ServiceServer::kIdleMs + 1000, 5 * kMinute,
         "not logged on within 900 seconds of its last refused sign-on or registration",
         "refused, then talking without signing on"},
    };
    ASSERT_NE(registry.addPlayer("ELSE", "PW", true), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        pc_clock_manual(6000000);
        lines.clear();
        // A copy: the registration moves the registry's players.
        const player alfNow = *registry.find("ALF");
        GoodClient client(server.port());
        // Every request is answered at once, not behind the last one's acknowledgement.
        const int one = 1;
        setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Polls both ends until the condition holds and both links have nothing left to settle.
        auto turns = [&](auto done) {
            for (auto start = Clock::now(); Clock::now() - start < kHung;) {
                (void)server.poll();
                (void)client.step();
                if (client.ended || (done() && client.link.idle() && newest().link().idle()))
                    return;
            }
        };
        auto answers = [&] {
            return client.replies[Rerror] + client.replies[Rfind] + client.replies[Rcreate] +
                   client.replies[Rarrived];
        };
        auto ask = [&](const RegPacket& request) {
            const int before = answers();
            client.request(request);
            turns([&] { return answers() > before; });
        };
        turns([&] { return client.acked; });
        ASSERT_TRUE(client.acked);

        Bytes data;
        player someone{};
        copyText(someone.nickname, sizeof someone.nickname, "NEWBIE");
        copyText(someone.password, sizeof someone.password, "PW");
        RegPacket arrive;
        std::memset(&arrive, 0, sizeof arrive);
        arrive.kind = Parrive;
        arrive.u.player = alfNow;
        if (r.first == First::BadPassword) {
            copyText(arrive.u.player.password, sizeof arrive.u.player.password, "WRONG");
            ask(arrive);
            EXPECT_EQ(client.refusals.back(), registryBadPassword);
            arrive.u.player = alfNow;
        } else if (r.first == First::UnknownNickname) {
            ask(recordRequest(Pfind, "player", someone, data, player_pack));
            EXPECT_EQ(client.refusals.back(), registryUnknownNickname);
        } else if (r.first == First::SignedOnElsewhere) {
            arrive.u.player = *registry.find("ELSE");
            ask(arrive);
            EXPECT_EQ(client.refusals.back(), registrySignedOnElsewhere);
            arrive.u.player = alfNow;
        } else if (r.first == First::Registration) {
            ask(recordRequest(Pcreate, "player", someone, data, player_pack));
            ASSERT_EQ(client.replies[Rcreate], 1);
            arrive.u.player = *registry.find("NEWBIE");
        }

        for (uint64_t waited = 0; waited < r.thenMs && !client.ended;) {
            const uint64_t step =
                std::min<uint64_t>(r.talkMs != 0 ? r.talkMs : r.thenMs, r.thenMs - waited);
            pc_clock_advance_ms(step);
            waited += step;
            if (r.talkMs != 0 && waited < r.thenMs) {
                ask(recordRequest(Pfind, "player", alfNow, data, player_pack));
            } else {
                for (int p = 0; p < 20; ++p) (void)server.poll();
            }
        }
        if (r.closed) {
            EXPECT_EQ(server.openConnections(), 0);
            EXPECT_EQ(countLines(std::string("closed: ") + r.closed), 1u);
        } else {
            EXPECT_EQ(server.openConnections(), 1) << "the line is kept";
            ask(arrive);
            EXPECT_TRUE(client.arrived) << "and the sign-on over it is answered";
            EXPECT_TRUE(newest().loggedIn());
        }
        ::shutdown(client.fd, SHUT_RDWR);
        for (int p = 0; p < 100 && server.openConnections() > 0; ++p) (void)server.poll();
        ASSERT_EQ(server.openConnections(), 0);
    }
}

// A player signed on makes proposals as fast as his line takes them, and beside him a line
// that never signs on registers players the same way: past their bounds both are refused with
// the reason and nobody is dropped, a row removed makes room for one more, and a player logs on
// beside them in his usual time.
TEST_F(Abuse, RowsAndRegistrationsStopAtTheirBounds) {
    ASSERT_NE(registry.addPlayer("BOB", "PW"), 0);
    ASSERT_NE(registry.addPlayer("CAT", "PW"), 0);
    // Copies: each registration moves the registry's players.
    const player bob = *registry.find("BOB"), cat = *registry.find("CAT");
    GoodClient maker(server.port(), &bob);
    ASSERT_GE(logOn(maker), 0);
    GoodClient registrar(server.port());
    ASSERT_GE(logOn(registrar), 0);
    constexpr int kOver = 100;
    constexpr int kRows = int(ServiceTables::kRowsPerPlayer) + kOver;
    constexpr int kRegistrations = ServiceRegistry::kRegistrationsPerLine + kOver;
    proposal board{};
    copyText(board.player, sizeof board.player, "BOB");
    copyText(board.game, sizeof board.game, "Chess");
    copyText(board.start, sizeof board.start, "NOW");
    board.number = 2;
    board.maxskill = 2000;
    Bytes data;
    const RegPacket create = recordRequest(Pcreate, "proposal", board, data, proposal_pack);
    auto answered = [](GoodClient& c) { return c.replies[Rcreate] + c.replies[Rerror]; };
    int made = 0, registered = 0;
    std::unique_ptr<GoodClient> late;
    bool loggedOn = false;
    auto start = Clock::now();
    while (Clock::now() - start < kHung) {
        if (maker.link.queuedBytes() < ServiceLink::costOf(4096) && made < kRows) {
            maker.request(create);
            ++made;
        }
        if (registrar.link.queuedBytes() < ServiceLink::costOf(4096) &&
            registered < kRegistrations) {
            player newcomer{};
            copyText(newcomer.nickname, sizeof newcomer.nickname, "R" + std::to_string(registered));
            copyText(newcomer.password, sizeof newcomer.password, "PW");
            Bytes bytes;
            registrar.request(recordRequest(Pcreate, "player", newcomer, bytes, player_pack));
            ++registered;
        }
        (void)maker.step();
        (void)registrar.step();
        (void)server.poll();
        most = std::max(most, server.heldBytes());
        if (!late && made > kRows / 2) late = std::make_unique<GoodClient>(server.port(), &cat);
        loggedOn = loggedOn || (late && late->step());
        if (answered(maker) == kRows && answered(registrar) == kRegistrations && loggedOn) break;
    }
    ASSERT_TRUE(loggedOn) << "a player logged on meanwhile";
    // A new row looks through the rows of its table, no more than the 2,000 he may have.
    expectServedInItsTurn(newest(), 2, ServiceTables::kRowsPerPlayer + 1);
    EXPECT_EQ(server.openConnections(), 3) << "nobody was dropped";
    EXPECT_EQ(maker.replies[Rcreate], int(ServiceTables::kRowsPerPlayer));
    EXPECT_EQ(maker.refusals, std::vector<std::string>(kOver, tablesTooManyRows));
    EXPECT_EQ(registry.tables().rows<proposal>().size(), ServiceTables::kRowsPerPlayer);
    EXPECT_EQ(registrar.replies[Rcreate], ServiceRegistry::kRegistrationsPerLine);
    EXPECT_EQ(registrar.refusals, std::vector<std::string>(kOver, registryTooManyRegistered));
    EXPECT_EQ(registry.users().size(), 3u + ServiceRegistry::kRegistrationsPerLine);
    EXPECT_LE(most, 3 * kConnectionBound);

    // One of his removed, he makes one more, and then no more.
    proposal first = *registry.tables().rows<proposal>().front();
    maker.request(recordRequest(Pdelete, "proposal", first, data, proposal_pack));
    maker.request(create);
    maker.request(create);
    start = Clock::now();
    while (answered(maker) + maker.replies[Rdelete] < kRows + 3 && Clock::now() - start < kHung) {
        (void)server.poll();
        (void)maker.step();
    }
    EXPECT_EQ(maker.replies[Rdelete], 1);
    EXPECT_EQ(maker.replies[Rcreate], int(ServiceTables::kRowsPerPlayer) + 1);
    EXPECT_EQ(maker.refusals.size(), size_t(kOver) + 1);
}

// Four lines that each register their 8 players and hang up, and call again, round after round
// as an account churn does: once their one address has registered its bound within the hour
// every registration is refused with the reason, on whatever line, and a player still logs on
// beside them. An hour later on the service's clock the address registers again.
TEST_F(Abuse, LinesThatHangUpAndCallAgainRegisterNoMoreThanTheirAddressMay) {
    constexpr int kPerLine = ServiceRegistry::kRegistrationsPerLine;
    int nickname = 0, made = 0;
    std::vector<std::string> refusals;
    std::vector<std::string> addresses;
    auto round = [&](int lines) {
        const int open = server.openConnections();
        std::vector<std::unique_ptr<GoodClient>> clients;
        for (int i = 0; i < lines; ++i) {
            clients.push_back(std::make_unique<GoodClient>(server.port()));
            ASSERT_GE(logOn(*clients.back()), 0);
        }
        for (auto& c : clients)
            for (int i = 0; i < kPerLine; ++i) {
                player newcomer{};
                copyText(newcomer.nickname, sizeof newcomer.nickname,
                         "C" + std::to_string(nickname++));
                copyText(newcomer.password, sizeof newcomer.password, "PW");
                Bytes bytes;
                c->request(recordRequest(Pcreate, "player", newcomer, bytes, player_pack));
            }
        auto answered = [&] {
            for (auto& c : clients)
                if (c->replies[Rcreate] + c->replies[Rerror] < kPerLine) return false;
            return true;
        };
        for (auto start = Clock::now(); !answered() && Clock::now() - start < kHung;) {
            (void)server.poll();
            for (auto& c : clients) (void)c->step();
        }
        ASSERT_TRUE(answered());
        // This round's sessions are the newest.
        const auto& sessions = server.sessions();
        for (size_t i = sessions.size() - size_t(lines); i < sessions.size(); ++i)
            addresses.push_back(
                static_cast<const RegistrySession&>(*sessions[i]).visit().addressOf());
        for (auto& c : clients) {
            made += c->replies[Rcreate];
            refusals.insert(refusals.end(), c->refusals.begin(), c->refusals.end());
        }
        // They hang up; the service sees them go before the next round calls.
        clients.clear();
        for (auto start = Clock::now();
             server.openConnections() > open && Clock::now() - start < kHung;)
            (void)server.poll();
    };
    constexpr int kRounds = 3;
    for (int r = 0; r < kRounds; ++r) round(4);
    constexpr int kBound = ServiceRegistry::kRegistrationsPerAddress;
    EXPECT_EQ(made, kBound);
    EXPECT_EQ(refusals, std::vector<std::string>(size_t(kRounds * 4 * kPerLine - kBound),
                                                 registryTooManyFromAddress));
    EXPECT_EQ(addresses, std::vector<std::string>(addresses.size(), "127.0.0.1"))
        << "each line counted against the address it called from";
    GoodClient late(server.port(), alf);
    EXPECT_GE(logOn(late), 0) << "a player logs on beside them";
    const player first = *registry.find("C0");
    GoodClient newcomer(server.port(), &first);
    EXPECT_GE(logOn(newcomer), 0) << "a player they made signs on";

    pc_clock_advance_ms(ServiceRegistry::kRegistrationWindowMs);
    round(1);
    EXPECT_EQ(made, kBound + kPerLine) << "an hour later";
    EXPECT_EQ(registry.registeredOverTheLine(), size_t(kBound + kPerLine));
}

// Requests that each look through 12,000 rows or more, each by a way of its own (a row by an
// id that is not there, a new row's place): every row counts in the turn's work, so a turn
// answers at most two of three sent at once and the third waits for the next turn. Beside
// 12,000 players, those that name a player (a registration, a sign-on, a find of a user or a
// player) go straight to him: three are answered in one turn.
TEST_F(Abuse, EveryRowARequestLooksThroughCountsInItsTurn) {
    constexpr int kRows = 12000;
    static_assert(kRows < ServiceSession::kWorkPerTurn && 2 * kRows > ServiceSession::kWorkPerTurn);
    fillBoard(registry.tables(), kRows, {"ALF"});
    for (int i = 0; i < kRows; ++i) ASSERT_NE(registry.addPlayer("P" + std::to_string(i), "PW"), 0);
    Bytes data;
    proposal missing{};
    missing.id = 999999;
    proposal mine{};
    copyText(mine.player, sizeof mine.player, "ALF");
    copyText(mine.game, sizeof mine.game, "Chess");
    user nobody{};
    copyText(nobody.nickname, sizeof nobody.nickname, "NOBODY");
    player newcomer{}, stranger{};
    copyText(newcomer.nickname, sizeof newcomer.nickname, "NEWCOMER");
    copyText(stranger.nickname, sizeof stranger.nickname, "NOBODY");
    RegPacket arriveStranger;
    std::memset(&arriveStranger, 0, sizeof arriveStranger);
    arriveStranger.kind = Parrive;
    arriveStranger.u.player = stranger;
    struct Case {
        bool signedOn;
        Bytes request; // framed
        bool walks;    // looks through every row of its table; else straight to a player
        const char* why;
    } const cases[] = {
        {false, framedRequest(recordRequest(Pfind, "proposal", missing, data, proposal_pack)), true,
         "a find of a row by its id"},
        {true, framedRequest(recordRequest(Pupdate, "proposal", missing, data, proposal_pack)),
         true, "an update"},
        {true, framedRequest(recordRequest(Pdelete, "proposal", missing, data, proposal_pack)),
         true, "a delete"},
        {true, framedRequest(recordRequest(Pcreate, "proposal", mine, data, proposal_pack)), true,
         "a new row, answered as it is kept"},
        {false, framedRequest(recordRequest(Pfind, "user", nobody, data, user_pack)), false,
         "a find of a user"},
        {false, framedRequest(recordRequest(Pcreate, "player", newcomer, data, player_pack)), false,
         "a registration"},
        {false, framedRequest(recordRequest(Pfind, "player", stranger, data, player_pack)), false,
         "a find of a player"},
        {false, framedRequest(arriveStranger), false, "a sign-on"},
    };
    RegPacket arrive;
    std::memset(&arrive, 0, sizeof arrive);
    arrive.kind = Parrive;
    arrive.u.player = *registry.find("ALF");
    const Bytes signOn = framedRequest(arrive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegistrySession session(registry);
        uint8_t seq = 0;
        if (c.signedOn) {
            const Bytes frame = testbytes::frameBytes(seq++, signOn);
            session.receive(frame.data(), frame.size(), pc_ticks_ms());
            (void)session.output(pc_ticks_ms());
            ASSERT_EQ(session.requests().size(), 1u);
            ASSERT_NE(session.visit().playerId, 0);
        }
        const size_t before = session.requests().size();
        Bytes burst;
        for (int i = 0; i < 3; ++i) {
            Bytes frame = testbytes::frameBytes(seq++, c.request);
            burst.insert(burst.end(), frame.begin(), frame.end());
        }
        session.receive(burst.data(), burst.size(), pc_ticks_ms());
        const size_t first = session.requests().size() - before;
        if (!c.walks) {
            EXPECT_EQ(first, 3u) << "in the first turn";
            EXPECT_FALSE(session.backlog());
            continue;
        }
        EXPECT_GE(first, 1u) << "in the first turn";
        EXPECT_LE(first, 2u) << "in the first turn";
        EXPECT_TRUE(session.backlog());
        for (int turn = 0; turn < 4 && session.requests().size() - before < 3; ++turn)
            (void)session.output(pc_ticks_ms());
        EXPECT_EQ(session.requests().size() - before, 3u) << "in the next";
    }

    // Sign-ons and sign-offs of the player registered last, 60 pairs at once: each goes
    // straight to him, so one turn answers them all.
    const std::string last = registry.users().back().nickname;
    arrive.u.player = *registry.find(last);
    RegPacket leave;
    std::memset(&leave, 0, sizeof leave);
    leave.kind = Pleave;
    const Bytes pair[] = {framedRequest(arrive), framedRequest(leave)};
    constexpr int kPairs = 60;
    Bytes burst;
    for (int i = 0; i < 2 * kPairs; ++i) {
        const Bytes frame = testbytes::frameBytes(uint8_t(i), pair[i % 2]);
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    RegistrySession session(registry);
    session.receive(burst.data(), burst.size(), pc_ticks_ms());
    EXPECT_EQ(session.requests().size(), 2u * kPairs) << "all in the first turn";
    EXPECT_FALSE(session.backlog());
    EXPECT_FALSE(registry.online(last));
}

// A player who deletes his account is answered before his line goes, however long he had been
// signed on. The line is nobody then, and closes as one that has not logged on does, at once
// past the minute a line has to log on and at the minute within it; the log says why, as it
// does for a player who signs off and leaves his line open.
TEST_F(Abuse, AnAccountDeletedIsAnsweredBeforeItsLineCloses) {
    struct Row {
        uint64_t signedOnMs; // from the connection's coming to the delete
        bool signOff;        // a sign-off instead, which has no answer
        const char* log;
        const char* why;
    } const rows[] = {
        {ServiceServer::kLogOnMs + 4000, false, "its player deleted his account",
         "past the minute: closed at once"},
        {ServiceServer::kLogOnMs / 2, false, "its player deleted his account",
         "within it: closed at the minute"},
        {ServiceServer::kLogOnMs + 4000, true, "its player signed off", "a sign-off"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        pc_clock_manual(6000000);
        lines.clear();
        ASSERT_NE(registry.addPlayer("GONE", "PW"), 0);
        const player gone = *registry.find("GONE");
        GoodClient client(server.port(), &gone);
        ASSERT_GE(logOn(client), 0);
        pc_clock_advance_ms(r.signedOnMs);
        Bytes data;
        RegPacket leave;
        std::memset(&leave, 0, sizeof leave);
        leave.kind = Pleave;
        client.request(r.signOff ? leave
                                 : recordRequest(Pdelete, "player", gone, data, player_pack));
        auto turns = [&](auto done) {
            for (auto start = Clock::now(); !done() && Clock::now() - start < kHung;) {
                (void)server.poll();
                (void)client.step();
            }
        };
        turns([&] { return client.replies[Rdelete] + client.replies[Rerror] > 0 || client.ended; });
        EXPECT_EQ(client.replies[Rdelete], r.signOff ? 0 : 1) << "answered";
        EXPECT_EQ(registry.find("GONE") == nullptr, !r.signOff);
        if (r.signedOnMs < ServiceServer::kLogOnMs) {
            for (int p = 0; p < 20; ++p) (void)server.poll();
            EXPECT_EQ(server.openConnections(), 1) << "until the minute is up";
            pc_clock_advance_ms(ServiceServer::kLogOnMs - r.signedOnMs + 1000);
        }
        turns([&] { return client.ended; });
        EXPECT_TRUE(client.ended);
        EXPECT_EQ(server.openConnections(), 0);
        EXPECT_EQ(countLines(std::string("closed: ") + r.log +
                             ", and a line with nobody signed on is not kept past 60 seconds"),
                  1u);
        EXPECT_EQ(countLines("not logged on within"), 0u);
    }
}

// A player with proposals on the board who reads a few frames a round, and a line that signs
// on, offers on every one of them and hangs up, round after round: each hang-up withdraws every
// offer. A withdrawal takes back the offer's own notice while it still waits, so what the
// service holds for him is no more than one round's withdrawals of offers already on his line;
// none of it is his doing, and his line stays however little he reads.
TEST_F(Abuse, OthersHangUpsNeverDropASlowReader) {
    pc_clock_manual(6000000);
    constexpr int kProposals = 500, kRounds = 40;
    ASSERT_NE(registry.addPlayer("VIC", "PW"), 0);
    ASSERT_NE(registry.addPlayer("HUP", "PW"), 0);
    const player vic = *registry.find("VIC"), hup = *registry.find("HUP");
    fillBoard(registry.tables(), kProposals, {"VIC"});
    std::vector<int32_t> ids;
    for (const proposal* p : registry.tables().rows<proposal>()) ids.push_back(p->id);
    ASSERT_EQ(ids.size(), size_t(kProposals));
    // Each round tells him more than a tenth of his bound, so it is reached well within the
    // rounds, and an unbounded outbox would hold several times it by their end.
    static_assert(kProposals * Notice::kCost > ServiceServer::kOutputLimit / 10);
    static_assert(kRounds * kProposals * Notice::kCost > 4 * ServiceServer::kOutputLimit);

    GoodClient victim(server.port(), &vic);
    ASSERT_GE(logOn(victim), 0);
    const std::shared_ptr<ServiceSession> victimSession = server.sessions().back();
    const size_t heapBefore = heapInUse();
    size_t heapMost = heapBefore;
    int victimGoneAt = 0, rounds = 0;
    for (; rounds < kRounds; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds + 1));
        GoodClient line(server.port(), &hup);
        ASSERT_GE(logOn(line), 0);
        int sent = 0;
        auto start = Clock::now();
        while (line.replies[Roffer] + line.replies[Rerror] < kProposals &&
               Clock::now() - start < kHung) {
            if (line.link.queuedBytes() < ServiceLink::costOf(4096) && sent < kProposals) {
                RegPacket offer;
                std::memset(&offer, 0, sizeof offer);
                offer.kind = Poffer;
                offer.u.id = ids[size_t(sent++)];
                line.request(offer);
            }
            (void)line.step();
            (void)server.poll();
            most = std::max(most, server.heldBytes());
        }
        ASSERT_EQ(line.replies[Roffer], kProposals) << "every offer made";
        // He reads what is on his line now, a few frames, and no more this round.
        (void)victim.step();
        ::close(line.fd);
        line.fd = -1;
        const int open = server.openConnections();
        for (int p = 0; p < 1000 && server.openConnections() == open; ++p) {
            (void)server.poll();
            most = std::max(most, server.heldBytes());
        }
        for (int p = 0; p < 10; ++p) (void)server.poll();
        most = std::max(most, server.heldBytes());
        heapMost = std::max(heapMost, heapInUse());
        if (!victimGoneAt && victimSession->lineGone()) victimGoneAt = rounds + 1;
    }
    EXPECT_EQ(victimGoneAt, 0) << "his line stays";
    EXPECT_EQ(countLines("closed: more than"), 0u);
    EXPECT_LE(victimSession->noticesWaiting(), size_t(kProposals) * Notice::kCost)
        << "one round's withdrawals at most";
    EXPECT_EQ(server.openConnections(), 1) << "his line alone";
    EXPECT_LE(most, 2 * kConnectionBound);
    if (heapBefore != 0) {
        EXPECT_LE(heapMost - heapBefore, 2 * kConnectionBound);
    }
    ASSERT_NE(registry.addPlayer("LATE", "PW"), 0);
    const player late = *registry.find("LATE");
    GoodClient lateLine(server.port(), &late);
    EXPECT_GE(logOn(lateLine), 0) << "a player signs on beside him";
}

// A client that asks the registry again and again and never reads: what waits for it is its
// own answers alone, and the log says so, however its bound is passed.
TEST_F(Abuse, AClientThatNeverReadsItsRegistryAnswersIsDroppedForThem) {
    pc_clock_manual(6000000);
    const Bytes requests = numbered(findAlf());
    const size_t sent = sendUntilDropped(requests);
    EXPECT_EQ(server.openConnections(), 0) << "dropped after " << sent << " bytes";
    EXPECT_EQ(countLines("closed: more than " + std::to_string(ServiceServer::kOutputLimit) +
                         " bytes are waiting for a client that does not take them"),
              1u);
    EXPECT_EQ(countLines("queued for others"), 0u) << "it queued nothing for others";
    EXPECT_LE(most, kConnectionBound);
}

// A line past its bound by what waits for its client alone, its link's own replies held back
// on a slow line among them, is ended for that and says so, whatever it asks next: it has
// queued nothing for others. Driven byte by byte, so that the bound is passed between two
// requests.
TEST(BoundReason, ALinePastItsBoundByItsOwnAnswersSaysSo) {
    pc_clock_manual(6000000);
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\n"), 0);
    SessionOptions options;
    options.faults.delay_ms = 60 * 1000; // the test clock stands still: nothing is ever due
    RegistrySession session(registry, options);
    constexpr size_t kLimit = 64 * 1024;
    session.setOutputLimit(kLimit);
    auto feed = [&session](const Bytes& bytes) {
        session.receive(bytes.data(), bytes.size(), pc_ticks_ms());
        (void)session.output(pc_ticks_ms());
    };
    feed(testbytes::frameBytes(
        0, framed(Clogin_begin(String(""), String(""), String("7"), String("")))));
    // Probes the service answers, each answer held back on the line with the rest.
    Bytes probes;
    for (int i = 0; i < 4000; ++i) probes.insert(probes.end(), {kDlDle, kDlEnq});
    feed(probes);
    ASSERT_GT(session.queuedBytes(), kLimit) << "past its bound between two requests";
    ASSERT_FALSE(session.dropLine());
    feed(testbytes::frameBytes(0, framed(findAlf())));
    EXPECT_TRUE(session.dropLine());
    EXPECT_EQ(session.queuedForOthers(), 0u);
    EXPECT_EQ(session.hangUpReason(),
              "more than " + std::to_string(kLimit) +
                  " bytes are waiting for a client that does not take them");
    pc_clock_system();
}

// A line that reads nothing while a notice waits for it: the answers to what it asks wait
// behind the notice, so that it hears them in order, and count against its own bound there as
// on its link; once they pass it the line is ended for its own answers, and says so.
TEST(BoundReason, AnswersHeldBehindANoticeCountAgainstTheirLinesBound) {
    pc_clock_manual(6000000);
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("ALF,SECRET\nBOB,PW\n"), 0);
    registry.rooms().setProposalOwner([](int32_t id) { return id == 7 ? "ALF" : ""; });
    // BOB's visit outlives ALF's session, whose end looks at the others' outboxes.
    RegistryVisit bob;
    RegistrySession session(registry);
    constexpr size_t kLimit = 64 * 1024;
    session.setOutputLimit(kLimit);
    uint8_t seq = 0;
    auto feed = [&session, &seq](const Message& message) {
        const Bytes frame = testbytes::frameBytes(seq, framed(message));
        seq = uint8_t((seq + 1) & 0x7F);
        session.receive(frame.data(), frame.size(), pc_ticks_ms());
    };
    auto signOn = [&registry](const char* nick) {
        RegPacket arrive;
        std::memset(&arrive, 0, sizeof arrive);
        arrive.kind = Parrive;
        arrive.u.player = *registry.find(nick);
        return arrive;
    };
    feed(Clogin_begin(String(""), String(""), String("7"), String("")));
    seq = 0; // both numberings start again on the log-on's answer
    const RegPacket alf = signOn("ALF");
    Block block;
    const int32_t length = reg_encode(&alf, block);
    feed(A2V(block, length));
    (void)session.output(pc_ticks_ms());
    ASSERT_TRUE(session.loggedIn());

    bob.gone = [] { return false; };
    ASSERT_EQ(registry.handle(signOn("BOB"), bob).size(), 1u);
    RegPacket offer;
    std::memset(&offer, 0, sizeof offer);
    offer.kind = Poffer;
    offer.u.id = 7;
    ASSERT_EQ(registry.handle(offer, bob).size(), 1u);
    ASSERT_EQ(session.visit().outbox.size(), 1u) << "BOB's offer waits for ALF's line";

    // His requests are read and answered, and no turn writes to his line meanwhile.
    int asked = 0;
    for (; asked < 1000 && !session.dropLine(); ++asked) feed(findAlf());
    EXPECT_TRUE(session.dropLine()) << "after " << asked << " answers";
    EXPECT_GT(session.answersWaiting(), kLimit / 2) << "held behind the offer";
    EXPECT_EQ(session.hangUpReason(),
              "more than " + std::to_string(kLimit) +
                  " bytes are waiting for a client that does not take them");
    pc_clock_system();
}

} // namespace
