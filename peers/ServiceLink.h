// The test service's end of the data link. It is written apart from the client's link module
// on purpose: the two share only the frame check, so a mistake in one is not mirrored by the
// other and shows up as a failed exchange. Plain C++ containers; no sockets here, so tests
// drive it byte by byte with the test clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <utility>
#include <vector>

// Faults the service can be told to inject. Frame numbers count from 1; 0 or empty means never.
struct LinkFaults {
    std::vector<int> nak_frames;       // NAK these arrivals of an in-order frame (1: the first)
    bool nak_all = false;              // answer every received data frame with NAK
    std::vector<int> drop_frames;      // leave these outgoing frame transmissions off the line
    std::vector<int> drop_frames_in;   // lose these incoming frames whole (1: the first)
    std::vector<int> corrupt_frames;   // flip a payload bit in these transmissions
    std::vector<int> duplicate_frames; // send these transmissions twice
    std::vector<int> drop_acks;        // leave these outgoing ACKs off the line
    std::vector<int> drop_bytes_out;   // drop these bytes of the outgoing stream
    std::vector<int> flip_bytes_out;   // flip bit 0 of these bytes of the outgoing stream
    std::vector<int> drop_bytes_in;    // drop these bytes of the incoming stream
    std::vector<int> flip_bytes_in;    // flip bit 0 of these bytes of the incoming stream
    uint32_t delay_ms = 0;             // hold every outgoing byte this long
    int silent_after = 0;              // after this many frames received, answer nothing more
    int ack_only_from = 0;             // from this frame received on (1: the first), take none
                                       // but acknowledge each: the far end never answers
    int drop_line_after = 0;           // after this many frames received, drop the line
    double bit_error_rate = 0;         // random bit errors on both directions
    uint32_t seed = 1;
};

struct LinkCounters {
    int frames_in = 0;     // data frames accepted
    int bad_crc = 0;       // frames refused for their check
    int ahead = 0;         // frames refused as ahead of the expected number
    int duplicates = 0;    // frames seen again and acknowledged again
    int naks_in = 0;       // NAKs received
    int acks_in = 0;       // ACKs received, an answer to an ENQ among them
    int enqs_in = 0;       // ENQs received
    int enqs_out = 0;      // ENQs sent
    int go_backs = 0;      // retransmissions of the window
    int transmissions = 0; // data frames written, first sends and resends
    int acks_out = 0;
    int noise = 0;   // bytes between frames: line noise
    int too_big = 0; // frames longer than kMaxPayload, refused
    int fillers = 0; // fillers that gave a game's line back
};

class ServiceLink {
  public:
    static constexpr int kWindow = 3;
    static constexpr uint32_t kEnqMs = 4000;
    static constexpr int kDeadAfter = 7;
    // While the peer's client is away in a game it reads nothing: what it has not acknowledged
    // is asked after this seldom, and the link never gives up on it.
    static constexpr uint32_t kAwayEnqMs = 2 * 60 * 1000;
    // The longest payload a frame carries: one frame of the message framing. The bytes of a
    // longer frame are not kept, and the frame is refused when it ends (if it ever does).
    static constexpr size_t kMaxPayload = 2098;
    // After a game that had the line the client gives it back with its filler: four blocks of
    // 256 bytes of this value, straight onto the line, below its link.
    static constexpr uint8_t kFillerByte = 0x57;
    static constexpr int kFillerBytes = 4 * 256;

    explicit ServiceLink(const LinkFaults& faults = {});

    // Bytes from the line, in order; now is the clock in milliseconds.
    void receive(const uint8_t* data, size_t n, uint64_t now_ms);
    // Queues one payload as one frame (datagram: unnumbered). The backlog is unbounded; at most
    // three numbered frames are on the line unacknowledged.
    void send(const uint8_t* data, size_t n, bool datagram = false);
    // Runs the timers and the transmitter; returns the bytes due on the line by now.
    std::vector<uint8_t> output(uint64_t now_ms);
    // When output() next has something to do unasked: a probe, a delayed byte, or 0 for what
    // is waiting to go now; UINT64_MAX when nothing but the line can bring it work.
    uint64_t nextDueMs() const;
    // The next payload delivered in order; false when none is waiting.
    bool take(std::vector<uint8_t>& payload);
    // Both numberings start again at 0, as after a confirmed log-on: frames arriving from now
    // on, and frames sent after those already queued.
    void resetNumbering();

    // Asks the peer's link where it stands (an ENQ) without waiting for anything: its answer,
    // an ACK or a NAK, shows in the counters once its link reads the line again.
    void enquire();

    // The peer's client is away in a game and reads nothing until it is back: probes of what
    // it has not acknowledged go out each kAwayEnqMs, never giving up. With lineLent the game
    // has the line once every frame queued so far has gone out, and from then on nothing at
    // all is written on it: no frame, no reply, no probe.
    void peerAway(bool lineLent);
    // The client reads its line again: the link is as it was before, its probes from now on.
    void peerBack(uint64_t now_ms);
    // While a game has the line its bytes are the game's: the link reads them only for the
    // filler, which gives the line back (counters().fillers), and for what the client's own
    // link may still say there (its launch failed, or it spoke before it took Pnowplay): an ACK
    // of a frame on the line, and a frame of the next number with its check right whose payload
    // this finds the client's. Nothing else the game sends starts a frame, is answered or
    // counts; a game that ends in half a frame leaves nothing of it behind the filler.
    void setClientsPayload(std::function<bool(const std::vector<uint8_t>&)> check) {
        m_clientsPayload = std::move(check);
    }
    // True while the line's bytes are the game's.
    bool gameLine() const { return m_gameLine; }

