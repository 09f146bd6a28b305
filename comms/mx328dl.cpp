#include "comms/mx328dl.h"

#include "comms/mx328dl_crc.h"
#include "comms/trace.h"
#include "platform/clock.h"

#include <cstring>

// The file holds: helpers on the frame lists, the transmitter, the receiver, dl_poll, the
// operations in slot order, then the functions reached through the module handle.

namespace {
dl_private* dl_priv(module* m) {
    return static_cast<dl_private*>(m->priv);
}

int32_t now_seconds() {
    return int32_t(pc_time());
}

// ---- frame lists -----------------------------------------------------------------------------

void fl_append(dl_frame_list& l, dl_frame* f) {
    f->next = nullptr;
    if (l.last)
        l.last->next = f;
    else
        l.first = f;
    l.last = f;
}

dl_frame* fl_take_first(dl_frame_list& l) {
    dl_frame* f = l.first;
    if (!f) return nullptr;
    l.first = f->next;
    if (!l.first) l.last = nullptr;
    f->next = nullptr;
    return f;
}

void fl_free_all(dl_frame_list& l) {
    while (dl_frame* f = fl_take_first(l)) clist_free_hook(f);
}

// Payload of an encoded frame, unescaped, fed through the check seeded with seed.
uint16_t frame_crc(const dl_frame* f, uint8_t seed) {
    uint16_t crc = seed;
    for (int32_t i = 3; i < f->length - 4; ++i) {
        crc = dl_crc_byte(crc, f->bytes[i]);
        if (f->bytes[i] == kDlDle) ++i; // the doubled byte counts once
    }
    return crc;
}

void set_frame_seq(dl_frame* f, uint8_t seq) {
    f->seq = seq;
    f->bytes[2] = seq;
    uint16_t crc = frame_crc(f, seq);
    f->bytes[f->length - 2] = uint8_t(crc & 0xFF);
    f->bytes[f->length - 1] = uint8_t(crc >> 8);
}

void queue_reply(dl_private* p, int code) {
    if (p->replies) (void)cb_putc(p->replies, code);
}

// Puts every unacknowledged frame, in order, in front of the frames still to send; a frame
// that had begun to go out goes again whole. False when nothing was unacknowledged.
bool requeue_unacked(dl_private* p) {
    if (p->tosend.first && p->tosend.first->written > 0) p->tosend.first->written = 0;
    if (!p->unacked.first) return false;
    for (dl_frame* f = p->unacked.first; f; f = f->next) comms_trace("seq = %d", f->seq);
    p->unacked.last->next = p->tosend.first;
    if (!p->tosend.first) p->tosend.last = p->unacked.last;
    p->tosend.first = p->unacked.first;
    p->unacked.first = p->unacked.last = nullptr;
    return true;
}

void go_back_n(dl_private* p) {
    comms_trace("requeueing...");
    if (dl_frame* f = p->unacked.first) {
        p->back_from = f->seq;
        int count = 0;
        for (; f; f = f->next) ++count;
        dl_frame* cut = p->tosend.first;
        if (cut && cut->written > 0 && cut->seq != kDlDatagram) ++count;
        p->back_count = uint8_t(count);
    }
    if (!requeue_unacked(p)) return;
    p->requeues += 1;
    p->went_back = true;
    if (++p->stalls > kDlMaxRequeues) p->flags |= kDlFlagDead;
}

// Whether frame n was on the line when the last go-back sent it again: an ACK for it may
// answer the copy sent before, so it does not show that the go-back's copies are through.
bool sent_again(const dl_private* p, uint8_t n) {
    return ((n - p->back_from) & 0x7F) < p->back_count;
}

bool outstanding(const dl_private* p, uint8_t n) {
    for (const dl_frame* f = p->unacked.first; f; f = f->next)
        if (f->seq == n) return true;
    return false;
}

void handle_ack(dl_private* p, uint8_t n) {
    if (dl_frame* f = p->unacked.first) {
        if (f->seq == n) {
            clist_free_hook(fl_take_first(p->unacked));
            p->credits += 1;
            p->stalls = 0;
            if (!sent_again(p, n)) p->went_back = false;
            return;
        }
        // After a go-back, copies the peer already had come back as ACKs of frames no longer
        // outstanding. Going back on those would send yet more copies to be answered the same
        // way: one loss, one go-back. An ACK of an outstanding frame still goes back: the
        // oldest's ACK was lost.
        if (p->went_back && !outstanding(p, n)) {
            comms_trace("stale ACK %d ignored", n);
            return;
        }
        if (int8_t(uint8_t((n - f->seq) * 2)) != 0) go_back_n(p);
        return;
    }
    if (dl_frame* f = p->tosend.first; f && f->seq == n) {
        clist_free_hook(fl_take_first(p->tosend));
        p->credits += 1;
        p->stalls = 0;
    }
}

// ---- transmitter ---------------------------------------------------------------------------

int32_t do_transmit(module* m) {
    dl_private* p = dl_priv(m);
    module* below = m->below;
    while (p->replies->count > 0 || p->tosend.first) {
        comms_trace("dl:do_transmit() in loop - cb_avail=%d r->tosend=%ld", p->replies->count,
                    long(p->tosend.first ? 1 : 0));
        // A reply never cuts into a frame that has begun to go out.
        if (p->replies->count > 0 && (!p->tosend.first || p->tosend.first->written == 0)) {
            if (below->txroom(below) < 3) return 0;
            int code = cb_getc(p->replies);
            uint8_t bytes[3] = {kDlDle, 0, 0};
            int32_t n = 2;
            if (code == kDlReplyEnq) {
                bytes[1] = kDlEnq;
                comms_trace("REP_ENQ");
            } else if (code == kDlReplyNak) {
                bytes[1] = kDlNak;
                comms_trace("REP_NAK");
            } else {
                bytes[1] = kDlAck;
                bytes[2] = uint8_t(code);
                n = 3;
                comms_trace("REP_ACK %d", code);
            }
            if (below->write(below, bytes, n) != n) return -1;
            if (code != kDlReplyEnq) p->last_reply = code;
            // Whatever comes back from now on may be the probe's answer, which must be able
            // to send the window again.
            if (code == kDlReplyEnq) p->went_back = false;
            continue;
        }
        dl_frame* f = p->tosend.first;
        int32_t w = below->write(below, f->bytes + f->written, f->length - f->written);
        if (w < 0) return -1;
        if (w == 0) return 0;
        f->written += w;
        if (f->written < f->length) continue;
        comms_trace("send block %d len=%d", f->seq, f->size);
        fl_take_first(p->tosend);
        if (f->seq == kDlDatagram) {
            clist_free_hook(f);
        } else {
            f->written = 0;
            f->stamp = now_seconds();
            f->retries = 0;
            fl_append(p->unacked, f);
        }
    }
    return 0;
}

// ---- receiver ------------------------------------------------------------------------------

// True when the reader has taken every payload handed up so far. Empty payloads count as
// taken: nobody would ever read them away.
bool reader_caught_up(dl_private* p) {
    while (frame* f = p->received->first) {
        if (f->q->count > 0) return false;
        frame_put(p->frames, funlink_first(p->received));
    }
    return true;
}

// Judges an intact frame whose payload is in q against the expected number.
void judge(dl_private* p, uint8_t seq, uint16_t len, uint16_t sum, CLIST* q) {
    bool numbered = seq != kDlDatagram;
    int8_t d = int8_t(uint8_t((seq - p->expected) * 2));
    if (numbered && d < 0) {
        comms_trace("duplicate block");
        queue_reply(p, seq); // the peer missed our ACK
        qflush(q);
        return;
    }
    if (numbered && d > 0) {
        p->seq += 1;
        queue_reply(p, kDlReplyNak);
        comms_trace("got block %d expecting %d", seq, p->expected);
        qflush(q);
        return;
    }
    if (fputq(p->received, q) < 0) {
        comms_trace("fputq failed");
        p->big += 1;
        if (numbered) queue_reply(p, kDlReplyNak);
        qflush(q);
        return;
    }
    if (numbered) {
        p->recent[p->recent_next].seq = seq;
        p->recent[p->recent_next].len = len;
        p->recent[p->recent_next].sum = sum;
        p->recent_next = (p->recent_next + 1) % kDlWindow;
        queue_reply(p, seq);
        p->frames_in += 1;
        p->expected = (p->expected + 1) & 0x7F;
    }
    comms_trace("got frame %d", seq);
}

// Judges parked frames, oldest first, for as long as the reader is not behind.
void release_parked(dl_private* p) {
    while (p->parked_count > 0 && reader_caught_up(p)) {
        auto info = p->parked_info[p->parked_head];
        p->parked_head = (p->parked_head + 1) % kPoolFrames;
        p->parked_count -= 1;
        qflush(p->scratch);
        if (fgetq(p->scratch, p->parked) < 0) continue;
        judge(p, info.seq, info.len, info.sum, p->scratch);
    }
}

// A copy of one of the last frames taken: same number, length and check.
bool seen_recently(const dl_private* p) {
    for (const auto& r : p->recent)
        if (r.seq == p->rx_seq && r.len == p->rx_len && r.sum == p->rx_sum) return true;
    return false;
}

void frame_complete(dl_private* p) {
    comms_trace("arrived frame %d expecting %d", p->rx_seq, p->expected);
    p->state = kDlRxIdle;
    bool numbered = p->rx_seq != kDlDatagram;
    if (p->flags & kDlFlagOverflow) {
        p->big += 1;
        if (numbered) queue_reply(p, kDlReplyNak);
        comms_trace("too big");
        qflush(p->assembly);
        return;
    }
    if (p->rx_crc != 0) {
        p->crc += 1;
        if (numbered) queue_reply(p, kDlReplyNak);
        comms_trace("duff crc len=%d", p->rx_len);
        qflush(p->assembly);
        return;
    }
    if (numbered && seen_recently(p)) {
        comms_trace("duplicate block");
        queue_reply(p, p->rx_seq);
        qflush(p->assembly);
        return;
    }
    if (p->parked_count == 0 && reader_caught_up(p)) {
        judge(p, p->rx_seq, p->rx_len, p->rx_sum, p->assembly);
        return;
    }
    if (p->parked_count >= kPoolFrames || fputq(p->parked, p->assembly) < 0) {
        p->big += 1;
        if (numbered) queue_reply(p, kDlReplyNak);
        comms_trace("too big");
        qflush(p->assembly);
        return;
    }
    auto& info = p->parked_info[(p->parked_head + p->parked_count) % kPoolFrames];
    info.seq = p->rx_seq;
    info.len = p->rx_len;
    info.sum = p->rx_sum;
    p->parked_count += 1;
}

int32_t receive(module* m) {
    dl_private* p = dl_priv(m);
    int c;
    while ((c = qgetc(p->input)) >= 0) {
        if (p->flags & kDlFlagDle) {
            if (c == kDlAck) {
                p->flags = uint8_t((p->flags | kDlFlagAckNum) & ~kDlFlagDle);
                continue;
            }
            if (c == kDlNak) {
                comms_trace("got DLE_NAK");
                go_back_n(p);
                p->flags &= uint8_t(~kDlFlagDle);
                continue;
            }
        } else if (p->flags & kDlFlagAckNum) {
            comms_trace("got DLE_ACK %d", c);
            handle_ack(p, uint8_t(c));
            p->flags &= uint8_t(~kDlFlagAckNum);
            continue;
        } else if (c == kDlDle && (p->state == kDlRxIdle || p->state == kDlRxPayload)) {
            p->flags |= kDlFlagDle;
            continue;
        }
        bool dle = p->flags & kDlFlagDle;
        switch (p->state) {
        case kDlRxIdle:
            if (dle && c == kDlEnq)
                queue_reply(p, p->last_reply);
            else if (dle && c == kDlStx)
                p->state = kDlRxSeq;
            else
                p->last_reply = kDlReplyNak;
            break;
        case kDlRxSeq:
            p->rx_seq = uint8_t(c);
            p->rx_crc = uint8_t(c);
            p->rx_len = 0;
            p->flags &= uint8_t(~kDlFlagOverflow);
            qflush(p->assembly);
            p->state = kDlRxPayload;
            break;
        case kDlRxPayload:
            if (!dle || c == kDlDle) {
                if (qputc(p->assembly, c) < 0) p->flags |= kDlFlagOverflow;
                p->rx_len += 1;
                p->rx_crc = dl_crc_byte(p->rx_crc, uint8_t(c));
            } else if (c == kDlEtx) {
                p->state = kDlRxCrcLow;
            } else if (c == kDlStx) {
                comms_trace("aborting block at %d", p->rx_len);
                p->state = kDlRxSeq;
            } else {
                comms_trace("REP_NAK: in block %02x at %d", c, p->rx_len);
                queue_reply(p, kDlReplyNak);
                p->state = kDlRxIdle;
            }
            break;
        case kDlRxCrcLow:
            p->rx_sum = p->rx_crc;
            p->rx_crc ^= uint16_t(c);
            p->state = kDlRxCrcHigh;
            break;
        case kDlRxCrcHigh:
            p->rx_crc ^= uint16_t(c << 8);
            frame_complete(p);
            break;
        }
        p->flags &= uint8_t(~kDlFlagDle);
        if (p->replies->count > 0 && do_transmit(m) < 0) return -1;
    }
    return 0;
}

} // namespace

