// A player's machine gone without a word: in a network namespace of the test's own, whose
// loopback it takes down, the service finds his line's far end gone within the time its probes
// are given, whether the line was silent or the service was writing into it, and he signs on
// again once his network is back. The probes are set short; the real clock runs the system's
// probes and retransmissions, the test clock the service.
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "tests/peers/good_client.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using goodclient::GoodClient;
using regtest::packet;
using regtest::withId;

const char* const kGames = "rgame name=Chess; shortname=Chess; vornakelcompliant=N\n"
                           "rgame name=Draughts; shortname=Draughts; vornakelcompliant=I\n";

// A network of this thread's own, its loopback up, for as long as it lives; the thread's own
// network again afterwards. Sockets made meanwhile stay in it.
class OwnNetwork {
  public:
    OwnNetwork() {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_home < 0) {
            m_why = std::string("cannot open this thread's network: ") + std::strerror(errno);
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            m_why =
                std::string("cannot make a network namespace (root only): ") + std::strerror(errno);
            ::close(m_home);
            m_home = -1;
            return;
        }
        if (!loopback(true))
            m_why = std::string("cannot bring its loopback up: ") + std::strerror(errno);
    }
    ~OwnNetwork() {
        if (m_home < 0) return;
        EXPECT_EQ(::setns(m_home, CLONE_NEWNET), 0) << std::strerror(errno);
        ::close(m_home);
    }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

    // Empty once it is made, else why it could not be.
    const std::string& why() const { return m_why; }
    // The loopback up or down: down, nothing crosses it either way and nothing says so.
    bool loopback(bool up) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        if (ok) {
            request.ifr_flags =
                short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
            ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        }
        ::close(fd);
        return ok;
    }

  private:
    int m_home = -1;
    std::string m_why;
};

// How the players stand when their machines go.
struct Row {
    const char* why;
    const char* game; // the proposal's game, nullptr: no match, both only signed on
    char kind;        // the letter their clients launch with
    bool written;     // the service writes into the lines once they are gone (its question)
};

// The service's program in a process of its own, in the network of the thread that starts it;
// its log read line by line as it comes.
class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        args.insert(args.begin(), {VK_TESTSERVICE, "--port=0"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::dup2(fds[1], 2) < 0) _exit(127);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(fds[1]);
        m_err = fds[0];
        // "vk_testservice: listening on 127.0.0.1:N"
        const std::string first = waitFor("listening on");
        const size_t colon = first.rfind(':');
        if (colon != std::string::npos) port = uint16_t(std::atoi(first.c_str() + colon + 1));
    }
    ~Program() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0) ::close(m_err);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of its log that holds the text, empty if none came before the test would
    // hang (a minute) or the program ended.
    std::string waitFor(const std::string& text) {
        const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < hung) {
            for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
                const std::string line = m_partial.substr(0, end);
                m_partial.erase(0, end + 1);
                if (line.find(text) != std::string::npos) return line;
            }
            pollfd p{m_err, POLLIN, 0};
            if (::poll(&p, 1, 1000) < 0) return "";
            if (p.revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(m_err, buf, sizeof buf);
            if (n <= 0) return "";
            m_partial.append(buf, size_t(n));
        }
        return "";
    }

    uint16_t port = 0;

  private:
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_partial;
};

// The service runs on the test clock; a row that fails leaves it so no further.
class FarEnd : public ::testing::Test {
  protected:
    void TearDown() override { pc_clock_system(); }
};

} // namespace

