// How quickly the client comes up and answers a key, measured through scripted runs of the
// real program, and what it costs the processor while a screen waits for input.
//   StartUp      program start to the first drawn nickname screen (and its exit)
//   KeyToFrame   one key typed into the nickname field to the frame that shows it
//   IdleCpu      the share of one core the client takes while the nickname screen waits
#include "tests/support/scripted_program.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct RunDir {
    RunDir() {
        dir = (std::filesystem::temp_directory_path() / ("vk_bench_" + std::to_string(getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        const std::string run = std::string(VK_BINARY_DIR) + "/run/";
        for (const char* f :
             {"vornakel.res", "vornakel.pal", "vornakel.ini", "users.ini", "game.dat"})
            std::filesystem::copy_file(run + f, dir + "/" + f,
                                       std::filesystem::copy_options::overwrite_existing);
        (void)chdir(dir.c_str());
    }
    ~RunDir() { std::filesystem::remove_all(dir); }
    // Seconds the program took under the script, or a negative number when it failed.
    double run(const std::string& script) {
        std::ofstream(dir + "/bench.vks") << script;
        std::string errors;
        auto start = std::chrono::steady_clock::now();
        int code = testscript::run_scripted_program(program(), dir + "/bench.vks",
                                                    dir + "/bench.err", &errors, {"-cvec", "96"});
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return code == 0 ? took.count() : -1.0;
    }
    static std::string program() { return std::string(VK_BINARY_DIR) + "/run/client"; }
    std::string dir;
};

// The first ask for input after the nickname screen is drawn ends the run.
const char* const kUpAndOut = "wait 2\nexit 0\n";

void StartUp(benchmark::State& state) {
    RunDir d;
    for (auto _ : state) {
        double t = d.run(kUpAndOut);
        if (t < 0) {
            state.SkipWithError("the client failed");
            return;
        }
        state.SetIterationTime(t);
    }
}
BENCHMARK(StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void KeyToFrame(benchmark::State& state) {
    RunDir d;
    constexpr int kPairs = 100;
    std::string script = "wait 2\n";
    // A letter and a Backspace: each changes the field, so each is drawn.
    for (int i = 0; i < kPairs; ++i) script += "type a\nwait 1\nkey Backspace\nwait 1\n";
    script += "exit 0\n";
    for (auto _ : state) {
        double base = d.run(kUpAndOut);
        double keys = d.run(script);
        if (base < 0 || keys < 0) {
            state.SkipWithError("the client failed");
            return;
        }
        state.SetIterationTime((keys - base) / (2 * kPairs));
    }
}
BENCHMARK(KeyToFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip; // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

void IdleCpu(benchmark::State& state) {
    RunDir d;
    for (auto _ : state) {
        // No script: the screen waits for a person, as it would in use.
        pid_t pid = testscript::spawn_scripted_program(RunDir::program(), "", d.dir + "/idle.err",
                                                       {"-cvec", "96"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        long before = cpuTicks(pid);
        auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        long after = cpuTicks(pid);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ::kill(pid, SIGINT);
        std::string errors;
        (void)testscript::wait_scripted_program(pid, d.dir + "/idle.err", &errors);
        if (before < 0 || after < 0) {
            state.SkipWithError("no process times");
            return;
        }
        const double share =
            double(after - before) / double(sysconf(_SC_CLK_TCK)) / took.count() * 100.0;
        state.counters["cpu_percent"] = share;
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(IdleCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
