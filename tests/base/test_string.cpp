/*
 * Checks a string handle whose copies share one text, together with StringPool, which makes such
 * strings in blocks, and the containers StringList and StringArray. Sharing is proved by comparing
 * c_str() addresses, and independence by changing one holder and reading the others. A handle can
 * also be null, which reads as "" but is distinct from an empty string; it is what a failed
 * allocation leaves behind. mem_fail_next(n, skip) lets skip allocations through and then fails n,
 * while mem_fail_next(0) disarms it, so tests arm it right before the work in question.
 */
#include "base/String.h"
#include "base/mem.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Reduces a comparison result to -1, 0 or 1, so that a table can state the order without relying
// on the size of the result: 5 gives 1 - 0 = 1.
int sign(int v) {
    return (v > 0) - (v < 0);
}
} // namespace

TEST(String, ConstructionForms) {
    EXPECT_STREQ(String().c_str(), "");
    EXPECT_FALSE(String().isNull());

    // There is no NUL at the end of this array, so reading it is bounded by the NUL at index 2 or
    // by the length 5.
    const char abnul[] = {'a', 'b', 0, 'c', 'd'};
    struct Row {
        const char* data;
        int32_t length;
        const char* expected;
        const char* why;
    } rows[] = {
        {abnul, 5, "ab", "stops at the first NUL"},
        {"abcdefg", 5, "abcde", "stops at the length"},
        {"abc", 3, "abc", "exactly the length, no NUL inside"},
        {"abc", 0, "", "length 0"},
        {"abc", -4, "", "a negative length copies nothing"},
    };
    for (const Row& r : rows) {
        String s(r.data, r.length);
        EXPECT_STREQ(s.c_str(), r.expected) << r.why;
        EXPECT_EQ(s.length(), int32_t(std::strlen(r.expected))) << r.why;
    }
}

TEST(String, CopyModeOwnsItsTextBorrowModeDoesNot) {
    char buffer[] = "abc";
    String copied(buffer);
    // A borrowed string points at the caller's buffer, as the address check below shows, so the
    // buffer must outlive it. The copy was taken before the write and keeps its 'a'.
    String borrowed(buffer, String::Borrow::Yes);
    buffer[0] = 'x';
    EXPECT_STREQ(copied.c_str(), "abc");
    EXPECT_EQ(borrowed.c_str(), buffer);
    // A null pointer gives the null handle in both modes, unlike the default constructor, whose
    // string is empty but not null.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(String(nullptr, String::Borrow::Yes).isNull());
}

TEST(String, CopiesShareAndChangesDoNotLeak) {
    String a("hello");
    String b(a);
    EXPECT_EQ(a.c_str(), b.c_str()) << "a copy shares the text";
    String c;
    c = a;
    EXPECT_EQ(c.c_str(), a.c_str());
    // The text has three holders at this point. Appending in place would change a and c too, so b
    // must move to a text of its own.
    b.append(" world");
    EXPECT_STREQ(a.c_str(), "hello") << "a change builds a new text";
    EXPECT_STREQ(c.c_str(), "hello");
    EXPECT_STREQ(b.c_str(), "hello world");
    c = "other";
    EXPECT_STREQ(a.c_str(), "hello");
}

TEST(String, CopiesAndAssignmentsAllocateNothing) {
    MemFailureReset reset;
    String a("shared");
    mem_fail_next(1000); // any allocation from here on would leave a null handle
    String b(a);
    String c;
    String d = std::move(b);
    c = a;
    EXPECT_STREQ(c.c_str(), "shared");
    EXPECT_STREQ(d.c_str(), "shared");
    EXPECT_EQ(c.c_str(), a.c_str());
    mem_fail_next(0);
}

