/*
 * Checks how a message finds its process and what the pump does with it. Opening a channel gives a
 * process an id on a bus, and route looks up the process for a message's target; for target 0 a
 * routing bus takes the newest opener, or the default process when nothing is open. The first
 * tests ask route on two stub buses, and the next ones exercise the id table by itself. The later
 * ones send through a QueueBus and let pump read, trace and deliver. Trace output goes to one
 * shared stream, which TraceCapture swaps out and restores.
 */
#include "helpers.h"

#include "base/log.h"
#include "message/AlarmBus.h"
#include "message/Channel.h"
#include "message/QueueBus.h"
#include "message/pump.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A routing endpoint with nothing to read: route, open and close only.
class PlainRoutingBus : public RoutingBus {
  public:
    PlainRoutingBus() : RoutingBus("R", &errors) {}
    Message* read() override { return nullptr; }
    int ready() override { return 0; }
    ErrorList errors;
};

class PlainBus : public Bus {
  public:
    PlainBus() : Bus("B", &errors) {}
    Message* read() override { return nullptr; }
    int ready() override { return 0; }
    ErrorList errors;
};

// Asks for the handler without delivering anything. The message needs no body because the answer
// depends on its target alone.
Process* routeOf(Bus& bus, int target) {
    Mshow show;
    show.setTarget(target);
    return bus.route(show);
}

// Sets the trace stream for one test and puts it back afterwards.
class TraceCapture {
  public:
    // The old stream is saved before the new one is set. Tests declare the capture ahead of their
    // buses and channels, so it is destroyed after them and the lines traced while channels close
    // still have a stream to go to.
    TraceCapture() : m_saved(traceStream) { setTraceStream(&text); }
    ~TraceCapture() { setTraceStream(m_saved); }
    std::ostringstream text;

  private:
    std::ostream* m_saved;
};

TEST(RoutingBus, NewestOpenerHandlesUnaddressedMessages) {
    PlainRoutingBus bus;
    Recorder p, q, fallback;
    EXPECT_EQ(routeOf(bus, 0), nullptr); // nothing open, no default
    Address one = bus.open(&p);
    Address two = bus.open(&q);
    EXPECT_EQ(one.value(), 1);
    EXPECT_EQ(two.value(), 2);
    EXPECT_EQ(routeOf(bus, 0), &q);
    // Closing the newest channel hands unaddressed messages back to the one opened before it, so
    // the bus must remember the order of the open channels and not just the last one.
    bus.close(two);
    EXPECT_EQ(routeOf(bus, 0), &p);
    bus.close(one);
    EXPECT_EQ(routeOf(bus, 0), nullptr);
    bus.setDefault(&fallback);
    EXPECT_EQ(routeOf(bus, 0), &fallback);
}

TEST(RoutingBus, ClosingAnOlderChannelKeepsTheNewest) {
    PlainRoutingBus bus;
    Recorder p, q;
    Address one = bus.open(&p);
    (void)bus.open(&q);
    bus.close(one);
    EXPECT_EQ(routeOf(bus, 0), &q);
    EXPECT_EQ(routeOf(bus, 1), nullptr);
}

TEST(RoutingBus, ClosedTargetHasNoHandlerEvenWithADefault) {
    PlainRoutingBus bus;
    Recorder p, q, fallback;
    bus.setDefault(&fallback);
    (void)bus.open(&p);
    Address two = bus.open(&q);
    EXPECT_EQ(routeOf(bus, 2), &q);
    bus.close(two);
    // Id 2 was closed and 99 was never given out. Both are explicit targets, so neither the newest
    // opener nor the default process steps in; a message meant for one process must not land at
    // another.
    EXPECT_EQ(routeOf(bus, 2), nullptr);
    EXPECT_EQ(routeOf(bus, 99), nullptr);
    EXPECT_EQ(routeOf(bus, 1), &p);
}

TEST(RoutingBus, OneProcessWithSeveralChannels) {
    PlainRoutingBus bus;
    Recorder p, q;
    Address a = bus.open(&p);
    Address b = bus.open(&p);
    Address c = bus.open(&q);
    // The order is kept by channel, not by process. After c is closed, p is current through b, and
    // after b is closed it is still current through a.
    bus.close(c);
    EXPECT_EQ(routeOf(bus, 0), &p);
    bus.close(b);
    EXPECT_EQ(routeOf(bus, 0), &p);
    EXPECT_EQ(routeOf(bus, a.value()), &p);
}

