/*
 * Links communication modules into a stack and supplies the head module that ends it. A call
 * enters at the top; where a module left a slot null, module_pass_down has put a function that
 * repeats the call on the module below, until some module answers. The head ends the chain: start,
 * stop and poll succeed with 0 there, while calls such as read or connect report misuse through
 * the error hook. Push links a module and pop unlinks it, last in, first out, and the head's pair
 * also makes and destroys the block pool.
 */
#include "comms/stream.h"

#include <type_traits>

namespace {
struct HeadPrivate {
    int32_t unused;
};

// The -1 reaches the caller only if the installed hook returns.
int32_t bad(const char* name) {
    clist_error_hook("bad `%s' function in stream", name);
    return -1;
}

int32_t head_push(module* m, stream* s) {
    // The head must be the first module of a stream; a second one would replace its pool.
    if (s->top) return bad("push");
    m->priv = clist_alloc_hook(sizeof(HeadPrivate));
    s->pool = cblock_pool_create();
    module_link(m, s);
    return 0;
}
int32_t head_pop(module* m, stream* s) {
    // The stream comes in as an argument, so its pool can still be reached after module_unlink has
    // nulled m->stream.
    module_unlink(m, s);
    cblock_pool_destroy(s->pool);
    s->pool = nullptr;
    clist_free_hook(m->priv);
    m->priv = nullptr;
    return 0;
}
int32_t head_start(module*) {
    return 0;
}
int32_t head_stop(module*) {
    return 0;
}
int32_t head_poll(module*) {
    return 0;
}
int32_t head_read(module*, uint8_t*, int32_t) {
    return bad("read");
}
int32_t head_readq(module*, CLIST*) {
    return bad("readq");
}
int32_t head_write(module*, const uint8_t*, int32_t) {
    return bad("write");
}
int32_t head_writev(module*, const mspan*, int32_t) {
    return bad("writev");
}
int32_t head_nread(module*) {
    bad("nread");
    return 0;
}
int32_t head_eof(module*) {
    bad("eof");
    return 0;
}
int32_t head_listen(module*, int32_t) {
    return bad("listen");
}
int32_t head_connect(module*) {
    return bad("connect");
}
int32_t head_hangup(module*) {
    return bad("hangup");
}
int32_t head_prod(module*) {
    return bad("prod");
}
int32_t head_wait(module*, int32_t) {
    return bad("wait");
}
void head_spare(module*) {
    bad("spare");
}
int32_t head_block(module*, int32_t) {
    return bad("block");
}
int32_t head_dgram(module*, int32_t) {
    return bad("dgram");
}
int32_t head_txroom(module*) {
    return bad("txroom");
}
} // namespace

namespace {
// The pass-down of one slot: the same call on the module below.
template <auto Slot, class F> struct PassDown;
template <auto Slot, class R, class... A> struct PassDown<Slot, R (*)(module*, A...)> {
    // Both the slot and the module are looked up below at the time of the call, so a run of
    // passed-down slots is walked one module at a time. The link below must not be null, which is
    // why the head sets its own slots.
    static R call(module* m, A... args) { return (m->below->*Slot)(m->below, args...); }
};
template <auto Slot> void fill_pass_down(module* m) {
    using F = std::remove_reference_t<decltype(m->*Slot)>;
    if (!(m->*Slot)) m->*Slot = PassDown<Slot, F>::call;
}
} // namespace

void module_pass_down(module* m) {
    fill_pass_down<&module::start>(m);
    fill_pass_down<&module::stop>(m);
    fill_pass_down<&module::read>(m);
    fill_pass_down<&module::readq>(m);
    fill_pass_down<&module::write>(m);
    fill_pass_down<&module::writev>(m);
    fill_pass_down<&module::poll>(m);
    fill_pass_down<&module::nread>(m);
    fill_pass_down<&module::eof>(m);
    fill_pass_down<&module::listen>(m);
    fill_pass_down<&module::connect>(m);
    fill_pass_down<&module::hangup>(m);
    fill_pass_down<&module::prod>(m);
    fill_pass_down<&module::wait>(m);
    fill_pass_down<&module::spare>(m);
    fill_pass_down<&module::block>(m);
    fill_pass_down<&module::dgram>(m);
    fill_pass_down<&module::txroom>(m);
}

struct module* module_alloc() {
    auto* m = static_cast<module*>(clist_alloc_hook(sizeof(module)));
    if (!m) return nullptr;
    *m = module{};
    m->magic = kModuleMagic;
    m->descriptor = -1;
    m->descriptor2 = -1;
    return m;
}

void module_free(module* m) {
    clist_free_hook(m);
}

void module_link(module* m, stream* s) {
    m->stream = s;
    // The old top is saved before the top moves; the other way round, m would point at itself.
    m->below = s->top;
    s->top = m;
}

void module_unlink(module* m, stream* s) {
    // Here m must be the top module: with A on B on the head, unlinking B would make the head the
    // top and drop A from the stream.
    s->top = m->below;
    m->below = nullptr;
    m->stream = nullptr;
}

bool module_on_stream(const stream* s, const module* m) {
    if (!s) return false;
    for (const module* p = s->top; p; p = p->below)
        if (p == m) return true;
    return false;
}

struct module* head_module_create() {
    module* m = module_alloc();
    if (!m) return nullptr;
    m->push = head_push;
    m->pop = head_pop;
    m->start = head_start;
    m->stop = head_stop;
    m->read = head_read;
    m->readq = head_readq;
    m->write = head_write;
    m->writev = head_writev;
    m->poll = head_poll;
    m->nread = head_nread;
    m->eof = head_eof;
    m->listen = head_listen;
    m->connect = head_connect;
    m->hangup = head_hangup;
    m->prod = head_prod;
    m->wait = head_wait;
    m->spare = head_spare;
    m->block = head_block;
    m->dgram = head_dgram;
    m->txroom = head_txroom;
    return m;
}

stream* stream_create() {
    auto* s = static_cast<stream*>(clist_alloc_hook(sizeof(stream)));
    if (!s) return nullptr;
    s->top = nullptr;
    s->pool = nullptr;
    s->holding = 0;
    module* head = head_module_create();
    if (head) head->push(head, s);
    return s;
}

void stream_destroy(stream* s) {
    if (!s) return;
    module* top = s->top;
    if (top) {
        // One pop and one free, enough for a stream that holds just its head; modules pushed above
        // it have to be popped first. A pop must leave the record itself alive, because
        // module_free takes it next.
        top->pop(top, s);
        module_free(top);
    }
    clist_free_hook(s);
}

StreamHandle::StreamHandle() : stream(stream_create()) {}
StreamHandle::~StreamHandle() {
    stream_destroy(stream);
}
int32_t StreamHandle::push(module* m) {
    return m->push(m, stream);
}
int32_t StreamHandle::pop() {
    module* m = stream->top;
    // The record is not freed here, so whoever made the module still has it to free.
    return m->pop(m, stream);
}
