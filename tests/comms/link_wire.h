// A stand-in for the modules below the data link: a "wire" module that records what is
// written and hands up what the test (or a test service's link on the far end) puts on the
// line. Its waits move the test clock on, so time-outs are reached without real waiting.
#pragma once
#include "comms/stream.h"
#include "peers/ServiceLink.h"
#include "platform/clock.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct Wire {
    std::vector<uint8_t> sent;    // everything written to the line
    size_t delivered = 0;         // bytes of sent already given to the peer
    std::deque<uint8_t> incoming; // bytes waiting to come up
    ServiceLink* peer = nullptr;  // the far end, when there is one
    bool lost = false;            // the line is gone
    int32_t room = 1 << 20;       // what a write accepts at most
    int waits = 0;
    // The idle routine's cancel, which fails a wait unless the stream holds (the hang-up).
    bool cancelled = false;           // every wait is cancelled
    bool cancel_once_drained = false; // the first wait that finds nothing is: one press
    uint32_t wait_step_ms = 1000;     // how far one wait moves the clock when nothing comes
    // A wait of n seconds ends where the serial module's does: when the clock's whole seconds
    // have moved on n times, however far into a second it began.
    bool whole_seconds = false;
    // Called with every write, for a far end that answers what it is sent (a modem).
    std::function<void(Wire&, const std::string&)> responder;

    void put(const std::vector<uint8_t>& bytes) {
        incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    }
    // A far end other than a bare link (a test service session).
    std::function<void(const uint8_t*, size_t, uint64_t)> far_receive;
    std::function<std::vector<uint8_t>(uint64_t)> far_output;

    void step() {
        uint64_t now = pc_ticks_ms();
        if (peer) {
            if (delivered < sent.size()) {
                peer->receive(sent.data() + delivered, sent.size() - delivered, now);
                delivered = sent.size();
            }
            put(peer->output(now));
        } else if (far_output) {
            if (delivered < sent.size()) {
                far_receive(sent.data() + delivered, sent.size() - delivered, now);
                delivered = sent.size();
            }
            put(far_output(now));
        }
    }
    std::vector<uint8_t> takeSent() {
        std::vector<uint8_t> out(sent.begin() + long(delivered), sent.end());
        delivered = sent.size();
        return out;
    }
};

inline Wire* wire_of(module* m) {
    return static_cast<Wire*>(m->priv);
}

inline module* wire_module_create(Wire* wire) {
    module* m = module_alloc();
    m->priv = wire;
    m->push = [](module* m, struct stream* s) -> int32_t {
        module_link(m, s);
        return 0;
    };
    m->pop = [](module* m, struct stream* s) -> int32_t {
        module_unlink(m, s);
        return 0;
    };
    m->start = [](module*) -> int32_t { return 0; };
    m->stop = [](module*) -> int32_t { return 0; };
    m->poll = [](module* m) -> int32_t {
        wire_of(m)->step();
        return 0;
    };
    m->readq = [](module* m, CLIST* q) -> int32_t {
        Wire* w = wire_of(m);
        w->step();
        while (!w->incoming.empty()) {
            if (qputc(q, w->incoming.front()) < 0) return -1;
            w->incoming.pop_front();
        }
        return 0;
    };
    m->write = [](module* m, const uint8_t* bytes, int32_t n) -> int32_t {
        Wire* w = wire_of(m);
        if (w->lost) return -1;
        int32_t k = n < w->room ? n : w->room;
        w->sent.insert(w->sent.end(), bytes, bytes + k);
        if (w->responder) w->responder(*w, std::string(bytes, bytes + k));
        return k;
    };
    m->read = [](module* m, uint8_t* buffer, int32_t n) -> int32_t {
        Wire* w = wire_of(m);
        int32_t k = 0;
        while (k < n && !w->incoming.empty()) {
            buffer[k++] = w->incoming.front();
            w->incoming.pop_front();
        }
        return k;
    };
    m->nread = [](module* m) -> int32_t {
        Wire* w = wire_of(m);
        return w->lost ? -1 : int32_t(w->incoming.size());
    };
    m->eof = [](module* m) -> int32_t { return wire_of(m)->lost ? 1 : 0; };
    m->listen = [](module*, int32_t) -> int32_t { return 0; };
    m->connect = [](module*) -> int32_t { return 0; };
    m->hangup = [](module*) -> int32_t { return 0; };
    m->prod = [](module*) -> int32_t { return 0; };
    m->wait = [](module* m, int32_t seconds) -> int32_t {
        Wire* w = wire_of(m);
        ++w->waits;
        const bool held = m->stream && m->stream->holding;
        if (w->cancelled && !held) return -1;
        w->step();
        if (w->cancel_once_drained && w->incoming.empty()) {
            w->cancel_once_drained = false; // the press is used up even where it is not taken
            if (!held) return -1;
        }
        if (!w->incoming.empty() || w->lost) return 1;
        if (seconds != 0 && w->whole_seconds) {
            const uint64_t now = pc_ticks_ms();
            pc_clock_advance_ms((now / 1000u + uint64_t(seconds)) * 1000u - now);
        } else if (seconds != 0) {
            pc_clock_advance_ms(w->wait_step_ms);
        }
        w->step();
        return w->incoming.empty() ? 0 : 1;
    };
    m->spare = [](module*) {};
    m->block = [](module*, int32_t on) -> int32_t { return on ? 1 : 0; };
    m->dgram = [](module*, int32_t on) -> int32_t { return on ? 1 : 0; };
    m->txroom = [](module* m) -> int32_t { return wire_of(m)->room; };
    return m;
}
