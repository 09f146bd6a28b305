// How quickly the client comes up and answers a key, measured through scripted runs of the
// real program, and what it costs the processor while a screen waits for input.
//   StartUp      program start to the first drawn nickname screen (and its exit)
//   KeyToFrame   one key typed into the nickname field to the frame that shows it
//   IdleCpu      the share of one core the client takes while the nickname screen waits,
//                headless, (under a display, such as Xvfb) in its window, and held by a
//                script's await
//   LogOnPaced   Connect clicked on the nickname screen to the welcome page, on a line paced
//                at 19200 bit/s: the click given by a script, and by the display's own input
//                path (XTest) into the window; beside it the time the log-on's bytes take on
//                that line, and the share of a core the client took meanwhile
//   Demo         the scripted demonstration of scripts/run.sh, on a free or a paced line:
//                its time and the share of a core it took
//   SilentCancel Cancel pressed while the log-on waits on a far end that has gone silent: the
//                share of a core the client takes over the 15 s that follow (the drain of
//                the link before the hang-up, which waits for acknowledgements that never
//                come)
#include "tests/screens/relay.h"
#include "tests/support/scripted_program.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RunDir {
    RunDir() {
        dir = (std::filesystem::temp_directory_path() / ("vk_bench_" + std::to_string(getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        // The settings from the samples: the run folder's copies are the last run's, and the
        // demonstration leaves another player as the default there.
        const std::string run = std::string(VK_BINARY_DIR) + "/run/";
        const std::string samples = std::string(VK_SOURCE_DIR) + "/assets/run/";
        for (const char* f : {"vornakel.res", "vornakel.pal"})
            std::filesystem::copy_file(run + f, dir + "/" + f,
                                       std::filesystem::copy_options::overwrite_existing);
        for (const char* f : {"vornakel.ini", "users.ini", "game.dat"})
            std::filesystem::copy_file(samples + f, dir + "/" + f,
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

// The client started in the run folder with the environment given (and the caller's, less its
// VK_PC_* and display settings): its pid, or -1.
pid_t spawnClient(const RunDir& d, const std::vector<std::string>& settings,
                  const std::string& log) {
    std::vector<std::string> strings = settings;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("VK_PC_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    }
    for (std::string& s : strings) env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (d.dir + "/" + log).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, d.dir.c_str());
    std::string program = RunDir::program(), a1 = "-cvec", a2 = "96";
    char* argv[] = {program.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stopClient(pid_t pid, const RunDir& d, const std::string& log) {
    ::kill(pid, SIGINT);
    std::string errors;
    if (testscript::wait_scripted_program(pid, d.dir + "/" + log, &errors) ==
        testscript::kScriptedRunTimedOut)
        ::kill(pid, SIGKILL);
}

// Processor time of all the process's threads (the window may have some), in nanoseconds.
double cpuNs(pid_t pid) {
    double total = 0;
    std::error_code e;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, e)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns;
    }
    return e ? -1 : total;
}

// The share of a core the process takes over three seconds, once it has come up (a loaded
// machine takes a while to start it and open its window).
double cpuShare(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double before = cpuNs(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double after = cpuNs(pid);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (before < 0 || after < 0) return -1;
    return (after - before) / 1e9 / took.count() * 100.0;
}

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// How the nickname screen is held while it waits.
enum class Held { Headless, Window, ScriptAwait };

void IdleCpu(benchmark::State& state) {
    const Held held = Held(state.range(0));
    const bool window = held == Held::Window;
    if (window && !haveDisplay()) {
        state.SkipWithError("no display: run under one (such as xvfb-run) for the window");
        return;
    }
    RunDir d;
    for (auto _ : state) {
        // No script: the screen waits for a person, as it would in use; or a script awaits a
        // text that never comes, as the end-to-end runs wait on the service.
        std::vector<std::string> settings = {"VK_PC_DISPLAY=none"};
        if (window)
            settings = {"VK_PC_DISPLAY=window", std::string("DISPLAY=") + std::getenv("DISPLAY")};
        if (held == Held::ScriptAwait) {
            std::ofstream(d.dir + "/await.vks")
                << "wait 3\nawait 600 " << d.dir << "/never.txt never written\n";
            settings.push_back("VK_PC_SCRIPT=" + d.dir + "/await.vks");
        }
        pid_t pid = spawnClient(d, settings, "idle.err");
        if (pid < 0) {
            state.SkipWithError("the client did not start");
            return;
        }
        const double share = cpuShare(pid);
        stopClient(pid, d, "idle.err");
        if (share < 0) {
            state.SkipWithError("no process times");
            return;
        }
        state.counters["cpu_percent"] = share;
        state.SetIterationTime(3.0);
    }
}
BENCHMARK(IdleCpu)
    ->ArgName("held")
    ->Arg(int(Held::Headless))
    ->Arg(int(Held::Window))
    ->Arg(int(Held::ScriptAwait))
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// ---- the log-on on a paced line ----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// The test service of the run folder, on a port the system picks.
class BenchService {
  public:
    // The players and tables are ALF alone unless the options name others.
    explicit BenchService(const RunDir& d, std::vector<std::string> options = {}) {
        const std::string log = d.dir + "/service.log";
        m_log = log;
        std::ofstream(d.dir + "/players.txt") << "ALF,ALFPASS\n";
        std::vector<std::string> args = {"--port=0", "--trace-nick=ALF",
                                         "--content=" + std::string(VK_SOURCE_DIR) +
                                             "/assets/service"};
        bool players = false;
        for (const std::string& o : options) players |= o.rfind("--players=", 0) == 0;
        if (!players) args.push_back("--players=" + d.dir + "/players.txt");
        args.insert(args.end(), options.begin(), options.end());
        m_pid = testscript::spawn_scripted_program(
            std::string(VK_BINARY_DIR) + "/peers/vk_testservice", "/dev/null", log, args);
        const std::string mark = "listening on 127.0.0.1:";
        for (int i = 0; i < 2000 && m_port == 0; ++i) {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            size_t at = text.find(mark);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                m_port = std::atoi(text.c_str() + at + mark.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~BenchService() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (!testscript::wait_child(m_pid, 5000, &status)) ::kill(m_pid, SIGKILL);
    }
    int port() const { return m_port; }
    const std::string& log() const { return m_log; }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_log;
};

using Wall = std::chrono::system_clock;

// Waits, on the file's changes, until the text stands in it: the time it was seen, or none.
std::optional<Wall::time_point> awaitText(const std::string& path, const std::string& text,
                                          int seconds) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string folder = path.substr(0, path.rfind('/'));
    if (fd >= 0) inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::optional<Wall::time_point> seen;
    while (Clock::now() < end) {
        std::ifstream in(path);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.find(text) != std::string::npos) {
            seen = Wall::now();
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, fd >= 0 ? 100 : 2) > 0) {
            char events[4096];
            while (::read(fd, events, sizeof events) > 0) {
            }
        }
    }
    if (fd >= 0) ::close(fd);
    return seen;
}

// XTest, looked up at run time so that the benchmark needs no development files of it.
struct XTest {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*open)(const char*) = nullptr;
    int (*close)(void*) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*width)(void*, int) = nullptr;
    int (*height)(void*, int) = nullptr;
    int (*motion)(void*, int, int, int, unsigned long) = nullptr;
    int (*button)(void*, unsigned, int, unsigned long) = nullptr;

    bool load() {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        open = reinterpret_cast<decltype(open)>(dlsym(x11, "XOpenDisplay"));
        close = reinterpret_cast<decltype(close)>(dlsym(x11, "XCloseDisplay"));
        flush = reinterpret_cast<decltype(flush)>(dlsym(x11, "XFlush"));
        width = reinterpret_cast<decltype(width)>(dlsym(x11, "XDisplayWidth"));
        height = reinterpret_cast<decltype(height)>(dlsym(x11, "XDisplayHeight"));
        motion = reinterpret_cast<decltype(motion)>(dlsym(xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<decltype(button)>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (!open || !close || !flush || !width || !height || !motion || !button) return false;
        display = open(nullptr);
        return display != nullptr;
    }
    // The pointer to a point of the client's window, which opens centred on the screen.
    void moveTo(int x, int y) {
        const int left = (width(display, 0) - 640) / 2, top = (height(display, 0) - 480) / 2;
        motion(display, 0, left + x, top + y, 0);
        flush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A left click where the pointer is, the button held 30 ms.
    void click() {
        button(display, 1, 1, 0);
        flush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        button(display, 1, 0, 0);
        flush(display);
    }
    ~XTest() {
        if (display) close(display);
    }
};

constexpr int kConnectX = 353, kConnectY = 368;
constexpr double kPacedBytesPerSecond = 19200.0 / 10.0;

// Connect to the welcome page, and the bytes of the call and the share of a core the client
// took meanwhile; negative seconds when it failed.
double logOn(const RunDir& d, bool window, XTest* x, long* bytes, double* cpu_percent,
             std::string* failure) {
    BenchService service(d);
    if (!service.port()) {
        *failure = "the test service did not start";
        return -1;
    }
    // Between the client's terminal server and the service, counting the call's bytes both
    // ways: their time on the line is what a log-on cannot be quicker than.
    Relay relay(service.port());
    std::filesystem::remove(d.dir + "/api.log");
    std::vector<std::string> settings = {"VK_PC_LINE_PACED=1",
                                         "VK_PC_TCP_PORT=" + std::to_string(relay.port())};
    if (window) {
        settings.push_back("VK_PC_DISPLAY=window");
        settings.push_back(std::string("DISPLAY=") + std::getenv("DISPLAY"));
    } else {
        // Headless, the script clicks, right after a picture whose file tells when; it holds
        // the program until the welcome page is up.
        std::filesystem::remove(d.dir + "/click.png");
        std::ofstream(d.dir + "/logon.vks")
            << "wait 3\npng " << d.dir << "/click.png\nclick " << kConnectX << " " << kConnectY
            << "\nawait 60 " << d.dir << "/api.log patch->image != NULL\npause 60000\n";
        settings.push_back("VK_PC_DISPLAY=none");
        settings.push_back("VK_PC_SCRIPT=" + d.dir + "/logon.vks");
    }
    pid_t pid = spawnClient(d, settings, "logon.err");
    if (pid < 0) {
        *failure = "the client did not start";
        return -1;
    }
    std::optional<Wall::time_point> pressed;
    double cpu_before = 0;
    Clock::time_point cpu_from;
    if (window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000)); // window up and drawn
        x->moveTo(kConnectX, kConnectY);
        pressed = Wall::now();
        cpu_before = cpuNs(pid);
        cpu_from = Clock::now();
        x->click();
    } else {
        struct stat st {};
        const std::string shot = d.dir + "/click.png";
        for (int i = 0; i < 4000 && ::stat(shot.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (::stat(shot.c_str(), &st) == 0)
            pressed = Wall::time_point(std::chrono::duration_cast<Wall::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) +
                std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        cpu_before = cpuNs(pid);
        cpu_from = Clock::now();
    }
    // The welcome page with its picture, loaded from the service in pieces.
    auto welcome =
        pressed ? awaitText(d.dir + "/api.log", "patch->image != NULL", 60) : std::nullopt;
    const double cpu_after = cpuNs(pid);
    const std::chrono::duration<double> cpu_wall = Clock::now() - cpu_from;
    *cpu_percent = (cpu_after - cpu_before) / 1e9 / cpu_wall.count() * 100.0;
    *bytes = relay.bytes();
    stopClient(pid, d, "logon.err");
    if (!pressed || !welcome) {
        *failure = pressed ? "no welcome page" : "the click was not given";
        return -1;
    }
    return std::chrono::duration<double>(*welcome - *pressed).count();
}

void LogOnPaced(benchmark::State& state) {
    const bool window = state.range(0) != 0;
    XTest x;
    if (window && (!haveDisplay() || !x.load())) {
        state.SkipWithError("no display with XTest: run under one (such as xvfb-run)");
        return;
    }
    RunDir d;
    for (auto _ : state) {
        long bytes = 0;
        double cpu = 0;
        std::string failure;
        double t = logOn(d, window, &x, &bytes, &cpu, &failure);
        if (t < 0) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const double line = double(bytes) / kPacedBytesPerSecond;
        state.counters["line_s"] = line;
        state.counters["to_line"] = line > 0 ? t / line : 0;
        state.counters["cpu_percent"] = cpu;
        state.SetIterationTime(t);
    }
}
BENCHMARK(LogOnPaced)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

// ---- the demonstration and a silent far end ------------------------------------------------

// Processor time of the children reaped so far, in seconds.
double childrenSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void Demo(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    RunDir d;
    const std::string demo = std::string(VK_SOURCE_DIR) + "/assets/demo/";
    std::filesystem::copy_file(demo + "users.ini", d.dir + "/users.ini",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(d.dir + "/demo");
    for (auto _ : state) {
        BenchService service(
            d, {"--players=" + demo + "players.txt", "--tables=" + demo + "tables.txt"});
        if (!service.port()) {
            state.SkipWithError("the test service did not start");
            return;
        }
        std::ifstream in(demo + "demo.vks");
        std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // As scripts/run.sh fills it in for its own run.
        for (auto [mark, text] : {std::pair<std::string, std::string>{"@SHOTS@", d.dir + "/demo"},
                                  {"@NICKNAME@", "dora"},
                                  {"@PASSWORD@", "dorapw"}})
            for (size_t at; (at = script.find(mark)) != std::string::npos;)
                script.replace(at, mark.size(), text);
        std::ofstream(d.dir + "/demo.vks") << script;
        std::vector<std::string> settings = {"VK_PC_TCP_PORT=" + std::to_string(service.port())};
        if (paced) settings.push_back("VK_PC_LINE_PACED=1");
        std::string errors;
        const double cpu_before = childrenSeconds();
        const auto start = Clock::now();
        const int code = testscript::run_scripted_program(RunDir::program(), d.dir + "/demo.vks",
                                                          d.dir + "/demo.err", &errors,
                                                          {"-cvec", "96"}, settings);
        const std::chrono::duration<double> took = Clock::now() - start;
        if (code != 0) {
            state.SkipWithError(("the demonstration failed: " + errors).c_str());
            return;
        }
        state.counters["cpu_percent"] = (childrenSeconds() - cpu_before) / took.count() * 100.0;
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(Demo)
    ->ArgName("paced")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Where the connection progress screen has its Cancel.
constexpr int kCancelX = 350, kCancelY = 289;

void SilentCancel(benchmark::State& state) {
    RunDir d;
    for (auto _ : state) {
        // The service takes the log-on's first frame and then says nothing more.
        BenchService service(d, {"--silent-after=1", "--verbose"});
        if (!service.port()) {
            state.SkipWithError("the test service did not start");
            return;
        }
        std::filesystem::remove(d.dir + "/cancel.png");
        std::ofstream(d.dir + "/cancel.vks")
            << "wait 3\nclick " << kConnectX << " " << kConnectY << "\nawait 30 " << service.log()
            << " got Clogin_begin\nmove " << kCancelX << " " << kCancelY << "\npress\nrelease\npng "
            << d.dir << "/cancel.png\npause 60000\n";
        pid_t pid = spawnClient(d,
                                {"VK_PC_DISPLAY=none", "VK_PC_SCRIPT=" + d.dir + "/cancel.vks",
                                 "VK_PC_TCP_PORT=" + std::to_string(service.port())},
                                "cancel.err");
        if (pid < 0) {
            state.SkipWithError("the client did not start");
            return;
        }
        struct stat st {};
        const std::string shot = d.dir + "/cancel.png";
        for (int i = 0; i < 6000 && ::stat(shot.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (::stat(shot.c_str(), &st) != 0) {
            stopClient(pid, d, "cancel.err");
            state.SkipWithError("Cancel was not pressed");
            return;
        }
        const double before = cpuNs(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(15));
        const double after = cpuNs(pid);
        const std::chrono::duration<double> took = Clock::now() - from;
        stopClient(pid, d, "cancel.err");
        state.counters["cpu_percent"] = (after - before) / 1e9 / took.count() * 100.0;
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(SilentCancel)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
