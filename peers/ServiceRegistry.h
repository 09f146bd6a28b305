// The test service's registry: players in memory, seeded from a fixture file, shared by every
// connection of one service so that a second sign-on of the same player is seen. It answers
// registry packets the way the client expects the real service to: a find of a player, the
// sign-on (Parrive) and its refusals, the creation of a player, and the leave.
#pragma once
#include "peers/CountedList.h"
#include "peers/ServiceRooms.h"
#include "peers/ServiceTables.h"
#include "service/registry.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A notice for another visit, counted against the visit whose request made it until it goes
// on to its line (or is thrown away): a flood of them is the sender's, not the one it is for.
class Notice {
  public:
    // What one waiting notice costs: its list's node and its place in the list's index.
    static constexpr size_t kCost = 2 * (sizeof(RegPacket) + 2 * sizeof(void*));

    Notice(const RegPacket& p, std::shared_ptr<size_t> from) : packet(p), m_from(std::move(from)) {
        if (m_from) *m_from += kCost;
    }
    Notice(Notice&& other) noexcept : packet(other.packet), m_from(std::move(other.m_from)) {}
    Notice& operator=(Notice&& other) noexcept {
        if (this != &other) {
            settle();
            packet = other.packet;
            m_from = std::move(other.m_from);
        }
        return *this;
    }
    ~Notice() { settle(); }
    bool from(const std::shared_ptr<size_t>& sender) const { return m_from && m_from == sender; }
    // Counted against another from now on.
    void countAgainst(std::shared_ptr<size_t> to) {
        settle();
        m_from = std::move(to);
        if (m_from) *m_from += kCost;
    }

    RegPacket packet;

  private:
    void settle() {
        if (m_from) *m_from -= kCost;
        m_from.reset();
    }
    std::shared_ptr<size_t> m_from; // the sender's count, null for the service's own
};

// The notices waiting for one visit, oldest first. A notice that ends what one still waiting
// began takes that one back instead of being queued, and neither is sent: a leave (Lleft) the
// arrival (Larrived) of the same player, a retraction (Rretraction) the offer (Roffer) of the
// same player on the same proposal, when that is the newest notice about him there. The client
// learns nothing it must unlearn, and what others come and go with does not pile up for it.
class Outbox {
  public:
    using List = std::list<Notice>;
    // Queues the notice counted against from, or takes back the one it ends.
    void add(const RegPacket& p, std::shared_ptr<size_t> from);
    // The oldest notice, null when none waits; pop() once it has gone on the line.
    const RegPacket* front() const {
        return m_notices.empty() ? nullptr : &m_notices.front().packet;
    }
    void pop();
    // Throws away what the sender queued, but for what ends something the client has been sent
    // (a leave, a retraction, a withdrawal, a room closed), which he must still hear: that
    // stays, counted against heir from then on.
    void dropFrom(const std::shared_ptr<size_t>& sender, const std::shared_ptr<size_t>& heir);
    void clear();
    size_t size() const { return m_notices.size(); }
    bool empty() const { return m_notices.empty(); }
    List::const_iterator begin() const { return m_notices.begin(); }
    List::const_iterator end() const { return m_notices.end(); }

  private:
    using OfferKey = std::pair<int32_t, std::string>;
    // Takes the notice out of the index, where it is the newest about its player.
    void unindex(List::iterator it);

    List m_notices;
    // The arrivals and offers waiting that are the newest notice about their player (in the
    // room, and on the proposal): only those can be taken back.
    std::map<std::string, List::iterator> m_arrivals;
    std::map<OfferKey, List::iterator> m_offers;
};

// What one connection has done with the registry.
struct RegistryVisit {
    int32_t playerId = 0; // the signed-on player, 0 for none
    // True once the connection's line has gone; its player is then no longer signed on.
    std::function<bool()> gone;
    std::string nickname;
    // The reasons of the Pleave packets received, the newest kLeavesKept of them.
    std::vector<std::string> leaves;
    static constexpr size_t kLeavesKept = 16;
    // Notices from other visits' requests, sent by the visit's connection on its next rounds.
    Outbox outbox;
    // What this visit's requests have queued on other visits' outboxes, as Notice counts it.
    std::shared_ptr<size_t> queuedForOthers = std::make_shared<size_t>(0);
    // What the service itself has queued on this outbox (what others' sign-offs and hang-ups
    // tell it), as Notice counts it: nobody on this line asked for it, so it counts in what
    // the service holds for the line, but not against the line's own bound.
    std::shared_ptr<size_t> queuedByService = std::make_shared<size_t>(0);
    // Queues a notice, counted against the sender's count, or as the service's own when it
    // sends it of itself; or takes back the one it ends (Outbox). A visit whose line has gone
    // takes none.
    void notify(const RegPacket& p, const std::shared_ptr<size_t>& sender) {
        if (gone && gone()) return;
        outbox.add(p, sender ? sender : queuedByService);
    }
    int nowPlay = 0;      // Pnowplay answers owed to the registry form of the play request
    bool playing = false; // told to play; the end of its game is awaited
    char playKind = 0;    // the kind of that game: 'N' has the line while it runs
    int registered = 0;   // players this connection has registered
    // Why its player is no longer signed on over it, while the line stays ("" for none).
    const char* loggedOff = "";
};

