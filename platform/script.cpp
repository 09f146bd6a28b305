#include "platform/script.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/poll.h"
#include "platform/video.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The script, divided as: commands and their parsing; the await's watch; stepping; loading.

namespace {

enum class Op { Move, Buttons, Keys, Wait, Pause, Await, Clock, Advance, Png, Pixel, Exit };

struct Command {
    Op op;
    int line;
    long a = 0, b = 0, c = 0;
    std::string text; // keys to queue, a file name, or the text an await looks for
    std::string file; // the file an await reads

    Command(Op op_, int line_, long a_ = 0, long b_ = 0) : op(op_), line(line_), a(a_), b(b_) {}
};

struct Script {
    bool loaded = false;
    bool done = false;
    std::string name;
    std::vector<Command> commands;
    size_t next = 0;
    long wait_left = 0;
    bool pausing = false;
    uint64_t pause_end_ns = 0; // on the real clock, monotonic
    int buttons = 0;
    // The await under way: when it began, on the real clock whatever the test clock says.
    bool awaiting = false;
    std::chrono::steady_clock::time_point await_began;
    // Per file: where the last text found ended, so that the same text awaited again is its
    // next appearance; and how far the file has been read without finding the awaited text.
    std::map<std::string, long> found_end, read_to;
};
Script g_script;
bool g_env_checked = false;

// An await is ended by a write to its file, which tells no descriptor of ours; the folder the
// file is in is watched instead, so that the wait wakes on the write rather than look again
// and again.
struct AwaitWatch {
    int fd = -1; // the inotify instance, -1 when there is none (then the wait looks often)
    int watch = -1;
    std::string folder;
};
AwaitWatch g_watch;
constexpr uint64_t kUnwatchedLookNs = 10'000'000; // without a watch, how often to look
PcScriptExit g_exit = nullptr;

struct KeyName {
    const char* name;
    bool extended;
    uint8_t code; // character byte, or scan code after a zero byte
};
const KeyName kKeyNames[] = {
    {"Esc", false, 27},     {"Enter", false, 13}, {"Tab", false, 9},  {"Backspace", false, 8},
    {"ShiftTab", true, 15}, {"Up", true, 72},     {"Down", true, 80}, {"Left", true, 75},
    {"Right", true, 77},    {"Home", true, 71},   {"End", true, 79},  {"PgUp", true, 73},
    {"PgDn", true, 81},     {"Ins", true, 82},    {"Del", true, 83},  {"F1", true, 59},
    {"F2", true, 60},       {"F3", true, 61},     {"F4", true, 62},   {"F5", true, 63},
    {"F6", true, 64},       {"F7", true, 65},     {"F8", true, 66},   {"F9", true, 67},
    {"F10", true, 68},      {"F11", true, 133},   {"F12", true, 134},
};

void finish(int code) {
    g_script.done = true;
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_exit)
        g_exit(code);
    else
        std::exit(code);
}

void fail(const Command& c, const std::string& what) {
    std::fprintf(stderr, "script %s:%d: %s\n", g_script.name.c_str(), c.line, what.c_str());
    finish(kScriptFailed);
}

// Splits a line at blanks.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool number(const std::string& s, long* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

int button_bit(const std::vector<std::string>& w, size_t at, bool* ok) {
    if (w.size() <= at || w[at] == "left") return kMouseLeft;
    if (w[at] == "right") return kMouseRight;
    *ok = false;
    return 0;
}

