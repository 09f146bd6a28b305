#include "peers/ServiceServer.h"

#include "message/Messages.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceLink.h"
#include "peers/ServiceMessages.h"
#include "platform/clock.h"
#include "platform/termserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void nonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// An accepted line: never blocks, small frames go at once, and a far end gone is found gone
// in the same time whether the line was silent (the probes) or we were writing into it (what
// waits unacknowledged, which also keeps the probes from going at all).
void lineOptions(int fd, const ServiceServer::FarEnd& farEnd) {
    nonBlocking(fd);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &farEnd.idle_s, sizeof farEnd.idle_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &farEnd.interval_s, sizeof farEnd.interval_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &farEnd.probes, sizeof farEnd.probes);
    const int gone = farEnd.goneMs();
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &gone, sizeof gone);
}

const char* const kUnavailable = "Vornakel service temporarily unavailable";

// A disconnect as the first frame of a line, in both numberings: the client takes it before
// its link's log-on is answered, or just after, as the service's reason for ending the call.
std::vector<uint8_t> firstFrameDisconnect(const char* why) {
    ServiceFraming framing;
    ServiceLink link;
    std::vector<uint8_t> frame = framing.frame(messageBytes(Pdisconnect(String(why))));
    link.send(frame.data(), frame.size());
    return link.output(0);
}
} // namespace

ServiceServer::ServiceServer(const SessionOptions& options)
    : m_options(options), m_unavailable(firstFrameDisconnect(kUnavailable)) {
    m_factory = [this] { return std::make_unique<ServiceSession>(m_options); };
}

ServiceServer::~ServiceServer() {
    for (Connection& c : m_connections) ::close(c.fd);
    if (m_listener >= 0) ::close(m_listener);
}

int ServiceServer::listen(uint16_t port) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0) return -1;
    int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Loopback only: the test service has no business answering the network.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connections that come at once wait for their accept in the system's queue; a short one
    // would have the rest dial again a second later.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(m_listener, SOMAXCONN) < 0) {
        int e = errno;
        ::close(m_listener);
        m_listener = -1;
        errno = e;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    nonBlocking(m_listener);
    return 0;
}

void ServiceServer::log(const std::string& line) const {
    if (m_log) {
        m_log(line);
    } else {
        std::fprintf(stderr, "vk_testservice: %s\n", line.c_str());
    }
}

void ServiceServer::close(Connection& c, const std::string& why) {
    if (c.fd >= 0) {
        ::close(c.fd);
        m_outOfDescriptors = false; // its descriptor is free for the next one waiting
    }
    c.fd = -1;
    if (!why.empty()) log("connection " + std::to_string(c.number) + " closed: " + why);
    // What the line held goes with it, even while the session is kept for a look.
    m_freed += c.pending.capacity() + c.session->queuedBytes() + c.session->receivedBytes() +
               c.session->noticesWaiting();
    std::vector<uint8_t>().swap(c.pending);
    c.session->release();
#ifdef __GLIBC__
    // Many small frames freed leave the heap's pages with the process unless handed back,
    // whether one connection freed them or many.
    if (m_freed > 1024 * 1024) {
        (void)malloc_trim(0);
        m_freed = 0;
    }
#endif
}

