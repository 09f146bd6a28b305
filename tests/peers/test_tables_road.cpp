// A table of several pages read over the whole road: the client API, the real driver, the
// emulated modem and terminal server, TCP and the data link, to the test service's tables.
// Every read must fit one frame on the line as well as in memory.
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/RecordTable.h"
#include "peers/ServiceTables.h"
#include "service/Browser.h"
#include "service/api.h"
#include "tools/road.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Polls both ends until an answer of the kind reaches "A"; a refusal on the way fails the test.
template <class M> std::unique_ptr<M> await(Road& road) {
    return roadAwait<M>(road, [](const char* text) { ADD_FAILURE() << text; });
}
} // namespace

TEST(TablesRoad, SeveralPagesOverTheLine) {
    vkErrors.clear();
    Road road{"ALF,SECRET\n"};
    ASSERT_TRUE(road.ready()) << road.problem();
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "proposal player=BOB; game=chess; club=" + std::string(40, 'c') +
                "; league=" + std::string(40, 'g') +
                "; minskill=2; maxskill=4; start=" + std::to_string(i) + "\n";
    }
    ASSERT_EQ(road.registry.tables().loadText(text), 0) << road.registry.tables().error();
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;

    ASSERT_EQ(vkFileOpen(14, 1, "", "ALF,NOW,1,10,chess,*,*"), 0);
    std::unique_ptr<Aopen> opened = await<Aopen>(road);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->size, 30);
    std::vector<std::string> starts;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(vkFileNext(1), 0) << vkErrorText;
        std::unique_ptr<Anext> next = await<Anext>(road);
        ASSERT_NE(next, nullptr);
        if (next->record == 0) break;
        const proposal* p = recordTable().find<const proposal>(next->record);
        ASSERT_NE(p, nullptr);
        starts.push_back(p->start);
    }
    ASSERT_EQ(starts.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(starts[size_t(i)], std::to_string(i));
    ASSERT_NE(await<Aclose>(road), nullptr);
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);
    EXPECT_GT(std::count(session->requests().begin(), session->requests().end(), "Pread"), 2);
    EXPECT_EQ(road.registry.tables().openFids(session->visit()), 0);
    (void)vkDisconnect();
    road.settle();
}
