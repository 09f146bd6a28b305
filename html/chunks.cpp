// Remote pages, in three parts: the cache list; asking for an address; the arriving chunks.
#include "html/chunks.h"

#include "html/Html.h"
#include "html/arena.h"
#include "html/html_log.h"
#include "html/layout.h"
#include "html/ops.h"
#include "platform/files.h"
#include "service/api_requests.h"
#include "service/chunk_hook.h"
#include "ui/BitMap.h"
#include "ui/Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct CacheEntry {
    CacheEntry* next;
    char* address;
    int32_t number;
};
CacheEntry* g_cache = nullptr; // newest first
int32_t g_counter = 0;

char* copy(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* c = static_cast<char*>(std::malloc(n));
    if (c) std::memcpy(c, text, n);
    return c;
}

} // namespace

void chunk_cache_add(const char* address, int32_t number) {
    if (chunk_cache_find(address) >= 0) return;
    auto* e = static_cast<CacheEntry*>(std::calloc(1, sizeof(CacheEntry)));
    if (!e) return;
    e->address = copy(address);
    if (!e->address) {
        std::free(e);
        return;
    }
    e->number = number;
    e->next = g_cache;
    g_cache = e;
}

int32_t chunk_cache_find(const char* address) {
    for (CacheEntry* e = g_cache; e; e = e->next)
        if (std::strcmp(e->address, address) == 0) return e->number;
    return -1;
}

void chunk_cache_clear() {
    while (g_cache) {
        CacheEntry* next = g_cache->next;
        std::free(g_cache->address);
        std::free(g_cache);
        g_cache = next;
    }
    g_counter = 0;
}

void chunk_file_name(char* name, int32_t number, bool picture) {
    std::snprintf(name, 32, "$$%06d.%s", number, picture ? "img" : "htm");
}

// ---- Asking ----

namespace {

// Takes the request out of the viewer's list: nothing else can end it from now on.
void unlink_request(Html* viewer, PendingChunk* request) {
    for (PendingChunk** link = &viewer->pending; *link; link = &(*link)->next) {
        if (*link != request) continue;
        *link = request->next;
        break;
    }
    request->next = nullptr;
}

// Nothing is fetched for a page any more: the wait cursor goes.
void end_wait(Html* viewer) {
    html_busy = 0;
    if (viewer->display) (void)viewer->display->SetCursor(kCursorPointer);
}

// A request that can come to nothing more: it goes, and a page's wait ends with it.
void end_request(Html* viewer, PendingChunk* request) {
    unlink_request(viewer, request);
    if (!request->patch) end_wait(viewer);
    pending_free(request);
}

} // namespace

void html_drop_requests(Html* viewer, const Page* page) {
    bool waited = false;
    for (PendingChunk** link = &viewer->pending; *link;) {
        PendingChunk* request = *link;
        if (request->page != page) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        waited = waited || !request->patch;
        pending_free(request);
    }
    if (waited) end_wait(viewer);
}

void html_fetch_remote(Html* viewer, Page* page, Stripe* stripe, Patch* patch, const char* address,
                       const char* anchor) {
    for (PendingChunk* p = viewer->pending; p; p = p->next)
        if (std::strcmp(p->address, address) == 0) return;
    if (!patch) {
        while (PendingChunk* p = viewer->pending) {
            viewer->pending = p->next;
            pending_free(p);
        }
    }
    int32_t number = chunk_cache_find(address);
    bool cached = number >= 0;
    if (cached) html_log("HTML %s local as %d", address, number);
    auto* request = static_cast<PendingChunk*>(std::calloc(1, sizeof(PendingChunk)));
    if (!request) return;
    request->address = copy(address);
    request->anchor = copy(anchor);
    if (!request->address || (anchor && !request->anchor)) {
        pending_free(request);
        return;
    }
    request->number = cached ? number : g_counter++;
    request->page = page;
    request->stripe = stripe;
    request->patch = patch;
    request->from_cache = cached;
    PendingChunk** tail = &viewer->pending;
    while (*tail) tail = &(*tail)->next;
    *tail = request;
    if (!patch) {
        html_busy = 1;
        if (viewer->display) (void)viewer->display->SetCursor(kCursorWait);
    }
    if (cached) {
        html_log("Before LoadChunk");
        (void)viewer->LoadChunk(request->number, nullptr, 0);
        return;
    }
    html_log("about to call vkRequestChunk");
    // Nothing was sent (no line): no chunk will ever come, so the wait must not go on.
    if (vkRequestChunk(address, request->number) != 0) {
        html_log("vkRequestChunk failed for %s", address);
        end_request(viewer, request);
    }
}

