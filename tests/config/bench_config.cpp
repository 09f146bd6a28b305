// Reading the settings files, at 1, 2 and 4 MB: an INI file of one long section (the shape of a
// users.ini with many players), one key with a very long list of values, the client's reading
// of users.ini, and the whole setup program over a large vornakel.ini (read, answer, write
// back). Each reports bytes a second and a fitted growth, which should be linear: the rate
// stays the same as the file doubles.
//
// LinearGrowth reads 1 MB and 4 MB of the long section in turn and fails (an error in the
// report) when the larger file takes more than eight times as long, where linear reading
// takes four and quadratic reading sixteen, or when 1 MB takes longer than 50 ms.
#include "config/IniFile.h"
#include "config/Param.h"
#include "setup/Dialogue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t kMegabyte = 1 << 20;

// A section named name of short keys, each with a password, to about bytes in all.
std::string longSection(const char* name, int64_t bytes) {
    std::string text = std::string("[") + name + "]\n";
    char line[64];
    for (int i = 0; int64_t(text.size()) < bytes; ++i) {
        snprintf(line, sizeof line, "  P%07d=PASS%07d\n", i, i);
        text += line;
    }
    return text;
}

// One key whose values fill about bytes.
std::string longRecord(int64_t bytes) {
    std::string text = "[list]\n  values=";
    for (int i = 0; int64_t(text.size()) < bytes; ++i) text += i ? ",v" : "v";
    return text + "\n";
}

// A folder of the benchmark's own, the working directory while it stands.
class Folder {
  public:
    Folder() {
        char pattern[] = "/tmp/vk_bench_config_XXXXXX";
        if (!mkdtemp(pattern) || !getcwd(m_back, sizeof m_back) || chdir(pattern) != 0)
            std::abort();
        m_path = pattern;
    }
    ~Folder() {
        if (chdir(m_back) != 0) std::abort();
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    void put(const char* name, const std::string& text) const {
        std::ofstream(m_path + "/" + name, std::ios::binary) << text;
    }

  private:
    std::string m_path;
    char m_back[4096] = {};
};

void finish(benchmark::State& state, int64_t bytes) {
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(bytes);
}

void readIni(benchmark::State& state, const std::string& text) {
    Folder folder;
    folder.put("test.ini", text);
    for (auto _ : state) {
        IniFile ini("test.ini");
        if (ini.read() != 0) state.SkipWithError(ini.message());
        benchmark::DoNotOptimize(ini.sectionCount());
    }
    finish(state, int64_t(text.size()));
}

void ReadLongSection(benchmark::State& state) {
    readIni(state, longSection("users", state.range(0) * kMegabyte));
}
BENCHMARK(ReadLongSection)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void ReadLongRecord(benchmark::State& state) {
    readIni(state, longRecord(state.range(0) * kMegabyte));
}
BENCHMARK(ReadLongRecord)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// What the client does with users.ini at start-up: read it, sort the players, find each one's
// password.
void ReadUsers(benchmark::State& state) {
    Folder folder;
    const std::string text =
        "[default]\n  nickname=ALF\n" + longSection("users", state.range(0) * kMegabyte);
    folder.put("users.ini", text);
    for (auto _ : state) {
        Param param;
        if (param.readUsers() != 0) state.SkipWithError("users.ini not read");
        benchmark::DoNotOptimize(param.passwords.count());
    }
    finish(state, int64_t(text.size()));
}
BENCHMARK(ReadUsers)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The setup program over a vornakel.ini made long by its [games] section: read, answered with
// the defaults, written back.
void SetupProgram(benchmark::State& state) {
    Folder folder;
    const std::string text = "[comms]\n  port=COM1\n  speed=9600\n[display]\n  video=\n" +
                             longSection("games", state.range(0) * kMegabyte);
    for (auto _ : state) {
        state.PauseTiming();
        folder.put("vornakel.ini", text);
        FILE* in = fmemopen(const_cast<char*>("1\nn\nn\n"), 6, "r");
        FILE* out = fopen("/dev/null", "w");
        Console console{in, out};
        state.ResumeTiming();
        if (runSetup(console, out, "vornakel.ini") != 0) state.SkipWithError("setup failed");
        state.PauseTiming();
        fclose(in);
        fclose(out);
        state.ResumeTiming();
    }
    finish(state, int64_t(text.size()));
}
BENCHMARK(SetupProgram)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The time to read a file and let it go, as ReadLongSection counts it: freeing what was read
// is part of the work.
double secondsToRead(const char* name) {
    const auto start = std::chrono::steady_clock::now();
    {
        IniFile ini(name);
        if (ini.read() != 0) return -1;
        benchmark::DoNotOptimize(ini.sectionCount());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LinearGrowth(benchmark::State& state) {
    Folder folder;
    folder.put("one.ini", longSection("users", kMegabyte));
    folder.put("four.ini", longSection("users", 4 * kMegabyte));
    double one = 0, four = 0;
    for (auto _ : state) {
        const double a = secondsToRead("one.ini"), b = secondsToRead("four.ini");
        if (a < 0 || b < 0) {
            state.SkipWithError("the files were not read");
            return;
        }
        one += a;
        four += b;
    }
    const double ratio = four / one, msPerMegabyte = one * 1000 / double(state.iterations());
    state.counters["4MB_over_1MB"] = ratio;
    state.counters["ms_for_1MB"] = msPerMegabyte;
    if (ratio > 8) state.SkipWithError("reading 4 MB takes more than eight times 1 MB");
    if (msPerMegabyte > 50) state.SkipWithError("reading 1 MB takes longer than 50 ms");
}
BENCHMARK(LinearGrowth)->Unit(benchmark::kMillisecond);

} // namespace
