/*
 * Connects the emulated UARTs to the port bus, the polling loop and the line sides behind them.
 * Set-up registers one poller and one waiter, then builds the ports from the environment; a reset
 * repeats only the build. From then on port reads and writes go straight to a chip, while the
 * poller moves the lines on and the waiter tells the host what to wait for. All of it works on one
 * shared board, whose chips hold plain pointers to their lines, so replacing a port must follow a
 * fixed order.
 */
#include "platform/serial.h"
#include "platform/clock.h"
#include "platform/hosttty.h"
#include "platform/modem.h"
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/portio.h"
#include "platform/rmserial.h"
#include "platform/termserver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {
struct ComPort {
    std::unique_ptr<Uart> uart;
    std::unique_ptr<LineSide> own_line; // the settings' line side
    LineSide* attached = nullptr;       // a test's line side, not owned
};

struct Board {
    bool ready = false;
    bool paced = false;
    ComPort ports[kComPorts];
} g_board;

// An unset variable and an empty one read alike, so callers test only for empty.
std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Matches the whole name, case included. On no match *kind is left as it was, which lets build()
// keep its 16550A default after the message.
bool parse_kind(const std::string& text, UartKind* kind) {
    static const struct {
        const char* name;
        UartKind kind;
    } kinds[] = {{"8250", UartKind::U8250},
                 {"16450", UartKind::U16450},
                 {"16550", UartKind::U16550},
                 {"16550A", UartKind::U16550A},
                 {"none", UartKind::None}};
    for (const auto& k : kinds) {
        if (text == k.name) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

// Makes a new line side at each call, so no two ports share one. Null means a chip with no line:
// "none" asks for that silently, an unknown value gets it after a message.
std::unique_ptr<LineSide> settings_line() {
    std::string line = setting("VK_PC_LINE");
    if (line.empty() || line == "modem") {
        auto modem = std::make_unique<Modem>();
        std::string script = setting("VK_PC_MODEM_DIAL");
        if (!script.empty() && !modem->set_dial_script(script))
            std::fprintf(stderr, "platform: VK_PC_MODEM_DIAL not understood: %s\n", script.c_str());
        modem->set_log(setting("VK_PC_MODEM_LOG"));
        return modem;
    }
    if (line.rfind("tty:", 0) == 0) return std::make_unique<HostTty>(line.substr(4));
    if (line != "none")
        std::fprintf(stderr, "platform: VK_PC_LINE not understood: %s\n", line.c_str());
    return nullptr;
}

// The chip takes a register offset, not a port: 0x3FD on the chip at 0x3F8 is register 5.
uint8_t port_read(void* device, uint16_t port) {
    auto* uart = static_cast<Uart*>(device);
    return uart->read(port - uart->base());
}

void port_write(void* device, uint16_t port, uint8_t value) {
    auto* uart = static_cast<Uart*>(device);
    uart->write(port - uart->base(), value);
}

void serial_poller(void*) {
    // On the PC the program keeps interrupts off for a few instructions only, so the line
    // cannot move on meanwhile without the handler being called in time. Here a stretch with
    // interrupts off can last as long as the host likes; the line waits until they are on.
    if (!pc_interrupts_enabled()) return;
    // One reading of the clock serves all ports, so they move on to the same instant.
    uint64_t now_ns = pc_ticks_ns();
    bool moved = false;
    // The |= doesn't short-circuit: a port is pumped even when an earlier one has already moved.
    for (ComPort& p : g_board.ports)
        if (p.uart) moved |= p.uart->pump(now_ns);
    if (moved) pc_poll_busy();
}

void serial_waiter(void*, PcWaitSet& set) {
    // With interrupts off the line stands still until they are on again: the program's own
    // work, not a wait.
    if (!pc_interrupts_enabled()) {
        pc_wait_now(set);
        return;
    }
    for (ComPort& p : g_board.ports)
        if (p.uart) p.uart->wait_for(set);
}

void read_termserver_settings() {
    TermServerSettings& ts = pc_termserver_settings();
    // Back to the defaults first, or a rebuild would keep values whose variables are gone.
    ts = TermServerSettings{};
    std::string hosts = setting("VK_PC_TCP_HOST");
    if (!hosts.empty()) {
        ts.allowed_hosts.clear();
        size_t pos = 0;
        // Empty entries are dropped: "a,,b" gives a and b. A value of commas alone leaves the list
        // empty, as the defaults were cleared above.
        while (pos <= hosts.size()) {
            size_t comma = hosts.find(',', pos);
            if (comma == std::string::npos) comma = hosts.size();
            std::string host = hosts.substr(pos, comma - pos);
            if (!host.empty()) ts.allowed_hosts.push_back(host);
            pos = comma + 1;
        }
    }
    ts.refuse = setting("VK_PC_TCP_REFUSE") == "1";
    std::string drop = setting("VK_PC_TCP_DROP_AFTER");
    if (!drop.empty()) ts.drop_after = std::atol(drop.c_str());
    std::string port = setting("VK_PC_TCP_PORT");
    if (!port.empty()) ts.port = std::atoi(port.c_str());
    ts.port_file = setting("VK_PC_TCP_PORT_FILE");
}

void build() {
    read_termserver_settings();
    // Must come before the ports are installed, since pc_com_install copies this flag into each
    // new chip.
    g_board.paced = setting("VK_PC_LINE_PACED") == "1";
    for (int i = 0; i < kComPorts; ++i) {
        char name[24]; // room for any int, so the compiler can see it never truncates
        std::snprintf(name, sizeof name, "VK_PC_COM%d", i + 1);
        std::string text = setting(name);
        UartKind kind = UartKind::U16550A;
        if (!text.empty() && !parse_kind(text, &kind))
            std::fprintf(stderr, "platform: %s not understood: %s\n", name, text.c_str());
        pc_com_install(i, kind);
    }
    std::string cvec = setting("VK_PC_CVEC");
    // Text that is no number becomes 0, which is outside 1 to 255 and so removes the handler, as a
    // plain 0 does.
    int vector = cvec.empty() ? kRmSerialDefaultVector : std::atoi(cvec.c_str());
    if (vector >= 1 && vector <= 255)
        rmserial_install(uint8_t(vector));
    else
        rmserial_remove();
    rmserial_reset_rings();
    rmserial_clear_calls();
}
} // namespace

void pc_serial_setup() {
    if (g_board.ready) return;
    g_board.ready = true;
    pc_add_poller(serial_poller, nullptr);
    pc_add_waiter(serial_waiter, nullptr);
    build();
}

void pc_serial_reset() {
    pc_devices_init();
    build();
    pic_reset();
}

// Also drops a line a test had attached; the new chip starts on the settings' line.
void pc_com_install(int index, UartKind kind) {
    if (index < 0 || index >= kComPorts) return;
    ComPort& p = g_board.ports[index];
    if (p.uart) {
        // The port device holds a plain pointer to the chip, so it goes before the chip does.
        pc_remove_port_device(kComBase[index]);
        pic_request(kComIrq[index], 1u << index, false);
    }
    p.uart.reset();
    p.own_line.reset();
    p.attached = nullptr;
    if (kind == UartKind::None) return;
    p.uart = std::make_unique<Uart>(kind, kComBase[index], kComIrq[index], 1u << index);
    p.uart->set_paced(g_board.paced);
    p.own_line = settings_line();
    p.uart->attach(p.own_line.get());
    pc_add_port_device(kComBase[index], 8, port_read, port_write, p.uart.get());
}

Uart* pc_com_uart(int index) {
    pc_devices_init();
    if (index < 0 || index >= kComPorts) return nullptr;
    return g_board.ports[index].uart.get();
}

LineSide* pc_com_line(int index) {
    Uart* uart = pc_com_uart(index);
    return uart ? uart->line() : nullptr;
}

int pc_com_lent_line(int* index) {
    for (int i = 0; i < kComPorts; ++i) {
        Uart* uart = pc_com_uart(i);
        // Bit 0 of the modem control register is DTR.
        if (!uart || !uart->line() || uart->ier() != 0 || !(uart->mcr() & 0x01)) continue;
        int fd = uart->line()->lend_fd();
        if (fd < 0) continue;
        // Written only on success; on -1 the caller's value is untouched.
        if (index) *index = i;
        return fd;
    }
    return -1;
}

void pc_com_let_go(int index) {
    if (LineSide* line = pc_com_line(index)) line->let_go();
}

// The port's own line is kept while another is attached, so null can bring it back. The caller
// must keep an attached line alive until it is replaced.
void pc_com_attach(int index, LineSide* line) {
    Uart* uart = pc_com_uart(index);
    if (!uart) return;
    ComPort& p = g_board.ports[index];
    p.attached = line;
    uart->attach(line ? line : p.own_line.get());
}

void pc_serial_set_paced(bool paced) {
    pc_devices_init();
    // Remembered as well as applied, so a chip installed later is paced alike; a rebuild reads the
    // setting afresh.
    g_board.paced = paced;
    for (ComPort& p : g_board.ports)
        if (p.uart) p.uart->set_paced(paced);
}
