// The terminal server a modem call reaches. It prompts "ascend%"; the command "tcp HOST PORT"
// opens a real TCP connection and from then on relays bytes both ways, 8-bit clean. It only
// connects to the hosts the settings allow, so it is no open relay. A refused, forbidden or
// dropped connection ends the call.
#pragma once
#include "platform/poll.h"

#include <cstdint>
#include <string>
#include <vector>

struct TermServerSettings {
    std::vector<std::string> allowed_hosts{"127.0.0.1", "localhost"};
    bool refuse = false;  // every connection is refused
    long drop_after = -1; // drop the connection after relaying this many bytes to the caller
    int port = 0;         // nonzero: every connection goes to this port, whatever was asked
    // Nonempty: every connection goes to the port this file names, read again at each command
    // (in place of port); a missing file or one naming no port refuses the connection.
    std::string port_file;
};
// The settings every terminal server reads when a command comes (VK_PC_TCP_* at start).
TermServerSettings& pc_termserver_settings();
// Bytes written on a TCP socket that its far end has not acknowledged yet: still crossing.
long pc_socket_unacknowledged(int fd);

class TermServer {
  public:
    TermServer() = default;
    ~TermServer();
    TermServer(const TermServer&) = delete;
    TermServer& operator=(const TermServer&) = delete;

    // A call came in: show the prompt, or (a server that is stuck) show nothing and take no
    // command.
    void start(bool prompt = true);
    bool from_modem(uint8_t byte); // false while it cannot take more
    bool to_modem(uint8_t* byte);
    void tick();
    bool alive() const { return m_state != State::Dead; }
    bool relaying() const { return m_state == State::Relay; }
    bool has_output() const { return m_out_pos < m_out.size(); }
    void hangup(); // the caller went away
    void drop();   // the far end goes away, as if the connection broke
    // The relayed connection is now a program's that was lent it and is no longer waited for:
    // nothing more passes to it or from it here, while the call stays up until the hang-up.
    void let_go();
    long relayed_to_caller() const { return m_to_caller; }
    // Bytes of the caller's on the relayed connection that the host has not acknowledged.
    long unacknowledged() const {
        return m_state == State::Relay ? pc_socket_unacknowledged(m_fd) : 0;
    }
    // The relayed connection, with what the caller sent already on it; -1 when not relaying.
    int relay_fd();
    // Whether to_modem would give a byte now (the socket is asked without reading it).
    bool ready();
    // The socket's readiness for what the call waits on: the connection, its bytes, room.
    void wait_for(PcWaitSet& set);

  private:
    enum class State { Idle, Prompt, Stuck, Connecting, Relay, LetGo, Dead };
    void command(const std::string& line);
    void say(const std::string& text);
    void close_socket();
    void flush_socket();

    State m_state = State::Idle;
    std::string m_line;
    std::string m_out; // text for the caller
    size_t m_out_pos = 0;
    std::vector<uint8_t> m_in; // read from the socket, not yet given to the caller
    size_t m_in_pos = 0;
    std::vector<uint8_t> m_pending; // from the caller, not yet written to the socket
    int m_fd = -1;
    long m_to_caller = 0;
    int m_quiet_reads = 0; // socket reads to skip after one found nothing
    int m_ticks_unflushed = 0;
};
