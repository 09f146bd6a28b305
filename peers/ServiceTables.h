// The test service's server tables: rows of every record type but the players (which the
// registry keeps, and which the tables read through it), shared by all connections of one
// service. They answer the database requests (create, find, update, delete) and the browsers
// of each connection (open a table with a filter, read it in whole records, close it).
//
// Keys. A request whose record has a nonzero id (mid for echo) names the row by it; with id 0
// it names the row by the type's key fields (kKeys in the source: a club by name, a club member
// by club and player, an offer by proposal and player, ...). A row's id is its own: a create
// over the line gets the next id of its table whatever id it names (the screens send 0), and
// is refused when its key is taken; a row the service adds itself or seeds may name a positive
// id no other row of its table has.
//
// Owners. Each type says who may create, update and delete its rows (kOwners in the source):
// the player a row names (a club's creator, a proposal's proposer, a member), the owner of the
// row it belongs to (the proposer of an offer's proposal, the creator of a member's club), any
// player, or only the service itself (draws, standings, games). A connection that has signed
// nobody on writes nothing.
//
// What names a row. Every field that names a row of another table (kReferences in the source:
// a member's club, a proposal's opponent, ladder or club, a chat line's proposal, ...) says
// what becomes of its row when that row goes or is renamed, and what a new row must name. A
// create, or an update changing such a field, must name a row that is there ("This club no
// longer exists", "Nickname not registered", ...). A removal takes the rows that name what it
// removes, and theirs in turn, or blanks the field where the row means something without it (a
// ladder of a club removed stays, of no club); a rename of a club or competition carries them
// to the new name. An account's removal is his player's: every row naming him goes (his own, a
// challenge to him, a draw row), with the rows he made that name nobody (echoes); a log's line
// stays, as who said or did it then. So the next row given that name or id, or a nickname
// registered again, inherits nothing. A proposal's room goes with it through a hook.
//
// An update keeps whom the row belongs to and the fields the service fills (a club's
// `managed`, a proposal's online byte); a proposal's update keeps whatever it leaves empty,
// since the room's withdraw carries the id and the status alone.
//
// Logs. Chat lines and log events are made by players and removed by nobody but with the
// proposal whose room they were said in: they count against no player's rows, and each of the
// two tables keeps its last kLogKept, the oldest going.
//
// Rows as the service fills them. The online byte of a proposal says whether its player is
// signed on now (as far as the registry knows him), an offer's whether its player is in the
// proposal's room ('I') or not ('O'); a new offer with no status is pending.
//
// Browsers. A table opens by its path ("registry/club", "who", "room/12") and a filter; the rows
// it shows are fixed at the open. A read's offset counts whole records of the browser's stride
// (Browser.h); each read answers the whole records from that index that fit one frame.
#pragma once
#include "peers/CountedList.h"
#include "service/registry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class ServiceRegistry;
struct RegistryVisit;

// The record type code of each record struct, for the typed helpers below.
template <class T> struct RecordCodeOf;
#define RECORD(code, name, longest, fields)                                                        \
    template <> struct RecordCodeOf<name> { static constexpr uint8_t value = code; };
#define RECORD_PACKED RECORD
#include "service/record.def"
#undef RECORD
#undef RECORD_PACKED

class ServiceTables {
  public:
    // Record bytes of one Rread: the V2A that carries it must fit one frame of 2098 bytes
    // (frame header 8, message header 6, block length 2, int32 4, Rread's own fields 10).
    static constexpr int32_t kReadRoom = 2098 - 8 - 6 - 2 - 4 - 10;

    // players: where the player and user rows come from (may be null: no players at all).
    explicit ServiceTables(const ServiceRegistry* players = nullptr) : m_players(players) {}

    // Seeding. Lines "TYPE field=value; field=value ..." ('#' starts a comment), e.g.
    //   club name=Chess; creator=ALF; managed=Y
    //   clubmember club=Chess; player=ALF
    // Fields left out are 0 or empty; an id left out is assigned, one given must be positive
    // and not taken. 0, or -1 with error() naming the line.
    int load(const std::string& path);
    int loadText(const std::string& text);
    const std::string& error() const { return m_error; }

