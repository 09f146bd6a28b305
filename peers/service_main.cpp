// The test service: listens on the loopback interface (port 7018 unless told otherwise) and
// speaks the service's side of the line to every client that connects.
#include "peers/ServiceServer.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    ServiceConfig config;
    std::string problem = parseServiceOptions(argc, argv, config);
    if (!problem.empty()) {
        std::fprintf(stderr, "vk_testservice: %s\n%s", problem.c_str(), serviceUsage());
        return 2;
    }
    ServiceServer server(config.session);
    if (server.listen(config.port) < 0) {
        std::fprintf(stderr, "vk_testservice: cannot listen on port %u: %s\n", config.port,
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "vk_testservice: listening on 127.0.0.1:%u\n", server.port());
    size_t reported = 0;
    for (;;) {
        server.waitForActivity(20);
        (void)server.poll();
        if (config.verbose) {
            for (; reported < server.sessions().size(); ++reported)
                std::fprintf(stderr, "vk_testservice: connection %zu\n", reported + 1);
        }
    }
}
