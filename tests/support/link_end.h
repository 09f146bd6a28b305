// The client's own data link, byte stream and framing endpoint over a test wire: what a test
// that speaks for a client puts on its side of the line.
#pragma once

#include "base/ErrorList.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "tests/comms/link_wire.h"

#include <functional>

struct LinkEnd {
    Wire wire;
    StreamHandle handle;
    module* wireModule = nullptr;
    module* dl = nullptr;
    ErrorList errors;
    StackStream stream{&handle, &errors};
    FramedBus bus{&stream, "C", &errors};

    // attach joins the wire to its far end before the link starts on it.
    explicit LinkEnd(const std::function<void(Wire&)>& attach) {
        attach(wire);
        wireModule = wire_module_create(&wire);
        handle.push(wireModule);
        dl = dl_create();
        handle.push(dl);
        (void)dl->start(dl);
    }
    ~LinkEnd() {
        dl->stop(dl);
        handle.pop();
        handle.pop();
        dl_destroy(dl);
        module_free(wireModule);
    }
    LinkEnd(const LinkEnd&) = delete;
    LinkEnd& operator=(const LinkEnd&) = delete;

    // Both numberings of the link start again, as after the log-on's acknowledgement: 0 or -1.
    int renumber() { return dl_reset(handle.stream, dl); }
};
