/*
 * These tests run the serial driver against an emulated PC: a UART chip, an interrupt controller,
 * a clock and a scripted real-mode handler. A test opens port 0, feeds or holds bytes through the
 * line object, lets the machine run, and then compares chip registers, ring counts, the trace text
 * and the recorded handler and lock calls. Received bytes go from the line through the chip into a
 * ring, and a drain moves them to a queue; written bytes take the ring and the chip the other way.
 * Driver state such as ser_ports and ser_locked is global, so tests that loop over rows close the
 * port or reset the block before the next row.
 */
#include "comms/pserial.h"
#include "platform/memory.h"
#include "serial_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
using Driver = SerialFixture;

// Makes up to eight passes because one may not be enough: a full ring holds reception back, and
// the queue's pool takes only a limited number of bytes. Each pass lets the machine run, moves the
// ring into the queue and empties the queue in pieces of up to 256 bytes. A negative drain ends
// the loop, and what was read so far is still returned.
std::string drain_all(int port) {
    cblock_pool* pool = cblock_pool_create();
    CLIST* q = qcreate(pool);
    std::string out;
    for (int pass = 0; pass < 8; ++pass) {
        pc_poll();
        if (ser_drain(port, q) < 0) break;
        uint8_t buf[256];
        int n;
        while ((n = qread(q, buf, sizeof buf)) > 0)
            out.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    qdestroy(q);
    cblock_pool_destroy(pool);
    return out;
}

// The range is half open: the first byte of the locked region counts as inside, the byte at
// address + length does not.
bool inside(const void* p, const DpmiLockCall& call) {
    auto* c = static_cast<const char*>(p);
    auto* a = static_cast<const char*>(call.address);
    return c >= a && c < a + call.length;
}
} // namespace

// Detection and FIFO use are separate results: the 16550 is told apart as 3 but, like the two
// older chips, must run without its FIFO. Each row also sends and receives, so a wrong choice
// shows in the data as well as in the flag.
TEST_F(Driver, DetectsEveryVariantAndUsesOnlyTheGoodFifo) {
    struct Row {
        UartKind kind;
        int detected;
        bool usable_fifo;
        uint8_t iir_fifo_bits; // after the open
    } rows[] = {
        {UartKind::U8250, 1, false, 0x00},
        {UartKind::U16450, 2, false, 0x00},
        {UartKind::U16550, 3, false, 0x00},
        {UartKind::U16550A, 4, true, 0xC0},
    };
    for (const Row& row : rows) {
        pc_com_install(0, row.kind);
        // Every row reuses port 0 with another chip, so the state left by the row before is wiped
        // before the port is configured again.
        ser_locked = ser_locked_block{1, {}, 0, 0, 0, 0};
        ASSERT_EQ(ser_config(0, 0, 0, 0), 0);
        EXPECT_EQ(ser_detect(&ser_ports[0]), row.detected) << int(row.kind);
        ASSERT_EQ(open_com1(), 0) << int(row.kind);
        EXPECT_EQ(bool(ser_ports[0].flags & kSerFifo), row.usable_fifo) << int(row.kind);
        // 0x3FA is the interrupt identification register, base 0x3F8 plus 2. Its two top bits read
        // as set only while a working FIFO is enabled, so they show what the open did to the chip
        // itself.
        EXPECT_EQ(inp(0x3FA) & 0xC0, row.iir_fifo_bits) << int(row.kind);
        EXPECT_EQ(trace.has("Usable FIFO"), row.usable_fifo) << int(row.kind);
        line.feed("ping");
        EXPECT_EQ(drain_all(0), "ping") << int(row.kind);
        ASSERT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>("pong"), 4), 4);
        settle();
        EXPECT_EQ(line.sent, "pong") << int(row.kind);
        line.sent.clear();
        ASSERT_EQ(ser_stop(0), 0);
        // Empties the trace so that "Usable FIFO" can only come from the row being checked. The
        // seek goes first: it flushes buffered text and moves the position to 0, otherwise later
        // output would land at the old offset, behind a gap of zero bytes.
        std::fseek(trace.file, 0, SEEK_SET);
        (void)ftruncate(fileno(trace.file), 0);
    }
}

