/*
 * Checks the emulated DOS memory and DPMI calls: real-mode addressing, block allocation, unhandled
 * interrupts and the record of locks.
 */
#include "platform/dpmi.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

TEST(ConventionalMemory, SegmentOffsetAliasesTheSameByte) {
    // 0x1234 * 16 + 5 and 0x1000 * 16 + 0x2345 are both linear 0x12345.
    pc_real_ptr(0x1234, 0x0005)[0] = 0x5A;
    EXPECT_EQ(pc_real_ptr(0x1000, 0x2345)[0], 0x5A);
    EXPECT_EQ(pc_linear_ptr(0x12345, 1)[0], 0x5A);
    EXPECT_NE(pc_linear_ptr(0xFFFF0 + 0xFFFF - 1, 1), nullptr) << "FFFF:FFFF is addressable";
    EXPECT_EQ(pc_linear_ptr(0x10FFF0, 0x20), nullptr);
}

TEST(ConventionalMemory, DosBlocksAreDisjointAndReusable) {
    uint16_t a = 0, b = 0, c = 0;
    ASSERT_EQ(dpmi_alloc_dos(16, &a), 0);
    ASSERT_EQ(dpmi_alloc_dos(16, &b), 0);
    EXPECT_GE(b, a + 16);
    // Sizes and segments count 16-byte paragraphs, so 16 of them are 256 bytes, which must end
    // below the 640 KB line.
    EXPECT_LT(uint32_t(b) * 16 + 256, 0xA0000u);
    EXPECT_EQ(dpmi_free_dos(a), 0);
    EXPECT_EQ(dpmi_free_dos(a), -1) << "double free is refused";
    // Eight paragraphs fit the 16-paragraph gap that freeing a left below b.
    ASSERT_EQ(dpmi_alloc_dos(8, &c), 0);
    EXPECT_EQ(c, a) << "first fit reuses the freed block";
    pc_dos_fail_next_alloc(1);
    uint16_t d = 0;
    EXPECT_EQ(dpmi_alloc_dos(1, &d), -1);
    EXPECT_EQ(dpmi_free_dos(b), 0);
    EXPECT_EQ(dpmi_free_dos(c), 0);
}

TEST(Dpmi, UnclaimedRealModeInterruptSetsCarry) {
    RealModeRegs regs{};
    EXPECT_EQ(dpmi_simulate_rm_int(0x7E, regs), 0);
    EXPECT_TRUE(regs.flags & kCarryFlag);
}

TEST(Dpmi, LocksAreRecordedAndFailuresInjectable) {
    static int data[4];
    dpmi_clear_lock_calls();
    EXPECT_EQ(dpmi_lock_linear(data, sizeof data), 0);
    // The injected failure hits the unlock that follows, which must still be recorded as the
    // second call.
    dpmi_fail_locks(1);
    EXPECT_EQ(dpmi_unlock_linear(data, sizeof data), -1);
    ASSERT_EQ(dpmi_lock_call_count(), 2);
    EXPECT_TRUE(dpmi_lock_call(0).lock);
    EXPECT_FALSE(dpmi_lock_call(1).lock);
    EXPECT_EQ(dpmi_lock_call(1).length, sizeof data);
}
