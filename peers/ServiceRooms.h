// The test service's offers and game rooms: players lock in to a proposal's room, offer to play
// on it, the proposer accepts or rejects them; those in the room talk, the proposer sets the
// game's parameters, starts a match and they play it. Every answer for the asking visit goes back
// with its request; what the other players are told is queued on their visits.
#pragma once
#include "peers/CountedList.h"
#include "service/registry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct RegistryVisit;

// What a notice is to its reader beside its kind, which decides what takes it back and what
// stays when its sender goes (Outbox).
enum class Told : uint8_t {
    News,     // of the room, the service, or an offer to its proposer
    HisDeed,  // what the player it names did in the room himself: his own selection ends no offer
    Standing, // a new standing of an offer its proposer may know of already: the offer made
              // again after its rejection
    Decision, // a decision about the reader himself: it reaches him whoever goes
};

// A room as one line has been told of it: everyone else in it and each other player with an
// offer on its proposal (his row on a room screen), and its match.
struct RoomPicture {
    struct Row {
        int32_t id = 0;
        bool in = false;   // in the room; else only his offer keeps his row
        char status = 'L'; // of his offer: 'P', 'A', 'R', or 'L' for none
        bool operator==(const Row&) const = default;
    };
    uint64_t room = 0; // the room's key, 0 for none
    std::map<std::string, Row> rows;
    int32_t match = 0;
};

class ServiceRooms {
  public:
    // The nickname of a proposal's proposer, or empty when there is no such proposal.
    using ProposalOwner = std::function<std::string(int32_t proposal)>;
    // The rows a player has made that count against him beside his offers.
    using RowCount = std::function<size_t(const std::string& nickname)>;
    // The kind letter of a proposal's game, 0 when there is none.
    using GameKind = std::function<char(int32_t proposal)>;
    // How many players a proposal's game is for, its proposer among them.
    using PlayerCount = std::function<int(int32_t proposal)>;

    // visits: the signed-on visits of the service, kept by the registry.
    explicit ServiceRooms(const std::vector<RegistryVisit*>& visits) : m_visits(visits) {}
    void setProposalOwner(ProposalOwner owner) { m_owner = std::move(owner); }
    void setRowCount(RowCount rows) { m_rows = std::move(rows); }
    void setGameKind(GameKind kind) { m_kind = std::move(kind); }
    void setPlayerCount(PlayerCount count) { m_count = std::move(count); }

    // One offer or room request of a signed-on visit; the asker's answers go to replies.
    void handle(const RegPacket& request, RegistryVisit& visit, std::vector<RegPacket>& replies);
    // The visit asks to play the match of its room, launching its game as kind says (0: as
    // the proposal's game is listed): null when it may (a Pnowplay is its answer), else the
    // reason of the refusal. Only the match's players may: its proposer and those he accepted.
    const char* play(RegistryVisit& visit, int32_t room, int32_t match, char kind = 0);
    // The visit's line is back from the game; the match ends once every player is back.
    void gameOver(RegistryVisit& visit);
    // The match's start has reached the visit's line (its link has it): from now on he has
    // kAskToPlayMs to ask to play.
    void startDelivered(RegistryVisit& visit, int32_t match);
    // Ends the matches whose players are all back, those who never asked to play no longer
    // waited for once kAskToPlayMs has passed since the start reached them, and any match
    // once kWaitForOthersMs has passed since its first player came back (the service's clock).
    void endMatchesDue();
    // When endMatchesDue() next ends a match by the clock alone (UINT64_MAX: none will).
    uint64_t nextMatchEndMs() const;
    // Each player's room screen asks to play as the start reaches it; one that has not asked
    // by then is not coming.
    static constexpr uint64_t kAskToPlayMs = 10 * 1000;
    // A player back from his game sits on a dark screen until the match ends, and nothing he
    // does there is taken: the others have this long after the first one is back, then the
    // match ends and their own return later is only a return. The games of one match end
    // within seconds of each other; a launch that failed is back at once.
    static constexpr uint64_t kWaitForOthersMs = 60 * 1000;
    // The marks at the front of the visit's outbox: told as its room stands now against what
    // its line has been told of it, the notices that take the one to the other put before
    // what else waits (into replies instead when given and nothing else waits), or nothing
    // when the line has left that room meanwhile.
    void catchUp(RegistryVisit& visit, std::vector<RegPacket>* replies = nullptr);
    // The visit's player goes: its offers are withdrawn and its room is told. The ids of the
    // offer rows of the offers withdrawn, which go with them.
    std::vector<int32_t> leave(RegistryVisit& visit, const std::string& reason);
    // The proposal's row has been removed: those who offered on it hear it withdrawn, its
    // room closes on everyone in it, and its offers go. by: the visit whose request removed
    // it (null for the service's own), whose own notices go to replies when given.
    void proposalGone(int32_t proposal, const RegistryVisit* by, std::vector<RegPacket>* replies);
    // The proposer has withdrawn the proposal, and its row is about to go: those who offered
    // on it hear it withdrawn and its offers go. Its room stays open for the cancel that
    // follows the withdrawal while he is in it, and closes once he goes; it starts nothing,
    // and the id is free for another proposal's room. Without him in it, it closes at once.
    void proposalWithdrawn(int32_t proposal, const RegistryVisit* by,
                           std::vector<RegPacket>* replies);
    // The offers the player has standing, answered or not, that count against his rows' bound
    // beside his rows: those he has no offer row for. An offer made as a row and then in its
    // room, as the client makes it, counts once, as its row.
    size_t offersOf(const std::string& nickname) const;
    // An offer row that counts against its maker has come or changed (row), or gone (null).
    void offerRow(int32_t id, const ::offer* row);