// ---- Arriving ----

namespace {

// Appends to the request's cache file; the first chunk starts the file afresh, so nothing of
// an earlier run stays in it. The file is the client's own: never reached through a link.
const char* write_chunk(PendingChunk* request, const uint8_t* data, int32_t length) {
    char name[32];
    chunk_file_name(name, request->number, request->patch != nullptr);
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    if (request->bytes == 0) flags |= O_TRUNC;
    int fd = open(name, flags, 0600);
    if (fd < 0) return "Error reading file in Html::LoadChunk";
    // A file left by an earlier run keeps its old mode through O_TRUNC: make it private too.
    if (request->bytes == 0) (void)pc_fchmod(fd, 0600);
    int32_t written = 0;
    while (written < length) {
        ssize_t n = write(fd, data + written, size_t(length - written));
        if (n <= 0) break;
        written += int32_t(n);
    }
    close(fd);
    if (written < length) return "Error writing file in Html::LoadChunk";
    request->bytes += length;
    return nullptr;
}

// A picture into its patch, in its page's memory; a picture too big for the page leaves the
// patch with an empty one and the page as it was. true when the picture itself was loaded.
bool load_picture(PendingChunk* request) {
    char name[32];
    std::snprintf(name, sizeof name, "$$%06d", request->number);
    Page* previous = current_page;
    current_page = request->page;
    int32_t refused = current_page ? current_page->refused : 0;
    auto* picture = new BitMap(name);
    const bool loaded = picture && !picture->ErrorText();
    if (!loaded) picture = new BitMap();
    if (current_page) current_page->refused = refused;
    current_page = previous;
    request->patch->object = picture;
    return loaded;
}

} // namespace

int Html::LoadChunk(int32_t number, const uint8_t* data, int32_t length) {
    (void)arena_enter(this);
    PendingChunk* request = pending;
    while (request && request->number != number) request = request->next;
    int result = 0;
    if (!request) {
        // Dropped or never asked for: ignored.
    } else if (data && length > 0) {
        if (int64_t(request->bytes) + length > kMaxChunkFile) {
            html_log("%s refused: larger than %d bytes", request->address, kMaxChunkFile);
            error = "File too large in Html::LoadChunk";
            end_request(this, request);
        } else if (const char* failed = write_chunk(request, data, length)) {
            html_log("%s: %s", request->address, failed);
            error = failed;
            end_request(this, request);
        } else {
            error = nullptr;
            result = 1;
        }
    } else {
        html_log("loadchunk: buf == null");
        // Complete: out of the list before the page is loaded, since loading may drop the
        // page the request was made from, and every request of that page with it.
        unlink_request(this, request);
        if (!request->from_cache && request->bytes == 0) {
            // An empty answer: the file must not be one left from an earlier run.
            uint8_t none = 0;
            (void)write_chunk(request, &none, 0);
        }
        char file[32];
        chunk_file_name(file, number, request->patch != nullptr);
        // Only what loaded is remembered: a page or picture that failed is asked for again.
        bool loaded = false;
        if (request->patch) {
            html_log("loadchunk: tag = (%d)", number);
            loaded = load_picture(request);
            // Under a dialog the picture waits in its patch for the page's next drawing.
            if (request->page && top >= 0 && request->page == history[top] && !covered)
                d_image(request->page, request->stripe, request->patch);
        } else {
            html_log("loadchunk: (%d)", number);
            loaded = gotodocument(this, file, request->address, request->anchor) == 1;
            end_wait(this);
        }
        if (loaded) chunk_cache_add(request->address, number);
        pending_free(request);
        result = 1;
    }
    arena_leave(this);
    return result;
}

int chunk_hook(int32_t number, const uint8_t* data, int32_t length) {
    if (!current_viewer) return -1;
    return current_viewer->LoadChunk(number, data, length) ? 0 : -1;
}
