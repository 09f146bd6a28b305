/*
 * Checks ErrorList, a queue of error reports. Reporting queues a record and returns the negative
 * result of its kind; popMessage takes records out oldest first as formatted text, while pop hands
 * over the raw record. The last result is kept apart from the queue, so draining does not change
 * it. Other tests cover who owns the texts, what copies share, and how reports that could not be
 * stored still show up when the list is drained.
 */
#include "base/ErrorList.h"
#include "base/String.h"
#include "base/mem.h"
#include "tests/base/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
std::string popped(ErrorList& list) {
    String out("untouched");
    int32_t got = list.popMessage(out);
    return got ? std::string(out.c_str()) : std::string("<none>");
}
} // namespace

TEST(ErrorList, EachKindHasItsResultAndFormat) {
    // Results run without a gap although kind 4 is missing: kind 3 gives -4 and kind 5 gives -5.
    // An unknown kind gives -1, the same as kind 0, so only the message tells them apart.
    struct Row {
        int kind;
        int32_t result;
        const char* message;
    } rows[] = {
        {0, -1, "[Error - `t']"},
        {1, -2, "[Feature `t' is not yet implemented]"},
        {2, -3, "[Out of memory in t]"},
        {3, -4, "[Internal error in `t']"},
        {4, -1, "[unknown error code, msg = 't']"}, // kind 4 never existed
        {5, -5, "[Communication failure: `t']"},
        {6, -6, "[Buffer problem: `t']"},
        {7, -7, "[Message problem: `t']"},
        {8, -8, "[Parameter problem: `t']"},
        {9, -9, "[Noticeboard problem: `t']"},
        {10, -1, "[unknown error code, msg = 't']"},
        {12, -1, "[unknown error code, msg = 't']"},
        {-1, -1, "[unknown error code, msg = 't']"}, // the end row's kind is no kind
    };
    for (const Row& r : rows) {
        // A new list for each row, since the last result would otherwise carry over.
        ErrorList list;
        EXPECT_EQ(list.report(r.kind, "t"), r.result) << "kind " << r.kind;
        EXPECT_EQ(list.lastResult(), r.result) << "kind " << r.kind;
        EXPECT_EQ(popped(list), r.message) << "kind " << r.kind;
    }
}

TEST(ErrorList, LastResultIsSticky) {
    ErrorList list;
    EXPECT_EQ(list.lastResult(), 0);
    EXPECT_EQ(popped(list), "<none>") << "nothing reported: out untouched";
    EXPECT_EQ(list.report(5, "read failed"), -5);
    EXPECT_EQ(popped(list), "[Communication failure: `read failed']");
    EXPECT_EQ(popped(list), "<none>");
    EXPECT_EQ(list.lastResult(), -5) << "draining does not reset it";
    list.clear();
    EXPECT_EQ(list.lastResult(), 0);
}

TEST(ErrorList, OldestFirst) {
    ErrorList list;
    (void)list.report(6, "first");
    (void)list.outOfMemory("second");
    (void)list.report(7);
    // The last result follows the newest report, while popping starts with the oldest.
    EXPECT_EQ(list.lastResult(), -7);
    EXPECT_EQ(popped(list), "[Buffer problem: `first']");
    EXPECT_EQ(popped(list), "[Out of memory in second]");
    EXPECT_EQ(popped(list), "[Message problem: `']");
    EXPECT_EQ(popped(list), "<none>");

    (void)list.report(3, "raw");
    // pop passes ownership to the caller, who must delete the record. Its row points at the entry
    // for its kind, here the one with result -4.
    ErrorRecord* record = list.pop();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 3);
    EXPECT_STREQ(record->text, "raw");
    ASSERT_NE(record->row, nullptr);
    EXPECT_EQ(record->row->result, -4);
    delete record;
    EXPECT_EQ(list.pop(), nullptr);
}

TEST(ErrorList, MessagesAreCutToTheArea) {
    std::string long_text(300, 'x');
    ErrorList list;
    (void)list.report(0, long_text.c_str());
    std::string message = popped(list);
    // The opening "[Error - `" takes 10 characters, so 189 of the 300 x's fit and the closing
    // quote and bracket are cut off.
    EXPECT_EQ(message.size(), 199u);
    EXPECT_EQ(message.substr(0, 9), "[Error - ");
    // A '%' in the reporter's text is text, not a directive.
    (void)list.report(5, "100% %s %n");
    EXPECT_EQ(popped(list), "[Communication failure: `100% %s %n']");
}