// The chip divides a top rate of 115200, so 38400 needs divisor 3, 9600 needs 12 and 2400 needs
// 48. A speed of 230400 would need less than 1 and is refused, as are zero and negative speeds.
TEST_F(Driver, ProgramsTheDivisorForTheSpeed) {
    struct Row {
        long speed;
        int result;
        long line_speed; // what the chip runs at afterwards; 0 when the open is refused
    } rows[] = {
        {115200, 0, 115200}, {38400, 0, 38400}, {19200, 0, 19200}, {9600, 0, 9600},
        {2400, 0, 2400},     {0, -1, 0},        {230400, -1, 0},   {-9600, -1, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(open_com1(row.speed), row.result) << row.speed;
        if (row.result == 0) {
            EXPECT_EQ(com1()->speed(), row.line_speed) << row.speed;
            EXPECT_EQ(line.speed, row.line_speed) << row.speed;
            EXPECT_EQ(ser_ports[0].speed, row.speed);
            // Only a row that opened the port closes it; a refused open must leave the port closed
            // by itself.
            ASSERT_EQ(ser_stop(0), 0);
        } else {
            EXPECT_FALSE(ser_ports[0].flags & kSerOpen) << row.speed;
        }
    }
}

TEST_F(Driver, OpenRaisesTheLinesAndUnmasksOnlyItsOwnInterrupt) {
    uint8_t mask_before = inp(0x21);
    PmVector before = pc_get_pm_vector(12);
    ASSERT_EQ(open_com1(), 0);
    // 0x0B is DTR (1), RTS (2) and OUT2 (8). On a PC, OUT2 gates the chip's interrupt output, so
    // without it no interrupt would reach the controller.
    EXPECT_EQ(com1()->mcr() & 0x0B, 0x0B) << "DTR, RTS and OUT2";
    EXPECT_EQ(com1()->ier(), 0x01) << "received data only, until there is something to send";
    EXPECT_EQ(inp(0x21), mask_before & ~0x10);
    EXPECT_NE(pc_get_pm_vector(12).offset, before.offset);
    EXPECT_TRUE(line.dtr);
    ASSERT_EQ(ser_stop(0), 0);
    EXPECT_EQ(com1()->mcr(), 0) << "a stop drops the modem lines";
    EXPECT_FALSE(line.dtr);
    EXPECT_EQ(inp(0x21), mask_before);
    EXPECT_EQ(pc_get_pm_vector(12).offset, before.offset);
}

// Counts writes to the interrupt enable register to tell a kick from plain queueing. The first 100
// bytes find the ring empty: 14 go to the chip and 86 stay. The next 50 only join the ring,
// because the transmit interrupt is already on and will fetch them.
TEST_F(Driver, FirstWriteIntoAnEmptyRingPrimesTheTransmitterOnce) {
    ASSERT_EQ(open_com1(), 0);
    // With the line held, nothing leaves between the write and the checks, so the ring count is
    // exact.
    line.accepting = false; // hold everything in the chip and the ring
    std::string first(100, 'a'), more(50, 'b');
    long writes = com1()->ier_writes();
    ASSERT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>(first.data()), 100), 100);
    EXPECT_EQ(com1()->ier() & 0x02, 0x02) << "the transmit interrupt is on";
    long after_first = com1()->ier_writes();
    EXPECT_GT(after_first, writes);
    EXPECT_EQ(ser_ports[0].tx->count, 100 - 14) << "fourteen went straight to the FIFO";
    ASSERT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>(more.data()), 50), 50);
    EXPECT_EQ(com1()->ier_writes(), after_first) << "a ring that holds bytes needs no kick";
    line.accepting = true;
    settle(20);
    EXPECT_EQ(line.sent, first + more);
    EXPECT_EQ(com1()->ier() & 0x02, 0) << "the transmit interrupt is off once the ring is empty";
    // Both counters cover 100 + 50 bytes, including the 14 that went straight to the chip.
    EXPECT_EQ(ser_locked.tcnt, 150);
    EXPECT_EQ(txcnt, 150);
}

// A missing DSR counts as a loss only while ser_detect_dsr is set. A missing carrier is judged
// differently: it must have dropped while the port was open, so a port opened without one is not
// lost.
TEST_F(Driver, DsrDetectionDecidesWhetherAMissingDsrIsALoss) {
    struct Row {
        int detect;
        uint8_t lines;
        int lost;
    } rows[] = {
        {1, kLineCts | kLineDsr | kLineDcd, 0},
        {1, kLineCts | kLineDcd, 1},
        {0, kLineCts | kLineDcd, 0},
        {0, kLineCts | kLineDsr, 0}, // carrier never came: no drop seen
        {1, kLineCts | kLineDsr, 0},
    };
    ASSERT_EQ(open_com1(), 0);
    for (const Row& row : rows) {
        ser_detect_dsr = row.detect;
        line.lines = row.lines;
        // The lines change while the port is still open, so the stop and the new open are what
        // keep a carrier going away between rows from counting as a drop.
        ASSERT_EQ(ser_stop(0), 0);
        ASSERT_EQ(ser_init(0, nullptr, nullptr, 115200, 10), 0);
        EXPECT_EQ(ser_lost(0), row.lost) << row.detect << "/" << int(row.lines);
        EXPECT_EQ(ser_lost(0), row.lost) << "the same answer on every call";
    }
    ASSERT_EQ(ser_stop(0), 0);
    EXPECT_EQ(ser_lost(0), -1) << "a closed port";
    EXPECT_EQ(ser_lost(7), -1) << "a bad port";
}

