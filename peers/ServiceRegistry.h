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
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A notice for another visit, counted against the visit whose request made it until it goes
// on to its line (or is thrown away): a flood of them is the sender's, not the one it is for.
// Or an answer to the line's own request, held back behind the notices that came before it
// and counted against the line itself.
class Notice {
  public:
    // What one waiting notice costs: its list's node and its places in the list's indexes.
    static constexpr size_t kCost = 2 * (sizeof(RegPacket) + 2 * sizeof(void*));

    // room: the room it is a notice of (0 for none); answer: an answer's line form.
    Notice(const RegPacket& p, std::shared_ptr<size_t> from, uint64_t room = 0,
           std::vector<uint8_t> answer = {})
        : packet(p), room(room), answer(std::move(answer)), m_from(std::move(from)) {
        if (m_from) *m_from += cost();
    }
    // The moved-from one is left counted against nobody.
    Notice(Notice&& other) noexcept = default;
    Notice& operator=(Notice&& other) noexcept {
        if (this != &other) {
            settle();
            packet = other.packet;
            room = other.room;
            answer = std::move(other.answer);
            play = other.play;
            mark = other.mark;
            told = other.told;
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
        if (m_from) *m_from += cost();
    }
    // Counted against whom the other is counted.
    void countAs(const Notice& other) { countAgainst(other.m_from); }
    size_t cost() const { return kCost + answer.capacity(); }

    RegPacket packet; // an answer's without its data, which only its line form holds
    uint64_t room;
    std::vector<uint8_t> answer; // empty for a notice
    // The answer to a request to play, a Pnowplay: no registry packet, and the line's game
    // begins once it has gone.
    bool play = false;
    // A mark where the state of the room changed (Outbox::mark): no packet of its own.
    bool mark = false;
    Told told = Told::News;

  private:
    void settle() {
        if (m_from) *m_from -= cost();
        m_from.reset();
    }
    std::shared_ptr<size_t> m_from; // the sender's count, null for the service's own
};

// What waits for one visit's line, oldest first: the notices from others, and behind them the
// answers to its own requests that came later, so that the line hears everything in the order
// it happened. What is the state of the room the line is in (who is there, the offers and their
// standings, the match) is not queued: a mark stands before what is queued after it changed,
// and at the end, and the line is told there how the room stands then against what it has
// been told of it (ServiceRooms::catchUp), so that nothing of it goes with another's line nor
// ends what the line never heard begin, and what waits of it is bounded by the room.
// What else waits (lines said, decisions about the reader, the proposer's news of offers made
// while he is outside his room, the room's close) is queued; what each of those begins, ends,
// takes back and outlives is one table, kRules in ServiceRegistry.cpp.
class Outbox {
  public:
    using List = std::list<Notice>;
    // Queues the notice counted against from, or takes back the one it ends. room: the room it
    // is a notice of, 0 for none.
    void add(const RegPacket& p, std::shared_ptr<size_t> from, uint64_t room = 0,
             Told told = Told::News);
    // The state of the room has changed: the line is to be told how it stands before what is
    // queued next, or at the end. Its mark costs what the entry after it does, counted as it.
    void changed(uint64_t room) { m_changed = room; }
    // The room that has changed since the last entry queued (0 for none); it has been told.
    uint64_t changedRoom() const { return m_changed; }
    void roomTold() { m_changed = 0; }
    // Queues an answer to the line's own request behind what waits: p as answered, bytes its
    // line form. It is never taken back, but what it answers is no longer there to take back.
    void answer(const RegPacket& p, std::vector<uint8_t> bytes, std::shared_ptr<size_t> from);
    // Queues the answer to a request to play, the Pnowplay, behind what waits.
    void answerPlay(std::shared_ptr<size_t> from);
    // The oldest entry, null when none waits; pop() once it has gone on the line. A mark is
    // told as its room stands first (ServiceRegistry::next).
    const Notice* front() const { return m_notices.empty() ? nullptr : &m_notices.front(); }
    void pop();
    // Puts the notices before everything that waits, in their order, counted against from.
    void tellFirst(const std::vector<RegPacket>& notices, const std::shared_ptr<size_t>& from);
    // The room's marks give way to the notices, put where the first of them stood (at the end
    // when there is none): what they stand for can no longer be told once the room is gone.
    void settle(uint64_t room, const std::vector<RegPacket>& notices,
                const std::shared_ptr<size_t>& from);
    // The player has left the room at his own request: its notices still waiting are thrown
    // away, since they do not say which room they are of.
    void leaveRoom(uint64_t room);
    // The sender's visit has ended: what it queued goes, but for what outlives it (what ends
    // something the client has been sent or asked for, and a decision about the client) and
    // what that ends, which the client must hear first: that stays, counted against heir.
    void dropFrom(const std::shared_ptr<size_t>& sender, const std::shared_ptr<size_t>& heir);
    void clear();
    size_t size() const { return m_notices.size(); }
    // Nothing waits, nor is the room to be told.
    bool empty() const { return m_notices.empty() && m_changed == 0; }
    List::const_iterator begin() const { return m_notices.begin(); }
    List::const_iterator end() const { return m_notices.end(); }