bool ServiceServer::makeRoom(uint64_t now, const std::string& newcomer, const std::string* address,
                             bool poolFull) {
    Connection* first = nullptr;
    // The lines not logged on from c's address, the newcomer among them.
    auto waiting = [this, &newcomer](const Connection& c) {
        const std::string& from = c.session->peerAddress();
        return int(from == newcomer) +
               int(std::count_if(m_connections.begin(), m_connections.end(),
                                 [this, &from](const Connection& o) {
                                     return o.session->peerAddress() == from && hadATurn(o) &&
                                            !o.session->loggedIn();
                                 }));
    };
    auto before = [&waiting](const Connection& a, const Connection& b) {
        // One from the address with the most of them goes first: a flood from elsewhere gives
        // up its own lines, not a player's on his way to his sign-on, unless it comes from as
        // many addresses as the pool holds. Of one address, those whose link has not logged on
        // go first, the oldest of each first.
        if (a.session->peerAddress() != b.session->peerAddress()) {
            const int na = waiting(a), nb = waiting(b);
            if (na != nb) return na > nb;
        }
        if (a.session->linkLoggedOn() != b.session->linkLoggedOn())
            return !a.session->linkLoggedOn();
        return a.number < b.number;
    };
    for (Connection& c : m_connections) {
        if (!hadATurn(c) || c.session->loggedIn()) continue;
        if (address && c.session->peerAddress() != *address) continue;
        if (now < c.accepted_ms) c.accepted_ms = now; // the test clock was set back
        // One whose link has logged on has its grace unless the pool is full.
        if (c.session->linkLoggedOn() && !poolFull && now < c.accepted_ms + kLogOnGraceMs) continue;
        if (!first || before(c, *first)) first = &c;
    }
    if (!first) return false;
    close(*first, "not logged on after " + std::to_string(now - first->accepted_ms) +
                      " ms, and a new connection wants its slot");
    m_closed.push_back(first->session);
    first->session.reset();
    std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
    return true;
}

std::string ServiceServer::admit(const std::string& address, uint64_t now) {
    // One of its own address's makes room first: a client that holds its bound in lines not
    // logged on gives one of them up, not somebody else's.
    if (fromAddress(address) >= m_perAddress && !makeRoom(now, address, &address, poolFull()))
        return std::to_string(m_perAddress) + " connections from " + address + " are open already";
    const bool full = poolFull();
    if ((full || openConnections() >= m_slots) && !makeRoom(now, address, nullptr, full))
        return std::to_string(m_slots) + " connections are open already";
    return "";
}

int ServiceServer::fromAddress(const std::string& address) const {
    return int(std::count_if(m_connections.begin(), m_connections.end(), [&address](const auto& c) {
        return !c.refused && c.fd >= 0 && c.session->peerAddress() == address;
    }));
}

bool ServiceServer::hadATurn(const Connection& c) const {
    return c.fd >= 0 && !c.refused && c.accepted_turn != m_done.turns;
}

bool ServiceServer::poolFull() const {
    return std::count_if(m_connections.begin(), m_connections.end(), [this](const auto& c) {
               return hadATurn(c) && !c.session->loggedIn();
           }) >= m_logOnPool;
}

bool ServiceServer::waitingForDescriptor(uint64_t now) const {
    // A clock set back ends the wait rather than stretching it.
    return m_outOfDescriptors && now >= m_outSince && now < acceptDueMs();
}

uint64_t ServiceServer::acceptDueMs() const {
    return m_outOfDescriptors ? m_outSince + kAcceptRetryMs : UINT64_MAX;
}

void ServiceServer::accept(uint64_t now) {
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        int fd = ::accept(m_listener, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // The connections waiting stay in the system's queue until a descriptor frees;
                // until then the listener is not asked again, so the service does not spin on
                // it. Said once, not on every try.
                m_outOfDescriptors = true;
                m_outSince = now;
                if (!m_saidOut)
                    log(std::string("cannot accept: ") + strerror(errno) +
                        "; no new connection is taken until a descriptor frees");
                m_saidOut = true;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_saidOut = false; // nobody waits to be accepted any more
            }
            return;
        }
        m_outOfDescriptors = false;
        ++m_accepted;
        char address[INET_ADDRSTRLEN] = "";
        if (from.sin_family == AF_INET)
            (void)inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        const std::string refusal = admit(address, now);
        if (!refusal.empty()) {
            refuse(fd, now, refusal);
            continue;
        }
        lineOptions(fd, m_farEnd);
        Connection c{fd, m_accepted, std::shared_ptr<ServiceSession>(m_factory()), {}, now, now};
        c.session->setPeerAddress(address);
        c.accepted_turn = m_done.turns;
        c.session->setOutputLimit(kOutputLimit);
        m_all.push_back(c.session);
        m_connections.push_back(std::move(c));
    }
}