TEST_F(Driver, CarrierDropStaysReportedUntilThePortCloses) {
    ASSERT_EQ(open_com1(), 0);
    EXPECT_EQ(ser_lost(0), 0);
    // Reading the modem status register clears its change bits, so whichever call reads a drop
    // first has to record it for the others. That is why ser_carrier is called before ser_lost
    // after the drop below.
    EXPECT_EQ(ser_carrier(0), 1);
    line.lines = kLineCts | kLineDsr; // carrier gone
    settle();
    EXPECT_EQ(ser_carrier(0), 0);
    EXPECT_EQ(ser_lost(0), 1) << "the drop the carrier's look read is still a lost call";
    EXPECT_EQ(ser_lost(0), 1) << "not only by the first call after the drop";
    line.lines = kLineCts | kLineDsr | kLineDcd;
    settle();
    EXPECT_EQ(ser_lost(0), 1) << "a carrier that comes back does not mend the lost call";
    ASSERT_EQ(ser_stop(0), 0);
    ASSERT_EQ(ser_init(0, nullptr, nullptr, 115200, 10), 0);
    EXPECT_EQ(ser_lost(0), 0) << "a new open starts clean";
    ASSERT_EQ(ser_stop(0), 0);
    EXPECT_EQ(ser_carrier(0), -1) << "a closed port";
}

// A dial on a port that stays open: the drop of the call before belongs to that call, but only
// once its carrier is off; the new call's own drop is reported again.
TEST_F(Driver, ANewCallForgetsTheDropOfTheCallBefore) {
    constexpr uint8_t kUp = kLineCts | kLineDsr | kLineDcd, kDown = kLineCts | kLineDsr;
    ASSERT_EQ(open_com1(), 0);
    line.lines = kDown;
    settle();
    EXPECT_EQ(ser_lost(0), 1) << "the drop, read";
    line.lines = kUp;
    settle();
    // The call returns 0 although it leaves the drop in place; the result tells only that the port
    // is open, not that anything was forgotten. Only with the carrier off does the same call,
    // further down, clear the drop.
    ASSERT_EQ(ser_new_call(0), 0);
    EXPECT_EQ(ser_lost(0), 1) << "a carrier up again is no new call: the drop stays told";
    line.lines = kDown;
    settle();
    ASSERT_EQ(ser_new_call(0), 0);
    EXPECT_EQ(ser_lost(0), 0) << "the dial of a new call on a quiet line";
    line.lines = kUp;
    settle();
    EXPECT_EQ(ser_lost(0), 0) << "the new call came up";
    line.lines = kDown;
    settle();
    EXPECT_EQ(ser_lost(0), 1) << "the new call's own drop";
    ASSERT_EQ(ser_stop(0), 0);
    EXPECT_EQ(ser_new_call(0), -1) << "a closed port";
}

