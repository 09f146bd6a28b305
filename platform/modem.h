// An emulated Hayes modem on a UART's line side. In command mode it takes AT command lines in
// either case, each from its AT, and answers with verbose result words; a dialled number is
// answered as set for it (CONNECT by default), and a connected call reaches the terminal
// server; a number that never answers keeps the modem off hook for S7 seconds, or until the
// computer sends a byte.
// "+++" with guard time before and after returns to command mode with the call kept; ATH
// hangs up, and so does a drop of DTR as &D sets it (&D2, the factory setting, hangs up; &D1
// only returns to command mode; &D0 ignores DTR, as some modems do). DSR and CTS are always
// on, DCD while a call is up.
#pragma once
#include "platform/line.h"
#include "platform/termserver.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

// Unheard: the call comes up, but its CONNECT never reaches the computer (a noisy line).
// NoPrompt: the call comes up with its CONNECT, but the terminal server never prompts.
enum class DialResult { Connect, Busy, NoCarrier, NoDialTone, Silent, Unheard, NoPrompt };

// An escape the modem took: how long the line from the computer had been quiet before its
// first "+", and how many command lines had come before it (the next one is what followed).
struct ModemEscape {
    uint64_t quiet_ms;
    size_t lines_before;
};

// Parses one result name: "CONNECT", "BUSY", "NO CARRIER", "NO DIAL TONE", "SILENT", "UNHEARD",
// "NO PROMPT" (any case).
bool parse_dial_result(const std::string& name, DialResult* out);

class Modem : public LineSide {
  public:
    Modem();

    void tick(uint64_t now_ms) override;
    bool send(uint8_t byte) override;
    bool recv(uint8_t* byte) override;
    void set_control(bool dtr, bool rts) override;
    uint8_t status() override;
    int lend_fd() override;
    void let_go() override;
    bool ready() override;
    void wait_for(PcWaitSet& set) override;
    void set_speed(long bps) override { m_speed = bps; }

    // The answers a number gets, one per dial in turn, the last repeating. "*" is any number.
    void set_dial_results(const std::string& number, std::vector<DialResult> results);
    // Reads "number=RESULT[/RESULT...],..." as VK_PC_MODEM_DIAL gives it; false on bad text.
    bool set_dial_script(const std::string& script);
    // How long a dialled number rings before its answer comes (0, the default: at once), as a
    // real call takes seconds to come up; a key meanwhile gives the call up.
    void set_ring_ms(uint64_t ms) { m_ring_ms = ms; }

    bool connected() const { return m_connected; }
    bool online() const { return m_online; }
    // Off hook: a call is up, or a dialled number has not answered yet.
    bool off_hook() const { return m_connected || m_dialling; }
    bool dtr() const { return m_dtr; }
    // Bytes of the modem's own (echo, result words) not yet taken by the chip.
    size_t answer_waiting() const { return m_out.size(); }
    // Every command line as it was typed, and the one being typed now.
    const std::vector<std::string>& command_lines() const { return m_lines; }
    const std::string& typing() const { return m_line; }
    // Bytes the computer sent while its DTR was off: what its port still held at its close.
    size_t sent_without_dtr() const { return m_without_dtr; }
    // Bytes the computer sent after a call ended that it had not hung up itself (the far end
    // or the line gone, its NO CARRIER), until its port next raises DTR: what a client that
    // missed the carrier's going still put on a line that was no longer there.
    size_t sent_after_drop() const { return m_after_drop; }
    // Every escape back to command mode, in turn.
    const std::vector<ModemEscape>& escapes() const { return m_escapes; }
    const std::vector<std::string>& dialled() const { return m_dialled; }
    // The line speed the chip was programmed to when each number was dialled, in turn.
    const std::vector<long>& dial_speeds() const { return m_dial_speeds; }
    long speed() const { return m_speed; }
    // Appends a line "dial NUMBER at SPEED" for every dial to the file (as VK_PC_MODEM_LOG
    // names it), so that a test outside the program sees what was dialled and how fast.
    void set_log(const std::string& path) { m_log = path; }
    TermServer& server() { return m_server; }

  private:
    void execute(const std::string& line);
    void dial(const std::string& number);
    void answer(DialResult result);
    void hang_up();
    void result(const char* word);
    void reset();

    TermServer m_server;
    long m_speed = 0; // 0 until the chip sets its divisor
    std::vector<long> m_dial_speeds;
    std::string m_log;
    std::deque<uint8_t> m_out; // to the computer
    std::string m_line;        // command line being typed
    bool m_echo = true;
    bool m_connected = false;
    bool m_online = false;
    bool m_dtr = false;
    int m_dtr_mode = 2;      // &D
    bool m_dialling = false; // off hook, waiting for a carrier that does not come
    uint64_t m_dial_ends = 0;
    uint64_t m_ring_ms = 0;
    bool m_answer_due = false; // the ringing ends in m_answer rather than NO CARRIER
    DialResult m_answer = DialResult::Connect;
    uint8_t m_s[100] = {};
    uint64_t m_now = 0;
    uint64_t m_last_tx = 0;    // when the computer last sent a byte
    int m_plus = 0;            // escape characters seen in a row
    uint64_t m_plus_quiet = 0; // the quiet before the first of them
    std::vector<ModemEscape> m_escapes;
    bool m_have_tx = false;
    std::map<std::string, std::vector<DialResult>> m_results;
    std::map<std::string, size_t> m_used;
    std::vector<std::string> m_lines;
    size_t m_without_dtr = 0;
    bool m_dropped = false; // a call ended under the computer, and its port has not reopened
    size_t m_after_drop = 0;
    std::vector<std::string> m_dialled;
};