    // Numbered frames queued so far, and of them those the peer has acknowledged: the frame
    // queued as the nth is with the peer's link once framesAcked() reaches n.
    uint64_t framesQueued() const { return m_framesQueued; }
    uint64_t framesAcked() const { return m_framesAcked; }
    // Watches the frame queued last: how many frames the peer has sent since its link took
    // that one (frames it wrote once it had read it), or -1 while it has not acknowledged it.
    void watchLastFrame();
    int framesSinceWatched() const;

    // Frees everything queued both ways, for a line that is gone.
    void release();

    bool idle() const; // nothing queued, unacknowledged or waiting to go out
    // Memory taken by what waits to reach the peer (queued, on the line unacknowledged, or
    // due out), each frame and each delayed byte at what it costs to hold.
    size_t queuedBytes() const;
    // What a frame of this many payload bytes costs in the queue.
    static size_t costOf(size_t payload);
    // Bytes the receiver holds: the frame being received and payloads not yet taken.
    size_t receivedBytes() const;
    bool dead() const { return m_dead; }
    bool lineDropped() const { return m_dropLine; }
    bool silent() const { return m_silent; }
    const LinkCounters& counters() const { return m_counters; }
    uint8_t sendSeq() const { return m_sendSeq; }
    uint8_t expected() const { return m_expected; }

  private:
    enum class Rx { Idle, Seq, Payload, CrcLo, CrcHi };
    struct Frame {
        uint8_t seq;
        std::vector<uint8_t> payload;
        bool renumber = false; // not a frame: numbering starts again from here
        bool onLine = false;   // has gone out at least once
    };
    struct Timed {
        uint64_t due_ms;
        uint8_t byte;
    };
    static constexpr int kNak = 0x100; // reply codes: 0..128 ACK n, kNak, kEnq
    static constexpr int kEnq = 0x101;

    void rxByte(uint8_t c);
    // Takes bytes of a line that is the client's with no fault on the way in, a run of them
    // at a time where it can; how many it took (at least one).
    size_t rxBytes(const uint8_t* data, size_t n);
    void gameByte(uint8_t c); // one byte while the line is the game's
    // Whether the frame just received can be the client's while the game has the line.
    bool clientsFrame() const;
    void keep(uint8_t c); // one payload byte of the frame being received
    void keep(const uint8_t* data, size_t n);
    void frameDone();
    void refuse(int ahead); // a frame not taken: bad (0) or this far ahead of the expected
    void handleAck(uint8_t n);
    void goBack();
    void reply(int code);
    void emit(const std::vector<uint8_t>& bytes);
    void emitFrame(const Frame& frame);
    bool hits(const std::vector<int>& list, int ordinal) const;
    bool randomError();

    LinkFaults m_faults;
    LinkCounters m_counters;
    std::mt19937 m_rng;
    // Faults on the bytes that come in and those that go out (a byte's drop or flip, bit
    // errors): without them a byte goes through no check of theirs.
    bool m_faultsIn = false;
    bool m_faultsOut = false;
    uint64_t m_now = 0;

    // receiver
    Rx m_rx = Rx::Idle;
    bool m_dle = false;
    bool m_ackNext = false;
    uint8_t m_rxSeq = 0;
    uint16_t m_rxCrc = 0;
    std::vector<uint8_t> m_rxPayload;
    bool m_rxTooBig = false; // the frame being received outgrew kMaxPayload
    uint8_t m_expected = 0;
    int m_lastReply = kNak; // what an ENQ is answered with
    std::deque<std::vector<uint8_t>> m_delivered;
    int m_framesSeen = 0;      // complete frames received, good or bad
    int m_inOrder = 0;         // frames that arrived with the expected number
    bool m_nakPending = false; // a NAK went out for the current gap
    int m_refusedSinceNak = 0; // frames refused since, without another NAK
    int m_aheadSinceNak = 0;   // the furthest ahead a refused frame has been since
    int m_bytesIn = 0;

    // transmitter
    std::deque<Frame> m_backlog; // not yet numbered
    std::deque<Frame> m_window;  // numbered, oldest first
    size_t m_frameCost = 0;      // of the frames of both
    size_t m_nextSend = 0;       // frames of the window already on the line
    uint8_t m_sendSeq = 0;
    uint64_t m_stamp = 0;    // when the oldest frame on the line was (re)sent or last probed
    int m_probes = 0;        // ENQs without progress
    bool m_probeOut = false; // an ENQ went out and its answer has not come yet
    int m_framesIn = 0;      // complete frames that reached the receiver, lost ones too
    std::deque<int> m_replies;
    std::deque<Timed> m_out;
    int m_bytesOut = 0;
    int m_acksOut = 0;
    bool m_dead = false;
    bool m_silent = false;
    bool m_dropLine = false;

    // the peer away in a game
    bool m_away = false;
    bool m_lending = false;      // the line goes to the game once frame m_lendAfter is out
    bool m_lent = false;         // the game has it: nothing is written
    uint64_t m_queuedAll = 0;    // frames queued so far, datagrams too
    uint64_t m_putOn = 0;        // of them, those that have gone out at least once
    uint64_t m_lendAfter = 0;    // m_queuedAll when the line was lent
    uint64_t m_framesQueued = 0; // numbered frames queued so far
    uint64_t m_framesAcked = 0;  // of them, those acknowledged
    uint64_t m_watched = 0;      // the frame watched (its place in m_framesQueued), 0 none
    int m_framesAtWatched = -1;  // frames_in when the peer acknowledged it, -1 not yet
    bool m_gameLine = false;     // what comes from the line is the game's, until the filler
    int m_fillerRun = 0;         // filler bytes in a row, the last byte read among them
    std::function<bool(const std::vector<uint8_t>&)> m_clientsPayload;
};