void ServiceServer::refuse(int fd, uint64_t now, const std::string& reason) {
    const std::string why = "connection " + std::to_string(m_accepted) + " refused: " + reason;
    const size_t held = refusingBytes();
    if (held + kRefusedCost > m_refusingLimit) {
        sayUnavailable(fd);
        ::close(fd);
        log(why + ", and refused ones hold " + std::to_string(held) +
            " bytes: it is sent a disconnect that says the service is unavailable, and closed "
            "at once");
        return;
    }
    lineOptions(fd, m_farEnd);
    // Only the link and its log-on: the hello says the service is unavailable.
    SessionOptions options = m_options;
    options.available = 0;
    Connection c{fd, m_accepted, std::make_shared<ServiceSession>(options), {}, now, now, true};
    c.accepted_turn = m_done.turns;
    c.session->setOutputLimit(kOutputLimit);
    m_connections.push_back(std::move(c));
    log(why + "; it is told the service is unavailable");
}

void ServiceServer::sayUnavailable(int fd) {
    // A refused line has little or nothing waiting to go, so it takes a frame this small whole.
    // What the client sent is taken first, so that the close ends the line after the frame
    // instead of resetting it.
    (void)::send(fd, m_unavailable.data(), m_unavailable.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    uint8_t buf[4096];
    (void)::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
}

size_t ServiceServer::counted(const Connection& c) const {
    const size_t h = held(c);
    return kRefusedCost + (h > kRefusedRoom ? h - kRefusedRoom : 0);
}

size_t ServiceServer::refusingBytes() const {
    size_t n = 0;
    for (const Connection& c : m_connections) n += c.fd >= 0 && c.refused ? counted(c) : 0;
    return n;
}

int ServiceServer::openConnections() const {
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const Connection& c) { return !c.refused; }));
}

int ServiceServer::refusing() const {
    return int(m_connections.size()) - openConnections();
}

Waited ServiceServer::own(const Connection& c) {
    return Waited{0, c.session->workDone(), c.read, c.session->queuedSoFar()};
}

void ServiceServer::measureWait(Connection& c) {
    // Its own counts as they were when its turn began: this turn adds to them at its end.
    const Waited& own_this_turn = c.own;
    if (!c.waiting && c.read > own_this_turn.bytes) {
        // What it sent came after its last turn's read at the earliest.
        c.waiting = true;
        c.wait_from = m_lastTurn;
        c.own_from = c.own_last_turn;
    }
    c.own_last_turn = own_this_turn;
    if (!c.waiting || c.session->backlog()) return;
    c.waiting = false;
    // m_done does not count this turn of its own yet: what the others did from the wait's
    // start is the service's count then less its own.
    c.session->noteWaited(
        Waited{m_done.turns - c.wait_from.turns,
               m_done.work - c.wait_from.work - (own_this_turn.work - c.own_from.work),
               m_done.bytes - c.wait_from.bytes - (own_this_turn.bytes - c.own_from.bytes),
               m_done.queued - c.wait_from.queued - (own_this_turn.queued - c.own_from.queued),
               own(c).work - c.own_from.work});
}

// One round: new connections, then each open one's turn, then the closed ones go.
bool ServiceServer::poll() {
    const uint64_t now = pc_ticks_ms();
    m_lastTurn = m_thisTurn;
    m_thisTurn = m_done;
    ++m_done.turns;
    bool busy = false;
    if (m_listener >= 0 && !waitingForDescriptor(now)) {
        const uint64_t before = m_accepted;
        accept(now);
        busy = m_accepted != before;
    }
    // The service's own deadlines before the turns, so that what they tell a line goes out
    // in this round.
    for (const Deadline& d : m_deadlines)
        if (now >= d.due()) d.act();
    for (Connection& c : m_connections) {
        if (c.fd < 0) continue; // dropped in this round for what all of them hold
        busy = turn(c, now) || busy;
    }
    sweepClosed();
    return busy;
}

