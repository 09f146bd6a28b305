/*
 * Keeps byte queues as chains of small blocks, and lists of frames that each own one such queue.
 * Blocks and frames come from fixed arrays threaded onto free lists, so after creation, storing
 * data allocates nothing and can fail only when a pool is dry. Bytes enter at a queue's last block
 * and leave at its first, and a block emptied by reading goes straight back to its pool. Each
 * queue caches its unread byte count and each frame list the sum of its queues' counts, so linking
 * and unlinking must adjust both ends and the total together. Allocation, freeing and fatal errors
 * go through replaceable hooks.
 */
#include "comms/clist.h"
#include "comms/trace.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---- Hooks ----------------------------------------------------------------------------------
namespace {
void default_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    comms_vtrace(format, args);
    va_end(args);
    std::exit(1);
}
void* default_alloc(size_t size) {
    // calloc may return null for a size of zero, which would look like exhaustion, so at least one
    // byte is asked for. The memory comes zeroed.
    void* p = std::calloc(1, size ? size : 1);
    if (!p) clist_error_hook("no space for CLIST");
    // Reached with null only when a replaced error hook returns; callers test for it.
    return p;
}
void default_free(void* pointer) {
    std::free(pointer);
}
} // namespace

clist_error_fn clist_error_hook = default_error;
clist_alloc_fn clist_alloc_hook = default_alloc;
clist_free_fn clist_free_hook = default_free;

void clist_hooks_default() {
    clist_error_hook = default_error;
    clist_alloc_hook = default_alloc;
    clist_free_hook = default_free;
}
void clist_set_error_hook(clist_error_fn hook) {
    clist_error_hook = hook;
}
void clist_set_alloc_hook(clist_alloc_fn hook) {
    clist_alloc_hook = hook;
}
void clist_set_free_hook(clist_free_fn hook) {
    clist_free_hook = hook;
}

// ---- Block pool -----------------------------------------------------------------------------
cblock_pool* cblock_pool_create() {
    auto* pool = static_cast<cblock_pool*>(clist_alloc_hook(sizeof(cblock_pool)));
    if (!pool) return nullptr;
    pool->blocks = static_cast<cblock*>(clist_alloc_hook(sizeof(cblock) * kPoolBlocks));
    pool->free = nullptr;
    // A pool without its array has an empty free list, so every cblock_get on it returns null.
    if (!pool->blocks) return pool;
    // Threading from the last block to the first makes the free list hand blocks out in array
    // order.
    for (int i = kPoolBlocks - 1; i >= 0; --i) {
        pool->blocks[i].next = pool->free;
        pool->free = &pool->blocks[i];
    }
    return pool;
}

void cblock_pool_destroy(cblock_pool* pool) {
    if (!pool) return;
    // Blocks still on queues go with the array, so no queue of this pool may be used afterwards.
    clist_free_hook(pool->blocks);
    clist_free_hook(pool);
}

cblock* cblock_get(cblock_pool* pool) {
    cblock* b = pool->free;
    if (!b) return nullptr;
    pool->free = b->next;
    // The indexes are reset here rather than on return, which lets qflush splice used blocks back
    // without visiting them.
    b->first = 0;
    b->fill = 0;
    b->next = nullptr;
    return b;
}

void cblock_put(cblock_pool* pool, cblock* block) {
    // The block must already be off its queue: next is overwritten, and the rest of a chain behind
    // it would be lost.
    block->next = pool->free;
    pool->free = block;
}

int cblock_pool_free_count(const cblock_pool* pool) {
    int n = 0;
    for (const cblock* b = pool->free; b; b = b->next) ++n;
    return n;
}

// ---- Queues ---------------------------------------------------------------------------------
CLIST* qcreate(cblock_pool* pool) {
    auto* q = static_cast<CLIST*>(clist_alloc_hook(sizeof(CLIST)));
    if (!q) return nullptr;
    q->count = 0;
    q->first = q->last = nullptr;
    q->pool = pool;
    return q;
}

void qdestroy(CLIST* q) {
    clist_free_hook(q);
}

