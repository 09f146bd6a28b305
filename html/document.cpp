// The document tree, in four parts: the tag table and its lookup; attribute access; the tree
// builder; the create operations and their pass.
#include "html/document.h"

#include "html/StringBuffer.h"
#include "html/arena.h"
#include "html/html_log.h"
#include "html/ops.h"
#include "html/page.h"
#include "ui/gfx_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// Turns a page's token stream into a tree of Element records and then gives the elements their
// objects. html_build_tree pulls tokens through TreeReader, which resolves each tag name by binary
// search in the active tag table, and links elements and text runs level by level.
// html_create_objects must run after it, since the create operations read the attributes the
// builder stored. Records come from gfx_alloc, so during a viewer operation they live and go with
// the page's arena. Once the page is refused, both passes stop early and leave what they had
// built.
constexpr TagDef html_tag_table[kTags] = {
#define TAG(name, end, row, argument) {name, end, &html_handler_rows[kRow_##row], argument},
#include "html/tags.def"
#undef TAG
};

namespace {

const TagDef* g_tags = html_tag_table;
int g_tag_count = kTags;

// Only ASCII letters change, whatever the locale; being constexpr, it also serves the compile-time
// order check.
constexpr int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Names compared without regard to case, by the bytes of their upper-case forms.
constexpr int compare_names(const char* a, const char* b) {
    while (*a && upper(*a) == upper(*b)) ++a, ++b;
    // A name that is a prefix of another sorts first: "B" against "BR" gives 0 - 'R', which is
    // negative.
    return upper(static_cast<unsigned char>(*a)) - upper(static_cast<unsigned char>(*b));
}

// Equal neighbours fail as well, so a name can stand in the table only once.
constexpr bool sorted_tags() {
    for (int i = 1; i < kTags; ++i)
        if (compare_names(html_tag_table[i - 1].name, html_tag_table[i].name) >= 0) return false;
    return true;
}
static_assert(sorted_tags(), "the tag table must stay sorted for the binary search");

} // namespace

// The static_assert covers the built-in table alone; one installed by html_use_tag_table must be
// in compare_names order too, or names in it may be missed. The tree builder compares the returned
// pointers, not names, so one tag must have one entry.
const TagDef* html_tag_lookup(const char* name) {
    int low = 0, high = g_tag_count - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = compare_names(name, g_tags[middle].name);
        if (order == 0) return &g_tags[middle];
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// A null table restores the built-in one and count is ignored. The table is kept by pointer, not
// copied, so it must outlive its use and the elements that point into it.
void html_use_tag_table(const TagDef* table, int count) {
    g_tags = table ? table : html_tag_table;
    g_tag_count = table ? count : kTags;
}

// With duplicates the first one stored wins.
Attribute* html_attribute(const Element* element, const char* name) {
    if (!element) return nullptr;
    for (int i = 0; i < element->attribute_count; ++i) {
        Attribute* a = &element->attributes[i];
        if (a->name && strcasecmp(a->name, name) == 0) return a;
    }
    return nullptr;
}

// An absent attribute gives 0 and one without a value gives 1. The whole text must be a number:
// "-5" gives -5, while "12px", "+" and "2147483648" give 0. Callers can't tell a bad value from a
// real 0.
int32_t html_attribute_int(const Element* element, const char* name) {
    Attribute* a = html_attribute(element, name);
    if (!a) return 0;
    if (!a->value) return 1;
    const char* p = a->value->text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!*p) return 0;
    int64_t number = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        // The bound is tested after each digit, so the 64-bit sum can't overflow. It lets
        // 2147483648 through because that is valid with a minus sign; the last line turns the
        // positive one into 0.
        number = number * 10 + (*p - '0');
        // Beyond 32 bits a value is no number the page can mean.
        if (number > int64_t(INT32_MAX) + 1) return 0;
    }
    if (negative) number = -number;
    return number < INT32_MIN || number > INT32_MAX ? 0 : int32_t(number);
}

const char* html_attribute_text(const Element* element, const char* name) {
    Attribute* a = html_attribute(element, name);
    return a && a->value ? a->value->text : nullptr;
}

// ---- The tree builder ----

