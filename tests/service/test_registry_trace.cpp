// Registry packets as the message trace shows them inside A2V and V2A.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "base/Block.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "service/registry.h"
#include "service/registry_trace.h"

namespace {

template <class M> std::string printed(const M& message) {
    std::ostringstream out;
    out << message;
    return out.str();
}

Block encoded(const RegPacket& p) {
    Block block;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a Block.
    EXPECT_GT(reg_encode(&p, block), 0);
    return block;
}

RegPacket packet(uint8_t kind) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

class RegTrace : public ::testing::Test {
  protected:
    void SetUp() override { reg_trace_install(); }
    // The printer is set globally, so it is taken out again to keep it from reaching other tests
    // in the same process.
    void TearDown() override { setPacketPrinter(nullptr); }
};

TEST_F(RegTrace, PacketsShowInsideTheirMessages) {
    RegPacket close = packet(Pclose);
    close.u.fid = 4;
    Block block = encoded(close);
    EXPECT_EQ(printed(A2V(block, 5)), "A2V[0,0][Pclose u.fid=4]");
    EXPECT_EQ(printed(V2A(block, 5)), "V2A[0,0][Pclose u.fid=4]");

    RegPacket open = packet(Ropen);
    open.u.open.fid = 2, open.u.open.size = 5;
    EXPECT_EQ(printed(V2A(encoded(open), 13)),
              "V2A[0,0][Ropen u.open.fid=2 u.open.seq=0 u.open.size=5]");
}

TEST_F(RegTrace, BytesThatAreNotOnePacketSaySo) {
    RegPacket close = packet(Pclose);
    close.u.fid = 4;
    Block block = encoded(close);
    // The packet is 5 bytes long: 4 cuts it short and 6 claims a byte too many. Both must be
    // refused, as must an empty block.
    EXPECT_EQ(printed(A2V(block, 4)), "A2V[0,0][Unrecognised NB message]");
    EXPECT_EQ(printed(A2V(block, 6)), "A2V[0,0][Unrecognised NB message]");
    EXPECT_EQ(printed(A2V(Block(), 0)), "A2V[0,0][Unrecognised NB message]");
}

// A full sign-on is longer than a trace line: it is shown whole, and without its password.
TEST_F(RegTrace, FullSignOnIsWholeAndShowsNoPassword) {
    RegPacket p = packet(Parrive);
    // This leaves the texts without a NUL and sets sendmarketing to 'a', which the trace prints as
    // its number, 97.
    std::memset(&p.u.player, 'a', sizeof p.u.player);
    std::memcpy(p.u.player.password, "SECRET\0", 7);
    p.u.player.id = 1;
    Block block = encoded(p);
    std::string text = printed(A2V(block, block.length()));
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    // The password field is still listed, but with an empty value.
    EXPECT_NE(text.find(" password='' "), std::string::npos);
    // The last field and the closing bracket, 18 characters together, prove that the end of the
    // line was not cut off.
    EXPECT_EQ(text.substr(text.size() - 18), " sendmarketing=97]");
    EXPECT_GT(text.size(), 600u);
}

// Tracing must not disturb the decode packet the process is about to read.
TEST_F(RegTrace, LeavesTheDecodePacketAlone) {
    RegPacket lockin = packet(Plockin);
    lockin.u.id = 9;
    Block mine = encoded(lockin);
    // The result points at a decode packet that is not the test's own, so a later decode could
    // overwrite it.
    RegPacket* decoded = reg_decode(mine, mine.length());
    ASSERT_NE(decoded, nullptr);
    // Kind and id both differ from the first packet, so an overwrite by the trace would show in
    // either check.
    RegPacket other = packet(Pcancel);
    other.u.id = 1;
    printed(V2A(encoded(other), 5));
    EXPECT_EQ(decoded->kind, Plockin);
    EXPECT_EQ(int32_t(decoded->u.id), 9);
}

} // namespace
