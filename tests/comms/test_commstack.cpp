// The whole stack: the real driver on the emulated UART, the emulated modem and terminal
// server, a loopback TCP connection, and the test service running beside the client on the
// test clock. Each platform poll moves the clock on a little, so every wait ends by itself.
#include "base/ErrorList.h"
#include "comms/CommStack.h"
#include "comms/mx328dl.h"
#include "comms/pserial.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/ServiceServer.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/rmserial.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Answers every CrequestChunk with a PloadChunk of the same number, so messages flow both ways.
class EchoSession : public ServiceSession {
  public:
    using ServiceSession::ServiceSession;

  protected:
    // Other messages get no answer. The body ends in the ASCII pairs DLE STX and DLE ETX, so
    // control bytes inside a message have to cross the link unchanged.
    void handleOther(Message& message) override {
        if (auto* r = message_cast<CrequestChunk>(&message)) {
            std::string body = "chunk " + std::to_string(r->number) + " \x10\x02\x10\x03";
            Block data(body.data(), int32_t(body.size()));
            send(PloadChunk(r->number, data, int32_t(body.size())));
        }
    }
};

// Milliseconds that each poll adds to the test clock. A larger step reaches a time-out in fewer
// polls: at 5, ten seconds take 2,000 of them instead of 10,000.
uint64_t g_stepMs = 1;
void advance(void*) {
    pc_clock_advance_ms(g_stepMs);
}
// Gives the service its turn inside the platform poll, so it can answer while the client is still
// in a wait.
void serve(void* server) {
    (void)static_cast<ServiceServer*>(server)->poll();
}

int32_t g_idleCalls = 0;
// Number of the idle call that reports a cancel by returning -1; calls before and after it return
// 0. Calls count from 1, so a value of -1 is never reached and nothing is cancelled.
int32_t g_cancelAt = -1;
int32_t idle() {
    ++g_idleCalls;
    return g_idleCalls == g_cancelAt ? -1 : 0;
}

