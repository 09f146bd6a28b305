// The lexer, in four parts: character classes and the entity table; names and entities;
// comments and strings; the two entry points.
#include "html/lexer.h"

#include "html/StringBuffer.h"
#include "html/arena.h"
#include "html/html_log.h"
#include "ui/gfx_alloc.h"

#include <cstring>

int32_t html_line_count = 0;

constexpr Entity html_entity_table[kEntities] = {
#define PLAIN(name, code) {#name, code},
#define LATIN(name, iso) {#name, 0xC30000 + 0x80 + ((iso)-0xC0)},
#include "html/entities.def"
#undef PLAIN
#undef LATIN
};

namespace {

constexpr bool sorted_entities() {
    for (int i = 1; i < kEntities; ++i) {
        const char* a = html_entity_table[i - 1].name;
        const char* b = html_entity_table[i].name;
        while (*a && *a == *b) ++a, ++b;
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
    }
    return true;
}

constexpr int kMaxName = kTagNameBuffer - 1;
constexpr int kMaxEntityName = 63;
constexpr int32_t kLargestReference = 65534;

bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_name_start(int c) {
    return is_letter(c) || c == '.' || c == '-' || c == '!';
}
bool is_name_char(int c) {
    return is_name_start(c) || is_digit(c);
}
bool is_entity_char(int c) {
    return is_letter(c) || is_digit(c) || c == '#';
}

int next(FILE* s) {
    int c = getc_unlocked(s);
    if (c == '\n') ++html_line_count;
    return c;
}
// Pushing a newline back takes back its count: it is counted again when read again.
void back(FILE* s, int c) {
    if (c == EOF) return;
    if (c == '\n') --html_line_count;
    ungetc(c, s);
}

// Skips white space and NULs; returns the first other character, consumed.
int skip_space(FILE* s) {
    int c;
    do c = next(s);
    while (c != EOF && (is_space(c) || c == '\0'));
    return c;
}

// Reads name characters into out (at most kMaxName kept, the rest dropped); the first other
// character is pushed back. The number of characters read, kept or not.
int read_name(FILE* s, char* out) {
    int read = 0, kept = 0;
    int c;
    while ((c = next(s)) != EOF && is_name_char(c)) {
        if (kept < kMaxName) out[kept++] = char(c);
        ++read;
    }
    out[kept] = '\0';
    back(s, c);
    return read;
}

// After a tag's ">", a newline belongs to the tag.
void swallow_newline(FILE* s) {
    int c = next(s);
    if (c != '\n') back(s, c);
}

// After "&": the entity's code, or "&" itself when no entity character follows.
int32_t read_entity(FILE* s) {
    // Looked at through next, so that back takes back the count of a newline it saw.
    int c = next(s);
    back(s, c);
    if (c == EOF || !is_entity_char(c)) return '&';
    char name[kMaxEntityName + 1];
    int kept = 0;
    while ((c = next(s)) != EOF && is_entity_char(c))
        if (kept < kMaxEntityName) name[kept++] = char(c);
    name[kept] = '\0';
    if (c != ';') back(s, c);
    return html_entity_lookup(name);
}

void skip_comment(FILE* s) {
    int32_t started = html_line_count;
    int c = next(s);
    for (;;) {
        if (c == EOF) {
            html_log("EOF in comment at line %d", started);
            return;
        }
        if (c != '-') {
            c = next(s);
            continue;
        }
        c = next(s);
        if (c != '-') continue; // looked at again: it may start the pair
        c = skip_space(s);
        if (c == '>') return;
        // Anything else goes on with the search from that character.
    }
}

// A string into a new buffer, up to stop (a quote), or for an unquoted value (stop 0) up to
// the first character that is not a name character. Null when the page is out of room.
StringBuffer* read_string(FILE* s, int stop) {
    StringBuffer* value = new_StringBuffer();
    if (!value) return nullptr;
    for (;;) {
        int c = next(s);
        if (c == EOF) {
            html_log("end-of-file in string");
            break;
        }
        if (c == '>') {
            back(s, c);
            break;
        }
        if (stop ? c == stop : !is_name_char(c)) break;
        int32_t code = c == '&' ? read_entity(s) : c;
        if (code != 0 && !value->append(code)) break;
    }
    return value;
}

char* copy_name(const char* name) {
    size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(gfx_alloc(n));
    if (copy) std::memcpy(copy, name, n);
    return copy;
}

} // namespace

static_assert(sorted_entities(), "the entity table must stay sorted for the binary search");

int32_t html_entity_lookup(const char* name) {
    if (name[0] == '#') {
        const char* p = name + 1;
        if (!*p) return ' ';
        int32_t number = 0;
        for (; *p; ++p) {
            if (!is_digit(*p)) return ' ';
            // Once past the largest reference it can only stay out of range: stop growing.
            if (number <= kLargestReference) number = number * 10 + (*p - '0');
        }
        if (number < 1 || number > kLargestReference) return ' ';
        // The tree reads these two as tags: as characters they would forge one.
        if (number == kTokenStartTag || number == kTokenEndTag) return ' ';
        return number;
    }
    int low = 0, high = kEntities - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = std::strcmp(name, html_entity_table[middle].name);
        if (order == 0) return html_entity_table[middle].code;
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return ' ';
}

int32_t html_lex_token(FILE* s, char* name) {
    for (;;) {
        name[0] = '\0';
        int c = next(s);
        if (c == '<') {
            int d = next(s);
            if (d == '/') {
                if (!read_name(s, name)) return '<';
                int e = skip_space(s);
                if (e != '>') {
                    html_log("%d: missing > in end tag %s", html_line_count, name);
                    back(s, e);
                    return kTokenEndTag;
                }
                swallow_newline(s);
                return kTokenEndTag;
            }
            back(s, d);
            if (d == EOF || !is_name_start(d) || !read_name(s, name)) return '<';
            if (std::strncmp(name, "!--", 3) != 0) return kTokenStartTag;
            skip_comment(s);
            swallow_newline(s);
            continue;
        }
        if (c == '&') return read_entity(s);
        if (c == '\n' || c == '\0' || c == '\t' || c == '\v' || c == '\f') return ' ';
        return c == EOF ? kTokenEnd : c;
    }
}

int html_lex_attribute(FILE* s, Attribute* attribute) {
    attribute->name = nullptr;
    attribute->value = nullptr;
    int c = skip_space(s);
    if (c == '&' || (c != EOF && is_name_start(c))) {
        back(s, c);
        char name[kTagNameBuffer];
        if (!read_name(s, name)) return 0;
        attribute->name = copy_name(name);
        if (!attribute->name) return 0;
        int e = skip_space(s);
        if (e != '=') {
            back(s, e);
            return 1;
        }
        c = skip_space(s);
    }
    switch (c) {
    case '\'':
    case '"':
        attribute->value = read_string(s, c);
        return attribute->value ? 1 : 0;
    case '<':
        html_log("< in attribute: missing > delimiter?");
        return 0;
    case '>':
        swallow_newline(s);
        return 0;
    case EOF:
        return 0;
    default:
        back(s, c);
        attribute->value = read_string(s, 0);
        return attribute->value ? 1 : 0;
    }
}
