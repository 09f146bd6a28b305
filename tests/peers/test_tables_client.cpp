// The client's own calls against the test service's tables, through the client API, its
// processes and the framing, to the service in memory: records made, found, changed and
// removed, tables browsed to their end or closed half way, and each request's refusal as the
// screens see it.
#include "message/MessagePrinter.h"
#include "message/QueueBus.h"
#include "message/RecordTable.h"
#include "peers/ServiceTables.h"
#include "service/Browser.h"
#include "tests/service/api_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
using Names = std::vector<std::string>;

int32_t idleTurn() {
    pc_clock_advance(1);
    return 0;
}

class ClientTables : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(1000000);
        ASSERT_EQ(service.registry.loadText("ALF,SECRET\nBOB,PW\n"), 0);
        FakeStack::install(&service);
        vkWaitIdle = idleTurn;
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        vkErrorText = nullptr;
        // The registry's trace must come from opening the API, not from an earlier test.
        setPacketPrinter(nullptr);
        ASSERT_EQ(vkOpen(), 0);
        ASSERT_EQ(vkConnect(), 0);
        ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << (vkErrorText ? vkErrorText : "");
        settle();
        answers.clear();
    }
    void TearDown() override {
        if (vkState.open) (void)vkClose();
        vkWaitIdle = nullptr;
        rootStack = RootStack{};
        vkState.connected = 0;
        vkErrors.clear();
        pc_clock_system();
    }

    // Polls as the main loop would and takes what reached "A"; their names, in order.
    Names settle() {
        Names got;
        for (int i = 0; i < 10; ++i) {
            (void)vkPoll();
            while (vkA && vkA->ready() > 0) {
                std::unique_ptr<Message> m(vkA->read());
                if (!m) break;
                got.push_back(messageName(m->kind()));
                answers.push_back(std::move(m));
            }
        }
        return got;
    }
    template <class M> const M* last() {
        if (answers.empty()) return nullptr;
        return message_cast<M>(answers.back().get());
    }
    // The newest Merror's text, wherever it stands among the answers.
    std::string lastError() {
        for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
            if (const auto* e = message_cast<Merror>(it->get())) return e->text.c_str();
        }
        return "(no Merror)";
    }
    int count(const char* request) const {
        return int(std::count(service.requests.begin(), service.requests.end(), request));
    }

    // Reads a table to its end the way a screen does: next on the open and after each record.
    // The clubs' names in order; the answers' kinds after the last record.
    Names browseClubs(int32_t fid, const char* filter, Names* tail = nullptr) {
        Names names;
        EXPECT_EQ(vkFileOpen(4, fid, "", filter), 0) << vkErrorText;
        EXPECT_EQ(settle(), Names{"Aopen"});
        for (int guard = 0; guard < 200; ++guard) {
            EXPECT_EQ(vkFileNext(fid), 0) << vkErrorText;
            Names got = settle();
            const Anext* next = nullptr;
            for (auto& m : answers)
                if (auto* n = message_cast<Anext>(m.get())) next = n;
            if (!next || got.empty() || got[0] != "Anext") {
                ADD_FAILURE() << "no Anext";
                break;
            }
            if (next->record == 0) {
                if (tail) *tail = got;
                break;
            }
            const club* c = recordTable().find<const club>(next->record);
            EXPECT_NE(c, nullptr);
            if (c) names.push_back(c->name);
            answers.clear();
        }
        return names;
    }

    void seedClubs(int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "club name=Club " + std::to_string(i) +
                    "; creator=BOB; prospectus=" + std::string(100, 'p') + "\n";
        ASSERT_EQ(service.registry.tables().loadText(text), 0);
    }

    FakeService service;
    std::vector<std::unique_ptr<Message>> answers;
};

} // namespace

