// The stream: a stack of communication modules over the serial line. Every module is a plain
// record with a table of 20 operations; a call enters at the top module and each module either
// handles it or passes it to the module below, unchanged. Nothing ever calls upwards: input
// rises only because whoever reads at the top pulls it through the chain. The bottom of every
// stream is the head module, which the stream makes for itself and which owns the stream's
// pool of queue blocks.
#pragma once
#include "comms/clist.h"

#include <cstdint>

constexpr uint32_t kModuleMagic = 0xFEED;

struct module;
struct stream {
    module* top;       // the topmost module; null only while the head is being pushed
    cblock_pool* pool; // the stream's pool of queue blocks
    // Nonzero while a step that must run to its end is under way (the hang-up): the waits
    // below still turn the idle routine, but a cancel it answers is not taken. Such a step
    // waits only with a time limit.
    int32_t holding;
};

// One piece of a gathered write.
struct mspan {
    const uint8_t* data;
    int32_t length;
};

struct module {
    uint32_t magic;        // kModuleMagic
    struct stream* stream; // the stream the module is on; null while not pushed
    module* below;         // the next module towards the line
    void* priv;            // the module's own state, from push to pop
    uint32_t reserved;     // not used
    int32_t descriptor;    // -1 when made; copied from below at start
    int32_t descriptor2;   // -1 when made; copied from below at start
    // The operations, in slot order.
    int32_t (*push)(module* m, struct stream* s);
    int32_t (*pop)(module* m, struct stream* s);
    int32_t (*start)(module* m);
    int32_t (*stop)(module* m);
    int32_t (*read)(module* m, uint8_t* buffer, int32_t n);
    int32_t (*readq)(module* m, CLIST* q);
    int32_t (*write)(module* m, const uint8_t* bytes, int32_t n);
    int32_t (*writev)(module* m, const mspan* spans, int32_t count);
    int32_t (*poll)(module* m);
    int32_t (*nread)(module* m);
    int32_t (*eof)(module* m);
    int32_t (*listen)(module* m, int32_t value);
    int32_t (*connect)(module* m);
    int32_t (*hangup)(module* m);
    int32_t (*prod)(module* m);
    int32_t (*wait)(module* m, int32_t seconds);
    void (*spare)(module* m);
    int32_t (*block)(module* m, int32_t on);
    int32_t (*dgram)(module* m, int32_t on);
    int32_t (*txroom)(module* m);
};
constexpr int kModuleSlots = 20;
// Seven 32-bit fields and 20 slots: 108 bytes where pointers are 32 bits wide.
static_assert(sizeof(void*) != 4 || sizeof(module) == 108);

// A fresh module record: magic set, links and private state null, both descriptors -1, every
// slot null. Module kinds fill in their slots.
struct module* module_alloc();
void module_free(module* m);

// Fills every slot but push and pop that the module left null with one that hands the call,
// unchanged, to the module below. A module kind sets the slots it handles itself and then
// calls this, so it never writes a pass-down of its own.
void module_pass_down(module* m);

// Links m on top of s; unlinks the top module m from s. Used by every module's push and pop.
void module_link(module* m, struct stream* s);
void module_unlink(module* m, struct stream* s);
// Finds m on s, walking from the top through the below links.
bool module_on_stream(const struct stream* s, const module* m);

stream* stream_create();
void stream_destroy(stream* s);

// The head module. Its slots that have no business being reached (a read, a write, a connect
// ...) report "bad `%s' function in stream" through the error hook, which by default ends the
// program.
struct module* head_module_create();

// Owns a stream for its lifetime.
class StreamHandle {
  public:
    StreamHandle();
    ~StreamHandle();
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    int32_t push(module* m); // the module's push with this stream
    int32_t pop();           // the pop of the current top module

    struct stream* stream;
};
