// The layer's wait: an idle program blocks until something can have work for it, and each
// source of input ends the wait as soon as it comes, not at the wait's limit.
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/modem.h"
#include "platform/poll.h"
#include "platform/portio.h"
#include "platform/script.h"
#include "platform/serial.h"
#include "platform/softint.h"
#include "platform/uart.h"
#include "platform/video.h"
#include "platform/window.h"
#include "tests/platform/fake_line.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Without its source the wait would last this long: a wait that ends before it was ended by
// its source, however slow the machine, as no busy machine holds a program back this long.
constexpr auto kLongWait = std::chrono::seconds(30);
// When the source acts, from the start of the wait.
constexpr auto kSourceDelay = std::chrono::milliseconds(150);

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A spinning ask loop takes all of its time on the processor; a waiting one a small part.
constexpr double kMostProcessorShare = 0.5;

void ask_motion() {
    RealModeRegs r{};
    r.eax = 0x0B;
    pc_soft_int(0x33, r);
}

// A line whose far side is a pipe: its bytes come when another thread writes them.
class PipeLine : public LineSide {
  public:
    PipeLine() {
        if (::pipe(m_fds) != 0) m_fds[0] = m_fds[1] = -1;
    }
    ~PipeLine() override {
        for (int fd : m_fds)
            if (fd >= 0) ::close(fd);
    }
    bool send(uint8_t) override { return true; }
    bool recv(uint8_t* byte) override {
        if (!ready()) return false;
        return ::read(m_fds[0], byte, 1) == 1;
    }
    void set_control(bool, bool) override {}
    uint8_t status() override { return kLineCts | kLineDsr | kLineDcd; }
    bool ready() override {
        pollfd p{m_fds[0], POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    void wait_for(PcWaitSet& set) override { pc_wait_fd(set, m_fds[0], POLLIN); }
    void far_side_sends(char byte) { (void)!::write(m_fds[1], &byte, 1); }

  private:
    int m_fds[2] = {-1, -1};
};

// A far end with bytes always there to come: a paced line brings the next at its time.
class ReadyLine : public FakeLine {
  public:
    bool ready() override { return !incoming.empty(); }
    void wait_for(PcWaitSet&) override {} // nothing but the chip's own time brings a byte
};

void send_text(Uart* uart, const std::string& text) {
    for (char c : text) {
        uart->write(kThr, uint8_t(c));
        pc_poll();
    }
}

// What the far side sent, read as the program would, polling until it is quiet.
std::string take(Uart* uart) {
    std::string got;
    for (int quiet = 0; quiet < 50; ++quiet) {
        pc_poll();
        while (uart->read(kLsr) & 0x01) {
            got.push_back(char(uart->read(kRbr)));
            quiet = 0;
        }
    }
    return got;
}

// The chip's speed through its divisor latch.
void set_divisor(Uart* uart, uint16_t divisor) {
    uart->write(kLcr, 0x80);
    uart->write(kDll, uint8_t(divisor));
    uart->write(kDlm, uint8_t(divisor >> 8));
    uart->write(kLcr, 0x03);
}

bool open_test_window() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VK_PC_DISPLAY", "window", 1);
    pc_window_start();
    if (pc_video_install(*pc_video_profile("standard")) != 0) return false;
    RealModeRegs r{};
    r.eax = 0x4F02;
    r.ebx = 0x101;
    pc_soft_int(0x10, r);
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (!pc_window_open() && Clock::now() < end) pc_poll();
    return pc_window_open();
}

void close_test_window() {
    setenv("VK_PC_DISPLAY", "none", 1);
    pc_window_start();
}

void push_later(SDL_Event e) {
    std::this_thread::sleep_for(kSourceDelay);
    SDL_PushEvent(&e);
}

class Wait : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_system();
        pc_input_reset();
        pc_wait_set_limit(std::chrono::nanoseconds(kLongWait).count());
    }
    void TearDown() override {
        pc_wait_set_limit(0);
        pc_input_reset();
    }
};

} // namespace