TEST(RoutingBus, IdsKeepIncreasingAcrossCloses) {
    PlainRoutingBus bus;
    Recorder p;
    Address a = bus.open(&p);
    Address b = bus.open(&p);
    bus.close(a);
    bus.close(b);
    // Ids 1 and 2 are free again, yet the next one is 3. Reusing an id at once could bring a late
    // message for a closed channel to the process that opened next.
    EXPECT_EQ(bus.open(&p).value(), 3);
}

TEST(Bus, PlainBusRoutesByTargetElseDefault) {
    PlainBus bus;
    Recorder p, fallback;
    Address one = bus.open(&p);
    EXPECT_EQ(routeOf(bus, 0), nullptr); // no current handler on a plain bus
    bus.setDefault(&fallback);
    EXPECT_EQ(routeOf(bus, 0), &fallback);
    EXPECT_EQ(routeOf(bus, one.value()), &p);
    // PlainBus overrides just read and ready, so the values here are the base class's own: no
    // descriptor, no failure and nothing to wait for.
    EXPECT_EQ(bus.fd(), -1);
    EXPECT_EQ(bus.failed(), 0);
    EXPECT_EQ(bus.wait(5), nullptr);
    bus.write(Mshow()); // dropped
}

// After 32767 opens the ids start again, skipping the ones still open; none is ever above
// what the 16-bit header keeps, so no id can be mistaken for another once encoded.
TEST(ConnTable, IdsWrapWithoutClashing) {
    ConnTable table;
    Recorder p;
    Address held = table.add(&p); // 1 stays open throughout
    int wraps = 0;
    for (int i = 0; i < 70000; ++i) {
        Address id = table.add(&p);
        ASSERT_GT(id.value(), 0);
        ASSERT_LE(id.value(), ConnTable::maxId);
        ASSERT_NE(id, held);
        table.remove(id);
        // With 1 held, the ids run from 2 to 32767 and then go back to 2, so each 2 marks the
        // start of a round. 70000 adds over 32766 ids begin three rounds; the first is no restart,
        // which leaves two.
        wraps += id.value() == 2;
    }
    EXPECT_GE(wraps, 2); // the ids did start again
}

TEST(ConnTable, FullTableGivesNoId) {
    ConnTable table;
    Recorder p;
    for (int i = 0; i < ConnTable::maxId; ++i) ASSERT_NE(table.add(&p).value(), 0);
    // 0 is the value for no address, so a full table answers with it instead of handing out an id
    // twice. Once 500 is removed it is the sole free id, and the search has to find it.
    EXPECT_EQ(table.add(&p).value(), 0);
    table.remove(500);
    EXPECT_EQ(table.add(&p).value(), 500);
}

// A long run of opens on an encoding endpoint: each message for the newest channel reaches
// its own process and never the long-lived one that holds the id the wire would make of it.
TEST(QueueBusRouting, LongRunOfOpensNeverReachesTheWrongProcess) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    Recorder fillers;
    {
        // Move the next id to 4464, the low 16 bits of 70000.
        for (int i = 1; i < 4464; ++i) Channel passing(&bus, &fillers);
    }
    // 70000 - 65536 is 4464, so this process holds the id that a 16-bit header would make of
    // 70000. If ids grew past 16 bits, the message for opener 70000 would arrive here.
    Recorder old;
    Channel kept(&bus, &old);
    ASSERT_EQ(kept.address().value(), 4464);
    Recorder sender;
    Channel from(&bus, &sender);
    for (int round = 0; round < 70000; ++round) {
        Recorder young;
        // Declared after its process, so at the end of the round the channel closes first and the
        // bus does not keep a pointer to a Recorder that is gone.
        Channel channel(&bus, &young);
        Mboard_join join(round);
        from.sendto(join, channel.address());
        pump(&bus);
        ASSERT_EQ(young.kinds.size(), 1u) << "round " << round;
    }
    EXPECT_TRUE(old.kinds.empty());
    EXPECT_EQ(errors.lastResult(), 0);
}

