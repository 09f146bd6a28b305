// The client's side of the line for tests of the test service: the client's own data link,
// byte stream and framing endpoint over the test wire, beside one service session.
#pragma once
#include "message/Messages.h"
#include "peers/ServiceServer.h"
#include "peers/ServiceSession.h"
#include "platform/clock.h"
#include "service/registry.h"
#include "tests/support/link_end.h"

#include <gtest/gtest.h>

#include <memory>

struct ClientEnd : LinkEnd {
    explicit ClientEnd(ServiceSession& session)
        : LinkEnd([&session](Wire& wire) {
              wire.far_receive = [&session](const uint8_t* d, size_t n, uint64_t now) {
                  session.receive(d, n, now);
              };
              wire.far_output = [&session](uint64_t now) { return session.output(now); };
              wire.wait_step_ms = 250;
          }) {}
    // With a deadline of the service's own (a match's end), done before the session's turn
    // when it is due, as the server does it before its lines' turns.
    ClientEnd(ServiceSession& session, ServiceServer::Deadline deadline)
        : LinkEnd([&session, deadline = std::move(deadline)](Wire& wire) {
              wire.far_receive = [&session](const uint8_t* d, size_t n, uint64_t now) {
                  session.receive(d, n, now);
              };
              wire.far_output = [&session, deadline](uint64_t now) {
                  if (now >= deadline.due()) deadline.act();
                  return session.output(now);
              };
              wire.wait_step_ms = 250;
          }) {}

    // Polls, moving the clock on a quarter second at a time, until a message comes; null
    // after that many quarters.
    std::unique_ptr<Message> next(int quarters = 120) {
        for (int i = 0; i < quarters; ++i) {
            if (bus.ready() > 0) return std::unique_ptr<Message>(bus.read());
            pc_clock_advance_ms(250);
        }
        return nullptr;
    }

    // One registry packet, as the client's requests go (an A2V).
    void sendPacket(const RegPacket& p) {
        Block block;
        const int32_t n = reg_encode(&p, block);
        EXPECT_GT(n, 0);
        bus.write(A2V(block, n));
    }

    // The client is away in its game: the service's side goes on, a quarter second at a time,
    // while the client reads nothing from the line and answers nothing.
    void away(int quarters) {
        for (int i = 0; i < quarters; ++i) {
            pc_clock_advance_ms(250);
            wire.step();
        }
    }

    // The link's log-on: Clogin_begin answered Plogin_ack, both numberings restart, then Phello.
    void logOn() {
        bus.write(Clogin_begin(String(""), String(""), String("7"), String("")));
        std::unique_ptr<Message> ack = next();
        ASSERT_TRUE(message_cast<Plogin_ack>(ack.get()));
        ASSERT_EQ(renumber(), 0);
        ASSERT_TRUE(message_cast<Phello>(next().get()));
    }
};