int32_t dl_poll(module* m) {
    dl_private* p = dl_priv(m);
    if (!(p->flags0 & kDlStarted)) return -1;
    module* below = m->below;
    below->poll(below);
    (void)below->readq(below, p->input);
    release_parked(p);
    if (receive(m) < 0) return -1;
    release_parked(p);
    // A dead link is probed no more; it stays dead until the next start.
    dl_frame* oldest = (p->flags & kDlFlagDead) ? nullptr : p->unacked.first;
    if (oldest) {
        int32_t now = now_seconds();
        if (now - oldest->stamp > kDlEnqSeconds) {
            for (dl_frame* f = p->unacked.first; f; f = f->next) {
                f->stamp += kDlEnqSeconds;
                // After a long stall (a game ran meanwhile) start the schedule again from
                // now instead of firing every missed probe at once.
                if (now - f->stamp > kDlEnqSeconds) f->stamp = now;
                if (f->retries > 5) p->flags |= kDlFlagDead;
                f->retries += 1;
            }
            comms_trace("queueing ENQ - want %d", oldest->seq);
            queue_reply(p, kDlReplyEnq);
            p->tim += 1;
        }
    }
    return do_transmit(m);
}

namespace {

// ---- operations ----------------------------------------------------------------------------

int32_t dl_push(module* m, stream* s) {
    auto* p = static_cast<dl_private*>(clist_alloc_hook(sizeof(dl_private)));
    std::memset(p, 0, sizeof *p);
    p->input = qcreate(s->pool);
    p->assembly = qcreate(s->pool);
    p->scratch = qcreate(s->pool);
    p->frames = frame_pool_create(s->pool);
    p->received = flist_create(p->frames);
    p->parked = flist_create(p->frames);
    m->priv = p;
    module_link(m, s);
    return 0;
}

int32_t dl_pop(module* m, stream* s) {
    dl_private* p = dl_priv(m);
    qflush(p->input);
    qdestroy(p->input);
    qflush(p->assembly);
    qdestroy(p->assembly);
    qflush(p->scratch);
    qdestroy(p->scratch);
    flist_flush(p->received);
    flist_destroy(p->received);
    flist_flush(p->parked);
    flist_destroy(p->parked);
    frame_pool_destroy(p->frames);
    fl_free_all(p->tosend);
    fl_free_all(p->unacked);
    if (p->replies) clist_free_hook(p->replies);
    module_unlink(m, s);
    clist_free_hook(p);
    m->priv = nullptr;
    return 0;
}

int32_t dl_start(module* m) {
    dl_private* p = dl_priv(m);
    if (p->flags0 & kDlStarted) return -1;
    module* below = m->below;
    int32_t r = below->start(below);
    if (r != 0) return r;
    p->flags0 |= kDlStarted;
    m->descriptor = below->descriptor;
    m->descriptor2 = below->descriptor2;
    qflush(p->input);
    qflush(p->assembly);
    flist_flush(p->received);
    flist_flush(p->parked);
    p->parked_head = p->parked_count = 0;
    p->send_seq = 0;
    p->expected = 0;
    p->requeues = p->frames_in = p->crc = p->big = p->tim = p->seq = 0;
    p->stalls = 0;
    p->went_back = false;
    for (auto& r : p->recent) r.seq = -1;
    p->recent_next = 0;
    p->state = kDlRxIdle;
    p->flags = kDlFlagBlock;
    p->last_reply = kDlReplyNak;
    p->credits = kDlWindow;
    p->end_by = 0;
    fl_free_all(p->tosend);
    fl_free_all(p->unacked);
    if (p->replies) clist_free_hook(p->replies);
    p->replies = cb_alloc(kDlReplyRing);
    return p->replies ? 0 : -1;
}

int32_t dl_stop(module* m) {
    dl_private* p = dl_priv(m);
    comms_trace("mx328dl stop crc=%d big=%d tim=%d seq=%d", p->crc, p->big, p->tim, p->seq);
    module* below = m->below;
    below->stop(below);
    p->flags0 &= uint8_t(~kDlStarted);
    qflush(p->input);
    qflush(p->assembly);
    flist_flush(p->received);
    flist_flush(p->parked);
    p->parked_head = p->parked_count = 0;
    fl_free_all(p->tosend);
    fl_free_all(p->unacked);
    if (p->replies) clist_free_hook(p->replies);
    p->replies = nullptr;
    return 0;
}

int32_t wait_below(module* m, int32_t seconds) {
    module* below = m->below;
    if (below->eof(below)) return 1;
    return below->wait(below, seconds);
}

int32_t dl_nread(module* m) {
    dl_private* p = dl_priv(m);
    (void)dl_poll(m);
    if (p->received->total != 0) return p->received->total;
    if ((p->flags & kDlFlagDead) || m->below->nread(m->below) < 0) return -1;
    return 0;
}

int32_t dl_read(module* m, uint8_t* buffer, int32_t n) {
    dl_private* p = dl_priv(m);
    if (n <= 0) return 0;
    for (;;) {
        if (dl_poll(m) < 0) return -1;
        int got = fqread(p->received, buffer, n);
        if (got > 0) return got;
        int32_t waiting = dl_nread(m);
        if ((waiting == 0 && !(p->flags & kDlFlagBlock)) || waiting < 0) return 0;
        if (waiting > 0) continue;
        if (wait_below(m, kDlEnqSeconds) < 0) return -1;
    }
}

int32_t dl_readq(module* m, CLIST* q) {
    return fgetq(q, dl_priv(m)->received);
}

int32_t dl_writev(module* m, const mspan* spans, int32_t count) {
    dl_private* p = dl_priv(m);
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i) size += spans[i].length;
    comms_trace("dl: writev(%d bytes) r->seq=%d r->block=%d r->dgram=%d", size, p->send_seq,
                (p->flags & kDlFlagBlock) ? 1 : 0, (p->flags & kDlFlagDgram) ? 1 : 0);
    if (p->flags & kDlFlagDead) return -1;
    bool dgram = p->flags & kDlFlagDgram;
    if (!dgram && p->credits == 0) {
        if (!(p->flags & kDlFlagBlock)) return 0;
        while (p->credits <= 0) {
            // A dead link never gives credit back: stop waiting for it.
            if (p->flags & kDlFlagDead) return -1;
            if (m->below->eof(m->below)) return -1;
            if (dl_poll(m) < 0) return -1;
            if (p->credits > 0) break;
            if (p->flags & kDlFlagDead) return -1;
            // Once the visit ends, a far end that takes nothing more holds the goodbye no
            // longer than the drain would: it is not written.
            if (p->end_by != 0 && now_seconds() > p->end_by) return 0;
            if (wait_below(m, p->end_by != 0 ? 1 : kDlEnqSeconds) < 0) {
                // The player's cancel while the visit ends gives up the drain as well.
                if (p->end_by != 0) p->end_by = kDlEndGivenUp;
                return -1;
            }
        }
    }
    auto* f = static_cast<dl_frame*>(clist_alloc_hook(sizeof(dl_frame) + 2 * size_t(size) + 7));
    if (!f) return -1;
    f->next = nullptr;
    f->stamp = 0;
    f->retries = 0;
    if (dgram) {
        f->seq = kDlDatagram;
    } else {
        f->seq = p->send_seq;
        p->send_seq = uint8_t((p->send_seq + 1) & 0x7F);
    }
    int32_t n = 0;
    f->bytes[n++] = kDlDle;
    f->bytes[n++] = kDlStx;
    f->bytes[n++] = f->seq;
    uint16_t crc = f->seq;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = 0; j < spans[i].length; ++j) {
            uint8_t b = spans[i].data[j];
            f->bytes[n++] = b;
            if (b == kDlDle) f->bytes[n++] = b;
            crc = dl_crc_byte(crc, b);
        }
    }
    f->bytes[n++] = kDlDle;
    f->bytes[n++] = kDlEtx;
    f->bytes[n++] = uint8_t(crc & 0xFF);
    f->bytes[n++] = uint8_t(crc >> 8);
    f->length = n;
    f->written = 0;
    f->size = size;
    if (!dgram) p->credits -= 1;
    fl_append(p->tosend, f);
    if (dl_poll(m) < 0) return -1;
    return size;
}

