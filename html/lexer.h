// The lexer: the text of one page file as a stream of tokens for the tree builder. A token is
// a character (entities already replaced by their codes), a start tag, whose attributes are
// read next, or an end tag. Comments never leave the lexer.
#pragma once
#include <cstdint>
#include <cstdio>

struct StringBuffer;

constexpr int32_t kTokenEnd = -1;
constexpr int32_t kTokenStartTag = 4098;
constexpr int32_t kTokenEndTag = 4099;
constexpr int kTagNameBuffer = 256; // the caller's name buffer: 255 characters and the NUL

// Either part may be absent: a name without "=" has no value, a quoted value without a name
// has no name.
struct Attribute {
    char* name;
    StringBuffer* value;
};

struct Entity {
    const char* name;
    int32_t code;
};
constexpr int kEntities = 65;
extern const Entity html_entity_table[kEntities];

// Newlines read by the lexer over the whole run; the diagnostics quote it.
extern int32_t html_line_count;

// The next token; for a tag the name buffer holds its name as read. After a start tag the
// stream stands behind the name and html_lex_attribute reads what follows.
int32_t html_lex_token(FILE* stream, char* name);
// 1 when an attribute was read (name, value or both), 0 at the end of the tag or on an error.
int html_lex_attribute(FILE* stream, Attribute* attribute);
// The code of a named entity or a decimal reference ("#65"); 32 for anything else.
int32_t html_entity_lookup(const char* name);