TEST(String, SelfAndSharedAssignment) {
    String a("same");
    String b(a);
    String& alias = a; // self-assignment
    a = alias;
    EXPECT_STREQ(a.c_str(), "same");
    // Assigning a text the target already holds must leave the holder count right. If it came out
    // one too low, releasing b would free the text that a still reads.
    a = b; // both already share one representation
    b.release();
    EXPECT_STREQ(a.c_str(), "same") << "the shared text must still be alive";
    a = a.c_str(); // its own text: copied before the old one is released
    EXPECT_STREQ(a.c_str(), "same");
    String c("abcdef");
    // The source points into the middle of c's own text: "abcdef" + 3 is "def". Releasing the old
    // text before copying would read freed memory.
    c = c.c_str() + 3;
    EXPECT_STREQ(c.c_str(), "def");
    String d("xy");
    d += d;
    EXPECT_STREQ(d.c_str(), "xyxy");
    // Appends part of the string to itself: from "xyxy", offset 1 and length 2 pick "yx", giving
    // "xyxyyx". The source must stay readable until the new text is built.
    d.append(d.c_str() + 1, 2);
    EXPECT_STREQ(d.c_str(), "xyxyyx");
}

TEST(String, Append) {
    struct Row {
        const char* start; // null: the null handle
        const char* data;
        int32_t length;
        const char* expected;
    } rows[] = {
        {"x", "yz", 3, "xyz"},    // length past the NUL stops at it
        {"x", "yzw", 2, "xyz"},   // length before the end
        {nullptr, "ab", 2, "ab"}, // the null handle appends as ""
        {"abc", "", 0, "abc"},    {"", "q", 1, "q"},
    };
    for (const Row& r : rows) {
        // A null start gives the null handle, and the append must turn it into an ordinary string,
        // hence the isNull check for each row.
        String s(r.start);
        s.append(r.data, r.length);
        EXPECT_STREQ(s.c_str(), r.expected) << (r.start ? r.start : "(null)") << " + " << r.data;
        EXPECT_FALSE(s.isNull());
    }
    String t("a");
    t += String("b");
    t += "c";
    t.append("d");
    EXPECT_STREQ(t.c_str(), "abcd");
}

TEST(String, PlusLeavesOperandsAloneAndSharesNothing) {
    String a("left"), b("right");
    String sum = a + b;
    EXPECT_STREQ(sum.c_str(), "leftright");
    EXPECT_STREQ(a.c_str(), "left");
    EXPECT_STREQ(b.c_str(), "right");
    EXPECT_NE(sum.c_str(), a.c_str());
    String empty_sum = String() + String();
    EXPECT_STREQ(empty_sum.c_str(), "");
    // Even the sum of two empty strings has a text of its own, not the one that
    // default-constructed strings use.
    EXPECT_NE(empty_sum.c_str(), String().c_str());
    EXPECT_STREQ((a + "!").c_str(), "left!");
    EXPECT_STREQ(("!" + b).c_str(), "!right");
}

TEST(String, ComparisonsAreBytewiseUnsigned) {
    // The byte 0xE9 is 233 unsigned and sorts after 'z', 122. Where char is signed it would be -23
    // and sort before it.
    const char e9[] = {char(0xE9), 0};
    struct Row {
        const char* a;
        const char* b;
        int order; // sign of compare(a, b)
    } rows[] = {
        {"abc", "abc", 0}, {"abc", "ABC", 1}, {"ab", "abc", -1}, {e9, "z", 1},
        {"", "", 0},       {"", "a", -1},     {"a", "b", -1},
    };
    for (const Row& r : rows) {
        String a(r.a), b(r.b);
        // compareItems has the form a sort needs and takes addresses of String pointers, while
        // compareKey takes the two strings themselves.
        String* pa = &a;
        String* pb = &b;
        EXPECT_EQ(sign(String::compareItems(&pa, &pb)), r.order) << r.a << " vs " << r.b;
        EXPECT_EQ(sign(String::compareKey(&a, &b)), r.order) << r.a << " vs " << r.b;
        EXPECT_EQ(a == b, r.order == 0) << r.a << " vs " << r.b;
        EXPECT_EQ(a != b, r.order != 0) << r.a << " vs " << r.b;
        // A plain text must work on either side of the operator, with the same answer as two
        // Strings.
        EXPECT_EQ(a == r.b, r.order == 0);
        EXPECT_EQ(r.a == b, r.order == 0);
    }
}

TEST(String, NullHandleReadsAsEmpty) {
    String null;
    // A default-constructed string is empty but not null; release() is what makes it the null
    // handle.
    null.release();
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.length(), 0);
    EXPECT_STREQ(null.c_str(), "");
    EXPECT_STREQ(static_cast<const char*>(null), "");
    EXPECT_TRUE(null == String(""));
    EXPECT_TRUE(null == "");
    std::ostringstream out;
    out << null;
    EXPECT_EQ(out.str(), "");
    String copy(null);
    EXPECT_TRUE(copy.isNull()) << "a copy of the null handle is the null handle";
}

