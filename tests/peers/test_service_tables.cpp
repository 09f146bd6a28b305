// The test service's server tables, spoken to in packed registry packets as the client sends
// them: the database requests of every record type, the browsers with their filters and pages,
// seeding, and every refusal.
#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceFraming.h"
#include "peers/ServiceRegistry.h"
#include "peers/ServiceRooms.h"
#include "peers/ServiceTables.h"
#include "platform/clock.h"
#include "service/Browser.h"
#include "tests/support/reg_packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <list>
#include <string>
#include <vector>

namespace {

// A reply with its bytes kept beside it (its data pointers point into them, so it is only
// ever moved).
struct Reply {
    // Declaring the move constructor below takes away the implicit default constructor, and both
    // ask and one start from an empty Reply, so it is asked for by name.
    Reply() = default;
    Reply(Reply&&) = default;
    Reply& operator=(Reply&&) = default;
    // Moving a vector hands over its heap buffer, so the addresses inside the packet stay good. A
    // copy would get a new buffer while its packet still pointed into the old one, so copying is
    // ruled out at compile time.
    Reply(const Reply&) = delete;
    std::vector<uint8_t> bytes;
    RegPacket packet;
};

// Builds an otherwise zero request of one kind. The builders below set just the members their kind
// needs, so the ones they leave alone go out as zero and not as whatever was on the stack.
RegPacket packetOf(uint8_t kind) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

// Looks a field up by its exact name in the layout of the record type with this code. A miss is
// marked as a test failure but still returns the first field, so the caller has a valid reference
// to go on with. A misspelt name therefore shows up as a failed test, though the helper using it
// then works on the wrong field.
const FieldLayout& field(uint8_t code, const char* name) {
    const RecordLayout& layout = *recordTypes[code].layout;
    for (uint16_t i = 0; i < layout.count; ++i)
        if (std::strcmp(layout.fields[i].name, name) == 0) return layout.fields[i];
    ADD_FAILURE() << "no field " << name;
    return layout.fields[0];
}

// Sets a field of a record in memory from text, as the tests need it.
void set(uint8_t code, void* record, const char* name, const std::string& value) {
    const FieldLayout& f = field(code, name);
    auto* at = static_cast<uint8_t*>(record) + f.offset;
    if (f.type == FieldType::Int32) {
        // std::stoi throws when the text is no number or does not fit an int. The extremes used by
        // the id test, 2147483647 and -2147483648, both still fit.
        int32_t v = std::stoi(value);
        // The record is handled as raw bytes at a computed offset, so memcpy is used and nothing
        // is assumed about alignment or the type behind the pointer.
        std::memcpy(at, &v, sizeof v);
    } else if (f.type == FieldType::Int16) {
        int16_t v = int16_t(std::stoi(value));
        std::memcpy(at, &v, sizeof v);
    } else if (f.type == FieldType::Char) {
        *at = value.empty() ? 0 : uint8_t(value[0]);
    } else {
        std::memset(at, 0, f.width); // records compare whole: nothing left after the NUL
        // At most width - 1 characters are kept, followed by the NUL. The made-up texts, such as T
        // before a long field name, are thus cut to fit a narrow field instead of running into the
        // next one.
        std::snprintf(reinterpret_cast<char*>(at), f.width, "%s", value.c_str());
    }
}

// Reads back what set writes, as text, so one comparison serves every field type. Numbers come out
// in decimal, and a Char of 0 comes out as an empty string, which is why an unset letter is
// expected as "" in the tests. A text field is read up to its NUL.
std::string get(uint8_t code, const void* record, const char* name) {
    const FieldLayout& f = field(code, name);
    const auto* at = static_cast<const uint8_t*>(record) + f.offset;
    if (f.type == FieldType::Int32) {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        return std::to_string(v);
    }
    if (f.type == FieldType::Int16) {
        int16_t v;
        std::memcpy(&v, at, sizeof v);
        return std::to_string(v);
    }
    if (f.type == FieldType::Char) return *at ? std::string(1, char(*at)) : "";
    return reinterpret_cast<const char*>(at);
}

// Gives each test a fresh registry with two players and one connection of its own. Requests made
// with ask or one pass through the packed form and the session, while seed and tables() reach the
// tables directly. Tests use the second way to prepare rows, to check what really changed, and to
// do what a player's request is refused.
class TablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Loads the two accounts, ALF and BOB, that the tests sign on. A fatal failure here makes
        // GoogleTest skip the test body, so no test runs against an empty registry.
        ASSERT_EQ(registry.loadText("ALF,SECRET\nBOB,PW\n"), 0);
        visit.gone = [] { return false; };
    }

    // One request through the service's own road: packed, answered, the replies unpacked.
    std::vector<Reply> ask(const RegPacket& request, RegistryVisit* from = nullptr) {
        // The buffer has room for the largest packed packet, but only the n bytes that reg_pack
        // wrote are handed on, so the service sees the exact length of the request and not the
        // padding after it.
        std::vector<uint8_t> bytes(kRegPackedMax);
        int32_t n = reg_pack(&request, bytes.data(), bytes.size());
        EXPECT_GT(n, 0);
        std::vector<Reply> out;
        for (auto& packed :
             RegistrySession::answer(registry, from ? *from : visit, bytes.data(), n, nullptr)) {
            Reply r;
            r.bytes = std::move(packed); // the buffer stays where the data pointers point
            std::memset(&r.packet, 0, sizeof r.packet);
            // Unpacking has to use up the whole reply. A smaller result would mean bytes left over
            // at the end, and a failure code would not match the size either.
            EXPECT_EQ(reg_unpack(r.bytes.data(), &r.packet, int32_t(r.bytes.size())),
                      int32_t(r.bytes.size()));
            // When the vector grows it moves the replies it holds, since they cannot be copied, so
            // the data pointers of earlier replies survive later additions.
            out.push_back(std::move(r));
        }
        return out;
    }
    // For requests that should bring exactly one reply. With none, the count check fails and an
    // empty Reply is returned, so the caller's own checks still have a packet to look at. With
    // several, the first is returned after the failure is noted. Tests that expect more than one
    // reply call ask instead.
    Reply one(const RegPacket& request, RegistryVisit* from = nullptr) {
        std::vector<Reply> replies = ask(request, from);
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty()) return Reply{};
        return std::move(replies[0]); // moved, never copied: the data pointers stay good
    }

    // A database request carrying the record (its bytes live as long as the fixture).
    RegPacket db(uint8_t kind, uint8_t code, const void* record) {
        // The record is packed at the moment of the call, so changing the struct afterwards does
        // not change the request. The packet holds only a pointer to the packed bytes. Each call
        // adds a buffer of its own to m_lines, which lets a table of cases hold many requests at
        // once without one overwriting another.
        RegPacket p = packetOf(kind);
        std::snprintf(p.u.obj.object, sizeof p.u.obj.object, "%s", recordTypes[code].name);
        std::vector<uint8_t>& line = m_lines.emplace_back(kRecordLineMax, 0);
        p.u.obj.size = recordTypes[code].pack(record, line.data());
        p.u.obj.data = line.data();
        return p;
    }
    // The record a database reply carries, unpacked.
    std::vector<uint8_t> recordOf(const Reply& r, uint8_t code) {
        // Starts from zeroes so that bytes unpacking leaves alone are equal in two records. The
        // tests compare whole records as byte vectors, and stray bytes would make equal rows look
        // different.
        std::vector<uint8_t> rec(recordTypes[code].size, 0);
        EXPECT_GT(
            recordTypes[code].unpack(r.packet.u.obj.data, rec.data(), int32_t(r.packet.u.obj.size)),
            0);
        return rec;
    }

    // The caller picks the fid, and the reads and the close that follow name the open table by
    // that number alone. Name and filter are cut to the size of their packet fields.
    RegPacket openOf(int32_t fid, const char* name, const char* filter) {
        RegPacket p = packetOf(Popen);
        p.u.open.fid = fid;
        std::snprintf(p.u.open.name, sizeof p.u.open.name, "%s", name);
        std::snprintf(p.u.open.filter, sizeof p.u.open.filter, "%s", filter);
        return p;
    }
    // The offset counts in strides of the table's record, not in packed bytes, while count is the
    // number of packed bytes the reader has room for. For clubs the stride is 185, so row 2
    // counted from 0 is asked for at 370.
    RegPacket readOf(int32_t fid, int32_t offset, int32_t count = kBrowserReadSize) {
        RegPacket p = packetOf(Pread);
        p.u.io.fid = fid;
        p.u.io.offset = offset;
        p.u.io.count = count;
        return p;
    }
    RegPacket closeOf(int32_t fid) {
        RegPacket p = packetOf(Pclose);
        p.u.fid = fid;
        return p;
    }

    // Reads a whole table the way the client's browser does: offsets in whole records of the
    // stride, until an empty read. The rows' chosen field, in order; the reads' byte counts.
    std::vector<std::string> browse(const char* name, const char* filter, const char* show,
                                    std::vector<int32_t>* counts = nullptr, int32_t fid = 3) {
        std::vector<std::string> out;
        const BrowserType* type = nullptr;
        // Finds the table's record type and stride by the longest path that begins the name. The
        // longest has to win because registry/clubmember also begins with registry/club, and the
        // shorter match would unpack members as clubs. Matching by the beginning also lets a name
        // carry a row, as registry/offer/12 does.
        for (const BrowserType& t : browserTypes)
            if (std::strncmp(name, t.path, std::strlen(t.path)) == 0 &&
                (!type || std::strlen(t.path) > std::strlen(type->path)))
                type = &t;
        if (!type) {
            ADD_FAILURE() << name;
            return out;
        }
        Reply opened = one(openOf(fid, name, filter));
        // A refused open is reported with its reason and gives no rows. A test that expects a
        // refusal therefore sends openOf itself and does not go through here.
        if (opened.packet.kind != Ropen) {
            ADD_FAILURE() << name << " " << filter << ": " << opened.packet.u.error.reason;
            return out;
        }
        int32_t offset = 0;
        // The bound ends the loop after 100 reads if the table never answers with an empty one, so
        // such a failure shows as wrong rows and not as a hanging test.
        for (int guard = 0; guard < 100; ++guard) {
            Reply r = one(readOf(fid, offset));
            if (r.packet.kind != Rread) {
                ADD_FAILURE() << r.packet.u.error.reason;
                break;
            }
            // The final count of 0 is recorded as well, so a table that fits one page leaves two
            // entries.
            if (counts) counts->push_back(int32_t(r.packet.u.io.count));
            if (r.packet.u.io.count == 0) break;
            int32_t used = 0;
            // One read carries several packed records back to back, of differing lengths because
            // texts are packed short. Each unpack tells how many bytes it took, which is where the
            // next record begins. A record cut off by the end of the read gives no positive length
            // and fails the test.
            while (used < r.packet.u.io.count) {
                std::vector<uint8_t> rec(recordTypes[type->record].size, 0);
                int32_t n = recordTypes[type->record].unpack(r.packet.u.io.data + used, rec.data(),
                                                             r.packet.u.io.count - used);
                if (n <= 0) {
                    ADD_FAILURE() << "a read ends in part of a record";
                    return out;
                }
                used += n;
                // The next offset moves on by a full stride for each row, however few bytes the
                // row took when packed. Two clubs move it from 0 to 370 even if both together came
                // as far fewer bytes.
                offset += type->stride;
                out.push_back(get(type->record, rec.data(), show));
            }
        }
        EXPECT_EQ(one(closeOf(fid)).packet.kind, Rclose);
        // The size told at the open is a number of rows, not of bytes, and has to agree with the
        // rows that were then read.
        EXPECT_EQ(int32_t(opened.packet.u.open.size), int32_t(out.size())) << name;
        return out;
    }

    // The fixture's own connection signs on as the player.
    void signOn(const char* nickname, RegistryVisit* from = nullptr) {
        // Signs on with the registry's own copy of the account, so nothing else needs filling in.
        // The nickname must belong to an existing player: find gives a null pointer for an unknown
        // one, and it is followed here without a test.
        RegPacket arrive = packetOf(Parrive);
        arrive.u.player = *registry.find(nickname);
        ASSERT_EQ(one(arrive, from).packet.kind, Rarrived);
    }
    // The ASSERT leaves only this helper, so after a failed load the test body still runs on. The
    // loader's own message is added to show which line was at fault.
    void seed(const char* text) { ASSERT_EQ(tables().loadText(text), 0) << tables().error(); }
    ServiceTables& tables() { return registry.tables(); }

    ServiceRegistry registry;
    RegistryVisit visit;

  private:
    std::list<std::vector<uint8_t>> m_lines; // each request's record, kept while it lives
};