void qflush(CLIST* q) {
    // The whole chain goes back in one splice, whatever its length: its last block is joined to
    // the old free list and its first becomes the new head.
    if (q->first) {
        q->last->next = q->pool->free;
        q->pool->free = q->first;
    }
    q->first = q->last = nullptr;
    q->count = 0;
}

int qcheck(CLIST* q, const char* label) {
    // Both ends are null or neither is. If the error hook returns, the walk is skipped, as the
    // chain cannot be relied on.
    if ((q->first == nullptr) != (q->last == nullptr)) {
        clist_error_hook("qcheck(%s): pointers wrong", label);
        return q->count;
    }
    int32_t total = 0;
    for (cblock* b = q->first; b; b = b->next) {
        // An exhausted block may not stay queued: qgetc takes a byte from the first block without
        // testing that it has one.
        if (b->first >= b->fill)
            clist_error_hook("qcheck(%s): f >= l %d, %d", label, b->first, b->fill);
        if (!b->next && b != q->last) clist_error_hook("qcheck(%s): cl->l != last", label);
        total += b->fill - b->first;
    }
    if (total != q->count) clist_error_hook("qcheck(%s): total != cc", label);
    return q->count;
}

int qputc(CLIST* q, int byte) {
    qcheck(q, "qputc");
    // Only space after fill is used; bytes already read from the front of a block are not
    // reclaimed until the whole block is returned.
    if (!q->last || q->last->fill == kCblockBytes) {
        cblock* b = cblock_get(q->pool);
        // Nothing has been changed yet, so a dry pool leaves the queue as it was.
        if (!b) return -1;
        if (q->last)
            q->last->next = b;
        else
            q->first = b;
        q->last = b;
    }
    q->count += 1;
    q->last->data[q->last->fill++] = uint8_t(byte);
    qcheck(q, "qputc end");
    return 0;
}

int qgetc(CLIST* q) {
    qcheck(q, "qgetc");
    cblock* b = q->first;
    if (!b) return -1;
    int byte = b->data[b->first++];
    q->count -= 1;
    // Returning the block as soon as it is used up keeps the rule that every queued block holds
    // something unread.
    if (b->first >= b->fill) {
        q->first = b->next;
        // Without this, last would go on pointing into the free list and the next append would
        // write to a block the queue no longer owns.
        if (!q->first) q->last = nullptr;
        cblock_put(q->pool, b);
    }
    qcheck(q, "qgetc end");
    return byte;
}

int qwrite(CLIST* q, const uint8_t* bytes, int n) {
    qcheck(q, "qwrite");
    if (n <= 0) return 0; // an empty write must not leave an empty block on the queue
    // An empty queue gets its first block here, so the code below can always append to last.
    if (!q->last) {
        cblock* b = cblock_get(q->pool);
        if (!b) return 0;
        q->first = q->last = b;
    }
    int remaining = n;
    // The last block is topped up before new ones are taken. With fill at 20, a write of 70 bytes
    // goes in as 12, 32 and 26; a full block gives a room of 0 and the copy does nothing.
    int room = kCblockBytes - q->last->fill;
    int take = remaining < room ? remaining : room;
    std::memcpy(q->last->data + q->last->fill, bytes, size_t(take));
    q->last->fill = uint8_t(q->last->fill + take);
    bytes += take;
    remaining -= take;
    while (remaining > 0) {
        cblock* b = cblock_get(q->pool);
        // A dry pool ends the write early; the bytes stored so far stay queued, and the result
        // tells the caller how many.
        if (!b) break;
        take = remaining < kCblockBytes ? remaining : kCblockBytes;
        std::memcpy(b->data, bytes, size_t(take));
        b->fill = uint8_t(take);
        q->last->next = b;
        q->last = b;
        bytes += take;
        remaining -= take;
    }
    q->count += n - remaining;
    qcheck(q, "qwrite end");
    return n - remaining;
}