TEST(String, StreamInputTakesTheRestAfterLeadingSpace) {
    // Unlike extraction into a std::string, which stops at white space, this keeps the inner
    // newline and the trailing spaces.
    std::istringstream in("  \n first line\nsecond  ");
    String s("old");
    in >> s;
    EXPECT_STREQ(s.c_str(), "first line\nsecond  ");
    std::istringstream empty("   ");
    in.clear();
    // Nothing but white space in the input must still replace the old value, leaving "" and not
    // the text read before.
    empty >> s;
    EXPECT_STREQ(s.c_str(), "");
    std::ostringstream out;
    out << String("shown") << '|';
    EXPECT_EQ(out.str(), "shown|");
}

namespace {
// Whether an armed allocation failure is still waiting, which means the work before made no
// more allocations than it let through. Disarms it either way.
bool failureStillArmed() {
    // Making a String from a text has to allocate, so a failure still waiting strikes this probe
    // and leaves it null. The probe must come before the disarming call, and after the work being
    // judged.
    String probe("p");
    mem_fail_next(0);
    return probe.isNull();
}
} // namespace

TEST(String, AllocationFailureLeavesTheNullHandle) {
    // Each allocation a form makes is failed in turn, until one run gets all it asks for:
    // whichever one fails, the result is the null handle (and the sanitizer build checks that
    // nothing of the attempt leaks).
    MemFailureReset reset;
    String kept("keep");
    struct Row {
        const char* form;
        std::function<String()> make;
        const char* expected; // once every allocation succeeds
    } rows[] = {
        {"from text", [] { return String("text"); }, "text"},
        {"from data and length", [] { return String("abcd", 3); }, "abc"},
        {"from the empty text", [] { return String(""); }, ""},
        {"append",
         [&kept] {
             // Copying kept only adds a holder and allocates nothing, so the failures fall on the
             // append, which must not harm the text kept still holds.
             String s(kept);
             s.append("more");
             return s;
         },
         "keepmore"},
        {"assignment of a text",
         [&kept] {
             String s(kept);
             s = "new";
             return s;
         },
         "new"},
        {"sum", [&kept] { return kept + kept; }, "keepkeep"},
        {"in a new pool",
         [] {
             // The pool is destroyed when the lambda returns, so the string handed back must keep
             // its memory alive by itself.
             StringPool pool;
             return pool.make("pooled", 6);
         },
         "pooled"},
    };
    for (const Row& r : rows) {
        int failed = 0;
        // Each round lets one more allocation through. A form that makes two fails at skip 0 and
        // at skip 1; at skip 2 the failure is never reached, the result is complete and the loop
        // ends with failed at 2.
        for (int skip = 0;; ++skip) {
            // Bounds a loop that would otherwise run forever if a form never completed.
            ASSERT_LT(skip, 8) << r.form << ": never got all its allocations";
            mem_fail_next(1, skip);
            String s = r.make();
            if (failureStillArmed()) {
                EXPECT_STREQ(s.c_str(), r.expected) << r.form;
                break;
            }
            EXPECT_TRUE(s.isNull()) << r.form << ", allocation " << skip << " failing";
            ++failed;
        }
        // Guards against an empty pass: a form that allocated nothing would succeed in the first
        // round without having tested a failure.
        EXPECT_GT(failed, 0) << r.form << " allocates";
        EXPECT_STREQ(kept.c_str(), "keep") << "another holder keeps its text: " << r.form;
    }

    String s("keep");
    mem_fail_next(1);
    s.append("more");
    EXPECT_TRUE(s.isNull()) << "a failed append leaves the null handle";

    String t("keep");
    // A second holder is needed here: t loses its text when the assignment fails, and shared shows
    // that only t's hold on it was given up.
    String shared(t);
    mem_fail_next(1);
    t = "new";
    EXPECT_TRUE(t.isNull());
    EXPECT_STREQ(shared.c_str(), "keep") << "the other holder keeps the old text";
}