using Names = std::vector<std::string>;

// Tells whether a field belongs to the key of a record type. The list is indexed by record code,
// so its order must follow the codes. A new type needs an entry here too, since a missing one
// would be a null pointer, which the string below cannot be built from.
bool isKey(uint8_t code, const std::string& name) {
    static const char* const keys[kRecordTypeCount] = {"nickname",
                                                       "",
                                                       "",
                                                       "nickname",
                                                       "player",
                                                       "name",
                                                       "player,game",
                                                       "name",
                                                       "club,player",
                                                       "name",
                                                       "ladder,player",
                                                       "name",
                                                       "league,player",
                                                       "name",
                                                       "knockout,player",
                                                       "knockout,round,match",
                                                       "",
                                                       "proposal,name",
                                                       "proposal,player",
                                                       "",
                                                       "",
                                                       "proposal,player"};
    // Commas around both the list and the name make only whole names match. For "player,game" the
    // search is in ",player,game,", so "game" is found, while "name" is not found in ",nickname,".
    // A type without a key gives ",,", in which no field name can be found.
    std::string list = std::string(",") + keys[code] + ",";
    return list.find("," + name + ",") != std::string::npos;
}

} // namespace

// Every record type kept here goes through its whole life: made (id given), found by id and by
// its key, changed, and removed. What no player may do to a type (its standings, the service's
// own tables) is refused for that, and done by the service's own hands instead.
TEST_F(TablesTest, EveryKeptTypeIsCreatedFoundUpdatedAndDeleted) {
    // ALF owns what he makes here, and proposal 7, which every int32 below names, and the
    // club and competitions that the members' and entrants' texts name.
    signOn("ALF");
    seed("proposal id=7; player=ALF\n"
         "club name=Tclub; creator=ALF\nladder name=Tladder; creator=ALF\n"
         "league name=Tleague; creator=ALF\nknockout name=Tknockout; creator=ALF\n");
    // Picks out the two refusals that are expected for some types, which send the test to do the
    // step directly on the tables. Any other error is not excused and fails the assertion on the
    // reply's kind.
    auto byTheService = [](const Reply& r) {
        return r.packet.kind == Rerror &&
               (std::strcmp(r.packet.u.error.reason, tablesServiceOnly) == 0 ||
                std::strcmp(r.packet.u.error.reason, tablesStandings) == 0);
    };
    for (const RecordType& type : recordTypes) {
        // These two are the registry's accounts and not rows kept here, so they cannot go through
        // this cycle. They have tests of their own further on.
        if (type.code == RECORD_user || type.code == RECORD_player) continue;
        SCOPED_TRACE(type.name);
        const RecordLayout& layout = *type.layout;
        std::vector<uint8_t> rec(type.size, 0);
        std::string changed; // the field the update changes
        // The seeded rows are counted first, because some types already have one. At the end the
        // table must be back at this number, which shows that the delete took one row and no more.
        const size_t already = tables().rows(type.code).size();
        // Starts after field 0, which is the id. It stays 0 in the record, so the service has to
        // give one.
        for (uint16_t i = 1; i < layout.count; ++i) {
            const FieldLayout& f = layout.fields[i];
            bool key = isKey(type.code, f.name);
            // The service fills these (a proposal's kind from its game) and an update keeps
            // them: it changes another.
            const bool filled = std::strcmp(f.name, "online") == 0 ||
                                std::strcmp(f.name, "managed") == 0 ||
                                std::strcmp(f.name, "vornakelcompliant") == 0;
            // Each field that qualifies replaces the one before, so the update ends up changing
            // the last of them.
            if (!key && !filled) changed = f.name;
            set(type.code, rec.data(), f.name,
                f.type == FieldType::Text   ? std::string("T") + f.name
                : f.type == FieldType::Char ? "C"
                                            : "7");
        }
        // Runs after the general filling and overwrites it, as the owner must be the player signed
        // on at the start. With the made-up text still there, later changes would be refused as
        // somebody else's. ownerOf gives null for a type that has no owner.
        if (const char* owner = ServiceTables::ownerOf(type.code))
            set(type.code, rec.data(), owner, "ALF");
        // A challenge names a player there is.
        if (type.code == RECORD_proposal) set(type.code, rec.data(), "opponent", "BOB");
        // A row all of whose fields are its key (a club member) changes its key, keeping the
        // player who may then remove it.
        if (changed.empty()) changed = layout.fields[1].name;

        Reply made = one(db(Pcreate, type.code, rec.data()));
        std::vector<uint8_t> stored;
        if (byTheService(made)) {
            // A type that players may not create is added directly, and the row is then fetched
            // over the line, so that the rest of the test starts from a packed reply in both
            // cases. The find by key comes first. Where the type has no key it fails, and the id
            // returned by add is used instead.
            const int32_t added = tables().add(type.code, rec.data());
            ASSERT_GT(added, 0);
            made = one(db(Pfind, type.code, rec.data()));
            if (made.packet.kind != Rfind) {
                std::vector<uint8_t> byIdOnly(type.size, 0);
                set(type.code, byIdOnly.data(), layout.fields[0].name, std::to_string(added));
                made = one(db(Pfind, type.code, byIdOnly.data()));
            }
            ASSERT_EQ(made.packet.kind, Rfind) << made.packet.u.error.reason;
        } else {
            ASSERT_EQ(made.packet.kind, Rcreate) << made.packet.u.error.reason;
        }
        EXPECT_STREQ(made.packet.u.obj.object, type.name);
        stored = recordOf(made, type.code);
        int32_t id = std::stoi(get(type.code, stored.data(), layout.fields[0].name));
        EXPECT_GT(id, 0);

        // By id: only the id is filled in.
        std::vector<uint8_t> byId(type.size, 0);
        set(type.code, byId.data(), layout.fields[0].name, std::to_string(id));
        // Both the id and the key must lead to the very row that the create answered with,
        // compared byte for byte.
        Reply found = one(db(Pfind, type.code, byId.data()));
        ASSERT_EQ(found.packet.kind, Rfind) << found.packet.u.error.reason;
        EXPECT_EQ(recordOf(found, type.code), stored);

        // By key, where the type has one: the record as the screens fill it, id 0.
        bool keyed = false;
        for (uint16_t i = 1; i < layout.count; ++i)
            keyed |= isKey(type.code, layout.fields[i].name);
        // The original record still has id 0, so the service can only find the row by its key
        // fields.
        if (keyed) {
            Reply byKey = one(db(Pfind, type.code, rec.data()));
            ASSERT_EQ(byKey.packet.kind, Rfind) << byKey.packet.u.error.reason;
            EXPECT_EQ(recordOf(byKey, type.code), stored);
        }

        // Update: the stored row takes the new field and keeps its id.
        std::vector<uint8_t> update = stored;
        // Works on a copy of the stored row, which carries the id, so the update names its row by
        // id. That matters for a type like the club member, where the changed field is itself part
        // of the key.
        const FieldLayout& f = field(type.code, changed.c_str());
        set(type.code, update.data(), f.name,
            f.type == FieldType::Text   ? "new"
            : f.type == FieldType::Char ? "Z"
                                        : "9");
        Reply updated = one(db(Pupdate, type.code, update.data()));
        // When the service keeps the change to itself, the same row is replaced directly, and the
        // find below checks both ways against the same expected record.
        if (byTheService(updated)) {
            ASSERT_EQ(tables().replace(type.code, update.data()), 0);
        } else {
            ASSERT_EQ(updated.packet.kind, Rupdate) << updated.packet.u.error.reason;
            EXPECT_EQ(recordOf(updated, type.code), update);
        }
        EXPECT_EQ(recordOf(one(db(Pfind, type.code, byId.data())), type.code), update);

        // Only the id is sent, yet the reply has to carry the whole row as it stood before it
        // went.
        Reply deleted = one(db(Pdelete, type.code, byId.data()));
        if (byTheService(deleted)) {
            EXPECT_TRUE(tables().remove(type.code, id));
        } else {
            ASSERT_EQ(deleted.packet.kind, Rdelete) << deleted.packet.u.error.reason;
            EXPECT_EQ(recordOf(deleted, type.code), update);
        }
        // The refusal has to be the one for a missing row, which shows that the id really is gone
        // and not merely that the request was faulty.
        Reply gone = one(db(Pfind, type.code, byId.data()));
        EXPECT_EQ(gone.packet.kind, Rerror);
        EXPECT_STREQ(gone.packet.u.error.reason, tablesNotFound);
        EXPECT_EQ(tables().rows(type.code).size(), already);
    }
}

