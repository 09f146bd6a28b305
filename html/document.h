// The document tree of one page: the tag table with its handler rows, the elements the tree
// builder makes from the lexer's tokens, and the objects the create pass gives them.
#pragma once
#include "html/lexer.h"

#include <cstdint>
#include <cstdio>

struct Element;
struct Obj;
struct Page;
struct Patch;
struct Stripe;

// Three operations per handler row, called through an element's tag.
struct TagHandlers {
    Obj* (*create)(Element* element);
    void (*layout)(Element* element);
    void (*draw)(Page* page, Stripe* stripe, Patch* patch);
};

enum HandlerRow {
#define HANDLERS(row, create, layout, draw) kRow_##row,
#include "html/handlers.def"
#undef HANDLERS
    kHandlerRows
};
extern const TagHandlers html_handler_rows[kHandlerRows];

struct TagDef {
    const char* name; // upper case
    int32_t has_end_tag;
    const TagHandlers* handlers;
    int32_t argument;
};
constexpr int kTags = 51;
extern const TagDef html_tag_table[kTags];

struct Element {
    const TagDef* tag;
    Page* page;
    int32_t attribute_count;
    Attribute* attributes; // none for a text element
    StringBuffer* text;    // a text element's run
    Element* parent;
    Element* first_child;
    Element* next; // next sibling
    Obj* object;   // from the create operation
    Patch* patch;  // the last patch layout made for it
};

// What the create operations make; texts point into the element's attribute values unless
// said otherwise.
enum ObjKind {
    kObjAnchor = 0,
    kObjStyle = 4,
    kObjForm = 5,
    kObjImage = 7,
    kObjInput = 8,
    kObjHeading = 13,
    kObjSelect = 15,
    kObjOption = 16,
    kObjTextarea = 17,
};
struct Obj {
    int32_t kind;
    char* path;         // anchor "href", image "src": a copy up to any "#"
    char* fragment;     // a copy of what follows the "#"; none when empty
    const char* name;   // anchor, input, select, textarea
    const char* action; // form
    const char* type;   // input
    const char* value;  // input, option
    int32_t number;     // style argument, heading level
    int32_t width;      // image
    int32_t height;     // image
    int32_t size;       // input, select
    int32_t selected;   // option
    int32_t rows;       // textarea
    int32_t cols;       // textarea
    void* widget;       // input, select, textarea: the control layout made
};

// Deeper nesting than this refuses the page: the later passes walk the tree recursively.
constexpr int kMaxNesting = 256;
constexpr int kMaxAttributes = 128;

// The row whose name equals name without regard to case, or none.
const TagDef* html_tag_lookup(const char* name);
// Test hook: the table lookups search (null: the real one).
void html_use_tag_table(const TagDef* table, int count);

// Builds the tree of the page file into the current page and returns its first top-level
// element. The page is marked refused when it nests deeper than kMaxNesting or outgrows its
// memory; what was built so far is still returned.
Element* html_build_tree(FILE* stream, Page* page);
// Gives every element of the chain and below the object of its tag's create operation.
void html_create_objects(Element* first);

// Attribute access by name, without regard to case; nameless attributes are skipped.
Attribute* html_attribute(const Element* element, const char* name);
// Absent 0; without a value 1; a value that is a whole decimal number within 32 bits gives
// it; anything else 0.
int32_t html_attribute_int(const Element* element, const char* name);
// The value's text; none when absent or without value.
const char* html_attribute_text(const Element* element, const char* name);

// Whether the element is of this handler row.
inline bool html_is(const Element* e, HandlerRow row) {
    return e && e->tag && e->tag->handlers == &html_handler_rows[row];
}