class Stack : public ::testing::Test {
  protected:
    // The manual clock is set before the poller that moves it is added, and the server listens
    // before serve polls it. Port 0 lets the system pick a free port, which build() reads back
    // from server.port(). The idle routine and the service host are globals that outlive a test,
    // so they are set afresh here.
    void SetUp() override {
        pc_clock_manual(1'900'000'000);
        pc_serial_reset();
        pc_enable_interrupts();
        rmserial_install(96);
        g_stepMs = 1;
        g_idleCalls = 0;
        g_cancelAt = -1;
        pc_add_poller(advance, nullptr);
        ASSERT_EQ(server.listen(0), 0);
        pc_add_poller(serve, &server);
        dial_idle_routine = idle;
        set_service_host(nullptr);
    }
    // The order matters. The API goes first, since a test that ended early may have left it
    // pointing at locals that are gone. The stack stops while both pollers still run, because they
    // move the clock its waits depend on and serve the far end. The system clock returns last.
    void TearDown() override {
        comm_stack.connectApi({});
        comm_stack.stop();
        pc_remove_poller(serve, &server);
        pc_remove_poller(advance, nullptr);
        pc_clock_system();
    }
    Modem* modem() { return dynamic_cast<Modem*>(pc_com_line(0)); }
    // Builds the global stack without starting it, so a test can still change the descriptor or
    // the modem's behaviour before start() dials.
    void build(const char* number = "5551234", int16_t port = 0) {
        DialParams params{
            int32_t(argv.size()), argv.data(), port, 0, 0, 115200, 10, "atz", "atdt", number};
        ASSERT_EQ(build_comm_stack(&params), 0);
        // The service listens on a port of the test's own; the terminal server is told so.
        auto* desc = static_cast<DialupStackDesc*>(comm_stack_desc);
        desc->command = String(("tcp localhost " + std::to_string(server.port())).c_str());
    }
    // Polls the link until a message comes; null when none within the limit.
    std::unique_ptr<Message> next(FramedBus* link, int passes = 200000) {
        for (int i = 0; i < passes; ++i) {
            // The message is asked for before the state of the link, so one that is already in can
            // still be handed over after the line has gone. A negative ready() then ends the loop
            // at once instead of using up the passes.
            if (Message* m = link->wait(0)) return std::unique_ptr<Message>(m);
            if (link->ready() < 0) return nullptr;
        }
        return nullptr;
    }

    // Vector 96 here has to match the one SetUp passes to rmserial_install.
    std::vector<char*> argv{const_cast<char*>("client"), const_cast<char*>("-cvec"),
                            const_cast<char*>("96")};
    ServiceServer server;
    ErrorList errors;
};

TEST_F(Stack, LogsOnCarriesMessagesAndHangsUp) {
    struct Row {
        const char* name;
        SessionOptions options;
    };
    // Builds a row's options from the defaults and changes just what the row names, so rows do not
    // affect one another.
    auto with = [](auto set) {
        SessionOptions o;
        set(o);
        return o;
    };
    Row rows[] = {
        {"clean line", {}},
        {"hello at once", with([](SessionOptions& o) { o.hello_at_once = true; })},
        {"a byte dropped", with([](SessionOptions& o) { o.faults.drop_bytes_out = {40}; })},
        {"a bit flipped", with([](SessionOptions& o) { o.faults.flip_bytes_out = {70}; })},
        {"a bit flipped towards the service",
         with([](SessionOptions& o) { o.faults.flip_bytes_in = {50}; })},
        {"an ACK lost", with([](SessionOptions& o) { o.faults.drop_acks = {3}; })},
        {"a frame duplicated", with([](SessionOptions& o) { o.faults.duplicate_frames = {4}; })},
        {"hello at once and lost", with([](SessionOptions& o) {
             o.hello_at_once = true;
             o.faults.drop_frames = {2};
         })},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Replaced before the dial, so the session that answers it has this row's faults. The one
        // server serves all the rows, which is why the checks below look at the last of its
        // sessions.
        server.setFactory([&r] { return std::make_unique<EchoSession>(r.options); });
        build();
        FramedBus* link = comm_stack.start(&errors);
        ASSERT_NE(link, nullptr) << comm_stack.errorText();
        EXPECT_TRUE(modem()->connected());
        link->write(Clogin_begin(String(""), String(""), String("7"), String("")));
        std::unique_ptr<Message> ack = next(link);
        ASSERT_TRUE(message_cast<Plogin_ack>(ack.get()));
        // The reset falls between the answer to the log-on and the taking of the hello. The hello
        // and the chunks after it show that the link still delivers.
        ASSERT_EQ(comm_stack.resetLink(), 0);
        std::unique_ptr<Message> hello = next(link);
        ASSERT_TRUE(message_cast<Phello>(hello.get()));
        link->write(Chello());

        std::vector<int> numbers;
        // All eight requests are written before the first chunk is read, so the replies have to
        // keep their order with several requests outstanding.
        for (int i = 1; i <= 8; ++i) link->write(CrequestChunk(String("http:///news.htm"), i));
        while (numbers.size() < 8) {
            std::unique_ptr<Message> m = next(link);
            auto* chunk = message_cast<PloadChunk>(m.get());
            ASSERT_TRUE(chunk) << "after " << numbers.size() << " chunks";
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk->data.data()),
                                  size_t(chunk->data.length())),
                      "chunk " + std::to_string(chunk->number) + " \x10\x02\x10\x03");
            numbers.push_back(chunk->number);
        }
        // The loop stops at eight chunks, so a repeat would push the last number out: 1, 2, 2, 3
        // up to 7 fails here.
        EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << "once each, in order";

        // Goes out before the stop, while the link is up, because the service's record is expected
        // to end with it.
        comm_stack.sendDisconnect();
        comm_stack.stop();
        EXPECT_FALSE(comm_stack.started());
        EXPECT_FALSE(modem()->connected()) << "hung up";
        Strings lines = modem()->command_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), "ATH");
        ASSERT_FALSE(server.sessions().empty());
        Strings expected{"Clogin_begin", "Chello"};
        for (int i = 0; i < 8; ++i) expected.push_back("CrequestChunk");
        expected.push_back("Cdisconnect");
        // Eleven names are expected: the log-on, the hello, eight requests and the disconnect. The
        // erase below forgives one repeat in second place; a repeat anywhere else still fails.
        Strings seen = server.sessions().back()->received();
        // A lost ACK of the log-on makes the client send it again; the service ignores it.
        if (seen.size() > 1 && seen[1] == "Clogin_begin") seen.erase(seen.begin() + 1);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(errors.lastResult(), 0);
        errors.clear();
    }
}

TEST_F(Stack, DialFailuresGiveTheirTexts) {
    struct Row {
        std::vector<DialResult> results;
        const char* text;
    } rows[] = {
        {{DialResult::Busy}, "Sorry, Vornakel is busy - please try later"},
        {{DialResult::NoCarrier}, "Modem failed to detect carrier"},
        {{DialResult::NoDialTone}, "No dial-tone, check modem telephone line"},
        {{DialResult::Silent}, "connection to vornakel failed"},
    };
    g_stepMs = 5;
    for (const Row& r : rows) {
        build();
        modem()->set_dial_results("*", r.results);
        const char* apiText = nullptr;
        CommStackApi api;
        // The API holds the address of a local of this turn, so it is disconnected at the end of
        // the turn, before apiText goes.
        api.errorText = &apiText;
        comm_stack.connectApi(api);
        EXPECT_EQ(comm_stack.start(&errors), nullptr) << r.text;
        EXPECT_STREQ(comm_stack.errorText(), r.text);
        EXPECT_STREQ(apiText, r.text) << "the client API's text is set";
        EXPECT_FALSE(comm_stack.started());
        EXPECT_EQ(comm_stack.streamHandle(), nullptr) << "the stream is gone";
        // The list carries the general report, while errorText() carries the particular cause. The
        // popped record belongs to the caller.
        std::unique_ptr<ErrorRecord> record(errors.pop());
        ASSERT_TRUE(record);
        EXPECT_STREQ(record->text, "Connect failed");
        EXPECT_EQ(errors.pop(), nullptr) << "one report";
        errors.clear();
        comm_stack.connectApi({});
    }
}

