/*
 * Drives a serial chip model register by register and checks what a program would read back. The
 * fixture couples the chip to a fake line and moves a hand-kept clock, so bytes pass between the
 * two when a test calls pump() and not by themselves. A test sets registers, feeds or inspects the
 * line, pumps, then reads the result. Order matters, since reading IIR, LSR, MSR or RBR changes
 * the state that the next read sees. Unpaced tests move bytes at once, while paced ones derive
 * their pump steps from the divisor.
 */
#include "platform/pic.h"
#include "platform/portio.h"
#include "platform/uart.h"
#include "tests/platform/fake_line.h"

#include <gtest/gtest.h>

namespace {
// A chip of its own, off the PC's bus, on line 7 with a source bit no COM port uses, pumped by
// hand so each step is visible.
struct Chip : ::testing::Test {
    FakeLine line;
    Uart chip{UartKind::U16550A, 0x100, 7, 1u << 20};
    // Nanoseconds, moved only by pump(), so timing never depends on the speed of the machine.
    uint64_t now = 1'000'000'000;
    void SetUp() override {
        pc_disable_interrupts(); // keep the controller from delivering line 7 anywhere
        chip.attach(&line);
        pump();
    }
    void TearDown() override {
        chip.attach(nullptr);
        pic_request(7, 1u << 20, false);
        pc_enable_interrupts();
    }
    void pump(uint64_t step_ns = 0) {
        now += step_ns;
        chip.pump(now);
    }
    // Swaps in another variant. The new chip starts without a line and with fresh registers, so
    // call this before any register setup in a test.
    void make(UartKind kind) {
        chip.attach(nullptr);
        chip = Uart(kind, 0x100, 7, 1u << 20);
        chip.attach(&line);
        pump();
    }
    // Bit 7 of LCR opens the divisor latch. The last write closes it again, leaving 8 data bits,
    // no parity and one stop bit, which makes ten bits a character with the start bit. 384 goes in
    // as DLL 0x80 and DLM 0x01.
    void divisor(int d) {
        chip.write(kLcr, 0x83);
        chip.write(kDll, uint8_t(d));
        chip.write(kDlm, uint8_t(d >> 8));
        chip.write(kLcr, 0x03);
    }
};
} // namespace

// The 8250 has no scratch register, so its read gives 0xFF. The top two bits of IIR tell the rest
// apart: none without a FIFO, bit 7 alone on the 16550, both on the 16550A. The low 0x01 means
// nothing is pending.
TEST_F(Chip, EachVariantShowsItselfInScratchAndFifoBits) {
    struct Row {
        UartKind kind;
        uint8_t scratch_after_write_55;
        uint8_t iir_with_fifo_on;
    } rows[] = {
        {UartKind::U8250, 0xFF, 0x01},
        {UartKind::U16450, 0x55, 0x01},
        {UartKind::U16550, 0x55, 0x81},
        {UartKind::U16550A, 0x55, 0xC1},
    };
    for (const Row& row : rows) {
        make(row.kind);
        chip.write(kScr, 0x55);
        EXPECT_EQ(chip.read(kScr), row.scratch_after_write_55) << int(row.kind);
        chip.write(kFcr, 0x01);
        EXPECT_EQ(chip.read(kIir), row.iir_with_fifo_on) << int(row.kind);
        chip.write(kFcr, 0x00);
        EXPECT_EQ(chip.read(kIir), 0x01) << int(row.kind);
    }
}

TEST_F(Chip, RaisingTheTransmitEnableOnAnEmptyHolderRaisesThreAgain) {
    chip.write(kIer, 0x02);
    EXPECT_EQ(chip.read(kIir), 0x02);
    EXPECT_EQ(chip.read(kIir), 0x01) << "reading the cause clears it";
    chip.write(kIer, 0x02);
    EXPECT_EQ(chip.read(kIir), 0x01) << "no change of the bit, no new interrupt";
    chip.write(kIer, 0x00);
    chip.write(kIer, 0x02);
    EXPECT_EQ(chip.read(kIir), 0x02) << "off and on again raises it";
    chip.write(kThr, 'x');
    EXPECT_EQ(chip.read(kIir), 0x01) << "writing THR clears it";
    pump();
    EXPECT_EQ(line.sent, "x");
    EXPECT_EQ(chip.read(kIir), 0x02) << "the holder emptied";
}

TEST_F(Chip, IirStopsShowingACauseOnceIerMasksIt) {
    chip.write(kIer, 0x01);
    line.feed("A");
    pump();
    EXPECT_EQ(chip.read(kIir), 0x04);
    // Masking hides the cause but does not consume it: the byte stays, so enabling the bit again
    // shows 0x04 once more.
    chip.write(kIer, 0x00);
    EXPECT_EQ(chip.read(kIir), 0x01);
    EXPECT_EQ(chip.read(kLsr) & 0x01, 0x01) << "the byte is still there";
    chip.write(kIer, 0x01);
    EXPECT_EQ(chip.read(kIir), 0x04);
    EXPECT_EQ(chip.read(kRbr), 'A');
    EXPECT_EQ(chip.read(kIir), 0x01);
}

