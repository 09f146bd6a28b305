// The wall-clock figure of what the abuse tests count: a player's log-on (the link's log-on,
// the hello, his sign-on) over a loopback connection to the test service in this process,
// alone and beside a flood: four players each opening their 20 lists on a board of 20,000
// proposals, a client sending a frame that never ends, or four lines registering players
// without end (BesideAccountChurn has its own counters). The tests hold the log-on to the
// turns and the work it waited through; here is what those take on this machine. Counters:
// turns (from his accept to his sign-on) and, of the longest wait of one of his requests, the
// turns, the work and the bytes read of the others (waited_*).
#include "base/text.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"
#include "peers/ServiceTables.h"
#include "platform/clock.h"
#include "service/Browser.h"
#include "tests/peers/good_client.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using goodclient::Bytes;
using goodclient::GoodClient;

enum class Flood { None, OpenLists, EndlessFrame };

RegPacket listRequest(uint8_t kind, int32_t fid) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    if (kind == Pclose) {
        p.u.fid = fid;
    } else {
        p.u.open.fid = fid;
        copyText(p.u.open.name, sizeof p.u.open.name, "registry/proposal");
        copyText(p.u.open.filter, sizeof p.u.open.filter, "BOB,NOW,*,*,*,*,*");
    }
    return p;
}

// The service of the registry's sessions on a free port, its log kept quiet; false, the
// benchmark skipped, when it cannot listen.
bool serve(ServiceServer& server, ServiceRegistry& registry, benchmark::State& state) {
    server.keepClosed(0);
    server.setLog([](const std::string&) {});
    server.setFactory([&registry] { return std::make_unique<RegistrySession>(registry); });
    server.addDeadline(RegistrySession::matchEnds(registry));
    if (server.listen(0) == 0) return true;
    state.SkipWithError("cannot listen");
    return false;
}

