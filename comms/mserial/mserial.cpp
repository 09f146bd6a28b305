#include "comms/mserial/mserial.h"
#include "comms/pserial.h"
#include "comms/trace.h"
#include "platform/clock.h"
#include "platform/poll.h"
#include "platform/softint.h"

#include <cstdlib>
#include <cstring>

namespace {
mserial_private* mserial_priv(module* m) {
    return static_cast<mserial_private*>(m->priv);
}

int drain(mserial_private* p) {
    return ser_drain(p->port, p->rxq);
}

constexpr uint64_t kChipFifoBytes = 16; // a 16550's transmit FIFO

bool line_gone(mserial_private* p) {
    return ser_lost(p->port) != 0; // a closed or bad port is as gone as a lost line
}

// One turn of the idle routine: whether it cancels the wait. While the stream holds (the
// hang-up) it still turns, following the mouse, but what it answers is not taken.
bool cancelled(module* m, mserial_private* p) {
    if (!p->idle || p->idle() == 0) return false;
    return !(m->stream && m->stream->holding);
}

int32_t ms_push(module* m, stream* s) {
    auto* p = static_cast<mserial_private*>(clist_alloc_hook(sizeof(mserial_private)));
    if (!p) return -1;
    std::memset(p, 0, sizeof *p);
    p->handler = -1;
    p->own_pool = cblock_pool_create();
    p->spare[0] = qcreate(p->own_pool);
    p->spare[1] = qcreate(p->own_pool);
    p->rxq = qcreate(s->pool);
    m->priv = p;
    module_link(m, s);
    return 0;
}

int32_t ms_pop(module* m, stream* s) {
    mserial_private* p = mserial_priv(m);
    if (p) {
        qflush(p->rxq);
        qdestroy(p->rxq);
        qdestroy(p->spare[0]);
        qdestroy(p->spare[1]);
        cblock_pool_destroy(p->own_pool);
    }
    module_unlink(m, s);
    clist_free_hook(p);
    m->priv = nullptr;
    return 0;
}

int32_t ms_start(module* m) {
    mserial_private* p = mserial_priv(m);
    if (p->flags & kMserialStarted) return -1;
    int32_t below = m->below->start(m->below);
    if (below != 0) return below;
    p->flags |= kMserialStarted;
    m->descriptor = m->below->descriptor;
    m->descriptor2 = m->below->descriptor2;
    qflush(p->rxq);
    ser_setpmint(p->handler);
    for (int i = 0; i < kSerPorts; ++i) (void)ser_configure(i, i, 0, 0);
    if (p->irq || p->base) (void)ser_configure(p->port, p->port, p->irq, p->base);
    // A port that fails to open has been logged by the driver; the first write then fails.
    (void)ser_init(p->port, nullptr, nullptr, p->speed, p->timeout);
    return 0;
}

int32_t ms_stop(module* m) {
    mserial_private* p = mserial_priv(m);
    if (!(p->flags & kMserialStarted)) return -1;
    (void)ser_stop(p->port);
    m->below->stop(m->below);
    p->flags &= uint8_t(~kMserialStarted);
    qflush(p->rxq);
    return 0;
}

int32_t ms_read(module* m, uint8_t* buffer, int32_t n) {
    mserial_private* p = mserial_priv(m);
    while (p->rxq->count == 0) {
        if (!p->blocking) return 0;
        if (line_gone(p)) break;
        // A blocking read must stay cancellable.
        if (cancelled(m, p)) return -1;
        drain(p);
        if (p->rxq->count == 0) dos_release_time_slice();
    }
    int32_t got = 0;
    while (got < n) {
        drain(p);
        int r = qread(p->rxq, buffer + got, n - got);
        if (r < 0) return r;
        if (r == 0) break;
        got += r;
    }
    return got;
}

int32_t ms_readq(module* m, CLIST* q) {
    mserial_private* p = mserial_priv(m);
    drain(p);
    return qmove(q, p->rxq);
}

int32_t ms_write(module* m, const uint8_t* bytes, int32_t n) {
    comms_trace(": send(%d bytes)", n);
    return ser_write(mserial_priv(m)->port, bytes, n);
}

int32_t ms_poll(module* m) {
    return drain(mserial_priv(m));
}

int32_t ms_nread(module* m) {
    mserial_private* p = mserial_priv(m);
    drain(p);
    if (p->rxq->count) return p->rxq->count;
    return line_gone(p) ? -1 : 0;
}

int32_t ms_eof(module* m) {
    return ser_lost(mserial_priv(m)->port);
}

int32_t ms_zero(module*) {
    return 0;
}
int32_t ms_listen(module*, int32_t) {
    return 0;
}

// The wait's caller has bytes to read, a byte a wait at a time when it looks for a reply: its
// own work, which nothing below sees, so that the next turn's idle routine does not wait.
int32_t came() {
    pc_program_work();
    return 1;
}

int32_t ms_wait(module* m, int32_t seconds) {
    mserial_private* p = mserial_priv(m);
    if (seconds < 0) {
        for (;;) {
            // No time limit, so the idle routine is the player's only way out.
            if (cancelled(m, p)) return -1;
            drain(p);
            if (p->rxq->count || line_gone(p)) return came();
            dos_release_time_slice();
        }
    }
    std::time_t start = pc_time();
    for (;;) {
        if (cancelled(m, p)) return -1;
        drain(p);
        if (p->rxq->count || line_gone(p)) return came();
        if (pc_time() >= start + seconds) return 0;
        // Nothing came this turn: the machine may let time pass until something can.
        dos_release_time_slice();
    }
}

void ms_spare(module*) {}

int32_t ms_block(module* m, int32_t on) {
    mserial_private* p = mserial_priv(m);
    comms_trace("mserial block: %d", on);
    int r = ser_block(p->port, on);
    if (r < 0) return -1;
    p->blocking = r != 0;
    return p->blocking;
}

int32_t ms_dgram(module*, int32_t on) {
    return on != 0;
}

int32_t ms_txroom(module* m) {
    mserial_private* p = mserial_priv(m);
    drain(p);
    return ser_txroom(p->port);
}
} // namespace