namespace {

// Looks at the low byte only, the same part that StringBuffer::append stores.
bool is_white(int32_t code) {
    int c = code & 0xFF;
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct TreeToken {
    int32_t code;
    const TagDef* tag;
    int32_t attribute_count;
    Attribute* attributes;
};

// The lexer's tokens with tag names looked up and a start tag's attributes read.
class TreeReader {
  public:
    explicit TreeReader(FILE* stream) : m_stream(stream) {}

    TreeToken next() {
        char name[kTagNameBuffer];
        int32_t code = html_lex_token(m_stream, name);
        if (code != kTokenStartTag && code != kTokenEndTag) return {code, nullptr, 0, nullptr};
        TreeToken t{code, html_tag_lookup(name), 0, nullptr};
        if (code == kTokenEndTag) return t;
        // At the 128th the tag counts as complete; the rest of it reads as text.
        int count = 0;
        while (count < kMaxAttributes && html_lex_attribute(m_stream, &m_scratch[count])) ++count;
        // An unknown tag's attributes have been read off the stream, so they don't turn into text,
        // but take no array. If the allocation fails the count stays 0, matching the null array.
        if (t.tag && count > 0) {
            t.attributes = static_cast<Attribute*>(gfx_alloc(sizeof(Attribute) * size_t(count)));
            if (t.attributes) {
                std::memcpy(t.attributes, m_scratch, sizeof(Attribute) * size_t(count));
                t.attribute_count = count;
            }
        }
        return t;
    }

  private:
    FILE* m_stream;
    Attribute m_scratch[kMaxAttributes];
};

// One open level of the tree: the parent whose children are being built.
struct Level {
    Element* parent; // none at the top
    Element** head;  // where its first child is linked
    // Points at the head link while the level is empty and then at the last child's next, so
    // adding a child needs no walk.
    Element** tail;  // where the next sibling goes
    // Decides whether the next character joins a text run: it does only while this is a text
    // element.
    Element* current;
};

// Sets three fields and relies on zeroed memory, as the arena gives, for null links, object and
// text.
Element* new_element(const TagDef* tag, Page* page, Element* parent) {
    auto* e = static_cast<Element*>(gfx_alloc(sizeof(Element)));
    if (!e) {
        if (!arena_page_refused()) html_log("Failed to allocate element");
        return nullptr;
    }
    e->tag = tag;
    e->page = page;
    e->parent = parent;
    return e;
}

void append(Level& level, Element* e) {
    *level.tail = e;
    level.tail = &e->next;
    level.current = e;
}

} // namespace

Element* html_build_tree(FILE* stream, Page* page) {
    const TagDef* text_tag = html_tag_lookup("$T");
    // The open levels on a stack of their own, not the call stack: a hostile page's depth
    // costs at most this array, never a stack overflow.
    std::vector<Level> levels;
    levels.reserve(16);
    Element* first = nullptr;
    levels.push_back({nullptr, &first, &first, nullptr});
    TreeReader reader(stream);
    while (!arena_page_refused()) {
        // Fetched anew on each pass, because push_back and resize may leave an older reference
        // dangling. The head and tail pointers survive a move of the vector: they point into
        // elements or at first.
        Level& level = levels.back();
        TreeToken t = reader.next();
        if (t.code == kTokenEnd) break;
        if (t.code == kTokenStartTag) {
            if (!t.tag) continue; // an unknown tag goes, with its attributes
            Element* e = new_element(t.tag, page, level.parent);
            if (!e) continue;
            e->attribute_count = t.attribute_count;
            e->attributes = t.attributes;
            append(level, e);
            if (t.tag->has_end_tag) {
                // The top level counts in size(), so exactly kMaxNesting elements may be open.
                // This also bounds the recursion of html_create_objects.
                if (int(levels.size()) > kMaxNesting) {
                    arena_refuse_page("nested too deeply");
                    break;
                }
                levels.push_back({e, &e->first_child, &e->first_child, nullptr});
            }
            continue;
        }
        if (t.code == kTokenEndTag) {
            if (!t.tag) continue;
            // Such a tag never opened a level, so there is none to close. Making its last sibling
            // current ends the running text; new elements still go to the tail.
            if (!t.tag->has_end_tag) {
                Element* same = nullptr;
                for (Element* s = *level.head; s; s = s->next)
                    if (s->tag == t.tag) same = s;
                if (same) {
                    level.current = same;
                    continue;
                }
            }
            // The level of the nearest open element with this tag ends, and every level
            // inside it with it.
            size_t open = levels.size();
            while (open > 1 && levels[open - 1].parent->tag != t.tag) --open;
            // With b and then i open, the end of b finds open == 2 and resizes to 1, closing both.
            if (open > 1) {
                levels.resize(open - 1);
            } else {
                html_log("no open tag for /%s", t.tag->name);
                level.current = nullptr;
            }
            continue;
        }
        // A character.
        if (level.current && level.current->tag == text_tag && text_tag) {
            // Unknown tags leave current alone, so text on both sides of one stays in a single
            // run.
            if (!level.current->text->append(t.code)) break;
            continue;
        }
        // White space can't start a run but is kept inside one: " a b" is stored as "a b".
        if (is_white(t.code) || !text_tag) continue;
        Element* run = new_element(text_tag, page, level.parent);
        if (!run) continue;
        run->text = new_StringBuffer();
        if (!run->text) break;
        // Linked only once it has its buffer, since the append above uses text unchecked.
        append(level, run);
        if (!run->text->append(t.code)) break;
    }
    return first;
}

// ---- The create operations ----

namespace {

Obj* obj_alloc(int32_t kind) {
    auto* o = static_cast<Obj*>(gfx_alloc(sizeof(Obj)));
    if (!o) {
        if (arena_page_refused()) return nullptr;
        std::fputs("Out of memory in ObjAlloc\n", stderr);
        std::exit(1);
    }
    o->kind = kind;
    return o;
}

// The closing NUL is not written here; it comes from the zeroed allocation.
char* copy_text(const char* text, size_t n) {
    char* copy = static_cast<char*>(gfx_alloc(n + 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// An address split at its first "#": the part before it, and the part after it unless empty.
void split_address(const char* address, Obj* o) {
    if (!address) return;
    const char* hash = std::strchr(address, '#');
    size_t n = hash ? size_t(hash - address) : std::strlen(address);
    // "a.htm#top" gives path "a.htm" and fragment "top"; "#top" gives an empty path, not a null
    // one; "a.htm#" leaves the fragment null.
    o->path = copy_text(address, n);
    if (hash && hash[1]) o->fragment = copy_text(hash + 1, std::strlen(hash + 1));
}

} // namespace

Obj* create_anchor(Element* e) {
    Obj* o = obj_alloc(kObjAnchor);
    if (!o) return nullptr;
    split_address(html_attribute_text(e, "href"), o);
    // Points into the attribute's own text, unlike the path, which is copied because it is cut at
    // the "#".
    o->name = html_attribute_text(e, "name");
    return o;
}

Obj* create_style(Element* e) {
    Obj* o = obj_alloc(kObjStyle);
    if (o) o->number = e->tag->argument;
    return o;
}

Obj* create_form(Element* e) {
    Obj* o = obj_alloc(kObjForm);
    if (o) o->action = html_attribute_text(e, "action");
    return o;
}

Obj* c_image(Element* e) {
    html_log("c_image");
    Obj* o = obj_alloc(kObjImage);
    if (!o) return nullptr;
    const char* src = html_attribute_text(e, "src");
    html_log("c_image: makeurl (%s)", src ? src : "");
    split_address(src, o);
    o->width = html_attribute_int(e, "width");
    o->height = html_attribute_int(e, "height");
    return o;
}

Obj* create_input(Element* e) {
    Obj* o = obj_alloc(kObjInput);
    if (!o) return nullptr;
    o->type = html_attribute_text(e, "type");
    o->name = html_attribute_text(e, "name");
    o->value = html_attribute_text(e, "value");
    o->size = html_attribute_int(e, "size");
    return o;
}

Obj* create_heading(Element* e) {
    Obj* o = obj_alloc(kObjHeading);
    if (!o) return nullptr;
    // Read from the table's name, not the page's spelling: "H3" gives 3, and a second character
    // outside 1 to 9 gives 1.
    int level = e->tag->name[1] - '0';
    o->number = level >= 1 && level <= 9 ? level : 1;
    return o;
}

Obj* create_select(Element* e) {
    Obj* o = obj_alloc(kObjSelect);
    if (!o) return nullptr;
    o->name = html_attribute_text(e, "name");
    o->size = html_attribute_int(e, "size");
    return o;
}

Obj* create_option(Element* e) {
    Obj* o = obj_alloc(kObjOption);
    if (!o) return nullptr;
    o->value = html_attribute_text(e, "value");
    // Presence alone counts, whatever value the attribute carries.
    o->selected = html_attribute(e, "selected") != nullptr;
    return o;
}

Obj* create_textarea(Element* e) {
    Obj* o = obj_alloc(kObjTextarea);
    if (!o) return nullptr;
    o->name = html_attribute_text(e, "name");
    o->rows = html_attribute_int(e, "rows");
    o->cols = html_attribute_int(e, "cols");
    return o;
}

void html_create_objects(Element* first) {
    for (Element* e = first; e && !arena_page_refused(); e = e->next) {
        // Children come first, so a create operation finds its element's subtree already passed
        // over.
        html_create_objects(e->first_child);
        if (e->tag && e->tag->handlers->create) e->object = e->tag->handlers->create(e);
    }
}
