/*
 * Keeps one registered routine in a file-local pointer and forwards chunks to it; registering
 * again replaces it.
 */
#include "service/chunk_hook.h"

namespace {
ChunkRoutine g_routine = nullptr;
} // namespace

void html_set_chunk_hook(ChunkRoutine routine) {
    g_routine = routine;
}

int32_t html_chunk_loaded(int32_t number, const uint8_t* data, int32_t length) {
    if (!g_routine) return -1;
    g_routine(number, data, length);
    return 0;
}
