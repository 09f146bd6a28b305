// A stand-in game for launch tests: it writes where it ran, what it was given and whether it
// had the line (VK_PC_LINE naming a port and a connected socket on descriptor 3) to "game.out"
// in its current directory, then ends with the status its first argument names ("exit=N"),
// 0 otherwise. An argument "hold=FIFO" keeps it playing until something opens that named pipe
// to write, so that a test sees what a player meets while the game runs. An argument "say=HEX"
// writes those bytes on the line before it ends, as a game that talks over it does. An argument
// "ignore-stop" has it ignore SIGINT and SIGTERM, as a game that will not be stopped does: each
// one that comes is written as a line "stop=N" to "game.stops" in its directory.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_stops = -1;

void noteStop(int signal) {
    // Written as a handler may write: no stdio.
    char line[16] = "stop=";
    size_t at = 5;
    if (signal >= 10) line[at++] = char('0' + signal / 10 % 10);
    line[at++] = char('0' + signal % 10);
    line[at++] = '\n';
    if (g_stops >= 0) (void)!write(g_stops, line, at);
}
} // namespace

int main(int argc, char** argv) {
    char dir[4096];
    if (!getcwd(dir, sizeof dir)) return 100;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "ignore-stop") == 0) {
            // Before game.out: once that is there, a test takes the game to be playing.
            g_stops = open("game.stops", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (g_stops < 0) return 104;
            struct sigaction noted {};
            noted.sa_handler = noteStop;
            sigemptyset(&noted.sa_mask);
            sigaction(SIGINT, &noted, nullptr);
            sigaction(SIGTERM, &noted, nullptr);
        }
    FILE* out = std::fopen("game.out", "w");
    if (!out) return 101;
    std::fprintf(out, "dir=%s\n", dir);
    for (int i = 0; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
    const char* port = std::getenv("VK_PC_LINE");
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    bool connected = getpeername(3, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    std::fprintf(out, "line=%s\n", port && connected ? port : "none");
    std::fclose(out);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "hold=", 5) == 0) {
            // Opening a pipe to read waits for its writer.
            int held;
            while ((held = open(argv[i] + 5, O_RDONLY)) < 0 && errno == EINTR) {
            }
            if (held < 0) return 102;
            close(held);
        }
    for (int i = 1; i < argc; ++i)
        if (connected && std::strncmp(argv[i], "say=", 4) == 0) {
            for (const char* hex = argv[i] + 4; hex[0] && hex[1]; hex += 2) {
                const char pair[3] = {hex[0], hex[1], 0};
                const auto byte = uint8_t(std::strtoul(pair, nullptr, 16));
                ssize_t n;
                while ((n = write(3, &byte, 1)) < 0 && errno == EINTR) {
                }
                if (n != 1) return 103;
            }
        }
    if (argc > 1 && std::strncmp(argv[1], "exit=", 5) == 0) return std::atoi(argv[1] + 5);
    return 0;
}