TEST_F(Wait, EachSourceEndsTheWaitWhenItComes) {
    const bool window = open_test_window();
    pc_serial_setup();
    PipeLine line;
    ReadyLine ready_line;
    Modem modem;
    Uart* uart = pc_com_uart(0);
    ASSERT_NE(uart, nullptr);
    pc_com_attach(0, &line);
    pc_enable_interrupts();
    pc_script_set_exit([](int) {});
    // The toolkit's turns with the window's events taken: a picture stays the same.
    pc_poll();

    struct Source {
        const char* name;
        bool needs_window;
        std::function<void()> act;        // run on another thread after kSourceDelay
        std::function<bool()> arrived;    // what the program sees once it has come
        std::function<void()> setup = {}; // before the wait, on the program's own thread
    };
    const long presents_before = pc_window_presents();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 20;
    click.button.y = 30;
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    const Source sources[] = {
        {"a key in the window", true, [&] { push_later(key); }, [] { return pc_key_queued() > 0; }},
        {"a click in the window", true, [&] { push_later(click); },
         [] { return pc_mouse_buttons_pending(); }},
        {"the window uncovered", true, [&] { push_later(exposed); },
         [&] { return pc_window_presents() > presents_before; }},
        {"a byte on the line", false,
         [&] {
             std::this_thread::sleep_for(kSourceDelay);
             line.far_side_sends('x');
         },
         [&] { return uart->rx_level() > 0; }},
        // At 75 bit/s a byte takes 133 ms: the wait lasts until it is in.
        {"a byte at its time on a paced line", false, [] {}, [&] { return uart->rx_level() > 0; },
         [&] {
             pc_com_attach(0, &ready_line);
             set_divisor(uart, 1536);
             pc_serial_set_paced(true);
             ready_line.feed("x");
         }},
        // Online, "+++" and then a guard time (here 100 ms) of silence: the modem's own timer
        // gives the result.
        {"the modem's guard time", false, [] {}, [&] { return uart->rx_level() > 0; },
         [&] {
             pc_com_attach(0, &modem);
             send_text(uart, "ATS12=5\r");
             (void)take(uart);
             send_text(uart, "ATDT5551234\r");
             (void)take(uart); // CONNECT and the terminal server's prompt
             send_text(uart, "+++");
         }},
        {"a script's next step after its pause", false, [] {}, [] { return pc_key_queued() > 0; },
         [] { ASSERT_EQ(pc_script_load_text("pause 150\nkey a\n"), 0); }},
    };
    for (const Source& s : sources) {
        if (s.needs_window && !window) {
            std::printf("no SDL video driver: %s left out\n", s.name);
            continue;
        }
        pc_input_reset();
        if (s.setup) s.setup();
        const long waits_before = pc_idle_waits();
        const double cpu_before = thread_seconds();
        const auto start = Clock::now();
        std::thread source(s.act);
        while (!s.arrived() && Clock::now() - start < kLongWait + std::chrono::seconds(1))
            ask_motion();
        const auto took = Clock::now() - start;
        const double share =
            (thread_seconds() - cpu_before) / std::chrono::duration<double>(took).count();
        source.join();
        EXPECT_TRUE(s.arrived()) << s.name;
        EXPECT_LT(took, kLongWait) << s.name << ": woken by its source, not the wait's limit";
        EXPECT_GE(pc_idle_waits(), waits_before + 1) << s.name << ": the program never waited";
        EXPECT_LT(share, kMostProcessorShare) << s.name << ": the program spun instead of waiting";
        while (pc_key_queued() > 0) (void)pc_read_key();
        RealModeRegs r{};
        r.eax = 0x03;
        pc_soft_int(0x33, r);
        if (uart->rx_level() > 0) (void)uart->read(kRbr);
        pc_serial_set_paced(false);
        pc_com_attach(0, &line);
    }
    pc_script_set_exit(nullptr);
    pc_com_attach(0, nullptr);
    if (window) close_test_window();
}

// A script on an await wakes when its file is written and, when the text never comes, ends
// the run at its own limit; meanwhile the program waits rather than spin.
TEST_F(Wait, AScriptAwaitWakesOnItsFileAndEndsAtItsLimit) {
    static int exit_code;
    exit_code = -1;
    pc_script_set_exit([](int code) { exit_code = code; });
    // A folder of its own: the wait watches the file's folder, and others write in the shared one.
    const std::string folder = ::testing::TempDir() + "vk-wait-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/ready.txt";
    std::remove(file.c_str());
    // The text coming ends an await long before its limit, and its limit passing ends one
    // that waits for nothing (the wait's own limit is far longer than either).
    struct Case {
        const char* why;
        bool written;
        int code;
        int seconds; // the await's limit
    } cases[] = {
        {"the text comes", true, 0, 20},
        {"the text never comes: the await's limit", false, kScriptFailed, 1},
    };
    for (const Case& c : cases) {
        exit_code = -1;
        ASSERT_EQ(pc_script_load_text(
                      ("await " + std::to_string(c.seconds) + " " + file + " ready\n").c_str()),
                  0);
        const double cpu_before = thread_seconds();
        const auto start = Clock::now();
        std::thread writer([&] {
            if (!c.written) return;
            std::this_thread::sleep_for(kSourceDelay);
            if (std::FILE* f = std::fopen(file.c_str(), "ab")) {
                std::fputs("ready\n", f);
                std::fclose(f);
            }
        });
        ::testing::internal::CaptureStderr();
        while (pc_script_active() && Clock::now() - start < kLongWait) ask_motion();
        (void)::testing::internal::GetCapturedStderr();
        const auto took = Clock::now() - start;
        const double share =
            (thread_seconds() - cpu_before) / std::chrono::duration<double>(took).count();
        writer.join();
        EXPECT_EQ(exit_code, c.code) << c.why;
        if (c.written) {
            EXPECT_LT(took, std::chrono::seconds(c.seconds)) << c.why << ": woken by the file";
        } else {
            EXPECT_GE(took, std::chrono::seconds(c.seconds)) << c.why;
            EXPECT_LT(took, kLongWait) << c.why << ": ended by the await, not the wait's limit";
        }
        EXPECT_LT(share, kMostProcessorShare) << c.why << ": the program spun instead of waiting";
        std::remove(file.c_str());
    }
    pc_script_set_exit(nullptr);
    std::filesystem::remove_all(folder);
}