TEST_F(TablesTest, DatabaseRefusalsSayWhy) {
    seed("club name=Chess; creator=ALF\n"
         "club name=Go; creator=BOB\n"
         "proposal player=ALF; game=chess\n");
    // Each record is faulty in one way only, so that one reason is left to give. The id stays 0
    // except in renamed, so the others are looked up by key.
    club chess{}, go{}, nobody{}, renamed{};
    std::snprintf(chess.name, sizeof chess.name, "Chess");
    std::snprintf(chess.creator, sizeof chess.creator, "BOB");
    std::snprintf(go.name, sizeof go.name, "Go");
    std::snprintf(nobody.name, sizeof nobody.name, "Nobody");
    // Rows come in the order they were seeded, so index 1 is Go. BOB made it and signs on below,
    // so the rename passes the check on ownership and is refused only because Chess is already
    // taken.
    renamed.id = tables().rows<club>()[1]->id; // Go, renamed to Chess by its creator
    std::snprintf(renamed.name, sizeof renamed.name, "Chess");
    std::snprintf(renamed.creator, sizeof renamed.creator, "BOB");
    signOn("BOB");
    // A player's name is filled in but no id. Proposals are found by id alone, so this cannot name
    // a row.
    proposal noKey{};
    std::snprintf(noKey.player, sizeof noKey.player, "ALF");
    user someone{};
    std::snprintf(someone.nickname, sizeof someone.nickname, "ALF");
    proposal withdrawn{};
    std::snprintf(withdrawn.player, sizeof withdrawn.player, "BOB");
    std::snprintf(withdrawn.game, sizeof withdrawn.game, "chess");
    withdrawn.status = 'W';

    struct Case {
        const char* what;
        RegPacket request;
        const char* reason;
    } cases[] = {
        {"create with a taken key", db(Pcreate, RECORD_club, &chess), tablesDuplicate},
        {"find of no such row", db(Pfind, RECORD_club, &nobody), tablesNotFound},
        {"update of no such row", db(Pupdate, RECORD_club, &nobody), tablesNotFound},
        {"delete of no such row", db(Pdelete, RECORD_club, &nobody), tablesNotFound},
        {"update onto another row's key", db(Pupdate, RECORD_club, &renamed), tablesDuplicate},
        {"find without id of a type keyed by id", db(Pfind, RECORD_proposal, &noKey), tablesNoKey},
        {"a user row made", db(Pcreate, RECORD_user, &someone), tablesReadOnly},
        {"a user row changed", db(Pupdate, RECORD_user, &someone), tablesReadOnly},
        {"a user row removed", db(Pdelete, RECORD_user, &someone), tablesReadOnly},
        {"a proposal made withdrawn", db(Pcreate, RECORD_proposal, &withdrawn),
         tablesMadeWithdrawn},
    };
    // Bytes that are no record, and an object name that is no type (names are exact).
    RegPacket shortRecord = db(Pcreate, RECORD_club, &go);
    // Only three of the packed bytes are declared, too few to hold a club.
    shortRecord.u.obj.size = 3;
    RegPacket capital = db(Pfind, RECORD_club, &chess);
    std::snprintf(capital.u.obj.object, sizeof capital.u.obj.object, "Club");
    std::vector<uint8_t> badText = {0, 0, 0, 0, 0, 0}; // a text of length 0
    // The packet is redirected to other bytes: four zeroes for the id, then two zeroes where a
    // text length is read. badText has to outlive the loop that sends it, because the packet only
    // points at it.
    RegPacket zeroText = db(Pupdate, RECORD_club, &chess);
    zeroText.u.obj.size = int32_t(badText.size());
    zeroText.u.obj.data = badText.data();

    for (const Case& c : cases) {
        Reply r = one(c.request);
        ASSERT_EQ(r.packet.kind, Rerror) << c.what;
        // An error names the kind of request it answers, so the client can tell which of its
        // requests was refused.
        EXPECT_EQ(r.packet.u.error.cmd, c.request.kind) << c.what;
        EXPECT_STREQ(r.packet.u.error.reason, c.reason) << c.what;
    }
    struct Raw {
        const char* what;
        RegPacket* request;
        const char* reason;
    } raws[] = {{"a short record", &shortRecord, tablesBadRecord},
                {"Club with a capital", &capital, tablesUnknownType},
                {"a zero text length", &zeroText, tablesBadRecord}};
    // These requests were altered after db built them, so they are kept by pointer and sent as
    // they now stand.
    for (const Raw& c : raws) {
        Reply r = one(*c.request);
        ASSERT_EQ(r.packet.kind, Rerror) << c.what;
        EXPECT_STREQ(r.packet.u.error.reason, c.reason) << c.what;
    }
    // Nothing refused changed anything.
    EXPECT_EQ(tables().rows<proposal>().size(), 1u);
    // BOB made the club Go and still counts 0 here: the number covers proposals, and his refused
    // one did not add to it.
    EXPECT_EQ(tables().madeBy("BOB"), 0u);
    ASSERT_EQ(tables().rows<club>().size(), 2u);
    EXPECT_STREQ(tables().rows<club>()[0]->name, "Chess");
    EXPECT_STREQ(tables().rows<club>()[1]->name, "Go");
}

// The user rows are the registry's players, found by nickname or id, online as signed on.
// A competition or a proposal is changed or removed by its creator alone, and never given to
// another: BOB, or a connection that has signed nobody on, asking of ALF's rows is refused and
// changes nothing, whichever way the row is named.
TEST_F(TablesTest, OnlyTheCreatorChangesOrDeletesWhatIsHis) {
    seed("club name=Chess; creator=ALF; prospectus=Friendly\n"
         "ladder name=Chess Ladder; creator=ALF; game=Chess\n"
         "league name=Winter League; creator=ALF; game=Draughts\n"
         "knockout name=Spring Cup; creator=ALF; game=Chess\n"
         "proposal player=ALF; game=Chess\n");
    // Three connections side by side: two with a player signed on and one with none. The fixture's
    // own connection is left out, so every case names its sender outright.
    RegistryVisit alf, bob, nobody;
    alf.gone = bob.gone = nobody.gone = [] { return false; };
    signOn("ALF", &alf);
    signOn("BOB", &bob);
    // A proposal can be reached only by id, and this one was given by the loader, so it has to be
    // read from the table first.
    const int32_t proposalId = tables().rows<proposal>()[0]->id;
    // Each row as the forms send it: named by its key (the proposal by its id), the creator
    // filled in as the sender chooses.
    auto competition = [](uint8_t code, const char* name, const char* creator) {
        // The id is left at 0, so the row is found by name. The creator is whatever the sender
        // claims, which lets the cases show that the claim does not decide: BOB is refused both
        // when he writes his own name and when he writes ALF's.
        std::vector<uint8_t> r(recordTypes[code].size, 0);
        set(code, r.data(), "name", name);
        set(code, r.data(), ServiceTables::ownerOf(code), creator);
        return r;
    };
    // An empty player means the owner is left out. The status goes in as a raw byte, W for a
    // withdrawal or 0 for none.
    auto offered = [&](const char* player, char status) {
        std::vector<uint8_t> r(recordTypes[RECORD_proposal].size, 0);
        set(RECORD_proposal, r.data(), "id", std::to_string(proposalId));
        set(RECORD_proposal, r.data(), "player", player);
        r[field(RECORD_proposal, "status").offset] = uint8_t(status);
        return r;
    };
    struct Case {
        const char* what;
        RegistryVisit* from;
        uint8_t kind, code;
        std::vector<uint8_t> record;
        const char* reason;
    } cases[] = {
        {"BOB takes ALF's club", &bob, Pupdate, RECORD_club,
         competition(RECORD_club, "Chess", "BOB"), tablesNotYours},
        {"BOB edits it as ALF's", &bob, Pupdate, RECORD_club,
         competition(RECORD_club, "Chess", "ALF"), tablesNotYours},
        {"BOB removes ALF's ladder", &bob, Pdelete, RECORD_ladder,
         competition(RECORD_ladder, "Chess Ladder", "BOB"), tablesNotYours},
        {"nobody signed on edits the league", &nobody, Pupdate, RECORD_league,
         competition(RECORD_league, "Winter League", "ALF"), tablesNotSignedOn},
        {"nobody signed on removes the knockout", &nobody, Pdelete, RECORD_knockout,
         competition(RECORD_knockout, "Spring Cup", ""), tablesNotSignedOn},
        {"ALF gives his knockout to BOB", &alf, Pupdate, RECORD_knockout,
         competition(RECORD_knockout, "Spring Cup", "BOB"), tablesCreatorFixed},
        {"BOB withdraws ALF's proposal", &bob, Pupdate, RECORD_proposal, offered("", 'W'),
         tablesNotYours},
        {"BOB removes ALF's proposal", &bob, Pdelete, RECORD_proposal, offered("", 0),
         tablesNotYours},
        {"ALF hands his proposal to BOB", &alf, Pupdate, RECORD_proposal, offered("BOB", 0),
         tablesCreatorFixed},
    };
    // The reasons differ with the sender. A connection without a player is told to sign on,
    // another player that the row is not his, and the owner himself that the creator cannot be
    // changed.
    for (const Case& c : cases) {
        Reply r = one(db(c.kind, c.code, c.record.data()), c.from);
        ASSERT_EQ(r.packet.kind, Rerror) << c.what;
        EXPECT_EQ(r.packet.u.error.cmd, c.kind) << c.what;
        EXPECT_STREQ(r.packet.u.error.reason, c.reason) << c.what;
    }
    // The replies alone do not prove that nothing happened, so the stored rows are read directly:
    // one row of each competition, still ALF's, with the club's text and the proposal's status as
    // seeded.
    for (uint8_t code : {RECORD_club, RECORD_ladder, RECORD_league, RECORD_knockout}) {
        ASSERT_EQ(tables().rows(code).size(), 1u) << recordTypes[code].name;
        EXPECT_EQ(get(code, tables().rows(code)[0], "creator"), "ALF") << recordTypes[code].name;
    }
    EXPECT_EQ(tables().rows<club>()[0]->prospectus, std::string("Friendly"));
    ASSERT_EQ(tables().rows<proposal>().size(), 1u);
    EXPECT_EQ(tables().rows<proposal>()[0]->status, 0);

    // ALF's own: the proposal withdrawn as the room sends it (its id and status alone) is
    // answered with the row as his still, and then goes; his club saved with the creator left
    // out stays his; then he removes the club.
    Reply withdrawn = one(db(Pupdate, RECORD_proposal, offered("", 'W').data()), &alf);
    ASSERT_EQ(withdrawn.packet.kind, Rupdate) << withdrawn.packet.u.error.reason;
    const std::vector<uint8_t> kept = recordOf(withdrawn, RECORD_proposal);
    // The request had an empty player, and the answer carries ALF. A missing owner is filled from
    // the stored row and does not clear it.
    EXPECT_EQ(get(RECORD_proposal, kept.data(), "player"), "ALF");
    EXPECT_EQ(get(RECORD_proposal, kept.data(), "status"), "W");
    EXPECT_TRUE(tables().rows<proposal>().empty()) << "a withdrawn proposal is gone";
    Reply saved = one(db(Pupdate, RECORD_club, competition(RECORD_club, "Chess", "").data()), &alf);
    ASSERT_EQ(saved.packet.kind, Rupdate) << saved.packet.u.error.reason;
    EXPECT_STREQ(tables().rows<club>()[0]->creator, "ALF");
    Reply removed =
        one(db(Pdelete, RECORD_club, competition(RECORD_club, "Chess", "ALF").data()), &alf);
    ASSERT_EQ(removed.packet.kind, Rdelete) << removed.packet.u.error.reason;
    EXPECT_TRUE(tables().rows<club>().empty());
}

