// Pages as strings for the lexer and tree tests: a memory stream over the text, and the
// tokens or the tree written out as one readable line.
#pragma once
#include "html/StringBuffer.h"
#include "html/arena.h"
#include "html/document.h"
#include "html/lexer.h"
#include "ui/gfx_alloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The text in a temporary file, read from its start.
inline FILE* text_stream(const std::string& text) {
    FILE* f = std::tmpfile();
    if (f && !text.empty()) (void)std::fwrite(text.data(), 1, text.size(), f);
    if (f) std::rewind(f);
    return f;
}

// A page whose arena holds whatever the test builds, freed at the end of the scope.
class ScratchPage {
  public:
    ScratchPage() : page(page_new("test")) {
        gfx_set_alloc_hooks(arena_alloc, arena_free);
        ++arena_nesting;
        current_page = page;
    }
    ~ScratchPage() {
        current_page = nullptr;
        arena_leave(nullptr);
        page_free(page);
    }
    Page* page;
};

inline std::string show_code(int32_t code) {
    if (code >= 32 && code < 127) return std::string(1, char(code));
    char b[16];
    std::snprintf(b, sizeof b, "{%X}", unsigned(code));
    return b;
}

// The tree as text: a text run in quotes, an element as its name with its children in
// parentheses.
inline std::string show_tree(const Element* e) {
    std::string s;
    for (; e; e = e->next) {
        if (!s.empty()) s += ' ';
        if (e->text) {
            s += '"' + std::string(e->text->text) + '"';
            continue;
        }
        s += e->tag->name;
        if (e->first_child) s += "(" + show_tree(e->first_child) + ")";
    }
    return s;
}