TEST(String, BorrowedAndEmptyTextsAllocateNothing) {
    MemFailureReset reset;
    static const char text[] = "lent";
    mem_fail_next(1000);
    String borrowed(text, String::Borrow::Yes);
    String empty;
    String copy(borrowed);
    mem_fail_next(0);
    EXPECT_EQ(borrowed.c_str(), text);
    // A copy of a borrowed string borrows too: it points at the same caller's text.
    EXPECT_EQ(copy.c_str(), text);
    EXPECT_FALSE(empty.isNull());
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(StringPool, MakesWhatTheConstructorMakes) {
    const char abnul[] = {'a', 'b', 0, 'c', 'd'};
    const std::string longest(5000, 'L'); // longer than a text a block takes
    struct Row {
        const char* data;
        int32_t length;
        const char* why;
    } rows[] = {
        {abnul, 5, "stops at the first NUL"},
        {"abcdefg", 5, "stops at the length"},
        {"abc", 0, "length 0"},
        {"abc", -4, "a negative length"},
        {nullptr, 3, "no data"},
        {longest.c_str(), int32_t(longest.size()), "a text too long for a block"},
    };
    StringPool pool;
    for (const Row& r : rows) {
        // The two-argument constructor serves as the reference, so the expected text need not be
        // spelled out. For null data both read as "", but the pool's string must not be the null
        // handle.
        String made = pool.make(r.data, r.length);
        EXPECT_FALSE(made.isNull()) << r.why;
        EXPECT_STREQ(made.c_str(), String(r.data, r.length).c_str()) << r.why;
    }
}

TEST(StringPool, TextsOutliveThePoolAndEachOther) {
    // Enough texts to fill several blocks; every other one is kept, the rest are dropped at
    // once, and the kept ones are dropped after the pool is gone (the sanitizer build sees
    // any block freed early, or never).
    std::vector<String> kept;
    std::vector<std::string> expected;
    {
        StringPool pool;
        // The buffer is overwritten in each round, so the pool has to copy the bytes and not keep
        // the pointer.
        char text[32];
        for (int i = 0; i < 20000; ++i) {
            int n = snprintf(text, sizeof text, "value %d", i);
            String made = pool.make(text, n);
            ASSERT_STREQ(made.c_str(), text);
            // Odd numbers are dropped at the end of their round. With the even ones kept, kept[k]
            // holds the text for 2k: kept[5] is "value 10" and kept[4] is "value 8".
            if (i % 2) continue;
            kept.push_back(made);
            expected.push_back(text);
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_STREQ(kept[i].c_str(), expected[i].c_str());
    String copy = kept[5];
    kept[5] = "changed";
    EXPECT_STREQ(copy.c_str(), "value 10") << "a change makes a text of its own";
    EXPECT_STREQ(kept[4].c_str(), "value 8") << "its neighbour in the block is untouched";
    // Leaves copy as the last of these strings, so its text must survive the release of all its
    // neighbours.
    kept.clear();
    EXPECT_STREQ(copy.c_str(), "value 10");
}

TEST(StringList, GrowsKeepingItsStrings) {
    StringList list;
    EXPECT_EQ(list.count(), 0);
    char text[16];
    for (int i = 0; i < 1000; ++i) {
        snprintf(text, sizeof text, "%d", i);
        ASSERT_EQ(list.append(String(text)), 1);
    }
    ASSERT_EQ(list.count(), 1000);
    EXPECT_GE(list.capacity(), 1000);
    // Doubling from one slot passes 512 and reaches 1024, the first size that holds 1000. A
    // capacity of 2048 would mean one doubling too many.
    EXPECT_LT(list.capacity(), 2048) << "grown by doubling";
    for (int i = 0; i < 1000; ++i) {
        snprintf(text, sizeof text, "%d", i);
        ASSERT_STREQ(list.at(i)->c_str(), text);
    }
    // An element of the list itself, appended as the list grows: the copy is taken first.
    StringList self;
    ASSERT_EQ(self.append(String("first")), 1);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(self.append(*self.at(self.count() - 1)), 1);
    for (int i = 0; i < self.count(); ++i) EXPECT_STREQ(self.at(i)->c_str(), "first");
    *self.at(3) = "changed";
    // Writing through at() must change that element alone, although it was appended as a copy and
    // shares its text until then.
    EXPECT_STREQ(self.at(2)->c_str(), "first");
    self.clear();
    EXPECT_EQ(self.count(), 0);
    ASSERT_EQ(self.append(String("again")), 1);
    EXPECT_STREQ(self.at(0)->c_str(), "again");
}

TEST(StringList, AFailedGrowthChangesNothing) {
    // A full list of one (its String inside the list) and of two (on the heap): the append
    // that must grow it fails, and the list is as it was.
    MemFailureReset reset;
    const char* texts[] = {"a", "b"};
    for (int held = 1; held <= 2; ++held) {
        StringList list;
        for (int i = 0; i < held; ++i) ASSERT_EQ(list.append(String(texts[i])), 1);
        // Taken before the failure, so that the checks compare against the list's own value and
        // not a fixed number.
        const int32_t room = list.capacity();
        ASSERT_EQ(list.count(), room) << "full, so the next append grows it";
        String c("c");
        mem_fail_next(1);
        EXPECT_EQ(list.append(c), 0) << held;
        EXPECT_EQ(list.count(), held);
        EXPECT_EQ(list.capacity(), room);
        for (int i = 0; i < held; ++i) EXPECT_STREQ(list.at(i)->c_str(), texts[i]) << held;
        // The failed append used up the first failure, so reserve needs one of its own.
        mem_fail_next(1);
        EXPECT_EQ(list.reserve(100), 0);
        EXPECT_EQ(list.capacity(), room);
        EXPECT_EQ(list.reserve(1), 1) << "room enough already";
        // With no failure armed, the same append now succeeds, which shows that the failed
        // attempts left the list fit for use.
        ASSERT_EQ(list.append(c), 1);
        EXPECT_STREQ(list.at(held)->c_str(), "c");
        for (int i = 0; i < held; ++i) EXPECT_STREQ(list.at(i)->c_str(), texts[i]) << held;
    }
    StringList one;
    mem_fail_next(1000);
    // A borrowed string allocates nothing itself, so any allocation here would be the list's own
    // and would fail the append.
    EXPECT_EQ(one.append(String("x", String::Borrow::Yes)), 1) << "the first needs no memory";
    mem_fail_next(0);
    EXPECT_STREQ(one.at(0)->c_str(), "x");
}

TEST(StringArray, FindSortAndOwnership) {
    StringArray list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.find(String("x"), String::compareKey), -1) << "empty list";
    const char* names[] = {"delta", "alpha", "charlie", "alpha", "bravo"};
    // The list takes over each new String and deletes it later, in removeAt, clear or its
    // destructor.
    for (const char* n : names) ASSERT_EQ(list.append(new String(n)), 1);
    String* second_alpha = list.at(3);
    EXPECT_EQ(list.find(String("alpha"), String::compareKey), 1) << "first match from slot 0";
    EXPECT_EQ(list.find(String("ALPHA"), String::compareKey), -1);
    list.sort(String::compareItems);
    const char* sorted[] = {"alpha", "alpha", "bravo", "charlie", "delta"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(list.at(i)->c_str(), sorted[i]);
    // The names are distinct from their old places: "bravo" moved from 4 to 2, and "alpha" is now
    // found at 0 where it was at 1.
    EXPECT_EQ(list.find(String("bravo"), String::compareKey), 2);
    EXPECT_EQ(list.find(String("alpha"), String::compareKey), 0);
    (void)second_alpha;

    // Removes one of the two equal names, so the other moves down and index 0 reads "alpha" again.
    list.removeAt(0);
    EXPECT_EQ(list.count(), 4);
    EXPECT_STREQ(list.at(0)->c_str(), "alpha");
    list.removeAt(4); // out of range: nothing
    list.removeAt(-1);
    EXPECT_EQ(list.count(), 4);
    // Besides a pointer, append accepts a String or a plain text. The temporary ends with this
    // statement, so the list must hold an element of its own.
    ASSERT_EQ(list.append(String("echo")), 1);
    EXPECT_STREQ(list.at(4)->c_str(), "echo");
    list.deleteItem(nullptr);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    ASSERT_EQ(list.append("after clear"), 1);
    EXPECT_EQ(list.count(), 1);
} // the destructor deletes what is left; the sanitizer build checks nothing leaks
