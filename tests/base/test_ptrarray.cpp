/*
 * Exercises a growable array of untyped pointers and two typed lists, PtrList, which deletes its
 * elements, and PtrRefList, which leaves them to the caller. The array tests store addresses of
 * local ints, call an operation and compare its result, the count and the slots, mostly through
 * contents(). Failed allocations are staged with mem_fail_next, armed just before the call meant
 * to fail, because the failing allocation uses the setting up. The list tests watch a static count
 * of live Tracked objects, which they share and therefore set to zero first.
 */
#include "base/PtrArray.h"
#include "base/mem.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
int item_value(const void* item) {
    return *static_cast<const int*>(item);
}
// The search comparator gets the key first and a stored pointer second, and returns 0 on a match.
// Subtraction gives the right sign here because the values are small; distant ints could overflow
// it.
int same_value(const void* key, const void* item) {
    return item_value(key) - item_value(item);
}
// Sorting passes the addresses of two slots, not the stored pointers, so this needs one more
// dereference than same_value.
int by_value(const void* a, const void* b) {
    return item_value(*static_cast<void* const*>(a)) - item_value(*static_cast<void* const*>(b));
}

// Reads up to count(), so an unusable array, whose count is -1, would give an empty vector.
std::vector<int> contents(const PtrArray& a) {
    std::vector<int> out;
    for (int32_t i = 0; i < a.count(); ++i) out.push_back(item_value(a.at(i)));
    return out;
}

// Counts its live instances so the tests see what an owning list deletes.
struct Tracked {
    static int alive;
    int value;
    explicit Tracked(int v) : value(v) { ++alive; }
    ~Tracked() { --alive; }
};
int Tracked::alive = 0;
} // namespace

TEST(PtrArray, GrowsByItsStep) {
    struct Row {
        int32_t capacity, growth, appends, expected_capacity;
        const char* why;
    } rows[] = {
        {10, 10, 10, 10, "full but not yet grown"},
        {10, 10, 11, 20, "the eleventh append grows to 20"},
        {5, 5, 6, 10, "an INI key list grows from 5 to 10 on the sixth"},
        {10, 10, 21, 30, "growth is linear"},
        {0, 3, 1, 3, "no slots at first"},
    };
    // Must hold at least as many ints as the largest appends value in the table, 21.
    int values[32];
    for (const Row& r : rows) {
        PtrArray a(r.capacity, r.growth);
        for (int i = 0; i < r.appends; ++i) {
            values[i] = i;
            ASSERT_EQ(a.append(&values[i]), 1) << r.why;
        }
        EXPECT_EQ(a.capacity(), r.expected_capacity) << r.why;
        EXPECT_EQ(a.count(), r.appends) << r.why;
        // Compares addresses, not values: the array must hand back the very pointers it was given.
        for (int i = 0; i < r.appends; ++i) EXPECT_EQ(a.at(i), &values[i]) << r.why;
    }
}

TEST(PtrArray, InsertOnlyInsideTheArray) {
    int v[5] = {0, 1, 2, 3, 4};
    PtrArray empty(10, 10);
    EXPECT_EQ(empty.insert(&v[0], 0), 0) << "an empty array refuses";
    EXPECT_EQ(empty.count(), 0);

    // Two slots, both filled after the first insert. The later insert at 1 therefore has to grow,
    // 2 + 2 = 4, and moves the old element 1 to index 2.
    PtrArray a(2, 2);
    ASSERT_EQ(a.append(&v[1]), 1);
    EXPECT_EQ(a.insert(&v[0], 0), 1) << "at 0 of a one-element array: first";
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(a.insert(&v[4], 2), 0) << "after the last element is refused";
    EXPECT_EQ(a.insert(&v[4], -1), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(a.insert(&v[3], 1), 1) << "grows through the null slot it appends";
    EXPECT_EQ(contents(a), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(a.capacity(), 4);
}

TEST(PtrArray, RemoveFindSortClear) {
    // The value 3 stands at indexes 1 and 3, so a search that did not start at the front would
    // show.
    int v[6] = {5, 3, 9, 3, 1, 7};
    PtrArray a(10, 10);
    for (int& x : v) ASSERT_EQ(a.append(&x), 1);
    int three = 3, absent = 42;
    EXPECT_EQ(a.find(&three, same_value), 1) << "the lowest matching index";
    EXPECT_EQ(a.find(&absent, same_value), -1);

    a.remove(-1);
    a.remove(a.count());
    EXPECT_EQ(a.count(), 6) << "out of range removes nothing";
    a.remove(0);
    EXPECT_EQ(contents(a), (std::vector<int>{3, 9, 3, 1, 7}));
    // Five elements are left, so 4 is the last valid index and nothing has to move down.
    a.remove(4);
    EXPECT_EQ(contents(a), (std::vector<int>{3, 9, 3, 1}));
    a.sort(by_value);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 3, 3, 9}));
    a.clear();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 10) << "clear keeps the slots";
    // The capacity is still 10 here, so this shows that a search is bounded by the count and not
    // by the slots.
    EXPECT_EQ(a.find(&three, same_value), -1);
}

