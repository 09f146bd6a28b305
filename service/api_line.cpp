// Game mode and game launch reach the communication stack object through vkLine.
#include "comms/CommStack.h"
#include "comms/stream.h"
#include "service/api.h"

namespace {
int32_t lineSuspend() {
    return comm_stack.suspend();
}
int32_t lineResume() {
    return comm_stack.resume();
}
int32_t lineDgram(int32_t on) {
    return comm_stack.dgram(on);
}
// A started stack is not enough: it must also have a serial handle with a module behind it,
// because lineSerialWrite uses that module straight after this test.
bool lineStarted() {
    return comm_stack.started() && comm_stack.serial() && comm_stack.serial()->get();
}
int32_t lineSerialWrite(const uint8_t* data, int32_t n) {
    if (!lineStarted()) return -1;
    struct module* serial = comm_stack.serial()->get();
    return serial->write ? serial->write(serial, data, n) : -1;
}
// A stack not started, or one without a stream handle, gives null here instead of being
// dereferenced.
struct stream* lineStream() {
    StreamHandle* handle = comm_stack.started() ? comm_stack.streamHandle() : nullptr;
    return handle ? handle->stream : nullptr;
}
} // namespace

VkLine vkLine{lineSuspend, lineResume, lineSerialWrite, lineDgram, lineStarted, lineStream};
