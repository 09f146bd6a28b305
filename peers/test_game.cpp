// A stand-in game for launch tests: it writes where it ran and what it was given to
// "game.out" in its current directory, then ends with the status its first argument names
// ("exit=N"), 0 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    char dir[4096];
    if (!getcwd(dir, sizeof dir)) return 100;
    FILE* out = std::fopen("game.out", "w");
    if (!out) return 101;
    std::fprintf(out, "dir=%s\n", dir);
    for (int i = 0; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
    std::fclose(out);
    if (argc > 1 && std::strncmp(argv[1], "exit=", 5) == 0) return std::atoi(argv[1] + 5);
    return 0;
}