TEST_F(TablesTest, UserRowsAreThePlayers) {
    // With the id at 0 the nickname names the player. The second lookup below does the reverse,
    // with the id alone.
    user byNick{};
    std::snprintf(byNick.nickname, sizeof byNick.nickname, "BOB");
    Reply found = one(db(Pfind, RECORD_user, &byNick));
    ASSERT_EQ(found.packet.kind, Rfind) << found.packet.u.error.reason;
    user got{};
    ASSERT_GT(user_unpack(found.packet.u.obj.data, &got, int32_t(found.packet.u.obj.size)), 0);
    EXPECT_EQ(got.id, registry.find("BOB")->id);
    // The online letter follows the connections: N while nobody has signed on as BOB, and Y once
    // the arrival below has been accepted.
    EXPECT_EQ(got.online, 'N');

    RegPacket arrive = packetOf(Parrive);
    arrive.u.player = *registry.find("BOB");
    ASSERT_EQ(one(arrive).packet.kind, Rarrived);
    user byId{};
    byId.id = got.id;
    found = one(db(Pfind, RECORD_user, &byId));
    ASSERT_EQ(found.packet.kind, Rfind);
    ASSERT_GT(user_unpack(found.packet.u.obj.data, &got, int32_t(found.packet.u.obj.size)), 0);
    EXPECT_STREQ(got.nickname, "BOB");
    EXPECT_EQ(got.online, 'Y');
    EXPECT_EQ(browse("who", "", "nickname"), (Names{"BOB"}));
}

// Only its own signed-on player may change or remove an account.
TEST_F(TablesTest, PlayerAccountsChangeOnlyForTheirOwnPlayer) {
    player bob = *registry.find("BOB");
    std::snprintf(bob.cv, sizeof bob.cv, "likes chess");
    // The fixture's connection has nobody signed on yet, so even correct account data is refused.
    // ALF then fails in the same way from his own connection, which shows that being signed on is
    // not enough: it has to be the same player.
    Reply r = one(db(Pupdate, RECORD_player, &bob));
    ASSERT_EQ(r.packet.kind, Rerror);
    EXPECT_STREQ(r.packet.u.error.reason, registryNotYourAccount);

    RegistryVisit alf;
    RegPacket arrive = packetOf(Parrive);
    arrive.u.player = *registry.find("ALF");
    ASSERT_EQ(one(arrive, &alf).packet.kind, Rarrived);
    r = one(db(Pupdate, RECORD_player, &bob), &alf);
    EXPECT_STREQ(r.packet.u.error.reason, registryNotYourAccount);
    EXPECT_STREQ(registry.find("BOB")->cv, "");

    // The same packet is used again with BOB's account, and this time the fixture's connection
    // becomes his.
    arrive.u.player = *registry.find("BOB");
    ASSERT_EQ(one(arrive).packet.kind, Rarrived);
    bob.id = 0; // named by nickname; the account keeps its id
    r = one(db(Pupdate, RECORD_player, &bob));
    ASSERT_EQ(r.packet.kind, Rupdate) << r.packet.u.error.reason;
    EXPECT_STREQ(registry.find("BOB")->cv, "likes chess");
    EXPECT_NE(registry.find("BOB")->id, 0);

    player ghost{};
    // An unknown nickname is told as such, and not as somebody else's account, even though the
    // sender is signed on as BOB.
    std::snprintf(ghost.nickname, sizeof ghost.nickname, "GHOST");
    r = one(db(Pdelete, RECORD_player, &ghost));
    EXPECT_STREQ(r.packet.u.error.reason, registryUnknownNickname);
    r = one(db(Pdelete, RECORD_player, &bob));
    ASSERT_EQ(r.packet.kind, Rdelete) << r.packet.u.error.reason;
    EXPECT_EQ(registry.find("BOB"), nullptr);
}

TEST_F(TablesTest, EmptyTableOpensWithSizeZeroAndReadsEmpty) {
    // A table without rows is not an error. It opens with size 0, and its first read is already
    // the empty one that ends a table.
    Reply opened = one(openOf(4, "registry/club", ""));
    ASSERT_EQ(opened.packet.kind, Ropen);
    EXPECT_EQ(int32_t(opened.packet.u.open.fid), 4);
    EXPECT_EQ(int32_t(opened.packet.u.open.size), 0);
    Reply read = one(readOf(4, 0));
    ASSERT_EQ(read.packet.kind, Rread);
    EXPECT_EQ(int32_t(read.packet.u.io.fid), 4);
    EXPECT_EQ(int32_t(read.packet.u.io.count), 0);
    Reply closed = one(closeOf(4));
    ASSERT_EQ(closed.packet.kind, Rclose);
    EXPECT_EQ(int32_t(closed.packet.u.open.fid), 4);
    // The close answers with the same seq that the open gave, so the two replies can be matched.
    EXPECT_EQ(int32_t(closed.packet.u.open.seq), int32_t(opened.packet.u.open.seq));
    EXPECT_EQ(tables().openFids(visit), 0);
}

TEST_F(TablesTest, OnePageHoldsASmallTableWhole) {
    seed("club name=Chess\nclub name=Go\nclub name=Bridge\n");
    std::vector<int32_t> counts;
    EXPECT_EQ(browse("registry/club", "", "name", &counts), (Names{"Chess", "Go", "Bridge"}));
    ASSERT_EQ(counts.size(), 2u) << "one page, then the end";
    EXPECT_EQ(counts[1], 0);
}

// Rows longer than one frame's room come in several reads, each of whole records that fit one
// frame, each starting at the record the offset names.
TEST_F(TablesTest, SeveralPagesEachFitOneFrame) {
    // Long texts make every row large, so that 40 of them need several pages. The numbered players
    // show afterwards that no row was lost, repeated or put out of order where one page ends and
    // the next begins.
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "proposal player=P" + std::to_string(i) +
                "; game=chess; club=" + std::string(40, 'c') + "; ladder=" + std::string(40, 'l') +
                "; league=" + std::string(40, 'g') + "; knockout=" + std::string(40, 'k') +
                "; start=" + std::string(17, 's') + "; maxskill=10\n";
    }
    seed(text.c_str());
    std::vector<int32_t> counts;
    Names got = browse("registry/proposal", "", "player", &counts);
    ASSERT_EQ(got.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(got[size_t(i)], "P" + std::to_string(i));
    ASSERT_GT(counts.size(), 3u) << "several pages";
    for (int32_t c : counts) EXPECT_LE(c, ServiceTables::kReadRoom);
    // The first page must leave fewer than 269 bytes of its room unused. Without this check a
    // service that sent one row per read would pass the test too.
    EXPECT_GT(counts[0], ServiceTables::kReadRoom - 269) << "a page is filled";

    // A full read goes out as one frame; a byte more would not fit.
    for (int32_t extra : {0, 1}) {
        // Builds a read reply holding exactly the room allowed, then one with a single byte more,
        // and takes each through encoding and framing as it would be sent. This ties kReadRoom to
        // the real frame limit: if a header grew, the first case would no longer fit, and if the
        // room were set too small, the second would.
        std::vector<uint8_t> data(size_t(ServiceTables::kReadRoom + extra), 0);
        RegPacket read = packetOf(Rread);
        read.u.io.count = int32_t(data.size());
        read.u.io.data = data.data();
        Block block;
        int32_t n = reg_encode(&read, block);
        ASSERT_GT(n, 0);
        ErrorList errors;
        Buffer buffer(8192, &errors);
        V2A message(block, n);
        encodeHeader(message, buffer);
        (void)encodeBody(buffer, message);
        ServiceFraming framing;
        // The framing gives back nothing for a message that is too long for one frame, so an empty
        // result stands for does not fit.
        bool fits =
            !framing.frame(std::vector<uint8_t>(buffer.start(), buffer.start() + buffer.size()))
                 .empty();
        EXPECT_EQ(fits, extra == 0) << extra;
    }
}

