// vk_road: one visit without a screen, against the test service in this process or, with
// --service, against any service that speaks the line. Opens the client API, connects,
// optionally registers a player, logs on, disconnects and closes, printing each step and its
// outcome. The exit code is 0 when every step went as asked.
//
//   vk_road [--players=FILE] [--nick=NAME --password=PW] [--register] [--unavailable]
//           [--refuse] [--trace-nick=NAME] [--tables=FILE] [--browse=TYPE[,FILTER]]
//           [--service=HOST:PORT]
// --tables seeds the service's tables (lines "TYPE field=value; ..."); --browse lists one
// table through the browser of that type (0 to 14) once signed on. --service dials through the
// emulated modem and terminal server to HOST:PORT on the real clock; the options that set up
// the service in this process do not go with it.
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/RecordTable.h"
#include "platform/machine.h"
#include "service/Browser.h"
#include "service/api.h"
#include "tools/road.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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
                 "               [--unavailable] [--refuse] [--trace-nick=NAME]\n"
                 "               [--tables=FILE] [--browse=TYPE[,FILTER]]\n"
                 "               [--service=HOST:PORT]\n");
    return 2;
}

bool slurp(const char* path, std::string& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return true;
}

// Polls both ends until an answer of the kind reaches "A", printing any refusal on the way.
template <class M> std::unique_ptr<M> await(Road& road) {
    return roadAwait<M>(road, [](const char* text) { std::printf("refused: %s\n", text); });
}

// Lists one table through its browser on fid 0: each row as its record prints.
int browse(Road& road, int type, const std::string& filter) {
    if (vkFileOpen(type, 0, "", filter.c_str()) != 0) {
        std::printf("browse %d: -1 %s\n", type, text());
        return -1;
    }
    std::unique_ptr<Aopen> opened = await<Aopen>(road);
    if (!opened) return -1;
    std::printf("browse %s: %d rows\n", browserTypes[type].path, opened->size);
    const RecordType& record = recordTypes[browserTypes[type].record];
    for (;;) {
        if (vkFileNext(0) != 0) return -1;
        std::unique_ptr<Anext> next = await<Anext>(road);
        if (!next) return -1;
        if (next->record == 0) break;
        char line[kRecordTextMax];
        (void)record.print(recordTable().find(next->record), line, sizeof line);
        std::printf("  %s%s\n", record.name, line);
    }
    return await<Aclose>(road) ? 0 : -1;
}
} // namespace

int main(int argc, char** argv) {
    pc_start();
    std::string players = kDefaultPlayers, tables, browseFilter;
    int browseType = -1;
    std::string nick = "ALF", password = "SECRET", traceNick;
    bool doRegister = false, unavailable = false, refuse = false, ownService = false;
    RoadService elsewhere;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        if (const char* s = value("--service=")) {
            std::string spec = s;
            size_t colon = spec.rfind(':');
            char* end = nullptr;
            long port =
                colon == std::string::npos ? 0 : std::strtol(spec.c_str() + colon + 1, &end, 10);
            if (colon == 0 || colon == std::string::npos || *end != '\0' || port < 1 ||
                port > 65535)
                return usage();
            elsewhere.host = spec.substr(0, colon);
            elsewhere.port = uint16_t(port);
        } else if (const char* v = value("--players=")) {
            ownService = true;
            if (!slurp(v, players)) {
                std::fprintf(stderr, "vk_road: cannot read %s\n", v);
                return 2;
            }
        } else if (const char* t = value("--tables=")) {
            ownService = true;
            if (!slurp(t, tables)) {
                std::fprintf(stderr, "vk_road: cannot read %s\n", t);
                return 2;
            }
        } else if (const char* b = value("--browse=")) {
            std::string spec = b;
            size_t comma = spec.find(',');
            char* end = nullptr;
            // Kept by name: end points into it when the number is checked.
            const std::string head = spec.substr(0, comma);
            browseType = int(std::strtol(head.c_str(), &end, 10));
            if (*end != '\0' || browseType < 0 || browseType >= kBrowserTypeCount) return usage();
            if (comma != std::string::npos) browseFilter = spec.substr(comma + 1);
        } else if (const char* n = value("--nick=")) {
            nick = n;
        } else if (const char* p = value("--password=")) {
            password = p;
        } else if (const char* t = value("--trace-nick=")) {
            ownService = true;
            traceNick = t;
        } else if (arg == "--register") {
            doRegister = true;
        } else if (arg == "--unavailable") {
            ownService = true;
            unavailable = true;
        } else if (arg == "--refuse") {
            ownService = true;
            refuse = true;
        } else {
            return usage();
        }
    }

    if (ownService && !elsewhere.host.empty()) {
        std::fprintf(stderr, "vk_road: --service goes without the options of the service here\n");
        return usage();
    }
    Road road(players, elsewhere);
    if (!road.ready()) {
        std::fprintf(stderr, "vk_road: %s\n", road.problem().c_str());
        return 1;
    }
    if (road.registry.tables().loadText(tables) != 0) {
        std::fprintf(stderr, "vk_road: %s\n", road.registry.tables().error().c_str());
        return 2;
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
    if (r == 0 && browseType >= 0) failed |= browse(road, browseType, browseFilter) != 0;
    r = vkDisconnect();
    std::printf("disconnect: %d %s\n", r, r == 0 ? "" : text());
    failed |= r != 0;
    road.settle();
    r = vkClose();
    std::printf("close: %d\n", r);
    return failed ? 1 : 0;
}