// What is written and not yet on the line is dropped: the ring, and the chip's FIFO where it
// has one, so that a slow line goes quiet within a byte or two. The next write goes out as
// usual: the transmitter is started again for it.
TEST_F(Driver, DiscardDropsWhatIsNotYetOnTheLineAndTheNextWriteStillGoes) {
    struct Row {
        UartKind kind;
        size_t stillGoes; // bytes past the discard that were already in the chip
    } rows[] = {
        {UartKind::U16550A, 1}, // the shift register's
        {UartKind::U16450, 2},  // the holding register's and the shift register's
        {UartKind::U8250, 2},
    };
    pc_serial_set_paced(true);
    const std::string text(100, 'x');
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        pc_com_install(0, row.kind);
        ser_locked = ser_locked_block{1, {}, 0, 0, 0, 0};
        line.sent.clear();
        ASSERT_EQ(open_com1(300), 0);
        ASSERT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>(text.data()), int(text.size())),
                  int(text.size()));
        // At ten bits a character, 300 bit/s is 30 bytes a second. The discard therefore comes
        // after about three bytes, with most of the 100 still waiting.
        pc_clock_advance_ms(100); // three bytes' time at 300 bit/s
        settle();
        const size_t before = line.sent.size();
        const int dropped = ser_txdiscard(0);
        EXPECT_GT(dropped, 50) << "most of it was still in the ring";
        // A full second is time for about 30 bytes, so anything the discard had left in the ring
        // or FIFO would show up in line.sent.
        pc_clock_advance_ms(1000);
        settle();
        EXPECT_LE(line.sent.size(), before + row.stillGoes);
        EXPECT_EQ(ser_txbusy(0), 0) << "nothing left to send";
        ASSERT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>("+++"), 3), 3);
        // Three bytes need about 100 ms, and 200 are allowed. The clock moves in steps of one
        // millisecond so that transmit interrupts can be served between bytes, which a chip
        // without a FIFO needs.
        for (int ms = 0; ms < 200; ++ms) {
            pc_clock_advance_ms(1);
            settle(1);
        }
        EXPECT_EQ(line.sent.substr(line.sent.size() - 3), "+++") << "the next write went out";
        ASSERT_EQ(ser_stop(0), 0);
    }
    EXPECT_EQ(ser_txdiscard(0), -1) << "a closed port";
}

// Bytes pile up in three places: the ring takes its full size, the chip's FIFO 16, and the
// remaining 284 of the extra 300 wait on the line. The driver switches the receive interrupt off
// instead of dropping bytes, and draining must switch it on again, or the text would end at what
// the ring held.
TEST_F(Driver, FullReceiveRingStopsReceptionAndDrainResumesIt) {
    ASSERT_EQ(open_com1(), 0);
    int size = ser_ports[0].rx->size;
    std::string data;
    // The pattern repeats every 23 characters, so blocks of 16 or 256 bytes that changed places
    // would not compare equal.
    for (int i = 0; i < size + 300; ++i) data.push_back(char('A' + i % 23));
    line.feed(data);
    settle();
    EXPECT_EQ(ser_ports[0].rx->count, size);
    EXPECT_EQ(com1()->ier() & 0x01, 0) << "reception stopped";
    EXPECT_EQ(com1()->rx_level(), 16) << "the FIFO holds what comes next";
    EXPECT_GT(line.incoming.size(), 0u) << "and the line the rest";
    EXPECT_EQ(drain_all(0), data);
    EXPECT_EQ(com1()->overruns(), 0);
    EXPECT_EQ(ser_locked.rcnt, size + 300);
    EXPECT_EQ(rxcnt, size + 300);
}

TEST_F(Driver, DrainLeavesWhatAFullQueuePoolCannotTakeInTheRing) {
    ASSERT_EQ(open_com1(), 0);
    cblock_pool* pool = cblock_pool_create();
    CLIST* q = qcreate(pool);
    // The queue has room for 5120 bytes here: after 5100 of filler, only 20 of the 100 received
    // bytes fit and 80 stay in the ring. ser_drain returns the number it moved, not the number
    // waiting.
    std::vector<uint8_t> filler(5100, 'f');
    ASSERT_EQ(qwrite(q, filler.data(), 5100), 5100);
    std::string data;
    for (int i = 0; i < 100; ++i) data.push_back(char(i));
    line.feed(data);
    settle();
    EXPECT_EQ(ser_drain(0, q), 20);
    EXPECT_EQ(ser_ports[0].rx->count, 80) << "nothing dropped";
    // Throws away the filler together with the first 20 received bytes, so the second drain brings
    // values 20 to 99. That is why the comparison starts at data.substr(20).
    qflush(q);
    EXPECT_EQ(ser_drain(0, q), 80);
    std::string got(100, '\0');
    ASSERT_EQ(qread(q, reinterpret_cast<uint8_t*>(got.data()), 100), 80);
    qflush(q);
    qdestroy(q);
    cblock_pool_destroy(pool);
    EXPECT_EQ(got.substr(0, 80), data.substr(20));
}