TEST_F(ClientTables, RecordMadeFoundChangedAndRemoved) {
    club mine{};
    std::snprintf(mine.name, sizeof mine.name, "Chess");
    std::snprintf(mine.creator, sizeof mine.creator, "ALF");
    mine.managed = 'Y';
    ASSERT_EQ(vkCreate(RECORD_club, &mine), 0);
    ASSERT_EQ(settle(), Names{"Acreate"});
    const Acreate* made = last<Acreate>();
    EXPECT_STREQ(made->object.c_str(), "club");
    const club* record = recordTable().find<const club>(made->record);
    ASSERT_NE(record, nullptr);
    int32_t id = record->id;
    EXPECT_GT(id, 0);
    EXPECT_STREQ(record->creator, "ALF");

    // Found by its name alone, as a screen asks.
    club key{};
    std::snprintf(key.name, sizeof key.name, "Chess");
    ASSERT_EQ(vkFind(RECORD_club, &key), 0);
    ASSERT_EQ(settle(), Names{"Afind"});
    record = recordTable().find<const club>(last<Afind>()->record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, id);
    EXPECT_EQ(record->managed, 'Y');

    club changed = *record;
    std::snprintf(changed.prospectus, sizeof changed.prospectus, "Friday nights");
    ASSERT_EQ(vkUpdate(RECORD_club, &changed), 0);
    ASSERT_EQ(settle(), Names{"Aupdate"});
    EXPECT_STREQ(service.registry.tables().row<club>(id)->prospectus, "Friday nights");

    ASSERT_EQ(vkDelete(RECORD_club, &key), 0);
    ASSERT_EQ(settle(), Names{"Adelete"});
    record = recordTable().find<const club>(last<Adelete>()->record);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->prospectus, "Friday nights") << "the answer shows what went";
    EXPECT_EQ(service.registry.tables().row<club>(id), nullptr);

    ASSERT_EQ(vkFind(RECORD_club, &key), 0);
    ASSERT_EQ(settle(), Names{"Merror"});
    EXPECT_EQ(lastError(), tablesNotFound);
}

// Each refusal reaches the screens as Merror with the service's reason.
TEST_F(ClientTables, EachRequestsFailureAnswer) {
    ASSERT_EQ(service.registry.tables().loadText("club name=Chess\nproposal player=BOB\n"
                                                 "club name=Go; creator=BOB\n"
                                                 "ladder name=Mine; creator=ALF\n"),
              0);
    club chess{}, nobody{}, go{};
    std::snprintf(chess.name, sizeof chess.name, "Chess");
    std::snprintf(chess.creator, sizeof chess.creator, "ALF");
    std::snprintf(nobody.name, sizeof nobody.name, "Nobody");
    // BOB's club as ALF's form would save it, ALF's ladder handed to BOB, BOB's proposal.
    std::snprintf(go.name, sizeof go.name, "Go");
    std::snprintf(go.creator, sizeof go.creator, "ALF");
    ladder mine{};
    std::snprintf(mine.name, sizeof mine.name, "Mine");
    std::snprintf(mine.creator, sizeof mine.creator, "BOB");
    proposal bobs{};
    bobs.id = service.registry.tables().rows<proposal>()[0]->id;
    proposal unnamed{};
    user someone{};
    std::snprintf(someone.nickname, sizeof someone.nickname, "BOB");
    player bob = *service.registry.find("BOB");
    struct Case {
        const char* what;
        std::function<int()> call;
        const char* reason;
        bool browser = false; // a refused open: the freed fid's Aclose follows the Merror
    } cases[] = {
        {"create of a taken key", [&] { return vkCreate(RECORD_club, &chess); }, tablesDuplicate},
        {"find of nothing", [&] { return vkFind(RECORD_club, &nobody); }, tablesNotFound},
        {"update of nothing", [&] { return vkUpdate(RECORD_club, &nobody); }, tablesNotFound},
        {"delete of nothing", [&] { return vkDelete(RECORD_club, &nobody); }, tablesNotFound},
        {"find naming no row", [&] { return vkFind(RECORD_proposal, &unnamed); }, tablesNoKey},
        {"a user row made", [&] { return vkCreate(RECORD_user, &someone); }, tablesReadOnly},
        {"another's account changed", [&] { return vkUpdate(RECORD_player, &bob); },
         registryNotYourAccount},
        {"another's club changed", [&] { return vkUpdate(RECORD_club, &go); }, tablesNotYours},
        {"another's club removed", [&] { return vkDelete(RECORD_club, &go); }, tablesNotYours},
        {"another's proposal removed", [&] { return vkDelete(RECORD_proposal, &bobs); },
         tablesNotYours},
        {"his own ladder given away", [&] { return vkUpdate(RECORD_ladder, &mine); },
         tablesCreatorFixed},
        {"a table that takes no name", [&] { return vkFileOpen(4, 5, "9", ""); },
         tablesUnknownTable, true},
        {"a filter not understood", [&] { return vkFileOpen(5, 6, "", "a,b,c"); }, tablesBadFilter,
         true},
    };
    for (const Case& c : cases) {
        answers.clear();
        ASSERT_EQ(c.call(), 0) << c.what << ": " << (vkErrorText ? vkErrorText : "");
        EXPECT_EQ(settle(), (c.browser ? Names{"Merror", "Aclose"} : Names{"Merror"})) << c.what;
        EXPECT_EQ(lastError(), c.reason) << c.what;
    }
    EXPECT_EQ(service.registry.tables().rows<club>().size(), 2u);
    EXPECT_STREQ(service.registry.tables().rows<club>()[1]->creator, "BOB");
    EXPECT_STREQ(service.registry.tables().rows<ladder>()[0]->creator, "ALF");
    EXPECT_EQ(service.registry.tables().rows<proposal>().size(), 1u);
}

