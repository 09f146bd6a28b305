/*
 * Checks when an interrupt line requested from the emulated controller reaches its handler: held
 * by the mask, by the interrupt flag or by a line in service. Two handlers log their line number
 * in g_calls, one sending an end-of-interrupt and one not. The tests raise requests, then touch a
 * port or enable interrupts, and compare the log.
 */
#include "platform/pic.h"
#include "platform/poll.h"
#include "platform/portio.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<int> g_calls;
constexpr uint32_t kSource = 1u << 21;

void handler_ack() {
    g_calls.push_back(5);
    outp(kPicCommand, kPicEoi);
    pic_request(5, kSource, false); // the device is quiet once served
}
void handler_no_ack() {
    g_calls.push_back(6);
    pic_request(6, kSource, false);
}

struct PicTest : ::testing::Test {
    PmVector saved5{}, saved6{};
    void SetUp() override {
        pc_devices_init();
        pic_reset();
        g_calls.clear();
        saved5 = pc_get_pm_vector(13);
        saved6 = pc_get_pm_vector(14);
        pc_set_pm_vector(13, {handler_ack, kPmCodeSelector});
        pc_set_pm_vector(14, {handler_no_ack, kPmCodeSelector});
    }
    void TearDown() override {
        // Requests are dropped before the old vectors return and interrupts go on, so no leftover
        // request reaches a restored handler.
        pic_request(5, kSource, false);
        pic_request(6, kSource, false);
        pc_set_pm_vector(13, saved5);
        pc_set_pm_vector(14, saved6);
        pc_enable_interrupts();
        pic_reset();
    }
};
} // namespace

TEST_F(PicTest, MaskedLineWaitsForTheMaskToOpen) {
    outp(kPicMask, 0xFF);
    pic_request(5, kSource, true);
    pc_poll();
    EXPECT_TRUE(g_calls.empty());
    outp(kPicMask, uint8_t(0xFF & ~(1u << 5)));
    EXPECT_EQ(g_calls, std::vector<int>{5}) << "taken right after the write that unmasked it";
    EXPECT_EQ(pic_in_service(), 0);
    EXPECT_EQ(pic_eoi_count(), 1);
}

TEST_F(PicTest, InterruptsOffDefersDeliveryUntilTheyAreOn) {
    outp(kPicMask, 0x00);
    pc_disable_interrupts();
    pic_request(5, kSource, true);
    (void)inp(kPicMask);
    EXPECT_TRUE(g_calls.empty());
    pc_enable_interrupts();
    EXPECT_EQ(g_calls, std::vector<int>{5});
}

TEST_F(PicTest, ALineInServiceHoldsBackItselfAndLowerLines) {
    outp(kPicMask, 0x00);
    pic_request(6, kSource, true); // its handler sends no end-of-interrupt
    (void)inp(kPicMask);
    EXPECT_EQ(g_calls, std::vector<int>{6});
    EXPECT_EQ(pic_in_service(), 1u << 6);
    pic_request(6, kSource, true);
    pic_request(5, kSource, true);
    (void)inp(kPicMask);
    EXPECT_EQ(g_calls, (std::vector<int>{6, 5})) << "line 5 outranks the line in service";
    g_calls.clear();
    outp(kPicCommand, kPicEoi);
    EXPECT_EQ(g_calls, std::vector<int>{6}) << "line 6 again, once acknowledged";
    EXPECT_EQ(pic_in_service(), 1u << 6) << "and in service again, for want of its own EOI";
}