// The handler's function 1 fails with code 5, late enough in the open that the driver has work to
// undo: vector, interrupt mask, modem lines and open flag must all be back as for a closed port.
// Only functions 0 and 1 are recorded, so a failed open does not go on to call function 2.
TEST_F(Driver, FailedSetRmhandLeavesThePortClosedAndTheVectorRestored) {
    PmVector before = pc_get_pm_vector(12);
    rmserial_fail(1, 5);
    EXPECT_EQ(open_com1(), -1);
    EXPECT_FALSE(ser_ports[0].flags & kSerOpen);
    EXPECT_EQ(pc_get_pm_vector(12).offset, before.offset);
    EXPECT_EQ(inp(0x21) & 0x10, 0x10) << "line 4 masked";
    EXPECT_EQ(com1()->mcr(), 0);
    EXPECT_TRUE(trace.has("protmode: set_rmhand failed: 5"));
    EXPECT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>("x"), 1), -1);
    ASSERT_EQ(rmserial_call_count(), 2);
    EXPECT_EQ(rmserial_call(0).ax, 0);
    EXPECT_EQ(rmserial_call(1).ax, 1);
    EXPECT_EQ(rmserial_call(1).cx, 1) << "the 16550A's FIFO is usable";
    EXPECT_EQ(rmserial_call(1).dx, 10) << "the write time-out";
}

TEST_F(Driver, RealModeHandlerIsCalledInItsFixedOrder) {
    // The handler number has to be set first, since ser_configure fails without one.
    ser_setpmint(kTestVector);
    ASSERT_EQ(ser_configure(2, 2, 5, 0x3E0), 0);
    ASSERT_EQ(open_com1(), 0);
    ASSERT_EQ(ser_suspend(0), 0);
    ASSERT_EQ(ser_resume(0, 9600, 3), 0);
    ASSERT_EQ(ser_stop(0), 0);
    struct Row {
        uint16_t ax, bx, cx, dx;
    } want[] = {
        {3, 2, 2, 0x05E0}, {0, 0, 0, 0}, {1, 0, 1, 10}, {2, 0, 0, 0},
        {0, 0, 0, 0},      {1, 0, 1, 3}, {2, 0, 0, 0},
    };
    ASSERT_EQ(rmserial_call_count(), int(std::size(want)));
    for (int i = 0; i < rmserial_call_count(); ++i) {
        EXPECT_EQ(rmserial_call(i).ax, want[i].ax) << i;
        EXPECT_EQ(rmserial_call(i).bx, want[i].bx) << i;
        // For functions 0 and 2 only ax and bx are compared; the zeros in their cx and dx columns
        // are not expectations.
        if (want[i].ax == 1 || want[i].ax == 3) {
            EXPECT_EQ(rmserial_call(i).cx, want[i].cx) << i;
            EXPECT_EQ(rmserial_call(i).dx, want[i].dx) << i;
        }
    }
    EXPECT_TRUE(trace.has("ser_resume minor=0 speed=9600 time=3"));
}

// A suspend closes the port for reads and writes as a stop does, but a stop clears the modem
// control register. Dropping DTR here would hang up the call.
TEST_F(Driver, SuspendKeepsTheModemLinesUp) {
    ASSERT_EQ(open_com1(), 0);
    ASSERT_EQ(ser_suspend(0), 0);
    EXPECT_FALSE(ser_ports[0].flags & kSerOpen);
    EXPECT_EQ(com1()->mcr() & 0x03, 0x03) << "DTR and RTS stay, so the call survives";
    EXPECT_TRUE(line.dtr);
    EXPECT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>("x"), 1), -1);
    ASSERT_EQ(ser_resume(0, 115200, 10), 0);
    ASSERT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>("back"), 4), 4);
    settle();
    EXPECT_EQ(line.sent, "back");
}

