/*
 * Checks a stream and the modules stacked on it: what a new stream holds, what its head refuses,
 * and how modules link and unlink. Each test but the last builds a stream, drives it through the
 * function pointers in its module records and reads back the links. Where a HookRecorder is in
 * place, the error texts it gathers are compared as well. The last test checks the layout of the
 * module record itself.
 */
#include "comms/stream.h"
#include "hook_recorder.h"

#include "base/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {
// Counts what the low layers allocate and free, to see that a stream leaves nothing behind.
std::set<void*>& live() {
    static std::set<void*> blocks;
    return blocks;
}
void* counting_alloc(size_t size) {
    void* p = std::calloc(1, size);
    live().insert(p);
    return p;
}
void counting_free(void* p) {
    if (p) {
        // The erase gives 1 only for a block still in the set, so a second free of the same
        // pointer fails here as a foreign one does.
        EXPECT_EQ(live().erase(p), 1u) << "freed something not allocated";
    }
    std::free(p);
}
} // namespace

TEST(Stream, HeadOnlyStreamStartsPollsAndFreesEverything) {
    HookRecorder hooks;
    // The set outlives a test, so it is emptied before the hooks go in; the count of five below
    // then covers this stream alone.
    live().clear();
    clist_set_alloc_hook(counting_alloc);
    clist_set_free_hook(counting_free);
    stream* s = stream_create();
    ASSERT_NE(s, nullptr);
    module* head = s->top;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->magic, kModuleMagic);
    EXPECT_EQ(head->stream, s);
    EXPECT_EQ(head->below, nullptr);
    EXPECT_NE(s->pool, nullptr);
    EXPECT_EQ(head->descriptor, -1);
    EXPECT_EQ(head->descriptor2, -1);
    EXPECT_EQ(head->start(head), 0);
    EXPECT_EQ(head->poll(head), 0);
    EXPECT_EQ(head->stop(head), 0);
    EXPECT_EQ(live().size(), 5u) << "stream, head, head's private record, pool, block array";
    stream_destroy(s);
    EXPECT_TRUE(live().empty());
    EXPECT_TRUE(hooks.errors().empty());
}

TEST(Stream, HeadReportsEveryOperationThatMustNotReachIt) {
    HookRecorder hooks;
    stream* s = stream_create();
    module* h = s->top;
    uint8_t buf[4];
    mspan span{buf, 4};
    CLIST* q = qcreate(s->pool);
    struct Row {
        const char* name;
        int32_t result;
        int32_t got;
    } rows[] = {
        {"read", -1, h->read(h, buf, 4)},   {"readq", -1, h->readq(h, q)},
        {"write", -1, h->write(h, buf, 4)}, {"writev", -1, h->writev(h, &span, 1)},
        {"nread", 0, h->nread(h)},          {"eof", 0, h->eof(h)},
        {"listen", -1, h->listen(h, 0)},    {"connect", -1, h->connect(h)},
        {"hangup", -1, h->hangup(h)},       {"prod", -1, h->prod(h)},
        {"wait", -1, h->wait(h, 1)},        {"block", -1, h->block(h, 1)},
        {"dgram", -1, h->dgram(h, 1)},      {"txroom", -1, h->txroom(h)},
    };
    // Braced initialisers run left to right, so the calls above reported in row order and error i
    // belongs to row i. The count also shows that each call reported just once.
    ASSERT_EQ(hooks.errors().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].got, rows[i].result) << rows[i].name;
        EXPECT_EQ(hooks.errors()[i], std::string("bad `") + rows[i].name + "' function in stream");
    }
    // Called after the count, which its report would upset, and kept out of the table because only
    // its message is checked.
    h->spare(h);
    EXPECT_EQ(hooks.errors().back(), "bad `spare' function in stream");
    qdestroy(q);
    stream_destroy(s);
}

TEST(Stream, SecondHeadIsRefusedAndTheStreamKeepsItsPool) {
    HookRecorder hooks;
    stream* s = stream_create();
    cblock_pool* pool = s->pool;
    module* extra = head_module_create();
    EXPECT_EQ(extra->push(extra, s), -1);
    ASSERT_EQ(hooks.errors().size(), 1u);
    EXPECT_EQ(hooks.errors()[0], "bad `push' function in stream");
    EXPECT_EQ(s->pool, pool);
    EXPECT_NE(s->top, extra);
    // The refused module never joined the stream, so the test frees it separately.
    module_free(extra);
    stream_destroy(s);
}

TEST(Stream, DefaultHookMakesAReadAtTheHeadFatal) {
    clist_hooks_default();
    // EXPECT_EXIT runs the block in a child process and matches the text against that child's
    // stderr, so the trace has to go there.
    traceFile = stderr;
    EXPECT_EXIT(
        {
            stream* s = stream_create();
            uint8_t b;
            s->top->read(s->top, &b, 1);
        },
        ::testing::ExitedWithCode(1), "bad `read' function in stream");
}

TEST(Stream, HandlePushesAndPopsModulesInOrder) {
    HookRecorder hooks;
    StreamHandle handle;
    module* head = handle.stream->top;
    module* a = module_alloc();
    module* b = module_alloc();
    for (module* m : {a, b}) {
        // The slots must be filled before the handle pushes the module, since a newly allocated
        // record has none set.
        m->push = [](module* self, stream* s) {
            module_link(self, s);
            return 0;
        };
        m->pop = [](module* self, stream* s) {
            module_unlink(self, s);
            return 0;
        };
    }
    EXPECT_EQ(handle.push(a), 0);
    EXPECT_EQ(handle.push(b), 0);
    EXPECT_EQ(handle.stream->top, b);
    EXPECT_EQ(b->below, a);
    EXPECT_EQ(a->below, head);
    EXPECT_TRUE(module_on_stream(handle.stream, a));
    // The last module pushed leaves first: from b, a, head the first pop takes b and the second a,
    // leaving the head on top.
    EXPECT_EQ(handle.pop(), 0);
    EXPECT_EQ(b->stream, nullptr);
    EXPECT_EQ(b->below, nullptr);
    EXPECT_FALSE(module_on_stream(handle.stream, b));
    EXPECT_EQ(handle.pop(), 0);
    EXPECT_EQ(handle.stream->top, head);
    module_free(a);
    module_free(b);
}

TEST(Stream, ModuleRecordHasTwentySlotsAfterSevenFields) {
    // With 8-byte pointers, twenty slots span 160 bytes; a slot added without raising the constant
    // would break the equality.
    EXPECT_EQ(sizeof(module) - offsetof(module, push), kModuleSlots * sizeof(void*));
    EXPECT_EQ(offsetof(module, txroom), sizeof(module) - sizeof(void*));
    module* m = module_alloc();
    EXPECT_EQ(m->magic, kModuleMagic);
    EXPECT_EQ(m->descriptor, -1);
    EXPECT_EQ(m->descriptor2, -1);
    EXPECT_EQ(m->stream, nullptr);
    EXPECT_EQ(m->read, nullptr);
    module_free(m);
}
