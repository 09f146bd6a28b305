// Remote pages and pictures: the requests a viewer has outstanding, the cache of addresses
// completed during the run, and the cache files the chunks are written to.
#pragma once
#include <cstdint>

class Html;
struct Page;
struct Patch;
struct Stripe;

// A page or picture file larger than this is refused and its request ends.
constexpr int32_t kMaxChunkFile = 2 << 20;

void chunk_cache_add(const char* address, int32_t number);
// The number the address was completed under, or -1.
int32_t chunk_cache_find(const char* address);
// Test hook: forgets every entry and starts the numbers at 0 again.
void chunk_cache_clear();

// The remote branch of link following, for an address already resolved.
void html_fetch_remote(Html* viewer, Page* page, Stripe* stripe, Patch* patch, const char* address,
                       const char* anchor);
// Every request made from the page ends, as the page goes; a page's wait ends with its
// request.
void html_drop_requests(Html* viewer, const Page* page);
// The registered chunk routine's work: 0 when a current viewer took the chunk, else -1.
int chunk_hook(int32_t number, const uint8_t* data, int32_t length);
// The cache file of a request: "$$%06d.htm" for a page, "$$%06d.img" for a picture.
void chunk_file_name(char* name, int32_t number, bool picture);
