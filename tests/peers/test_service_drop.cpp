// The test service drops the line once the client holds all of a page or picture named on its
// command line: never before the last piece has been acknowledged, and never for other pages.
#include "client_end.h"
#include "comms/mx328dl.h"
#include "message/Messages.h"
#include "peers/RegistrySession.h"
#include "peers/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Logs on over the client's own link, as the client does.
void logOn(ClientEnd& client) {
    client.bus.write(Clogin_begin(String(""), String(""), String("7"), String("")));
    std::unique_ptr<Message> ack = client.next();
    ASSERT_TRUE(message_cast<Plogin_ack>(ack.get()));
    ASSERT_EQ(client.renumber(), 0);
    ASSERT_TRUE(message_cast<Phello>(client.next().get()));
    client.bus.write(Chello());
}

TEST(ServiceDrop, TheLineGoesOnceTheNamedFileHasReachedTheClient) {
    struct Row {
        const char* what;
        std::vector<const char*> asked; // in order
        bool drops;
    } rows[] = {
        {"the named picture", {"http:///board.img"}, true},
        {"after another page", {"http:///v14c.htm", "http:///board.img"}, true},
        {"another page only", {"http:///v14c.htm", "http:///news.htm"}, false},
        {"a page that is not there", {"http:///nothing.img"}, false},
    };
    for (const Row& r : rows) {
        pc_clock_manual(6000000);
        ServiceRegistry registry;
        SessionOptions options;
        options.drop_line_after_serving = "board.img";
        RegistrySession session(registry, options);
        ClientEnd client(session);
        logOn(client);
        int32_t number = 0;
        for (const char* address : r.asked) {
            client.bus.write(CrequestChunk(String(address), ++number));
            // Every piece reaches the client whole; the line stays up while any is on its way.
            for (;;) {
                std::unique_ptr<Message> got = client.next();
                auto* chunk = message_cast<PloadChunk>(got.get());
                ASSERT_NE(chunk, nullptr) << r.what << ": " << address;
                EXPECT_EQ(chunk->number, number) << r.what;
                if (chunk->length == 0) break;
                EXPECT_FALSE(session.dropLine())
                    << r.what << ": dropped with " << address << " still coming";
            }
        }
        // The client's acknowledgement of the last piece goes out at its next turns.
        EXPECT_EQ(client.next(8), nullptr) << r.what;
        EXPECT_EQ(session.dropLine(), r.drops) << r.what;
        EXPECT_EQ(session.hangUpReason(), r.drops ? "dropped after serving board.img" : "")
            << r.what;
        EXPECT_EQ(client.errors.lastResult(), 0) << r.what;
    }
    pc_clock_system();
}

} // namespace
