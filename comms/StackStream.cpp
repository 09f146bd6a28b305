/*
 * Passes each call to the module on top of the stream, looked up afresh every time. Failed reads
 * and writes are reported to the error list, and the caller still gets the negative result.
 */
#include "comms/StackStream.h"

#include "base/ErrorList.h"
#include "comms/stream.h"

namespace {
struct module* top(StreamHandle* handle) {
    return handle->stream->top;
}
} // namespace

int StackStream::read(uint8_t* buffer, int n) {
    module* m = top(m_handle);
    int r = m->read(m, buffer, n);
    // Asking for 0 bytes may rightly give 0, so that leaves the flag alone.
    if (r == 0 && n > 0) m_flags |= 1;
    if (r < 0) m_errors->report(errCommunication, "read failed");
    return r;
}

int StackStream::write(const uint8_t* buffer, int n) {
    module* m = top(m_handle);
    int r = m->write(m, buffer, n);
    if (r < 0) m_errors->report(errCommunication, "write failed");
    return r;
}

int StackStream::available() {
    module* m = top(m_handle);
    (void)m->poll(m); // moves what has arrived up the stack
    int n = m->nread(m);
    // A negative count sets the same bit as an empty read, but reports no error.
    if (n < 0) m_flags |= 1;
    return n;
}

int StackStream::fd() {
    return top(m_handle)->descriptor;
}

int StackStream::wait(int seconds) {
    module* m = top(m_handle);
    return m->wait(m, seconds);
}
