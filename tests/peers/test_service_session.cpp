// The test service's session against the client's own link and framing endpoint, and its
// server over a real loopback connection.
#include "base/ErrorList.h"
#include "client_end.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/ServiceMessages.h"
#include "peers/ServiceServer.h"
#include "peers/ServiceSession.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Runs one conversation for each row: log-on, acknowledgement, renumbering, hello both ways,
// disconnect both ways. Only the session's options change, so whatever a row loses or repeats, the
// client must still get the same messages. What the session itself records may differ, and each
// row states that in its last field.
TEST(ServiceSession, LogOnAndRenumbering) {
    struct Row {
        const char* name;
        // A row that gives only a name and options keeps the default list below; the first row's
        // empty braces mean a session with default options and no fault asked for.
        SessionOptions options;
        // When the service's ACK of the log-on is lost the client cannot know that it arrived,
        // and sends it again under the new numbering; the service ignores the second one.
        Strings seen = {"Clogin_begin", "Chello", "Cdisconnect"};
    };
    // Starts from default options and lets the row change them, so a row spells out only what sets
    // it apart.
    auto with = [](auto set) {
        SessionOptions o;
        set(o);
        return o;
    };
    Row rows[] = {
        {"hello once acknowledged", {}},
        {"hello at once", with([](SessionOptions& o) { o.hello_at_once = true; })},
        {"hello at once, its first sending lost", with([](SessionOptions& o) {
             o.hello_at_once = true;
             // Frames the session sends are counted from 1: here the acknowledgement is 1 and the
             // hello is 2.
             o.faults.drop_frames = {2};
         })},
        {"hello at once, the acknowledgement sent twice", with([](SessionOptions& o) {
             o.hello_at_once = true;
             o.faults.duplicate_frames = {1};
         })},
        {"hello at once, our ACK of the log-on lost", with([](SessionOptions& o) {
             o.hello_at_once = true;
             // A position in the bytes coming in to the session, not a frame number. It depends on
             // the length of what the client sends first, so a change to the log-on's fields below
             // would move this position and the 30 in the next row.
             o.faults.drop_bytes_in = {22};
         })},
        {"hello at once, our Chello lost", with([](SessionOptions& o) {
             o.hello_at_once = true;
             o.faults.drop_bytes_in = {30};
         })},
        {"the log-on's own ACK lost",
         with([](SessionOptions& o) {
             o.hello_at_once = true;
             // The log-on itself arrives; only the session's ACK for it goes missing. That is why
             // this row expects Clogin_begin twice in the record, yet still a single answer to it.
             o.faults.drop_acks = {1};
         }),
         {"Clogin_begin", "Clogin_begin", "Chello", "Cdisconnect"}},
    };
    for (const Row& r : rows) {
        // Set before either end is built, and to the same reading each time, so no row starts from
        // where the one before left the clock.
        pc_clock_manual(5000000);
        ServiceSession session(r.options);
        // Built on the session and declared after it, so it is also destroyed first.
        ClientEnd client(session);
        client.bus.write(Clogin_begin(String(""), String(""), String("7"), String("")));
        std::unique_ptr<Message> ack = client.next();
        ASSERT_TRUE(message_cast<Plogin_ack>(ack.get())) << r.name;
        // What the client does on the acknowledgement: both ends number afresh.
        ASSERT_EQ(dl_reset(client.handle.stream, client.dl), 0);
        std::unique_ptr<Message> hello = client.next();
        // An ASSERT, not an EXPECT, because the next line goes through the cast's result, which is
        // null for a message of another kind.
        ASSERT_TRUE(message_cast<Phello>(hello.get())) << r.name;
        EXPECT_EQ(message_cast<Phello>(hello.get())->available, 1);
        client.bus.write(Chello());
        // Written straight after Chello with no read between them, so the record checked below
        // also shows that the two arrive in order.
        client.bus.write(Cdisconnect());
        std::unique_ptr<Message> bye = client.next();
        ASSERT_TRUE(message_cast<Pdisconnect>(bye.get())) << r.name;
        // Null is the right answer here. A frame sent twice, or a second answer to a repeated
        // log-on, would turn up as one more message.
        EXPECT_EQ(client.next(40), nullptr) << r.name << ": nothing delivered twice";
        EXPECT_EQ(session.received(), r.seen) << r.name;
        EXPECT_EQ(client.errors.lastResult(), 0) << r.name;
        EXPECT_TRUE(session.error().empty()) << r.name;
    }
    // Hands time back to the system clock, so that later tests don't run on the manual one.
    pc_clock_system();
}