void logOn(benchmark::State& state, Flood flood) {
    pc_clock_system();
    ServiceRegistry registry;
    if (registry.loadText("ALF,SECRET\nBOB,PW\nCAT,PW\nDAN,PW\nEVE,PW\n") != 0) {
        state.SkipWithError("the players do not load");
        return;
    }
    for (int i = 0; i < 20000; ++i) {
        proposal p{};
        copyText(p.player, sizeof p.player, i % 2 ? "BOB" : "ALF");
        copyText(p.game, sizeof p.game, "Chess");
        copyText(p.start, sizeof p.start, "NOW");
        p.number = 2;
        p.maxskill = 2000;
        p.status = 'O';
        (void)registry.tables().add(p);
    }
    ServiceServer server;
    if (!serve(server, registry, state)) return;
    // The flood's lines, through before the clock starts.
    std::vector<player> players;
    for (const char* n : {"BOB", "CAT", "DAN", "EVE"}) players.push_back(*registry.find(n));
    const player alf = *registry.find("ALF");
    std::vector<std::unique_ptr<GoodClient>> flooders;
    if (flood == Flood::OpenLists) {
        for (const player& p : players) {
            flooders.push_back(std::make_unique<GoodClient>(server.port(), &p));
            while (!flooders.back()->step()) (void)server.poll();
        }
    }
    int endless = -1;
    Bytes chunk(64 * 1024, 0x41);
    if (flood == Flood::EndlessFrame) {
        endless = goodclient::connectTo(server.port());
        chunk[0] = 0x10;
        chunk[1] = 0x02;
        chunk[2] = 0x00;
        (void)::send(endless, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        chunk[0] = chunk[1] = chunk[2] = 0x41;                     // the frame's start only once
        while (server.openConnections() == 0) (void)server.poll(); // counted in the baseline
    }
    auto turn = [&] {
        (void)server.poll();
        for (auto& f : flooders) (void)f->step();
        if (endless >= 0) (void)::send(endless, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    };
    const int baseline = server.openConnections() + 1;
    double turns = 0, waitedTurns = 0, waitedWork = 0, waitedBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each of the four closes his lists and opens them again: 20 opens each to answer,
        // one a turn, while the player logs on.
        for (auto& f : flooders)
            for (int32_t fid = 0; fid < kFidCount; ++fid) {
                f->request(listRequest(Pclose, fid));
                f->request(listRequest(Popen, fid));
            }
        state.ResumeTiming();
        GoodClient late(server.port(), &alf);
        while (!late.step()) turn();
        state.PauseTiming();
        const ServiceSession& session = *server.sessions().back();
        turns += double(session.turnsToLogOn());
        waitedTurns += double(session.waited().turns);
        waitedWork += double(session.waited().work);
        waitedBytes += double(session.waited().bytes);
        ::close(late.fd);
        late.fd = -1;
        // His line closes and the flood's answers come before the next log-on.
        for (int p = 0; p < 10000 && server.openConnections() >= baseline; ++p) turn();
        for (int p = 0; p < 200; ++p) turn();
        state.ResumeTiming();
    }
    if (endless >= 0) ::close(endless);
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["turns"] = benchmark::Counter(turns, average);
    state.counters["waited_turns"] = benchmark::Counter(waitedTurns, average);
    state.counters["waited_work"] = benchmark::Counter(waitedWork, average);
    state.counters["waited_bytes"] = benchmark::Counter(waitedBytes, average);
}

void Alone(benchmark::State& state) {
    logOn(state, Flood::None);
}
void BesideOpenLists(benchmark::State& state) {
    logOn(state, Flood::OpenLists);
}
void BesideAnEndlessFrame(benchmark::State& state) {
    logOn(state, Flood::EndlessFrame);
}

std::string playerName(int i) {
    std::string name = "P";
    name += std::to_string(i);
    return name;
}

// The service's own loop, as its program runs it, in a thread of its own until stopped: each
// wait until a line brings something or the next deadline is due, or (the loop it had before)
// at most 20 ms. A connection wakes it to stop.
class Loop {
  public:
    Loop(ServiceServer& server, bool fixedWait) : m_server(server) {
        m_thread = std::thread([this, fixedWait] {
            rusage before{};
            getrusage(RUSAGE_THREAD, &before);
            for (bool busy = false; !m_stop.load();) {
                m_server.waitForActivity(fixedWait ? 20 : busy ? 0 : m_server.waitMs());
                busy = m_server.poll();
            }
            rusage after{};
            getrusage(RUSAGE_THREAD, &after);
            m_wakeUps = double(after.ru_nvcsw - before.ru_nvcsw);
            auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
            m_cpuMs =
                ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
        });
    }
    // Its voluntary context switches, and the processor time it took, from start to stop.
    void stop(double& wakeUps, double& cpuMs) {
        m_stop.store(true);
        const int fd = goodclient::connectTo(m_server.port());
        m_thread.join();
        if (fd >= 0) ::close(fd);
        wakeUps = m_wakeUps;
        cpuMs = m_cpuMs;
    }

  private:
    ServiceServer& m_server;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    double m_wakeUps = 0, m_cpuMs = 0;
};

// An idle service for two seconds of the real clock: no connection at all, or eight players
// signed on who have heard everything and send nothing. Counters, a second: the loop's
// voluntary wake-ups (its thread's context switches), its turns and its processor time in ms;
// the loop that waited at most 20 ms against the one that sleeps until its next deadline.
void Idle(benchmark::State& state) {
    const int lines = int(state.range(0));
    const bool fixedWait = state.range(1) == 0;
    pc_clock_system();
    ServiceRegistry registry;
    std::string players;
    for (int i = 0; i < lines; ++i) {
        players += playerName(i);
        players += ",PW\n";
    }
    if (lines > 0 && registry.loadText(players) != 0) {
        state.SkipWithError("the players do not load");
        return;
    }
    ServiceServer server;
    if (!serve(server, registry, state)) return;
    std::vector<player> who;
    for (int i = 0; i < lines; ++i) who.push_back(*registry.find(playerName(i)));
    std::vector<std::unique_ptr<GoodClient>> clients;
    for (const player& p : who) {
        clients.push_back(std::make_unique<GoodClient>(server.port(), &p));
        for (int t = 0; t < 100000 && !clients.back()->step(); ++t) (void)server.poll();
    }
    // Everything the service sent is acknowledged before the clock starts.
    for (int t = 0; t < 200; ++t) {
        (void)server.poll();
        for (auto& c : clients) (void)c->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double wakeUps = 0, turns = 0, cpuMs = 0, seconds = 0;
    for (auto _ : state) {
        const uint64_t turnsBefore = server.done().turns;
        Loop loop(server, fixedWait);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double w = 0, c = 0;
        loop.stop(w, c);
        wakeUps += w;
        cpuMs += c;
        turns += double(server.done().turns - turnsBefore);
        seconds += 2;
    }
    state.counters["wakeups_per_s"] = wakeUps / seconds;
    state.counters["turns_per_s"] = turns / seconds;
    state.counters["cpu_ms_per_s"] = cpuMs / seconds;
}

// A player's log-on, as often as the iterations, beside a client that opens a connection
// (bare, it sends nothing; or from 127.0.0.2 and logging its link on, never signing on) so
// many times a second, or so many at once each time, and holds the last 200 it opened, on the
// service's own loop. The tests hold him to getting a slot each time, a line logged on to staying,
// and a flood of link log-ons from elsewhere to giving up its own lines; here is how often he signs
// on (signed_on, of 1) and how long it takes him (sign_on_ms), and how many of the flood's lines
// were open when he tried (bare_open).
void LogOnBesideBareConnections(benchmark::State& state) {
    const bool linkLogOns = state.range(0) != 0;
    const int perSecond = int(state.range(1));
    const int burst = int(state.range(2)); // connections opened together each time
    pc_clock_system();
    ServiceRegistry registry;
    if (registry.loadText("ALF,SECRET\n") != 0) {
        state.SkipWithError("the players do not load");
        return;
    }
    const player alf = *registry.find("ALF");
    ServiceServer server;
    if (!serve(server, registry, state)) return;
    const uint16_t port = server.port();
    std::atomic<bool> flooding{true};
    std::atomic<int> bareOpen{0};
    std::thread flood([&] {
        std::deque<std::unique_ptr<GoodClient>> held;
        for (int n = 0; flooding.load() && n < 10000; ++n) {
            for (int b = 0; b < burst; ++b) {
                if (linkLogOns) {
                    held.push_back(
                        std::make_unique<GoodClient>(GoodClient::From{"127.0.0.2"}, port));
                    (void)held.back()->step(); // its link's log-on goes
                } else {
                    held.push_back(std::make_unique<GoodClient>(port, nullptr, false));
                }
                if (held.size() > 200) held.pop_front();
            }
            int open = 0;
            for (auto& c : held) open += c->fd >= 0 && !goodclient::lineEnded(c->fd);
            bareOpen.store(open);
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / perSecond));
        }
    });
    Loop loop(server, false);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the flood under way
    double signedOn = 0, ms = 0, bare = 0, tries = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GoodClient player(port, &alf);
        bare += bareOpen.load();
        bool in = player.step(); // his link's log-on goes at once, as the client's does
        for (int t = 0; t < 1000 && !in && !player.unavailable && !player.ended; ++t) {
            pollfd p{player.fd, POLLIN, 0};
            (void)::poll(&p, 1, 10);
            in = player.step();
        }
        const double took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        signedOn += in;
        ms += in ? took : 0;
        ++tries;
        state.SetIterationTime(took / 1e3);
        // His line goes, and the flood goes on a while before he tries again.
        state.PauseTiming();
        ::close(player.fd);
        player.fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
    }
    flooding.store(false);
    flood.join();
    double wakeUps = 0, cpuMs = 0;
    loop.stop(wakeUps, cpuMs);
    state.counters["signed_on"] = signedOn / tries;
    state.counters["sign_on_ms"] = signedOn > 0 ? ms / signedOn : 0;
    state.counters["bare_open"] = bare / tries;
}