TEST_F(TablesTest, ReadsAskedOfASmallCountStillCarryWholeRecords) {
    seed("club name=Chess\nclub name=Go\n");
    ASSERT_EQ(one(openOf(0, "registry/club", "")).packet.kind, Ropen);
    uint8_t line[kRecordLineMax];
    // The packed length of the first club, Chess. A count three bytes larger still cannot hold a
    // second row, so the reply has to stop after the first and not fill up with part of the next.
    int32_t one_ = club_pack(tables().rows<club>()[0], line);
    Reply r = one(readOf(0, 0, one_ + 3)); // room for one record and a bit
    ASSERT_EQ(r.packet.kind, Rread);
    EXPECT_EQ(int32_t(r.packet.u.io.count), one_);
    // Offset 185 is one stride on, which is the second club. Go packs shorter than Chess because
    // its name is shorter, so the first row's length is room enough.
    r = one(readOf(0, 185, one_));
    ASSERT_EQ(r.packet.kind, Rread);
    EXPECT_EQ(int32_t(r.packet.u.io.count), club_pack(tables().rows<club>()[1], line));
}

TEST_F(TablesTest, BrowserRefusalsSayWhy) {
    seed("club name=Chess\nclub name=Go\n");
    // Leaves fid 2 open, so that the faulty reads on it get past the check for an open table and
    // reach the checks on offset and count.
    ASSERT_EQ(one(openOf(2, "registry/club", "")).packet.kind, Ropen);
    // With two clubs of stride 185, the table ends at 370. So 100 is refused for falling inside a
    // row, -185 for lying before the first, and 555 for lying beyond the end. An offset of 370
    // itself is where a reader gets its empty read.
    struct Case {
        const char* what;
        RegPacket request;
        const char* reason;
    } cases[] = {
        {"open of fid 20", openOf(20, "registry/club", ""), tablesBadFid},
        {"open of fid -1", openOf(-1, "registry/club", ""), tablesBadFid},
        {"open of no table", openOf(5, "registry/nothing", ""), tablesUnknownTable},
        {"open of a path's prefix", openOf(5, "registry/clu", ""), tablesUnknownTable},
        {"open naming a row of a table that takes no name", openOf(5, "registry/club/9", ""),
         tablesUnknownTable},
        {"open of parameters under an unknown name", openOf(5, "registry/parameter/x", ""),
         tablesUnknownTable},
        {"a filter with too many parts", openOf(5, "registry/clubmember", "a,b,c"),
         tablesBadFilter},
        {"a proposal search key of the wrong shape", openOf(5, "registry/proposal", "ALF,NOW"),
         tablesBadFilter},
        {"a proposal search key with a bad skill",
         openOf(5, "registry/proposal", "ALF,NOW,x,10,*,*,*"), tablesBadFilter},
        {"a proposal search key with no time it knows",
         openOf(5, "registry/proposal", "ALF,SOON,1,10,*,*,*"), tablesBadFilter},
        {"a proposal search key with a day that is no day",
         openOf(5, "registry/proposal", "ALF,24/13/98,02/01/99,1,10,*,*,*"), tablesBadFilter},
        {"read of a fid never opened", readOf(6, 0), tablesFidNotOpen},
        {"read of fid 20", readOf(20, 0), tablesBadFid},
        {"read inside a record", readOf(2, 100), tablesBadOffset},
        {"read before the table", readOf(2, -185), tablesBadOffset},
        {"read past the end", readOf(2, 3 * 185), tablesBadOffset},
        {"read whose count holds no record", readOf(2, 0, 5), tablesBadCount},
        {"close of a fid never opened", closeOf(6), tablesFidNotOpen},
        {"close of fid -1", closeOf(-1), tablesBadFid},
    };
    for (const Case& c : cases) {
        Reply r = one(c.request);
        ASSERT_EQ(r.packet.kind, Rerror) << c.what;
        EXPECT_EQ(r.packet.u.error.cmd, c.request.kind) << c.what;
        EXPECT_STREQ(r.packet.u.error.reason, c.reason) << c.what;
    }
    // The open table is untouched by the refusals: it still reads from its start.
    Reply r = one(readOf(2, 0));
    ASSERT_EQ(r.packet.kind, Rread);
    EXPECT_GT(int32_t(r.packet.u.io.count), 0);
    EXPECT_EQ(tables().openFids(visit), 1);
}

// Browsers belong to their connection: another connection's fids are its own, and a
// connection's browsers go when it ends.
TEST_F(TablesTest, BrowsersBelongToTheirConnection) {
    seed("club name=Chess\n");
    RegistryVisit other;
    ASSERT_EQ(one(openOf(2, "registry/club", "")).packet.kind, Ropen);
    // The number 2 is open on the fixture's connection only, so the other one is told that its fid
    // is not open. It can then open the same number for itself without disturbing the first.
    Reply r = one(readOf(2, 0), &other);
    EXPECT_STREQ(r.packet.u.error.reason, tablesFidNotOpen);
    ASSERT_EQ(one(openOf(2, "registry/club", ""), &other).packet.kind, Ropen);
    EXPECT_EQ(tables().openFids(other), 1);
    // Ending one connection drops its open tables and leaves the other's count at 1.
    registry.endVisit(other);
    EXPECT_EQ(tables().openFids(other), 0);
    EXPECT_EQ(tables().openFids(visit), 1);

    // An open on a fid still open here starts it again (its close never came).
    Reply again = one(openOf(2, "registry/club", "Nobody"));
    ASSERT_EQ(again.packet.kind, Ropen);
    EXPECT_EQ(int32_t(again.packet.u.open.size), 0);
    EXPECT_EQ(tables().openFids(visit), 1);
}

// The rows a table shows are those of the moment it was opened.
TEST_F(TablesTest, AnOpenTableKeepsItsRows) {
    seed("club name=Chess\n");
    // The create below needs its creator signed on, while seeding does not.
    signOn("ALF");
    ASSERT_EQ(one(openOf(1, "registry/club", "")).packet.kind, Ropen);
    club go{};
    std::snprintf(go.name, sizeof go.name, "Go");
    std::snprintf(go.creator, sizeof go.creator, "ALF");
    ASSERT_EQ(one(db(Pcreate, RECORD_club, &go)).packet.kind, Rcreate);
    Reply r = one(readOf(1, 0));
    club got{};
    // Unpacking one club has to use up the whole read. This proves that the reply holds a single
    // row, so the club made after the open is not in it.
    EXPECT_EQ(club_unpack(r.packet.u.io.data, &got, int32_t(r.packet.u.io.count)),
              int32_t(r.packet.u.io.count));
    EXPECT_STREQ(got.name, "Chess");
}

