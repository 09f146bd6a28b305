/*
 * Checks the file's length, then builds the tree, creates the elements' objects and lays them out,
 * in that order, since each step reads what the one before left. From page_new until arena_leave
 * the new page is current and its arena serves the allocations. Failures return null.
 */
#include "html/loadpage.h"

#include "html/arena.h"
#include "html/document.h"
#include "html/html_log.h"
#include "html/layout.h"
#include "html/renderer.h"
#include "ui/Frame.h"
#include "ui/gfx_alloc.h"

#include <cstdio>
#include <cstring>

Page* Loadpage(const char* path, const char* address, Frame* frame) {
    html_log("Loadpage (%s)", path);
    if (std::strncmp(path, "//", 2) == 0) return nullptr;
    if (!frame || !html_renderer.normal) return nullptr;
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    // A failed seek leaves length at -1, so it is refused here too; exactly 2097152 bytes still
    // pass.
    if (length < 0 || length > kMaxPageBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        html_log("Loadpage: %s refused, longer than %ld bytes", path, kMaxPageBytes);
        std::fclose(f);
        return nullptr;
    }
    Page* page = page_new(address);
    if (!page) {
        std::fclose(f);
        return nullptr;
    }
    // Whatever the caller's bracket, the page's memory comes from its own arena.
    if (arena_nesting++ == 0) gfx_set_alloc_hooks(arena_alloc, arena_free);
    Page* previous = current_page;
    current_page = page;

    page->root = html_build_tree(f, page);
    std::fclose(f);
    html_create_objects(page->root);
    LayoutState& st = page->state;
    st.width = frame->Size().x;
    st.font = html_renderer.normal;
    st.hit = html_no_hit;
    st.alignment = kAlignLeft;
    page->frame = frame;
    // Nothing is drawn while the page's widgets are made.
    Rect shown = frame->SetRect(Rect());
    if (!page->refused) html_layout_page(page);
    (void)frame->SetRect(shown);
    page->scroll[0] = 0;
    page->scroll_index = 0;

    current_page = previous;
    arena_leave(nullptr);
    // Layout can outgrow the arena as well, so the flag is tested again, once the previous page is
    // current and the arena left.
    if (page->refused) {
        html_log("Loadpage: %s refused", path);
        page_free(page);
        return nullptr;
    }
    return page;
}
