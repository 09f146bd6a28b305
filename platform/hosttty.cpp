/*
 * Carries bytes and modem lines between an emulated UART and a serial device of the host. Speed,
 * DTR and RTS are remembered in the object even while no descriptor is open, and opening applies
 * them. Input passes through a buffer that recv fills and empties and that ready and wait_for
 * consult before the descriptor.
 */
#include "platform/hosttty.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr uint64_t kLineStatusNs = 100'000'000; // how often a wait looks at the modem lines

// The table ascends and the last match wins, so the result is the highest listed rate not above
// bps: 14400 gives B9600. A rate under 300 matches nothing and keeps the starting B9600.
speed_t to_termios(long bps) {
    static const struct {
        long bps;
        speed_t code;
    } speeds[] = {{300, B300},     {1200, B1200},   {2400, B2400},
                  {4800, B4800},   {9600, B9600},   {19200, B19200},
                  {38400, B38400}, {57600, B57600}, {115200, B115200}};
    speed_t best = B9600;
    for (const auto& s : speeds)
        if (s.bps <= bps) best = s.code;
    return best;
}
} // namespace

HostTty::HostTty(std::string path) : m_path(std::move(path)) {}

HostTty::~HostTty() {
    if (m_fd >= 0) ::close(m_fd);
}

int HostTty::open_device() {
    if (m_fd >= 0) return 0;
    // O_NONBLOCK keeps the open from waiting for carrier and later reads and writes from blocking;
    // O_NOCTTY keeps the line from becoming the process's controlling terminal.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        if (!m_failed) std::fprintf(stderr, "platform: cannot open %s\n", m_path.c_str());
        // Once set, this silences further messages and stops set_control from trying again at each
        // DTR change; a direct call of open_device still tries.
        m_failed = true;
        return -1;
    }
    termios t{};
    if (tcgetattr(m_fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CREAD;
        t.c_cflag &= ~CLOCAL; // carrier matters on a modem line
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(m_fd, TCSANOW, &t);
    }
    // Speed and lines set before the device was open were only stored, so they take effect here.
    apply_speed();
    apply_control();
    return 0;
}

void HostTty::apply_speed() {
    if (m_fd < 0) return;
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return;
    cfsetispeed(&t, to_termios(m_speed));
    cfsetospeed(&t, to_termios(m_speed));
    tcsetattr(m_fd, TCSANOW, &t);
}

void HostTty::apply_control() {
    if (m_fd < 0) return;
    int bits = TIOCM_DTR | TIOCM_RTS;
    int set = (m_dtr ? TIOCM_DTR : 0) | (m_rts ? TIOCM_RTS : 0);
    // Setting and clearing are separate requests that touch only the bits named. With DTR on and
    // RTS off, set holds DTR and clear holds RTS.
    int clear = bits & ~set;
    if (set) ioctl(m_fd, TIOCMBIS, &set);
    if (clear) ioctl(m_fd, TIOCMBIC, &clear);
}

void HostTty::set_control(bool dtr, bool rts) {
    m_dtr = dtr;
    m_rts = rts;
    if (dtr && m_fd < 0 && !m_failed) open_device();
    apply_control();
}

void HostTty::set_speed(long bps) {
    m_speed = bps;
    apply_speed();
}

uint8_t HostTty::status() {
    if (m_fd < 0) return 0;
    int bits = 0;
    if (ioctl(m_fd, TIOCMGET, &bits) != 0) return kLineCts | kLineDsr | kLineDcd;
    uint8_t lines = 0;
    if (bits & TIOCM_CTS) lines |= kLineCts;
    if (bits & TIOCM_DSR) lines |= kLineDsr;
    if (bits & TIOCM_RNG) lines |= kLineRi;
    if (bits & TIOCM_CAR) lines |= kLineDcd;
    return lines;
}

bool HostTty::send(uint8_t byte) {
    if (m_fd < 0) return true; // no device: the byte is lost on the floor, as with no cable
    ssize_t n = ::write(m_fd, &byte, 1);
    // True means the byte is finished with, written or lost to a lasting error. A full output
    // queue or an interrupted call gives false, so the byte can be offered again.
    return n == 1 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

bool HostTty::recv(uint8_t* byte) {
    if (m_fd < 0) return false;
    if (m_in_pos == m_in.size()) {
        m_in.resize(256);
        m_in_pos = 0;
        ssize_t n = ::read(m_fd, m_in.data(), m_in.size());
        // The size is cut to what was read, so position equal to size means empty, also after a
        // read that gave nothing.
        m_in.resize(n > 0 ? size_t(n) : 0);
        if (n <= 0) return false;
    }
    *byte = m_in[m_in_pos++];
    return true;
}

bool HostTty::ready() {
    // Bytes already taken into the buffer are invisible to poll, so they are checked first.
    if (m_in_pos < m_in.size()) return true;
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void HostTty::wait_for(PcWaitSet& set) {
    if (m_fd < 0) return;
    // Bytes already waiting are the chip's to take on their times.
    if (!ready()) pc_wait_fd(set, m_fd, POLLIN);
    // The modem lines (carrier, ring) raise no event on the descriptor: they are looked at
    // again a few times a second.
    pc_wait_real(set, pc_real_ns() + kLineStatusNs);
}