int qread(CLIST* q, uint8_t* buffer, int n) {
    qcheck(q, "qread");
    if (!q->first) return 0;
    int done = 0;
    while (done < n && q->first) {
        cblock* b = q->first;
        int avail = b->fill - b->first;
        // A read may stop inside a block, which then stays first with its read index moved on.
        int take = n - done < avail ? n - done : avail;
        std::memcpy(buffer + done, b->data + b->first, size_t(take));
        b->first = uint8_t(b->first + take);
        done += take;
        if (b->first >= b->fill) {
            q->first = b->next;
            if (!q->first) q->last = nullptr;
            cblock_put(q->pool, b);
        }
    }
    q->count -= done;
    qcheck(q, "qread end");
    return done;
}

// The block now belongs to the caller, who must link it to a queue or return it to its pool.
cblock* qunlink_first(CLIST* q) {
    cblock* b = q->first;
    if (!b) return nullptr;
    q->first = b->next;
    if (!q->first) q->last = nullptr;
    b->next = nullptr;
    q->count -= b->fill - b->first;
    return b;
}

// The block must come from this queue's own pool, since it will be returned there once read.
void qlink_front(CLIST* q, cblock* b) {
    b->next = q->first;
    q->first = b;
    if (!q->last) q->last = b;
    q->count += b->fill - b->first;
}

void qlink_back(CLIST* q, cblock* b) {
    b->next = nullptr;
    if (q->last)
        q->last->next = b;
    else
        q->first = b;
    q->last = b;
    q->count += b->fill - b->first;
}

int qroom(const CLIST* q) {
    // Room is the tail of the last block plus all free blocks: with fill at 20 and 3 blocks free,
    // 12 + 96 = 108. Other queues draw on the same pool, so the figure holds only until one of
    // them takes a block.
    int room = q->last ? kCblockBytes - q->last->fill : 0;
    return room + kCblockBytes * cblock_pool_free_count(q->pool);
}

bool qfits(const CLIST* q, int n) {
    return n <= qroom(q);
}

int qmove(CLIST* to, CLIST* from) {
    if (!from->first) return 0;
    // Within one pool the chain itself changes hands, so this cannot fail and copies no data. The
    // two queues must be different ones, as the source is emptied afterwards.
    if (to->pool == from->pool) {
        if (to->last)
            to->last->next = from->first;
        else
            to->first = from->first;
        to->last = from->last;
        to->count += from->count;
        from->first = from->last = nullptr;
        from->count = 0;
        return 0;
    }
    // Blocks may not change pools, so each is copied into a block of the target's pool and the
    // original is returned to its own.
    while (from->first) {
        cblock* src = qunlink_first(from);
        cblock* copy = cblock_get(to->pool);
        if (!copy) {
            // The block that found no room goes back to the front. Those already moved stay in the
            // target, so a failure leaves the bytes split between the queues, in order and with
            // both counts right.
            qlink_front(from, src);
            return -1;
        }
        // All the data is copied, not just the unread part, so the indexes can be carried over
        // unchanged.
        std::memcpy(copy->data, src->data, sizeof copy->data);
        copy->first = src->first;
        copy->fill = src->fill;
        cblock_put(from->pool, src);
        qlink_back(to, copy);
    }
    return 0;
}

// ---- Frame pool and frame lists -------------------------------------------------------------
frame_pool* frame_pool_create(cblock_pool* blocks) {
    auto* pool = static_cast<frame_pool*>(clist_alloc_hook(sizeof(frame_pool)));
    if (!pool) return nullptr;
    pool->frames = static_cast<frame*>(clist_alloc_hook(sizeof(frame) * kPoolFrames));
    pool->free = nullptr;
    if (!pool->frames) return pool;
    for (int i = kPoolFrames - 1; i >= 0; --i) {
        // Each frame keeps this queue for the life of the pool; taking and returning frames never
        // allocates one.
        pool->frames[i].q = qcreate(blocks);
        pool->frames[i].next = pool->free;
        pool->free = &pool->frames[i];
    }
    return pool;
}

void frame_pool_destroy(frame_pool* pool) {
    if (!pool) return;
    // This frees the queue records alone, without returning any blocks they hold to the block
    // pool.
    if (pool->frames)
        for (int i = 0; i < kPoolFrames; ++i) qdestroy(pool->frames[i].q);
    clist_free_hook(pool->frames);
    clist_free_hook(pool);
}