    // What a test looks at: the room the player is locked into (0 for none), the room's
    // current match (0 for none), and a room's parameter values.
    int32_t roomOf(const std::string& nickname) const;
    int32_t matchOf(int32_t room) const;
    std::string param(int32_t room, const std::string& name) const;
    // The standing of the player's offer on the proposal, as a room's list gives it ('L': none).
    char offerStatus(int32_t proposal, const std::string& nickname) const {
        return statusOf(proposal, nickname);
    }

    // True while the player is in the room that a lock-in to the proposal enters: not in a
    // withdrawn one that had its id.
    bool inRoomOf(const std::string& nickname, int32_t proposal) const;

    // The people of a room as user rows, all of them or only those who have selected, each
    // online with the status of his offer on the room's proposal ('P' pending, 'A' accepted,
    // 'R' rejected, 'L' none: looking on, the proposer among them); and everyone in a game now.
    // The room of that id that the viewer is in, else the one a lock-in to it enters.
    std::vector<user> people(int32_t room, bool selectedOnly, const std::string& viewer = "") const;
    std::vector<user> playing() const;
    // Offers looked at so far by every request, a count of the work they took.
    size_t looked() const { return m_offers.looked() + m_offered.looked(); }

  private:
    // An offer by (proposal, nickname). The proposer never changes while the proposal lasts,
    // and its removal takes its offers, so he is kept here: a player who goes tells each of
    // his offers' proposers without a look at the proposals.
    struct Offer {
        std::string owner;
        char status = 'P'; // 'P' pending, 'A' accepted, 'R' rejected (until he offers again)
        bool row = false;  // counted as his offer row of the same proposal
    };
    using OfferKey = std::pair<int32_t, std::string>;
    using PlayerKey = std::pair<std::string, int32_t>;
    struct Member {
        std::string nick;
        int32_t id;
        bool plays = false;  // a player of the current match; the others only look on
        bool played = false; // told to play the current match
        bool back = false;   // and back from it
        bool selected = false;
        uint64_t toldMs = 0; // when the match's start reached his line, 0 until it has
    };
    struct Room {
        int32_t proposal = 0; // its proposal's id, which is the room's on the line
        std::string owner;
        std::vector<Member> members; // in the order they locked in
        int32_t match = 0;
        uint64_t firstBackMs = 0; // when the match's first player came back, 0 until one has
        // Its proposal was withdrawn with its proposer in it: it waits for his cancel, and the
        // id is free for the room of another proposal given it.
        bool withdrawn = false;
        std::map<std::string, std::string> params;
        // Why each who has gone from it since he last came in went, for the leave it tells.
        std::map<std::string, std::string> leftWhy;
    };
    // Rooms by the order they opened: a withdrawn one and the room of the next proposal given
    // its id are two.
    using RoomKey = uint64_t;

    void offer(const RegPacket& request, RegistryVisit& visit);
    void retract(const RegPacket& request, RegistryVisit& visit);
    void choose(const RegPacket& request, RegistryVisit& visit);
    void lockin(int32_t proposal, RegistryVisit& visit);
    void lockout(int32_t room, RegistryVisit& visit);
    void cancel(int32_t room, RegistryVisit& visit);
    void message(const RegPacket& request, RegistryVisit& visit);
    void setParam(const RegPacket& request, RegistryVisit& visit);
    void select(uint8_t kind, RegistryVisit& visit);
    void start(int32_t room, RegistryVisit& visit);
    // Removes the member from its room and tells those left; the room goes when empty. A
    // withdrawn room closes once its proposer has gone, as does any room when closing says so.
    void drop(RoomKey room, const std::string& nick, const char* reason, bool closing = false);
    // Closes the room on everyone in it, as its cancel does.
    void close(RoomKey room);
    void erase(RoomKey room);
    void endMatchWhenAllBack(RoomKey room);
    // Those with a standing offer on the proposal hear it withdrawn; its offers go.
    void withdrawOffers(int32_t proposal);
    // The player's offer on the proposal has been withdrawn: its proposer hears it, and so
    // does everyone else in the proposal's room.
    void retracted(int32_t proposal, const std::string& nick, const std::string& owner);
    // An offer's news (Roffer, Rretraction) told to its proposer while he is outside the
    // proposal's room, an offer made again after its rejection as its new standing; the room,
    // him in it too, sees it as the room stands.
    void tellOthers(int32_t proposal, const RegPacket& about, const std::string& owner,
                    bool renewed = false);
    // Does the work as if the visit had asked (null: the service itself), its own notices
    // into replies when given; then back to whoever was asking.
    void askedBy(const RegistryVisit* by, std::vector<RegPacket>* replies,
                 const std::function<void()>& work);
    // When the room's match may end (UINT64_MAX: no match, or not by the clock alone): once
    // nobody holds it (playing it, or still to ask to play), or the first back has waited
    // long enough. endMatchesDue() and nextMatchEndMs() both go by it.
    static uint64_t matchEndMs(const Room& room);
    static bool matchOver(const Room& room, uint64_t now) { return now >= matchEndMs(room); }