  private:
    using OfferKey = std::pair<int32_t, std::string>;
    // The mark of a change before the entry about to be queued, counted as that entry.
    void markBefore(const std::shared_ptr<size_t>& from);
    // True when p ends a notice still waiting, which it takes back.
    bool takesBack(const RegPacket& p);
    // What a new entry ends of what the index holds: an offer answered, or given a new
    // standing, is no longer taken back.
    void forgetEnded(const RegPacket& p, Told told);
    void index(List::iterator it);
    // Takes the entry out of the indexes, and erases it.
    List::iterator remove(List::iterator it);

    List m_notices;
    // The offers waiting that are the newest notice about their offer: only those can be
    // taken back.
    std::map<OfferKey, List::iterator> m_offers;
    // The notices of each room, by room.
    std::map<std::pair<uint64_t, uintptr_t>, List::iterator> m_ofRoom;
    uint64_t m_changed = 0; // changedRoom()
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
    // What its line has been told of the room its player is in.
    RoomPicture told;
    // What this visit's requests have queued on other visits' outboxes, as Notice counts it.
    std::shared_ptr<size_t> queuedForOthers = std::make_shared<size_t>(0);
    // What the service itself has queued on this outbox (what others' sign-offs and hang-ups
    // tell it, and what it tells of the room as it stands), as Notice counts it: nobody on this
    // line asked for it, so it counts in what the service holds for the line, but not against
    // the line's own bound.
    std::shared_ptr<size_t> queuedByService = std::make_shared<size_t>(0);
    // The answers to its own requests held back in its outbox, as Notice counts them: they
    // count against the line's own bound, as its answers on the line do.
    std::shared_ptr<size_t> queuedForSelf = std::make_shared<size_t>(0);
    // What the ended visits of this visit's player left waiting for others, as Notice counts
    // it: it counts against this visit's bound as what it queued itself does. Null while no
    // player is signed on.
    std::shared_ptr<size_t> leftBehind;
    // All that counts against this visit's bound for what others hold.
    size_t heldForOthers() const { return *queuedForOthers + (leftBehind ? *leftBehind : 0); }
    // Queues a notice, counted against the sender's count, or as the service's own when it
    // sends it of itself; or takes back the one it ends (Outbox). room: the room it is a notice
    // of, 0 for none. A visit whose line has gone takes none.
    void notify(const RegPacket& p, const std::shared_ptr<size_t>& sender, uint64_t room = 0,
                Told told = Told::News) {
        if (gone && gone()) return;
        outbox.add(p, sender ? sender : queuedByService, room, told);
    }
    // The room it is in has changed: its line is to hear how it stands.
    void roomChanged(uint64_t room) {
        if (gone && gone()) return;
        outbox.changed(room);
    }
    int nowPlay = 0;      // Pnowplay answers owed to the registry form of the play request
    bool playing = false; // told to play; the end of its game is awaited
    char playKind = 0;    // the kind of that game: 'N' has the line while it runs
    int registered = 0;   // players this connection has registered
    // The far end's address, as the listener accepted it, read from its connection:
    // registrations count against it. Unset for none.
    std::function<std::string()> address;
    std::string addressOf() const { return address ? address() : std::string(); }
    // How many answers have shown a person at the line, who speaks the protocol: sign-ons
    // refused and players registered.
    int attendedAnswers = 0;
    // Why its player is no longer signed on over it, while the line stays ("" for none).
    const char* whyLoggedOff = "";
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
    // The connection has gone, or its player has signed off: he is no longer signed on, and
    // what his requests queued for others and they have not taken goes with his visit, but
    // for what outlives it (Outbox::dropFrom), which counts against his later visits.
    void endVisit(RegistryVisit& visit, const std::string& reason = "Connection lost");