// A game that borrows the port holds the call meanwhile: a carrier that goes while the port is
// closed raises no drop the driver can read once it is back, so the resume looks at the carrier
// itself. Only a call there when the port was lent can be lost: a line that never had a
// carrier (DSR detection off, so only the carrier tells) stays as it was.
TEST_F(Driver, ACallThatWentWhileThePortWasLentIsLostOnceItIsBack) {
    constexpr uint8_t kUp = kLineCts | kLineDsr | kLineDcd, kDown = kLineCts | kLineDsr;
    struct Row {
        const char* what;
        uint8_t atSuspend, meanwhile, atResume;
        // The first and fourth rows have the same carrier at both ends and lose nothing. The third
        // shows the limit of the check: it compares the carrier when lent with the carrier at the
        // resume, so a gap in between goes unnoticed.
        int lost;
    } rows[] = {
        {"the call stays", kUp, kUp, kUp, 0},
        {"the call goes while the game has the port", kUp, kDown, kDown, 1},
        {"it goes and comes back before the resume", kUp, kDown, kUp, 0},
        {"no carrier when lent: nothing to lose", kDown, kDown, kDown, 0},
        {"a carrier that came while lent is no call lost", kDown, kUp, kUp, 0},
    };
    ser_detect_dsr = 0;
    for (const Row& row : rows) {
        line.lines = row.atSuspend;
        ASSERT_EQ(open_com1(), 0) << row.what;
        settle();
        ASSERT_EQ(ser_suspend(0), 0) << row.what;
        line.lines = row.meanwhile;
        settle();
        line.lines = row.atResume;
        settle();
        ASSERT_EQ(ser_resume(0, 115200, 10), 0) << row.what;
        EXPECT_EQ(ser_lost(0), row.lost) << row.what;
        EXPECT_EQ(ser_lost(0), row.lost) << row.what << ": on every call";
        ASSERT_EQ(ser_stop(0), 0);
    }

    // A drop the driver read before the port was lent is not forgotten by the resume.
    line.lines = kUp;
    ASSERT_EQ(open_com1(), 0);
    line.lines = kDown;
    settle();
    // The look makes the driver read the drop while the port is still open; the suspend and resume
    // must then carry that record along, even though the carrier is already off when the port is
    // lent.
    EXPECT_EQ(ser_carrier(0), 0);
    ASSERT_EQ(ser_suspend(0), 0);
    ASSERT_EQ(ser_resume(0, 115200, 10), 0);
    EXPECT_EQ(ser_lost(0), 1) << "the drop read before the game";
    ASSERT_EQ(ser_stop(0), 0);

    // An open of its own after a port lent with a call starts clean, as every open does.
    line.lines = kUp;
    ASSERT_EQ(open_com1(), 0);
    ASSERT_EQ(ser_suspend(0), 0);
    line.lines = kDown;
    settle();
    // The open follows the suspend without a stop or resume, so the carrier remembered at the
    // suspend must not be judged here.
    ASSERT_EQ(ser_init(0, nullptr, nullptr, 115200, 10), 0);
    EXPECT_EQ(ser_lost(0), 0) << "a new open starts clean";
}