TEST_F(Chip, PrioritiesLineStatusThenDataThenThreThenModem) {
    // A variant with a one-byte holder, so that a second unread byte is enough for an overrun.
    make(UartKind::U16450);
    chip.set_paced(true);
    divisor(1);
    chip.write(kIer, 0x0F);
    (void)chip.read(kIir); // the THRE raised by enabling
    line.feed("ab");
    line.lines = kLineCts | kLineDsr; // carrier drops: a modem-status cause
    pump(2'000'000);                  // two characters: the second overruns the holder
    EXPECT_EQ(chip.read(kIir), 0x06);
    EXPECT_EQ(chip.read(kLsr) & 0x03, 0x03) << "OE and DR";
    EXPECT_EQ(chip.read(kIir), 0x04) << "OE cleared by reading LSR";
    EXPECT_EQ(chip.read(kRbr), 'b') << "the holder keeps the newest byte";
    // The THRE cause was used up by the IIR read after enabling, so the bit is toggled to raise it
    // again.
    chip.write(kIer, 0x0F & ~0x02);
    chip.write(kIer, 0x0F);
    EXPECT_EQ(chip.read(kIir), 0x02);
    // 0x00 is a pending modem-status cause; an idle chip would show 0x01.
    EXPECT_EQ(chip.read(kIir), 0x00) << "the modem-status cause comes last";
    EXPECT_EQ(chip.read(kMsr), 0x38) << "CTS and DSR on, carrier changed";
    EXPECT_EQ(chip.read(kMsr), 0x30) << "deltas are cleared by reading";
    EXPECT_EQ(chip.read(kIir), 0x01);
}

TEST_F(Chip, ShortReplyBelowTheTriggerArrivesByCharacterTimeOut) {
    // Four bytes stay below the trigger, so only the time-out can report them: 0xCC is 0x0C for
    // the time-out plus 0xC0 for the FIFOs. Unpaced, it comes within the same pump.
    chip.write(kFcr, 0x87); // FIFO on, trigger at 8
    chip.write(kIer, 0x01);
    line.feed("OK\r\n");
    pump();
    EXPECT_EQ(chip.read(kIir), 0xCC);
    std::string got;
    while (chip.read(kLsr) & 0x01) got.push_back(char(chip.read(kRbr)));
    EXPECT_EQ(got, "OK\r\n");
    EXPECT_EQ(chip.read(kIir), 0xC1);
    line.feed("0123456789");
    pump();
    EXPECT_EQ(chip.read(kIir), 0xC4) << "ten bytes pass the trigger of 8";
}

TEST_F(Chip, PacedTimeOutWaitsFourCharacterTimes) {
    chip.set_paced(true);
    divisor(12); // 9600 bit/s: about 1.04 ms a character
    chip.write(kFcr, 0x87);
    chip.write(kIer, 0x01);
    line.feed("OK");
    pump(3'000'000); // both bytes in, about one character time of quiet
    EXPECT_EQ(chip.rx_level(), 2);
    EXPECT_EQ(chip.read(kIir), 0xC1) << "not yet four character times";
    // Both bytes are in after about 2.1 ms. At 7 ms the line has been quiet for about 4.9 ms, more
    // than the 4.2 ms that four characters take.
    pump(4'000'000);
    EXPECT_EQ(chip.read(kIir), 0xCC);
}

TEST_F(Chip, UnpacedLineOnlyGivesWhatTheFifoCanHold) {
    chip.write(kFcr, 0x07);
    line.feed(std::string(40, 'z'));
    pump();
    EXPECT_EQ(chip.rx_level(), 16);
    EXPECT_EQ(line.incoming.size(), 24u) << "the rest waits on the line side";
    EXPECT_EQ(chip.read(kLsr) & 0x02, 0) << "no overrun";
    // Emptying the FIFO makes room, and the next pump takes 16 of the 24 bytes still waiting.
    for (int i = 0; i < 16; ++i) (void)chip.read(kRbr);
    pump();
    EXPECT_EQ(chip.rx_level(), 16);
    EXPECT_EQ(chip.overruns(), 0);
}

TEST_F(Chip, PacedLineOverrunsAFullFifoAndSetsOe) {
    chip.set_paced(true);
    divisor(1); // 115200 bit/s
    chip.write(kFcr, 0x07);
    line.feed(std::string(20, 'q'));
    // A paced far end does not wait for room: 16 bytes fill the FIFO and the other 4 are counted
    // as overruns.
    pump(2'000'000); // 23 character times: all 20 arrive
    EXPECT_EQ(chip.rx_level(), 16);
    EXPECT_EQ(chip.overruns(), 4);
    EXPECT_EQ(chip.read(kLsr) & 0x02, 0x02);
    EXPECT_EQ(chip.read(kLsr) & 0x02, 0) << "OE is cleared by the read";
}

