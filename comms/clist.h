// Character queues and frame lists. Received bytes climb the stack in queues of 32-byte blocks
// drawn from one shared pool per stream, so a queue can be handed to the next module without
// copying. The data link keeps each received frame in a queue of its own, lined up in a frame
// list. Everything here runs in the main flow, never at interrupt time.
//
// The file holds: the three hooks (allocation, free, fatal error), the block pool and queues,
// then the frame pool and frame lists.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kCblockBytes = 32; // data bytes in one queue block
constexpr int kPoolBlocks = 160; // blocks in one pool: 5,120 bytes in all
constexpr int kPoolFrames = 64;  // frames in one frame pool

struct cblock {
    uint8_t first;              // index of the next byte to read
    uint8_t fill;               // one past the last byte written
    uint8_t data[kCblockBytes]; // the bytes
    cblock* next;               // next block of the queue or of the free list
};

struct cblock_pool {
    cblock* blocks; // the one array of kPoolBlocks blocks
    cblock* free;   // head of the free list
};

struct CLIST {
    int32_t count;     // unread bytes
    cblock* first;     // oldest block
    cblock* last;      // newest block
    cblock_pool* pool; // where the blocks come from
};

struct frame {
    CLIST* q;    // the frame's own queue
    frame* next; // next frame of the list or of the free list
};

struct frame_pool {
    frame* frames; // the one array of kPoolFrames frames
    frame* free;   // head of the free list
};

struct flist {
    int32_t total;    // sum of the counts of the frames' queues
    frame* first;     // oldest frame
    frame* last;      // newest frame
    frame_pool* pool; // where the frames come from
};

// ---- Hooks ----------------------------------------------------------------------------------
// Every record of the low layers is allocated and freed through these. The error hook reports
// a fatal condition; its default writes the message to the trace file and ends the program
// with exit code 1. A replaced hook may return, and the caller then carries on.
using clist_error_fn = void (*)(const char* format, ...);
using clist_alloc_fn = void* (*)(size_t size);
using clist_free_fn = void (*)(void* pointer);
extern clist_error_fn clist_error_hook;
extern clist_alloc_fn clist_alloc_hook;
extern clist_free_fn clist_free_hook;
void clist_hooks_default();
void clist_set_error_hook(clist_error_fn hook);
void clist_set_alloc_hook(clist_alloc_fn hook);
void clist_set_free_hook(clist_free_fn hook);

// ---- Block pool and queues ------------------------------------------------------------------
cblock_pool* cblock_pool_create();
void cblock_pool_destroy(cblock_pool* pool);
CLIST* qcreate(cblock_pool* pool);
void qdestroy(CLIST* q); // the record only: flush first when it may hold blocks
void qflush(CLIST* q);
[[nodiscard]] int qputc(CLIST* q, int byte);
int qgetc(CLIST* q);
int qwrite(CLIST* q, const uint8_t* bytes, int n);
int qread(CLIST* q, uint8_t* buffer, int n);
[[nodiscard]] int qmove(CLIST* to, CLIST* from);
int qcheck(CLIST* q, const char* label);

// Kept for completeness beside the operations above.
cblock* cblock_get(cblock_pool* pool); // a cleared block, or null when the pool is dry
void cblock_put(cblock_pool* pool, cblock* block);
int cblock_pool_free_count(const cblock_pool* pool);
int qroom(const CLIST* q);             // bytes that can be appended without failing
bool qfits(const CLIST* q, int n);     // whether n more bytes would fit
cblock* qunlink_first(CLIST* q);       // the count drops by the block's unread bytes
void qlink_front(CLIST* q, cblock* b); // the count grows by the block's unread bytes
void qlink_back(CLIST* q, cblock* b);

// ---- Frame pool and frame lists -------------------------------------------------------------
frame_pool* frame_pool_create(cblock_pool* blocks);
void frame_pool_destroy(frame_pool* pool);
flist* flist_create(frame_pool* pool);
void flist_destroy(flist* list);
void flist_flush(flist* list);
[[nodiscard]] int fputq(flist* list, CLIST* from);
[[nodiscard]] int fgetq(CLIST* to, flist* list);
int fqread(flist* list, uint8_t* buffer, int n);
int fcheck(flist* list, const char* label);

frame* frame_get(frame_pool* pool);
void frame_put(frame_pool* pool, frame* f);
int frame_pool_free_count(const frame_pool* pool);
int frame_room(const frame_pool* pool); // room of the first free frame's queue, 0 with none
frame* funlink_first(flist* list);
void flink_front(flist* list, frame* f);
void flink_back(flist* list, frame* f);
