// A player's machine gone without a word: in a network namespace of the test's own, his
// machine at the end of a link the test takes down, the service finds his line's far end gone
// within the time its probes are given, whether the line was silent or the service was writing
// into it, and he signs on again once his machine is back. The probes are set short; the real
// clock runs the system's probes and retransmissions, the test clock the service.
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "platform/termserver.h"
#include "tests/peers/good_client.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string>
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

// BOB's machine: an address of its own at the end of a link (a veth pair), in a network of
// this thread's own, which reaches the service on the loopback. The thread's own network again
// afterwards; sockets made meanwhile stay in theirs.
class HisMachine {
  public:
    static constexpr const char* kAddress = "10.9.0.2";

    HisMachine() {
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
        // The service's end of the link routes to him; while his end has his address, what
        // is sent to him crosses the loopback.
        if (!ip({"link", "set", "lo", "up"}))
            m_why = "no iproute2 (ip) to set the network up";
        else if (!ip({"link", "add", "name", "vk-service", "type", "veth", "peer", "name",
                      "vk-bob"}))
            m_why = "cannot make a veth pair";
        else if (!ip({"link", "set", "vk-service", "up"}) ||
                 !ip({"route", "add", std::string(kAddress) + "/32", "dev", "vk-service"}) ||
                 !back())
            m_why = "cannot set the veth pair up";
    }
    ~HisMachine() {
        if (m_home < 0) return;
        EXPECT_EQ(::setns(m_home, CLONE_NEWNET), 0) << std::strerror(errno);
        ::close(m_home);
    }
    HisMachine(const HisMachine&) = delete;
    HisMachine& operator=(const HisMachine&) = delete;

    // Empty once it is made, else why it could not be.
    const std::string& why() const { return m_why; }
    // His link down and his address gone: what the service sends him goes out on its end of
    // the link and is lost there, what he sent is never acknowledged, and nothing says so.
    bool gone() {
        return ip({"addr", "del", std::string(kAddress) + "/32", "dev", "vk-bob"}) &&
               ip({"link", "set", "vk-bob", "down"});
    }
    bool back() {
        return ip({"link", "set", "vk-bob", "up"}) &&
               ip({"addr", "add", std::string(kAddress) + "/32", "dev", "vk-bob"});
    }

  private:
    // Runs ip with these arguments, in this thread's network; true when it succeeded.
    static bool ip(std::vector<std::string> args) {
        args.insert(args.begin(), "ip");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid, "ip", &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        return failed == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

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
            log.append(buf, size_t(n));
        }
        return "";
    }

    uint16_t port = 0;
    std::string log; // all it has written since it said its port, for a failure to show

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

// Nothing the client sent waits for the service to acknowledge it: a machine gone with
// something in flight would go on sending it, and a line that hears from it is not gone.
bool clientSettled(const GoodClient& c) {
    return c.link.idle() && pc_socket_unacknowledged(c.fd) == 0;
}

// Signs a player on over his line, as far as the service answers: "arrived" once what he sent
// has all been taken, or its refusal.
std::string signedOn(GoodClient& c, const std::function<void()>& service) {
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(c.step() && clientSettled(c)) && c.refusals.empty() &&
           std::chrono::steady_clock::now() < hung) {
        if (service) {
            service();
        } else {
            pollfd p{c.fd, POLLIN, 0};
            (void)::poll(&p, 1, 100);
        }
    }
    return c.arrived ? std::string("arrived") : c.refusals.empty() ? "" : c.refusals.front();
}

} // namespace