TEST_F(Chip, PacedTransmitterTakesTenBitsAByte) {
    chip.set_paced(true);
    divisor(4); // 28800 bit/s: 2880 bytes a second
    chip.write(kFcr, 0x07);
    for (int i = 0; i < 16; ++i) chip.write(kThr, uint8_t('a' + i));
    EXPECT_EQ(chip.read(kLsr) & 0x60, 0);
    pump(1'000'000); // 1 ms: the first byte starts at once, the next needs 347 us each
    EXPECT_EQ(line.sent.size(), 3u);
    pump(4'000'000);
    // Bytes start at 0, 347, 694 us and so on. By 5 ms the fifteenth has started (4861 us), while
    // the sixteenth starts at 5208 us and is through at about 5556 us, inside the last pump.
    EXPECT_EQ(line.sent.size(), 15u);
    pump(1'000'000);
    EXPECT_EQ(line.sent, "abcdefghijklmnop");
    EXPECT_EQ(chip.read(kLsr) & 0x60, 0x60) << "THRE and TEMT once the last has gone";
}

TEST_F(Chip, TemtWaitsForTheShiftRegisterOnAPacedLine) {
    chip.set_paced(true);
    divisor(12);
    chip.write(kThr, 'x');
    // 0.1 ms is well short of the 1.04 ms character, so the line has the byte while TEMT (0x40) is
    // still clear. The next pump takes the total to 1.2 ms.
    pump(100'000);
    EXPECT_EQ(line.sent, "x");
    EXPECT_EQ(chip.read(kLsr) & 0x60, 0x20) << "holder empty, byte still shifting out";
    pump(1'100'000);
    EXPECT_EQ(chip.read(kLsr) & 0x60, 0x60);
}

// A refused byte must stay queued in its place: THRE stays clear meanwhile, and all four go out in
// order once the line accepts again.
TEST_F(Chip, LineThatRefusesHoldsBytesInTheFifo) {
    chip.write(kFcr, 0x07);
    line.accepting = false;
    for (char c : std::string("hold")) chip.write(kThr, uint8_t(c));
    pump();
    EXPECT_EQ(chip.tx_level(), 4);
    EXPECT_EQ(chip.read(kLsr) & 0x20, 0);
    line.accepting = true;
    pump();
    EXPECT_EQ(line.sent, "hold");
}

TEST_F(Chip, DivisorLatchSetsTheSpeedAndHidesRbrAndIer) {
    struct Row {
        int divisor;
        long speed;
    } rows[] = {{1, 115200}, {3, 38400}, {6, 19200}, {12, 9600}, {384, 300}};
    // The speed is 115200 divided by the divisor. The last row leaves 384 in the latch, and the
    // DLM and DLL reads below depend on that.
    for (const Row& row : rows) {
        divisor(row.divisor);
        EXPECT_EQ(chip.speed(), row.speed);
        EXPECT_EQ(line.speed, row.speed) << "the line side follows the divisor";
    }
    chip.write(kIer, 0x05);
    chip.write(kLcr, 0x83);
    EXPECT_EQ(chip.read(kIer), 384 >> 8) << "DLM in place of IER";
    EXPECT_EQ(chip.read(kRbr), 384 & 0xFF) << "DLL in place of RBR";
    chip.write(kLcr, 0x03);
    EXPECT_EQ(chip.read(kIer), 0x05);
}

TEST_F(Chip, ModemControlReachesTheLineAndLoopbackTurnsItRound) {
    chip.write(kMcr, 0x03);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    chip.write(kMcr, 0x02);
    EXPECT_FALSE(line.dtr);
    // RTS is off here, so CTS stays clear, and 0x20 for DSR plus 0x80 for DCD gives 0xA0. The mask
    // leaves out the delta bits.
    chip.write(kMcr, 0x10 | 0x01 | 0x08); // loop, DTR, OUT2
    EXPECT_EQ(chip.read(kMsr) & 0xF0, 0xA0) << "DTR shows as DSR, OUT2 as DCD";
    chip.write(kThr, 'L');
    pump();
    EXPECT_EQ(line.sent, "") << "nothing leaves the chip in loopback";
    EXPECT_EQ(chip.read(kRbr), 'L');
}

// The received byte is never read, so the chip's cause stands throughout and only OUT2 changes.
// With interrupts disabled by the fixture, the request stays visible as bit 7 of the controller's
// register instead of being delivered.
TEST_F(Chip, Out2GatesTheInterruptOntoTheController) {
    chip.write(kIer, 0x01);
    line.feed("x");
    pump();
    EXPECT_EQ(pic_in_service() & 0x80, 0);
    uint8_t pending = inp(kPicCommand);
    EXPECT_EQ(pending & 0x80, 0) << "without OUT2 the request never reaches line 7";
    chip.write(kMcr, 0x08);
    EXPECT_EQ(inp(kPicCommand) & 0x80, 0x80);
    chip.write(kMcr, 0x00);
    EXPECT_EQ(inp(kPicCommand) & 0x80, 0);
}
