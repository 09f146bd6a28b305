// Arbitrary bytes from the line into the data link and the service link endpoint above it:
// nothing may crash, hang or read past what arrived, whatever the peer sends.
#include "base/ErrorList.h"
#include "base/log.h"
#include "comms/StackStream.h"
#include "comms/mx328dl.h"
#include "link_wire.h"
#include "message/FramedBus.h"
#include "message/Message.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    traceFile = quiet;
    pc_clock_manual(1000);
    Wire wire;
    StreamHandle handle;
    module* w = wire_module_create(&wire);
    handle.push(w);
    module* dl = dl_create();
    handle.push(dl);
    (void)dl->start(dl);
    static_cast<dl_private*>(dl->priv)->flags &= uint8_t(~kDlFlagBlock);
    ErrorList errors;
    StackStream stream(&handle, &errors);
    FramedBus bus(&stream, "C", &errors);
    // Feed in slices, with the clock moving, so timers and partial frames are exercised.
    size_t at = 0;
    while (at < size) {
        size_t n = 1 + data[at] % 64;
        if (at + n > size) n = size - at;
        wire.put(std::vector<uint8_t>(data + at, data + at + n));
        at += n;
        pc_clock_advance_ms(700);
        for (int i = 0; i < 4 && bus.ready() > 0; ++i) delete bus.read();
        if (data[at - 1] & 1) {
            const uint8_t out[] = {1, 0x10, 2};
            (void)dl->write(dl, out, 3);
        }
    }
    dl->stop(dl);
    handle.pop();
    handle.pop();
    dl_destroy(dl);
    module_free(w);
    pc_clock_system();
    return 0;
}
