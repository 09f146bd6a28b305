// The test service's listener: a TCP port on the loopback interface, one session per
// connection. poll() does one round without blocking, so the service runs either from its
// own program's loop or inside a test, beside the client, on the test clock.
#pragma once
#include "peers/ServiceSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ServiceServer {
  public:
    using SessionFactory = std::function<std::unique_ptr<ServiceSession>()>;
    using Log = std::function<void(const std::string& line)>;
    // A deadline of the service's own, beside its connections' (a match's end by the clock):
    // when it is next due (UINT64_MAX: not now) and what is done then, once a round before the
    // connections' turns, so that what it tells them goes out in the same round.
    struct Deadline {
        const char* what;
        std::function<uint64_t()> due;
        std::function<void()> act;
    };

    // Bounds that keep one client from taking the service away from the others.
    static constexpr size_t kReadPerTurn = 16 * 1024; // bytes taken from one connection a poll
    // What waits for one client, counted as the memory it takes.
    static constexpr size_t kOutputLimit = 4 * 1024 * 1024;
    // The most all connections together may hold; past it the one holding the most goes. A
    // client that reads holds little more than the largest file served, and with every slot
    // taken the one holding the most holds more than twice that whoever the others are.
    static constexpr size_t kHeldLimit = 64 * 1024 * 1024;
    // Nothing heard for this long closes a connection: well beyond the link's 4-second probe
    // and its 28 seconds to give up, and for a player who has logged on, a long read. A
    // player away in his game is not idle: his line is kept however long the game.
    static constexpr uint64_t kIdleBeforeLogOnMs = 60 * 1000;
    static constexpr uint64_t kIdleMs = 15 * 60 * 1000;
    // A connection has this long from being accepted to log on (its player signed on: the
    // link's log-on names nobody), whatever it sends meanwhile: a byte or a hello now and then
    // must not hold a slot for ever. The client logs on in well under a second once its line
    // is through. A line answered a refused sign-on or a registration has a person at it: it
    // has kIdleMs from the last such answer to log on, and kIdleMs of silence.
    static constexpr uint64_t kLogOnMs = 60 * 1000;
    static constexpr int kMaxConnections = 32;
    // Connections not logged on yet share a pool of their own within the slots. A new one that
    // finds the pool or the slots full takes the place of one of them that has had a turn
    // (those that come together are each heard once), of the address with the most of them
    // (the new one's counted): so a flood from elsewhere gives up its own lines, not a
    // player's on his way in. Of one address: one whose link has not logged on, the oldest
    // first, at once (a client logs its link on within milliseconds of its call); else the
    // oldest whose link has, at once with the pool full, otherwise only once it has had
    // kLogOnGraceMs (its player signs on in well under a second). A line logged on is never
    // given up for one that is not: with every slot logged on, a new one is refused.
    static constexpr int kLogOnPool = 8;
    static constexpr uint64_t kLogOnGraceMs = 5 * 1000;
    // Connections open from one address at a time, logged on or not: one client cannot hold
    // every slot. Half the slots, far more than the players one machine runs.
    static constexpr int kPerAddress = 16;
    // A line whose far end has gone without a word (its machine or its network away) is found
    // gone by the system's own probes, which write nothing into the stream: after kKeepIdleS
    // seconds of silence, one each kKeepIntervalS seconds, kKeepProbes unanswered end it. The
    // system probes only a line with nothing of ours unacknowledged, so what we wrote into it
    // (a question to a player in his game) is given the same time in all: left unacknowledged
    // that long, it ends the line too, instead of the retransmissions' quarter of an hour.
    static constexpr int kKeepIdleS = 60;
    static constexpr int kKeepIntervalS = 10;
    static constexpr int kKeepProbes = 6;
    struct FarEnd {
        int idle_s = kKeepIdleS;         // silence before the first probe
        int interval_s = kKeepIntervalS; // between probes
        int probes = kKeepProbes;        // unanswered ones that end the line
        // The whole time a far end gone is given, probed or written to.
        int goneMs() const { return (idle_s + interval_s * probes) * 1000; }
    };
    // A connection refused for want of a slot is told so as the link allows: its link's
    // log-on is answered and the hello says the service is unavailable, which the client shows
    // at once instead of waiting out its time-out. It takes no slot and has kRefusalMs to hear
    // it. One that cannot be told (its link's log-on has not come within kTellMs, or refused
    // ones hold too much already) is sent a disconnect saying the service is unavailable, which
    // the client shows at once too, and closed: a line that only closes leaves the client
    // waiting out its time-out.
    static constexpr uint64_t kRefusalMs = 10 * 1000;
    static constexpr uint64_t kTellMs = 1000;
    // What all refused connections together may hold. Each is counted at kRefusedCost: its
    // session's record and the blocks its queues start with (about 10 KB), and kRefusedRoom for
    // its link's log-on both ways; what it holds beyond that room counts on top.
    static constexpr size_t kRefusingLimit = 4 * 1024 * 1024;
    static constexpr size_t kRefusedCost = 16 * 1024;
    static constexpr size_t kRefusedRoom = 4 * 1024;
    // Closed sessions kept for a look afterwards (tests); the program keeps none.
    static constexpr size_t kKeptClosed = 8;
    // Out of descriptors, the listener is let be until a connection of ours closes, or for
    // this long in case one frees elsewhere: asking again at once only fails again.
    static constexpr uint64_t kAcceptRetryMs = 1000;

    explicit ServiceServer(const SessionOptions& options = {});
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). 0, or -1 with errno set.
    int listen(uint16_t port);
    uint16_t port() const { return m_port; }
    // Accepts, reads, runs the sessions and writes what they have, without blocking.
    // Returns whether anything happened.
    bool poll();
    // Waits up to ms (-1: for ever) for the sockets to have something (the program's loop
    // uses it).
    void waitForActivity(int ms);
    // How long the service may wait before its next poll has anything to do that no socket
    // brings: its next deadline (a bound, a line's probe or its time up, a match's end, a
    // descriptor to ask for again), 0 when work waits, -1 when nothing is due.
    int waitMs() const;
    void setFactory(SessionFactory factory) { m_factory = std::move(factory); }
    // Adds a deadline of the service's own, which both its rounds and waitMs() go by.
    void addDeadline(Deadline deadline) { m_deadlines.push_back(std::move(deadline)); }
    // Where the lines about refused and dropped connections go (the standard error stream
    // unless set).
    void setLog(Log log) { m_log = std::move(log); }
    // How many closed sessions stay in sessions(); the oldest go first.
    void keepClosed(size_t count) { m_keepClosed = count; }
    // The most connections open at a time (kMaxConnections unless set).
    void setSlots(int slots) { m_slots = slots; }
    // The most connections open from one address at a time (kPerAddress unless set).
    void setPerAddress(int count) { m_perAddress = count; }
    // The most connections not logged on at a time (kLogOnPool unless set).
    void setLogOnPool(int count) { m_logOnPool = count; }
    // The most all refused connections together may hold (kRefusingLimit unless set).
    void setRefusingLimit(size_t bytes) { m_refusingLimit = bytes; }
    // How lines accepted from now on find their far end gone (the constants unless set).
    void setFarEnd(const FarEnd& farEnd) { m_farEnd = farEnd; }

    // Sessions of the open connections and of the last few closed ones, in the order they
    // were accepted. A closed session is freed once it is no longer kept. Refused connections
    // have no session here.
    const std::vector<std::shared_ptr<ServiceSession>>& sessions() const { return m_all; }
    // Connections that hold a slot, and refused ones still being told why.
    int openConnections() const;
    int refusing() const;
    // What the refused connections hold, as kRefusingLimit counts it.
    size_t refusingBytes() const;
    // Connections accepted so far, the refused ones included.
    uint64_t accepted() const { return m_accepted; }
    // Memory the open connections hold, both ways and in what is kept of what they did: the
    // count that kHeldLimit bounds, and for a check that no client can make the service hold
    // more than the bounds allow.
    size_t heldBytes() const;
    // The most any one connection has had waiting for its client at any turn, for a check
    // that the bound holds inside a turn as well as between turns.
    size_t mostWaiting() const { return m_mostWaiting; }
    // Bytes sent to the clients that they have not acknowledged yet: still crossing.
    long unacknowledged() const;
    // What the service has done so far: its turns (polls), the work its sessions did and the
    // bytes it read. Each session's waited() is measured in the same counts.
    const Waited& done() const { return m_done; }

  private:
    struct Connection {
        int fd;
        uint64_t number; // 1 for the first accepted
        std::shared_ptr<ServiceSession> session;
        std::vector<uint8_t> pending; // accepted by the session, not yet taken by the socket
        uint64_t heard_ms;            // when it last sent something
        uint64_t accepted_ms;         // when it was accepted
        bool refused = false;         // holds no slot: is only told why, then closed
        bool quiet = false; // the last wait found nothing to read on it: the next turn does not ask
        uint64_t accepted_turn = 0;     // the turn that accepted it
        uint64_t read = 0;              // bytes read from it so far
        Waited own{};                   // what its turns added to done(), to the end of the last
        Waited own_last_turn{};         // own at the start of the last turn
        bool waiting = false;           // what it sent waits to be answered, since wait_from
        size_t counted_before = 0;      // a refused one's count at the start of its last turn
        Waited wait_from{}, own_from{}; // the service's counts and its own then
    };
    // One connection's turn, in its phases: what it sent is read, the bounds it is past before
    // its answers go close it, its session's answers are written, and the bounds it is past
    // once they have gone close it. True when anything came or went.
    bool turn(Connection& c, uint64_t now);
    // Reads what it sent, within the turn's bound; closes a line that has ended. True when
    // anything was read.
    bool readTurn(Connection& c, uint64_t now);
    // Writes what its session has for the line, as far as the socket takes it. True when
    // anything went, or the session has more to do.
    bool writeTurn(Connection& c, uint64_t now);
    // A connection's bounds, one list that both its turn and the idle wait walk: when each is
    // passed (0: it is now, UINT64_MAX: not kept on it now; a bound of time is passed once it
    // has been gone over by a millisecond) and why the connection is closed then. A row that
    // only a turn's own work can pass (what waits for the line, its hang-up, what refused ones
    // hold) is found passed at the end of that turn and closes the line in it, so that a wait
    // never finds it due.
    enum class Phase { Read, Written }; // before its answers are written, or once they have gone
    struct Bound {
        const char* what;
        Phase phase;
        uint64_t (ServiceServer::*ends)(const Connection& c) const;
        // Closes it (a disconnect first, for some), saying why.
        void (ServiceServer::*close)(Connection& c, uint64_t now);
    };
    static const Bound kBounds[];
    // Closes the connection when it is past a bound of that phase. True when closed.
    bool pastBounds(Connection& c, Phase phase, uint64_t now);
    // When its turn has something to do that its line does not bring: its session's own, or
    // one of its bounds.
    uint64_t dueMs(const Connection& c) const;
    // The rows of kBounds, each its moment and its close.
    uint64_t silenceEndsMs(const Connection& c) const; // nothing heard, as long as its state lets
    void closeSilent(Connection& c, uint64_t now);
    uint64_t refusalEndsMs(const Connection& c) const; // a refused one told long enough
    void closeRefused(Connection& c, uint64_t now);
    uint64_t tellEndsMs(const Connection& c) const; // a refused one's link log-on not come
    void closeUntold(Connection& c, uint64_t now);
    uint64_t outputEndsMs(const Connection& c) const; // what waits for its client
    void closeOutput(Connection& c, uint64_t now);
    uint64_t hangUpEndsMs(const Connection& c) const; // its session, its link or framing ends it
    void closeHungUp(Connection& c, uint64_t now);
    uint64_t logOnEndsMs(const Connection& c) const; // its time to log on
    void closeNotLoggedOn(Connection& c, uint64_t now);
    uint64_t refusingEndsMs(const Connection& c) const; // what refused ones hold, by its growth
    void closeRefusing(Connection& c, uint64_t now);
    static uint64_t silenceBoundMs(const Connection& c);
    static uint64_t logOnBoundMs(const Connection& c);
    // What waits for its client, as kOutputLimit bounds it; the part of it that is its own.
    size_t waitingFor(const Connection& c) const;
    static size_t ownWaiting(const Connection& c);
    // When the listener is asked again after accept ran out of descriptors (UINT64_MAX: it is
    // asked whenever it has a connection).
    uint64_t acceptDueMs() const;
    // The connections closed this round go; their sessions stay a while to be looked at.
    void sweepClosed();
    // Its session's work, the bytes read from it and those queued for it so far.
    static Waited own(const Connection& c);
    // Keeps what a connection's requests waited through, once its turn has answered them all.
    void measureWait(Connection& c);
    // Makes room for a new connection from address, or says why it is refused ("" when it
    // has room).
    std::string admit(const std::string& address, uint64_t now);
    // Closes the connection not logged on (of address alone, when given) that goes first for
    // a new one, as kLogOnPool tells; poolFull lets one whose link has logged on go within its
    // grace; one of the address with the most of them (newcomer's counted) goes first. True
    // when one went.
    bool makeRoom(uint64_t now, const std::string& newcomer, const std::string* address,
                  bool poolFull);
    // Its session's peerAddress(), which the registry's bound on registrations counts by too.
    int fromAddress(const std::string& address) const;
    // Open, and read in a turn before this one: what it sent on its call has been heard, so it
    // may go for a new one. Those accepted together all have their first turn.
    bool hadATurn(const Connection& c) const;
    // As many of them not logged on as the pool holds.
    bool poolFull() const;
    void close(Connection& c, const std::string& why = {});
    // The line failed under a read or a write (errno says how): closed, with why if it is known.
    void lineFailed(Connection& c);
    size_t held(const Connection& c) const;
    // Drops the connections holding the most until all together are within kHeldLimit.
    void keepHeldLimit();
    void accept(uint64_t now);
    // True while the listener is let be for want of a descriptor.
    bool waitingForDescriptor(uint64_t now) const;
    // Keeps a refused connection for a while to tell it why, or closes it at once.
    void refuse(int fd, uint64_t now, const std::string& why);
    size_t counted(const Connection& c) const; // a refused one, as kRefusingLimit counts it
    // Sends the disconnect that says the service is unavailable, for a close that follows.
    void sayUnavailable(int fd);
    void log(const std::string& line) const;

    SessionOptions m_options;
    SessionFactory m_factory;
    Log m_log;
    int m_listener = -1;
    uint16_t m_port = 0;
    uint64_t m_accepted = 0;
    bool m_outOfDescriptors = false; // accept failed for want of one: the listener waits
    uint64_t m_outSince = 0;         // when it last failed so
    bool m_saidOut = false;          // and the log said so: once, until nobody waits to be accepted
    size_t m_keepClosed = kKeptClosed;
    int m_slots = kMaxConnections;
    int m_perAddress = kPerAddress;
    int m_logOnPool = kLogOnPool;
    size_t m_refusingLimit = kRefusingLimit;
    FarEnd m_farEnd;
    std::vector<uint8_t> m_unavailable; // the disconnect sayUnavailable sends, on the line
    size_t m_mostWaiting = 0;
    size_t m_freed = 0; // bytes freed by closed connections since the heap was last trimmed
    Waited m_done;      // turns, work and bytes so far
    Waited m_lastTurn;  // m_done at the start of the last turn, and of this one
    Waited m_thisTurn;
    std::vector<Deadline> m_deadlines;
    std::vector<Connection> m_connections;
    std::vector<std::shared_ptr<ServiceSession>> m_all;
    std::vector<std::shared_ptr<ServiceSession>> m_closed; // kept, oldest first
};

// Options of the test service's program; an empty string on success, else the complaint.
struct ServiceConfig {
    uint16_t port = 7018;
    int slots = ServiceServer::kMaxConnections;
    int per_address = ServiceServer::kPerAddress;
    int log_on_pool = ServiceServer::kLogOnPool;
    size_t refusing_bytes = ServiceServer::kRefusingLimit;
    ServiceServer::FarEnd far_end; // shorter for tests that take a far end away
    SessionOptions session;
    bool verbose = false;
    std::string players; // fixture of players ("NICKNAME,PASSWORD[,online]" lines), or none
    std::string tables;  // rows of the server tables ("TYPE field=value; ..." lines), or none
};
std::string parseServiceOptions(int argc, char** argv, ServiceConfig& config);
const char* serviceUsage();
