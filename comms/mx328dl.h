// The data link: the top module of the stream. Every write becomes one frame with a sequence
// number and a check; at most three numbered frames are unacknowledged at a time; the receiver
// acknowledges each frame, bad or missing frames are sent again go-back-N style, and silence
// is probed with ENQ every 4 seconds until the link is declared dead. Received frames are
// handed up in order as a stream of bytes. Everything runs when somebody polls, reads or waits.
#pragma once
#include "comms/cbuf.h"
#include "comms/clist.h"
#include "comms/stream.h"

#include <cstdint>

// One outgoing frame, encoded once; a resend writes the same bytes again.
struct dl_frame {
    dl_frame* next;
    int32_t stamp;   // seconds: when it was written, or last probed
    int32_t retries; // ENQ time-outs since it was written
    uint8_t seq;     // 0..127, or 128 for a datagram
    int32_t length;  // encoded bytes
    int32_t written; // bytes of it already on the line
    int32_t size;    // payload bytes
    uint8_t bytes[]; // DLE STX seq payload DLE ETX crc-lo crc-hi
};

struct dl_frame_list {
    dl_frame* first;
    dl_frame* last;
};

// Flags of dl_private::flags0.
constexpr uint8_t kDlStarted = 0x01; // between dl_start and dl_stop

// Flags of dl_private::flags.
constexpr uint8_t kDlFlagDle = 0x01;      // the last byte received was a DLE
constexpr uint8_t kDlFlagOverflow = 0x02; // the frame being received did not fit
constexpr uint8_t kDlFlagAckNum = 0x04;   // the next byte is the number of an ACK
constexpr uint8_t kDlFlagBlock = 0x08;    // writes and reads wait
constexpr uint8_t kDlFlagDgram = 0x10;    // writes go out unnumbered
constexpr uint8_t kDlFlagDead = 0x20;     // the link is given up

// States of dl_private::state, the receiver's place in a frame.
constexpr uint8_t kDlRxIdle = 0;    // between frames
constexpr uint8_t kDlRxSeq = 1;     // after DLE STX: the number comes next
constexpr uint8_t kDlRxPayload = 2; // in the payload, up to DLE ETX
constexpr uint8_t kDlRxCrcLow = 3;  // after DLE ETX: the check's low byte
constexpr uint8_t kDlRxCrcHigh = 4; // the check's high byte ends the frame

// Reply codes in the reply ring: 0..127 ACK n.
constexpr int kDlReplyNak = 0x81;
constexpr int kDlReplyEnq = 0x82;
constexpr int kDlReplyRing = 3 + 16;

constexpr int kDlWindow = 3;
constexpr int kDlEnqSeconds = 4;
constexpr int kDlDrainSeconds = 11;
constexpr int32_t kDlEndGivenUp = -1;   // dl_private::end_by once a cancel gave up the ending
constexpr int32_t kDlDrainGivenUp = -2; // dl_drain's answer once a cancel gave the ending up
// Go-backs in a row without a single frame acknowledged before the link is given up: a peer
// that refuses everything must not keep us sending for ever.
constexpr int kDlMaxRequeues = 32;

struct dl_private {
    uint8_t flags0;        // kDlStarted
    CLIST* input;          // raw bytes from below, not yet looked at
    CLIST* assembly;       // the payload of the frame being received
    frame_pool* frames;    // where the received and parked lists keep their payloads
    flist* received;       // payloads taken in order, waiting to be read
    uint8_t send_seq;      // number of the next frame written, 0..127
    int32_t requeues;      // go-backs since the start
    int32_t frames_in;     // numbered frames accepted
    int32_t crc;           // frames dropped for a bad check
    int32_t big;           // frames dropped for want of room
    int32_t tim;           // probes (ENQ) sent after a time-out
    int32_t seq;           // frames that arrived ahead of the expected number
    uint8_t state;         // kDlRx*: where the receiver is in a frame
    uint8_t flags;         // kDlFlag*
    uint8_t rx_seq;        // number of the frame being received
    uint16_t rx_crc;       // check over the frame being received, its own check bytes included
    uint16_t rx_len;       // payload bytes of the frame being received
    dl_frame_list tosend;  // frames written and not yet wholly on the line
    dl_frame_list unacked; // frames on the line, waiting for their ACK
    cbuf* replies;         // ACK, NAK and ENQ codes owed to the peer, sent ahead of data
    int32_t last_reply;    // what an ENQ from the peer is answered with
    int32_t expected;      // number of the next frame to accept, 0..127
    int32_t credits;       // frames that may still go out before an ACK (the window left)
    // Frames that arrived intact while earlier ones were still unread. They are judged
    // against the expected number only once the reader has caught up, so a renumbering
    // asked for by the message just read applies to every frame after it.
    flist* parked;
    struct {
        uint8_t seq;            // its number
        uint16_t len;           // its payload bytes
        uint16_t sum;           // its check
    } parked_info[kPoolFrames]; // number, length and check of each parked frame, a ring
    int32_t parked_head;        // the oldest entry of parked_info
    int32_t parked_count;       // entries of parked_info in use
    CLIST* scratch;             // a parked payload while it is judged
    int32_t stalls;             // go-backs since the last frame was acknowledged
    // Set by a go-back; cleared once a frame first sent after it is acknowledged, or a probe
    // goes out (its answer may have to send the window again).
    bool went_back;
    uint8_t back_from;  // the oldest frame the last go-back sent again
    uint8_t back_count; // frames from back_from on that were on the line at that go-back
    // The last frames taken, to know a copy of one again even across a renumbering, when its
    // number alone no longer tells.
    struct {
        int32_t seq;  // its number; -1: none
        uint16_t len; // its payload bytes
        uint16_t sum; // its check
    } recent[kDlWindow];
    int32_t recent_next; // the entry of recent written next
    uint16_t rx_sum;     // check computed over the payload of the frame being received
    // Seconds: once the visit ends, when the link stops waiting for room in the window and for
    // the acknowledgement of what it holds; 0 while the visit goes on; kDlEndGivenUp once a
    // cancel ended that wait.
    int32_t end_by;
};

struct module* dl_create();
void dl_destroy(module* m);

// Both ends number from 0 again (the service has confirmed a log-on). 0, or -1 when m is not
// on s.
[[nodiscard]] int32_t dl_reset(struct stream* s, module* m);
// The visit ends: from now on a write waiting for room in the window and the drain that
// follows share the drain's 11 seconds. 0, or -1 when m is not on s.
[[nodiscard]] int32_t dl_end(struct stream* s, module* m);
// The player will not wait for the visit's end: what the link still has to send is not waited
// for any more (its drain answers kDlDrainGivenUp at once). 0, or -1 when m is not on s.
[[nodiscard]] int32_t dl_give_up(struct stream* s, module* m);
// Waits until everything written has been acknowledged, for at most 11 seconds (from dl_end,
// where it was called). 0; kDlDrainGivenUp when a cancelled wait (the player's, or Ctrl-C's)
// ended it or the ending had been given up already; -1 on time-out, a lost line, a failed poll
// or m not on s.
[[nodiscard]] int32_t dl_drain(struct stream* s, module* m);
[[nodiscard]] int32_t dl_check(struct stream* s, module* m);
int32_t dl_poll(module* m);
