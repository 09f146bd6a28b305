// The test service: listens on the loopback interface (port 7018 unless told otherwise) and
// speaks the service's side of the line to every client that connects: the log-on, the
// registry with its players and tables, the rooms, and the pages and files of its folder.
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// The entries of a history from the one numbered shown on, a line each; those that went from
// the history before they were shown are counted.
void show(const History<std::string>& history, unsigned long long connection, const char* what,
          size_t& shown) {
    if (shown < history.dropped()) {
        std::fprintf(stderr, "vk_testservice: %llu %zu lines of %s not shown\n", connection,
                     history.dropped() - shown, what);
        shown = history.dropped();
    }
    for (; shown < history.total(); ++shown)
        std::fprintf(stderr, "vk_testservice: %llu %s %s\n", connection, what,
                     history.entries()[shown - history.dropped()].c_str());
}
} // namespace

int main(int argc, char** argv) {
    ServiceConfig config;
    std::string problem = parseServiceOptions(argc, argv, config);
    if (!problem.empty()) {
        std::fprintf(stderr, "vk_testservice: %s\n%s", problem.c_str(), serviceUsage());
        return 2;
    }
    ServiceRegistry registry;
    if (!config.players.empty() && registry.load(config.players) != 0) {
        std::fprintf(stderr, "vk_testservice: %s: %s\n", config.players.c_str(),
                     registry.error().c_str());
        return 2;
    }
    if (!config.tables.empty() && registry.tables().load(config.tables) != 0) {
        std::fprintf(stderr, "vk_testservice: %s: %s\n", config.tables.c_str(),
                     registry.tables().error().c_str());
        return 2;
    }
    if (!config.session.drop_line_after_serving.empty()) {
        std::string why;
        if (ServiceContent(config.session.content_dir)
                .pathOf(config.session.drop_line_after_serving, &why)
                .empty()) {
            std::fprintf(stderr, "vk_testservice: --drop-line-after-serving=%s: %s\n",
                         config.session.drop_line_after_serving.c_str(), why.c_str());
            return 2;
        }
    }
    ServiceServer server(config.session);
    // A connection's session goes with it: the player's visit ends when the line does. The
    // verbose listing keeps the last few a while, to show what they received last.
    server.keepClosed(config.verbose ? ServiceServer::kKeptClosed : 0);
    server.setSlots(config.slots);
    server.setPerAddress(config.per_address);
    server.setLogOnPool(config.log_on_pool);
    server.setRefusingLimit(config.refusing_bytes);
    server.setFarEnd(config.far_end);
    // With several trace nicknames the connections take them in turn, so that each of several
    // clients started one after another traces its own run.
    std::vector<std::string> traced;
    for (size_t at = 0, comma; at <= config.session.trace_nickname.size(); at = comma + 1) {
        comma = config.session.trace_nickname.find(',', at);
        if (comma == std::string::npos) comma = config.session.trace_nickname.size();
        traced.push_back(config.session.trace_nickname.substr(at, comma - at));
    }
    size_t sessions = 0;
    server.setFactory([&registry, &config, &traced, &sessions] {
        SessionOptions options = config.session;
        options.trace_nickname = traced[sessions++ % traced.size()];
        return std::make_unique<RegistrySession>(registry, options);
    });
    server.addDeadline(RegistrySession::matchEnds(registry));
    if (server.listen(config.port) < 0) {
        std::fprintf(stderr, "vk_testservice: cannot listen on port %u: %s\n", config.port,
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "vk_testservice: listening on 127.0.0.1:%u\n", server.port());
    // Per connection, its number and how many of its messages and registry packets have been
    // written out. Closed connections leave the server's list, so they are told apart by
    // their sessions, not by their places in it.
    struct Shown {
        std::weak_ptr<ServiceSession> session;
        uint64_t number = 0;
        size_t messages = 0, packets = 0, records = 0;
        bool signedOn = false;
    };
    std::map<const ServiceSession*, Shown> shown;
    uint64_t reported = 0;
    for (bool busy = false;;) {
        // Asleep until a line brings something or the next deadline is due; a turn that did
        // something may have left work for a line whose turn came before it.
        server.waitForActivity(busy ? 0 : server.waitMs());
        busy = server.poll();
        if (!config.verbose) continue;
        // What each connection received, a line a message, so that a run can be checked
        // from the service's side.
        for (const std::shared_ptr<ServiceSession>& session : server.sessions()) {
            Shown& entry = shown[session.get()];
            if (entry.session.lock() != session) {
                entry = Shown{session, ++reported, 0, 0, 0};
                std::fprintf(stderr, "vk_testservice: connection %llu\n",
                             static_cast<unsigned long long>(entry.number));
            }
            const auto number = static_cast<unsigned long long>(entry.number);
            show(session->receivedHistory(), number, "got", entry.messages);
            if (!entry.signedOn && session->turnsToLogOn() != 0) {
                // What its log-on waited through, in the service's own counts.
                entry.signedOn = true;
                const Waited& w = session->waited();
                std::fprintf(stderr,
                             "vk_testservice: %llu signed on in %llu turns; a request waited "
                             "through at most %llu turns, %llu work, %llu bytes read and "
                             "%llu queued of the others\n",
                             number, static_cast<unsigned long long>(session->turnsToLogOn()),
                             static_cast<unsigned long long>(w.turns),
                             static_cast<unsigned long long>(w.work),
                             static_cast<unsigned long long>(w.bytes),
                             static_cast<unsigned long long>(w.queued));
            }
            const auto* registry = dynamic_cast<const RegistrySession*>(session.get());
            if (!registry) continue;
            show(registry->requestHistory(), number, "packet", entry.packets);
            show(registry->recordHistory(), number, "record", entry.records);
        }
        std::erase_if(shown, [](const auto& entry) { return entry.second.session.expired(); });
        std::fflush(stderr);
    }
}