    // Rows by type code. add: the row's id (assigned when 0), or 0 when the type is not kept
    // here (user, player), the id is negative or the id or key is taken. replace: the row with
    // the record's id gets the record; 0, or -1 when there is none or the key would clash. Row
    // pointers stay valid until that row is replaced or removed.
    int32_t add(uint8_t code, const void* record);
    const void* row(uint8_t code, int32_t id) const;
    std::vector<const void*> rows(uint8_t code) const;
    int replace(uint8_t code, const void* record);
    bool remove(uint8_t code, int32_t id);
    // A proposal's removal, whoever asks for it, with all that refers to it: its parameters,
    // the offers on it and the chat of its room, then through the hook its room (the offers
    // made there, the room itself, and its people told). by: the visit whose request removes
    // it, null for the service; replies: that request's answers, which by's own notices
    // follow. False when there is no such proposal.
    bool removeProposal(int32_t id, const RegistryVisit* by, std::vector<RegPacket>* replies);
    using ProposalGone =
        std::function<void(int32_t id, const RegistryVisit* by, std::vector<RegPacket>* replies)>;
    void setProposalGone(ProposalGone gone) { m_proposalGone = std::move(gone); }
    // What else counts against a player's bound beside his rows (his offers in the rooms).
    using AlsoCounted = std::function<size_t(const std::string& nickname)>;
    void setAlsoCounted(AlsoCounted also) { m_alsoCounted = std::move(also); }
    // Told when a row that counts against its maker comes or changes (row), or goes (null):
    // what also counts may be the same thing made another way (an offer made in its room).
    using CountedRow = std::function<void(uint8_t code, int32_t id, const void* row)>;
    void setCountedRow(CountedRow told) { m_countedRow = std::move(told); }

    template <class T> int32_t add(const T& record) { return add(RecordCodeOf<T>::value, &record); }
    template <class T> const T* row(int32_t id) const {
        return static_cast<const T*>(row(RecordCodeOf<T>::value, id));
    }
    template <class T> std::vector<const T*> rows() const {
        std::vector<const T*> out;
        for (const void* r : rows(RecordCodeOf<T>::value)) out.push_back(static_cast<const T*>(r));
        return out;
    }
    template <class T> int replace(const T& record) {
        return replace(RecordCodeOf<T>::value, &record);
    }

    // The people of the user-row tables ("who", "playing", "room", "selected"): name is what
    // follows the table's path ("12" of "room/12"), filter the browser's filter. "who" is built
    // in (the players signed on); the others show nobody until a view is set.
    using UserView = std::function<std::vector<user>(
        const std::string& name, const std::string& filter, const RegistryVisit& visit)>;
    void setUserView(const std::string& path, UserView view);

    // The field naming the player a row of the type belongs to, or null for rows of a type
    // that names nobody.
    static const char* ownerOf(uint8_t code);
    // Why a record's line form does not unpack: the first text too long for its field, as
    // "Nickname must have 20 or fewer characters", else tablesBadRecord.
    static std::string unpackRefusal(uint8_t code, const uint8_t* data, int32_t size);
    // True for the requests handled here: the browsers' three kinds, and the database kinds of
    // every type but player.
    static bool takes(const RegPacket& request);
    // One request of a connection: the replies, in order. Their data pointers stay valid until
    // the next call.
    std::vector<RegPacket> handle(const RegPacket& request, const RegistryVisit& visit);
    // The connection has gone: its browsers close.
    void endVisit(const RegistryVisit& visit);
    // Browsers the connection has open.
    int openFids(const RegistryVisit& visit) const;
    // The most the open browsers of one connection may hold: an open that would take them
    // past it is refused. Counted as memory: the rows' line forms and the bookkeeping.
    static constexpr size_t kOpenLimit = 4 * 1024 * 1024;
    // What the connection's open browsers hold, counted as kOpenLimit counts it.
    size_t openBytes(const RegistryVisit& visit) const;
    // Rows looked at so far by every request, a count of the work they took.
    size_t looked() const;
    // The most rows one player may have made over the line and not yet seen removed: a
    // player's clubs, proposals, offers and the rest come to a few dozen.
    static constexpr size_t kRowsPerPlayer = 2000;
    // Rows the player has made over the line that are still there, logs left out: each of
    // them he may remove himself.
    size_t madeBy(const std::string& nickname) const;
    // The player's account has gone: his rows go, each as its own delete would take it.
    void removePlayer(const std::string& nickname);
    // The chat lines, and the log events, that the service keeps: a new one past this takes
    // the place of the oldest.
    static constexpr size_t kLogKept = 2000;

  private:
    struct Open {
        int32_t seq = 0;
        int16_t stride = 0;
        // Each row's line form, one after another, fixed at the open; where each begins.
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> starts;
        size_t size() const { return starts.size(); }
        size_t cost() const;
    };
    using Row = std::vector<uint8_t>; // a record in memory

