/*
 * Checks a bus that takes Malarmset requests and gives back a Malarm once the asked number of
 * seconds has passed. The fixture makes the clock manual before each test and restores the system
 * clock afterwards, so time moves just when a test advances it. Requests enter through ask, which
 * picks the origin itself, or through a Channel, which stamps its own id. The alarm is addressed
 * to that origin and is either read by hand or delivered by pump.
 */
#include "helpers.h"

#include "base/log.h"
#include "message/AlarmBus.h"
#include "message/Channel.h"
#include "message/pump.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class AlarmBusTest : public ::testing::Test {
  protected:
    void SetUp() override { pc_clock_manual(1000000); }
    void TearDown() override { pc_clock_system(); }
    ErrorList errors;
    // Declared after the error list it points to, so the list is built before the bus and outlives
    // it.
    AlarmBus bus{"T", &errors};
};

void ask(Bus& bus, int origin, int seconds) {
    Malarmset request{int16_t(seconds)};
    request.setOrigin(origin);
    bus.write(request);
}

TEST_F(AlarmBusTest, ArrivesAfterExactlyTheSecondsAsked) {
    for (int seconds : {1, 3, 11}) {
        ask(bus, 4, seconds);
        // For a request of 3 seconds this stops at 2, where nothing may be ready yet; the one
        // further second below makes it due.
        pc_clock_advance(seconds - 1);
        EXPECT_EQ(bus.ready(), 0) << seconds;
        EXPECT_EQ(bus.read(), nullptr) << seconds;
        pc_clock_advance(1);
        EXPECT_EQ(bus.ready(), 1) << seconds;
        MessagePtr alarm(bus.read());
        ASSERT_TRUE(alarm);
        EXPECT_EQ(printed(*alarm), "Malarm[4,0][]");
        EXPECT_EQ(bus.ready(), 0);
    }
}

TEST_F(AlarmBusTest, DueOrderWithTiesInRequestOrder) {
    ask(bus, 1, 5);
    ask(bus, 2, 3);
    ask(bus, 3, 5);
    pc_clock_advance(5);
    std::vector<int> targets;
    while (bus.ready() > 0) targets.push_back(MessagePtr(bus.read())->target().value());
    // All three are due after the jump to 5, yet the 3-second request comes first, and the two
    // 5-second ones keep the order they were written in: 2, 1, 3.
    EXPECT_EQ(targets, (std::vector<int>{2, 1, 3}));
}

TEST_F(AlarmBusTest, ZeroAndNegativeSecondsAreDueAtOnce) {
    ask(bus, 1, 0);
    ask(bus, 2, -4);
    // Both alarms are due, but ready() answers 1, so it is no count of them. The request for -4
    // seconds was due earlier than the one for 0 and is read first although it was written second.
    EXPECT_EQ(bus.ready(), 1);
    EXPECT_EQ(MessagePtr(bus.read())->target().value(), 2);
    EXPECT_EQ(MessagePtr(bus.read())->target().value(), 1);
}

TEST_F(AlarmBusTest, OtherKindsChangeNothing) {
    Mkey key(5);
    bus.write(key);
    Malarm alarm;
    bus.write(alarm);
    EXPECT_EQ(bus.pending(), 0);
    EXPECT_EQ(bus.ready(), 0);
    EXPECT_EQ(bus.read(), nullptr);
}

TEST_F(AlarmBusTest, PumpDeliversToTheRequesterOnly) {
    Recorder board, other, fallback;
    bus.setDefault(&fallback);
    Channel otherChannel(&bus, &other);
    Channel boardChannel(&bus, &board);
    Malarmset every3(3);
    boardChannel.send(every3);
    pump(&bus);
    EXPECT_TRUE(board.kinds.empty());
    pc_clock_advance(3);
    pump(&bus);
    ASSERT_EQ(board.seen.size(), 1u);
    EXPECT_EQ(board.seen[0], "Malarm[2,0][]");
    EXPECT_TRUE(other.kinds.empty());
    EXPECT_TRUE(fallback.kinds.empty());
}

TEST_F(AlarmBusTest, AlarmForAClosedChannelIsDroppedUnserved) {
    Recorder board, fallback;
    bus.setDefault(&fallback);
    {
        Channel channel(&bus, &board);
        Malarmset soon(1);
        channel.send(soon);
    }
    // The channel closed at the end of the block while its request was still pending. The alarm
    // keeps its target, so the pump takes it off the bus without handing it to the default
    // process.
    pc_clock_advance(1);
    pump(&bus);
    EXPECT_TRUE(board.kinds.empty());
    EXPECT_TRUE(fallback.kinds.empty());
    EXPECT_EQ(bus.pending(), 0);
}

TEST_F(AlarmBusTest, TracesRequests) {
    std::ostringstream trace;
    std::ostream* saved = traceStream;
    setTraceStream(&trace);
    ask(bus, 4, 3);
    setTraceStream(saved);
    EXPECT_EQ(trace.str(), "T<<Malarmset[0,4][3]\n");
}

} // namespace
