// The page viewer's chunk routine: the viewer registers it when it is built, and the service
// processes hand every received page chunk to it. No data and length 0 ends the page.
#pragma once
#include <cstdint>

using ChunkRoutine = void (*)(int32_t number, const uint8_t* data, int32_t length);

void html_set_chunk_hook(ChunkRoutine routine); // null removes it
// Calls the registered routine and returns 0; -1 (doing nothing) when none is registered.
int32_t html_chunk_loaded(int32_t number, const uint8_t* data, int32_t length);