// Code and data used at interrupt time must stay in physical memory, because a page fault inside
// the handler could not be served. Three regions are locked: the one with cb_putc, the one with
// the interrupt stub, and ser_locked. The close has to unlock the same regions with the same
// lengths, in the same order.
TEST_F(Driver, LocksWhatTheInterruptPathTouchesAndUnlocksItOnClose) {
    ASSERT_EQ(open_com1(), 0);
    ASSERT_EQ(dpmi_lock_call_count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(dpmi_lock_call(i).lock);
    EXPECT_TRUE(inside(reinterpret_cast<const void*>(&cb_putc), dpmi_lock_call(0)));
    // The stub's address is taken from the installed vector, so the check covers the code an
    // interrupt really enters.
    PmVector stub = pc_get_pm_vector(12);
    EXPECT_TRUE(inside(reinterpret_cast<const void*>(stub.offset), dpmi_lock_call(1)))
        << "the interrupt stub lies in the driver's locked code";
    EXPECT_EQ(dpmi_lock_call(2).address, &ser_locked);
    EXPECT_EQ(dpmi_lock_call(2).length, sizeof ser_locked);
    ASSERT_EQ(ser_stop(0), 0);
    ASSERT_EQ(dpmi_lock_call_count(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dpmi_lock_call(3 + i).lock);
        EXPECT_EQ(dpmi_lock_call(3 + i).address, dpmi_lock_call(i).address);
        EXPECT_EQ(dpmi_lock_call(3 + i).length, dpmi_lock_call(i).length);
    }
}

// Locking comes before the chip is touched, so a refusal leaves the modem control register at 0
// and nothing to undo.
TEST_F(Driver, FailedLockRefusesTheOpenWithAClearMessage) {
    dpmi_fail_locks(1);
    EXPECT_EQ(open_com1(), -1);
    EXPECT_FALSE(ser_ports[0].flags & kSerOpen);
    EXPECT_TRUE(trace.text().find("DPMI_lock ") != std::string::npos);
    EXPECT_TRUE(trace.has("p_ser_init: cannot lock the driver in memory"));
    EXPECT_EQ(com1()->mcr(), 0) << "the chip was never touched";
}

TEST_F(Driver, FailedUnlockIsOnlyLogged) {
    ASSERT_EQ(open_com1(), 0);
    // Set after the open, since the open's own locks would otherwise use up the failure. The stop
    // still returns 0: the port is closed even if a region stays locked.
    dpmi_fail_locks(1);
    EXPECT_EQ(ser_stop(0), 0);
    EXPECT_TRUE(trace.text().find("DPMI_unlock ") != std::string::npos);
}

TEST_F(Driver, OpenOnAPortWithoutAUartFailsClearly) {
    pc_com_install(1, UartKind::None);
    ser_setpmint(kTestVector);
    // Configuring does not look for a chip, so it succeeds here; the open finds the port empty. It
    // does so before locking, which is why no lock calls are recorded.
    ASSERT_EQ(ser_config(1, 1, 0, 0), 0);
    EXPECT_EQ(ser_init(1, nullptr, nullptr, 9600, 10), -1);
    EXPECT_TRUE(trace.has("p_ser_init: no UART at 2f8"));
    EXPECT_TRUE(trace.has("protmode: ser_init failed"));
    EXPECT_EQ(dpmi_lock_call_count(), 0);
}

TEST_F(Driver, ConfigTakesDefaultsAndRefusesWhatTheControllerCannotServe) {
    struct Row {
        int port, kind, irq, base;
        int result;
        int want_base, want_irq;
    } rows[] = {
        {1, 1, 0, 0, 0, 0x2F8, 3}, {0, 0, 0, 0, 0, 0x3F8, 4},     {3, 2, 0, 0, 0, 0x3E8, 4},
        {2, 3, 0, 0, 0, 0x2E8, 3}, {0, 0, 5, 0x3E0, 0, 0x3E0, 5}, {0, 1, 7, 0, 0, 0x2F8, 7},
        {4, 0, 0, 0, 1, 0, 0},     {0, 4, 0, 0, 1, 0, 0},         {0, -1, 0, 0, 1, 0, 0},
        {0, 0, 8, 0, 1, 0, 0},     {0, 0, 15, 0, 1, 0, 0},        {0, 0, -2, 0, 1, 0, 0},
    };
    for (const Row& row : rows) {
        // Without the reset, the refused rows for port 0 would still see the configured flag set
        // by an earlier row.
        ser_locked = ser_locked_block{1, {}, 0, 0, 0, 0};
        EXPECT_EQ(ser_config(row.port, row.kind, row.irq, row.base), row.result)
            << row.port << "/" << row.kind << "/" << row.irq;
        if (row.result == 0) {
            EXPECT_EQ(ser_ports[row.port].base, row.want_base);
            EXPECT_EQ(ser_ports[row.port].irq, row.want_irq);
            EXPECT_EQ(ser_ports[row.port].kind, row.kind);
            EXPECT_TRUE(ser_ports[row.port].flags & kSerConfigured);
        } else if (row.port < kSerPorts) {
            EXPECT_FALSE(ser_ports[row.port].flags & kSerConfigured);
        }
    }
    EXPECT_EQ(ser_configure(0, 0, 0, 0), 1) << "no handler number yet";
}

TEST_F(Driver, RingsFromTheHandlerAreCheckedBeforeUse) {
    uint16_t seg = pc_dos_alloc(0x200); // 8 KiB of conventional memory for rings of our own
    uint32_t base = pc_linear(seg, 0);
    // A ring starts with its size as a 16-bit value. The copy goes through memcpy because one row
    // places a ring at an odd address.
    auto put_size = [](uint32_t linear, int16_t size) {
        std::memcpy(pc_linear_ptr(linear, 2), &size, 2);
    };
    struct Row {
        uint32_t tx, rx;
        int16_t tx_size, rx_size;
        int result;
        const char* why;
    } rows[] = {
        {base, base + 0x1000, 256, 256, 0, "two good rings"},
        {base + 1, base + 0x1000, 256, 256, -1, "odd address"},
        {base, base + 0x80, 256, 256, -1, "overlapping rings"},
        {base, base + 0x1000, 0, 256, -1, "size 0"},
        {base, base + 0x1000, 256, -5, -1, "negative size"},
        {0x9FF00, base, 0x200, 256, -1, "runs past conventional memory"},
        {0xB8000, base, 16, 256, -1, "in the video memory"},
        {0, base, 16, 256, -1, "null"},
    };
    pc_com_attach(0, &line);
    ser_setpmint(kTestVector);
    ASSERT_EQ(ser_config(0, 0, 0, 0), 0);
    for (const Row& row : rows) {
        if (pc_linear_ptr(row.tx, 2)) put_size(row.tx, row.tx_size);
        if (pc_linear_ptr(row.rx, 2)) put_size(row.rx, row.rx_size);
        rmserial_set_rings(row.tx, row.rx);
        EXPECT_EQ(ser_init(0, nullptr, nullptr, 9600, 10), row.result) << row.why;
        if (row.result == 0) {
            EXPECT_EQ(ser_ports[0].tx->size, 256);
            ASSERT_EQ(ser_stop(0), 0);
        } else {
            EXPECT_TRUE(trace.text().find("ser_init: bad rings") != std::string::npos) << row.why;
        }
    }
    // The handler must stop reporting these rings before their memory is freed, or a later open
    // could use it.
    rmserial_reset_rings();
    ASSERT_EQ(pc_dos_free(seg), 0);
}

TEST_F(Driver, WithoutAHandlerNumberNothingOpens) {
    struct Row {
        int number;
        int32_t pmint;
    } rows[] = {{96, 96}, {1, 1}, {255, 255}, {0, 0}, {256, 0}, {-1, 0}};
    for (const Row& row : rows) {
        ser_setpmint(row.number);
        EXPECT_EQ(pmint, row.pmint) << row.number;
    }
    ser_setpmint(0);
    ASSERT_EQ(ser_config(0, 0, 0, 0), 0);
    EXPECT_EQ(ser_init(0, nullptr, nullptr, 9600, 10), -1);
    EXPECT_EQ(ser_stop(0), -1);
    EXPECT_EQ(ser_suspend(0), -1);
    EXPECT_TRUE(trace.has("ser_init: pmint=0"));
    EXPECT_EQ(rmserial_call_count(), 0);
}

TEST_F(Driver, BlockingWriteGivesUpAfterItsTimeOut) {
    ASSERT_EQ(open_com1(), 0);
    line.accepting = false;
    // The line takes nothing, so only the time-out can end the write; the clock has to move while
    // ser_write waits, or it would never return.
    clock_step_ms() = 50;
    std::string big(size_t(ser_ports[0].tx->size) + 100, 'w');
    std::time_t start = pc_time();
    EXPECT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>(big.data()), int(big.size())), -1);
    EXPECT_GT(pc_time() - start, 10) << "the row's time-out of 10 seconds";
    EXPECT_LE(pc_time() - start, 12);
    clock_step_ms() = 0;
    line.accepting = true;
    settle(600);
    // The ring is filled once, 14 bytes move on to the FIFO, and 14 more take their place. The
    // last 86 of the extra 100 are never taken. A result of -1 therefore does not mean that
    // nothing was sent.
    EXPECT_EQ(line.sent.size(), size_t(ser_ports[0].tx->size) + 14)
        << "what reached the ring and the FIFO still goes out";
}