TEST(Channel, OpensAsNewestAndStampsItsOrigin) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    Recorder p, q;
    Channel first(&bus, &p);
    EXPECT_EQ(first.address().value(), 1);
    EXPECT_EQ(bus.currentHandler(), &p);
    Channel second(&bus, &q);
    Mkey key(27);
    first.send(key);
    // send stamps the channel's id into the caller's own message, not just into the bytes that are
    // queued. The target stays 0, so the key goes to q, the newest opener, although p's channel
    // sent it.
    EXPECT_EQ(key.origin().value(), 1);
    pump(&bus);
    ASSERT_EQ(q.seen.size(), 1u);
    EXPECT_EQ(q.seen[0], "Mkey[0,1][27]");
}

TEST(Channel, ReplyGoesToTheRequestsOriginOnItsOwnEndpoint) {
    ErrorList errors;
    QueueBus answers("A", &errors);
    Recorder screen, other, service;
    Channel screenOnA(&answers, &screen);   // id 1
    Channel otherOnA(&answers, &other);     // id 2
    Channel serviceOnA(&answers, &service); // id 3, the newest
    Mhelp request(0);
    request.setOrigin(1); // the request came in on another endpoint, from its id 1
    Aplay answer;
    // reply sets the target from the request's origin, 1, and the origin from its own id, 3. It
    // writes to the channel's own endpoint wherever the request came from. An answer without a
    // target would go to the newest opener here, which is the service itself.
    serviceOnA.reply(answer, request);
    pump(&answers);
    ASSERT_EQ(screen.seen.size(), 1u);
    EXPECT_EQ(screen.seen[0], "Aplay[1,3][]");
    EXPECT_TRUE(other.seen.empty());
    EXPECT_TRUE(service.seen.empty());
}

TEST(Channel, TracesOpenAndClose) {
    TraceCapture trace;
    ErrorList errors;
    QueueBus bus("L", &errors);
    Recorder p;
    { Channel channel(&bus, &p); }
    EXPECT_EQ(trace.text.str(), "% open L on 1\n% close L on 1\n");
}

TEST(Pump, TraceLines) {
    TraceCapture trace;
    ErrorList errors;
    QueueBus bus("C", &errors);
    Recorder root, session("session");
    bus.setDefault(&root);
    Mmouse_move move(1, 2);
    Mshow show;
    bus.write(move);
    bus.write(show);
    // Clears whatever the writes above traced, so the comparison sees just the lines of the pump.
    trace.text.str("");
    pump(&bus);
    pump(&bus);
    EXPECT_EQ(trace.text.str(), "Mshow[0,0][]\n"); // mouse moves are not traced
    EXPECT_EQ(root.kinds.size(), 2u);

    // This process has a name, and the trace line ends with it in brackets; the root process above
    // was built without one, so its line ends after the fields.
    Channel channel(&bus, &session);
    bus.write(show);
    trace.text.str("");
    pump(&bus);
    EXPECT_EQ(trace.text.str(), "Mshow[0,0][](session)\n");
}

// Keys typed into a password field pass through the pump like any other key.
TEST(Pump, TracedKeysRevealNoTypedCharacter) {
    TraceCapture trace;
    ErrorList errors;
    QueueBus bus("L", &errors);
    Recorder screen;
    Channel channel(&bus, &screen);
    for (char typed : std::string("hunter2")) bus.write(Mkey(int16_t(typed)));
    bus.write(Mkey(13));
    while (bus.ready() > 0) pump(&bus);
    ASSERT_EQ(screen.kinds.size(), 8u);
    const std::string lines = trace.text.str();
    EXPECT_EQ(lines.find("hunter"), std::string::npos);
    // A key is traced as a number, so looking for the letters alone would miss a leak: an "h"
    // would show as [104]. The Enter key, 13, is a control code and stays readable.
    for (int code : {'h', 'u', 'n', 't', 'e', 'r', '2'})
        EXPECT_EQ(lines.find("[" + std::to_string(code) + "]"), std::string::npos) << code;
    EXPECT_NE(lines.find("Mkey[0,0][*]"), std::string::npos);
    EXPECT_NE(lines.find("Mkey[0,0][13]"), std::string::npos);
}