    std::vector<RegPacket> database(const RegPacket& request, const RegistryVisit& visit);
    // The phases of a record request, each given its record unpacked: the answer.
    RegPacket findUser(uint8_t kind, const Row& record);
    RegPacket createRow(uint8_t code, Row& record, const RegistryVisit& visit);
    // found: the row the record names, which the visit may change.
    RegPacket updateRow(uint8_t code, Row& record, Row& found, const RegistryVisit& visit);
    RegPacket open(const RegPacket& request, const RegistryVisit& visit);
    RegPacket read(const RegPacket& request, const RegistryVisit& visit);
    RegPacket close(const RegPacket& request, const RegistryVisit& visit);
    // The rows a browser path and filter select, in line form; false when the path or filter
    // is not understood (reason set).
    bool select(const std::string& path, const std::string& filter, const RegistryVisit& visit,
                int16_t& stride, std::vector<std::vector<uint8_t>>& lines, const char*& reason);
    std::vector<user> users() const;
    // Who is signed on, by nickname: each player's online byte.
    using Online = std::map<std::string, char>;
    Online online() const;
    Row* locate(uint8_t code, const void* record, bool& keyed);
    // The next id of the table that no row of it has.
    int32_t freeId(uint8_t code);
    // Removes the row at that place in its table, and whatever counted it.
    void erase(uint8_t code, const Row* row);
    void forget(uint8_t code, int32_t id);
    // What a removal takes: rows of each table by id, and an account by nickname (or none).
    struct Removal {
        std::set<int32_t> ids[kRecordTypeCount];
        std::string player;
    };
    // Removes those rows, and every row that names one gone in a field whose removal takes it
    // (blanking the fields that forget it), in one pass over each table touched; by and
    // replies as for removeProposal.
    void removeRows(Removal gone, const RegistryVisit* by = nullptr,
                    std::vector<RegPacket>* replies = nullptr);
    // A club or competition renamed: the rows that name it follow it to the new name. Null, or
    // why not when rows already name the new one (seeded so), and then nothing changes.
    const char* rename(uint8_t code, const std::string& from, const std::string& to);
    // Why the record names a row that is not there, in a field that must name one (only a field
    // that differs from was's, when given), else null.
    const char* absentRefusal(uint8_t code, const void* record, const void* was) const;
    // Null when the visit may do the request's kind to the record, else the reason.
    const char* refusalFor(uint8_t kind, uint8_t code, const void* record,
                           const RegistryVisit& visit) const;
    const void* parentOf(uint8_t code, const void* record) const;
    // A copy of a row with the fields the service fills filled in.
    Row shown(uint8_t code, const void* record, const Online& online) const;
    // The kind letter of a game from the service's own list of games (the rgame rows, by
    // short name or name), or 0 for a game not listed.
    char kindOfGame(const std::string& game) const;
    // Gives a proposal being written the kind letter of its game; before: the row it
    // replaces, whose own letter a game not listed keeps, or null for a new row.
    void fillKind(uint8_t code, void* record, const void* before) const;
    bool clashes(uint8_t code, const void* record, const Row* except) const;
    RegPacket objectReply(uint8_t kind, uint8_t code, const void* record);
    int parseLine(const std::string& line);

    const ServiceRegistry* m_players;
    CountedList<Row> m_rows[kRecordTypeCount];
    int32_t m_nextId[kRecordTypeCount] = {};
    std::set<int32_t> m_ids[kRecordTypeCount]; // the ids each table's rows have
    std::map<std::string, UserView> m_userViews;
    std::map<const RegistryVisit*, std::map<int32_t, Open>> m_open;
    int32_t m_seq = 0;
    // Who made each row made over the line, and the rows each player has made.
    using RowKey = std::pair<uint8_t, int32_t>;
    std::map<RowKey, std::string> m_maker;
    std::map<std::string, std::set<RowKey>> m_made;
    ProposalGone m_proposalGone;
    AlsoCounted m_alsoCounted;
    CountedRow m_countedRow;
    std::vector<std::vector<uint8_t>> m_replyData; // bytes the replies' data pointers use
    std::string m_error;
};

// The refusal texts, shared with the tests.
extern const char* const tablesUnknownType;
extern const char* const tablesNotKeptHere;
extern const char* const tablesBadRecord;
extern const char* const tablesNotFound;
extern const char* const tablesNoOfferToWithdraw;
extern const char* const tablesDuplicate;
extern const char* const tablesNoKey;
extern const char* const tablesReadOnly;
extern const char* const tablesNotYours;
extern const char* const tablesCreatorFixed;
extern const char* const tablesNotSignedOn;
extern const char* const tablesNotInYourName;
extern const char* const tablesTooManyRows;
extern const char* const tablesServiceOnly;
extern const char* const tablesStandings;
extern const char* const tablesNotOwnersOwner;
extern const char* const tablesNotTheirs;
extern const char* const tablesClubGone;
extern const char* const tablesCompetitionGone;
extern const char* const tablesProposalGone;
extern const char* const tablesMadeWithdrawn;
extern const char* const tablesUnknownTable;
extern const char* const tablesBadFilter;
extern const char* const tablesBadFid;
extern const char* const tablesOpenFull;
extern const char* const tablesFidNotOpen;
extern const char* const tablesBadOffset;
extern const char* const tablesBadCount;
