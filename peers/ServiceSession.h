// One connection of the test service: its data link, its framing, and the service's side of
// the link log-on. It answers Clogin_begin with Plogin_ack, starts both link numberings again
// as the client does on that answer, sends Phello, and answers Cdisconnect. No sockets here:
// the server feeds it bytes and sends what it returns.
#pragma once
#include "peers/History.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"

#include <cstdint>
#include <string>
#include <vector>

class Message;

struct SessionOptions {
    LinkFaults faults;
    bool hello_at_once = false; // Phello right behind Plogin_ack, not once it is acknowledged
    int16_t available = 1;      // Phello's available: 0 says the service is unavailable
    std::string trace_nickname;
    bool refuse_login = false; // answer Plogin_nak
    std::string content_dir;   // pages, pictures and files served; empty for the demo's own
    // A page or picture whose serving ends the line: once the client has acknowledged all of
    // it, the line is dropped (empty: never).
    std::string drop_line_after_serving;
    // Messages of these kinds (default bodies, no addresses) go to the client once its player
    // has signed on: kinds the service never sends, for tests of a client that must not take
    // them from the line.
    std::vector<uint16_t> send_after_logon;
    // Before the chunks of the page or picture at this address, one piece of a file named
    // file_before_name and its end (empty: never), for tests of a download refused while a
    // page is still arriving.
    std::string file_before_address;
    std::string file_before_name;
    // The spoil_at-th message sent on the line (1: the first; 0: none) goes out spoiled, and
    // the line ends behind it: as a kind the client does not know, or with its frame's
    // checksum wrong. For tests of a client that must see the end whatever came last.
    enum class Spoil { UnknownKind, BadChecksum };
    int spoil_at = 0;
    Spoil spoil = Spoil::UnknownKind;
};

// What a connection's requests waited through, as the server measured it: from the start of
// the turn before the one that read them (the earliest they can have come, as every turn reads
// every line) to the end of the turn that answered the last of them. A request answered in the
// turn that read it waited through 2 turns, and one more for each turn's work of the
// connection's own that came before it; the work and the bytes are what the service did
// meanwhile for the other connections. The most of any one wait, for the tests and the log: a
// figure of the service's own, whatever the machine's speed.
struct Waited {
    uint64_t turns = 0;
    uint64_t work = 0;   // messages answered and rows looked through (ServiceSession's work)
    uint64_t bytes = 0;  // bytes read from the lines
    uint64_t queued = 0; // bytes queued for the lines: answers, notices and the link's own
    uint64_t own = 0;    // the work done for the connection itself meanwhile
};

class ServiceSession {
  public:
    // The work one turn of a connection may do: each message counts one, and a request that
    // looks through rows counts each row it looks at. What is left waits for the next turn,
    // after every other connection has had its own.
    static constexpr size_t kWorkPerTurn = 20000;

    explicit ServiceSession(const SessionOptions& options = {});
    virtual ~ServiceSession() = default;
    // Its link asks its framing about what comes from a game's line.
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // The far end's address as the listener accepted it ("" when nobody said: a session a test
    // drives itself).
    void setPeerAddress(std::string address) { m_peerAddress = std::move(address); }
    const std::string& peerAddress() const { return m_peerAddress; }

    // Takes bytes from the line and answers what they bring, within the turn's work.
    void receive(const uint8_t* data, size_t n, uint64_t now_ms);
    // Answers what waits within the turn's work, and returns the line's bytes; the next
    // turn starts with the next call.
    std::vector<uint8_t> output(uint64_t now_ms);
    // When its turn next has something to do that its line has not brought (an answer still
    // to go, a probe, a deadline of its own): 0 for at once, UINT64_MAX for never.
    virtual uint64_t dueMs() const;
    // True while messages that arrived wait for a turn to be answered: no more is read from
    // the line until they have been.
    bool backlog() const { return m_framing.waiting() && m_hangUp.empty(); }
    // Sends one message to the client.
    void send(const Message& message);
    // Sends one game-data packet (header and payload as the client's packet routines write
    // them) to the client, as one frame of the link.
    void sendGamePacket(const std::vector<uint8_t>& packet);
    // The link payloads that arrived between message frames and could not begin one: the
    // client's game-data packets, in order.
    // The newest of them, within their history's bound.
    const std::vector<std::vector<uint8_t>>& gamePackets() const { return m_gamePackets.entries(); }

