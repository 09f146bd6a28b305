// The test service: listens on the loopback interface (port 7018 unless told otherwise) and
// speaks the service's side of the line to every client that connects: the log-on, the
// registry with its players and tables, the rooms, and the pages and files of its folder.
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceServer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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
    ServiceServer server(config.session);
    server.setFactory([&registry, &config] {
        return std::make_unique<RegistrySession>(registry, config.session);
    });
    if (server.listen(config.port) < 0) {
        std::fprintf(stderr, "vk_testservice: cannot listen on port %u: %s\n", config.port,
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "vk_testservice: listening on 127.0.0.1:%u\n", server.port());
    size_t reported = 0;
    // Per connection, how many of its messages and registry packets have been written out.
    std::vector<std::pair<size_t, size_t>> shown;
    for (;;) {
        server.waitForActivity(20);
        (void)server.poll();
        if (!config.verbose) continue;
        for (; reported < server.sessions().size(); ++reported)
            std::fprintf(stderr, "vk_testservice: connection %zu\n", reported + 1);
        // What each connection received, a line a message, so that a run can be checked
        // from the service's side.
        shown.resize(server.sessions().size());
        for (size_t i = 0; i < server.sessions().size(); ++i) {
            const ServiceSession& session = *server.sessions()[i];
            for (; shown[i].first < session.received().size(); ++shown[i].first)
                std::fprintf(stderr, "vk_testservice: %zu got %s\n", i + 1,
                             session.received()[shown[i].first].c_str());
            const auto* registry = dynamic_cast<const RegistrySession*>(&session);
            if (!registry) continue;
            for (; shown[i].second < registry->requests().size(); ++shown[i].second)
                std::fprintf(stderr, "vk_testservice: %zu packet %s\n", i + 1,
                             registry->requests()[shown[i].second].c_str());
        }
        std::fflush(stderr);
    }
}