TEST(ErrorList, OwnedTextsAreFreedWithTheirRecord) {
    // Run under the sanitizers: a leak or a double free fails there.
    ErrorList list;
    (void)list.report(5, mem_strdup("owned and popped"), 1);
    (void)list.report(6, mem_strdup("owned and left"), 1);
    // The third argument 1 gave each text to the list. The test covers three ways for such a text
    // to end: with the message popped here, with the record deleted below, and with the list's
    // destructor.
    EXPECT_EQ(popped(list), "[Communication failure: `owned and popped']");
    ErrorRecord* r = list.pop();
    ASSERT_NE(r, nullptr);
    delete r;
    (void)list.report(7, mem_strdup("left for the destructor"), 1);
}

TEST(ErrorList, CopiesOwnTheirTexts) {
    char text[] = "changing";
    ErrorList source;
    (void)source.report(5, text);
    (void)source.report(12, "odd");
    ErrorList copy(source);
    // The source only borrowed this array, so the change shows through it. The copy was made
    // earlier with its own text and still reads "changing"; the list assigned later picks up
    // "Xhanging".
    text[0] = 'X';
    // The last result is copied too: -1, from the unknown kind 12 reported last.
    EXPECT_EQ(copy.lastResult(), -1);
    EXPECT_EQ(popped(copy), "[Communication failure: `changing']");
    EXPECT_EQ(popped(copy), "[unknown error code, msg = 'odd']");
    ErrorList assigned;
    (void)assigned.report(9, "replaced");
    // Assignment drops the record already queued here, so "replaced" must not come out below.
    assigned = source;
    EXPECT_EQ(popped(assigned), "[Communication failure: `Xhanging']");
    EXPECT_EQ(popped(assigned), "[unknown error code, msg = 'odd']");
    EXPECT_EQ(popped(assigned), "<none>");
}

TEST(ErrorList, LostRecordsStillDrain) {
    MemFailureReset reset;
    ErrorList list;
    mem_fail_next(1); // the record itself
    // The result is -1 and not the -5 of kind 5, because the record could not be made.
    EXPECT_EQ(list.report(5, "lost"), -1);
    EXPECT_EQ(list.lastResult(), -1);
    (void)list.report(6, "kept");
    EXPECT_EQ(popped(list), "[Cannot Allocate Memory for Error Message]");
    EXPECT_EQ(popped(list), "[Buffer problem: `kept']");
    // One loss shows up twice: once at its place in the queue, before "kept", and once more at the
    // end from a flag that is given out a single time.
    EXPECT_EQ(popped(list), "[Cannot Allocate Memory for Error Message]") << "the failed flag";
    EXPECT_EQ(popped(list), "<none>");

    // A copy keeps a lost record as one, and its own copies of the texts.
    ErrorList source;
    mem_fail_next(1);
    (void)source.report(5, "lost");
    (void)source.report(6, "kept");
    // The failed flag is copied along with the queue, so the copy drains to the same three
    // messages as its source would.
    ErrorList copy(source);
    EXPECT_EQ(popped(copy), "[Cannot Allocate Memory for Error Message]");
    EXPECT_EQ(popped(copy), "[Buffer problem: `kept']");
    EXPECT_EQ(popped(copy), "[Cannot Allocate Memory for Error Message]");
    EXPECT_EQ(popped(copy), "<none>");

    // Ten records fill the queue; the eleventh cannot grow it.
    ErrorList full;
    for (int i = 0; i < 10; ++i) (void)full.report(5, "r");
    char* owned = mem_strdup("owned, not stored");
    // Lets one allocation through and fails the one after it.
    mem_fail_next(1, 1); // the record succeeds, the growth fails
    // The text was handed over with the third argument 1 and the test does not free it, so the
    // list has to, even though it stored no record.
    EXPECT_EQ(full.report(6, owned, 1), -1);
    EXPECT_EQ(full.lastResult(), -1);
    int drained = 0;
    String out;
    while (full.popMessage(out)) ASSERT_LT(++drained, 100) << "the draining loop must end";
    // Here the lost report has no place in the queue, as the queue could not grow. Only the flag
    // reports it, which makes 10 + 1 = 11.
    EXPECT_EQ(drained, 11) << "ten records and the lost one";
    // The call that ended the loop returned 0 and left out alone, so it still holds the last
    // message.
    EXPECT_STREQ(out.c_str(), "[Cannot Allocate Memory for Error Message]");
}
