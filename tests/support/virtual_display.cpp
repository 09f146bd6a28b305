/*
 * Runs a private Xvfb server as a child process and lets a test find, read, point at and ping the
 * windows shown on it. The constructor starts the server, learns its display number through a pipe
 * and connects; when a step fails it leaves the reason in m_why. Methods that talk to the server
 * use m_display unchecked, so they need a successful start and must come before end(). Input goes
 * in through XTest, and waits run against a steady-clock deadline. awaitEvent() and manage() take
 * from the same Xlib event queue and drop what they do not want. Without XTest, stubs stand in
 * that report failure.
 */
#include "tests/support/virtual_display.h"

#if VK_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace xdisplay {

namespace {

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as "wait for ever": a deadline 5 ms past
// gives 0, which makes poll() look once and return.
int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// How long the server may take to come up on a busy machine.
constexpr int kServerStartMs = 30000;

// A window that went between a look and the next is no reason to end the test program, as
// Xlib's own handler would.
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value. A request on a vanished window then shows in its own result, which
    // is why the callers test what XGetWindowAttributes and the like return.
    return 0;
}

// The server's own screen: bigger than the client's window, which opens centred on it.
constexpr const char* kScreen = "1024x768x24";

// Where the search path has the program, looked up before the fork: empty when nowhere.
std::string onPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The bound is <= so that an empty entry at the end still counts. For "/bin:" the second pass
    // has at = 5 = size, and the empty entry means the current directory, ".".
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string full = dir + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
        at = end + 1;
    }
    return "";
}

} // namespace

VirtualDisplay::VirtualDisplay(const std::string& log_path) {
    const std::string program = onPath("Xvfb");
    if (program.empty()) {
        m_why = "no Xvfb to start (scripts/deps.sh installs it)";
        return;
    }
    // Close-on-exec keeps both ends out of other programs the test starts. A stray copy of the
    // write end would hide the server's death from the read loop below.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_why = "no pipe for the display server";
        return;
    }
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
    // so test programs running side by side do not collide. The argument list is built before the
    // fork because allocating memory in the child is not safe.
    std::string words[] = {"Xvfb", "-displayfd", "3", "-screen", "0", kScreen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Taken before the fork for the child's check: if the parent died before prctl() took effect,
    // no death signal would come, but getppid() would already differ.
    const pid_t parent = ::getpid();
    m_server = ::fork();
    if (m_server == 0) {
        // Only what is safe between a fork and an exec. The server ends with the test program
        // however that ends (a crash, an abort, a kill), not only by its destructor; and it
        // writes its display number on descriptor 3 once it takes connections.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
        // The signal mask survives an exec. A SIGTERM blocked in the test program would stay
        // blocked in the server, and end() would wait on it without end.
        sigset_t none;
        sigemptyset(&none);
        (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0 || ::dup2(ready[1], 3) < 0)
            ::_exit(127);
        // A descriptor that already had its number keeps its close-on-exec.
        for (int fd = 1; fd <= 3; ++fd) (void)::fcntl(fd, F_SETFD, 0);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(ready[1]);
    if (m_server < 0) {
        ::close(ready[0]);
        m_why = "Xvfb could not be started";
        return;
    }
    // Reads a byte at a time up to the newline: "57\n" gives "57". The parent has closed its write
    // end, so a server that dies early ends the loop at once with end-of-file instead of using up
    // the 30 seconds.
    std::string number;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kServerStartMs);
    for (;;) {
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0) break;
        char c;
        if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(ready[0]);
    // m_server stays set on this and the later failures, so end() still stops and reaps the child.
    if (number.empty()) {
        m_why = "Xvfb did not come up (its log: " + log_path + ")";
        return;
    }
    m_number = std::atoi(number.c_str());
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(ignoreErrors);
    m_display = XOpenDisplay(name().c_str());
    if (!m_display) {
        m_why = "Xvfb on " + name() + " took no connection";
        return;
    }
    // The pings' answers go to the root window.
    XSelectInput(dpy(m_display), DefaultRootWindow(dpy(m_display)), SubstructureNotifyMask);
    int event, error, major, minor;
    if (!XTestQueryExtension(dpy(m_display), &event, &error, &major, &minor)) {
        // A display without XTest could take no input, so it is left as one that never opened:
        // m_display null and a reason in m_why.
        XCloseDisplay(dpy(m_display));
        m_display = nullptr;
        m_why = "Xvfb on " + name() + " has no XTest";
    }
}

VirtualDisplay::~VirtualDisplay() {
    end();
}