// Four lines each registering 8 players, hanging up once all 8 are answered and calling again,
// as fast as the service takes them, beside the player's log-on. Counters: the accounts made
// and refused (held to 20 an hour from the one address the lines share, 10,000 in all), the
// registrations answered a second, and the players the registry looked at for each answer
// (the same however many have registered).
void BesideAccountChurn(benchmark::State& state) {
    pc_clock_system();
    ServiceRegistry registry;
    if (registry.loadText("ALF,SECRET\n") != 0) {
        state.SkipWithError("the players do not load");
        return;
    }
    ServiceServer server;
    if (!serve(server, registry, state)) return;
    const player alf = *registry.find("ALF");
    constexpr int kPerLine = ServiceRegistry::kRegistrationsPerLine;
    struct Churner {
        std::unique_ptr<GoodClient> line;
        int sent = 0;
    };
    std::vector<Churner> churners(4);
    int nickname = 0;
    double answered = 0, made = 0, refused = 0;
    auto churn = [&] {
        for (Churner& c : churners) {
            if (!c.line) {
                c.line = std::make_unique<GoodClient>(server.port());
                c.sent = 0;
            }
            (void)c.line->step();
            if (!c.line->acked) continue;
            if (c.sent < kPerLine) {
                player newcomer{};
                std::snprintf(newcomer.nickname, sizeof newcomer.nickname, "C%d", nickname++);
                copyText(newcomer.password, sizeof newcomer.password, "PW");
                Bytes bytes(kRecordLineMax);
                RegPacket p;
                std::memset(&p, 0, sizeof p);
                p.kind = Pcreate;
                copyText(p.u.obj.object, sizeof p.u.obj.object, "player");
                p.u.obj.size = player_pack(&newcomer, bytes.data());
                p.u.obj.data = bytes.data();
                c.line->request(p);
                ++c.sent;
            } else if (c.line->replies[Rcreate] + c.line->replies[Rerror] >= kPerLine) {
                answered += kPerLine;
                made += c.line->replies[Rcreate];
                refused += c.line->replies[Rerror];
                c.line.reset(); // hangs up, and calls again next time round
            }
        }
    };
    auto turn = [&] {
        (void)server.poll();
        churn();
    };
    // The churn under way before the clock starts.
    const auto began = std::chrono::steady_clock::now();
    for (int p = 0; p < 2000; ++p) turn();
    const size_t lookedBefore = registry.looked();
    const double answeredBefore = answered;
    double turns = 0;
    for (auto _ : state) {
        GoodClient late(server.port(), &alf);
        for (int p = 0; p < 1000000 && !late.step(); ++p) turn();
        state.PauseTiming();
        turns += double(server.sessions().back()->turnsToLogOn());
        ::close(late.fd);
        late.fd = -1;
        for (int p = 0; p < 200; ++p) turn();
        state.ResumeTiming();
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["turns"] = benchmark::Counter(turns, average);
    state.counters["made"] = made;
    state.counters["refused"] = refused;
    // Over the whole run, the log-ons and the time between them.
    const std::chrono::duration<double> churned = std::chrono::steady_clock::now() - began;
    state.counters["answered_per_s"] = answered / churned.count();
    state.counters["looked_per_answer"] =
        answered > answeredBefore
            ? double(registry.looked() - lookedBefore) / (answered - answeredBefore)
            : 0;
}

BENCHMARK(Alone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BesideOpenLists)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BesideAnEndlessFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Idle)
    ->ArgNames({"lines", "sleeps"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LogOnBesideBareConnections)
    ->ArgNames({"link_log_ons", "per_s", "burst"})
    ->Args({0, 50, 1})
    ->Args({1, 50, 1})
    ->Args({1, 250, 16})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BesideAccountChurn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