    // The marks at the front of the visit's outbox, told as catchUp() does.
    void tellMarks(RegistryVisit& visit, std::vector<RegPacket>* replies);
    // The room as the viewer is to see it: everyone else in it, each other offer on its
    // proposal and their standings, its match.
    RoomPicture pictureOf(RoomKey room, const std::string& viewer) const;
    // The notices that take a line told of the room as told is to how it stands, now.
    std::vector<RegPacket> difference(const RoomPicture& told, const RoomPicture& now) const;
    // The room's state has changed: everyone in it is to be told how it stands.
    void changed(RoomKey room);
    void changedProposal(int32_t proposal);
    // Sends to a visit: into the replies while it is the one asking, else onto its outbox, as
    // of the room when it is one's notice.
    void tell(RegistryVisit* visit, const RegPacket& packet, RoomKey of = 0,
              Told told = Told::News);
    void tellRoom(RoomKey room, const RegPacket& packet, const std::string& except = "",
                  Told told = Told::News);
    void refuse(uint8_t cmd, const char* reason);
    RegistryVisit* visitOf(const std::string& nickname) const;
    // A pending or accepted offer; null for none or a rejected one.
    Offer* findOffer(int32_t proposal, const std::string& nick);
    char statusOf(int32_t proposal, const std::string& nick) const;
    // How many play a match of the proposal, its proposer among them.
    size_t seats(int32_t proposal) const;
    void addOffer(int32_t proposal, const std::string& nick, const std::string& owner);
    void removeOffer(int32_t proposal, const std::string& nick);
    // One more (by 1) or one fewer (by -1) of the player's offers counts beside his rows.
    void tally(const std::string& nick, int by);
    // The players with an offer on the proposal, in nickname order.
    std::vector<std::string> offerersOf(int32_t proposal);
    // The room the player is in, or null.
    Room* roomFor(const std::string& nick, RoomKey* key = nullptr);
    const Room* roomFor(const std::string& nick) const;
    // The room that a lock-in to the proposal enters, or null; a withdrawn one of that id
    // when asked for and there is no other.
    const Room* roomNumbered(int32_t proposal, bool orWithdrawn = false) const;

    const std::vector<RegistryVisit*>& m_visits;
    ProposalOwner m_owner;
    RowCount m_rows;
    GameKind m_kind;
    PlayerCount m_count;
    // Each offer under its proposal, and again under its player, so that a proposal's offers
    // and a player's are each reached without a look at anyone else's.
    CountedIndex<OfferKey, Offer> m_offers;
    CountedIndex<PlayerKey, char> m_offered;
    std::map<std::string, size_t> m_offerCount; // each player's offers, for his bound
    // The offer rows that count against their makers, by id and by proposal and player.
    std::map<int32_t, OfferKey> m_offerRows;
    std::map<OfferKey, int32_t> m_rowOf;
    std::map<RoomKey, Room> m_rooms;
    std::map<int32_t, RoomKey> m_open; // the room of each proposal there, by its id
    RoomKey m_nextRoom = 1;
    int32_t m_nextMatch = 5001;
    const RegistryVisit* m_asker = nullptr;
    std::vector<RegPacket>* m_replies = nullptr;
};

// The refusal texts, shared with the tests.
extern const char* const roomsNotSignedOn;
extern const char* const roomsNoProposal;
extern const char* const roomsOwnProposal;
extern const char* const roomsOfferExists;
extern const char* const roomsNoOffer;
extern const char* const roomsNotProposer;
extern const char* const roomsAlreadyIn;
extern const char* const roomsNotInRoom;
extern const char* const roomsRoomOpen;
extern const char* const roomsInPlay;
extern const char* const roomsNoneAccepted;
extern const char* const roomsTooManyAccepted;
extern const char* const roomsLookingOn;
extern const char* const roomsNoMatch;
extern const char* const roomsNoSuchPlayer;
extern const char* const roomsNoParamName;
extern const char* const roomsToYourself;