// The connection is closed while the server still runs, since Xlib's default answer to a lost
// server is to exit the process. A second call finds null and -1 and does nothing; the > 0 test
// also matters because kill() on -1 would signal every process it may reach.
void VirtualDisplay::end() {
    if (m_display) XCloseDisplay(dpy(m_display));
    m_display = nullptr;
    if (m_server > 0) {
        ::kill(m_server, SIGTERM);
        int status = 0;
        (void)waitpid(m_server, &status, 0);
    }
    m_server = -1;
    // A reason from a failed start is kept.
    if (m_why.empty()) m_why = "the display has ended";
}

void VirtualDisplay::dropClientOf(WindowId window) {
    XKillClient(dpy(m_display), window);
    sync();
}

void VirtualDisplay::pause(int ms) {
    (void)::poll(nullptr, 0, ms);
}

// Empties Xlib's queue before it sleeps, because events already read from the socket no longer
// make it readable and poll() would miss them. Events that do not match are dropped. With ms at 0
// the queue is still looked through once.
template <class Match> bool VirtualDisplay::awaitEvent(int ms, Match match) {
    Display* d = dpy(m_display);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (match(e)) return true;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0) return false;
    }
}

// From here on the server passes other clients' map and configure requests to this connection
// instead of carrying them out, so windows appear only when manage() runs. XSelectInput replaces
// the earlier mask, so SubstructureNotifyMask is named again to keep the ping answers coming.
void VirtualDisplay::keepWindowsAt(int width, int height) {
    m_keep_width = width;
    m_keep_height = height;
    XSelectInput(dpy(m_display), DefaultRootWindow(dpy(m_display)),
                 SubstructureNotifyMask | SubstructureRedirectMask);
    sync();
}

// Answers the requests waiting now and does not block. A zero width means keepWindowsAt() was not
// called, and the queue is then left alone.
void VirtualDisplay::manage() {
    if (m_keep_width == 0) return;
    Display* d = dpy(m_display);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest) {
            // Sized before it is mapped, so the window is first shown at the size it keeps.
            XMoveResizeWindow(d, e.xmaprequest.window, 0, 0, unsigned(m_keep_width),
                              unsigned(m_keep_height));
            XMapWindow(d, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
            // Refused as a window manager refuses it: the window is told the size it keeps.
            XEvent told{};
            told.xconfigure.type = ConfigureNotify;
            told.xconfigure.event = e.xconfigurerequest.window;
            told.xconfigure.window = e.xconfigurerequest.window;
            told.xconfigure.width = m_keep_width;
            told.xconfigure.height = m_keep_height;
            XSendEvent(d, e.xconfigurerequest.window, False, StructureNotifyMask, &told);
        }
    }
    XFlush(d);
}

// Looks at the root's direct children every kLookMs until one is viewable and has exactly this
// title. The deadline is tested after the look, so ms = 0 still gives one look; 0 means none was
// found.
WindowId VirtualDisplay::find(const std::string& title, int ms) {
    Display* d = dpy(m_display);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        manage();
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        WindowId found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    this->title(children[i]) == title)
                    found = children[i];
            }
            if (children) XFree(children);
        }
        if (found || Clock::now() >= end) return found;
        pause(kLookMs);
    }
}

std::string VirtualDisplay::title(WindowId window) {
    Display* d = dpy(m_display);
    std::string out;
    // The newer UTF-8 property comes first and the older one serves when it is missing or empty.
    // The length of 1024 counts 32-bit units, so up to 4096 bytes are read.
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &items, &after,
                               &value) == Success &&
            value && format == 8)
            out.assign(reinterpret_cast<char*>(value), items);
        if (value) XFree(value);
        if (!out.empty()) break;
    }
    return out;
}

bool VirtualDisplay::awaitTitle(WindowId window, const std::string& title, int ms) {
    // Changes are selected, and the server has confirmed it, before the first look. A title set
    // between the look and the wait then still leaves an event in the queue.
    XSelectInput(dpy(m_display), window, PropertyChangeMask);
    sync();
    if (this->title(window) == title) return true;
    return awaitEvent(ms, [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window &&
               this->title(window) == title;
    });
}

// Reads from the root window, so the result is what the screen shows, with anything lying over the
// window. Pixel (i, j) is at j * w + i. The result is empty when the window is gone or the area
// reaches off the screen.
std::vector<uint32_t> VirtualDisplay::pixels(WindowId window, int x, int y, int w, int h) {
    manage();
    Display* d = dpy(m_display);
    std::vector<uint32_t> out;
    int left = 0, top = 0;
    Window child;
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &left, &top, &child))
        return out;
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), left, top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.push_back(uint32_t(XGetPixel(image, i, j)) & 0xFFFFFFu);
    XDestroyImage(image);
    return out;
}

