// The service link endpoint over the communication stack's byte stream: the real data link to
// the test service's own link and framing.
#include "base/ErrorList.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "link_wire.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceMessages.h"

#include "tests/support/frame_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testbytes::Bytes;

// Frames as the test service builds them.
Bytes frameOf(ServiceFraming& f, const Message& m) {
    return f.frame(messageBytes(m));
}

// Over the real data link to the test service's link and framing, with a lossy line.
TEST(FramingOverTheLink, MessagesBothWays) {
    // Sends ten messages each way at once. Upwards they go from the bus through the stream and
    // data link onto the wire, then through the peer's link and framing; the greetings take the
    // way back. Each carries its index, so a lost, repeated or reordered message changes the lists
    // compared at the end.
    struct Row {
        const char* name;
        LinkFaults faults;
    };
    LinkFaults noisy;
    noisy.bit_error_rate = 1e-3;
    // A fixed seed gives the same bit errors on every run.
    noisy.seed = 3;
    LinkFaults dup;
    dup.duplicate_frames = {1, 4};
    Row rows[] = {{"clean", {}}, {"noisy", noisy}, {"duplicates", dup}};
    for (const Row& r : rows) {
        pc_clock_manual(3000000);
        Wire wire;
        ServiceLink peerLink(r.faults);
        wire.peer = &peerLink;
        wire.wait_step_ms = 200;
        StreamHandle handle;
        module* w = wire_module_create(&wire);
        // The wire is pushed first, so the data link sits on top of it and the stream talks to the
        // data link.
        handle.push(w);
        module* dl = dl_create();
        handle.push(dl);
        ASSERT_EQ(dl->start(dl), 0);
        ErrorList errors;
        StackStream ss(&handle, &errors);
        FramedBus bus(&ss, "C", &errors);
        ServiceFraming peerFraming;

        for (int i = 0; i < 10; ++i) {
            bus.write(Clogin_begin(String(""), String(""), String("7"),
                                   String(std::to_string(i).c_str())));
            // The hex escape stops at y, which is no hex digit, so the text holds the single
            // control byte 0x10 between two letters.
            Bytes f = frameOf(peerFraming, Phello(int16_t(i), String("x\x10y")));
            peerLink.send(f.data(), f.size());
        }
        std::vector<int> got;
        std::vector<std::string> up;
        // Moving the clock by 200 ms a pass lets the link's timers run out and lost frames be sent
        // again. The limit of 500 passes is 100 seconds of emulated time.
        for (int pass = 0; pass < 500 && (got.size() < 10 || up.size() < 10); ++pass) {
            pc_clock_advance_ms(200);
            while (bus.ready() > 0) {
                std::unique_ptr<Message> m(bus.read());
                if (auto* h = message_cast<Phello>(m.get())) got.push_back(h->available);
            }
            Bytes payload, message;
            while (peerLink.take(payload)) (void)peerFraming.feed(payload.data(), payload.size());
            while (peerFraming.take(message)) {
                ErrorList e;
                std::unique_ptr<Message> m = messageFromBytes(message, &e);
                if (auto* c = message_cast<Clogin_begin>(m.get())) up.push_back(c->login4.c_str());
            }
        }
        EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << r.name;
        EXPECT_EQ(up, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}))
            << r.name;
        EXPECT_EQ(errors.lastResult(), 0) << r.name;
        EXPECT_TRUE(peerFraming.error().empty()) << r.name;
        // The link is stopped while both modules are still stacked. The pops then take off the
        // data link and the wire, and only after that are they freed.
        dl->stop(dl);
        handle.pop();
        handle.pop();
        dl_destroy(dl);
        module_free(w);
    }
    // Gives the real clock back to the tests that follow.
    pc_clock_system();
}

} // namespace