TEST(Pump, UnroutedMessageIsTracedAndDeleted) {
    TraceCapture trace;
    ErrorList errors;
    QueueBus bus("L", &errors);
    Mboard_join join(7);
    // No channel has id 9, so route finds no process. The pump must still take the message off the
    // queue, or it would come up again on the next call.
    join.setTarget(9);
    bus.write(join);
    trace.text.str("");
    pump(&bus);
    EXPECT_EQ(trace.text.str(), "Mboard_join[9,0][7]\n");
    EXPECT_EQ(bus.ready(), 0);
}

TEST(Pump, NothingHappensWithoutAReadyBus) {
    pump(nullptr);
    ErrorList errors;
    QueueBus bus("L", &errors);
    Recorder p;
    Channel channel(&bus, &p);
    pump(&bus);
    EXPECT_TRUE(p.kinds.empty());
}

// A process that closes its own channel and deletes itself while serving.
class SelfDeleting : public Process {
  public:
    SelfDeleting(Bus* bus, int* served) : m_channel(new Channel(bus, this)), m_served(served) {}
    ~SelfDeleting() override { delete m_channel; }
    void service(Message*) override {
        ++*m_served;
        // The counter is raised first because no member may be touched after this. The same holds
        // for the caller: pump may not use the process once service has returned. The destructor
        // deletes the channel, which closes it, so the next message is routed to the opener below.
        delete this;
    }

  private:
    Channel* m_channel;
    int* m_served;
};

TEST(Pump, ProcessMayDeleteItselfWhileServing) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    Recorder below;
    Channel belowChannel(&bus, &below);
    int served = 0;
    // No pointer is kept because the object frees itself when it serves the first message.
    new SelfDeleting(&bus, &served);
    bus.write(Mshow());
    bus.write(Mshow());
    pump(&bus);
    pump(&bus);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(below.kinds.size(), 1u); // the second went to the opener below
}

// Two processes playing ping-pong through an endpoint, driven by the pump alone.
class Player : public Process {
  public:
    Player(Bus* bus, int* exchanges) : m_channel(bus, this), m_exchanges(exchanges) {}
    void service(Message* message) override {
        const Mboard_join* ball = message_cast<Mboard_join>(message);
        // Balls 0 to 99 are counted and sent back with the next number, which makes 100 exchanges.
        // Ball 100 is received and dropped, and that leaves the queue empty.
        if (!ball || ball->id >= 100) return;
        ++*m_exchanges;
        Mboard_join back(ball->id + 1);
        m_channel.reply(back, *message);
    }
    Channel m_channel;

  private:
    int* m_exchanges;
};

TEST(Pump, LoopOfProcessesExchangingMessages) {
    ErrorList errors;
    QueueBus bus("L", &errors);
    int exchanges = 0;
    Player a(&bus, &exchanges), b(&bus, &exchanges);
    Mboard_join serve(0);
    a.m_channel.sendto(serve, b.m_channel.address());
    // The limit on turns is there so that a rally that does not stop by itself ends in a failed
    // check instead of running on.
    for (int turn = 0; turn < 1000 && bus.ready() > 0; ++turn) pump(&bus);
    EXPECT_EQ(exchanges, 100);
    EXPECT_EQ(bus.ready(), 0);
    EXPECT_EQ(errors.lastResult(), 0);
}

TEST(MainLoop, EndpointErrorsMakeTheExitCodeAFailure) {
    struct Row {
        int requested;
        bool endpointErrors;
        int expected;
    } rows[] = {
        {0, false, 0},
        {0, true, 1},
        {2, true, 2},
        {3, false, 3},
    };
    // Endpoint errors matter just where success was asked for: 0 becomes 1, while a requested 2
    // stays 2 so that the more specific code is not lost.
    for (const Row& row : rows) {
        ErrorList errors;
        if (row.endpointErrors) errors.report(6, "write overflow");
        EXPECT_EQ(loopExitCode(row.requested, errors), row.expected)
            << row.requested << " " << row.endpointErrors;
    }
}

} // namespace