// BOB's machine goes, his link down and his address gone, right after his link acknowledged
// all the service sent him; ALF's stays. Only BOB's line is closed, for its far end, and he
// signs on again once his machine is back.
TEST_F(FarEnd, AVanishedPlayersLineIsClosedWithinItsTimeAndHeSignsOnAgain) {
    const Row rows[] = {
        {"signed on, idle: only the probes ask", nullptr, '\0', false},
        {"in a game that has the line: nothing is written into it", "Chess", 'N', false},
        {"in a game that leaves the line with its client: the service's question goes "
         "unacknowledged, and no probe goes while it waits",
         "Draughts", 'I', true},
    };
    HisMachine machine;
    if (!machine.why().empty()) GTEST_SKIP() << machine.why();
    // A second of silence and two probes a second apart: three seconds in all.
    const ServiceServer::FarEnd farEnd{1, 1, 2};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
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
        server.addDeadline(RegistrySession::matchEnds(registry));
        server.setLog([&lines](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(server.listen(0), 0);
        auto alf = std::make_unique<GoodClient>(server.port(), registry.find("ALF"));
        auto bob = std::make_unique<GoodClient>(GoodClient::From{HisMachine::kAddress},
                                                server.port(), registry.find("BOB"));
        ASSERT_GE(bob->fd, 0) << "from his machine";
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
        // Everything either side sent has been acknowledged, and nothing waits to go.
        auto settled = [&] {
            for (const auto& s : server.sessions())
                if (!s->link().idle()) return false;
            return server.unacknowledged() == 0 && clientSettled(*alf) && clientSettled(*bob);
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
        // Their links have acknowledged everything, Pnowplay too: then BOB's machine goes.
        ASSERT_TRUE(until(settled));
        ASSERT_TRUE(machine.gone());
        // A second and a half on the service's clock: a player in his game is asked where he
        // stands. ALF's machine acknowledges the question, though his client reads nothing.
        pc_clock_advance_ms(1500);
        (void)server.poll();
        ASSERT_TRUE(until([&] { return server.unacknowledged() > 0 || !r.written; }, false));
        EXPECT_EQ(server.unacknowledged() > 0, r.written)
            << "what the service wrote into BOB's line once he was gone";
        ASSERT_TRUE(until([&] { return !lines.empty(); }, false))
            << "BOB's line is still open, the log says nothing";
        EXPECT_EQ(lines.front().rfind("connection 2 closed: its far end is gone", 0), 0u)
            << lines.front();
        EXPECT_EQ(lines.size(), 1u) << lines.back();
        EXPECT_EQ(server.openConnections(), 1) << "ALF's line stays, his machine is there";

        // His machine back, BOB signs on again over a new line: he is nowhere signed on.
        ASSERT_TRUE(machine.back());
        bob = std::make_unique<GoodClient>(GoodClient::From{HisMachine::kAddress}, server.port(),
                                           registry.find("BOB"));
        EXPECT_EQ(signedOn(*bob, [&server] { (void)server.poll(); }), "arrived");
        EXPECT_EQ(server.openConnections(), 2);
    }
}

// The program takes its probe times from its option: a player signed on to it, his machine
// gone, is found gone in the seconds the option gives, not the two minutes of the constants.
TEST_F(FarEnd, TheProgramFindsAFarEndGoneInTheTimeItsOptionGives) {
    HisMachine machine;
    if (!machine.why().empty()) GTEST_SKIP() << machine.why();
    // Of this process alone: the shards of this program, and other runs, go side by side.
    const std::string players =
        ::testing::TempDir() + "far_end_players." + std::to_string(::getpid()) + ".txt";
    std::ofstream(players) << "BOB,B\n";
    ServiceRegistry registry;
    ASSERT_EQ(registry.loadText("BOB,B\n"), 0);
    Program program({"--far-end=1,1,2", "--players=" + players});
    ASSERT_NE(program.port, 0);
    {
        GoodClient bob(GoodClient::From{HisMachine::kAddress}, program.port, registry.find("BOB"));
        ASSERT_EQ(signedOn(bob, {}), "arrived");
        ASSERT_TRUE(machine.gone());
        const std::string closed = program.waitFor("closed: ");
        EXPECT_NE(closed.find("its far end is gone"), std::string::npos)
            << (closed.empty() ? "no line closed before the test gave up" : closed) << "\n"
            << program.log;
        ASSERT_TRUE(machine.back());
    }
    GoodClient again(GoodClient::From{HisMachine::kAddress}, program.port, registry.find("BOB"));
    EXPECT_EQ(signedOn(again, {}), "arrived") << "his machine back, he signs on again";
    std::remove(players.c_str());
}