    // True once the line should be dropped (asked for by the options, or a broken stream).
    bool dropLine() const {
        return m_link.lineDropped() || m_link.dead() || m_broken || !m_hangUp.empty();
    }
    // True once the line has gone, whoever ended it.
    bool lineGone() const { return dropLine() || m_released; }
    // Why the line is to be dropped, for the log: the session's own reason, or its link's or
    // its framing's; "" while it is not.
    std::string hangUpReason() const;
    // Names of the kinds received so far, in order, for tests and the log: the newest, within
    // their history's bound.
    const std::vector<std::string>& received() const { return m_received.entries(); }
    const History<std::string>& receivedHistory() const { return m_received; }
    const ServiceLink& link() const { return m_link; }
    // True once the link's log-on has been answered.
    bool linkLoggedOn() const { return m_linkLoggedOn; }
    // True while a player is signed on over this line: what counts as logged on for the
    // server's deadlines and slots. The link's log-on carries no name, so it is not enough.
    virtual bool loggedIn() const { return false; }
    // Why a line that had a player signed on has nobody now, for the log; "" when it never had.
    virtual std::string loggedOff() const { return ""; }
    // When the line was last answered a sign-on refused or a player registered: a person is at
    // it, retyping his password or filling in the registration form (0: never).
    virtual uint64_t attendedMs() const { return 0; }
    // True while the line's player is away in his game: his client reads and sends nothing
    // until the game is over, however long it lasts, and is not idle meanwhile.
    virtual bool inGame() const { return false; }
    // Bytes waiting to reach the client, and bytes held of what came from it: on the link, and
    // the answers held back behind what the client is to hear first.
    size_t queuedBytes() const { return m_link.queuedBytes() + answersWaiting(); }
    // Answers to the client's requests held back behind notices for it, as the memory they
    // take: they count against its bound as its answers on the line do.
    virtual size_t answersWaiting() const { return 0; }
    // What the client has had queued for other connections and they have not yet taken on,
    // counted as its own.
    virtual size_t queuedForOthers() const { return 0; }
    // Notices the service itself has queued for this client and not yet put on its line (what
    // others' hang-ups tell it, once they have taken back what the client had not heard yet):
    // nobody's doing on this line, so they count in what the service holds for it, not against
    // its own bound.
    virtual size_t noticesWaiting() const { return 0; }
    // Why the line ends once what waits for the client passes limit bytes, named by what takes
    // the larger part: its own answers and notices, or what it has queued for others.
    static std::string pastLimit(size_t limit, size_t own, size_t forOthers);
    size_t receivedBytes() const { return m_link.receivedBytes() + m_framing.pendingBytes(); }
    // Memory the histories of what the client did take.
    virtual size_t keptBytes() const { return m_received.bytes() + m_gamePackets.bytes(); }
    const std::string& error() const { return m_framing.error(); }
    // The work done on this connection so far, every turn's together, and the bytes it has
    // queued for its line.
    uint64_t workDone() const { return m_workDone + m_work; }
    uint64_t queuedSoFar() const { return m_queuedSoFar; }
    // The longest wait of its requests, each count the most of any one wait, kept by the
    // server; the turns from its accept to its first sign-on, both counted (0 until then).
    const Waited& waited() const { return m_waited; }
    uint64_t turnsToLogOn() const { return m_turnsToLogOn; }
    void noteWaited(const Waited& wait);
    void noteLogOn(uint64_t turns) { m_turnsToLogOn = turns; }

    // The most this session may have waiting for its client (0: no bound). The bound is kept
    // before each answer: once an answer would go beyond it, that answer and everything after
    // it are left unsent, nothing more the client sent is answered, and the line is ended.
    void setOutputLimit(size_t bytes) { m_outputLimit = bytes; }
    size_t outputLimit() const { return m_outputLimit; }
    // Frees what the link and the framing hold, both ways, once the line is gone; what the
    // session recorded (kinds received, forms) stays for a look afterwards.
    virtual void release();

  protected:
    // A message the log-on does not handle; later parts of the service answer here.
    virtual void handleOther(Message& message);
    // Called on every round before the line's bytes are taken: what the session owes the
    // client without having been asked on this line goes out here, what dueMs() waits for.
    virtual void beforeOutput(uint64_t /*now_ms*/) {}

    // Ends the line once the server next looks, saying why. The first reason stands: what
    // follows it is only its consequence.
    void hangUp(const std::string& why) {
        if (m_hangUp.empty()) m_hangUp = why;
    }
    // Asks the client's link where it stands; its answer shows in link().counters().
    void enquire() { m_link.enquire(); }
    // The client is away in its game, its line lent to the game or not; and back.
    void peerAway(bool lineLent) { m_link.peerAway(lineLent); }
    void peerBack(uint64_t now_ms) { m_link.peerBack(now_ms); }
    void watchLastFrame() { m_link.watchLastFrame(); }
    // When the last bytes came from the line (0: none yet).
    uint64_t heardMs() const { return m_heardMs; }
    // Counts work done for the message being answered against the turn.
    void spend(size_t units) { m_work += units; }

  private:
    void handle(Message& message);
    // Answers the messages waiting while the turn has work left.
    void serve();
    // False, ending the line, when n more bytes would take the client past the bound.
    bool room(size_t n);

    SessionOptions m_options;
    ServiceLink m_link;
    ServiceFraming m_framing;
    History<std::string> m_received;
    History<std::vector<uint8_t>> m_gamePackets;
    bool m_linkLoggedOn = false;
    bool m_helloPending = false;
    bool m_broken = false;
    std::string m_hangUp;
    size_t m_outputLimit = 0;
    size_t m_work = 0;       // done this turn
    uint64_t m_workDone = 0; // done in the turns before this one
    uint64_t m_queuedSoFar = 0;
    Waited m_waited;
    uint64_t m_turnsToLogOn = 0;
    bool m_released = false; // the line has gone and what it held is freed
    uint64_t m_heardMs = 0;  // when bytes last came from the line
    std::string m_peerAddress;
    int m_sent = 0; // messages sent on the line
};
