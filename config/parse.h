// The diagnostics and white-space scanner shared by the INI, CSV and DAT readers.
// Diagnostics go to the standard error stream, never to the log: the log is the null device
// until a traced log-on, and a broken configuration must be seen before that.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class TextStream;

// The longest section name, key name or record field the readers accept.
constexpr int parseFieldLimit = 100;

// "Error, line %d: " + format + "\n"; a "%s" in the format takes the argument when one is
// given. The format is always one of the readers' own texts, never file contents.
void parseError(int line, const char* format, const char* argument = nullptr);
// The same with "Warning, line %d: ".
void parseWarning(int line, const char* format, const char* argument = nullptr);

// A line of its own on the diagnostics' stream, for what a rewrite did about a file that
// did not read cleanly.
void parseNote(const char* text);
// How many errors and warnings have been reported so far, by every reader.
int parseDiagnosticCount();

// Where the diagnostics go; null puts them back on the standard error stream. Tests catch them.
void setDiagnosticStream(FILE* stream);

// A blank or a visible ASCII character.
inline bool isPrintable(int c) {
    return c >= 32 && c <= 126;
}

// The next significant character, left unread, or -1 at the end. Blanks and TABs are
// consumed; a newline is consumed and counted when countNewlines is not 0 and is significant
// otherwise; any other unprintable character draws a warning and is consumed.
int skipWhitespace(TextStream* stream, int& line, int countNewlines = 1);

// Consumes the rest of the current line, its newline included, and gives back its first
// characters (at most parseFieldLimit - 1, without the newline) for quoting in a diagnostic.
// Returns 1 when a newline was consumed, 0 when the text ended first.
int skipLine(TextStream* stream, std::string& quoted);

// Appends to a list that a file can make long (the sections of a file, the keys of a section,
// the fields of a record, the players of users.ini). A full list first doubles its room:
// growing by its fixed step alone, n appends would copy the slots O(n * n / step) times, and
// a file of a few megabytes would take minutes to read. 1 stored, 0 refused.
template <typename List, typename Item>
[[nodiscard]] int appendDoubling(List& list, const Item& item) {
    const int32_t room = list.capacity();
    if (list.count() == room && room > 0 && room <= INT32_MAX / 2) (void)list.reserve(room * 2);
    return list.append(item);
}