bool ServiceServer::turn(Connection& c, uint64_t now) {
    // However its turn ends, what it did counts in the service's own counts.
    struct Count {
        ServiceServer& server;
        Connection& c;
        const Waited before;
        ~Count() {
            const Waited after = own(c);
            for (Waited* w : {&server.m_done, &c.own}) {
                w->work += after.work - before.work;
                w->bytes += after.bytes - before.bytes;
                w->queued += after.queued - before.queued;
            }
        }
    } const count{*this, c, own(c)};
    c.counted_before = c.refused ? counted(c) : 0;
    const size_t heldBefore = held(c);
    const bool handles = c.session->backlog(); // it handles requests this turn
    const bool read = readTurn(c, now);
    if (c.fd < 0 || pastBounds(c, Phase::Read, now)) return read;
    const bool wrote = writeTurn(c, now);
    m_mostWaiting = std::max(m_mostWaiting, waitingFor(c));
    if (c.fd < 0 || pastBounds(c, Phase::Written, now)) return read || wrote;
    // Kept after each connection's turn, so that all of them never hold more than the limit
    // and what one turn adds. Only a turn that handled requests (which may queue notices on
    // others) or grew its own can have added anything: the many idle ones are not made to
    // count all the others again.
    if (handles || read || held(c) > heldBefore) keepHeldLimit();
    return read || wrote;
}

bool ServiceServer::readTurn(Connection& c, uint64_t now) {
    bool read = false;
    // A bounded read per connection per turn: a client that never stops sending must not keep
    // the others waiting.
    uint8_t buf[4096];
    // Nothing more is read while what came before still waits for its turn, nor from a line
    // the wait has just found silent: many idle lines would each cost a call a turn.
    const bool quiet = c.quiet;
    c.quiet = false;
    for (size_t taken = 0; !quiet && taken < kReadPerTurn && !c.session->backlog();) {
        // No more than the turn has left: 16 KB a turn, however the reads fall.
        ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, kReadPerTurn - taken), 0);
        if (n > 0) {
            c.session->receive(buf, size_t(n), now);
            c.heard_ms = now;
            taken += size_t(n);
            c.read += uint64_t(n);
            read = true;
            continue;
        }
        if (n == 0)
            close(c);
        else
            lineFailed(c);
        break;
    }
    return read;
}

// A read or a write that found the line failed: whichever meets the error first takes it from
// the socket, so both close the line alike. A reset is its far end's own hang-up. Any other
// error is the system giving the line up because its probes, or what was written into it, went
// unanswered: it says so with the last error it met on the way (a router's unreachable, a
// route gone), not always with a time-out.
void ServiceServer::lineFailed(Connection& c) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    if (errno == ECONNRESET || errno == EPIPE) return close(c);
    close(c, "its far end is gone: the line's probes, or what was written into it, went "
             "unanswered");
}

bool ServiceServer::writeTurn(Connection& c, uint64_t now) {
    std::vector<uint8_t> out = c.session->output(now);
    bool wrote = c.session->backlog();
    c.pending.insert(c.pending.end(), out.begin(), out.end());
    while (!c.pending.empty()) {
        ssize_t n = ::send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
        if (n < 0) lineFailed(c);
        if (n <= 0) break;
        c.pending.erase(c.pending.begin(), c.pending.begin() + n);
        wrote = true;
    }
    if (c.fd < 0) return wrote;
    measureWait(c);
    if (c.session->loggedIn() && c.session->turnsToLogOn() == 0)
        c.session->noteLogOn(m_done.turns - c.accepted_turn + 1);
    return wrote;
}

// The turn walks the rows of its phase in this order, the first passed closing the line; the
// idle wait waits for the first of them all.
const ServiceServer::Bound ServiceServer::kBounds[] = {
    {"silence", Phase::Read, &ServiceServer::silenceEndsMs, &ServiceServer::closeSilent},
    {"a refusal told", Phase::Read, &ServiceServer::refusalEndsMs, &ServiceServer::closeRefused},
    {"a refusal that cannot be told", Phase::Read, &ServiceServer::tellEndsMs,
     &ServiceServer::closeUntold},
    {"what waits for the client", Phase::Written, &ServiceServer::outputEndsMs,
     &ServiceServer::closeOutput},
    {"a hang-up", Phase::Written, &ServiceServer::hangUpEndsMs, &ServiceServer::closeHungUp},
    // After its turn's answers have gone: the last may be to the request that made it nobody.
    {"the time to log on", Phase::Written, &ServiceServer::logOnEndsMs,
     &ServiceServer::closeNotLoggedOn},
    {"what refused ones hold", Phase::Written, &ServiceServer::refusingEndsMs,
     &ServiceServer::closeRefusing},
};