int32_t dl_write(module* m, const uint8_t* bytes, int32_t n) {
    mspan span{bytes, n};
    return dl_writev(m, &span, 1);
}

int32_t dl_poll_op(module* m) {
    return dl_poll(m);
}
int32_t dl_wait(module* m, int32_t seconds) {
    return wait_below(m, seconds);
}
void dl_spare(module*) {}
int32_t dl_block(module* m, int32_t on) {
    int32_t r = m->below->block(m->below, on);
    if (r < 0) return -1;
    dl_private* p = dl_priv(m);
    if (r)
        p->flags |= kDlFlagBlock;
    else
        p->flags &= uint8_t(~kDlFlagBlock);
    return r ? 1 : 0;
}
int32_t dl_dgram(module* m, int32_t on) {
    dl_private* p = dl_priv(m);
    if (on)
        p->flags |= kDlFlagDgram;
    else
        p->flags &= uint8_t(~kDlFlagDgram);
    return on ? 1 : 0;
}
int32_t dl_txroom(module* m) {
    dl_private* p = dl_priv(m);
    (void)dl_poll(m);
    if (p->flags & kDlFlagDead) return -1;
    return p->credits > 0 ? 1 : 0;
}

} // namespace

struct module* dl_create() {
    module* m = module_alloc();
    if (!m) return nullptr;
    m->push = dl_push;
    m->pop = dl_pop;
    m->start = dl_start;
    m->stop = dl_stop;
    m->read = dl_read;
    m->readq = dl_readq;
    m->write = dl_write;
    m->writev = dl_writev;
    m->poll = dl_poll_op;
    m->nread = dl_nread;
    m->wait = dl_wait;
    m->spare = dl_spare;
    m->block = dl_block;
    m->dgram = dl_dgram;
    m->txroom = dl_txroom;
    module_pass_down(m);
    return m;
}