TEST_F(ClientTables, EmptyTableGivesTheEndAtOnce) {
    Names tail;
    EXPECT_EQ(browseClubs(2, "", &tail), Names{});
    EXPECT_EQ(tail, (Names{"Anext", "Aclose"}));
    EXPECT_EQ(count("Pread"), 1);
    EXPECT_EQ(count("Pclose"), 1);
    EXPECT_EQ(service.registry.tables().openFids(service.visit), 0);
}

TEST_F(ClientTables, OnePageIsOneRead) {
    seedClubs(3);
    Names tail;
    EXPECT_EQ(browseClubs(2, "", &tail), (Names{"Club 0", "Club 1", "Club 2"}));
    EXPECT_EQ(tail, (Names{"Anext", "Aclose"}));
    EXPECT_EQ(count("Pread"), 2) << "the page, then the empty read";
    EXPECT_EQ(service.registry.tables().openFids(service.visit), 0);
    EXPECT_EQ(vkFileNext(2), -1);
    EXPECT_STREQ(vkErrorText, vkTextNotInUse);
}

// Records spanning several reads arrive whole and once each, in order.
TEST_F(ClientTables, SeveralPagesArriveWholeAndInOrder) {
    seedClubs(40);
    Names expected;
    for (int i = 0; i < 40; ++i) expected.push_back("Club " + std::to_string(i));
    EXPECT_EQ(browseClubs(2, "BOB,NonMember"), expected);
    EXPECT_GT(count("Pread"), 3) << "several pages";
    EXPECT_EQ(service.registry.tables().openFids(service.visit), 0);
}

TEST_F(ClientTables, CloseHalfWayThroughATable) {
    seedClubs(40);
    ASSERT_EQ(vkFileOpen(4, 2, "", ""), 0);
    ASSERT_EQ(settle(), Names{"Aopen"});
    ASSERT_EQ(vkFileNext(2), 0);
    // The read is on its way: the browser cannot close until its answer has come.
    EXPECT_EQ(vkFileClose(2), -1);
    EXPECT_STREQ(vkErrorText, vkTextInUse);
    ASSERT_EQ(settle(), Names{"Anext"});
    ASSERT_NE(recordTable().find<const club>(last<Anext>()->record), nullptr);
    EXPECT_EQ(service.registry.tables().openFids(service.visit), 1);

    ASSERT_EQ(vkFileClose(2), 0);
    ASSERT_EQ(settle(), Names{"Aclose"});
    EXPECT_EQ(last<Aclose>()->fid, 2);
    EXPECT_EQ(service.registry.tables().openFids(service.visit), 0);
    EXPECT_EQ(vkFileNext(2), -1);
    EXPECT_STREQ(vkErrorText, vkTextNotInUse);

    // The fid is free on both sides: the table opens again from its start.
    answers.clear();
    EXPECT_EQ(browseClubs(2, "Club 7"), Names{"Club 7"});
}

// The API installs the registry's trace when it opens: a traced registry packet shows its
// fields, not its raw bytes.
TEST_F(ClientTables, OpeningTheApiTracesRegistryPackets) {
    RegPacket close;
    std::memset(&close, 0, sizeof close);
    close.kind = Pclose;
    close.u.fid = 4;
    Block block;
    int32_t n = reg_encode(&close, block);
    ASSERT_GT(n, 0);
    std::ostringstream out;
    out << A2V(block, n);
    EXPECT_EQ(out.str(), "A2V[0,0][Pclose u.fid=4]");
}