// Two ways of turning a client away. A refusing session answers the log-on itself with Plogin_nak;
// an unavailable one acknowledges it as usual and says so only in the hello that follows.
TEST(ServiceSession, RefusalAndUnavailable) {
    pc_clock_manual(5000000);
    SessionOptions refuse;
    refuse.refuse_login = true;
    ServiceSession s1(refuse);
    ClientEnd c1(s1);
    c1.bus.write(Clogin_begin(String(""), String(""), String("7"), String("")));
    std::unique_ptr<Message> nak = c1.next();
    EXPECT_TRUE(message_cast<Plogin_nak>(nak.get()));

    SessionOptions busy;
    busy.available = 0;
    busy.trace_nickname = "JOE";
    ServiceSession s2(busy);
    ClientEnd c2(s2);
    c2.bus.write(Clogin_begin(String(""), String(""), String("7"), String("")));
    // Only the kind of message matters here, so it isn't kept; the temporary lives until the cast
    // has been tested. The hello below is held in a variable because its fields are read.
    ASSERT_TRUE(message_cast<Plogin_ack>(c2.next().get()));
    // The client's half of the renumbering, done as in the test above: after the acknowledgement
    // and before the hello is read.
    ASSERT_EQ(dl_reset(c2.handle.stream, c2.dl), 0);
    std::unique_ptr<Message> hello = c2.next();
    ASSERT_TRUE(message_cast<Phello>(hello.get()));
    EXPECT_EQ(message_cast<Phello>(hello.get())->available, 0);
    EXPECT_EQ(message_cast<Phello>(hello.get())->traceNickname, String("JOE"));
    pc_clock_system();
}

// Server and client share this one thread. The client side is a plain socket with a link and
// framing worked by hand, so nothing moves at the server unless the test calls it.
TEST(ServiceServer, AnswersOverLoopback) {
    pc_clock_manual(6000000);
    ServiceServer server;
    // Port 0 lets the system pick a free port, so the test can't clash with one in use; the number
    // chosen is read back through port().
    ASSERT_EQ(server.listen(0), 0);
    ASSERT_NE(server.port(), 0);
    const int fd = connect_loopback(server.port());
    ASSERT_GE(fd, 0);

    // The client's first frame, built by the test service's own link and framing.
    ServiceLink link;
    ServiceFraming framing;
    Clogin_begin login(String(""), String(""), String("7"), String(""));
    // The way out goes through three layers: the message becomes bytes, the framing wraps them,
    // and the link turns the frame into what goes on the wire.
    std::vector<uint8_t> f = framing.frame(messageBytes(login));
    link.send(f.data(), f.size());
    std::vector<uint8_t> out = link.output(0);
    ASSERT_EQ(::send(fd, out.data(), out.size(), 0), ssize_t(out.size()));

    std::vector<uint8_t> payload;
    bool got = false;
    // Gives the server a turn, then looks for its reply, again and again. The limit of 200 rounds
    // makes a missing answer fail the test instead of hanging it.
    for (int i = 0; i < 200 && !got; ++i) {
        server.poll();
        server.waitForActivity(5);
        // MSG_DONTWAIT is needed because a blocking read would stop the very thread that has to
        // run the server. A result of zero or less just means another round.
        uint8_t buf[512];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // TCP may deliver a frame in pieces, so the bytes are handed to the link as they come, and
        // take() says when a payload is ready.
        if (n > 0) link.receive(buf, size_t(n), 0);
        while (link.take(payload)) got = true;
    }
    ASSERT_TRUE(got);
    // Frame header, then the message header of a Plogin_ack.
    ASSERT_GE(payload.size(), 10u);
    // The kind is two bytes, high byte first: 0x01 then 0x02 would read as 0x0102, or 258. The
    // size check above makes index 9 valid.
    EXPECT_EQ((payload[8] << 8) | payload[9], int(Plogin_ack::Kind));
    ASSERT_EQ(server.sessions().size(), 1u);
    EXPECT_EQ(server.sessions()[0]->received(), (Strings{"Clogin_begin"}));
    ::close(fd);
    // The server can notice the close only when it is polled, so it gets up to 50 rounds, ending
    // as soon as no connection is left.
    for (int i = 0; i < 50 && server.openConnections() > 0; ++i) {
        server.waitForActivity(5);
        server.poll();
    }
    EXPECT_EQ(server.openConnections(), 0) << "a closed connection is let go";
    pc_clock_system();
}