void dl_destroy(module* m) {
    module_free(m);
}

int32_t dl_check(stream* s, module* m) {
    return module_on_stream(s, m) ? 0 : -1;
}

int32_t dl_reset(stream* s, module* m) {
    if (!module_on_stream(s, m)) return -1;
    dl_private* p = dl_priv(m);
    // Frames not yet acknowledged go out again under the new numbers: left under the old ones,
    // the peer (now expecting 0) would refuse them as ahead for ever.
    (void)requeue_unacked(p);
    p->stalls = 0;
    p->went_back = false;
    uint8_t seq = 0;
    for (dl_frame* f = p->tosend.first; f; f = f->next) {
        if (f->seq == kDlDatagram) continue;
        set_frame_seq(f, seq);
        seq = uint8_t((seq + 1) & 0x7F);
    }
    p->send_seq = seq;
    p->expected = 0;
    // An ENQ that arrives before the peer's first renumbered frame must make it send that
    // frame, not be told it arrived.
    p->last_reply = kDlReplyNak;
    return 0;
}

int32_t dl_end(stream* s, module* m) {
    if (!module_on_stream(s, m)) return -1;
    dl_private* p = dl_priv(m);
    if (p->end_by == 0) p->end_by = now_seconds() + kDlDrainSeconds;
    return 0;
}

int32_t dl_give_up(stream* s, module* m) {
    if (!module_on_stream(s, m)) return -1;
    dl_priv(m)->end_by = kDlEndGivenUp;
    return 0;
}

int32_t dl_drain(stream* s, module* m) {
    if (!module_on_stream(s, m)) return -1;
    dl_private* p = dl_priv(m);
    module* below = m->below;
    if (p->end_by == kDlEndGivenUp) return kDlDrainGivenUp;
    const int32_t until = p->end_by != 0 ? p->end_by : now_seconds() + kDlDrainSeconds;
    while (p->tosend.first || p->unacked.first || (p->replies && p->replies->count > 0)) {
        // Time is looked at first: a goodbye may have used it all up already.
        if (now_seconds() > until) return -1;
        // A cancelled wait (the player's Cancel, or Ctrl-C) ends the drain: the hang-up
        // follows at once.
        if (below->wait(below, 1) < 0) {
            p->end_by = kDlEndGivenUp;
            return kDlDrainGivenUp;
        }
        if (dl_poll(m) < 0) return -1;
        if (below->eof(below)) return -1;
        if (p->flags & kDlFlagDead) return -1;
    }
    return 0;
}
