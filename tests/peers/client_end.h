// The client's side of the line for tests of the test service: the client's own data link,
// byte stream and framing endpoint over the test wire, beside one service session.
#pragma once
#include "../comms/link_wire.h"
#include "base/ErrorList.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "message/Messages.h"
#include "peers/ServiceSession.h"
#include "platform/clock.h"

#include <memory>

struct ClientEnd {
    Wire wire;
    StreamHandle handle;
    module* wireModule;
    module* dl;
    ErrorList errors;
    StackStream stream{&handle, &errors};
    FramedBus bus{&stream, "C", &errors};

    explicit ClientEnd(ServiceSession& session) {
        wire.far_receive = [&session](const uint8_t* d, size_t n, uint64_t now) {
            session.receive(d, n, now);
        };
        wire.far_output = [&session](uint64_t now) { return session.output(now); };
        wire.wait_step_ms = 250;
        wireModule = wire_module_create(&wire);
        handle.push(wireModule);
        dl = dl_create();
        handle.push(dl);
        (void)dl->start(dl);
    }
    ~ClientEnd() {
        dl->stop(dl);
        handle.pop();
        handle.pop();
        dl_destroy(dl);
        module_free(wireModule);
    }
    ClientEnd(const ClientEnd&) = delete;
    ClientEnd& operator=(const ClientEnd&) = delete;

    // Polls, moving the clock on a quarter second at a time, until a message comes; null
    // after that many quarters.
    std::unique_ptr<Message> next(int quarters = 120) {
        for (int i = 0; i < quarters; ++i) {
            if (bus.ready() > 0) return std::unique_ptr<Message>(bus.read());
            pc_clock_advance_ms(250);
        }
        return nullptr;
    }
};
