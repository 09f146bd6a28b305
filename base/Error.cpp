#include "base/Error.h"

#include "base/ErrorList.h"
#include "base/String.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstdio>
#include <cstdlib>
#include <new>

Error* errorObject = nullptr;

// quit runs inside the break handler: its two stores must be plain, indivisible writes.
static_assert(std::atomic<int32_t>::is_always_lock_free);

namespace {
// Freed on the first failed allocation, so that the fatal path itself (log line, closing the
// line, restoring the screen) has memory to run in.
constexpr std::size_t kReserveSize = 64 * 1024;
void* g_reserve = nullptr;

FatalHook g_closeApi = nullptr;
FatalHook g_restoreScreen = nullptr;

// Where the fatal path is, so that a failure inside it ends at once instead of starting it
// over: a hook that runs out of memory would otherwise recurse until the stack is gone.
volatile int g_inFatal = 0;
volatile int g_restoring = 0;
volatile int g_restored = 0;
volatile int g_inOutOfMemory = 0;

Error* g_owner = nullptr; // the object whose constructor installed the handlers
OutOfMemoryHandler g_previousHandler = nullptr;
std::new_handler g_previousNewHandler = nullptr;

void restore_screen() {
    if (!g_restoreScreen || g_restored || g_restoring) return;
    g_restoring = 1;
    g_restoreScreen();
    g_restoring = 0;
    g_restored = 1;
}

// The screen is back in text mode by now: the log is the null device until a traced log-on,
// so without this line the player would see nothing.
void tell_stderr(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A second failure while the fatal path runs: give the screen back if that has not started,
// say why, and end without running anything else that might allocate.
[[noreturn]] void emergency_exit(const char* text) {
    restore_screen();
    tell_stderr(text);
    std::_Exit(1);
}

void on_new_failure() {
    (void)onOutOfMemory(0);
}
} // namespace

Error::Error() {
    if (!g_reserve) g_reserve = std::malloc(kReserveSize);
    if (!g_owner) {
        g_previousHandler = mem_set_handler(onOutOfMemory);
        g_previousNewHandler = std::set_new_handler(on_new_failure);
        g_owner = this;
    }
}

Error::~Error() {
    if (g_owner == this) {
        mem_set_handler(g_previousHandler);
        std::set_new_handler(g_previousNewHandler);
        g_owner = nullptr;
    }
    if (errorObject == this) errorObject = nullptr;
}

void Error::rawexit(int32_t code) {
    logStream << "Error::rawexit called" << std::endl;
    quit(code);
}

void Error::exit(int32_t code) {
    logStream << "Error::exit called" << std::endl;
    rawexit(code);
}

void Error::quit(int32_t code) {
    // The code first: the main loop reads only the flag and must never see a stale code.
    m_code.store(code, std::memory_order_relaxed);
    m_exitRequested.store(1, std::memory_order_release);
}

void Error::msg(const char* text) {
    logStream << "Error::msg called: " << (text ? text : "") << std::endl;
}

void Error::fatal(const char* text, int now) {
    fatalPath(text, nullptr, now);
}

void Error::fatal(const char* text, ErrorList& errors, int now) {
    fatalPath(text, &errors, now);
}

void Error::fatalPath(const char* text, ErrorList* errors, int now) {
    if (!text) text = "";
    if (g_inFatal) emergency_exit(text);
    g_inFatal = 1;
    logStream << "Error::fatal called: " << text << std::endl;
    if (!errors && g_closeApi) g_closeApi();
    restore_screen();
    if (errors) {
        String message;
        while (errors->popMessage(message)) logStream << message << '\n';
        logStream.flush();
    }
    tell_stderr(text);
    if (now) std::exit(1); // the normal exit, so static destructors flush the log
    g_restored = 0;
    g_inFatal = 0;
    rawexit(0);
}

void Error::setCloseApiHook(FatalHook hook) {
    g_closeApi = hook;
}

void Error::setRestoreScreenHook(FatalHook hook) {
    g_restoreScreen = hook;
}

void Error::setFatalHooks(FatalHook closeApi, FatalHook restoreScreen) {
    g_closeApi = closeApi;
    g_restoreScreen = restoreScreen;
}

int onOutOfMemory(std::size_t) {
    if (g_inOutOfMemory) emergency_exit("No memory");
    g_inOutOfMemory = 1;
    std::free(g_reserve);
    g_reserve = nullptr;
    Error* error = errorObject ? errorObject : g_owner;
    if (!error) emergency_exit("No memory");
    error->fatal("No memory", 1);
    emergency_exit("No memory"); // fatal with now set does not come back
}