TEST_F(FarEnd, AVanishedPlayersLineIsClosedWithinItsTimeAndHeSignsOnAgain) {
    const Row rows[] = {
        {"signed on, idle: only the probes ask", nullptr, '\0', false},
        {"in a game that has the line: nothing is written into it", "Chess", 'N', false},
        {"in a game that leaves the line with its client: the service's question waits "
         "unacknowledged, and no probe goes while it does",
         "Draughts", 'I', true},
    };
    OwnNetwork network;
    if (!network.why().empty()) GTEST_SKIP() << network.why();
    // A second of silence and two probes a second apart: three seconds in all.
    const ServiceServer::FarEnd farEnd{1, 1, 2};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ASSERT_TRUE(network.loopback(true));
        pc_clock_manual(7000000);
        ServiceRegistry registry;
        ASSERT_EQ(registry.loadText("ALF,A\nBOB,B\n"), 0);
        ASSERT_EQ(registry.tables().loadText(kGames), 0);
        if (r.game) {
            const std::string proposal = std::string("proposal id=7; player=ALF; game=") + r.game +
                                         "; number=2; minskill=1; maxskill=10; start=NOW; "
                                         "status=P\n";
            ASSERT_EQ(registry.tables().loadText(proposal), 0);
        }
        ServiceServer server;
        server.setFarEnd(farEnd);
        std::vector<std::string> lines;
        server.setFactory([&registry] { return std::make_unique<RegistrySession>(registry); });
        server.setLog([&lines](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(server.listen(0), 0);
        auto alf = std::make_unique<GoodClient>(server.port(), registry.find("ALF"));
        auto bob = std::make_unique<GoodClient>(server.port(), registry.find("BOB"));
        // The real clock only stops a test that hangs: each wait ends on what the service did.
        const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto until = [&](const std::function<bool()>& done, bool clients = true) {
            while (std::chrono::steady_clock::now() < hung) {
                if (!clients) server.waitForActivity(250);
                (void)server.poll();
                if (clients)
                    for (GoodClient* c : {alf.get(), bob.get()})
                        if (c) (void)c->step();
                if (done()) return true;
            }
            return false;
        };
        // Everything the service sent has been acknowledged, and nothing waits to go.
        auto settled = [&server] {
            for (const auto& s : server.sessions())
                if (!s->link().idle()) return false;
            return server.unacknowledged() == 0;
        };
        ASSERT_TRUE(until([&] { return alf->arrived && bob->arrived; }));
        if (r.game) {
            bob->request(withId(Poffer, 7));
            ASSERT_TRUE(until([&] { return alf->replies[Roffer] && bob->replies[Roffer]; }));
            RegPacket accept = packet(Paccept);
            accept.u.choice.pid = 7;
            std::strcpy(accept.u.choice.nick, "BOB");
            alf->request(accept);
            ASSERT_TRUE(until([&] { return alf->replies[Raccept] && bob->replies[Raccept]; }));
            for (GoodClient* c : {alf.get(), bob.get()}) c->request(withId(Plockin, 7));
            ASSERT_TRUE(until([&] { return alf->replies[Rlockin] && bob->replies[Rlockin]; }));
            RegPacket go = packet(Pstart);
            go.u.match.offer = 7;
            alf->request(go);
            ASSERT_TRUE(until([&] { return alf->replies[Lstart] && bob->replies[Lstart]; }));
            const int32_t match = registry.rooms().matchOf(7);
            for (GoodClient* c : {alf.get(), bob.get()}) c->send(Cplay(7, match, r.kind));
            ASSERT_TRUE(until(
                [&] { return alf->messages[kind::Pnowplay] && bob->messages[kind::Pnowplay]; }));
        }
        // Their links have acknowledged everything, Pnowplay too: then their machines go.
        ASSERT_TRUE(until(settled));
        ASSERT_TRUE(network.loopback(false));
        // A second and a half on the service's clock: a player in his game is asked where he
        // stands, and the question cannot reach him.
        pc_clock_advance_ms(1500);
        (void)server.poll();
        EXPECT_EQ(server.unacknowledged() > 0, r.written)
            << "what the service wrote into the lines once they were gone";
        const auto gone = [&lines] {
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("closed: its far end is gone") != std::string::npos;
            });
        };
        ASSERT_TRUE(until([&] { return server.openConnections() == 0; }, false))
            << "still open; the log: " << (lines.empty() ? "(nothing)" : lines.back());
        EXPECT_EQ(gone(), 2) << "each line closed for its far end, and only for that";
        EXPECT_EQ(lines.size(), 2u) << (lines.empty() ? "(nothing)" : lines.front());

        // His network back, BOB signs on again over a new line: he is nowhere signed on.
        ASSERT_TRUE(network.loopback(true));
        alf.reset();
        bob = std::make_unique<GoodClient>(server.port(), registry.find("BOB"));
        ASSERT_TRUE(until([&] { return bob->arrived || !bob->refusals.empty(); }));
        EXPECT_TRUE(bob->arrived) << (bob->refusals.empty() ? "" : bob->refusals.front());
        bob.reset();
    }
}

// The program takes its probe times from its option: a player signed on to it, his machine
// gone, is found gone in the seconds the option gives, not the two minutes of the constants.
TEST_F(FarEnd, TheProgramFindsAFarEndGoneInTheTimeItsOptionGives) {
    OwnNetwork network;
    if (!network.why().empty()) GTEST_SKIP() << network.why();
    // Of this process alone: the shards of this program, and other runs, go side by side.
    const std::string players =
        ::testing::TempDir() + "far_end_players." + std::to_string(::getpid()) + ".txt";
    std::ofstream(players) << "BOB,B\n";
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("BOB,B\n"), 0);
    Program program({"--far-end=1,1,2", "--players=" + players});
    ASSERT_NE(program.port, 0);
    // Signs him on over a new line, as far as the service answers.
    auto signOn = [](GoodClient& c) {
        const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!c.step() && c.refusals.empty() && std::chrono::steady_clock::now() < hung) {
            pollfd p{c.fd, POLLIN, 0};
            (void)::poll(&p, 1, 100);
        }
        return c.arrived ? std::string("arrived") : c.refusals.empty() ? "" : c.refusals.front();
    };
    {
        GoodClient bob(program.port, registry.find("BOB"));
        ASSERT_EQ(signOn(bob), "arrived");
        ASSERT_TRUE(network.loopback(false));
        const std::string closed = program.waitFor("closed: ");
        EXPECT_NE(closed.find("its far end is gone"), std::string::npos)
            << (closed.empty() ? "no line closed before the test gave up" : closed);
        ASSERT_TRUE(network.loopback(true));
    }
    GoodClient again(program.port, registry.find("BOB"));
    EXPECT_EQ(signOn(again), "arrived") << "his network back, he signs on again";
    std::remove(players.c_str());
}