// Parses one line into commands (a click is three). Returns false on a bad line.
bool parse(const std::string& line, int number_of_line, std::vector<Command>* out) {
    std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& verb = w[0];
    Command c(Op::Exit, number_of_line);
    bool ok = true;
    auto args = [&](size_t n) { return w.size() == n + 1; };
    if (verb == "move" || verb == "click") {
        if (w.size() < 3 || w.size() > 4 || !number(w[1], &c.a) || !number(w[2], &c.b))
            return false;
        c.op = Op::Move;
        out->push_back(c);
        if (verb == "move") return w.size() == 3;
        int bit = button_bit(w, 3, &ok);
        out->push_back(Command(Op::Buttons, number_of_line, bit, 1));
        out->push_back(Command(Op::Buttons, number_of_line, bit, 0));
        return ok;
    }
    if (verb == "press" || verb == "release") {
        if (w.size() > 2) return false;
        c.op = Op::Buttons;
        c.a = button_bit(w, 1, &ok);
        c.b = verb == "press";
    } else if (verb == "type") {
        size_t at = line.find("type") + 4;
        if (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        c.op = Op::Keys;
        c.text = line.substr(at);
        ok = !c.text.empty();
    } else if (verb == "key") {
        c.op = Op::Keys;
        long v = 0;
        if (args(2) && w[1] == "scan" && number(w[2], &v) && v > 0 && v < 256) {
            c.text = std::string(1, '\0') + char(v);
        } else if (args(1)) {
            ok = false;
            for (const KeyName& k : kKeyNames)
                if (w[1] == k.name) {
                    c.text = k.extended ? std::string(1, '\0') + char(k.code)
                                        : std::string(1, char(k.code));
                    ok = true;
                }
            if (!ok && w[1].size() == 1) {
                c.text = w[1];
                ok = true;
            } else if (!ok && number(w[1], &v) && v > 0 && v < 256) {
                c.text = std::string(1, char(v));
                ok = true;
            }
        } else {
            ok = false;
        }
    } else if (verb == "wait") {
        c.op = Op::Wait;
        ok = args(1) && number(w[1], &c.a) && c.a >= 0;
    } else if (verb == "pause") {
        c.op = Op::Pause;
        // Kept as nanoseconds: a count that would not fit is a bad line.
        ok = args(1) && number(w[1], &c.a) && c.a >= 0 && c.a <= LONG_MAX / 1'000'000;
    } else if (verb == "await") {
        c.op = Op::Await;
        ok = w.size() >= 4 && number(w[1], &c.a) && c.a > 0;
        if (ok) {
            c.file = w[2];
            size_t at = line.find(w[2], line.find(w[1]) + w[1].size()) + w[2].size();
            while (line[at] == ' ' || line[at] == '\t') ++at;
            c.text = line.substr(at);
        }
    } else if (verb == "clock") {
        c.op = Op::Clock;
        ok = args(1) && number(w[1], &c.a) && c.a >= 0;
    } else if (verb == "advance") {
        c.op = Op::Advance;
        std::string n = args(1) ? w[1] : "";
        bool ms = n.size() > 2 && n.compare(n.size() - 2, 2, "ms") == 0;
        if (ms) n.resize(n.size() - 2);
        // Seconds are kept as milliseconds: a count that would not fit is a bad line.
        ok = number(n, &c.a) && c.a >= 0 && (ms || c.a <= LONG_MAX / 1000);
        if (ok && !ms) c.a *= 1000;
    } else if (verb == "png") {
        c.op = Op::Png;
        ok = args(1);
        if (ok) c.text = w[1];
    } else if (verb == "pixel") {
        c.op = Op::Pixel;
        ok = args(3) && number(w[1], &c.a) && number(w[2], &c.b) && number(w[3], &c.c);
    } else if (verb == "exit") {
        c.op = Op::Exit;
        ok = args(1) && number(w[1], &c.a);
    } else {
        return false;
    }
    if (ok) out->push_back(c);
    return ok;
}

void script_waiter(void*, PcWaitSet& set);

int load(const std::string& name, const std::string& text) {
    Script s;
    s.name = name;
    int line_number = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++line_number;
        if (!parse(line, line_number, &s.commands)) {
            std::fprintf(stderr, "script %s:%d: cannot read \"%s\"\n", name.c_str(), line_number,
                         line.c_str());
            return -1;
        }
        at = end + 1;
    }
    s.loaded = true;
    g_script = std::move(s);
    pc_add_waiter(script_waiter, nullptr);
    return 0;
}

// True once the await's text stands in its file past the last text found there; a text
// beginning with '^' only where it begins a line.
bool await_found(Script& s, const Command& c) {
    std::FILE* f = std::fopen(c.file.c_str(), "rb");
    if (!f) return false;
    long& found = s.found_end[c.file];
    long& read = s.read_to[c.file];
    const bool line_start = !c.text.empty() && c.text[0] == '^';
    // At a line's start: the newline before it, or the file's start, which reads as one.
    std::string text = c.text;
    if (line_start) text[0] = '\n';
    // A text cut by the end of the last read is read again whole.
    const long from = std::max({found, read - long(text.size()), 0L});
    std::string tail = line_start && from == 0 ? "\n" : "";
    const long origin = from - long(tail.size());
    if (std::fseek(f, from, SEEK_SET) == 0) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) tail.append(buffer, n);
    }
    std::fclose(f);
    size_t at = tail.find(text);
    if (at == std::string::npos) {
        read = origin + long(tail.size());
        return false;
    }
    found = origin + long(at + text.size());
    read = found;
    return true;
}

