// A virtual X display of the test's own (Xvfb, on a display number the server picks), and
// what a person and a desktop do with a client's window on it: look at the screen over it,
// point, click and type into it, cover and uncover it, ask it to close, and ping it as a
// desktop checks that a window still answers. Every wait ends on what it waits for or at its
// limit, which only stops a run that hangs. No X11 header here: its names clash with the tests'.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace xdisplay {

using WindowId = unsigned long;

class VirtualDisplay {
  public:
    // Starts the server, its log in log_path; where it cannot, available() is false and why()
    // says so. The server ends with the thread that started it, however the test program ends:
    // start it on the thread that runs the test.
    explicit VirtualDisplay(const std::string& log_path);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool available() const { return m_display != nullptr; }
    const std::string& why() const { return m_why; }
    pid_t server() const { return m_server; } // the server's process, -1 once it has ended
    std::string name() const { return ":" + std::to_string(m_number); } // for DISPLAY

    // From now on the display's own window manager, as a maximising one: each window asked to
    // be shown is shown at this size, and a window's own asks for another size are refused
    // (served while the test looks for a window or at its pixels).
    void keepWindowsAt(int width, int height);

    // The first mapped top-level window with this title, once there is one; 0 after ms.
    WindowId find(const std::string& title, int ms);
    std::string title(WindowId window);
    // Waits until the window's title is this one: false after ms.
    bool awaitTitle(WindowId window, const std::string& title, int ms);
    // What the screen shows over a rectangle of the window, 0xRRGGBB row by row.
    std::vector<uint32_t> pixels(WindowId window, int x, int y, int w, int h);
    // Looks at the rectangle again, each time a little later, until done() holds: false after ms.
    template <class Done>
    bool awaitPixels(WindowId window, int x, int y, int w, int h, int ms, Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done(pixels(window, x, y, w, h))) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            pause(kLookMs);
        }
    }

    void pointAt(WindowId window, int x, int y);
    void pointAtScreen(int x, int y);
    void click(); // the left button, where the pointer is
    void type(const std::string& letters);
    // A window of the display's own over the whole window, all white, and taken away again:
    // what it covered is exposed.
    void cover(WindowId window);
    void uncover();
    // The close a window manager asks for.
    void askToClose(WindowId window);
    // A desktop's ping: true once the window has answered it, false after ms.
    bool ping(WindowId window, int ms);
    // Every request so far carried out by the server.
    void sync();

    // The display goes away under its clients: the connection of the program whose window this
    // is is broken by the server, which goes on.
    void dropClientOf(WindowId window);
    // The server ends, the test's own connection closed first. The display is not available
    // from then on.
    void end();

  private:
    static constexpr int kLookMs = 10;
    static void pause(int ms);
    // Blocks until the server sends an event for which match() holds, or ms pass.
    template <class Match> bool awaitEvent(int ms, Match match);
    // As a window manager: shows the windows asked to be shown, at the size kept.
    void manage();

    void* m_display = nullptr; // Display*
    pid_t m_server = -1;
    int m_number = -1;
    WindowId m_cover = 0;
    int m_keep_width = 0, m_keep_height = 0; // set while the display manages the windows
    long m_pings = 0;
    std::string m_why;
};

} // namespace xdisplay
