// Runs a built program headless under a scripted-input file, as the scripted-run tests do:
// the caller's VK_PC_* and DISPLAY settings are dropped so only the script drives it.
#pragma once
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace testscript {

// Starts the program under the script with its error stream going to log_path: its pid, or -1.
// args follow the program's name; extra_env entries ("NAME=value") are added to the
// environment after the caller's own VK_PC_* and DISPLAY settings are dropped (a
// VK_PC_DISPLAY among them, with a DISPLAY, runs it in a window).
inline pid_t spawn_scripted_program(const std::string& program, const std::string& script_path,
                                    const std::string& log_path,
                                    const std::vector<std::string>& args = {},
                                    const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env_strings = {"VK_PC_SCRIPT=" + script_path};
    bool display = false;
    for (const std::string& s : extra_env) display |= s.rfind("VK_PC_DISPLAY=", 0) == 0;
    if (!display) env_strings.push_back("VK_PC_DISPLAY=none");
    env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("VK_PC_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    }
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// What wait_scripted_program gives for a program that outran its time limit and was killed.
constexpr int kScriptedRunTimedOut = -2;
// How long a scripted run may take unless its caller says otherwise: a run that takes longer
// is stuck, and ctest's own limit for the whole test is 120 seconds.
constexpr int kScriptedRunLimitSeconds = 60;

// Waits at most limit_ms for a child to end, blocked on its pidfd where the kernel has them.
// True once it has been reaped, with its status in *status and, when asked, the processor time
// it used in *usage.
inline bool wait_child(pid_t pid, int limit_ms, int* status, rusage* usage = nullptr) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limit_ms);
    auto left_ms = [&end] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    };
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, left_ms());
        while (ready < 0 && errno == EINTR);
        ::close(fd);
        if (ready <= 0) return false;
        pid_t got;
        do got = wait4(pid, status, 0, usage);
        while (got < 0 && errno == EINTR);
        return got == pid;
    }
    // No pidfds: look again every few milliseconds, still within the limit.
    for (;;) {
        const pid_t got = wait4(pid, status, WNOHANG, usage);
        if (got == pid) return true;
        if (got < 0 || left_ms() == 0) return false;
        (void)::poll(nullptr, 0, 5);
    }
}

// Waits for a program spawn_scripted_program started: its exit code, -1 when it did not start
// or did not end normally, or kScriptedRunTimedOut when it was still running after
// limit_seconds and was killed (the line saying so, naming what, is added to *errors). What it
// wrote on its error stream goes through log_path and ends up in *errors.
inline int wait_scripted_program(pid_t pid, const std::string& log_path, std::string* errors,
                                 const std::string& what = "the scripted program",
                                 int limit_seconds = kScriptedRunLimitSeconds) {
    if (pid < 0) return -1;
    int status = 0;
    const bool ended = wait_child(pid, limit_seconds * 1000, &status);
    if (!ended) {
        ::kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
    }
    if (std::FILE* f = std::fopen(log_path.c_str(), "rb")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) errors->append(buffer, n);
        std::fclose(f);
    }
    std::remove(log_path.c_str());
    if (!ended) {
        errors->append("\n" + what + " had not ended after " + std::to_string(limit_seconds) +
                       " s and was killed\n");
        return kScriptedRunTimedOut;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's exit code, or -1 when it did not start or did not end normally. What it wrote
// on its error stream goes through log_path and ends up in *errors.
inline int run_scripted_program(const std::string& program, const std::string& script_path,
                                const std::string& log_path, std::string* errors,
                                const std::vector<std::string>& args = {},
                                const std::vector<std::string>& extra_env = {}) {
    return wait_scripted_program(
        spawn_scripted_program(program, script_path, log_path, args, extra_env), log_path, errors);
}

// A PNG the script saved, as RGB pixels.
struct Screenshot {
    std::vector<uint8_t> rgb;
    unsigned width = 0, height = 0;
    uint32_t px(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// False when the file is missing or not a PNG.
inline bool read_screenshot(const std::string& path, Screenshot* shot) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    shot->rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, shot->rgb.data(), 0, nullptr)) return false;
    shot->width = image.width;
    shot->height = image.height;
    return true;
}

} // namespace testscript