// Checks the parser in three steps: a table of accepted and refused arguments, one full command
// line whose values are read back, and each switch on its own.
TEST(ServiceOptions, Parse) {
    struct Row {
        // Accepted rows may hold several options, even the same one twice, to cover both ends of a
        // range at once. Limits are tried from both sides: --delay takes 4294967295, which is 2^32
        // - 1, and refuses one more.
        std::vector<std::string> args;
        // The exact text expected back, with the offending argument quoted whole, spaces included;
        // empty when everything is accepted.
        std::string problem;
    } rows[] = {
        {{"--port=7100", "--hello-at-once"}, ""},
        {{"--nak=1,3", "--drop=2", "--ber=1e-4", "--seed=9"}, ""},
        {{"--port=70000"}, "bad value in --port=70000"},
        {{"--nak=0"}, "bad value in --nak=0"},
        {{"--nak=1,,2"}, "bad value in --nak=1,,2"},
        {{"--ber=2"}, "bad value in --ber=2"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--players=p.txt", "--tables=t.txt"}, ""},
        {{"--players="}, "bad value in --players="},
        {{"--tables"}, "bad value in --tables"},
        {{"--drop-line-after-serving=board.img"}, ""},
        {{"--drop-line-after-serving="}, "bad value in --drop-line-after-serving="},
        {{"--file-before=http:///v14c.htm:../x"}, ""},
        {{"--file-before=board.img"}, "bad value in --file-before=board.img"},
        {{"--file-before=board.img:"}, "bad value in --file-before=board.img:"},
        {{"--file-before=:x"}, "bad value in --file-before=:x"},
        {{"--refusing-bytes=0"}, ""},
        {{"--refusing-bytes=-1"}, "bad value in --refusing-bytes=-1"},
        {{"--refusing-bytes=4M"}, "bad value in --refusing-bytes=4M"},
        // Every number: digits alone, within what it may be.
        {{"--port=0", "--slots=1024", "--refusing-bytes=18446744073709551615"}, ""},
        {{"--delay=4294967295", "--seed=0", "--silent-after=2147483647"}, ""},
        {{"--drop-line-after=1", "--drop-byte=2147483647", "--ber=.5"}, ""},
        {{"--refusing-bytes=99999999999999999999"},
         "bad value in --refusing-bytes=99999999999999999999"},
        {{"--refusing-bytes=18446744073709551616"},
         "bad value in --refusing-bytes=18446744073709551616"},
        {{"--slots= 5"}, "bad value in --slots= 5"},
        {{"--slots=5 "}, "bad value in --slots=5 "},
        {{"--slots=+5"}, "bad value in --slots=+5"},
        {{"--slots=1025"}, "bad value in --slots=1025"},
        {{"--slots=99999999999999999999"}, "bad value in --slots=99999999999999999999"},
        {{"--per-address=0", "--per-address=1024"}, ""},
        {{"--per-address=1025"}, "bad value in --per-address=1025"},
        {{"--per-address=-1"}, "bad value in --per-address=-1"},
        {{"--per-address"}, "bad value in --per-address"},
        {{"--log-on-pool=0", "--log-on-pool=1024"}, ""},
        {{"--log-on-pool=1025"}, "bad value in --log-on-pool=1025"},
        // Seconds of silence, between probes, and probes: each as the system takes it.
        {{"--far-end=1,1,1", "--far-end=3600,3600,127"}, ""},
        {{"--far-end=0,1,1"}, "bad value in --far-end=0,1,1"},
        {{"--far-end=1,0,1"}, "bad value in --far-end=1,0,1"},
        {{"--far-end=1,1,0"}, "bad value in --far-end=1,1,0"},
        {{"--far-end=3601,1,1"}, "bad value in --far-end=3601,1,1"},
        {{"--far-end=1,1,128"}, "bad value in --far-end=1,1,128"},
        {{"--far-end=1,1"}, "bad value in --far-end=1,1"},
        {{"--far-end=1,1,1,1"}, "bad value in --far-end=1,1,1,1"},
        {{"--far-end=1,,1"}, "bad value in --far-end=1,,1"},
        {{"--far-end=1, 1,1"}, "bad value in --far-end=1, 1,1"},
        {{"--far-end"}, "bad value in --far-end"},
        {{"--port= 7100"}, "bad value in --port= 7100"},
        {{"--port=-0"}, "bad value in --port=-0"},
        {{"--delay=4294967296"}, "bad value in --delay=4294967296"},
        {{"--delay=\t5"}, "bad value in --delay=\t5"},
        {{"--silent-after=2147483648"}, "bad value in --silent-after=2147483648"},
        {{"--drop-line-after= 3"}, "bad value in --drop-line-after= 3"},
        {{"--seed=-1"}, "bad value in --seed=-1"},
        {{"--seed=4294967296"}, "bad value in --seed=4294967296"},
        {{"--nak=1, 2"}, "bad value in --nak=1, 2"},
        {{"--drop=2147483648"}, "bad value in --drop=2147483648"},
        {{"--flip-byte-in=99999999999999999999"},
         "bad value in --flip-byte-in=99999999999999999999"},
        {{"--ber= 0.1"}, "bad value in --ber= 0.1"},
        {{"--ber=-0"}, "bad value in --ber=-0"},
        {{"--ber=1e-400"}, "bad value in --ber=1e-400"},
        // A switch is on by its name alone; any value is refused, whatever it says.
        {{"--verbose", "--refuse", "--nak-all", "--unavailable", "--hello-at-once"}, ""},
        {{"--refuse=0"}, "bad value in --refuse=0"},
        {{"--unavailable=false"}, "bad value in --unavailable=false"},
        {{"--verbose=0"}, "bad value in --verbose=0"},
        {{"--verbose=1"}, "bad value in --verbose=1"},
        {{"--hello-at-once="}, "bad value in --hello-at-once="},
        {{"--nak-all=yes"}, "bad value in --nak-all=yes"},
    };
    for (const Row& r : rows) {
        // The first entry is the program's name. It is no option, yet it must raise no complaint.
        std::vector<char*> argv{const_cast<char*>("vk_testservice")};
        for (const std::string& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
        // A new one for each row, so no setting carries over from the row before.
        ServiceConfig config;
        EXPECT_EQ(parseServiceOptions(int(argv.size()), argv.data(), config), r.problem)
            << r.args[0];
    }
    std::vector<std::string> args{"x",
                                  "--port=7100",
                                  "--nak=1,3",
                                  "--delay=250",
                                  "--unavailable",
                                  "--file-before=http:///a.img:../x",
                                  "--refusing-bytes=65536",
                                  "--per-address=3",
                                  "--log-on-pool=4",
                                  "--far-end=2,3,4"};
    std::vector<char*> argv;
    // These pointers lead into the strings held by args, so args must not grow or change until
    // parsing is done.
    for (std::string& a : args) argv.push_back(a.data());
    ServiceConfig config;
    ASSERT_EQ(parseServiceOptions(int(argv.size()), argv.data(), config), "");
    EXPECT_EQ(config.port, 7100);
    EXPECT_EQ(config.session.faults.nak_frames, (std::vector<int>{1, 3}));
    EXPECT_EQ(config.session.faults.delay_ms, 250u);
    EXPECT_EQ(config.session.available, 0);
    EXPECT_EQ(config.per_address, 3);
    EXPECT_EQ(config.log_on_pool, 4);
    EXPECT_EQ(config.session.file_before_address, "http:///a.img");
    EXPECT_EQ(config.session.file_before_name, "../x");
    EXPECT_EQ(config.refusing_bytes, 65536u);
    // Ties the default to the server's own constant, so the two can't drift apart.
    EXPECT_EQ(ServiceConfig().refusing_bytes, ServiceServer::kRefusingLimit);
    EXPECT_EQ(config.far_end.idle_s, 2);
    EXPECT_EQ(config.far_end.interval_s, 3);
    EXPECT_EQ(config.far_end.probes, 4);
    // 2 seconds of silence, then 4 probes 3 seconds apart: 2 + 3 * 4 = 14 seconds, given in
    // milliseconds.
    EXPECT_EQ(config.far_end.goneMs(), 14000) << "the probes' whole time, for what is written";
    EXPECT_EQ(ServiceConfig().far_end.goneMs(), 120 * 1000);

    // Each switch turns on what it names, and nothing else.
    struct Switch {
        const char* arg;
        // Reads the setting back from a parsed config. A plain function pointer is enough, since
        // the lambdas below capture nothing.
        bool (*on)(const ServiceConfig&);
    } const switches[] = {
        {"--verbose", [](const ServiceConfig& c) { return c.verbose; }},
        {"--refuse", [](const ServiceConfig& c) { return c.session.refuse_login; }},
        {"--nak-all", [](const ServiceConfig& c) { return c.session.faults.nak_all; }},
        {"--unavailable", [](const ServiceConfig& c) { return c.session.available == 0; }},
        {"--hello-at-once", [](const ServiceConfig& c) { return c.session.hello_at_once; }},
    };
    // Parses each switch alone into a new config, then asks all five readers about it: 25 checks,
    // of which only the five where a switch meets itself, compared by address, may be true. The
    // defaults must therefore read as off, available included.
    for (const Switch& w : switches) {
        std::vector<char*> one{const_cast<char*>("x"), const_cast<char*>(w.arg)};
        ServiceConfig c;
        ASSERT_EQ(parseServiceOptions(2, one.data(), c), "") << w.arg;
        for (const Switch& other : switches)
            EXPECT_EQ(other.on(c), &other == &w) << w.arg << " and " << other.arg;
    }
}

} // namespace
