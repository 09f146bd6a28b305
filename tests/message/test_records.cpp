/*
 * Checks a table that stands in for record pointers with int32 handles, so that a message field
 * can refer to a record. add gives a handle, find turns it back into the pointer, and remove ends
 * its use. A handle that was removed must find nothing, even after its slot holds another record.
 */
#include "message/Messages.h"
#include "message/RecordTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

// Records far above 4 GiB: their addresses do not fit the int32 field, their handles must.
const void* high(uint64_t offset) {
    // The addresses are made up, 64 bytes apart, and are only compared, never followed.
    return reinterpret_cast<const void*>(uintptr_t(0x7F1234560000ull + offset * 64));
}

TEST(RecordTable, HandlesFitTheFieldAndFindTheirRecord) {
    RecordTable table;
    std::set<int32_t> handles;
    for (uint64_t i = 0; i < 100; ++i) {
        const int32_t handle = table.add(high(i));
        EXPECT_GT(handle, 0);
        // insert reports false for a value already in the set, so this proves the handles
        // distinct.
        EXPECT_TRUE(handles.insert(handle).second);
        Afind answer("player", handle);
        EXPECT_EQ(table.find(answer.record), high(i));
    }
    EXPECT_EQ(table.count(), 100);
}

TEST(RecordTable, SameRecordSameHandle) {
    RecordTable table;
    const int32_t first = table.add(high(1));
    EXPECT_EQ(table.add(high(1)), first);
    EXPECT_EQ(table.count(), 1);
}

TEST(RecordTable, NothingFoundForNoneStaleOrForeignHandles) {
    RecordTable table;
    EXPECT_EQ(table.add(nullptr), 0);
    const int32_t handle = table.add(high(2));
    table.remove(handle);
    EXPECT_EQ(table.find(handle), nullptr);
    // The slot is reused for another record; the old handle must not reach it.
    const int32_t reused = table.add(high(3));
    EXPECT_NE(reused, handle);
    EXPECT_EQ(table.find(handle), nullptr);
    EXPECT_EQ(table.find(reused), high(3));
    for (int32_t foreign : {0, 1, 2, -1, 0x7FFFFFFF, int32_t(0x80000000u), 0xFFFF})
        EXPECT_EQ(table.find(foreign), nullptr) << foreign;
    // The old handle must not remove the record that now uses its slot.
    table.remove(handle); // twice: harmless
    EXPECT_EQ(table.find(reused), high(3));
}

TEST(RecordTable, ManyAddsAndRemovesStayConsistent) {
    RecordTable table;
    // More than 65536 rounds, enough to wrap any 16-bit count kept for a reused slot.
    for (uint64_t round = 0; round < 70000; ++round) {
        const int32_t handle = table.add(high(round));
        ASSERT_EQ(table.find(handle), high(round));
        table.remove(handle);
        ASSERT_EQ(table.find(handle), nullptr);
    }
    EXPECT_EQ(table.count(), 0);
}

TEST(RecordTable, OneTableForTheClient) {
    EXPECT_EQ(&recordTable(), &recordTable());
}

} // namespace