bool ServiceServer::pastBounds(Connection& c, Phase phase, uint64_t now) {
    // The test clock was set back: the bounds count from now.
    if (now < c.heard_ms) c.heard_ms = now;
    if (now < c.accepted_ms) c.accepted_ms = now;
    for (const Bound& row : kBounds) {
        if (row.phase != phase || now < (this->*row.ends)(c)) continue;
        (this->*row.close)(c, now);
        return true;
    }
    return false;
}

uint64_t ServiceServer::dueMs(const Connection& c) const {
    if (c.session->backlog()) return 0;
    uint64_t due = c.session->dueMs();
    for (const Bound& row : kBounds) due = std::min(due, (this->*row.ends)(c));
    return due;
}

uint64_t ServiceServer::silenceBoundMs(const Connection& c) {
    // A person at the line takes his time over his password or the registration form.
    const bool attended = c.session->loggedIn() || c.session->attendedMs() != 0;
    return attended ? kIdleMs : kIdleBeforeLogOnMs;
}

uint64_t ServiceServer::silenceEndsMs(const Connection& c) const {
    // A client in its game sends nothing until the game is over, however long it is.
    if (c.session->inGame()) return UINT64_MAX;
    return c.heard_ms + silenceBoundMs(c) + 1;
}

void ServiceServer::closeSilent(Connection& c, uint64_t) {
    close(c, "nothing heard for " + std::to_string(silenceBoundMs(c) / 1000) + " seconds");
}

uint64_t ServiceServer::refusalEndsMs(const Connection& c) const {
    return c.refused ? c.accepted_ms + kRefusalMs + 1 : UINT64_MAX;
}

void ServiceServer::closeRefused(Connection& c, uint64_t) {
    close(c); // its refusal was logged as it came
}

uint64_t ServiceServer::tellEndsMs(const Connection& c) const {
    return c.refused && !c.session->linkLoggedOn() ? c.accepted_ms + kTellMs + 1 : UINT64_MAX;
}

void ServiceServer::closeUntold(Connection& c, uint64_t) {
    sayUnavailable(c.fd);
    close(c, "no link log-on within " + std::to_string(kTellMs) +
                 " ms of its refusal: it is sent a disconnect that says the service is "
                 "unavailable");
}

size_t ServiceServer::ownWaiting(const Connection& c) {
    // The notices the service queued of itself are nobody's doing on this line: they count in
    // what all connections hold together, not against its own bound.
    return c.pending.capacity() + c.session->queuedBytes();
}

size_t ServiceServer::waitingFor(const Connection& c) const {
    return ownWaiting(c) + c.session->queuedForOthers();
}

uint64_t ServiceServer::outputEndsMs(const Connection& c) const {
    return waitingFor(c) > kOutputLimit ? 0 : UINT64_MAX;
}

void ServiceServer::closeOutput(Connection& c, uint64_t) {
    close(c, ServiceSession::pastLimit(kOutputLimit, ownWaiting(c), c.session->queuedForOthers()));
}

uint64_t ServiceServer::hangUpEndsMs(const Connection& c) const {
    return c.session->dropLine() ? 0 : UINT64_MAX;
}

void ServiceServer::closeHungUp(Connection& c, uint64_t) {
    close(c, c.session->hangUpReason());
}

uint64_t ServiceServer::logOnBoundMs(const Connection& c) {
    return c.session->attendedMs() != 0 ? kIdleMs : kLogOnMs;
}

uint64_t ServiceServer::logOnEndsMs(const Connection& c) const {
    // One refused a sign-on, or that registered a player, has a logged-on line's time from the
    // last of those answers: its player is retyping his password or filling in the form.
    if (c.session->loggedIn()) return UINT64_MAX;
    return std::max(c.accepted_ms, c.session->attendedMs()) + logOnBoundMs(c) + 1;
}

