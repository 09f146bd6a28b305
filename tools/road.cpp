/*
 * Sets up both ends of a visit in one object and keeps time for them. The constructor brings up
 * the clock, the serial line, the service, the communication stack and the client API in that
 * order, as later steps use earlier ones; it stops at the first failure with m_problem set and
 * m_ready still false. With the service in this process, two pollers serve its connections and
 * move the clock through pollTick and advance, which hold it still while crossing finds
 * unacknowledged bytes. The destructor closes the client before it stops the stack and removes the
 * pollers.
 */
#include "tools/road.h"

#include "comms/CommStack.h"
#include "comms/pserial.h"
#include "config/Param.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/poll.h"
#include "platform/portio.h"
#include "platform/rmserial.h"
#include "platform/serial.h"
#include "platform/termserver.h"
#include "service/api.h"

#include <chrono>
#include <thread>

namespace {
constexpr uint8_t kSerialVector = 96;

// Each platform poll moves the test clock on (a millisecond unless a test says otherwise), so
// every wait ends by itself.
void advance(void* road) {
    static_cast<Road*>(road)->pollTick();
}
void serve(void* server) {
    (void)static_cast<ServiceServer*>(server)->poll();
}
} // namespace

Road::Road(const std::string& players, const RoadService& elsewhere) : m_elsewhere(elsewhere) {
    // A service elsewhere keeps its own time: the road runs on the real clock then.
    if (this->elsewhere()) {
        pc_clock_system();
    } else {
        pc_clock_manual(1'900'000'000);
    }
    pc_serial_reset();
    pc_enable_interrupts();
    rmserial_install(kSerialVector);
    if (!this->elsewhere()) {
        if (registry.loadText(players) != 0) {
            m_problem = registry.error();
            return;
        }
        // Listening comes before the dial command is made up, because that command carries the
        // port read from m_server.
        if (m_server.listen(0) != 0) {
            m_problem = "the test service cannot listen";
            return;
        }
        // The lambda reads options when a connection is made, not now, so a caller can still
        // change them after construction.
        m_server.setFactory(
            [this] { return std::make_unique<RegistrySession>(registry, options); });
        m_server.addDeadline(RegistrySession::matchEnds(registry));
        (void)pc_add_poller(::advance, this);
        (void)pc_add_poller(serve, &m_server);
    }
    Param::setDsrHook([](int32_t on) { ser_detect_dsr = on; });
    Param::setHostHook(set_service_host);
    set_service_host(nullptr);

    static char program[] = "client", cvec[] = "-cvec", vector[] = "96";
    m_argv = {program, cvec, vector};
    DialParams params{
        int32_t(m_argv.size()), m_argv.data(), 0, 0, 0, 115200, 10, "atz", "atdt", "5550100"};
    if (build_comm_stack(&params) != 0) {
        m_problem = "the stack description cannot be built";
        return;
    }
    // The terminal server is asked for the service's host and port.
    auto* desc = static_cast<DialupStackDesc*>(comm_stack_desc);
    const std::string host = this->elsewhere() ? m_elsewhere.host : "localhost";
    const uint16_t port = this->elsewhere() ? m_elsewhere.port : m_server.port();
    desc->command = String(("tcp " + host + " " + std::to_string(port)).c_str());
    if (vkOpen() != 0) {
        m_problem = "the client API cannot be opened";
        return;
    }
    m_ready = true;
}

Road::~Road() {
    // The API closes while the stack under it still runs; only then is it detached and the stack
    // stopped.
    if (vkState.open) (void)vkClose();
    comm_stack.connectApi({});
    comm_stack.stop();
    Param::setDsrHook(nullptr);
    Param::setHostHook(nullptr);
    if (!elsewhere()) {
        // Both pollers hold plain pointers into this object, so they must go before it does.
        pc_remove_poller(serve, &m_server);
        pc_remove_poller(::advance, this);
    }
    pc_clock_system();
}

Modem* Road::modem() const {
    return dynamic_cast<Modem*>(pc_com_line(0));
}

void Road::pollTick() {
    m_owedUs += m_pollStepUs;
    // With a step of 300 us, three polls only add up to 900; the fourth reaches 1200, moves the
    // clock 1 ms and leaves 200 owed. A millisecond that falls due while bytes are crossing is
    // dropped, not kept.
    const uint64_t ms = m_owedUs / 1000u;
    m_owedUs %= 1000u;
    if (ms) advance(ms);
}

void Road::advance(uint64_t ms) {
    if (!crossing()) pc_clock_advance_ms(ms);
}

bool Road::crossing() const {
    if (m_server.unacknowledged() > 0) return true;
    if (Modem* line = modem(); line && line->server().unacknowledged() > 0) return true;
    for (int fd : m_watched)
        if (pc_socket_unacknowledged(fd) > 0) return true;
    return false;
}

RegistrySession* Road::lastSession() const {
    if (m_server.sessions().empty()) return nullptr;
    return dynamic_cast<RegistrySession*>(m_server.sessions().back().get());
}

RegistrySession* Road::session(int i) const {
    if (i < 0 || i >= connections()) return nullptr;
    return dynamic_cast<RegistrySession*>(m_server.sessions()[size_t(i)].get());
}

void Road::settle(int passes) {
    for (int i = 0; i < passes; ++i) {
        (void)vkPoll();
        if (elsewhere()) {
            // A real far end needs real time to answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        (void)m_server.poll();
        // The default 200 passes thus bring 1000 ms when nothing is crossing, besides what the
        // platform polls add.
        advance(5);
    }
}