TEST(PtrArray, FailedAllocations) {
    MemFailureReset reset;
    int v = 1;
    // Armed before the constructor runs, so that its own allocation of the ten slots is the one
    // that fails.
    mem_fail_next(1);
    PtrArray broken(10, 10);
    EXPECT_EQ(broken.count(), -1) << "first allocation failed: unusable";
    EXPECT_EQ(broken.append(&v), 0);
    EXPECT_EQ(broken.insert(&v, 0), 0);
    EXPECT_EQ(broken.find(&v, same_value), -1);
    broken.remove(0);
    broken.clear();
    EXPECT_EQ(broken.count(), -1) << "clear does not make it usable";

    // With a single slot the second append has to grow at once, which makes it the call that meets
    // the failure.
    PtrArray a(1, 1);
    ASSERT_EQ(a.append(&v), 1);
    mem_fail_next(1);
    EXPECT_EQ(a.append(&v), 0) << "growth failed";
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(a.capacity(), 1);
    mem_fail_next(1);
    EXPECT_EQ(a.insert(&v, 0), 0) << "insert needs the same growth";
    EXPECT_EQ(a.count(), 1);
}

TEST(PtrArray, ReserveMakesRoomAtOnce) {
    MemFailureReset reset;
    int v[4] = {0, 1, 2, 3};
    PtrArray a(2, 2);
    for (int& x : v) ASSERT_EQ(a.append(&x), 1);
    ASSERT_EQ(a.capacity(), 4);
    // The rows run in order on the same array. The successful request for 100 must stay last,
    // because the rows before it expect a capacity of 4.
    struct Row {
        int32_t ask;
        bool fail; // the allocation fails
        int result;
        int32_t capacity;
        const char* why;
    } rows[] = {
        {3, false, 1, 4, "less than there is: nothing changes"},
        {4, false, 1, 4, "as much as there is"},
        {4, true, 1, 4, "no allocation is needed, so none can fail"},
        {100, true, 0, 4, "no memory: refused, the array as it was"},
        {100, false, 1, 100, "room for 100 at once"},
    };
    for (const Row& r : rows) {
        if (r.fail) mem_fail_next(1);
        EXPECT_EQ(a.reserve(r.ask), r.result) << r.why;
        // Disarms what a row did not use: in the third row reserve allocates nothing, so its
        // failure would otherwise still be waiting.
        mem_fail_next(0);
        EXPECT_EQ(a.capacity(), r.capacity) << r.why;
        EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3})) << r.why;
    }
    int more = 4;
    ASSERT_EQ(a.append(&more), 1);
    EXPECT_EQ(a.capacity(), 100) << "appends fill the room before growing by the step";

    mem_fail_next(1);
    PtrArray broken(10, 10);
    EXPECT_EQ(broken.reserve(20), 0) << "an unusable array stays unusable";
    EXPECT_EQ(broken.count(), -1);
}

TEST(PtrList, OwnsItsElements) {
    Tracked::alive = 0;
    {
        PtrList<Tracked> list;
        for (int i = 0; i < 4; ++i) ASSERT_EQ(list.append(new Tracked(i)), 1);
        EXPECT_EQ(Tracked::alive, 4);
        list.removeAt(1);
        EXPECT_EQ(Tracked::alive, 3) << "removeAt deletes";
        // Element 2 moved down into the freed index 1.
        EXPECT_EQ(list.at(1)->value, 2);
        list.removeAt(7);
        EXPECT_EQ(list.count(), 3);
        // The caller owns a detached element, which is why it is handed to deleteItem below;
        // otherwise it would leak.
        Tracked* taken = list.remove(0);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->value, 0);
        EXPECT_EQ(Tracked::alive, 3) << "remove only detaches";
        EXPECT_EQ(list.remove(5), nullptr);
        list.deleteItem(taken);
        list.deleteItem(nullptr);
        EXPECT_EQ(Tracked::alive, 2);
        list.clear();
        EXPECT_EQ(Tracked::alive, 0) << "clear deletes";
        // Two elements are left in the list on purpose, so that its destructor has something to
        // delete at the end of the block.
        ASSERT_EQ(list.append(new Tracked(9)), 1);
        ASSERT_EQ(list.insert(new Tracked(8), 0), 1);
        EXPECT_EQ(list.at(0)->value, 8);
    }
    EXPECT_EQ(Tracked::alive, 0) << "the destructor deletes what is left";
}

TEST(PtrList, FailedAppendLeavesTheElementWithTheCaller) {
    MemFailureReset reset;
    Tracked::alive = 0;
    PtrList<Tracked> list(1, 1);
    ASSERT_EQ(list.append(new Tracked(1)), 1);
    auto* extra = new Tracked(2);
    mem_fail_next(1);
    EXPECT_EQ(list.append(extra), 0);
    // One live object is in the list and the other is extra, which the test must delete itself.
    EXPECT_EQ(Tracked::alive, 2) << "not deleted: the caller still owns it";
    delete extra;
}

TEST(PtrRefList, ClearAndDestroyDeleteNothing) {
    Tracked::alive = 0;
    // These live on the stack, so a list that deleted them would free memory that never came from
    // new.
    Tracked a(1), b(2);
    {
        PtrRefList<Tracked> refs;
        ASSERT_EQ(refs.append(&a), 1);
        ASSERT_EQ(refs.append(&b), 1);
        EXPECT_EQ(refs.count(), 2);
        EXPECT_EQ(refs.at(1), &b);
        refs.clear();
        EXPECT_EQ(refs.count(), 0);
        EXPECT_EQ(Tracked::alive, 2);
        // Refills the list so that its destructor, like clear() before it, meets an element it
        // must leave alone.
        ASSERT_EQ(refs.append(&a), 1);
    }
    EXPECT_EQ(Tracked::alive, 2);
}
