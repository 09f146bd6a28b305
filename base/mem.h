// The heap of the base library. Every allocation the base types make goes through here so
// that one handler decides what a failed allocation means: before the Error object exists a
// failure comes back as null and the types fall back to their empty states; afterwards the
// handler ends the program and nothing ever sees a null.
#pragma once
#include <cstddef>

// Called with the size that could not be had. Nonzero: try again (the handler freed
// something); zero: give up and return null to the caller.
using OutOfMemoryHandler = int (*)(std::size_t size);

// Installs a handler (null for none) and returns the one it replaces.
OutOfMemoryHandler mem_set_handler(OutOfMemoryHandler handler);
OutOfMemoryHandler mem_handler();

void* mem_alloc(std::size_t size);            // size 0 is taken as 1
void* mem_realloc(void* p, std::size_t size); // size 0 is taken as 1
void mem_free(void* p);                       // null is ignored
char* mem_strdup(const char* text);           // a copy freed by mem_free

// Test hook: after skip allocations succeed, the next count fail as if the heap were
// exhausted (the handler still runs and may retry). mem_fail_next(0) turns it off.
void mem_fail_next(int count, int skip = 0);

// Deletes what an owning pointer holds and leaves it null, so closing twice is harmless.
template <class T> void closeOwned(T*& slot) {
    delete slot;
    slot = nullptr;
}
