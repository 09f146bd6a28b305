// Error: the one object that carries the request to end the program and its exit code, and
// that owns the fatal path. main makes it first thing, keeps it in errorObject and never
// deletes it. From its construction on, an allocation that fails ends the program through
// Error::fatal instead of returning null.
//
// The fatal path has to close the client API and give the screen back its start-up mode;
// those layers sit above this one, so they register what to do through the hooks below.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

class ErrorList;

using FatalHook = void (*)();

class Error {
  public:
    Error();  // exitRequested 0, code 0; installs onOutOfMemory
    ~Error(); // main never deletes it; tests do, which puts back the previous handlers
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    int32_t exitRequested() const { return m_exitRequested.load(std::memory_order_acquire); }
    int32_t code() const { return m_code.load(std::memory_order_relaxed); } // main returns it

    void rawexit(int32_t code = 0); // logs "Error::rawexit called", records the request
    void exit(int32_t code = 0);    // logs "Error::exit called", then rawexit with the same code
    // Records the code, then the request; no output and no allocation, for the break handler.
    void quit(int32_t code);
    // Logs the text, closes the client API, restores the screen, writes the text to the
    // standard error stream and, with now set, ends the program with code 1; otherwise it
    // records an exit request with code 0 and returns.
    void fatal(const char* text, int now);
    // The same, but it drains errors into the log and leaves the client API open.
    void fatal(const char* text, ErrorList& errors, int now);
    void msg(const char* text); // logs "Error::msg called: " and the text

    // The client API registers its close, the display its restore; null removes a hook.
    // Each runs at most once per fatal path, close before restore.
    static void setCloseApiHook(FatalHook hook);
    static void setRestoreScreenHook(FatalHook hook);
    static void setFatalHooks(FatalHook closeApi, FatalHook restoreScreen);

  private:
    void fatalPath(const char* text, ErrorList* errors, int now);

    std::atomic<int32_t> m_exitRequested{0};
    std::atomic<int32_t> m_code{0};
};

// main's pointer to the one Error object; set by main, read by the out-of-memory handler.
extern Error* errorObject;

// The allocator's out-of-memory handler: ends the program through Error::fatal with
// "No memory"; never returns.
int onOutOfMemory(std::size_t size);
