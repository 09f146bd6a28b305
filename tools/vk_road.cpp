// vk_road: one visit without a screen, against the test service in this process. Opens the
// client API, connects, optionally registers a player, logs on, disconnects and closes,
// printing each step and its outcome. The exit code is 0 when every step went as asked.
//
//   vk_road [--players=FILE] [--nick=NAME --password=PW] [--register] [--unavailable]
//           [--refuse] [--trace-nick=NAME]
#include "service/api.h"
#include "tools/road.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
const char* const kDefaultPlayers = "ALF,SECRET\nBOB,PW\n";

const char* text() {
    return vkErrorText ? vkErrorText : "";
}

int usage() {
    std::fprintf(stderr,
                 "usage: vk_road [--players=FILE] [--nick=NAME --password=PW] [--register]\n"
                 "               [--unavailable] [--refuse] [--trace-nick=NAME]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string players = kDefaultPlayers;
    std::string nick = "ALF", password = "SECRET", traceNick;
    bool doRegister = false, unavailable = false, refuse = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        if (const char* v = value("--players=")) {
            std::ifstream in(v);
            if (!in) {
                std::fprintf(stderr, "vk_road: cannot read %s\n", v);
                return 2;
            }
            std::ostringstream all;
            all << in.rdbuf();
            players = all.str();
        } else if (const char* n = value("--nick=")) {
            nick = n;
        } else if (const char* p = value("--password=")) {
            password = p;
        } else if (const char* t = value("--trace-nick=")) {
            traceNick = t;
        } else if (arg == "--register") {
            doRegister = true;
        } else if (arg == "--unavailable") {
            unavailable = true;
        } else if (arg == "--refuse") {
            refuse = true;
        } else {
            return usage();
        }
    }

    Road road(players);
    if (!road.ready()) {
        std::fprintf(stderr, "vk_road: %s\n", road.problem().c_str());
        return 1;
    }
    road.options.available = unavailable ? 0 : 1;
    road.options.refuse_login = refuse;
    road.options.trace_nickname = traceNick;

    int failed = 0;
    int r = vkConnect();
    std::printf("connect: %d %s\n", r, r == 0 ? "" : text());
    if (r != 0) return 1;
    if (doRegister) {
        player record{};
        std::snprintf(record.nickname, sizeof record.nickname, "%s", nick.c_str());
        std::snprintf(record.password, sizeof record.password, "%s", password.c_str());
        record.sendmarketing = 'N';
        r = vkRegister(&record);
        std::printf("register %s: %d %s\n", record.nickname, r, r == 0 ? "" : text());
        failed |= r != 0;
    }
    player me{};
    r = vkLogin(nick.c_str(), password.c_str(), &me);
    std::printf("login %s: %d %s\n", nick.c_str(), r, r == 0 ? "" : text());
    failed |= r != 0;
    if (r == 0) std::printf("signed on as %s, id %d\n", vkState.nickname.c_str(), vkState.playerId);
    r = vkDisconnect();
    std::printf("disconnect: %d %s\n", r, r == 0 ? "" : text());
    failed |= r != 0;
    road.settle();
    r = vkClose();
    std::printf("close: %d\n", r);
    return failed ? 1 : 0;
}