    // The next entry waiting for the visit's line, a mark told as its room stands now: null
    // when none waits. Outbox::pop() once it has gone.
    const Notice* next(RegistryVisit& visit);

    // Offers and rooms, between the signed-on visits.
    ServiceRooms& rooms() { return m_rooms; }
    const ServiceRooms& rooms() const { return m_rooms; }
    const std::vector<RegistryVisit*>& visits() const { return m_visits; }

    // A player registers once; a line that registers more than this is not registering players.
    static constexpr int kRegistrationsPerLine = 8;
    // Registrations over the line from one address within kRegistrationWindowMs, on the
    // service's clock, and over the line in all while the service runs (each account about
    // half a kilobyte): a client that hangs up and calls again, however often, makes no more.
    // The fixture's players count against neither.
    static constexpr int kRegistrationsPerAddress = 20;
    static constexpr uint64_t kRegistrationWindowMs = 60 * 60 * 1000;
    static constexpr size_t kAccountsOverTheLine = 10000;
    // Accounts registered over the line so far.
    size_t registeredOverTheLine() const { return m_registeredOverTheLine; }
    // Other bounds than those (for a test that registers hundreds over the line).
    void setRegistrationBounds(int perAddress, size_t inAll) {
        m_perAddress = perAddress;
        m_inAll = inAll;
    }

    // Players by nickname, as it is written (case and all).
    const player* find(const std::string& nickname) const;
    bool online(const std::string& nickname) const;
    // Every player as a user row (online 'Y' or 'N'), in the order they were added.
    std::vector<user> users() const;
    // One player as a user row, by id when it is not 0, else by nickname; false for nobody.
    bool userRow(int32_t id, const std::string& nickname, user& out) const;
    // The rows of every other record type, and the browsers.
    ServiceTables& tables() { return m_tables; }
    const std::string& error() const { return m_error; }
    // Players, rows and offers looked at so far by every request, a count of the work they took.
    size_t looked() const {
        return m_players.looked() + m_nicknames.looked() + m_tables.looked() + m_rooms.looked();
    }

  private:
    struct Entry {
        player record;
        bool online = false;
        const RegistryVisit* by = nullptr; // the visit that signed it on, null for the fixture's
        // What his ended visits left waiting for others (RegistryVisit::leftBehind).
        std::shared_ptr<size_t> leftBehind = std::make_shared<size_t>(0);
    };
    Entry* entry(const std::string& nickname);
    const Entry* entry(const std::string& nickname) const;
    // Why the visit may register no more players now, or null; the registration is counted
    // when it is made.
    const char* registrationBound(const RegistryVisit& visit, uint64_t now);
    static user userOf(const Entry& e);
    static RegPacket refuse(uint8_t cmd, const char* reason);
    RegPacket objectReply(uint8_t kind, const player& record);
    // A find or a registration of a player, once its record has unpacked: the answer.
    RegPacket playerRequest(const RegPacket& request, RegistryVisit& visit);
    RegPacket findPlayer(const player& asked, RegistryVisit& visit);
    RegPacket registerPlayer(player record, RegistryVisit& visit);
    // The sign-on (Parrive): the answer, Rarrived or why not.
    RegPacket signOn(const player& asked, RegistryVisit& visit);
    // The leave (Pleave): the visit ends, unanswered.
    void signOff(const RegPacket& request, RegistryVisit& visit);
    RegPacket changePlayer(const RegPacket& request, RegistryVisit& visit);
    // An update that withdrew a proposal (its status 'W', the room's withdraw) takes it off
    // the board: its row goes with what refers to it, and its offers, but its room stays for
    // the proposer's cancel. replies: the update's, which the notices to the asker follow.
    void withdrawIfAsked(std::vector<RegPacket>& replies, const RegistryVisit& visit);

    // The players by id, which follow the order they were added in, and their ids by
    // nickname: a look-up by either looks at one, however many have registered.
    CountedIndex<int32_t, Entry> m_players;
    CountedIndex<std::string, int32_t> m_nicknames;
    size_t m_registeredOverTheLine = 0;
    int m_perAddress = kRegistrationsPerAddress;
    size_t m_inAll = kAccountsOverTheLine;
    // When each address registered over the line within the window, oldest first.
    std::map<std::string, std::deque<uint64_t>> m_registeredFrom;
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
extern const char* const registryTooManyFromAddress;
extern const char* const registryNoMoreAccounts;