TEST_F(TablesTest, FiltersChooseTheRowsTheScreensAskFor) {
    // The rows overlap on purpose, so that a filter that is ignored or applied to the wrong field
    // gives a different list. ALF, for example, stands in the draw of the knockout but is not
    // entered in it, and the Member filter must not find him there.
    seed("club name=Chess; creator=ALF\n"
         "club name=Go; creator=BOB\n"
         "club name=Bridge\n"
         "clubmember club=Chess; player=ALF\n"
         "clubmember club=Go; player=ALF\n"
         "clubmember club=Go; player=BOB\n"
         "ladder name=Top\nladder name=Low\n"
         "laentrant ladder=Top; player=ALF; position=1\n"
         "laentrant ladder=Top; player=BOB; position=2\n"
         "laentrant ladder=Low; player=BOB\n"
         "league name=Sun\nleague name=Moon\n"
         "leentrant league=Sun; player=ALF; division=1\n"
         "leentrant league=Sun; player=BOB; division=2\n"
         "leentrant league=Moon; player=CAT; division=1\n"
         "knockout name=Cup\n"
         "knentrant knockout=Cup; player=BOB\n"
         "kndraw knockout=Cup; round=1; match=1; player1=ALF; player2=BOB\n"
         "kndraw knockout=Cup; round=2; match=1; player1=ALF\n"
         "kndraw knockout=Plate; round=1; match=1; player1=CAT\n"
         "proposal id=12; player=ALF; game=chess; club=Chess; minskill=1; maxskill=5\n"
         "proposal id=13; player=BOB; game=go; minskill=6; maxskill=9\n"
         "proposal id=14; player=CAT; game=chess; opponent=BOB; minskill=3; maxskill=8\n"
         "offer proposal=12; player=BOB\n"
         "offer proposal=12; player=CAT\n"
         "offer proposal=13; player=CAT\n"
         "parameter proposal=12; name=colour; value=white\n"
         "parameter proposal=13; name=colour; value=black\n"
         "parameter proposal=0; name=colour; value=white\n"
         "parameter proposal=0; name=colour; value=black\n"
         "parameter proposal=0; name=clock; value=5\n");
    // Skill filters keep a proposal whose range overlaps the one asked for: 6 to 10 finds 13 (6 to
    // 9) and 14 (3 to 8) but not 12 (1 to 5). The diary lists what a player made, was challenged
    // to or offered on. For BOB that is 13 as his own, 14 as opponent and 12 by his offer, while
    // for ALF only 12 remains.
    struct Case {
        const char* path;
        const char* filter;
        const char* show;
        Names rows;
    } cases[] = {
        {"registry/club", "", "name", {"Chess", "Go", "Bridge"}},
        {"registry/club", "ALF,Member", "name", {"Chess", "Go"}},
        {"registry/club", "ALF,NonMember", "name", {"Bridge"}},
        {"registry/club", "BOB,Member", "name", {"Go"}},
        {"registry/club", "Go", "name", {"Go"}},
        {"registry/clubmember", "Go", "player", {"ALF", "BOB"}},
        {"registry/ladder", "BOB,Member", "name", {"Top", "Low"}},
        {"registry/ladder", "ALF,NonMember", "name", {"Low"}},
        {"registry/laentrant", "Top", "player", {"ALF", "BOB"}},
        {"registry/league", "CAT,Member", "name", {"Moon"}},
        {"registry/leentrant", "Sun", "player", {"ALF", "BOB"}},
        {"registry/leentrant", "Sun,2", "player", {"BOB"}},
        {"registry/knockout", "ALF,Member", "name", {}},
        {"registry/knockout", "BOB,Member", "name", {"Cup"}},
        {"registry/kndraw", "Cup", "round", {"1", "2"}},
        {"registry/offer/12", "", "player", {"BOB", "CAT"}},
        {"registry/offer/14", "", "player", {}},
        {"registry/offer", "13", "player", {"CAT"}},
        {"registry/parameter/proposal", "13", "value", {"black"}},
        {"registry/parameter/game", "chess,colour", "value", {"white", "black"}},
        {"registry/proposal", "", "id", {"12", "13", "14"}},
        {"registry/proposal", "ALF,NOW,1,10,*,*,*", "id", {"12", "13", "14"}},
        {"registry/proposal", "ALF,NOW,6,10,*,*,*", "id", {"13", "14"}},
        {"registry/proposal", "ALF,NOW,1,10,chess,*,*", "id", {"12", "14"}},
        {"registry/proposal", "ALF,NOW,1,10,*,BOB,*", "id", {"13"}},
        {"registry/proposal", "ALF,NOW,1,10,*,*,Chess", "id", {"12"}},
        {"registry/proposal", "ALF,01/01/99,31/12/30,1,2,*,*,*", "id", {"12"}},
        {"registry/proposal", "BOB,MYDIARY", "id", {"12", "13", "14"}},
        {"registry/proposal", "CAT,MYDIARY", "id", {"12", "13", "14"}},
        {"registry/proposal", "ALF,MYDIARY", "id", {"12"}},
        {"registry/proposal", "DAN,MYDIARY", "id", {}},
    };
    for (const Case& c : cases) {
        // Lists are compared in order as well as in content.
        EXPECT_EQ(browse(c.path, c.filter, c.show), c.rows) << c.path << " " << c.filter;
    }
}

// A ladder's table is read top first and a draw round by round, whatever order the rows
// were added in.
TEST_F(TablesTest, LaddersAndDrawsComeInTheirOwnOrder) {
    // The rows are added out of order, with CAT and DAN both at position 3. A sort that did not
    // keep equal rows in their order could put DAN first.
    seed("laentrant ladder=Top; player=CAT; position=3\n"
         "laentrant ladder=Top; player=ALF; position=1\n"
         "laentrant ladder=Top; player=DAN; position=3\n"
         "laentrant ladder=Top; player=BOB; position=2\n"
         "kndraw knockout=Cup; round=2; match=5; player1=ALF\n"
         "kndraw knockout=Cup; round=1; match=2; player1=CAT\n"
         "kndraw knockout=Cup; round=1; match=1; player1=BOB\n");
    EXPECT_EQ(browse("registry/laentrant", "Top", "player"), (Names{"ALF", "BOB", "CAT", "DAN"}))
        << "equal places keep the order they came in";
    // Round 1 comes before round 2 and, within a round, match 1 before match 2: BOB, CAT, then
    // ALF, whose match 5 counts only inside his own round. A second part in the filter keeps a
    // single round.
    EXPECT_EQ(browse("registry/kndraw", "Cup", "player1"), (Names{"BOB", "CAT", "ALF"}));
    EXPECT_EQ(browse("registry/kndraw", "Cup,1", "match"), (Names{"1", "2"}));
}