std::string folder_of(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string name_of(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Watches the folder of the awaited file, and reads off what the watch has seen so far: the
// file is looked at after this, so a write from then on wakes the next wait. True when the
// watch saw the file change (or lost count, or there is no watch): only then is it read again.
bool watch_and_drain(const std::string& file) {
    AwaitWatch& w = g_watch;
    if (w.fd < 0) w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0) return true;
    const std::string folder = folder_of(file);
    bool changed = false;
    if (w.watch < 0 || folder != w.folder) {
        if (w.watch >= 0) inotify_rm_watch(w.fd, w.watch);
        w.watch = inotify_add_watch(w.fd, folder.c_str(),
                                    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
        w.folder = folder;
        changed = true; // what the old watch saw was of another folder
    }
    if (w.watch < 0) return true;
    const std::string name = name_of(file);
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = ::read(w.fd, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if ((e->mask & IN_Q_OVERFLOW) || (e->len > 0 && name == e->name)) changed = true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return changed;
}

bool consumed() {
    return pc_key_queued() == 0 && !pc_mouse_motion_pending() && !pc_mouse_buttons_pending();
}

void boot_from_environment() {
    if (g_env_checked) return;
    g_env_checked = true;
    const char* path = std::getenv("VK_PC_SCRIPT");
    if (path && *path && pc_script_load(path) != 0) finish(kScriptFailed);
}

// When the next step is due: a pause at its end, an await when its file changes or at its time
// limit, a wait once the program has done its work (which the ask sees, not a time). Any other
// step is due at once. While the program has not taken the last step's input, that is its work.
void script_waiter(void*, PcWaitSet& set) {
    Script& s = g_script;
    if (!s.loaded || s.done || !consumed()) return;
    if (s.pausing) {
        pc_wait_real(set, s.pause_end_ns);
        return;
    }
    if (s.wait_left > 0) return;
    const bool on_await =
        s.next < s.commands.size() && s.commands[s.next].op == Op::Await && s.awaiting;
    if (!on_await) {
        pc_wait_now(set);
        return;
    }
    const Command& c = s.commands[s.next];
    const auto began =
        std::chrono::duration_cast<std::chrono::nanoseconds>(s.await_began.time_since_epoch())
            .count();
    pc_wait_real(set, uint64_t(began) + uint64_t(c.a) * 1'000'000'000u);
    if (g_watch.fd >= 0 && g_watch.watch >= 0)
        pc_wait_fd(set, g_watch.fd, POLLIN);
    else
        pc_wait_real(set, pc_real_ns() + kUnwatchedLookNs);
}

} // namespace

int pc_script_load(const char* path) {
    g_env_checked = true;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "script %s: cannot open: %s\n", path, std::strerror(errno));
        return -1;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return load(path, text);
}

int pc_script_load_text(const char* text) {
    g_env_checked = true;
    return load("(text)", text);
}

bool pc_script_active() {
    boot_from_environment();
    return g_script.loaded && !g_script.done;
}

bool pc_script_settled() {
    Script& s = g_script;
    if (!s.loaded || s.done || s.wait_left == 0 || !consumed()) return false;
    s.wait_left = 0;
    pc_script_step();
    return true;
}

void pc_script_set_exit(PcScriptExit on_exit) {
    g_exit = on_exit;
}

void pc_script_step() {
    Script& s = g_script;
    if (!s.loaded || s.done || !consumed()) return;
    if (s.wait_left > 0) {
        --s.wait_left;
        return;
    }
    if (s.pausing) {
        if (pc_real_ns() < s.pause_end_ns) return;
        s.pausing = false;
    }
    while (!s.done && s.next < s.commands.size()) {
        const Command& c = s.commands[s.next++];
        switch (c.op) {
        case Op::Move: {
            pc_mouse_move_to(int(c.a), int(c.b));
            if (pc_mouse_motion_pending()) return;
            break; // already there: nothing for the program to read
        }
        case Op::Buttons:
            s.buttons = c.b ? (s.buttons | int(c.a)) : (s.buttons & ~int(c.a));
            pc_mouse_set_buttons(s.buttons);
            return;
        case Op::Keys:
            for (char ch : c.text) pc_key_push(uint8_t(ch));
            return;
        case Op::Wait:
            s.wait_left = c.a;
            if (s.wait_left > 0) return;
            break;
        case Op::Pause:
            // On the test clock the time passes at once; on the real one the run waits for it.
            if (pc_clock_is_manual()) {
                pc_clock_advance_ms(uint64_t(c.a));
                break;
            }
            s.pausing = true;
            s.pause_end_ns = pc_real_ns() + uint64_t(c.a) * 1'000'000u;
            return;
        case Op::Await: {
            const auto now = std::chrono::steady_clock::now();
            const bool first = !s.awaiting;
            if (first) {
                s.awaiting = true;
                s.await_began = now;
            }
            // The file is read at the start and then only when the watch saw it change.
            const bool changed = watch_and_drain(c.file);
            if ((first || changed) && await_found(s, c)) {
                s.awaiting = false;
                break;
            }
            if (now - s.await_began >= std::chrono::seconds(c.a)) {
                fail(c, "waited " + std::to_string(c.a) + " s for \"" + c.text + "\" in " + c.file);
                return;
            }
            --s.next; // asked again at the next ask
            return;
        }
        case Op::Clock:
            pc_clock_manual(std::time_t(c.a));
            break;
        case Op::Advance:
            if (!pc_clock_is_manual()) {
                fail(c, "advance needs the test clock: use clock first");
                return;
            }
            pc_clock_advance_ms(uint64_t(c.a));
            break;
        case Op::Png:
            if (pc_video_save_png(c.text.c_str()) != 0) {
                fail(c, "cannot save " + c.text + " (text mode, or the file cannot be written)");
                return;
            }
            break;
        case Op::Pixel: {
            int got = pc_video_pixel(int(c.a), int(c.b));
            if (got != c.c) {
                fail(c, "pixel " + std::to_string(c.a) + "," + std::to_string(c.b) + " is " +
                            std::to_string(got) + ", expected " + std::to_string(c.c));
                return;
            }
            break;
        }
        case Op::Exit:
            finish(int(c.a));
            return;
        }
    }
    if (!s.done) finish(0);
}
