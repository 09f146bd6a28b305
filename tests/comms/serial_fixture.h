// Shared set-up for the driver and serial-module tests: a fresh PC serial side, a manual
// clock, the driver's state back to program start, and the trace captured.
#pragma once
#include "base/log.h"
#include "comms/pserial.h"
#include "platform/clock.h"
#include "platform/dpmi.h"
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/portio.h"
#include "platform/rmserial.h"
#include "platform/serial.h"
#include "tests/platform/fake_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The trace file, captured into a temporary file for the test to read.
struct TraceCapture {
    FILE* file = std::tmpfile();
    FILE* saved = traceFile;
    TraceCapture() { traceFile = file; }
    ~TraceCapture() {
        traceFile = saved;
        std::fclose(file);
    }
    std::string text() {
        std::fflush(file);
        long end = std::ftell(file);
        std::string out(size_t(end), '\0');
        std::rewind(file);
        size_t got = std::fread(out.data(), 1, out.size(), file);
        out.resize(got);
        std::fseek(file, 0, SEEK_END);
        return out;
    }
    bool has(const std::string& line) { return text().find(line + "\n") != std::string::npos; }
};

// Each poll moves the manual clock on, so a wait on the clock ends without real waiting.
inline uint64_t& clock_step_ms() {
    static uint64_t step = 0;
    return step;
}
inline void advance_on_poll(void*) {
    if (clock_step_ms()) pc_clock_advance_ms(clock_step_ms());
}

constexpr uint8_t kTestVector = 96;

struct SerialFixture : ::testing::Test {
    FakeLine line;
    TraceCapture trace;

    void SetUp() override {
        pc_clock_manual(1'800'000'000);
        clock_step_ms() = 0;
        pc_serial_reset();
        pc_enable_interrupts();
        ser_locked = ser_locked_block{1, {}, 0, 0, 0, 0};
        pmint = 0;
        ser_detect_dsr = 1;
        rxcnt = txcnt = 0;
        dpmi_clear_lock_calls();
        dpmi_fail_locks(0);
        rmserial_install(kTestVector);
        rmserial_reset_rings();
        rmserial_clear_calls();
        pc_add_poller(advance_on_poll, nullptr);
    }
    void TearDown() override {
        for (int port = 0; port < kSerPorts; ++port)
            if (ser_ports[port].flags & kSerOpen) (void)ser_stop(port);
        pc_remove_poller(advance_on_poll, nullptr);
        for (int i = 0; i < kComPorts; ++i) pc_com_attach(i, nullptr);
        pc_serial_set_paced(false);
        pc_clock_system();
    }
    // COM1 on the fake line, configured, handler known, opened at speed.
    int open_com1(long speed = 115200) {
        pc_com_attach(0, &line);
        ser_setpmint(kTestVector);
        if (ser_config(0, 0, 0, 0) != 0) return -1;
        return ser_init(0, nullptr, nullptr, speed, 10);
    }
    Uart* com1() { return pc_com_uart(0); }
    void settle(int passes = 4) {
        for (int i = 0; i < passes; ++i) pc_poll();
    }
};