// The board's searches choose proposals by the day they start (now counting as today, two-digit
// years read as the client writes them), the skill, the game, the proposer and the proposer's
// club.
TEST_F(TablesTest, ProposalSearchesChooseByDayAndWho) {
    // The clock is set by hand because some proposals and searches speak of now and today, which
    // would otherwise depend on the day the test runs. In std::tm years count from 1900 and months
    // from 0, so 98 and 11 are December 1998. The -1 leaves daylight saving for mktime to work
    // out.
    std::tm noon{};
    noon.tm_year = 98;
    noon.tm_mon = 11;
    noon.tm_mday = 20;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    pc_clock_manual(std::mktime(&noon)); // 20 December 1998
    // The days lie on both sides of two new years. Compared as text, 01/01/99 would come before
    // 24/12/98, so only a search that reads them as dates gets these lists right. The last row has
    // a start that is no date: it shows on the whole board but in no range of days.
    seed("clubmember club=Knights; player=BETTY\n"
         "clubmember club=Knights; player=DORA\n"
         "clubmember club=Rooks; player=CYRIL\n"
         "proposal id=21; player=BETTY; game=Chess; maxskill=10; start=NOW\n"
         "proposal id=22; player=CYRIL; game=Go; maxskill=10; start=20/12/98 20:00:00\n"
         "proposal id=23; player=BETTY; game=Chess; maxskill=10; start=24/12/98 19:30:00\n"
         "proposal id=24; player=DORA; game=Chess; maxskill=10; start=01/01/99 10:00:00\n"
         "proposal id=25; player=CYRIL; game=Go; maxskill=10; start=31/12/99 23:00:00\n"
         "proposal id=26; player=ALF; game=Go; maxskill=10; start=01/01/00 09:00:00\n"
         "proposal id=27; player=ALF; game=Go; maxskill=10; start=soon\n");
    // Both ends of a range count. From 24/12/98 to 02/01/99 takes 23 on its first day and 24 on 1
    // January, but not 22 on the 20th. The club search goes by the proposer's membership, as these
    // proposals name no club themselves: Knights has BETTY and DORA, which gives 21, 23 and 24.
    struct Case {
        const char* filter;
        Names rows;
        const char* why;
    } cases[] = {
        {"ALF,NOW,1,10,*,*,*", {"21", "22", "23", "24", "25", "26", "27"}, "the whole board"},
        {"ALF,TODAY,1,10,*,*,*", {"21", "22"}, "now is today"},
        {"ALF,24/12/98,02/01/99,1,10,*,*,*", {"23", "24"}, "over the new year"},
        {"ALF,31/12/99,01/01/00,1,10,*,*,*", {"25", "26"}, "across 31/12/99"},
        {"ALF,20/12/98,20/12/98,1,10,*,*,*", {"21", "22"}, "one day, now among them"},
        {"ALF,02/01/99,24/12/98,1,10,*,*,*", {}, "a range ending before it starts"},
        {"ALF,24/12/98,02/01/99,1,10,Chess,*,*", {"23", "24"}, "and one game"},
        {"ALF,NOW,1,10,*,*,Knights", {"21", "23", "24"}, "the club's members' proposals"},
        {"ALF,TODAY,1,10,*,*,Rooks", {"22"}, "a club and a day"},
        {"ALF,NOW,1,10,*,BETTY,*", {"21", "23"}, "one proposer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browse("registry/proposal", c.filter, "id"), c.rows) << c.why;
    // Gives the real clock back, so that later tests in the same run do not find themselves in
    // 1998. The checks above do not leave the function when they fail, so this line is still
    // reached.
    pc_clock_system();
}

// A proposal's kind letter is the service's word, from its own list of games: whatever a
// create or an update carries, it is its game's letter, and 0 for a game not listed; a seeded
// proposal keeps its own while its game stays.
TEST_F(TablesTest, AProposalsKindComesFromTheServicesGames) {
    // Checkers has a short name that differs from its full name, so both ways of finding a game
    // are tried. Go is left out of the list on purpose, and the seeded proposal for it has a
    // letter that the list could not have given.
    seed("rgame name=Chess; shortname=Chess; vornakelcompliant=N\n"
         "rgame name=Checkers Deluxe; shortname=Checkers; vornakelcompliant=I\n"
         "rgame name=Draughts; shortname=Draughts; vornakelcompliant=A\n"
         "proposal id=40; player=ALF; game=Go; maxskill=10; start=NOW; vornakelcompliant=M\n");
    signOn("ALF");
    // Sends one proposal with the letter the client asks for and returns the letter the service
    // answers with. An id of 0 is used for creating; an update names its row by id.
    auto write = [&](uint8_t kind, int32_t id, const char* game, char asked) {
        proposal p{};
        p.id = id;
        std::strcpy(p.player, "ALF");
        std::strcpy(p.game, game);
        std::strcpy(p.start, "NOW");
        p.maxskill = 10;
        p.vornakelcompliant = asked;
        Reply r = one(db(kind, RECORD_proposal, &p));
        EXPECT_EQ(r.packet.kind, kind == Pcreate ? Rcreate : Rupdate) << r.packet.u.error.reason;
        const std::vector<uint8_t> rec = recordOf(r, RECORD_proposal);
        return reinterpret_cast<const proposal*>(rec.data())->vornakelcompliant;
    };
    struct Case {
        uint8_t kind;
        const char* game;
        char asked, kept;
        const char* why;
    } cases[] = {
        {Pcreate, "Chess", 0, 'N', "the new proposal screen sends 0"},
        {Pcreate, "Draughts", 'N', 'A', "the client's letter is not the service's word"},
        {Pcreate, "Checkers", 0, 'I', "by the game's short name"},
        {Pcreate, "Checkers Deluxe", 0, 'I', "or by its name"},
        {Pcreate, "Go", 'M', 0, "a game the service does not list"},
    };
    for (const Case& c : cases) EXPECT_EQ(write(c.kind, 0, c.game, c.asked), c.kept) << c.why;
    // The seeded proposal is row 0, so row 1 is the first one created above, the game of Chess.
    const int32_t chess = registry.tables().rows<proposal>()[1]->id;
    EXPECT_EQ(write(Pupdate, chess, "Draughts", 'N'), 'A') << "another game, its letter";
    EXPECT_EQ(write(Pupdate, chess, "Go", 'N'), 0) << "to a game not listed";
    // The update sends 0 and the game stays Go, so the seeded M is kept. The next line moves the
    // same row to Chess, and from then on the list decides.
    EXPECT_EQ(write(Pupdate, 40, "Go", 0), 'M') << "a seeded row keeps its own";
    EXPECT_EQ(write(Pupdate, 40, "Chess", 0), 'N') << "until its game is one listed";
    Names kinds = browse("registry/proposal", "ALF,NOW,1,10,*,*,*", "vornakelcompliant");
    EXPECT_EQ(kinds, (Names{"N", "", "A", "I", "I", ""})) << "the board's list says the same";
}

// The room's withdraw (an update to status 'W', then the cancel) takes the proposal off the
// board at once: gone from the lists and finds, its offers withdrawn, nothing more started or
// offered on it, and its room left for the cancel that closes it on everyone.
TEST_F(TablesTest, AWithdrawnProposalIsGoneFromTheBoard) {
    RegistryVisit bob;
    bob.gone = [] { return false; };
    signOn("ALF");
    signOn("BOB", &bob);
    auto said = [](const std::vector<Reply>& replies) {
        Names out;
        for (const Reply& r : replies) out.push_back(regtest::show(r.packet));
        return out;
    };
    // Empties a connection's queue of notices and returns them as text. Each notice is read before
    // it is popped, as the pointer from next refers to the queued one. Since this clears the
    // queue, a later call shows only what came after it.
    auto told = [this](RegistryVisit& v) {
        Names out;
        for (const Notice* n; (n = registry.next(v)); v.outbox.pop())
            out.push_back(regtest::show(n->packet));
        return out;
    };
    // Makes the same proposal each time and returns the id the service gave it. It is called again
    // at the end to show that a withdrawn proposal does not stand in the way of a new one.
    auto propose = [&] {
        proposal p{};
        std::strcpy(p.player, "ALF");
        std::strcpy(p.game, "Chess");
        p.number = 2;
        p.maxskill = 10;
        std::strcpy(p.start, "NOW");
        Reply r = one(db(Pcreate, RECORD_proposal, &p));
        return std::stoi(get(RECORD_proposal, recordOf(r, RECORD_proposal).data(), "id"));
    };
    const int32_t id = propose();
    const std::string pid = std::to_string(id);
    ASSERT_EQ(browse("registry/proposal", "ALF,NOW,1,10,*,*,*", "id"), Names{pid});
    // An offer has two sides here: the live offer packet and a row in the offer table. Both are
    // made, since the withdrawal has to clear both.
    RegPacket offer = regtest::packet(Poffer);
    offer.u.id = id;
    ASSERT_EQ(said(ask(offer, &bob)), Names{"Roffer " + pid + " BOB"});
    ::offer row{}; // as the room's challenge makes it, before the offer itself
    row.proposal = id;
    std::strcpy(row.player, "BOB");
    row.type = 'P';
    ASSERT_EQ(one(db(Pcreate, RECORD_offer, &row), &bob).packet.kind, Rcreate);
    const std::string offers = "registry/offer/" + pid;
    ASSERT_EQ(browse(offers.c_str(), "", "player"), Names{"BOB"});
    RegPacket in = regtest::packet(Plockin);
    in.u.id = id;
    ASSERT_EQ(said(ask(in)), Names{"Rlockin " + pid});
    // BOB comes in second, so his reply also tells him who is already there. ALF's own notices
    // from this are emptied right after, so they do not mix with later ones.
    ASSERT_EQ(said(ask(in, &bob)), (Names{"Rlockin " + pid, "Larrived ALF"}));
    (void)told(visit);

    // Just the id and the status are filled in. The service must take the game and the rest from
    // the stored row, which the check on Chess below proves.
    proposal withdrawn{};
    withdrawn.id = id;
    withdrawn.status = 'W';
    // Sent through ask because this update brings two replies: the updated row, and the retraction
    // of BOB's offer for ALF's screen.
    std::vector<Reply> replies = ask(db(Pupdate, RECORD_proposal, &withdrawn));
    ASSERT_EQ(said(replies), (Names{"Rupdate", "Rretraction " + pid + " BOB"}))
        << "his room screen shows the offer gone, as the room's list does";
    Reply& updated = replies[0];
    const std::vector<uint8_t> kept = recordOf(updated, RECORD_proposal);
    EXPECT_EQ(get(RECORD_proposal, kept.data(), "game"), "Chess") << "the rest as it was";
    EXPECT_EQ(get(RECORD_proposal, kept.data(), "status"), "W");
    EXPECT_EQ(told(bob), Names{"Rwithdrawn"}) << "his offer is gone with it";
    EXPECT_EQ(browse("registry/proposal", "ALF,NOW,1,10,*,*,*", "id"), Names{});
    EXPECT_EQ(browse(offers.c_str(), "", "player"), Names{});
    proposal byId{};
    byId.id = id;
    Reply found = one(db(Pfind, RECORD_proposal, &byId));
    EXPECT_EQ(regtest::show(found.packet), std::string("Rerror ") + tablesNotFound);
    // The withdrawn proposal must leave this count, which would otherwise go on holding a place
    // for a row that is no longer on the board.
    EXPECT_EQ(tables().madeBy("ALF"), 0u) << "it no longer counts against him";
    const std::string noSuch = std::string("Rerror ") + roomsNoProposal;
    EXPECT_EQ(said(ask(offer, &bob)), Names{noSuch}) << "an offer on it";
    RegPacket start = regtest::packet(Pstart);
    // The start names the proposal by its id in the match's offer member. ALF and BOB are both
    // still in the room, so it is the missing proposal and not an absent player that refuses it.
    start.u.match.offer = id;
    EXPECT_EQ(said(ask(start)), Names{noSuch}) << "a start in its room";

    // The room has outlived its proposal, so the cancel still works. It tells both players and
    // locks them out, after which BOB is in no room.
    RegPacket cancel = regtest::packet(Pcancel);
    cancel.u.id = id;
    EXPECT_EQ(said(ask(cancel)), (Names{"Lcancel", "Rlockout " + pid}));
    EXPECT_EQ(told(bob), (Names{"Lcancel", "Rlockout " + pid}));
    EXPECT_EQ(registry.rooms().roomOf("BOB"), 0);

    // Proposed again, it is the board's one row.
    const int32_t again = propose();
    EXPECT_EQ(browse("registry/proposal", "ALF,NOW,1,10,*,*,*", "id"),
              Names{std::to_string(again)});
}

// The tables of people show what a view gives; "who" shows the players signed on.
TEST_F(TablesTest, PeopleTablesComeFromViews) {
    // Without a view these tables still open, and show no rows.
    EXPECT_EQ(browse("who", "", "nickname"), Names{});
    EXPECT_EQ(browse("room/12", "", "nickname"), Names{});
    std::string askedName, askedFilter;
    // The view is asked with the part of the name after the slash and with the filter as it was
    // sent. It keeps references to the two strings above, which is fine only while this test is
    // running.
    tables().setUserView(
        "room", [&](const std::string& name, const std::string& filter, const RegistryVisit&) {
            askedName = name;
            askedFilter = filter;
            std::vector<user> out(2);
            out[0].id = 1;
            std::snprintf(out[0].nickname, sizeof out[0].nickname, "ALF");
            out[1].id = 2;
            std::snprintf(out[1].nickname, sizeof out[1].nickname, "BOB");
            return out;
        });
    EXPECT_EQ(browse("room/12", "x", "nickname"), (Names{"ALF", "BOB"}));
    EXPECT_EQ(askedName, "12");
    EXPECT_EQ(askedFilter, "x");
    // A view belongs to its own table name: the one set for room gives nothing to selected.
    EXPECT_EQ(browse("selected/12", "", "nickname"), Names{});
}

TEST_F(TablesTest, SeedingFillsFieldsAndNamesTheBadLine) {
    // Comment lines and blank lines are skipped, and a comment at the end of a line is cut off
    // with the spaces before it. Fields are parted by semicolons, so the commas in the prospectus
    // are plain text.
    seed("# a comment\n"
         "\n"
         "club id=40; name=Chess; managed=Y; creator=ALF; prospectus=a, b and c  # trailing\n"
         "club name=Go\n"
         "ladder name=Top; maxentry=-3\n");
    const club* chess = tables().row<club>(40);
    ASSERT_NE(chess, nullptr);
    EXPECT_STREQ(chess->name, "Chess");
    EXPECT_EQ(chess->managed, 'Y');
    EXPECT_STREQ(chess->prospectus, "a, b and c");
    EXPECT_EQ(tables().rows<club>()[1]->id, 41) << "ids go on after the highest given";
    EXPECT_EQ(tables().rows<ladder>()[0]->maxentry, -3);
    // Bytes a line cannot hold, written as escapes.
    seed("club name=Caf\\xE9; prospectus=one\\r\\n\\ttwo\n");
    EXPECT_STREQ(tables().rows<club>()[2]->name, "Caf\xE9");
    EXPECT_STREQ(tables().rows<club>()[2]->prospectus, "one\r\n\ttwo");

    // Values that do not fit are refused and not cut: 40000 is above the 32767 of a 16-bit field,
    // 2147483648 is one past the largest id, and YES is too long for a single letter. A zero byte
    // inside a text is refused too. Each message gives the line, counted from 1, with the record
    // type or field at fault.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"club name=X\nClub name=Y\n", "tables line 2: unknown record type Club"},
        {"club colour=red\n", "tables line 1: no field colour in club"},
        {"club name\n", "tables line 1: no value for club.name"},
        {"club managed=YES\n", "tables line 1: bad value for club.managed"},
        {"ladder maxentry=40000\n", "tables line 1: bad value for ladder.maxentry"},
        {"ladder maxentry=4x\n", "tables line 1: bad value for ladder.maxentry"},
        {"ladder name=123456789012345678901\n", "tables line 1: bad value for ladder.name"},
        {"club name=Chess\n", "tables line 1: club row already there"},
        {"club id=40; name=Other\n", "tables line 1: club row already there"},
        {"club id=-1; name=Other\n", "tables line 1: bad value for club.id"},
        {"echo mid=-2147483648\n", "tables line 1: bad value for echo.mid"},
        {"club id=2147483648; name=Other\n", "tables line 1: bad value for club.id"},
        {"player nickname=ALF\n", "tables line 1: player rows are the players' fixture"},
        {"user nickname=ALF\n", "tables line 1: user rows are the players' fixture"},
        {"club name=A\\x00B\n", "tables line 1: bad value for club.name"},
    };
    for (const Case& c : cases) {
        // Each text is loaded into the same tables as the one before, so the two cases of a row
        // already there depend on the Chess club seeded above with id 40.
        EXPECT_EQ(tables().loadText(c.text), -1) << c.text;
        EXPECT_EQ(tables().error(), c.error);
    }
    EXPECT_EQ(tables().load("/nonexistent/tables.txt"), -1);
    EXPECT_EQ(tables().error(), "cannot read /nonexistent/tables.txt");
}

TEST_F(TablesTest, TypedRowsAddReplaceAndRemove) {
    offer o{};
    // There is no proposal 12 in these tables. The direct calls take the row as given, without the
    // checks that a player's request goes through.
    o.proposal = 12;
    std::snprintf(o.player, sizeof o.player, "BOB");
    int32_t id = tables().add(o);
    ASSERT_GT(id, 0);
    // 0 means that no row was added, and a positive number is the new row's id. replace is
    // different: it gives 0 on success and -1 when no row has the id.
    EXPECT_EQ(tables().add(o), 0) << "the same proposal and player again";
    // A copy is changed and handed to replace, so the stored row stays as it was until the call.
    offer changed = *tables().row<offer>(id);
    changed.status = 'A';
    EXPECT_EQ(tables().replace(changed), 0);
    EXPECT_EQ(tables().row<offer>(id)->status, 'A');
    changed.id = id + 1;
    EXPECT_EQ(tables().replace(changed), -1) << "no such row";
    EXPECT_EQ(tables().add(RECORD_player, registry.find("ALF")), 0);
    EXPECT_TRUE(tables().remove(RECORD_offer, id));
    EXPECT_FALSE(tables().remove(RECORD_offer, id));
    EXPECT_EQ(tables().row<offer>(id), nullptr);
}

// Every table's rows have ids of their own, the rows the service adds itself and seeds as well
// as those made over the line: a row may name a positive id no other row of its table has, else
// it gets the next one, which starts again from 1 past the largest; a remove takes the row it
// names and no other.
TEST_F(TablesTest, EveryTablesRowsHaveIdsOfTheirOwn) {
    for (const RecordType& type : recordTypes) {
        if (type.code == RECORD_user || type.code == RECORD_player) continue;
        SCOPED_TRACE(type.name);
        const RecordLayout& layout = *type.layout;
        const char* idName = layout.fields[0].name;
        // Row n: every other field n, so that no two rows share a key.
        auto rowOf = [&](int n, const std::string& id) {
            std::vector<uint8_t> rec(type.size, 0);
            for (uint16_t i = 1; i < layout.count; ++i) {
                const FieldLayout& f = layout.fields[i];
                set(type.code, rec.data(), f.name,
                    f.type == FieldType::Char ? std::string(1, char('A' + n)) : std::to_string(n));
            }
            set(type.code, rec.data(), idName, id);
            return rec;
        };
        ServiceTables& t = tables();
        // Starts with the hardest case: the largest id is taken at once, so the next cannot be one
        // higher and has to wrap round to 1. After that 2 is named outright, and the next id given
        // is 3. The types share one set of tables, so this sequence working for each of them shows
        // that ids are counted for each table by itself.
        EXPECT_EQ(t.add(type.code, rowOf(1, "2147483647").data()), INT32_MAX) << "the largest";
        EXPECT_EQ(t.add(type.code, rowOf(2, "0").data()), 1) << "then from 1";
        EXPECT_EQ(t.add(type.code, rowOf(3, "2").data()), 2) << "one named";
        EXPECT_EQ(t.add(type.code, rowOf(4, "0").data()), 3) << "past the one named";
        EXPECT_EQ(t.add(type.code, rowOf(5, "3").data()), 0) << "a taken id";
        EXPECT_EQ(t.add(type.code, rowOf(6, "-2147483647").data()), 0) << "a negative one";
        EXPECT_EQ(t.add(type.code, rowOf(7, "-2147483648").data()), 0) << "the smallest";
        ASSERT_EQ(t.rows(type.code).size(), 4u);
        // Removing 1 must leave the row with the largest id and the other two alone. The second
        // try finds nothing, so the id was not quietly passed to another row.
        EXPECT_TRUE(t.remove(type.code, 1));
        EXPECT_FALSE(t.remove(type.code, 1)) << "once";
        std::vector<std::string> left;
        for (const void* r : t.rows(type.code))
            left.push_back(get(type.code, r, idName) + ":" +
                           get(type.code, r, layout.fields[1].name));
        // Each entry is the id and then the row's number n: row 1 kept the largest id, row 3 has 2
        // and row 4 has 3. The refused rows 5 to 7 do not appear.
        EXPECT_EQ(left, (Names{"2147483647:1", "2:3", "3:4"}));
        // The freed id 1 is not given out again by itself: numbering goes on from 3 to 4.
        EXPECT_EQ(t.add(type.code, rowOf(8, "0").data()), 4);
        // Seeded, and made by the service, beside each other.
        ASSERT_EQ(t.loadText(std::string(type.name) + " " + idName + "=1\n"), 0) << t.error();
        // The seeded row took the free id 1 by naming it. That does not set the numbering back, so
        // the next id is 5 and not 2.
        EXPECT_EQ(t.add(type.code, rowOf(9, "0").data()), 5);
    }
}

// A removal looks once through each table it touches, and at no other: a club's removal looks
// through the clubs, their members, the competitions and the proposals that may name it, not
// through the offers, parameters and chat of proposals it took none of; a proposal's removal
// through those; an account's through each table once. Every look is counted, so its turn is
// charged for it.
TEST_F(TablesTest, ARemovalLooksOnceThroughEachTableItTouches) {
    // Large enough that a second walk through any big table breaks the upper limits below, which
    // leave a margin of only 20 rows for the small ones.
    constexpr size_t kRows = 300;
    signOn("ALF");
    std::string text = "club name=Big; creator=ALF\nproposal id=7; player=ALF\n";
    // Each turn adds one row to five tables. The members belong to another club, so removing Big
    // has to look at them all without taking any, while the offers, chat and parameters all belong
    // to proposal 7.
    for (size_t i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        text += "clubmember club=Other; player=P" + n + "\nproposal player=P" + n +
                "\noffer proposal=7; player=P" + n + "\nchat proposal=7; player=P" + n +
                "\nparameter proposal=7; name=N" + n + "\n";
    }
    seed(text.c_str());
    // The delete of a record from its text (by its key, or the id it names): the rows looked at.
    auto removal = [&](const std::string& record) {
        const RecordType* t = recordTypeByName(record.substr(0, record.find(' ')).c_str());
        // A separate set of tables serves only to turn the text into a record, leaving the tables
        // being measured alone.
        ServiceTables scratch;
        EXPECT_EQ(scratch.loadText(record), 0);
        const auto* row = static_cast<const uint8_t*>(scratch.rows(t->code)[0]);
        std::vector<uint8_t> rec(row, row + t->size);
        // The scratch tables gave the row an id of their own, which means nothing in the real
        // ones. Clearing the first four bytes, the id, makes the delete go by key, unless the text
        // named an id itself.
        if (record.find(" id=") == std::string::npos) std::memset(rec.data(), 0, 4);
        // The counter only grows, so the cost of one removal is the difference across the request.
        const size_t before = tables().looked();
        Reply r = one(db(Pdelete, t->code, rec.data()));
        EXPECT_EQ(r.packet.kind, Rdelete) << record << ": " << r.packet.u.error.reason;
        return tables().looked() - before;
    };
    // Its members, the proposals, and a few clubs and competitions.
    const size_t club = removal("club name=Big; creator=ALF");
    EXPECT_GE(club, 2 * kRows);
    EXPECT_LE(club, 2 * kRows + 20);
    // The proposals (found by id, then walked), its offers, chat and parameters.
    const size_t seven = removal("proposal id=7; player=ALF");
    EXPECT_GE(seven, 4 * kRows);
    EXPECT_LE(seven, 4 * kRows + 20);
    // Each table once: what is left is the members and the proposals.
    size_t all = 0;
    // Counted after the two removals, as the rows of proposal 7 went with it. The sum is therefore
    // the cost of looking at every remaining row once.
    for (const RecordType& t : recordTypes) all += tables().rows(t.code).size();
    const size_t before = tables().looked();
    tables().removePlayer("P1");
    // The lower limit makes sure that the looks are really counted and that no table was left out.
    // The upper one shows that none was gone through twice.
    EXPECT_GE(tables().looked() - before, all) << "every row that might name him";
    EXPECT_LE(tables().looked() - before, all + 20);
}
