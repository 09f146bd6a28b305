// A line side on a real serial device of the host, for a real modem: raw mode through
// termios at the chip's programmed speed, DTR and RTS driven from the chip's MCR, and the
// device's CTS, DSR, RI and DCD shown in the chip's MSR. A device without modem lines (a
// pseudo-terminal) shows CTS, DSR and DCD on.
#pragma once
#include "platform/line.h"

#include <string>
#include <vector>

class HostTty : public LineSide {
  public:
    explicit HostTty(std::string path);
    ~HostTty() override;
    HostTty(const HostTty&) = delete;
    HostTty& operator=(const HostTty&) = delete;

    // Opens the device now (it is otherwise opened when the chip first raises DTR). 0 or -1.
    int open_device();
    bool is_open() const { return m_fd >= 0; }

    bool send(uint8_t byte) override;
    bool recv(uint8_t* byte) override;
    void set_control(bool dtr, bool rts) override;
    uint8_t status() override;
    void set_speed(long bps) override;
    bool ready() override;
    void wait_for(PcWaitSet& set) override;

  private:
    void apply_speed();
    void apply_control();

    std::string m_path;
    int m_fd = -1;
    bool m_failed = false;
    bool m_dtr = false, m_rts = false;
    long m_speed = 9600;
    std::vector<uint8_t> m_in;
    size_t m_in_pos = 0;
};
