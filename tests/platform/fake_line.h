// A line side for tests: bytes queued to arrive, bytes the chip sent, and status lines a test
// sets. It can refuse to take bytes, to show back-pressure.
#pragma once
#include "platform/line.h"

#include <deque>
#include <string>

class FakeLine : public LineSide {
  public:
    bool send(uint8_t byte) override {
        if (!accepting) return false;
        sent.push_back(char(byte));
        return true;
    }
    bool recv(uint8_t* byte) override {
        if (incoming.empty()) return false;
        *byte = uint8_t(incoming.front());
        incoming.pop_front();
        return true;
    }
    void set_control(bool d, bool r) override {
        dtr = d;
        rts = r;
        ++control_changes;
    }
    uint8_t status() override { return lines; }
    void set_speed(long bps) override { speed = bps; }

    void feed(const std::string& bytes) {
        incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    }

    std::deque<char> incoming;
    std::string sent;
    uint8_t lines = kLineCts | kLineDsr | kLineDcd;
    bool accepting = true;
    bool dtr = false, rts = false;
    int control_changes = 0;
    long speed = 0;
};