TEST_F(Stack, CancelledWaitFailsTheDial) {
    build();
    modem()->set_dial_results("*", {DialResult::Silent});
    // The silent modem leaves start() waiting until the 50th idle call returns -1. The text is the
    // one that a silent line gives in the test above, and the call count shows that the cancel was
    // reached.
    g_cancelAt = 50;
    EXPECT_EQ(comm_stack.start(&errors), nullptr);
    EXPECT_STREQ(comm_stack.errorText(), "connection to vornakel failed");
    EXPECT_GE(g_idleCalls, 50);
}

// The stop hangs up whenever the call may still be up, whatever became of the link, and waits
// on nothing where the carrier has gone. The modem ignores DTR here (AT&D0): on hook then
// means the stack hung up itself.
TEST_F(Stack, StopHangsUpUnlessTheCarrierHasGone) {
    struct Row {
        const char* why;
        int32_t eof;      // the client API's end of the link
        bool dropCarrier; // the far end ends the call first
        bool hangsUp;     // the escape and ATH go out
        time_t atMost;    // seconds the stop takes
    } rows[] = {
        {"the link and the call up", 0, false, true, 3},
        {"the link ended, the call up (the link gave up on a silent far end)", 1, false, true, 3},
        {"the link ended with the call", 1, true, false, 0},
        {"the call ended before the link noticed", 0, true, false, 0},
    };
    server.setFactory([] { return std::make_unique<ServiceSession>(SessionOptions{}); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        build();
        static_cast<DialupStackDesc*>(comm_stack_desc)->init = String("AT&D0");
        FramedBus* link = comm_stack.start(&errors);
        ASSERT_NE(link, nullptr);
        link->write(Clogin_begin(String(""), String(""), String("7"), String("")));
        ASSERT_TRUE(message_cast<Plogin_ack>(next(link).get()));
        if (r.dropCarrier) {
            modem()->server().drop();
            // Calling ready() keeps the stack polled until the modem has seen the drop. The limit
            // turns a drop that never shows into a failed assertion rather than a hang.
            for (int i = 0; i < 100000 && modem()->connected(); ++i) (void)link->ready();
            ASSERT_FALSE(modem()->connected());
        }
        // A copy, because the row is const and the API takes a plain pointer. In the last row it
        // stays 0 although the carrier has gone, so the stop has to learn that from the line.
        int32_t eof = r.eof;
        CommStackApi api;
        api.eof = &eof;
        comm_stack.connectApi(api);
        const Strings before = modem()->command_lines();
        // pc_time() follows the test clock, so the limits are seconds of emulated time. Where the
        // limit is 0, a single wait of one second during the stop would fail.
        const time_t start = pc_time();
        comm_stack.stop();
        EXPECT_LE(pc_time() - start, r.atMost);
        const Strings after = modem()->command_lines();
        // The list must have grown as well as end in ATH, so that an earlier command cannot pass
        // for one sent by this stop.
        EXPECT_EQ(after.size() > before.size() && after.back() == "ATH", r.hangsUp);
        EXPECT_FALSE(modem()->off_hook()) << "on hook";
        EXPECT_FALSE(modem()->dtr()) << "the port closed with the lines dropped";
        comm_stack.connectApi({});
        errors.clear();
    }
}

// A game of the kind that talks over the line borrows the port: the stack is suspended while
// it runs and resumed after. A call the far end ended meanwhile is a lost line once the
// stack is back, so that nobody waits on it for an answer that cannot come; a call still up
// carries messages as before.
TEST_F(Stack, ACallEndedWhileAGameHadThePortIsLostOnceTheStackIsBack) {
    struct Row {
        const char* why;
        bool dropCarrier; // the far end ends the call while the port is lent
    } rows[] = {
        {"the call stays up", false},
        {"the call ends while the game runs", true},
    };
    server.setFactory([] { return std::make_unique<EchoSession>(SessionOptions{}); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        build();
        FramedBus* link = comm_stack.start(&errors);
        ASSERT_NE(link, nullptr);
        link->write(Clogin_begin(String(""), String(""), String("7"), String("")));
        ASSERT_TRUE(message_cast<Plogin_ack>(next(link).get()));
        ASSERT_EQ(comm_stack.resetLink(), 0);
        ASSERT_TRUE(message_cast<Phello>(next(link).get()));
        link->write(Chello());

        ASSERT_EQ(comm_stack.suspend(), 0);
        if (r.dropCarrier) {
            modem()->server().drop();
            // Polls the platform directly rather than through the link, because the stack is
            // suspended here and the port is lent out.
            for (int i = 0; i < 100000 && modem()->connected(); ++i) pc_poll();
            ASSERT_FALSE(modem()->connected());
        }
        ASSERT_EQ(comm_stack.resume(), 0);

        if (r.dropCarrier) {
            int ready = 0;
            // The loss may take several calls to come through, so ready() is asked until it turns
            // negative, at most 1,000 times.
            for (int i = 0; i < 1000 && ready >= 0; ++i) ready = link->ready();
            EXPECT_LT(ready, 0) << "the link ends with the call";
        } else {
            // No chunk was requested before the suspension, so the one that comes back answers a
            // request made after it.
            link->write(CrequestChunk(String("http:///news.htm"), 7));
            std::unique_ptr<Message> chunk = next(link);
            ASSERT_TRUE(message_cast<PloadChunk>(chunk.get()));
            EXPECT_EQ(message_cast<PloadChunk>(chunk.get())->number, 7);
        }
        comm_stack.stop();
        errors.clear();
    }
}

TEST_F(Stack, LifecycleGuards) {
    // A separate stack with nothing bound to it; build() fills the global comm_stack instead.
    CommStack stack;
    EXPECT_EQ(stack.start(&errors), nullptr);
    std::unique_ptr<ErrorRecord> record(errors.pop());
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->text, "No bound communication stack");
    EXPECT_STREQ(stack.errorText(), "operation failed");
    errors.clear();
    // Nothing to reach while stopped: each fails cleanly.
    EXPECT_EQ(stack.resetLink(), -1);
    EXPECT_EQ(stack.suspend(), -1);
    EXPECT_EQ(stack.resume(), -1);
    EXPECT_EQ(stack.dgram(1), -1);
    stack.stop();
    stack.sendDisconnect();

    build("5551234", 5); // no such port index
    // The bad port index gets through build(), which asserts success, and comes to light when
    // start() configures the serial side.
    EXPECT_EQ(comm_stack.start(&errors), nullptr);
    record.reset(errors.pop());
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->text, "Serial configuration failed");
    errors.clear();

    server.setFactory([] { return std::make_unique<ServiceSession>(SessionOptions{}); });
    build();
    DialupStackDesc* first = static_cast<DialupStackDesc*>(comm_stack_desc);
    FramedBus* link = comm_stack.start(&errors);
    ASSERT_NE(link, nullptr);
    // A second start is refused and leaves the running stack as it was: the calls on it below
    // still succeed.
    EXPECT_EQ(comm_stack.start(&errors), nullptr);
    record.reset(errors.pop());
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->text, "Communication stack already started");
    errors.clear();
    EXPECT_STREQ(comm_stack.bind(first), "Already started");
    EXPECT_EQ(comm_stack.dgram(1), 0);
    EXPECT_EQ(comm_stack.dgram(0), 0);
    EXPECT_EQ(comm_stack.resetLink(), 0);
    EXPECT_NE(comm_stack.serial(), nullptr);
    comm_stack.stop();
    EXPECT_EQ(comm_stack.resetLink(), -1) << "the handles are gone with the stack";
    EXPECT_EQ(comm_stack.suspend(), -1);
}

// Builds but never starts, so no call is placed and just the descriptor's strings are compared. A
// null and an empty host both fall back to localhost. Port 7018 is what the stack is built with;
// the fixture's build() replaces that command with one naming the test server's port.
TEST_F(Stack, TerminalServerCommand) {
    struct Row {
        const char* host;
        const char* command;
    } rows[] = {
        {nullptr, "tcp localhost 7018"},
        {"", "tcp localhost 7018"},
        {"service.example", "tcp service.example 7018"},
    };
    for (const Row& r : rows) {
        std::string host = r.host ? r.host : "";
        set_service_host(r.host);
        host.assign("changed after"); // the stack keeps a copy of its own
        DialParams params{int32_t(argv.size()), argv.data(), 0, 0, 0, 115200, 10, "", "atdt", "1"};
        ASSERT_EQ(build_comm_stack(&params), 0);
        auto* desc = static_cast<DialupStackDesc*>(comm_stack_desc);
        EXPECT_STREQ(desc->command.c_str(), r.command);
        EXPECT_STREQ(desc->prompt.c_str(), "ascend%");
        EXPECT_STREQ(desc->reply.c_str(), "");
    }
    // The host is global and would otherwise carry service.example into later builds.
    set_service_host(nullptr);
}

} // namespace