struct module* mserial_create() {
    module* m = module_alloc();
    if (!m) return nullptr;
    m->push = ms_push;
    m->pop = ms_pop;
    m->start = ms_start;
    m->stop = ms_stop;
    m->read = ms_read;
    m->readq = ms_readq;
    m->write = ms_write;
    m->poll = ms_poll;
    m->nread = ms_nread;
    m->eof = ms_eof;
    m->listen = ms_listen;
    m->connect = ms_zero;
    m->hangup = ms_zero;
    m->prod = ms_zero;
    m->wait = ms_wait;
    m->spare = ms_spare;
    m->block = ms_block;
    m->dgram = ms_dgram;
    m->txroom = ms_txroom;
    module_pass_down(m);
    return m;
}

void mserial_destroy(module* m) {
    module_free(m);
}

namespace {
// The serial module at or below m, or null.
struct module* serial_at_or_below(module* m) {
    while (m && m->read != ms_read) m = m->below;
    return m && m->priv ? m : nullptr;
}
} // namespace

int32_t mserial_flush(module* m) {
    m = serial_at_or_below(m);
    if (!m) return -1;
    mserial_private* p = mserial_priv(m);
    int left = ser_txbusy(p->port);
    if (left < 0) return -1;
    // Ten bits a byte at the port's speed, for the ring's bytes and a full FIFO of the chip's.
    const uint64_t speed = p->speed > 0 ? uint64_t(p->speed) : 1u;
    const uint64_t bytes = uint64_t(left) + kChipFifoBytes;
    const uint64_t deadline = pc_ticks_ms() + bytes * 10'000u / speed + 1000u;
    while (left > 0) {
        if (cancelled(m, p)) return -1;
        drain(p);
        if (pc_ticks_ms() >= deadline) return 1;
        dos_release_time_slice();
        left = ser_txbusy(p->port);
        if (left < 0) return -1;
    }
    return 0;
}

int32_t mserial_discard(module* m) {
    m = serial_at_or_below(m);
    return m ? ser_txdiscard(mserial_priv(m)->port) : -1;
}

int32_t mserial_carrier(module* m) {
    m = serial_at_or_below(m);
    return m ? ser_carrier(mserial_priv(m)->port) : -1;
}

int32_t mserial_new_call(module* m) {
    m = serial_at_or_below(m);
    return m ? ser_new_call(mserial_priv(m)->port) : -1;
}

int32_t mserial_cvec(int32_t argc, char** argv) {
    int32_t number = -1;
    for (int32_t i = 1; i <= argc - 2; ++i)
        if (argv[i] && argv[i + 1] && std::strcmp(argv[i], "-cvec") == 0)
            number = int32_t(std::strtol(argv[i + 1], nullptr, 10));
    return number;
}

int32_t mserial_configure(stream* s, module* m, int32_t port, int32_t irq, int32_t base,
                          int32_t speed, int32_t timeout, mserial_idle_fn idle, int32_t argc,
                          char** argv) {
    if (!module_on_stream(s, m) || !m->priv) return -1;
    mserial_private* p = mserial_priv(m);
    p->port = port;
    p->irq = irq;
    p->base = base;
    p->speed = speed;
    p->timeout = timeout;
    p->idle = idle;
    p->handler = mserial_cvec(argc, argv);
    return 0;
}

int32_t mserial_suspend(stream* s, module* m) {
    if (!module_on_stream(s, m) || !m->priv) return -1;
    return ser_suspend(mserial_priv(m)->port);
}

int32_t mserial_resume(stream* s, module* m) {
    if (!module_on_stream(s, m) || !m->priv) return -1;
    mserial_private* p = mserial_priv(m);
    return ser_resume(p->port, p->speed, p->timeout);
}

int32_t mserial_readn(module* m, uint8_t* buffer, int32_t n) {
    mserial_private* p = mserial_priv(m);
    drain(p);
    if (p->rxq->count < n && !line_gone(p)) return 0;
    return qread(p->rxq, buffer, n);
}

void mserial_bad(const char* operation) {
    clist_error_hook("bad `%s' function in module `%s'", operation, "mserial");
}