void ServiceServer::closeNotLoggedOn(Connection& c, uint64_t) {
    const std::string limit = std::to_string(logOnBoundMs(c) / 1000) + " seconds";
    const std::string off = c.session->loggedOff();
    close(c, !off.empty() ? off + ", and a line with nobody signed on is not kept past " + limit
             : c.session->attendedMs() != 0
                 ? "not logged on within " + limit + " of its last refused sign-on or registration"
                 : "not logged on within " + limit);
}

uint64_t ServiceServer::refusingEndsMs(const Connection& c) const {
    // Refused ones were within their bound before its turn: only this one can have taken them
    // past it, and only if it grew.
    return c.refused && counted(c) > c.counted_before && refusingBytes() > m_refusingLimit
               ? 0
               : UINT64_MAX;
}

void ServiceServer::closeRefusing(Connection& c, uint64_t) {
    sayUnavailable(c.fd);
    close(c, "refused ones hold more than " + std::to_string(m_refusingLimit) +
                 " bytes: it is sent a disconnect that says the service is unavailable");
}

void ServiceServer::sweepClosed() {
    for (Connection& c : m_connections) {
        if (c.fd >= 0) continue;
        if (!c.refused) m_closed.push_back(c.session);
        c.session.reset();
    }
    std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
    // The sessions of closed connections go, all but the last few.
    while (m_closed.size() > m_keepClosed) {
        std::erase(m_all, m_closed.front());
        m_closed.erase(m_closed.begin());
    }
}

size_t ServiceServer::held(const Connection& c) const {
    return c.pending.capacity() + c.session->queuedBytes() + c.session->receivedBytes() +
           c.session->keptBytes() + c.session->queuedForOthers() + c.session->noticesWaiting();
}

size_t ServiceServer::heldBytes() const {
    size_t n = 0;
    for (const Connection& c : m_connections) n += c.fd >= 0 ? held(c) : 0;
    return n;
}

void ServiceServer::keepHeldLimit() {
    for (size_t total = heldBytes(); total > kHeldLimit;) {
        Connection* most = nullptr;
        for (Connection& c : m_connections)
            if (c.fd >= 0 && (!most || held(c) > held(*most))) most = &c;
        if (!most) return;
        total -= held(*most);
        close(*most, "it holds the most while all connections hold more than " +
                         std::to_string(kHeldLimit) + " bytes");
    }
}

long ServiceServer::unacknowledged() const {
    long n = 0;
    for (const Connection& c : m_connections) n += pc_socket_unacknowledged(c.fd);
    return n;
}

int ServiceServer::waitMs() const {
    const uint64_t now = pc_ticks_ms();
    uint64_t due = waitingForDescriptor(now) ? acceptDueMs() : UINT64_MAX;
    for (const Deadline& d : m_deadlines) due = std::min(due, d.due());
    for (const Connection& c : m_connections)
        if (c.fd >= 0) due = std::min(due, dueMs(c));
    if (due == UINT64_MAX) return -1;
    return due <= now ? 0 : int(std::min<uint64_t>(due - now, INT_MAX));
}

void ServiceServer::waitForActivity(int ms) {
    // Work left from the last turn is done without waiting for the line.
    for (const Connection& c : m_connections)
        if (c.fd >= 0 && c.session->backlog()) ms = 0;
    std::vector<pollfd> fds;
    const uint64_t now = pc_ticks_ms();
    if (waitingForDescriptor(now)) {
        // The listener would wake us at once with a connection there is no descriptor for.
        const int left = int(acceptDueMs() - now);
        if (ms < 0 || ms > left) ms = left;
    } else if (m_listener >= 0) {
        fds.push_back({m_listener, POLLIN, 0});
    }
    const size_t first = fds.size();
    for (const Connection& c : m_connections)
        fds.push_back({c.fd, short(POLLIN | (c.pending.empty() ? 0 : POLLOUT)), 0});
    const bool answered = ::poll(fds.data(), nfds_t(fds.size()), ms) >= 0;
    for (size_t i = 0; i < m_connections.size(); ++i)
        m_connections[i].quiet = answered && (fds[first + i].revents & ~POLLOUT) == 0;
}
