#include "base/String.h"
#include "base/mem.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {
int sign(int v) {
    return (v > 0) - (v < 0);
}
} // namespace

TEST(String, ConstructionForms) {
    EXPECT_STREQ(String().c_str(), "");
    EXPECT_FALSE(String().isNull());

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
    String borrowed(buffer, String::Borrow::Yes);
    buffer[0] = 'x';
    EXPECT_STREQ(copied.c_str(), "abc");
    EXPECT_EQ(borrowed.c_str(), buffer);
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
    a = b; // both already share one representation
    b.release();
    EXPECT_STREQ(a.c_str(), "same") << "the shared text must still be alive";
    a = a.c_str(); // its own text: copied before the old one is released
    EXPECT_STREQ(a.c_str(), "same");
    String c("abcdef");
    c = c.c_str() + 3;
    EXPECT_STREQ(c.c_str(), "def");
    String d("xy");
    d += d;
    EXPECT_STREQ(d.c_str(), "xyxy");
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
    EXPECT_NE(empty_sum.c_str(), String().c_str());
    EXPECT_STREQ((a + "!").c_str(), "left!");
    EXPECT_STREQ(("!" + b).c_str(), "!right");
}

TEST(String, ComparisonsAreBytewiseUnsigned) {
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
        String* pa = &a;
        String* pb = &b;
        EXPECT_EQ(sign(String::compareItems(&pa, &pb)), r.order) << r.a << " vs " << r.b;
        EXPECT_EQ(sign(String::compareKey(&a, &b)), r.order) << r.a << " vs " << r.b;
        EXPECT_EQ(a == b, r.order == 0) << r.a << " vs " << r.b;
        EXPECT_EQ(a != b, r.order != 0) << r.a << " vs " << r.b;
        EXPECT_EQ(a == r.b, r.order == 0);
        EXPECT_EQ(r.a == b, r.order == 0);
    }
}

TEST(String, NullHandleReadsAsEmpty) {
    String null;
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
    std::istringstream in("  \n first line\nsecond  ");
    String s("old");
    in >> s;
    EXPECT_STREQ(s.c_str(), "first line\nsecond  ");
    std::istringstream empty("   ");
    in.clear();
    empty >> s;
    EXPECT_STREQ(s.c_str(), "");
    std::ostringstream out;
    out << String("shown") << '|';
    EXPECT_EQ(out.str(), "shown|");
}

TEST(String, AllocationFailureLeavesTheNullHandle) {
    MemFailureReset reset;
    mem_fail_next(1);
    EXPECT_TRUE(String("text").isNull()) << "the text itself";
    mem_fail_next(1, 1);
    EXPECT_TRUE(String("text").isNull()) << "the representation, after the text";
    mem_fail_next(1);
    EXPECT_TRUE(String("abc", 3).isNull());

    String s("keep");
    mem_fail_next(1);
    s.append("more");
    EXPECT_TRUE(s.isNull()) << "a failed append leaves the null handle";

    String t("keep");
    String shared(t);
    mem_fail_next(1);
    t = "new";
    EXPECT_TRUE(t.isNull());
    EXPECT_STREQ(shared.c_str(), "keep") << "the other holder keeps the old text";
}

TEST(StringArray, FindSortAndOwnership) {
    StringArray list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.find(String("x"), String::compareKey), -1) << "empty list";
    const char* names[] = {"delta", "alpha", "charlie", "alpha", "bravo"};
    for (const char* n : names) ASSERT_EQ(list.append(new String(n)), 1);
    String* second_alpha = list.at(3);
    EXPECT_EQ(list.find(String("alpha"), String::compareKey), 1) << "first match from slot 0";
    EXPECT_EQ(list.find(String("ALPHA"), String::compareKey), -1);
    list.sort(String::compareItems);
    const char* sorted[] = {"alpha", "alpha", "bravo", "charlie", "delta"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(list.at(i)->c_str(), sorted[i]);
    EXPECT_EQ(list.find(String("bravo"), String::compareKey), 2);
    EXPECT_EQ(list.find(String("alpha"), String::compareKey), 0);
    (void)second_alpha;

    list.removeAt(0);
    EXPECT_EQ(list.count(), 4);
    EXPECT_STREQ(list.at(0)->c_str(), "alpha");
    list.removeAt(4); // out of range: nothing
    list.removeAt(-1);
    EXPECT_EQ(list.count(), 4);
    ASSERT_EQ(list.append(String("echo")), 1);
    EXPECT_STREQ(list.at(4)->c_str(), "echo");
    list.deleteItem(nullptr);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    ASSERT_EQ(list.append("after clear"), 1);
    EXPECT_EQ(list.count(), 1);
} // the destructor deletes what is left; the sanitizer build checks nothing leaks