TEST_F(Driver, NonBlockingWriteTakesWhatFits) {
    ASSERT_EQ(open_com1(), 0);
    line.accepting = false;
    EXPECT_EQ(ser_block(0, 0), 0);
    EXPECT_TRUE(trace.has("ser_block block: 0"));
    int size = ser_ports[0].tx->size;
    std::string big(size_t(size) + 100, 'n');
    // The count is settled before the kick: the ring takes its full size, and the 14 places freed
    // afterwards are not refilled by this call. The caller has to offer the remaining 100 bytes
    // again.
    EXPECT_EQ(ser_write(0, reinterpret_cast<const uint8_t*>(big.data()), int(big.size())), size)
        << "one pass: what the ring held";
    EXPECT_EQ(ser_txroom(0), 14) << "the kick moved fourteen on into the FIFO";
    EXPECT_EQ(ser_block(0, 3), 1) << "bit 0 of the argument";
    EXPECT_EQ(ser_block(2, 1), -1) << "a port that is not open";
}

TEST_F(Driver, ShortReplyArrivesThroughTheFifoTimeOut) {
    ASSERT_EQ(open_com1(), 0);
    // A reply shorter than the FIFO's trigger level raises no interrupt by its count. The 16550A
    // reports it after about four character times of silence, so the driver must handle that cause
    // too.
    line.feed("OK\r\n");
    EXPECT_EQ(drain_all(0), "OK\r\n");
    EXPECT_GE(ser_locked.icnt, 1);
}

TEST_F(Driver, PacedLineAtLowSpeedStillDeliversInOrder) {
    pc_serial_set_paced(true);
    ASSERT_EQ(open_com1(2400), 0);
    std::string data = "slow and steady";
    line.feed(data);
    std::string got;
    cblock_pool* pool = cblock_pool_create();
    CLIST* q = qcreate(pool);
    // At 2400 bit/s a byte takes a little over 4 ms, so the 15 bytes need about 63 ms. The limit
    // of 200 ms ends the loop if some never arrive.
    for (int ms = 0; ms < 200 && got.size() < data.size(); ++ms) {
        pc_clock_advance_ms(1);
        ASSERT_GE(ser_drain(0, q), 0);
        uint8_t b;
        while (qread(q, &b, 1) == 1) got.push_back(char(b));
    }
    EXPECT_EQ(got, data);
    EXPECT_EQ(com1()->overruns(), 0);
    qdestroy(q);
    cblock_pool_destroy(pool);
}