class ServiceRegistry {
  public:
    // The rooms learn a proposal's proposer from the proposal table.
    ServiceRegistry();
    // The tables hold on to their registry.
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // Fixture lines "NICKNAME,PASSWORD[,online][,cv=TEXT][,callback=NUMBER]", '#' starts a
    // comment; "online" marks a player signed on elsewhere, cv and callback fill his record's
    // CV and call-back number (a CV without commas). 0, or -1 with error() saying which line is
    // wrong.
    int load(const std::string& path);
    int loadText(const std::string& text);
    // Adds a player; the new id, or 0 when the nickname is taken.
    int32_t addPlayer(const std::string& nickname, const std::string& password,
                      bool online = false);

    // One request of a connection, with the replies to send back in order.
    std::vector<RegPacket> handle(const RegPacket& request, RegistryVisit& visit);
    // The refusal of a request whose bytes do not unpack, naming it by its kind byte: a
    // sign-on says which text is too long for its field, as a record does.
    static RegPacket refuseMalformed(const uint8_t* bytes, int32_t length);
    // The connection has gone: its player is no longer signed on.
    void endVisit(RegistryVisit& visit, const std::string& reason = "Connection lost");

    // Offers and rooms, between the signed-on visits.
    ServiceRooms& rooms() { return m_rooms; }
    const ServiceRooms& rooms() const { return m_rooms; }
    const std::vector<RegistryVisit*>& visits() const { return m_visits; }

    // A player registers once; a line that registers more than this is not registering players.
    static constexpr int kRegistrationsPerLine = 8;

    const player* find(const std::string& nickname) const;
    bool online(const std::string& nickname) const;
    // Every player as a user row (online 'Y' or 'N'), in the order they were added.
    std::vector<user> users() const;
    // The rows of every other record type, and the browsers.
    ServiceTables& tables() { return m_tables; }
    const std::string& error() const { return m_error; }
    // Players, rows and offers looked at so far by every request, a count of the work they took.
    size_t looked() const { return m_players.looked() + m_tables.looked() + m_rooms.looked(); }

  private:
    struct Entry {
        player record;
        bool online = false;
        const RegistryVisit* by = nullptr; // the visit that signed it on, null for the fixture's
    };
    Entry* entry(const char* nickname);
    const Entry* entry(const std::string& nickname) const;
    static RegPacket refuse(uint8_t cmd, const char* reason);
    RegPacket objectReply(uint8_t kind, const player& record);
    RegPacket changePlayer(const RegPacket& request, RegistryVisit& visit);
    // An update that withdrew a proposal (its status 'W', the room's withdraw) takes it off
    // the board: its row goes with what refers to it, and its offers, but its room stays for
    // the proposer's cancel. replies: the update's, which the notices to the asker follow.
    void withdrawIfAsked(std::vector<RegPacket>& replies, const RegistryVisit& visit);

    CountedList<Entry> m_players;
    int32_t m_nextId = 1001;
    std::string m_error;
    uint8_t m_scratch[kRecordLineMax] = {};
    std::vector<std::vector<uint8_t>> m_replyData; // bytes the replies' data pointers use
    std::vector<RegistryVisit*> m_visits;          // signed on now
    ServiceRooms m_rooms{m_visits};
    ServiceTables m_tables{this};
};

// The refusal texts, shared with the tests.
extern const char* const registryUnknownNickname;
extern const char* const registryNicknameTaken;
extern const char* const registryNicknameEmpty;
extern const char* const registryBadPassword;
extern const char* const registrySignedOnElsewhere;
extern const char* const registryNotYourAccount;
extern const char* const registrySignedOnHere;
extern const char* const registryTooManyRegistered;
