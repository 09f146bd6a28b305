#include "comms/mdial.h"

#include "comms/mserial/mserial.h"
#include "comms/trace.h"
#include "platform/clock.h"
#include "platform/softint.h"

#include <cstring>

namespace {
mdial_private* mdial_priv(module* m) {
    return static_cast<mdial_private*>(m->priv);
}

constexpr uint64_t kDialSeconds = 24;
// How long the modem has to answer the key that gives a dial up: its NO CARRIER, or the rest
// of a CONNECT that was on its way.
constexpr uint64_t kGiveUpAnswerMs = 2000;

bool empty(const char* text) {
    return !text || !*text;
}

// How much of text is matched after byte c, given that its first `matched` characters were.
// The longest start of the text that ends the bytes seen counts, so a repeated first letter
// ("CCONNECT") or a broken match that begins a new one is not lost.
int32_t advance(const char* text, int32_t matched, char c) {
    for (int32_t k = matched + 1; k > 0; --k) {
        if (text[k - 1] != c) continue;
        if (std::memcmp(text, text + (matched - (k - 1)), size_t(k - 1)) == 0) return k;
    }
    return 0;
}

// Waits are measured in milliseconds, so that a wait of n seconds lasts n whole seconds
// wherever in a second it starts: the modem's escape needs a full second of quiet around "+++".
// Nor does one last longer: the wait below counts whole seconds of the clock, so its last turn
// is a look without waiting, and a second of guard time is not stretched to two.

// One byte from below, waiting no later than deadline_ms (now_ms being the clock as the caller
// last read it): 1 read, 0 nothing yet, -1 failure.
int32_t next_byte(module* below, char* c, uint64_t now_ms, uint64_t deadline_ms) {
    const bool lastTurn = deadline_ms < now_ms + 1000u;
    if (below->wait(below, lastTurn ? 0 : 1) < 0) return -1;
    int32_t n = below->nread(below);
    if (n < 0) return -1;
    if (n == 0) {
        // The look found nothing: the machine may let time pass until something can come.
        if (lastTurn) dos_release_time_slice();
        return 0;
    }
    uint8_t b;
    if (below->read(below, &b, 1) != 1) return -1;
    *c = char(b);
    return 1;
}

void write_text(module* m, const char* text) {
    if (empty(text)) return;
    module* below = m->below;
    (void)below->write(below, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
}

void write_cr(module* m) {
    module* below = m->below;
    uint8_t cr = 13;
    (void)below->write(below, &cr, 1);
}

// Holds the stream's waits against the idle routine's cancel while it lives: a press on
// Cancel or Ctrl-C that ends a dial or a request must not leave the call up half hung up.
class Hold {
  public:
    explicit Hold(module* m) : m_stream(m->stream) {
        if (m_stream) ++m_stream->holding;
    }
    ~Hold() {
        if (m_stream) --m_stream->holding;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    stream* m_stream;
};

// Whether the call has gone under us: the port saw the carrier drop, and it is still off (the
// drop seen may be that of an earlier try's call, hung up before this one came up). Then what
// the port still holds to send is dropped: nothing more goes to a line that is not there.
bool call_gone(module* m) {
    module* below = m->below;
    if (below->eof(below) == 0 || mserial_carrier(below) != 0) return false;
    (void)mserial_discard(below);
    return true;
}

// Back to command mode and on-hook: 0, or 1 when the modem did not answer. Every wait in it
// has its own time limit, and no key cuts one short. The escape needs its guard time of
// quiet from the computer: what the port still holds goes out first, then the quiet second.
// Once "+++" has gone, ATH follows whether or not its OK came: a modem whose answer was lost
// is back in command mode all the same. A call that goes meanwhile has nothing left to hang
// up: no escape and no ATH follow it.
int32_t escape_and_hang_up(module* m) {
    Hold hold(m);
    (void)mserial_flush(m->below);
    (void)expect(m, "ZZZZ", 1); // a second of guard time, dropping what comes
    if (call_gone(m)) return 0;
    write_text(m, "+++");
    const bool escaped = expect(m, "OK", 2) == 0;
    if (call_gone(m)) return 0;
    write_text(m, "ATH\r");
    if (expect(m, "OK", 2) != 0 || !escaped) return 1;
    return 0;
}

// The dial's result words, matched across its wait and the look at the modem's answer after a
// give-up: a word half read when a wait ended is finished by the bytes still coming.
const char* const kResultWords[] = {"CONNECT", "BUSY", "NO CARRIER", "NO DIAL TONE"};
constexpr int32_t kResultCount = 4;
constexpr int32_t kConnectWord = 0;

// Takes byte c into each text's progress in cursors: the index of the first text it
// completes, or -1.
int32_t match_byte(const char* const* texts, int32_t count, int32_t* cursors, char c) {
    comms_trace("expectn(s) read %c", c);
    for (int32_t i = 0; i < count; ++i) {
        comms_trace("\tMatching against %s<%s>", texts[i] + cursors[i], texts[i]);
        cursors[i] = advance(texts[i], cursors[i], c);
        if (texts[i][cursors[i]] == '\0') return i;
    }
    return -1;
}

// The index of the first of texts to be completed before the clock reaches deadline_ms, each
// text's progress kept in cursors; -1 on time-out or failure.
int32_t match_words(module* m, const char* const* texts, int32_t count, int32_t* cursors,
                    uint64_t deadline_ms) {
    module* below = m->below;
    for (;;) {
        const uint64_t now = pc_ticks_ms();
        if (now >= deadline_ms) {
            comms_trace("expectn time out");
            return -1;
        }
        char c;
        int32_t r = next_byte(below, &c, now, deadline_ms);
        if (r < 0) return -1;
        if (r == 0) continue;
        const int32_t word = match_byte(texts, count, cursors, c);
        if (word >= 0) return word;
    }
}

// The same over the bytes that have come already, read without waiting.
int32_t match_waiting(module* m, const char* const* texts, int32_t count, int32_t* cursors) {
    module* below = m->below;
    while (below->nread(below) > 0) {
        uint8_t b;
        if (below->read(below, &b, 1) != 1) return -1;
        const int32_t word = match_byte(texts, count, cursors, char(b));
        if (word >= 0) return word;
    }
    return -1;
}

// A dial given up (no result word in time, or the player's Cancel). A call that came up as
// the wait ended is hung up. Otherwise a key ends a number that still rings, and the modem
// answers it; a call that came up meanwhile answers with the rest of its CONNECT, or with
// nothing of the modem's own, the key having gone to the far end as data: that call is hung
// up too. A wait cut short (a Cancel or Ctrl-C, or a line gone), the dial's own or the one for
// that answer, is not waited out: as before any other hang-up, the key is sent, and the
// carrier then tells whether a call is up to hang up.
void give_up_dial(module* m, int32_t* cursors, bool cut_short) {
    int32_t word = match_waiting(m, kResultWords, kResultCount, cursors);
    if (word >= 0) {
        if (word == kConnectWord) (void)escape_and_hang_up(m);
        return;
    }
    write_cr(m);
    if (!cut_short) {
        const uint64_t deadline = pc_ticks_ms() + kGiveUpAnswerMs;
        word = match_words(m, kResultWords, kResultCount, cursors, deadline);
        cut_short = word < 0 && pc_ticks_ms() < deadline;
    }
    if (cut_short) {
        // The key must have reached the modem before its carrier can tell what the key did:
        // with none, the number rang and the key gave it up.
        {
            Hold hold(m);
            (void)mserial_flush(m->below);
        }
        word = match_waiting(m, kResultWords, kResultCount, cursors);
        if (word < 0 && mserial_carrier(m->below) == 0) return;
    }
    if (word < 0 || word == kConnectWord) (void)escape_and_hang_up(m);
}

int32_t dial(module* m) {
    mdial_private* p = mdial_priv(m);
    int32_t remembered = -1;
    bool online = false;
    for (int tries = 0; tries < 3; ++tries) {
        // Still connected from a try whose prompt never came: the dial command would go to
        // the far end as data, so put the modem back on-hook first.
        if (online) {
            (void)escape_and_hang_up(m);
            online = false;
        }
        // The carrier's drop that hang-up left (or a far end's) was that call's: the port
        // must not take this try's quiet ringing for a lost line.
        (void)mserial_new_call(m->below);
        write_text(m, p->dial);
        write_text(m, p->number);
        write_cr(m);
        int32_t cursors[kResultCount] = {};
        const uint64_t deadline = pc_ticks_ms() + kDialSeconds * 1000u;
        switch (match_words(m, kResultWords, kResultCount, cursors, deadline)) {
        case 0:
            if (empty(p->prompt)) return 0;
            switch (expect(m, p->prompt, 15)) {
            case 0:
                return 0;
            case -1:
                (void)escape_and_hang_up(m);
                return -1;
            default:
                online = true;
                break;
            }
            break;
        case 1:
            return kMdialBusy;
        case 2:
            remembered = kMdialNoCarrier;
            break;
        case 3:
            return kMdialNoDialTone;
        default:
            give_up_dial(m, cursors, pc_ticks_ms() < deadline);
            return -1;
        }
    }
    // The last try's prompt never came: its call is still up.
    if (online) (void)escape_and_hang_up(m);
    return remembered;
}

int32_t md_push(module* m, stream* s) {
    auto* p = static_cast<mdial_private*>(clist_alloc_hook(sizeof(mdial_private)));
    std::memset(p, 0, sizeof *p);
    m->priv = p;
    module_link(m, s);
    return 0;
}
int32_t md_pop(module* m, stream* s) {
    module_unlink(m, s);
    clist_free_hook(m->priv);
    m->priv = nullptr;
    return 0;
}
int32_t md_start(module* m) {
    mdial_private* p = mdial_priv(m);
    if (p->flags & 1) return -1;
    int32_t r = m->below->start(m->below);
    if (r != 0) return r;
    p->flags |= 1;
    m->descriptor = m->below->descriptor;
    m->descriptor2 = m->below->descriptor2;
    return 0;
}
int32_t md_stop(module* m) {
    mdial_private* p = mdial_priv(m);
    if (!(p->flags & 1)) return -1;
    m->below->stop(m->below);
    p->flags &= uint8_t(~1);
    return 0;
}

int32_t md_connect(module* m) {
    mdial_private* p = mdial_priv(m);
    if (m->below->connect(m->below) < 0) return -1;
    if (!empty(p->init)) {
        int tries = 0;
        for (; tries < 3; ++tries) {
            write_text(m, p->init);
            write_cr(m);
            int32_t r = expect(m, "OK", 3);
            if (r == 0) break;
            if (r < 0) return -1;
        }
        if (tries == 3) return -1;
    }
    write_text(m, "at\r");
    // Whether the modem answers is not looked at, but a failed wait is the player's Cancel (or
    // a port gone): the dial must not go on past it.
    if (expect(m, "OK", 3) < 0) return -1;
    if (!empty(p->number)) {
        int32_t r = dial(m);
        if (r != 0) return r;
    }
    if (empty(p->command)) return 0;
    for (int tries = 0; tries < 3; ++tries) {
        write_text(m, p->command);
        write_cr(m);
        if (empty(p->reply)) return 0;
        int32_t r = expect(m, p->reply, 25);
        if (r == 0) return 0;
        if (r < 0) break;
    }
    // The call is up, but the terminal server never answered the command, or the wait for
    // its answer was cancelled.
    if (!empty(p->number)) (void)escape_and_hang_up(m);
    return -1;
}

int32_t md_hangup(module* m) {
    mdial_private* p = mdial_priv(m);
    if (!(p->flags & 1)) return -1;
    int32_t r = escape_and_hang_up(m);
    if (r != 0) return r;
    return m->below->hangup(m->below);
}

void md_spare(module*) {}
int32_t md_block(module* m, int32_t on) {
    int32_t r = m->below->block(m->below, on);
    if (r < 0) return -1;
    return r != 0 ? 1 : 0;
}
int32_t md_dgram(module*, int32_t on) {
    return on != 0 ? 1 : 0;
}

} // namespace

int32_t expect(module* m, const char* text, int32_t seconds) {
    comms_trace("expect(%s)", text);
    module* below = m->below;
    uint64_t deadline = pc_ticks_ms() + uint64_t(seconds) * 1000u;
    int32_t matched = 0;
    int32_t length = int32_t(std::strlen(text));
    if (length == 0) return 0;
    for (;;) {
        const uint64_t now = pc_ticks_ms();
        if (now >= deadline) {
            comms_trace("expect time out");
            return 1;
        }
        char c;
        int32_t r = next_byte(below, &c, now, deadline);
        if (r < 0) return -1;
        if (r == 0) continue;
        if (c != text[matched])
            comms_trace("expect: but found a '%c' when expecting a '%c'", c, text[matched]);
        matched = advance(text, matched, c);
        if (matched == length) {
            comms_trace("expect: matched '%s'", text);
            return 0;
        }
    }
}

int32_t expectn(module* m, const char* const* texts, int32_t count, int32_t seconds) {
    auto* cursors = static_cast<int32_t*>(clist_alloc_hook(sizeof(int32_t) * size_t(count)));
    if (!cursors) return -1;
    for (int32_t i = 0; i < count; ++i) cursors[i] = 0;
    const int32_t result =
        match_words(m, texts, count, cursors, pc_ticks_ms() + uint64_t(seconds) * 1000u);
    clist_free_hook(cursors);
    return result;
}

struct module* mdial_create() {
    module* m = module_alloc();
    if (!m) return nullptr;
    m->push = md_push;
    m->pop = md_pop;
    m->start = md_start;
    m->stop = md_stop;
    m->connect = md_connect;
    m->hangup = md_hangup;
    m->spare = md_spare;
    m->block = md_block;
    m->dgram = md_dgram;
    module_pass_down(m);
    return m;
}

void mdial_destroy(module* m) {
    module_free(m);
}

int32_t mdial_configure(stream* s, module* m, const char* init, const char* number,
                        const char* dial, const char* prompt, const char* command,
                        const char* reply) {
    if (!module_on_stream(s, m)) return -1;
    mdial_private* p = mdial_priv(m);
    p->init = init;
    p->number = number;
    p->dial = dial;
    p->prompt = prompt;
    p->command = command;
    p->reply = reply;
    return 0;
}
