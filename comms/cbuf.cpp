/*
 * Moves bytes through fixed-size circular buffers, singly or in runs, and gives the bounds of the
 * code that does so. Writers advance head and readers advance tail; count tells a full ring from
 * an empty one, since head equals tail in both. A full ring refuses bytes and an empty one yields
 * none, without waiting.
 */
#include "comms/cbuf.h"

#include <cstdlib>
#include <cstring>

// The linker marks the bounds of a section whose name is an identifier.
#define VK_CBUF_CODE __attribute__((section("vk_cbuf_text"), noinline))
extern "C" const char __start_vk_cbuf_text[];
extern "C" const char __stop_vk_cbuf_text[];

cbuf* cb_alloc(int size) {
    // A larger size would not fit the 16-bit fields. The zeroed memory already describes an empty
    // ring, so size is the one field left to set.
    if (size <= 0 || size > INT16_MAX) return nullptr;
    // Two spare bytes past the data, as the real-mode rings have.
    auto* ring = static_cast<cbuf*>(std::calloc(1, size_t(kCbufHeader + size + 2)));
    if (!ring) return nullptr;
    ring->size = int16_t(size);
    return ring;
}

VK_CBUF_CODE int cb_putc(cbuf* ring, int byte) {
    if (ring->count >= ring->size) return -1;
    ring->data[ring->head] = uint8_t(byte);
    if (++ring->head >= ring->size) ring->head = 0;
    ring->count = int16_t(ring->count + 1);
    if (ring->count > ring->hwm) ring->hwm = ring->count;
    return 0;
}

VK_CBUF_CODE int cb_getc(cbuf* ring) {
    if (ring->count <= 0) return -1;
    int byte = ring->data[ring->tail];
    if (++ring->tail >= ring->size) ring->tail = 0;
    ring->count = int16_t(ring->count - 1);
    return byte;
}

VK_CBUF_CODE int cb_write(cbuf* ring, const uint8_t* bytes, int n) {
    int done = 0;
    while (done < n && ring->count < ring->size) {
        // Free space runs to tail when head lies before it, else to the array's end. With size 8,
        // head 6, tail 3 and count 3, five bytes go in as 2 and then 3.
        int run = ring->head < ring->tail ? ring->tail - ring->head : ring->size - ring->head;
        int take = n - done < run ? n - done : run;
        std::memcpy(ring->data + ring->head, bytes + done, size_t(take));
        ring->head = int16_t(ring->head + take);
        if (ring->head >= ring->size) ring->head = 0;
        ring->count = int16_t(ring->count + take);
        done += take;
    }
    if (ring->count > ring->hwm) ring->hwm = ring->count;
    return done;
}

VK_CBUF_CODE int cb_read(cbuf* ring, uint8_t* buffer, int n) {
    int done = 0;
    while (done < n && ring->count > 0) {
        // Equal indexes mean a full ring here, as count is above zero, so the run goes to the
        // array's end.
        int run = ring->tail < ring->head ? ring->head - ring->tail : ring->size - ring->tail;
        int take = n - done < run ? n - done : run;
        std::memcpy(buffer + done, ring->data + ring->tail, size_t(take));
        ring->tail = int16_t(ring->tail + take);
        if (ring->tail >= ring->size) ring->tail = 0;
        ring->count = int16_t(ring->count - take);
        done += take;
    }
    return done;
}

const void* cb_code_start() {
    return __start_vk_cbuf_text;
}
uint32_t cb_code_length() {
    return uint32_t(__stop_vk_cbuf_text - __start_vk_cbuf_text);
}