frame* frame_get(frame_pool* pool) {
    frame* f = pool->free;
    if (!f) return nullptr;
    pool->free = f->next;
    f->next = nullptr;
    return f;
}

// The frame's queue should be empty by now: frame_get does not clear it, and leftovers would
// precede the next frame's bytes.
void frame_put(frame_pool* pool, frame* f) {
    f->next = pool->free;
    pool->free = f;
}

int frame_pool_free_count(const frame_pool* pool) {
    int n = 0;
    for (const frame* f = pool->free; f; f = f->next) ++n;
    return n;
}

int frame_room(const frame_pool* pool) {
    return pool->free ? qroom(pool->free->q) : 0;
}

flist* flist_create(frame_pool* pool) {
    auto* list = static_cast<flist*>(clist_alloc_hook(sizeof(flist)));
    if (!list) return nullptr;
    list->total = 0;
    list->first = list->last = nullptr;
    list->pool = pool;
    return list;
}

void flist_destroy(flist* list) {
    clist_free_hook(list);
}

// The total drops by what the queue holds at this moment, so a frame's bytes should be changed
// while it is off the list and the frame then linked again.
frame* funlink_first(flist* list) {
    frame* f = list->first;
    if (!f) return nullptr;
    list->first = f->next;
    if (!list->first) list->last = nullptr;
    f->next = nullptr;
    list->total -= f->q->count;
    return f;
}

void flink_front(flist* list, frame* f) {
    f->next = list->first;
    list->first = f;
    if (!list->last) list->last = f;
    list->total += f->q->count;
}

void flink_back(flist* list, frame* f) {
    f->next = nullptr;
    if (list->last)
        list->last->next = f;
    else
        list->first = f;
    list->last = f;
    list->total += f->q->count;
}

void flist_flush(flist* list) {
    if (list->total == 0) return;
    for (frame* f = list->first; f; f = f->next) qflush(f->q);
    if (list->first) {
        list->last->next = list->pool->free;
        list->pool->free = list->first;
    }
    list->first = list->last = nullptr;
    list->total = 0;
}

int fputq(flist* list, CLIST* from) {
    frame* f = frame_get(list->pool);
    if (!f) return -1;
    // If the move runs out of blocks, the frame is still listed with the part that fitted; the
    // rest remains in the source queue and the result is -1.
    int result = qmove(f->q, from);
    flink_back(list, f);
    return result;
}

// Takes the oldest frame whole and appends it to the target, so the frame's boundary is lost
// there. An empty list gives -1, which is also the result of a move that failed.
int fgetq(CLIST* to, flist* list) {
    frame* f = funlink_first(list);
    if (!f) return -1;
    int result = qmove(to, f->q);
    if (result < 0) {
        // What could not be moved stays at the front rather than riding a free frame.
        flink_front(list, f);
        return result;
    }
    frame_put(list->pool, f);
    return result;
}

// Reads across frame boundaries. With frames of 10 and 20 bytes, a read of 15 empties the first
// and takes 5 from the second, which goes back to the front holding 15. Unlinking and relinking
// around the read is what brings the total from 30 to 15.
int fqread(flist* list, uint8_t* buffer, int n) {
    int done = 0;
    while (done < n && list->first) {
        frame* f = funlink_first(list);
        done += qread(f->q, buffer + done, n - done);
        if (f->q->count > 0) {
            flink_front(list, f);
            break;
        }
        frame_put(list->pool, f);
    }
    return done;
}

// Checks the list's ends and total against the queues' cached counts; the blocks inside each queue
// are left to qcheck.
int fcheck(flist* list, const char* label) {
    if ((list->first == nullptr) != (list->last == nullptr)) {
        clist_error_hook("fcheck(%s): pointers wrong", label);
        return list->total;
    }
    int32_t total = 0;
    for (frame* f = list->first; f; f = f->next) {
        if (!f->next && f != list->last) clist_error_hook("fcheck(%s): fl->l != last", label);
        total += f->q->count;
    }
    if (total != list->total) clist_error_hook("fcheck(%s): total != cc", label);
    return list->total;
}
