// An emulated Hayes modem on a UART's line side. In command mode it takes AT command lines in
// either case and answers with verbose result words; a dialled number is answered as set for
// it (CONNECT by default), and a connected call reaches the terminal server. "+++" with guard
// time before and after returns to command mode with the call kept; ATH or a drop of DTR
// hangs up. DSR and CTS are always on, DCD while a call is up.
#pragma once
#include "platform/line.h"
#include "platform/termserver.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

enum class DialResult { Connect, Busy, NoCarrier, NoDialTone, Silent };

// Parses one result name: "CONNECT", "BUSY", "NO CARRIER", "NO DIAL TONE", "SILENT" (any case).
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

    // The answers a number gets, one per dial in turn, the last repeating. "*" is any number.
    void set_dial_results(const std::string& number, std::vector<DialResult> results);
    // Reads "number=RESULT[/RESULT...],..." as VK_PC_MODEM_DIAL gives it; false on bad text.
    bool set_dial_script(const std::string& script);

    bool connected() const { return m_connected; }
    bool online() const { return m_online; }
    const std::vector<std::string>& command_lines() const { return m_lines; }
    const std::vector<std::string>& dialled() const { return m_dialled; }
    TermServer& server() { return m_server; }

  private:
    void execute(const std::string& line);
    void dial(const std::string& number);
    void hang_up();
    void result(const char* word);
    void reset();

    TermServer m_server;
    std::deque<uint8_t> m_out; // to the computer
    std::string m_line;        // command line being typed
    bool m_echo = true;
    bool m_connected = false;
    bool m_online = false;
    bool m_dtr = false;
    uint8_t m_s[100] = {};
    uint64_t m_now = 0;
    uint64_t m_last_tx = 0; // when the computer last sent a byte
    int m_plus = 0;         // escape characters seen in a row
    bool m_have_tx = false;
    std::map<std::string, std::vector<DialResult>> m_results;
    std::map<std::string, size_t> m_used;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_dialled;
};