void VirtualDisplay::pointAt(WindowId window, int x, int y) {
    Display* d = dpy(m_display);
    int left = 0, top = 0;
    Window child;
    (void)XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &left, &top, &child);
    pointAtScreen(left, top);
}

void VirtualDisplay::pointAtScreen(int x, int y) {
    // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is 0, so the
    // event happens at once.
    XTestFakeMotionEvent(dpy(m_display), 0, x, y, CurrentTime);
    sync();
}

// Presses and releases the first button wherever the pointer stands, so pointAt() comes first.
void VirtualDisplay::click() {
    XTestFakeButtonEvent(dpy(m_display), 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy(m_display), 1, False, CurrentTime);
    sync();
}

// For lower-case letters and digits: their keysym names are the characters themselves, and no
// Shift is held.
void VirtualDisplay::type(const std::string& letters) {
    Display* d = dpy(m_display);
    for (char c : letters) {
        const char name[2] = {c, 0};
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    sync();
}

void VirtualDisplay::cover(WindowId window) {
    Display* d = dpy(m_display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return;
    int left = 0, top = 0;
    Window child;
    (void)XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &left, &top, &child);
    XSetWindowAttributes set{};
    // Keeps the cover out of the redirection keepWindowsAt() sets up, so it is mapped directly at
    // the place and size given.
    set.override_redirect = True;
    set.background_pixel = WhitePixel(d, DefaultScreen(d));
    // Only one cover is remembered, so uncover() must come before the next cover().
    m_cover = XCreateWindow(d, DefaultRootWindow(d), left, top, unsigned(a.width),
                            unsigned(a.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(d, m_cover);
    sync();
}

void VirtualDisplay::uncover() {
    if (!m_cover) return;
    XDestroyWindow(dpy(m_display), m_cover);
    m_cover = 0;
    sync();
}

// Sends the message a window manager sends for its close button. The program may still decide what
// to do; dropClientOf() cuts its connection instead.
void VirtualDisplay::askToClose(WindowId window) {
    Display* d = dpy(m_display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    sync();
}

bool VirtualDisplay::ping(WindowId window, int ms) {
    Display* d = dpy(m_display);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // A new number for each ping keeps a late answer from counting for the next: if ping 1 times
    // out and its answer arrives during ping 2, it carries 1 and is passed over.
    const long stamp = ++m_pings;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = long(window);
    XSendEvent(d, window, False, NoEventMask, &e);
    sync();
    // The answer is the same message sent back to the root window.
    return awaitEvent(ms, [&](const XEvent& got) {
        // The answer's own window field names the root, so the pinged window is checked through
        // l[2].
        return got.type == ClientMessage && got.xclient.message_type == protocols &&
               Atom(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == stamp &&
               WindowId(got.xclient.data.l[2]) == window;
    });
}

void VirtualDisplay::sync() {
    // Waits until the server has handled every request sent so far. False keeps the queued events,
    // which awaitEvent() and manage() still need.
    XSync(dpy(m_display), False);
}

} // namespace xdisplay

#else
// Built without X11 and XTest: there is never a display to run on.
#include <poll.h>

namespace xdisplay {

// m_why is set from the start, as after a failed start. The stubs below give the answers the real
// methods give when nothing is found or the time runs out.
VirtualDisplay::VirtualDisplay(const std::string&)
    : m_why("built without the X11 and XTest development files (scripts/deps.sh installs them)") {}
VirtualDisplay::~VirtualDisplay() = default;
// Still really waits, as it needs no display.
void VirtualDisplay::pause(int ms) {
    (void)::poll(nullptr, 0, ms);
}
void VirtualDisplay::keepWindowsAt(int, int) {}
WindowId VirtualDisplay::find(const std::string&, int) {
    return 0;
}
std::string VirtualDisplay::title(WindowId) {
    return "";
}
bool VirtualDisplay::awaitTitle(WindowId, const std::string&, int) {
    return false;
}
std::vector<uint32_t> VirtualDisplay::pixels(WindowId, int, int, int, int) {
    return {};
}
void VirtualDisplay::pointAt(WindowId, int, int) {}
void VirtualDisplay::pointAtScreen(int, int) {}
void VirtualDisplay::click() {}
void VirtualDisplay::type(const std::string&) {}
void VirtualDisplay::cover(WindowId) {}
void VirtualDisplay::uncover() {}
void VirtualDisplay::askToClose(WindowId) {}
bool VirtualDisplay::ping(WindowId, int) {
    return false;
}
void VirtualDisplay::sync() {}
void VirtualDisplay::dropClientOf(WindowId) {}
void VirtualDisplay::end() {}

} // namespace xdisplay
#endif
